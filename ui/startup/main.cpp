#include <QCoreApplication>
#include <cstdio>
#include <optional>

#include "command_line.h"
#include "lumetra_config.h"
#include "module_loader.h"
#include "program_identity.h"
#include "standard_streams.h"
#include "translations.h"
#include "windows_module.h"

int main(int argc, char* argv[]) {
    cli::OpenClosedStandardStreams();  // before anything can take descriptor 0, 1 or 2
    ui::SetProgramIdentity();

    // The command line first, with no display and Qt Core alone: help, version and batches
    // end here. A start with no arguments has none to read, and leaves out the application
    // object that reading them needs (1.5 ms of every start from the desktop).
    std::optional<int> handled;
    QString windowsFile;
    if (argc <= 1) windowsFile = ui::ModulePath(QStringLiteral(LUMETRA_WINDOWS_FILE));
    if (windowsFile.isEmpty()) {
        QCoreApplication app(argc, argv);
        // Qt's Russian texts for the command line; the windows load their own.
        ui::UseRussianNow();
        handled = cli::RunCommandLine(argc, argv);  // file names as the bytes given
        windowsFile = ui::ModulePath(QStringLiteral(LUMETRA_WINDOWS_FILE));
    }
    if (handled) return *handled;

    // The windows, a module of their own (windows_entry.cpp).
    ui::ModuleFailure why;
    auto* windows =
        ui::LoadModule<ui::WindowsModule>(windowsFile, QStringLiteral("окон программы"), &why);
    if (!windows) {
        std::fprintf(stderr, "lumetra: %s. Переустановите программу.\n",
                     why.Message().toLocal8Bit().constData());
        return 1;
    }
    return windows->Run(argc, argv);
}
