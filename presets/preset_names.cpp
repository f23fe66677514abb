#include "preset_names.h"

namespace presets {

PresetNames PresetNames::FromList(const QStringList& names) {
    qsizetype characters = 0;
    for (const QString& name : names) characters += name.size();
    PresetNames list;
    list.reserve(names.size(), characters);
    for (const QString& name : names) list.append(name);
    return list;
}

QStringView PresetNames::at(qsizetype i) const {
    const qsizetype start = StartOf(i);
    return QStringView(text_).sliced(start, ends_.at(i) - start);
}

QStringList PresetNames::toList() const {
    QStringList names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) names.append(value(i));
    return names;
}

void PresetNames::reserve(qsizetype names, qsizetype characters) {
    ends_.reserve(names);
    text_.reserve(characters);
}

void PresetNames::append(QStringView name) {
    text_.append(name);
    ends_.append(text_.size());
}

void PresetNames::insert(qsizetype i, QStringView name) {
    const qsizetype start = StartOf(i);
    text_.insert(start, name);
    for (qsizetype j = i; j < ends_.size(); ++j) ends_[j] += name.size();
    ends_.insert(i, start + name.size());
}

void PresetNames::removeAt(qsizetype i) {
    const qsizetype start = StartOf(i);
    const qsizetype length = ends_.at(i) - start;
    text_.remove(start, length);
    ends_.removeAt(i);
    for (qsizetype j = i; j < ends_.size(); ++j) ends_[j] -= length;
}

void PresetNames::clear() {
    text_.clear();
    ends_.clear();
}

qsizetype PresetNames::indexOf(QStringView name) const {
    for (qsizetype i = 0; i < size(); ++i) {
        if (ends_.at(i) - StartOf(i) == name.size() && at(i) == name) return i;
    }
    return -1;
}

PresetNames PresetNames::toUpper() const {
    // Name by name: a letter's upper case may be longer than the letter ("ß" becomes "SS").
    PresetNames upper;
    upper.reserve(size(), characters());
    for (qsizetype i = 0; i < size(); ++i) upper.append(value(i).toUpper());
    return upper;
}

}  // namespace presets
