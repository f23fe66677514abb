// Arbitrary bytes as the store: as the database file (fuzz_store_file) or, built with
// LUMETRA_FUZZ_INI, as the INI file of earlier versions that the first start takes over
// (fuzz_store_ini). The catalogue lists what it finds, every listed preset is loaded into a
// fake of the window, one preset is saved and one deleted. Nothing may crash, hang or leak, and
// whatever the bytes, the store ends either usable or set aside with a notice.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "fake_host.h"
#include "store_testing.h"

namespace {

// Never destroyed: the fuzzer ends the process from exit(), after other statics are gone.
QTemporaryDir* g_root = nullptr;
QCoreApplication* g_app = nullptr;
quint64 g_run = 0;

void RemoveRoot() { QDir(g_root->path()).removeRecursively(); }

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_app = new QCoreApplication(*argc, *argv);
    g_root = new QTemporaryDir();
    Check(g_root->isValid());
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace presets_testing;
    const QString configDir = g_root->filePath(QString::number(++g_run));
    Check(QDir().mkpath(AppDir(configDir)));
#ifdef LUMETRA_FUZZ_INI
    const QString file = IniFile(configDir);
#else
    const QString file = DatabaseFile(configDir);
#endif
    {
        QFile out(file);
        Check(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    {
        Run run(configDir);
        const QStringList notices = run.store.Notices(presets::kSettingsAppName);
#ifdef LUMETRA_FUZZ_INI
        // Taken over and renamed, or left exactly as it was and named in a notice.
        if (notices.isEmpty())
            Check(!QFile::exists(file) && QFile::exists(file + QStringLiteral(".imported")));
        else
            Check(ReadAll(file).size() == qsizetype(size));
#else
        // Used as it is, or set aside unchanged and the user told where.
        const QString aside = run.store.SetAsidePath(presets::kSettingsAppName);
        if (!aside.isEmpty()) Check(ReadAll(aside).size() == qsizetype(size) && !notices.isEmpty());
#endif
        const int count = run.form.box.ListCount();
        for (int i = 0; i < count; ++i) {
            run.form.box.setListIndex(i);
            Check(run.form.box.ListIndex() == i && run.form.box.Text() == run.form.box.List(i) &&
                  run.DeleteEnabled() && !run.SaveEnabled());
            // Whatever was stored, the form's list controls stay within their entries.
            const int health = run.form.in.health;
            Check(health >= 0 && health <= 3);
        }
        Check(run.form.refreshes == count && run.form.unknownPositions == 0);
        // The write paths on what was found: a new preset, then the first one deleted.
        run.Type(QStringLiteral("Новый"));
        if (run.SaveEnabled()) {
            // A load that met damage has said so already; what counts here is the save's own.
            run.form.errors.clear();
            run.form.Command2_Click();
            Check(run.form.errors.isEmpty() == run.Entries().contains(QStringLiteral("Новый")));
        }
        if (count > 0) {
            run.form.box.setListIndex(0);
            run.form.Command3_Click();
        }
    }
    QDir(configDir).removeRecursively();
    return 0;
}
