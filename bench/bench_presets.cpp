// Saving, loading and deleting one preset in stores of 10 to 10,000 presets, the same with a
// name of 10,000 characters, and filling the preset box as the window does at start.
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "bench_main.h"
#include "fonts.h"
#include "memory_store.h"
#include "preset_catalogue.h"
#include "preset_fill.h"

namespace {

// Freed memory stays with the process between repetitions, as in a program that runs on:
// otherwise the allocator hands the top of its heap back to the system whenever a closed store
// leaves it free, and the next repetition pays page faults that a real start pays once, on
// whichever side of a comparison happens to free the block on top (seen as 400 page faults per
// start at 10,000 presets on one side and none on the other).
const bool kFreedMemoryKept = [] {
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}();

// Scratch stores made on first use and kept for the whole run, by a key naming their content.
QString ScratchDir(const QString& key, const std::function<bool(const QString&)>& fill) {
    static QTemporaryDir root;
    static QMap<QString, QString> made;
    if (auto it = made.constFind(key); it != made.constEnd()) return *it;
    const QString dir = root.filePath(key);
    QDir().mkpath(dir);
    if (!fill(dir)) return {};
    made.insert(key, dir);
    return dir;
}

QString StoreDir(int count) {
    return ScratchDir(QString::number(count),
                      [count](const QString& dir) { return bench::FillStore(dir, count); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {10, 100, 1000, 10000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

struct Window {
    bool error = false;
    std::unique_ptr<ui::Form1> form;
    explicit Window(const QString& dir) {
        form = std::make_unique<ui::Form1>(bench::OpenStore(dir));
        form->setPrompter(std::make_unique<bench::QuietPrompter>(&error));
    }
    bench::PresetBox* box() { return bench::PresetBoxOf(*form); }
    int IndexOf(const QString& name) { return box()->findText(name); }
    void Select(const QString& name) { box()->setListIndex(IndexOf(name)); }
    void Delete(const QString& name) {
        Select(name);
        emit bench::ButtonOf(*form, "Command3")->Click();
    }
    // One save, load and delete before the measured ones: what only the first of each costs
    // (statements prepared, caches of the load made and dropped) is not counted per step.
    void Warm() {
        bench::SaveAs(*form, kWarmUp);
        Select(kWarmUp);
        Delete(kWarmUp);
    }
    static inline const QString kWarmUp = QStringLiteral("Разминка");
};

const QString kExtra = QStringLiteral("Ещё один набор");

// The timed steps, each a function of its own so that bench/count_instructions.py can count
// the instructions of exactly these calls.
[[gnu::noinline]] void SaveStep(ui::Form1& form, const QString& name) { bench::SaveAs(form, name); }
[[gnu::noinline]] void LoadStep(bench::PresetBox& box, int index) { box.setListIndex(index); }
[[gnu::noinline]] void DeleteStep(ui::Form1& form) {
    emit bench::ButtonOf(form, "Command3")->Click();
}

// A new preset saved into a store of N; taken out again outside the timing.
void BM_SavePreset(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    w.Warm();
    for (auto _ : state) {
        SaveStep(*w.form, kExtra);
        state.PauseTiming();
        w.Delete(kExtra);
        state.ResumeTiming();
    }
    if (w.error || w.box()->count() != state.range(0)) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SavePreset)->Apply(Sizes);

// One preset chosen in the box and its values read into the window, in a store of N; two
// presets from the middle of the list in turn, so that every pick is a change.
void BM_LoadPreset(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString dir = StoreDir(count);
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    const int picks[] = {w.IndexOf(bench::PresetName(count / 2)),
                         w.IndexOf(bench::PresetName(count / 2 + 1))};
    if (picks[0] < 0 || picks[1] < 0) return state.SkipWithError("presets not listed");
    w.Warm();
    int turn = 0;
    for (auto _ : state) {
        LoadStep(*w.box(), picks[turn]);
        turn ^= 1;
    }
    if (w.error || w.box()->ListIndex() < 0) state.SkipWithError("a load failed");
}
BENCHMARK(BM_LoadPreset)->Apply(Sizes);

// One preset deleted (after the question) from a store of N; saved again outside the timing.
void BM_DeletePreset(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    w.Warm();
    for (auto _ : state) {
        state.PauseTiming();
        bench::SaveAs(*w.form, kExtra);
        w.Select(kExtra);
        state.ResumeTiming();
        DeleteStep(*w.form);
    }
    if (w.error || w.box()->count() != state.range(0)) state.SkipWithError("a delete failed");
}
BENCHMARK(BM_DeletePreset)->Apply(Sizes);

// A preset name of the given length, different from every bench::PresetName.
QString NameOfLength(int length) {
    QString name = QStringLiteral("Длинное имя ");
    while (name.size() < length) name += QStringLiteral("абвгдежзий");
    return name.left(length);
}

constexpr int kNamedStoreSize = 100;

// A store of kNamedStoreSize presets and one more with a name of the given length.
QString NamedStoreDir(int length) {
    return ScratchDir(QStringLiteral("named-%1").arg(length), [length](const QString& dir) {
        if (!bench::FillStore(dir, kNamedStoreSize)) return false;
        Window w(dir);
        bench::SaveAs(*w.form, NameOfLength(length));
        return !w.error && w.IndexOf(NameOfLength(length)) >= 0;
    });
}

void NameLengths(benchmark::internal::Benchmark* b) {
    for (int length : {10, 10000}) b->Arg(length);
    b->Unit(benchmark::kMillisecond);
}

// A preset with a name of the given length saved into a store of 100 (the name typed and the
// preset taken out again outside the timing).
void BM_SaveNamed(benchmark::State& state) {
    const QString dir = StoreDir(kNamedStoreSize);
    if (dir.isEmpty()) return state.SkipWithError("no store");
    const QString name = NameOfLength(static_cast<int>(state.range(0)));
    Window w(dir);
    for (auto _ : state) {
        state.PauseTiming();
        w.box()->setText(name);
        state.ResumeTiming();
        emit bench::ButtonOf(*w.form, "Command2")->Click();
        state.PauseTiming();
        w.Delete(name);
        state.ResumeTiming();
    }
    if (w.error || w.box()->count() != kNamedStoreSize) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SaveNamed)->Apply(NameLengths);

// The preset with a name of the given length loaded, in turn with an ordinary one.
void BM_LoadNamed(benchmark::State& state) {
    const QString dir = NamedStoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    const int named = w.IndexOf(NameOfLength(static_cast<int>(state.range(0))));
    const int ordinary = w.IndexOf(bench::PresetName(1));
    for (auto _ : state) {
        w.box()->setListIndex(named);
        state.PauseTiming();
        w.box()->setListIndex(ordinary);
        state.ResumeTiming();
    }
    if (w.error) state.SkipWithError("a load failed");
}
BENCHMARK(BM_LoadNamed)->Apply(NameLengths);

// The yardstick for the load: a stock line edit showing the name, in turn with a short one.
// Showing a text lays out all of it, which costs by its length whatever holds it.
void BM_ShowName(benchmark::State& state) {
    const QString name = NameOfLength(static_cast<int>(state.range(0)));
    QLineEdit edit;
    edit.setFont(bench::PresetBoxOf(*Window(StoreDir(0)).form)->font());
    for (auto _ : state) {
        edit.setText(name);
        state.PauseTiming();
        edit.setText(bench::PresetName(1));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowName)->Apply(NameLengths);

// An ordinary preset saved into a store that also holds one with a name of the given length.
void BM_SaveBesideNamed(benchmark::State& state) {
    const QString dir = NamedStoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    Window w(dir);
    for (auto _ : state) {
        bench::SaveAs(*w.form, kExtra);
        state.PauseTiming();
        w.Delete(kExtra);
        state.ResumeTiming();
    }
    if (w.error || w.box()->count() != kNamedStoreSize + 1) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SaveBesideNamed)->Apply(NameLengths);

// The store opened as at start-up, up to where it can answer a read; closing it is not counted.
void OpenStoreOnce(benchmark::State& state, const QString& dir) {
    std::unique_ptr<presets::SettingsStore> store = bench::OpenStore(dir);
    benchmark::DoNotOptimize(store->GetSetting(presets::kSettingsAppName, presets::kPresetsSection,
                                               QStringLiteral("LastIndex"), {}));
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
}

QString DatabaseIn(const QString& dir) {
    const QString app = presets::kSettingsAppName;
    return QDir(dir).filePath(app + u'/' + app + QStringLiteral(".sqlite"));
}

// How the last session left the store.
enum class LeftBy { CleanEnd = 0, Signal = 1, KillMidCommit = 2 };

// The file's pages dropped from the page cache, as after a reboot or a long pause.
void DropFromCache(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);  // dirty pages are not dropped
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The store of count presets as a kill in the middle of a commit leaves it: pages of the
// database already overwritten, the journal that puts them back beside it. The writer is a
// child process with a cache too small to hold the change, so it writes before committing.
QString MidCommitDir(int count) {
    return ScratchDir(QStringLiteral("mid-commit-%1").arg(count), [count](const QString& dir) {
        const QString source = StoreDir(count);
        if (source.isEmpty()) return false;
        QDir().mkpath(QFileInfo(DatabaseIn(dir)).absolutePath());
        if (!QFile::copy(DatabaseIn(source), DatabaseIn(dir))) return false;
        const QByteArray file = QFile::encodeName(DatabaseIn(dir));
        const pid_t child = ::fork();
        if (child == 0) {
            sqlite3* db = nullptr;
            if (sqlite3_open(file.constData(), &db) != SQLITE_OK) ::_exit(1);
            sqlite3_exec(db,
                         "PRAGMA cache_size = 2; BEGIN IMMEDIATE; "
                         "UPDATE settings SET value = value || 'x';",
                         nullptr, nullptr, nullptr);
            ::_exit(0);  // no commit, no rollback: the journal stays hot
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return status == 0 && QFileInfo(QFile::decodeName(file + "-journal")).size() > 0;
    });
}

// A scratch folder of its own for a benchmark that puts a store back before every start.
QString CopyDir(const QString& key) {
    static QTemporaryDir scratch;
    const QString dir = scratch.filePath(key);
    QDir(dir).removeRecursively();
    QDir().mkpath(QFileInfo(DatabaseIn(dir)).absolutePath());
    return dir;
}

// The store of made, with its journal if it has one, copied over that of dir.
void PutBack(const QString& made, const QString& dir) {
    for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
        QFile::remove(DatabaseIn(dir) + suffix);
        if (QFile::exists(DatabaseIn(made) + suffix))
            QFile::copy(DatabaseIn(made) + suffix, DatabaseIn(dir) + suffix);
    }
}

void BM_OpenStore(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    for (auto _ : state) OpenStoreOnce(state, dir);
}
BENCHMARK(BM_OpenStore)->Apply(Sizes);

// The same after a kill in the middle of a commit: the journal is rolled back, and the file is
// then read through once.
void BM_OpenStoreUnclean(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString made = MidCommitDir(count);
    if (made.isEmpty()) return state.SkipWithError("no store");
    const QString dir = CopyDir(QStringLiteral("unclean-%1").arg(count));
    for (auto _ : state) {
        state.PauseTiming();
        PutBack(made, dir);
        state.ResumeTiming();
        OpenStoreOnce(state, dir);
    }
}
BENCHMARK(BM_OpenStoreUnclean)->Apply(Sizes);

// Opening the store and listing the catalogue, as a start does before the window shows:
// after a clean end, after a session ended by a signal while idle, or after a kill in the
// middle of a commit (the journal rolled back); with the file in the page cache or not.
void BM_StoreAtStart(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto left = static_cast<LeftBy>(state.range(1));
    const bool cold = state.range(2) != 0;
    const QString made = left == LeftBy::KillMidCommit ? MidCommitDir(count) : StoreDir(count);
    if (made.isEmpty()) return state.SkipWithError("no store");
    // Every run starts from its own copy, put back as it was before each start.
    const QString dir = CopyDir(QStringLiteral("at-start"));
    const QString file = DatabaseIn(dir);
    const auto restore = [&] {
        PutBack(made, dir);
        if (cold)
            for (const QString& suffix : {QString(), QStringLiteral("-journal")})
                DropFromCache(file + suffix);
    };
    if (left == LeftBy::CleanEnd) {
        // As the program leaves it at a clean end, once a session has read it.
        restore();
        bench::OpenStore(dir).reset();
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (left != LeftBy::CleanEnd || cold) {
            if (left != LeftBy::CleanEnd) restore();
            if (cold) DropFromCache(file);
        }
        state.ResumeTiming();
        std::unique_ptr<presets::SettingsStore> store = bench::OpenStore(dir);
        const auto listed = store->ChildValues(presets::kSettingsAppName, presets::kPresetsSection);
        state.PauseTiming();
        if (listed.size() < qsizetype(count)) state.SkipWithError("not every preset listed");
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreAtStart)
    ->ArgNames({"presets", "left", "cold"})
    ->ArgsProduct({{0, 1000, 10000}, {0, 1}, {0, 1}})
    ->ArgsProduct({{1000, 10000}, {2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The preset box filled from a store just opened, as the window does on loading.
void BM_FillPresetBox(benchmark::State& state) {
    const QString dir = StoreDir(static_cast<int>(state.range(0)));
    if (dir.isEmpty()) return state.SkipWithError("no store");
    for (auto _ : state) {
        state.PauseTiming();
        auto store = bench::OpenStore(dir);
        store->GetSetting(presets::kSettingsAppName, QStringLiteral("Lumetra"),
                          QStringLiteral("Absent"), {});
        auto box = std::make_unique<ui::PresetBox>();
        state.ResumeTiming();
        presets::PresetCatalogue catalogue(*store, {});
        box->AddItems(catalogue.List());
        state.PauseTiming();
        if (box->count() != state.range(0)) state.SkipWithError("not every preset listed");
        box.reset();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillPresetBox)->Apply(Sizes);

// The window opened and painted over a store of N presets held in memory: what opening costs
// the program itself, whatever the store engine costs on top.
void BM_OpenWindow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    static QMap<int, std::shared_ptr<bench::MemoryStore::Data>> prepared;
    if (!prepared.contains(count)) {
        auto data = std::make_shared<bench::MemoryStore::Data>();
        if (!bench::FillStoreWith([&] { return std::make_unique<bench::MemoryStore>(data); },
                                  count))
            return state.SkipWithError("no store");
        prepared.insert(count, data);
    }
    for (auto _ : state) {
        auto form = std::make_unique<ui::Form1>(std::make_unique<bench::MemoryStore>(
            std::make_shared<bench::MemoryStore::Data>(*prepared.value(count))));
        form->show();
        QApplication::processEvents();
        state.PauseTiming();
        if (bench::PresetBoxOf(*form)->count() != count) state.SkipWithError("not all listed");
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindow)->Arg(0)->Apply(Sizes);

// The box alone taking N names at once, as the window fills it: its share of the above.
void BM_BoxTakesNames(benchmark::State& state) {
    QStringList names;
    for (int n = 1; n <= state.range(0); ++n) names << bench::PresetName(n);
    for (auto _ : state) {
        bench::PresetBox box;
        box.AddItems(names);
        benchmark::DoNotOptimize(box.count());
    }
}
BENCHMARK(BM_BoxTakesNames)->Apply(Sizes);

// The list of N names dropped down from the box and closed again.
void BM_OpenPresetList(benchmark::State& state) {
    QStringList names;
    for (int n = 1; n <= state.range(0); ++n) names << bench::PresetName(n);
    QWidget window;
    window.resize(300, 60);
    auto* box = new bench::PresetBox(&window);
    box->setGeometry(10, 10, 200, 21);
    box->AddItems(names);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        box->showPopup();
        QApplication::processEvents();
        box->hidePopup();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenPresetList)->Apply(Sizes);

// One key press and release, and what the program then does until it waits again; kept out of
// line so that an instruction-counting profiler can be limited to it.
[[gnu::noinline]] void DropDown(QWidget* field, QKeyEvent& press, QKeyEvent& release) {
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
    QApplication::processEvents();
}

// The main window's preset list dropped down for the first time, as the user first opens it:
// from the key press (Alt+Down in the typing field) until the popup is shown and painted. The
// popup sizes itself and lays out its rows on that first opening. The window is over a store
// of N presets held in memory, opened and painted outside the timing.
void BM_FirstPresetListOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    static QMap<int, std::shared_ptr<bench::MemoryStore::Data>> prepared;
    if (!prepared.contains(count)) {
        auto data = std::make_shared<bench::MemoryStore::Data>();
        if (!bench::FillStoreWith([&] { return std::make_unique<bench::MemoryStore>(data); },
                                  count))
            return state.SkipWithError("no store");
        prepared.insert(count, data);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<ui::Form1>(std::make_unique<bench::MemoryStore>(
            std::make_shared<bench::MemoryStore::Data>(*prepared.value(count))));
        form->show();
        QApplication::processEvents();
        bench::PresetBox* box = bench::PresetBoxOf(*form);
        box->lineEdit()->setFocus();
        QApplication::processEvents();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::AltModifier);
        state.ResumeTiming();
        DropDown(box->lineEdit(), press, release);
        state.PauseTiming();
        if (!box->view()->isVisible() || box->count() != count)
            state.SkipWithError("the list did not drop down");
        box->hidePopup();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPresetListOpen)->Apply(Sizes);

}  // namespace

LUMETRA_BENCHMARK_MAIN();
