#pragma once

#include <QComboBox>
#include <QString>

namespace ui {

// The editable drop-down of preset names. It keeps its own notion of the selected entry:
// typing clears the selection (as the name no longer is that entry) while the list stays.
class PresetBox : public QComboBox {
    Q_OBJECT
public:
    explicit PresetBox(QWidget* parent = nullptr);

    int ListIndex() const { return listIndex_; }
    // Selects the entry, shows its text and raises Click; -1 clears the selection only.
    void setListIndex(int index);
    QString Text() const;
    void setText(const QString& text);
    int ListCount() const { return count(); }
    QString List(int index) const { return itemText(index); }
    void AddItem(const QString& text);
    void RemoveItem(int index);

signals:
    void Change();  // the user edited the text; ListIndex() is already -1
    void Click();   // an entry became selected, by the user or by code

private:
    int listIndex_ = -1;
};

}  // namespace ui
