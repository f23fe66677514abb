// Saving, deleting and listing presets in stores of 10 to 10,000 presets, each next to the
// time one read of the same store file takes.
#include <QDir>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "bench_main.h"
#include "preset_catalogue.h"
#include "preset_fill.h"

namespace {

using presets::kPresetsSection;
using presets::kSettingsAppName;

// One scratch store per size, made on first use and kept for the whole run.
QString StoreDir(int count) {
    static QTemporaryDir root;
    static QMap<int, QString> made;
    if (auto it = made.constFind(count); it != made.constEnd()) return *it;
    const QString dir = root.filePath(QString::number(count));
    QDir().mkpath(dir);
    if (!bench::FillStore(dir, count)) return {};
    made.insert(count, dir);
    return dir;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {10, 100, 1000, 10000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

// A fresh reader of the file, parsed in full: the yardstick.
void BM_ReadStoreFile(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    const QString path = presets::SqliteStore(dir).FilePath(kSettingsAppName);
    for (auto _ : state) {
        QSettings settings(path, QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.value(QStringLiteral("Lumetra/Presets/LastIndex")));
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_ReadStoreFile)->Apply(Sizes);

struct Window {
    bool error = false;
    std::unique_ptr<ui::Form1> form;
    explicit Window(const QString& dir) {
        form = std::make_unique<ui::Form1>(std::make_unique<presets::SqliteStore>(dir));
        form->setPrompter(std::make_unique<bench::QuietPrompter>(&error));
    }
    ui::PresetBox* box() { return bench::PresetBoxOf(*form); }
    void Select(const QString& name) { box()->setListIndex(box()->findText(name)); }
    void Delete(const QString& name) {
        Select(name);
        emit bench::ButtonOf(*form, "Command3")->Click();
    }
};

const QString kExtra = QStringLiteral("Ещё один набор");

// A new preset saved into a store of N; taken out again outside the timing.
void BM_SavePreset(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    for (auto _ : state) {
        bench::SaveAs(*w.form, kExtra);
        state.PauseTiming();
        w.Delete(kExtra);
        state.ResumeTiming();
    }
    if (w.error || w.box()->count() != state.range(0)) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SavePreset)->Apply(Sizes);

// One preset deleted (after the question) from a store of N; saved again outside the timing.
void BM_DeletePreset(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    for (auto _ : state) {
        state.PauseTiming();
        bench::SaveAs(*w.form, kExtra);
        w.Select(kExtra);
        state.ResumeTiming();
        emit bench::ButtonOf(*w.form, "Command3")->Click();
    }
    if (w.error || w.box()->count() != state.range(0)) state.SkipWithError("a delete failed");
}
BENCHMARK(BM_DeletePreset)->Apply(Sizes);

// The preset box filled from the store as the window does on loading, store opened afresh.
void BM_FillPresetBox(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    // The window only lends its control list; its own store is another, empty one, so that
    // nothing keeps the measured file open in between.
    const QString empty = StoreDir(0);
    if (empty.isEmpty()) return state.SkipWithError("no store");
    Window w(empty);
    QObject save;
    QObject remove;
    for (auto _ : state) {
        presets::SqliteStore store(dir);
        ui::PresetBox box;
        presets::PresetCatalogue catalogue(store, *w.form, box, save, remove);
        catalogue.LoadPresets();
        if (box.count() != state.range(0)) return state.SkipWithError("not every preset listed");
    }
}
BENCHMARK(BM_FillPresetBox)->Apply(Sizes);

}  // namespace

LUMETRA_BENCHMARK_MAIN();
