// A child process saves presets in a loop and is killed with SIGKILL at random moments. After
// every kill the store must still read, hold every preset whose save the child had reported
// complete, exactly as saved, and nothing else (the save in flight may have landed or not,
// but never half). LUMETRA_RELIABILITY_LONG=1 kills five times as often, with longer runs.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <optional>
#include <random>

#include "fake_host.h"
#include "preset_values.h"

using namespace presets;
using namespace presets_testing;

namespace {

const char kSaverFlag[] = "--saver";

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
    for (std::size_t s = 2; s <= 7; ++s) in.slider[s] = pick(0, 250);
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
        run.form.Set(InputsOf(k, i));
        // The name as the box holds it after a save: not selected, so saving again replaces it.
        run.form.box.setText(NameOf(k, i));
        run.form.box.setListIndex(-1);
        const qsizetype before = run.form.information.size();
        run.catalogue.Command2_Click();
        if (run.form.information.size() != before + 1) {
            report("failed\n");
            return 1;
        }
        report(QByteArray::number(i) + '\n');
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
};

QString StoreFile(const QString& configDir) {
    return QDir(configDir).filePath(kSettingsAppName + u'/' + kSettingsAppName +
                                    QStringLiteral(".ini"));
}

// A copy of the store under a name this process has never read: QSettings keeps parsed files
// by name and might not notice that another process replaced one.
QString Snapshot(const QString& configDir, const QString& scratch, int k) {
    const QString copy = scratch + QStringLiteral("/check-%1").arg(k);
    QDir().mkpath(copy + u'/' + kSettingsAppName);
    if (QFile::exists(StoreFile(configDir))) QFile::copy(StoreFile(configDir), StoreFile(copy));
    return copy;
}

// Empty when the store in configDir holds exactly what the model says.
QString Compare(const QString& configDir, const Model& model) {
    const QString file = StoreFile(configDir);
    if (model.last > 0) {
        if (!QFile::exists(file)) return QStringLiteral("the file is gone");
        QSettings raw(file, QSettings::IniFormat);
        if (raw.status() != QSettings::NoError) return QStringLiteral("the file does not parse");
    }
    Run run(configDir);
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
    int completed = 0, landedInFlight = 0, midSaving = 0;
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
            model.Save(NameOf(quint32(k), next), InputsOf(quint32(k), next));
            ++next;
            ++completed;
        }

        if (next > 0) ++midSaving;
        const QString snapshot = Snapshot(store, home.path(), k);
        QString failure = Compare(snapshot, model);
        if (!failure.isEmpty()) {
            // The save in flight may have reached the disk before the kill: whole, or not at all.
            Model landed = model;
            landed.Save(NameOf(quint32(k), next), InputsOf(quint32(k), next));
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
    QCOMPARE(QFile(StoreFile(store)).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    // Writes killed half-way may leave their temporary files; count them for the record.
    const QStringList left =
        QDir(store + u'/' + kSettingsAppName).entryList(QDir::Files | QDir::Hidden);
    qInfo(
        "%d kills after a completed save; %d saves completed and reported, %d more landed just "
        "before a kill; files left: %s",
        midSaving, completed, landedInFlight, qPrintable(left.join(QStringLiteral(", "))));
    // Nine kills in ten wait for a save to complete first, so most land in the middle of saving.
    QVERIFY2(midSaving >= kills * 3 / 4, qPrintable(QString::number(midSaving)));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kSaverFlag) == 0) return Saver(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_safety.moc"
