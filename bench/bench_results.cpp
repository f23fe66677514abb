// Opening what the result window's menu offers: the explanation, the report (text, PDF) and
// the history window with a long history, a repaint of its chart, and the history's export.
#include <sqlite3.h>

#include <QApplication>
#include <QBuffer>
#include <QChartView>
#include <QClipboard>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <memory>

#include "bench_main.h"
#include "explanation_window.h"
#include "fake_history_store.h"
#include "history_window.h"
#include "preset_fill.h"
#include "prompter.h"
#include "report.h"
#include "result_form.h"
#include "result_menu.h"
#include "sqlite_store.h"

namespace {

ui::ResultRecord Record() {
    ui::ResultRecord r;
    r.inputs.Statements[2] = r.inputs.Statements[7] = true;
    r.result = core::ComputeAges(r.inputs, r.breakdown);
    r.calendarAgeText = QStringLiteral("20 лет");
    r.computedAt = QDateTime::currentDateTime();
    r.presetName = QStringLiteral("Анна");
    return r;
}

// A year and more of results: one a day, the inputs drifting.
std::unique_ptr<ui::testing::FakeHistoryStore> History(int count) {
    auto store = std::make_unique<ui::testing::FakeHistoryStore>();
    const QDateTime start = QDateTime::currentDateTime().addDays(-count);
    for (int i = 0; i < count; ++i) {
        presets::HistoryEntry e;
        e.takenAt = start.addDays(i).toUTC();
        e.name = QStringLiteral("Анна");
        e.inputs.Age = 40 + i / 365;
        e.inputs.Systolic = 110 + 10 * (i % 5);
        e.inputs.BreathHold = 20 + i % 40;
        const core::AgeResult r = core::ComputeAges(e.inputs);
        e.biologicalAge = r.BiologicalAge;
        e.dueBiologicalAge = r.DueBiologicalAge;
        e.band = r.AgeBand;
        store->Add(e);
    }
    return store;
}

// From the menu item to the first full paint of the window.
void BM_ExplanationOpen(benchmark::State& state) {
    const ui::ResultRecord record = Record();
    for (auto _ : state) {
        const ui::Report report = ui::MakeReport(record);
        ui::ExplanationWindow window(report.explanation);
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
        window.hide();
    }
}
BENCHMARK(BM_ExplanationOpen)->Unit(benchmark::kMillisecond);

void BM_ReportCopy(benchmark::State& state) {
    const ui::ResultRecord record = Record();
    for (auto _ : state) QApplication::clipboard()->setText(ui::ReportText(ui::MakeReport(record)));
}
BENCHMARK(BM_ReportCopy)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state) {
    const ui::ResultRecord record = Record();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ui::WriteReportPdf(ui::MakeReport(record), buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);

// From the menu item to the first full paint, the table and the chart included.
void BM_HistoryOpen(benchmark::State& state) {
    const auto store = History(int(state.range(0)));
    ui::Prompter prompter;
    for (auto _ : state) {
        ui::HistoryWindow window(*store, QStringLiteral("Анна"), prompter);
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
        window.hide();
    }
}
BENCHMARK(BM_HistoryOpen)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// One frame of the chart, as when the window is resized or uncovered.
void BM_HistoryChartFrame(benchmark::State& state) {
    const auto store = History(int(state.range(0)));
    ui::Prompter prompter;
    ui::HistoryWindow window(*store, QStringLiteral("Анна"), prompter);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) benchmark::DoNotOptimize(window.ChartView()->grab());
}
BENCHMARK(BM_HistoryChartFrame)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// Copies of entries written straight into the database in one transaction: keeping thousands
// one by one would sync the disk as many times.
bool AddAtOnce(const QString& file, const QList<presets::HistoryEntry>& entries) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) return false;
    sqlite3_stmt* add = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO history (taken_at, name, female, age, body_mass, "
                                 "systolic, diastolic, breath_hold, balance, statements, "
                                 "health_rating, biological_age, due_biological_age, band) "
                                 "SELECT ?1, name, female, ?2, body_mass, ?3, diastolic, ?4, "
                                 "balance, statements, health_rating, ?5, ?6, ?7 FROM history "
                                 "WHERE id = 1",
                                 -1, &add, nullptr) == SQLITE_OK;
    for (const presets::HistoryEntry& e : entries) {
        if (!ok) break;
        sqlite3_bind_int64(add, 1, e.takenAt.toMSecsSinceEpoch());
        sqlite3_bind_int(add, 2, e.inputs.Age);
        sqlite3_bind_int(add, 3, e.inputs.Systolic);
        sqlite3_bind_int(add, 4, e.inputs.BreathHold);
        sqlite3_bind_int64(add, 5, e.biologicalAge.Raw());
        sqlite3_bind_int64(add, 6, e.dueBiologicalAge.Raw());
        sqlite3_bind_int(add, 7, e.band);
        ok = sqlite3_step(add) == SQLITE_DONE && sqlite3_reset(add) == SQLITE_OK;
    }
    sqlite3_finalize(add);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The program's own database, with `entries` results kept for one name and ten presets: the
// first entry kept by the store, the others copies of it with the inputs drifting.
struct Database {
    QTemporaryDir dir;
    presets::UserStores stores;
    explicit Database(int entries) {
        const auto fake = History(entries);
        {
            presets::UserStores first = presets::OpenUserStores(dir.path());
            if (!fake->entries.isEmpty()) first.history->Add(fake->entries.constFirst());
        }
        if (entries > 1 &&
            !AddAtOnce(dir.filePath(QStringLiteral("Quelvo_Programming/Quelvo_Programming.sqlite")),
                       fake->entries.mid(1)))
            qFatal("the history could not be filled");
        stores = presets::OpenUserStores(dir.path());
        if (stores.history->CountForName(QStringLiteral("Анна")) != entries)
            qFatal("the history holds %lld entries",
                   qlonglong(stores.history->CountForName(QStringLiteral("Анна"))));
        bool error = false;
        ui::Form1 form(std::make_unique<presets::SqliteStore>(dir.path()));
        form.setPrompter(std::make_unique<bench::QuietPrompter>(&error));
        for (int i = 1; i <= 10; ++i) bench::SaveAs(form, bench::PresetName(i));
    }
};

// "Добавить в историю" on a shown result, a loaded preset naming it; the entry is taken out
// again outside the timing.
void BM_AddToHistory(benchmark::State& state) {
    Database db(int(state.range(0)));
    bool error = false;
    bench::QuietPrompter prompter(&error);
    ui::ResultRecord record = Record();
    for (auto _ : state) {
        state.PauseTiming();
        ui::ResultForm form;
        ui::ResultMenu menu(form, record, prompter, db.stores.history.get());
        state.ResumeTiming();
        menu.AddToHistory();
        state.PauseTiming();
        const auto kept = db.stores.history->ForName(record.presetName);
        if (kept.isEmpty() || !db.stores.history->Remove(kept.first().id)) error = true;
        state.ResumeTiming();
    }
    if (error) state.SkipWithError("an entry was not kept");
}
BENCHMARK(BM_AddToHistory)->Arg(1000)->Unit(benchmark::kMillisecond);

// The yardstick: a new preset saved with the save button into the same database; deleted
// again outside the timing.
void BM_SavePresetBeside(benchmark::State& state) {
    Database db(int(state.range(0)));
    bool error = false;
    ui::Form1 form(std::make_unique<presets::SqliteStore>(db.dir.path()));
    form.setPrompter(std::make_unique<bench::QuietPrompter>(&error));
    ui::PresetBox* box = bench::PresetBoxOf(form);
    for (auto _ : state) {
        bench::SaveAs(form, QStringLiteral("Ещё один набор"));
        state.PauseTiming();
        box->setListIndex(box->findText(QStringLiteral("Ещё один набор")));
        emit bench::ButtonOf(form, "Command3")->Click();
        state.ResumeTiming();
    }
    if (error || box->count() != 10) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SavePresetBeside)->Arg(1000)->Unit(benchmark::kMillisecond);

// Opening the history window on the real database.
void BM_HistoryOpenStored(benchmark::State& state) {
    Database db(int(state.range(0)));
    ui::Prompter prompter;
    for (auto _ : state) {
        ui::HistoryWindow window(*db.stores.history, QStringLiteral("Анна"), prompter);
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
        window.hide();
    }
}
BENCHMARK(BM_HistoryOpenStored)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Answers the export's file dialog with a file on the disk of the configuration.
class ExportPrompter : public ui::Prompter {
public:
    QString path;
    bool failed = false;
    QString AskSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return path;
    }
    void Error(QWidget*, const QString&) override { failed = true; }
};

// "Экспорт в CSV…" once the file is chosen: the entries read, written and the file put in
// place (QSaveFile syncs it to the disk before it replaces an earlier one). Bytes per second
// of the file written.
void BM_HistoryCsvExport(benchmark::State& state) {
    Database db(int(state.range(0)));
    ExportPrompter prompter;
    prompter.path = db.dir.filePath(QStringLiteral("export.csv"));
    ui::HistoryWindow window(*db.stores.history, QStringLiteral("Анна"), prompter);
    qint64 bytes = 0;
    for (auto _ : state) {
        window.ExportCsv();
        state.PauseTiming();
        bytes += QFileInfo(prompter.path).size();
        state.ResumeTiming();
    }
    if (prompter.failed) state.SkipWithError("the export failed");
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_HistoryCsvExport)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the file: the entries read and the table made.
void BM_HistoryCsvText(benchmark::State& state) {
    Database db(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray csv =
            ui::HistoryCsv(*db.stores.history, QStringLiteral("Анна")).value_or(QByteArray());
        bytes += csv.size();
        benchmark::DoNotOptimize(csv.constData());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_HistoryCsvText)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

LUMETRA_BENCHMARK_MAIN()
