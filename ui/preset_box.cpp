#include "preset_box.h"

#include <QLineEdit>

namespace ui {

PresetBox::PresetBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The catalogue decides what enters the list, and names are matched by its own rules.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    setText(QString());
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        listIndex_ = -1;
        emit Change();
    });
    connect(this, &QComboBox::activated, this, [this](int index) { setListIndex(index); });
}

void PresetBox::setListIndex(int index) {
    if (index < 0) {
        listIndex_ = -1;
        return;
    }
    if (index >= count()) return;
    listIndex_ = index;
    setCurrentIndex(index);
    // setCurrentIndex leaves edited text alone when the index does not change.
    setText(itemText(index));
    emit Click();
}

QString PresetBox::Text() const { return lineEdit()->text(); }

void PresetBox::setText(const QString& text) {
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void PresetBox::AddItem(const QString& text) {
    // QComboBox makes the first item of an empty list current and shows it; the box keeps
    // what it shows and its selection.
    const QString shown = Text();
    addItem(text);
    setText(shown);
}

void PresetBox::RemoveItem(int index) {
    if (index < 0 || index >= count()) return;
    const QString shown = Text();
    removeItem(index);
    setText(shown);
    if (index == listIndex_)
        listIndex_ = -1;
    else if (index < listIndex_)
        --listIndex_;
}

}  // namespace ui
