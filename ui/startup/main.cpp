#include <QCoreApplication>
#include <optional>

#include "app_info.h"
#include "command_line.h"
#include "module1.h"
#include "translations.h"

int main(int argc, char* argv[]) {
    ui::SetApplicationInfo();
    // Qt's Russian texts for both the command-line and the window phase.
    ui::UseRussian();

    // The command line first, with no display: help, version and batches end here.
    std::optional<int> handled;
    {
        QCoreApplication app(argc, argv);
        handled = cli::RunCommandLine(QCoreApplication::arguments());
    }
    if (handled) return *handled;

    // The windows.
    return ui::Module1Main(argc, argv);
}
