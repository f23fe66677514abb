#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

#include "history_store.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QTableView;
class QValueAxis;

namespace ui {

class Prompter;

// The entries of one name as table rows, newest first.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Date, CalendarAge, BiologicalAge, DueBiologicalAge, Verdict, ColumnCount };

    explicit HistoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetEntries(QList<presets::HistoryEntry> entries);
    const QList<presets::HistoryEntry>& Entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<presets::HistoryEntry> entries_;
};

// The text of one cell, as the table shows it.
QString HistoryCell(const presets::HistoryEntry& entry, int column);
// A name's history as CSV for a spreadsheet: UTF-8 with a byte-order mark, ";" between fields
// and decimal commas, as Russian spreadsheets read them; one row per entry, newest first.
QByteArray HistoryCsv(const QList<presets::HistoryEntry>& entries);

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
    const QList<presets::HistoryEntry>& Entries() const { return model_->Entries(); }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ExportButton() const { return export_; }

    // Deletes the selected entry once the user agrees.
    void DeleteSelected();
    // Asks where, then writes the name's history as CSV.
    void ExportCsv();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Reload();
    void UpdateChart();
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
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* ageAxis_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace ui
