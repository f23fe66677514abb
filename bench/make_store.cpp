// make_store <config dir> <count>: a store of count presets for the whole-process benchmarks.
// make_store <config dir> --reopen: the store opened and closed as a session of the program
// that ends cleanly, so that a copy starts as the user's own store does after one.
#include <QApplication>
#include <cstdio>

#include "module1.h"
#include "preset_fill.h"
#include "sqlite_store.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_store <config dir> <count> | --reopen\n");
        return 2;
    }
    if (qstrcmp(argv[2], "--reopen") == 0) {
        QCoreApplication app(argc, argv);
        presets::SqliteStore store(QString::fromLocal8Bit(argv[1]));
        return store.Notices(presets::kSettingsAppName).isEmpty() ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ui::ConfigureApplication(app);
    bool ok = false;
    const int count = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || count < 0) {
        std::fprintf(stderr, "make_store: bad count\n");
        return 2;
    }
    if (!bench::FillStore(QString::fromLocal8Bit(argv[1]), count)) {
        std::fprintf(stderr, "make_store: the store could not be written\n");
        return 1;
    }
    return 0;
}
