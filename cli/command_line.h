#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <variant>

#include "batch.h"
#include "complaints.h"
#include "standard_streams.h"

namespace cli {

// What the command line asks for.
struct Options {
    enum class Action { Windows, Help, Version, Batch };
    Action action = Action::Windows;
    // The batch's files as the bytes given, for a name need not be UTF-8; "-" is the standard
    // stream.
    QByteArray input;
    QByteArray output = QByteArrayLiteral("-");
    Format format = Format::Csv;
};

// The program's arguments (the program name first), as given: the options, or what is wrong
// with them. The windows are the action when there are no options at all, or only the windowing
// toolkit's own (-platform, -style, -session …).
std::variant<Options, Complaint> ParseOptions(const QList<QByteArray>& arguments);

// Does what the options ask for, with no display: help, version or a batch; returns the exit
// status, having said on standard error what went wrong. A batch reads "-" as standard input
// only when it was open at the start, and writes to standard output likewise.
int Run(const Options& options, ClosedStreams closed_at_start = ClosedAtStart());

// Parses, then runs. Returns nothing when the windows are to start.
std::optional<int> RunCommandLine(int argc, const char* const* argv);

// The --help text, Russian.
QString HelpText();

// An argument as text the parser can read, and back again, with nothing lost: well-formed UTF-8
// is read as such, and every other byte stands as a lone low surrogate U+DC80…U+DCFF, which no
// decoded text holds (the rule Python applies to file names, PEP 383). The toolkit's own way,
// QCoreApplication::arguments(), turns such bytes into U+FFFD, and the file's name is lost.
QString ArgumentText(QByteArrayView bytes);
QByteArray ArgumentBytes(QStringView text);

}  // namespace cli
