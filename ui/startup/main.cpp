#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>
#include <cstring>
#include <optional>

#include "command_line.h"
#include "lumetra_config.h"
#include "module_file.h"
#include "program_identity.h"
#include "standard_streams.h"
#include "translations.h"

namespace {

using WindowsMain = int (*)(int, char**);
using WindowsVersion = const char* (*)();

// The windows are a module of their own (windows_entry.cpp), loaded only when the command line
// did not end the start; nullptr, with the reason in Russian, when it cannot be.
WindowsMain LoadWindows(const QString& path, QLibrary& windows, QString* why) {
    const QString shown =
        QStringLiteral("«") + QDir::toNativeSeparators(path) + QStringLiteral("»");
    switch (ui::CheckModuleFile(path)) {
        case ui::ModuleFile::Fine:
            break;
        case ui::ModuleFile::Missing:
            *why = QStringLiteral("не найден файл окон программы ") + shown;
            return nullptr;
        case ui::ModuleFile::NotAFile:
            *why = QStringLiteral("файл окон программы ") + shown + QStringLiteral(" поврежден");
            return nullptr;
        case ui::ModuleFile::OthersCanChange:
            *why = QStringLiteral("файл окон программы ") + shown +
                   QStringLiteral(" могут изменить другие пользователи, он не загружен");
            return nullptr;
    }
    const auto version =
        reinterpret_cast<WindowsVersion>(windows.resolve("lumetra_windows_version"));
    const auto entry = reinterpret_cast<WindowsMain>(windows.resolve("lumetra_windows_main"));
    if (!version || !entry) {
        *why =
            QStringLiteral("файл окон программы ") + shown +
            QStringLiteral(" не загружается: он поврежден или не подходит к библиотекам системы");
        return nullptr;
    }
    if (std::strcmp(version(), LUMETRA_VERSION) != 0) {
        *why = QStringLiteral("файл окон программы ") + shown +
               QStringLiteral(" от другой версии программы");
        return nullptr;
    }
    return entry;
}

}  // namespace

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

    // The windows.
    // The library stays loaded to the end of the program (QLibrary unloads only when asked).
    QLibrary library(windowsFile);
    QString why;
    const WindowsMain windows = LoadWindows(windowsFile, library, &why);
    if (!windows) {
        std::fprintf(stderr, "lumetra: %s. Переустановите программу.\n",
                     why.toLocal8Bit().constData());
        return 1;
    }
    return windows(argc, argv);
}
