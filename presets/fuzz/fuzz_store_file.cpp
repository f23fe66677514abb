// Arbitrary bytes as the settings file: the catalogue lists what it finds and every listed
// preset is loaded into a fake of the window. Nothing may crash, hang or leak.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "fake_host.h"

namespace {

// Never destroyed: the fuzzer ends the process from exit(), after other statics are gone.
QTemporaryDir* g_root = nullptr;
QCoreApplication* g_app = nullptr;
quint64 g_run = 0;

void RemoveRoot() { QDir(g_root->path()).removeRecursively(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_app = new QCoreApplication(*argc, *argv);
    g_root = new QTemporaryDir();
    if (!g_root->isValid()) std::abort();
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new directory each time: QSettings caches parsed files by name.
    const QString configDir = g_root->filePath(QString::number(++g_run));
    const QString appDir = configDir + u'/' + presets::kSettingsAppName;
    if (!QDir().mkpath(appDir)) std::abort();
    {
        QFile file(appDir + u'/' + presets::kSettingsAppName + QStringLiteral(".ini"));
        if (!file.open(QIODevice::WriteOnly)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        presets_testing::Run run(configDir);
        const int count = run.form.box.ListCount();
        for (int i = 0; i < count; ++i) {
            run.form.box.setListIndex(i);
            if (run.form.box.ListIndex() != i || run.form.box.Text() != run.form.box.List(i) ||
                !run.DeleteEnabled() || run.SaveEnabled())
                std::abort();
            // Whatever was stored, the form's list controls stay within their entries.
            const int health = run.form.in.health;
            if (health < 0 || health > 3) std::abort();
        }
        if (run.form.refreshes != count || run.form.unknownPositions != 0) std::abort();
    }
    QDir(configDir).removeRecursively();
    return 0;
}
