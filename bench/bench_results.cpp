// Opening what the result window's menu offers: the explanation, the report (text, PDF) and
// the history window with a long history, and a repaint of its chart.
#include <QApplication>
#include <QBuffer>
#include <QChartView>
#include <QClipboard>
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

// The program's own database, with `entries` results kept for one name and ten presets.
struct Database {
    QTemporaryDir dir;
    presets::UserStores stores;
    explicit Database(int entries) : stores(presets::OpenUserStores(dir.path())) {
        const auto fake = History(entries);
        for (const presets::HistoryEntry& e : fake->entries) stores.history->Add(e);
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
BENCHMARK(BM_HistoryOpenStored)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

LUMETRA_BENCHMARK_MAIN()
