#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace presets {

// Preset names held as one run of text and where each name ends. Ten thousand names cost two
// blocks of memory rather than an allocation each (which, freed and made again, leave the heap
// in pieces), and a copy shares both blocks until one of the two lists is changed.
class PresetNames {
public:
    PresetNames() = default;
    static PresetNames FromList(const QStringList& names);

    qsizetype size() const { return ends_.size(); }
    bool isEmpty() const { return ends_.isEmpty(); }
    // How many characters all the names have together.
    qsizetype characters() const { return text_.size(); }
    // Valid until the list is changed or destroyed.
    QStringView at(qsizetype i) const;
    QString value(qsizetype i) const { return at(i).toString(); }
    QStringList toList() const;

    void reserve(qsizetype names, qsizetype characters);
    void append(QStringView name);
    void insert(qsizetype i, QStringView name);
    void removeAt(qsizetype i);
    void clear();

    // The first name that is exactly name, -1 when none.
    qsizetype indexOf(QStringView name) const;
    // The same names in upper case, in the same order.
    PresetNames toUpper() const;

    friend bool operator==(const PresetNames& a, const PresetNames& b) {
        return a.ends_ == b.ends_ && a.text_ == b.text_;
    }

private:
    qsizetype StartOf(qsizetype i) const { return i == 0 ? 0 : ends_.at(i - 1); }

    QString text_;
    QList<qsizetype> ends_;
};

}  // namespace presets
