#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "preset_names.h"

namespace ui {

class PresetNameModel;

// The editable drop-down of preset names. It keeps its own notion of the selected entry:
// typing clears the selection (as the name no longer is that entry) while the list stays.
// The names are held as one run of text (shared with the catalogue that listed them), so that
// ten thousand of them cost two blocks of memory rather than an item object each.
class PresetBox : public QComboBox {
    Q_OBJECT
public:
    explicit PresetBox(QWidget* parent = nullptr);

    int ListIndex() const { return listIndex_; }
    // Selects the entry, shows its text and raises Click; -1 clears the selection only.
    void setListIndex(int index);
    // The same without raising Click; false when no entry became selected.
    bool Select(int index);
    QString Text() const;
    void setText(const QString& text);
    int ListCount() const { return count(); }
    QString List(int index) const { return itemText(index); }
    void AddItem(const QString& text);
    // The same for many entries at once, in one change of the list.
    void AddItems(const presets::PresetNames& texts);
    void AddItems(const QStringList& texts) { AddItems(presets::PresetNames::FromList(texts)); }
    void RemoveItem(int index);
    // The first entry that is exactly text, -1 when none.
    int IndexOf(const QString& text) const;
    // The first entry whose text in upper case is upperText, -1 when none.
    int IndexOfUpper(const QString& upperText) const;

signals:
    void Change();  // the user edited the text; ListIndex() is already -1
    void Click();   // an entry became selected, by the user or by code

private:
    PresetNameModel* names_;
    int listIndex_ = -1;
    // The names in upper case, made on the first search and then kept in step with every
    // change of the list, so that a search while typing does not convert them all again.
    mutable presets::PresetNames upper_;
    mutable bool upperMade_ = false;
};

}  // namespace ui
