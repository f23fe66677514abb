/*
 * Turns a complaint into a Russian message and an exit status, both taken from one table of rows.
 * RowOf() finds the row of a problem, MessageOf() fills in its text, and Report() writes the
 * result to standard error. The same table serves ParserWords, a translator that swaps the
 * sentences of Qt's parser for the table's while it is installed.
 */
#include "complaints.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "lumetra_config.h"

namespace cli {
namespace {

// Rows come in two kinds. One with a null parser_words is the message of its problem; one with a
// sentence there is used only by ParserWords::translate(), which matches it letter for letter.
struct Row {
    Problem problem;
    int exit_code;
    bool hint;                 // ends with where to find the help
    const char16_t* text;      // %1, %2: the complaint's values
    const char* parser_words;  // for Problem::Parser: the parser's sentence this text stands for
};

// Qt's parser says which option was wrong, and how; its sentences are put in these words (the
// text after the option is the parser's, filled in by it).
constexpr Row kRows[] = {
    {Problem::Parser, kExitUsage, true, u"%1", nullptr},
    {Problem::Parser, kExitUsage, true, u"неизвестный параметр «%1»", "Unknown option '%1'."},
    {Problem::Parser, kExitUsage, true, u"неизвестные параметры: %1", "Unknown options: %1."},
    {Problem::Parser, kExitUsage, true, u"у параметра «%1» нет значения",
     "Missing value after '%1'."},
    {Problem::Parser, kExitUsage, true, u"у параметра «%1» не бывает значения",
     "Unexpected value after '%1'."},
    {Problem::StrayArgument, kExitUsage, true, u"лишний аргумент «%1»", nullptr},
    {Problem::GivenTwice, kExitUsage, true, u"параметр --%1 указан несколько раз", nullptr},
    {Problem::NeedsBatch, kExitUsage, true,
     u"--output и --format действуют только вместе с --batch", nullptr},
    {Problem::UnknownFormat, kExitUsage, true, u"неизвестный формат «%1»: возможны csv и json",
     nullptr},
    {Problem::EmptyFileName, kExitUsage, true, u"у параметра --%1 пустое имя файла", nullptr},
    {Problem::SameFile, kExitUsage, false,
     u"%1 и %2 — один и тот же файл, и таблица пропала бы; укажите в --output другой файл",
     nullptr},
    {Problem::InputClosed, kExitFailed, false, u"нет входных данных: стандартный ввод закрыт",
     nullptr},
    {Problem::OutputClosed, kExitFailed, false,
     u"результат некуда записать: стандартный вывод закрыт; укажите файл в --output", nullptr},
    {Problem::CannotOpenInput, kExitFailed, false, u"не удалось открыть файл «%1»: %2", nullptr},
    {Problem::CannotOpenOutput, kExitFailed, false, u"не удалось открыть «%1» для записи: %2",
     nullptr},
    {Problem::CannotCreateOutput, kExitFailed, false, u"не удалось создать файл «%1»: %2", nullptr},
    {Problem::CannotWriteOutput, kExitFailed, false, u"не удалось записать файл «%1»: %2", nullptr},
    {Problem::BatchFailed, kExitFailed, false, u"%1", nullptr},
    {Problem::RowsRejected, kExitRowsRejected, false, u"рассчитано строк: %1, с ошибками: %2",
     nullptr},
};

// Several rows share Problem::Parser. Skipping those with parser_words leaves the plain "%1" row,
// which takes the parser's finished sentence whole.
const Row& RowOf(Problem problem) {
    for (const Row& row : kRows) {
        if (row.problem == problem && row.parser_words == nullptr) return row;
    }
    return kRows[0];  // every problem has its row; the tests go through each
}

// The values must match the text's markers in number and order. For "«%1»: %2" with "a%2" and "b"
// the result is "«a%2»: b"; two chained arg() calls would put b in both places.
QString Filled(const QString& text, const QStringList& v) {
    switch (v.size()) {  // in one pass: a value holding "%2" stays as it is
        case 0:
            return text;
        case 1:
            return text.arg(v[0]);
        case 2:
            return text.arg(v[0], v[1]);
        default:
            return text.arg(v[0], v[1], v[2]);
    }
}

}  // namespace

int ExitCodeOf(Problem problem) { return RowOf(problem).exit_code; }

QString MessageOf(const Complaint& complaint) {
    const Row& row = RowOf(complaint.problem);
    QString message = Filled(QString::fromUtf16(row.text), complaint.values);
    // Added after the values are filled in, so nothing in them can alter it.
    if (row.hint) message += QStringLiteral("; справка: " LUMETRA_EXECUTABLE " --help");
    return message;
}

int Report(const Complaint& complaint) {
    // The line is always encoded as UTF-8, whatever the locale, and handed over in one write.
    const QByteArray bytes =
        (QStringLiteral(LUMETRA_EXECUTABLE ": ") + MessageOf(complaint) + QLatin1Char('\n'))
            .toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    return RowOf(complaint.problem).exit_code;
}

ParserWords::ParserWords() {
    // Qt asks the translator installed last first, so these words win over translations installed
    // earlier. Without an application object nothing is installed, and the destructor then has
    // nothing to remove.
    installed_ =
        QCoreApplication::instance() != nullptr && QCoreApplication::installTranslator(this);
}

ParserWords::~ParserWords() {
    if (installed_) QCoreApplication::removeTranslator(this);
}

// The text goes back with its %1 still in place. A sentence that matches no row is left to the
// other translators, or stays as Qt words it.
QString ParserWords::translate(const char* context, const char* source, const char*, int) const {
    // Translators are asked about texts from the whole application, so other contexts are turned
    // away here.
    if (!context || !source || std::strcmp(context, "QCommandLineParser") != 0) return {};
    for (const Row& row : kRows) {
        if (row.parser_words && std::strcmp(row.parser_words, source) == 0) {
            return QString::fromUtf16(row.text);
        }
    }
    // A null string tells Qt that there is no translation here; an empty but non-null one would
    // count as the answer.
    return {};
}

}  // namespace cli
