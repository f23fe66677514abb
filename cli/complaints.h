#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

namespace cli {

// What the program returns to the shell.
enum ExitCode : int {
    kExitOk = 0,            // done; every row computed
    kExitUsage = 1,         // the command line is wrong
    kExitFailed = 2,        // the input could not be read as a table, or the output not written
    kExitRowsRejected = 3,  // some rows had errors (each named on standard error); the rest written
};

// Everything the command line can report. The words and the exit status of each are in one
// table (complaints.cpp), with the words for the parser's own complaints.
enum class Problem {
    Parser,            // the parser's own words: an unknown option, a value missing or misplaced
    StrayArgument,     // the argument
    GivenTwice,        // the option's long name
    NeedsBatch,        //
    UnknownFormat,     // the format given
    EmptyFileName,     // the option's long name
    SameFile,          // the output and the input, each as the message names it
    InputClosed,       //
    OutputClosed,      //
    CannotOpenInput,   // the file's name and the reason
    CannotOpenOutput,  // the same
    CannotCreateOutput,
    CannotWriteOutput,
    BatchFailed,   // what failed
    RowsRejected,  // the rows written and the rows rejected
};

struct Complaint {
    Problem problem;
    QStringList values;  // what the message names, in its order
};

// Says the complaint on standard error, in Russian; returns its exit status.
int Report(const Complaint& complaint);

// The status Report() returns for the problem, without saying anything.
int ExitCodeOf(Problem problem);

// The message Report() writes, without the program's name and the line end.
QString MessageOf(const Complaint& complaint);

// The parser's complaints in the table's words, whether or not the toolkit's own translations
// are installed: installed for as long as it lives (when there is an application object).
class ParserWords : public QTranslator {
public:
    ParserWords();
    ~ParserWords() override;
    ParserWords(const ParserWords&) = delete;
    ParserWords& operator=(const ParserWords&) = delete;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }

private:
    bool installed_ = false;
};

}  // namespace cli
