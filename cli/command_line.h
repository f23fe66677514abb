#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// What the program returns to the shell.
enum ExitCode : int {
    kExitOk = 0,            // done; every row computed
    kExitUsage = 1,         // the command line is wrong
    kExitFailed = 2,        // the input could not be read as a table, or the output not written
    kExitRowsRejected = 3,  // some rows had errors (each named on standard error); the rest written
};

// The --help text, Russian.
QString HelpText();

// Handles the command line (the program's arguments, the program name first): help, version
// and batches, with no display. Returns nothing when the windows are to start: no options at
// all, or only the windowing toolkit's own (-platform, -style, -session …).
std::optional<int> RunCommandLine(const QStringList& arguments);

}  // namespace cli
