#include "preset_box.h"

#include <QAbstractListModel>
#include <QLineEdit>

namespace ui {

// The box's list: the names as text, nothing else per row.
class PresetNameModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const presets::PresetNames& Names() const { return names_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }
    // Asked once per row whenever the list lays its rows out: answered without the two
    // virtual calls of the general check.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        return row >= 0 && row < names_.size() && column == 0 && !parent.isValid()
                   ? createIndex(row, 0)
                   : QModelIndex();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // QComboBox asks for its current row too when it has none.
        if (!index.isValid() || index.parent().isValid() || index.row() >= names_.size() ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return names_.value(index.row());
    }

    void Reset(const presets::PresetNames& names) {
        beginResetModel();
        names_ = names;
        endResetModel();
    }
    void Append(const presets::PresetNames& names) {
        if (names.isEmpty()) return;
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(names.size()) - 1);
        for (qsizetype i = 0; i < names.size(); ++i) names_.append(names.at(i));
        endInsertRows();
    }
    void Remove(int row) {
        beginRemoveRows({}, row, row);
        names_.removeAt(row);
        endRemoveRows();
    }

private:
    presets::PresetNames names_;
};

PresetBox::PresetBox(QWidget* parent) : QComboBox(parent), names_(new PresetNameModel(this)) {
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
}

int PresetBox::IndexOf(const QString& text) const {
    return static_cast<int>(names_->Names().indexOf(text));
}

int PresetBox::IndexOfUpper(const QString& upperText) const {
    if (!upperMade_) {
        upper_ = names_->Names().toUpper();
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
    presets::PresetNames one;
    one.append(text);
    AddItems(one);
}

void PresetBox::AddItems(const presets::PresetNames& texts) {
    if (texts.isEmpty()) return;
    // QComboBox makes the first item of an empty list current and shows it; the box keeps
    // what it shows and its selection.
    const QString shown = Text();
    if (count() == 0) {
        // One reset of the list instead of a row inserted per name.
        names_->Reset(texts);
        if (upperMade_) upper_ = texts.toUpper();
    } else {
        // Rows inserted after the others, so that the current entry stays where it is.
        names_->Append(texts);
        if (upperMade_) {
            const presets::PresetNames upper = texts.toUpper();
            for (qsizetype i = 0; i < upper.size(); ++i) upper_.append(upper.at(i));
        }
    }
    setText(shown);
}

void PresetBox::RemoveItem(int index) {
    if (index < 0 || index >= count()) return;
    const QString shown = Text();
    names_->Remove(index);
    if (upperMade_) upper_.removeAt(index);
    setText(shown);
    if (index == listIndex_)
        listIndex_ = -1;
    else if (index < listIndex_)
        --listIndex_;
}

}  // namespace ui
