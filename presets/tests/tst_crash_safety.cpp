// A child process saves and deletes presets in a loop and is killed with SIGKILL at random
// moments. After every kill the store must still open and pass SQLite's integrity check, hold
// every preset whose save the child had reported complete, exactly as saved, and nothing else
// (the operation in flight may have landed or not, but never half). A second child adds kept
// results the same way. LUMETRA_RELIABILITY_LONG=1 kills five times as often, with longer runs.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <cstring>
#include <optional>
#include <random>

#include "fake_host.h"
#include "preset_values.h"
#include "sqlite_store.h"
#include "store_testing.h"

using namespace presets;
using namespace presets_testing;

namespace {

const char kSaverFlag[] = "--saver";
const char kHistoryFlag[] = "--history-adder";

// Every fourth step of a child deletes the preset of its name, if there is one; the others save.
bool DeletesAt(quint32 i) { return i % 4 == 3; }

// What save i of child k stores; both processes derive it the same way.
QString NameOf(quint32 k, quint32 i) {
    static const QStringList names = {QStringLiteral("Анна"),  QStringLiteral("Пётр"),
                                      QStringLiteral("a\\b"),  QStringLiteral("a"),
                                      QStringLiteral("x/y%z"), QStringLiteral(" z ")};
    return names.at(int((k * 7 + i * 3 + i / 5) % names.size()));
}

Inputs InputsOf(quint32 k, quint32 i) {
    std::mt19937 rng(k * 100003u + i);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Inputs in;
    in.health = pick(0, 3);
    for (bool& c : in.checks) c = pick(0, 1) == 1;
    for (int s = 2; s <= 7; ++s) in.slider[size_t(s)] = pick(0, 250);
    in.female = pick(0, 1) == 1;
    return in;
}

// The child: saves until it is killed, reporting each completed save on stdout.
int Saver(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const quint32 k = quint32(std::strtoul(argv[3], nullptr, 10));
    Run run(dir);
    const auto report = [](const QByteArray& line) {
        if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            ::_exit(3);
    };
    report("ready\n");
    for (quint32 i = 0;; ++i) {
        if (DeletesAt(i)) {
            run.form.box.setText(NameOf(k, i));
            run.form.Combo2_Change();  // selects the entry of that name, if there is one
            if (run.form.box.ListIndex() >= 0) {
                run.form.Command3_Click();
                if (run.Entries().contains(NameOf(k, i))) {
                    report("failed\n");
                    return 1;
                }
            }
            report(QByteArray::number(i) + '\n');
            continue;
        }
        run.form.Set(InputsOf(k, i));
        // The name as the box holds it after a save: not selected, so saving again replaces it.
        run.form.box.setText(NameOf(k, i));
        run.form.box.setListIndex(-1);
        const qsizetype before = run.form.information.size();
        run.form.Command2_Click();
        if (run.form.information.size() != before + 1) {
            report("failed\n");
            return 1;
        }
        report(QByteArray::number(i) + '\n');
    }
}

// What add i of child k keeps in the history.
HistoryEntry EntryOf(quint32 k, quint32 i) {
    HistoryEntry e;
    e.takenAt = QDateTime::fromMSecsSinceEpoch(qint64(k) * 1000000 + i, QTimeZone::utc());
    e.name = NameOf(k, i);
    e.inputs.Age = int(i);
    e.inputs.BodyMass = int(k);
    e.inputs.Statements[size_t(i % 27)] = true;
    e.biologicalAge = core::Fixed4::FromRaw(qint64(i) * 12345);
    e.dueBiologicalAge = core::Fixed4::FromRaw(-qint64(k));
    e.band = int(i % 3);
    return e;
}

// The history child: adds entries until it is killed, reporting each stored one's id.
int HistoryAdder(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    const quint32 k = quint32(std::strtoul(argv[3], nullptr, 10));
    UserStores stores = OpenUserStores(QString::fromLocal8Bit(argv[2]));
    for (quint32 i = 0;; ++i) {
        const auto id = stores.history->Add(EntryOf(k, i));
        const QByteArray line = id ? QByteArray::number(*id) + ' ' + QByteArray::number(i) + '\n'
                                   : QByteArray("failed\n");
        if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            ::_exit(3);
        if (!id) return 1;
    }
}

struct StoredPreset {
    QString name;
    Inputs values;
};

// The catalogue after a sequence of completed saves, in number order.
struct Model {
    QList<StoredPreset> presets;
    qint32 last = 0;

    void Save(const QString& name, const Inputs& values) {
        presets.removeIf([&](const StoredPreset& p) { return p.name == name; });
        presets.append({name, values});
        ++last;
    }
    void Delete(const QString& name) {
        presets.removeIf([&](const StoredPreset& p) { return p.name == name; });
    }
    // Step i of child k, as the child does it.
    void Step(quint32 k, quint32 i) {
        if (DeletesAt(i))
            Delete(NameOf(k, i));
        else
            Save(NameOf(k, i), InputsOf(k, i));
    }
};

// A copy of the database as the kill left it, with its journal: a journal left by a write cut
// short is what puts the database back as it was.
QString Snapshot(const QString& configDir, const QString& scratch, int k) {
    const QString copy = scratch + QStringLiteral("/check-%1").arg(k);
    QDir().mkpath(AppDir(copy));
    for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
        if (QFile::exists(DatabaseFile(configDir) + suffix))
            QFile::copy(DatabaseFile(configDir) + suffix, DatabaseFile(copy) + suffix);
    }
    return copy;
}

// Empty when the store in configDir holds exactly what the model says.
QString Compare(const QString& configDir, const Model& model) {
    const QString file = DatabaseFile(configDir);
    if (model.last > 0 && !QFile::exists(file)) return QStringLiteral("the file is gone");
    Run run(configDir);
    if (!run.store.Notices(kSettingsAppName).isEmpty())
        return QStringLiteral("notice: ") + run.store.Notices(kSettingsAppName).join(u' ');
    if (model.last > 0 && !IntactFile(file)) return QStringLiteral("integrity check failed");
    QStringList expected;
    for (const StoredPreset& p : model.presets) expected.append(p.name);
    if (run.Entries() != expected)
        return QStringLiteral("lists [%1], expected [%2]")
            .arg(run.Entries().join(u'|'), expected.join(u'|'));
    const QString last = run.store.GetSetting(kSettingsAppName, kPresetsSection,
                                              QStringLiteral("LastIndex"), QStringLiteral("0"));
    if (last != QString::number(model.last))
        return QStringLiteral("LastIndex %1, expected %2").arg(last).arg(model.last);
    for (const StoredPreset& p : model.presets) {
        const QString section = kPresetsSection + u'\\' + p.name;
        for (const auto& [key, value] : StoredKeys(p.values)) {
            if (run.store.GetSetting(kSettingsAppName, section, key, {}) != value)
                return QStringLiteral("'%1' %2 changed").arg(p.name, key);
        }
        if (run.store.ChildKeys(kSettingsAppName, section).size() != 36)
            return QStringLiteral("'%1' has extra keys").arg(p.name);
    }
    return {};
}

}  // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void killedWhileSavingLosesNothing();
    void killedWhileKeepingResultsLosesNothing();
};

void TestCrashSafety::killedWhileSavingLosesNothing() {
    const bool longRun = qEnvironmentVariableIntValue("LUMETRA_RELIABILITY_LONG") != 0;
    const int kills = longRun ? 1000 : 200;
    const int maxDelayMs = longRun ? 100 : 25;
    const quint32 seed = longRun ? quint32(QDateTime::currentMSecsSinceEpoch()) : 20240602u;
    qInfo("%d kills, seed %u", kills, seed);
    std::mt19937 rng(seed);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString store = home.filePath(QStringLiteral("store"));
    Model model;
    int completed = 0, landedInFlight = 0, midSaving = 0, journals = 0;
    for (int k = 0; k < kills; ++k) {
        const QString where = QStringLiteral("seed %1, kill %2").arg(seed).arg(k);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kSaverFlag), store, QString::number(k)});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY2(child.waitForStarted(10000), qPrintable(where));
        // Most kills land in the middle of saving, after the first save (which must not wait
        // on anything a killed writer left behind); now and then one lands while the child is
        // still starting and reading the store.
        QByteArray out;
        if (std::uniform_int_distribution<int>(0, 9)(rng) != 0) {
            QElapsedTimer waited;
            waited.start();
            while (out.count('\n') < 2 && child.state() == QProcess::Running &&
                   waited.elapsed() < 10000) {
                child.waitForReadyRead(100);
                out += child.readAllStandardOutput();
            }
            QVERIFY2(out.count('\n') >= 2,
                     qPrintable(where + QStringLiteral(": no save within 10 s")));
            QThread::msleep(ulong(std::uniform_int_distribution<int>(0, maxDelayMs)(rng)));
        }
        child.kill();
        QVERIFY2(child.waitForFinished(10000), qPrintable(where));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        out += child.readAllStandardOutput();

        quint32 next = 0;  // the first save the child did not report
        for (const QByteArray& line : out.split('\n')) {
            if (line.isEmpty() || line == "ready") continue;
            QVERIFY2(line != "failed", qPrintable(where + QStringLiteral(": a save failed")));
            QCOMPARE(line.toUInt(), next);
            model.Step(quint32(k), next);
            ++next;
            ++completed;
        }

        if (next > 0) ++midSaving;
        // A kill in the middle of a commit leaves the journal that puts the file back.
        if (QFile::exists(DatabaseFile(store) + QStringLiteral("-journal"))) ++journals;
        const QString snapshot = Snapshot(store, home.path(), k);
        QString failure = Compare(snapshot, model);
        if (!failure.isEmpty()) {
            // The save in flight may have reached the disk before the kill: whole, or not at all.
            Model landed = model;
            landed.Step(quint32(k), next);
            if (Compare(snapshot, landed).isEmpty()) {
                model = landed;
                ++landedInFlight;
                failure.clear();
            }
        }
        QVERIFY2(failure.isEmpty(), qPrintable(where + QStringLiteral(": ") + failure));
        QDir(snapshot).removeRecursively();
    }
    // The store stays private however the writer ended.
    QCOMPARE(ModeOf(DatabaseFile(store)), 0600u);
    // A write killed half-way leaves its journal until the next start rolls it back.
    const QStringList left = QDir(AppDir(store)).entryList(QDir::Files | QDir::Hidden);
    qInfo(
        "%d kills after a completed step; %d saves and deletes completed and reported, %d more "
        "landed just before a kill; %d kills left a journal to roll back; files left: %s",
        midSaving, completed, landedInFlight, journals,
        qPrintable(left.join(QStringLiteral(", "))));
    // Nine kills in ten wait for a step to complete first, so most land in the middle of one.
    QVERIFY2(midSaving >= kills * 3 / 4, qPrintable(QString::number(midSaving)));
}

void TestCrashSafety::killedWhileKeepingResultsLosesNothing() {
    const int kills = qEnvironmentVariableIntValue("LUMETRA_RELIABILITY_LONG") != 0 ? 300 : 60;
    std::mt19937 rng(20240603u);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString store = home.filePath(QStringLiteral("store"));
    QMap<qint64, HistoryEntry> kept;  // by id
    for (int k = 0; k < kills; ++k) {
        const QString where = QStringLiteral("kill %1").arg(k);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kHistoryFlag), store, QString::number(k)});
        QVERIFY2(child.waitForStarted(10000), qPrintable(where));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (out.count('\n') < 1 && child.state() == QProcess::Running &&
               waited.elapsed() < 10000) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        QThread::msleep(ulong(std::uniform_int_distribution<int>(0, 20)(rng)));
        child.kill();
        QVERIFY2(child.waitForFinished(10000), qPrintable(where));
        out += child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (line.isEmpty()) continue;
            QVERIFY2(line != "failed", qPrintable(where));
            const QList<QByteArray> parts = line.split(' ');
            QCOMPARE(parts.size(), 2);
            HistoryEntry e = EntryOf(quint32(k), parts.at(1).toUInt());
            e.id = parts.at(0).toLongLong();
            QVERIFY2(!kept.contains(e.id), qPrintable(where + QStringLiteral(": id reused")));
            kept.insert(e.id, e);
        }
        const QString snapshot = Snapshot(store, home.path(), k);
        UserStores stores = OpenUserStores(snapshot);
        QVERIFY2(stores.notices.isEmpty(), qPrintable(stores.notices.join(u' ')));
        int found = 0, extra = 0;
        for (const QString& name : stores.history->Names()) {
            for (const HistoryEntry& e : stores.history->ForName(name)) {
                ++found;
                if (!kept.contains(e.id)) {
                    ++extra;  // the add in flight, landed whole
                    continue;
                }
                const HistoryEntry& want = kept.value(e.id);
                QVERIFY2(e.name == want.name && e.takenAt == want.takenAt &&
                             e.inputs.Age == want.inputs.Age &&
                             e.inputs.Statements == want.inputs.Statements &&
                             e.biologicalAge == want.biologicalAge && e.band == want.band,
                         qPrintable(where + QStringLiteral(": entry %1 changed").arg(e.id)));
            }
        }
        QVERIFY2(
            found - extra == kept.size() && extra <= 1,
            qPrintable(where + QStringLiteral(": %1 found, %2 kept").arg(found).arg(kept.size())));
        QVERIFY(IntactFile(DatabaseFile(snapshot)));
        // The one in flight is now stored for good; the next child goes on from there.
        if (extra == 1) {
            for (const QString& name : stores.history->Names())
                for (const HistoryEntry& e : stores.history->ForName(name))
                    if (!kept.contains(e.id)) kept.insert(e.id, e);
        }
        stores = {};
        QDir(snapshot).removeRecursively();
    }
    qInfo("%d kills, %lld results kept", kills, qint64(kept.size()));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kSaverFlag) == 0) return Saver(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kHistoryFlag) == 0) return HistoryAdder(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_safety.moc"
