#include "preset_box.h"

#include <QLineEdit>
#include <QStringListModel>

namespace ui {

PresetBox::PresetBox(QWidget* parent) : QComboBox(parent), names_(new QStringListModel(this)) {
    setModel(names_);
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
    KeepUpperInStep();
}

void PresetBox::KeepUpperInStep() {
    const auto upperOf = [this](int first, int last) {
        QStringList rows;
        for (int row = first; row <= last; ++row) rows << List(row).toUpper();
        return rows;
    };
    connect(names_, &QAbstractItemModel::rowsInserted, this,
            [this, upperOf](const QModelIndex&, int first, int last) {
                if (!upperMade_) return;
                const QStringList rows = upperOf(first, last);
                for (qsizetype i = 0; i < rows.size(); ++i) upper_.insert(first + i, rows.at(i));
            });
    connect(names_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (upperMade_) upper_.remove(first, last - first + 1);
            });
    connect(names_, &QAbstractItemModel::dataChanged, this,
            [this, upperOf](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (!upperMade_) return;
                const QStringList rows = upperOf(topLeft.row(), bottomRight.row());
                for (qsizetype i = 0; i < rows.size(); ++i) upper_[topLeft.row() + i] = rows.at(i);
            });
    // Anything else rearranging the list: made again at the next search.
    const auto forget = [this] {
        upperMade_ = false;
        upper_.clear();
    };
    connect(names_, &QAbstractItemModel::modelReset, this, forget);
    connect(names_, &QAbstractItemModel::rowsMoved, this, forget);
    connect(names_, &QAbstractItemModel::layoutChanged, this, forget);
}

int PresetBox::IndexOf(const QString& text) const {
    return static_cast<int>(names_->stringList().indexOf(text));
}

int PresetBox::IndexOfUpper(const QString& upperText) const {
    if (!upperMade_) {
        upper_.clear();
        for (const QString& name : names_->stringList()) upper_ << name.toUpper();
        upperMade_ = true;
    }
    return static_cast<int>(upper_.indexOf(upperText));
}

void PresetBox::setListIndex(int index) {
    if (Select(index)) emit Click();
}

bool PresetBox::Select(int index) {
    if (index < 0) {
        listIndex_ = -1;
        return false;
    }
    if (index >= count()) return false;
    listIndex_ = index;
    setCurrentIndex(index);
    // setCurrentIndex leaves edited text alone when the index does not change.
    setText(itemText(index));
    return true;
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

void PresetBox::AddItems(const QStringList& texts) {
    if (texts.isEmpty()) return;
    const QString shown = Text();
    if (count() == 0) {
        // One reset of the list instead of a row inserted per name.
        names_->setStringList(texts);
    } else {
        // Rows inserted after the others, so that the current entry stays where it is.
        addItems(texts);
    }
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
