#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QList>
#include <optional>

#include "history_csv.h"
#include "history_store.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QTableView;
class QValueAxis;

namespace ui {

class Prompter;

// The entries of one name as table rows, newest first, read from the store a page at a time
// as the table shows them: a long history costs what is on the screen.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Date, CalendarAge, BiologicalAge, DueBiologicalAge, Verdict, ColumnCount };

    // Empty until it is told how many entries the store holds.
    HistoryModel(const presets::HistoryStore& store, QString name, QObject* parent = nullptr);

    // Shows that many entries and forgets what was read, after a change of the store.
    void Reload(qsizetype entries);
    // The entry shown on that row; nothing past the end.
    std::optional<presets::HistoryEntry> EntryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The cell a move along its row reached: a screen reader says its column's name already,
    // so its text is the value alone; every other cell is named with its column, as a whole
    // row is read without the names.
    void setCellReachedAlongRow(const QModelIndex& index) { alongRow_ = index; }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    static constexpr int kPageRows = 100;
    static constexpr int kPagesKept = 32;
    const presets::HistoryEntry* Find(int row) const;

    const presets::HistoryStore& store_;
    QString name_;
    int count_ = 0;
    mutable QHash<int, QList<presets::HistoryEntry>> pages_;  // by page number
    QPersistentModelIndex alongRow_;
};

// The text of one cell, as the table shows it.
QString HistoryCell(const presets::HistoryEntry& entry, int column);

// The results kept under one name: a table, a chart of the biological and the due biological
// age over time, deleting an entry and export to CSV. Modal, built afresh for each showing.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    HistoryWindow(presets::HistoryStore& store, QString name, Prompter& prompter,
                  QWidget* parent = nullptr);

    QTableView* Table() const { return table_; }
    QChartView* ChartView() const { return chartView_; }
    QLineSeries* BiologicalSeries() const { return biological_; }
    QLineSeries* DueSeries() const { return due_; }
    QCategoryAxis* TimeAxis() const { return timeAxis_; }
    // Which line is which: a sample of each and its name.
    QWidget* Legend() const { return legend_; }
    QValueAxis* AgeAxis() const { return ageAxis_; }
    // Every entry shown, newest first, read whole from the store.
    QList<presets::HistoryEntry> Entries() const { return store_.ForName(name_); }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ExportButton() const { return export_; }

    // Deletes the selected entry once the user agrees.
    void DeleteSelected();
    // Asks where, then writes the name's history as CSV.
    void ExportCsv();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Reload();
    // Says that the history could not be read, and why.
    void ReportUnreadable(const presets::StoreFailure& failure);
    void UpdateChart(const QList<presets::HistoryPoint>& points);
    void UpdateButtons();

    presets::HistoryStore& store_;
    QString name_;
    Prompter& prompter_;
    HistoryModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* empty_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QLineSeries* biological_ = nullptr;
    QLineSeries* due_ = nullptr;
    QCategoryAxis* timeAxis_ = nullptr;
    QValueAxis* ageAxis_ = nullptr;
    QWidget* legend_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace ui
