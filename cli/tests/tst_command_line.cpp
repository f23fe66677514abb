#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"

namespace {

using cli::Options;
using cli::Problem;

// The parser's words are a translator, and a translator needs an application object.
void NeedApplication() {
    static int argc = 1;
    static char name[] = "lumetra";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

std::variant<Options, cli::Complaint> Parse(std::vector<QByteArray> args) {
    NeedApplication();
    QList<QByteArray> all{"lumetra"};
    for (QByteArray& a : args) all << a;
    return cli::ParseOptions(all);
}

// Bytes that are not UTF-8 in a name come through the parser as they were, in either spelling,
// and well-formed text beside them as text.
TEST(CommandLine, FileNamesAreTheBytesGiven) {
    const std::vector<QByteArray> names = {
        "plain.csv",
        "bad\xff.csv",
        "\xc3\xa9t\xc3\xa9.csv",         // UTF-8
        "\xf0\x9f\x98\x80\xed\xb2\x80",  // a character past U+FFFF, then an encoded surrogate
        "\xc0\xaf",                      // an overlong slash
        "cut\xe2\x82",                   // a sequence cut short
        "\x80\xbf\xfe",                  // continuation bytes alone
        "\xf4\x90\x80\x80",              // past U+10FFFF
    };
    for (const QByteArray& name : names) {
        EXPECT_EQ(cli::ArgumentBytes(cli::ArgumentText(name)), name) << name.toHex().constData();
        for (const auto& args :
             {std::vector<QByteArray>{"--batch", name, "-o", name + "x"},
              std::vector<QByteArray>{"--batch=" + name, "--output=" + name + "x"}}) {
            const auto parsed = Parse(args);
            ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << name.toHex().constData();
            EXPECT_EQ(std::get<Options>(parsed).input, name);
            EXPECT_EQ(std::get<Options>(parsed).output, name + "x");
        }
    }
    // Well-formed text reads as itself.
    EXPECT_EQ(cli::ArgumentText("\xc3\xa9t\xc3\xa9"), QStringLiteral("été"));
    EXPECT_EQ(cli::ArgumentText("\xf0\x9f\x98\x80"), QStringLiteral("\U0001F600"));
}

struct Parsed {
    std::vector<QByteArray> args;
    Options::Action action;  // when the options are fine
    std::string message;     // otherwise: the whole message
    int code = 0;
};

// What each command line comes to, the parser's own complaints worded as before.
TEST(CommandLine, ParseOptionsGivesOptionsOrAComplaint) {
    const std::string help = "; справка: lumetra --help";
    const std::vector<Parsed> cases = {
        {{}, Options::Action::Windows, "", 0},
        {{"-platform", "offscreen", "-style=fusion", "-reverse"}, Options::Action::Windows, "", 0},
        {{"--help"}, Options::Action::Help, "", 0},
        {{"-v"}, Options::Action::Version, "", 0},
        {{"--batch", "-", "--format", "json"}, Options::Action::Batch, "", 0},
        {{"--bogus"}, {}, "неизвестный параметр «bogus»" + help, 1},
        {{"--bogus", "-worse"}, {}, "неизвестные параметры: bogus, worse" + help, 1},
        {{"--batch"}, {}, "у параметра «--batch» нет значения" + help, 1},
        {{"--version=2"}, {}, "у параметра «--version» не бывает значения" + help, 1},
        {{"-h=x"}, {}, "у параметра «-h» не бывает значения" + help, 1},
        {{"--batch", "-", "extra\xff"}, {}, "лишний аргумент «extra\xef\xbf\xbd»" + help, 1},
        {{"--batch", "a", "--batch=b"}, {}, "параметр --batch указан несколько раз" + help, 1},
        {{"--format", "csv"},
         {},
         "--output и --format действуют только вместе с --batch" + help,
         1},
        {{"--batch", "-", "--format", "xml"},
         {},
         "неизвестный формат «xml»: возможны csv и json" + help,
         1},
        {{"--batch", "-", "-o", ""}, {}, "у параметра --output пустое имя файла" + help, 1},
    };
    for (const Parsed& c : cases) {
        std::string shown;
        for (const QByteArray& a : c.args) shown += a.toStdString() + ' ';
        const auto parsed = Parse(c.args);
        if (c.message.empty()) {
            ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << shown;
            EXPECT_EQ(std::get<Options>(parsed).action, c.action) << shown;
        } else {
            ASSERT_TRUE(std::holds_alternative<cli::Complaint>(parsed)) << shown;
            const cli::Complaint& complaint = std::get<cli::Complaint>(parsed);
            EXPECT_EQ(cli::MessageOf(complaint).toStdString(), c.message) << shown;
            EXPECT_EQ(cli::ExitCodeOf(complaint.problem), c.code) << shown;
        }
    }
    const auto json = std::get<Options>(Parse({"--batch", "-", "--format", "json"}));
    EXPECT_EQ(json.format, cli::Format::JsonLines);
    EXPECT_EQ(json.output, QByteArray("-"));
}

// Every problem has its own words and the status the help promises.
TEST(CommandLine, EveryProblemHasItsWordsAndStatus) {
    struct Status {
        Problem problem;
        int code;
        int values;  // how many the message names
    };
    const std::vector<Status> statuses = {
        {Problem::Parser, 1, 1},
        {Problem::StrayArgument, 1, 1},
        {Problem::GivenTwice, 1, 1},
        {Problem::NeedsBatch, 1, 0},
        {Problem::UnknownFormat, 1, 1},
        {Problem::EmptyFileName, 1, 1},
        {Problem::SameFile, 1, 2},
        {Problem::InputClosed, 2, 0},
        {Problem::OutputClosed, 2, 0},
        {Problem::CannotOpenInput, 2, 2},
        {Problem::CannotOpenOutput, 2, 2},
        {Problem::CannotCreateOutput, 2, 2},
        {Problem::CannotWriteOutput, 2, 2},
        {Problem::BatchFailed, 2, 1},
        {Problem::RowsRejected, 3, 2},
    };
    std::vector<std::string> seen;
    for (const Status& s : statuses) {
        EXPECT_EQ(cli::ExitCodeOf(s.problem), s.code) << static_cast<int>(s.problem);
        const QStringList values =
            QStringList{QStringLiteral("A"), QStringLiteral("B")}.mid(0, s.values);
        const std::string message = cli::MessageOf({s.problem, values}).toStdString();
        EXPECT_EQ(message.find('%'), std::string::npos) << message;
        for (const std::string& other : seen) EXPECT_NE(message, other);
        seen.push_back(message);
    }
    // A value holding a placeholder is shown as it is.
    EXPECT_EQ(cli::MessageOf(
                  {Problem::CannotOpenInput, {QStringLiteral("a%2.csv"), QStringLiteral("нет")}}),
              QStringLiteral("не удалось открыть файл «a%2.csv»: нет"));
}

}  // namespace
