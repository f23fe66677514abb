/*
 * Turns the raw argument bytes into an action to run, or into a complaint with its exit status.
 * RunCommandLine() copies argv and hands it to ParseOptions(), which decodes the arguments with
 * ArgumentText(), lets Qt's parser sort them into options and then checks how they combine. File
 * names go back to their original bytes through ArgumentBytes() before they are stored in Options.
 * One list of option texts feeds both the parser and HelpText(), so the two agree on names. The
 * batch's files are not touched here; that is left to Run().
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <string>
#include <string_view>

#include "assessment.h"
#include "input_ranges.h"
#include "lumetra_config.h"
#include "utf8.h"

namespace cli {
namespace {

// The size is passed along because a string_view need not end in a NUL.
QString FromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// One option as both the parser and the help need it. The long spelling stands last in names, and
// the complaints rely on that when they take names().last().
struct OptionText {
    QStringList names;
    QString value;
    QString description;
};

// A step of 1 goes unsaid: 10 to 20 by 1 reads "10…20", while by 5 it reads "10…20 с шагом 5".
QString Range(const core::InputRange& r) {
    QString t = QStringLiteral("%1…%2").arg(r.min).arg(r.max);
    if (r.step != 1) t += QStringLiteral(" с шагом %1").arg(r.step);
    return t;
}

// The order matters: AddOptions() picks the options by index, from 0 for help to 4 for format, so
// an entry inserted or moved here needs the same change in Ours and in that function's return
// line. The list is built on the first call and lives until exit, so the reference stays valid.
const QList<OptionText>& OptionTexts() {
    static const QList<OptionText> options = {
        {{QStringLiteral("h"), QStringLiteral("help")},
         {},
         QStringLiteral("Показать эту справку и выйти.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         {},
         QStringLiteral("Показать название и версию программы и выйти.")},
        {{QStringLiteral("batch")},
         QStringLiteral("файл"),
         QStringLiteral("Рассчитать таблицу CSV из файла («-» — стандартный ввод), не открывая "
                        "окон.")},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("файл"),
         QStringLiteral("Записать результат в файл вместо стандартного вывода; файл заменяется "
                        "целиком только после успешной записи.")},
        {{QStringLiteral("format")},
         QStringLiteral("csv|json"),
         QStringLiteral("Вид результата: csv (по умолчанию) или json — по объекту JSON в "
                        "строке.")},
    };
    return options;
}

// The toolkit's own options, which the windows take as they always have.
const QStringList& ToolkitValueOptions() {
    // These are declared with a value so that the parser takes the next word as theirs; in "-style
    // fusion", fusion would otherwise count as a stray argument.
    static const QStringList names = {QStringLiteral("platform"),
                                      QStringLiteral("platformpluginpath"),
                                      QStringLiteral("platformtheme"),
                                      QStringLiteral("plugin"),
                                      QStringLiteral("qwindowgeometry"),
                                      QStringLiteral("qwindowicon"),
                                      QStringLiteral("qwindowtitle"),
                                      QStringLiteral("session"),
                                      QStringLiteral("display"),
                                      QStringLiteral("geometry"),
                                      QStringLiteral("style"),
                                      QStringLiteral("stylesheet"),
                                      QStringLiteral("name"),
                                      QStringLiteral("title")};
    return names;
}
const QStringList& ToolkitFlags() {
    static const QStringList names = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    return names;
}

// Breaks text at spaces to keep lines within width. The caller has already filled the first line
// up to indent, so only the later lines get padding here. Runs of spaces shrink to one, and a word
// too long for a line is kept whole.
QString Wrapped(const QString& text, qsizetype indent, qsizetype width) {
    QString out;
    qsizetype column = indent;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // column equals indent only while the line is empty, so its first word never causes a
        // break. The 1 is the space before the word: with width 79 and column 70, a word of 8
        // characters ends at 79 and stays, while one of 9 moves down.
        if (column > indent && column + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (column > indent) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// Our options, once added to a parser.
struct Ours {
    // Copies of the added options. The parser looks an option up by its name, so they serve as
    // keys for isSet(), value() and values().
    QCommandLineOption help, version, batch, output, format;
};

Ours AddOptions(QCommandLineParser& parser) {
    // A word after a single dash is one long option, as -platform needs; otherwise it would be
    // read as -p, -l and so on. It also makes -hv an unknown option "hv", not -h with -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> ours;
    for (const OptionText& o : OptionTexts()) {
        // Qt takes an empty value name to mean a flag, so help and version take no value.
        ours.append(QCommandLineOption(o.names, o.description, o.value));
        parser.addOption(ours.back());
    }
    for (const QString& name : ToolkitValueOptions()) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString& name : ToolkitFlags()) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    return {ours[0], ours[1], ours[2], ours[3], ours[4]};
}

// The other members keep their defaults. BatchOptions() builds on this, so a batch without
// --output or --format writes CSV to "-".
Options Only(Options::Action action) {
    Options options;
    options.action = action;
    return options;
}

// For a message: what the user typed, with bytes that are not UTF-8 shown as U+FFFD.
QString Shown(const QString& argument) { return QString::fromUtf8(ArgumentBytes(argument)); }

// The options of a batch, once the parser has found --batch.
std::variant<Options, Complaint> BatchOptions(const QCommandLineParser& parser, const Ours& o) {
    Options options = Only(Options::Action::Batch);
    if (parser.isSet(o.format)) {
        const QString f = parser.value(o.format);
        // The comparison is exact, so "JSON" is refused. An explicit csv needs no assignment,
        // being the default already.
        if (f == QLatin1String("json")) {
            options.format = Format::JsonLines;
        } else if (f != QLatin1String("csv")) {
            return Complaint{Problem::UnknownFormat, {Shown(f)}};
        }
    }
    for (const QCommandLineOption* file : {&o.batch, &o.output}) {
        // value() is also empty for an option that was not given, hence the isSet() test. An empty
        // name can come from "--output=" or from a script's unset variable in quotes.
        if (parser.isSet(*file) && parser.value(*file).isEmpty()) {
            return Complaint{Problem::EmptyFileName, {file->names().last()}};
        }
    }
    // The parser's text may hold lone surrogates in place of bytes that are not UTF-8; a plain
    // toUtf8() would lose them and name another file.
    options.input = ArgumentBytes(parser.value(o.batch));
    if (parser.isSet(o.output)) options.output = ArgumentBytes(parser.value(o.output));
    return options;
}

}  // namespace

// The column names and exit codes are spelled out in the text, so a change to kInputColumns,
// kOutputColumns or ExitCode must be repeated here. The ranges, rating words and statement count
// are filled in from core.
QString HelpText() {
    constexpr qsizetype kIndent = 24;
    constexpr qsizetype kWidth = 79;
    QString t = QStringLiteral("Использование: " LUMETRA_EXECUTABLE " [параметры]\n");
    t += QStringLiteral(LUMETRA_APP_NAME " — ") +
         QStringLiteral(
             "расчет биологического возраста по измерениям и опроснику.\n"
             "Без параметров открывает окно программы; с --batch считает таблицу "
             "без окна.\n\nПараметры:\n");
    for (const OptionText& o : OptionTexts()) {
        QStringList spelled;
        for (const QString& n : o.names) {
            spelled << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        }
        QString left = QStringLiteral("  ") + spelled.join(QStringLiteral(", "));
        if (!o.value.isEmpty()) left += QStringLiteral(" <%1>").arg(o.value);
        // At least two spaces part an option from its description: 22 characters are padded to 24,
        // while 23 or more send the description to the next line.
        if (left.size() >= kIndent - 1) {
            left += QLatin1Char('\n') + QString(kIndent, QLatin1Char(' '));
        } else {
            left = left.leftJustified(kIndent);
        }
        t += left + Wrapped(o.description, kIndent, kWidth) + QLatin1Char('\n');
    }
    // The arg() call with nine values fills %1 to %9 in one pass. Each single arg() after it fills
    // the lowest marker left, so the fourth rating lands in %10 and the statement count in %11;
    // the calls must stay in this order.
    const auto& ratings = core::HealthRatingTexts();
    t += QStringLiteral(
             "\nТаблица CSV: строка заголовка и по строке на человека, столбцы через запятую\n"
             "(в любом порядке):\n  sex,age,mass,systolic,diastolic,breath_hold,balance,rating,"
             "statements\n"
             "  sex          m — мужской, f — женский\n"
             "  age          календарный возраст, лет: %1\n"
             "  mass         масса тела, кг: %2\n"
             "  systolic     систолическое давление, мм рт. ст.: %3\n"
             "  diastolic    диастолическое давление, мм рт. ст.: %4\n"
             "  breath_hold  задержка дыхания после полного вдоха, с: %5\n"
             "  balance      стояние на левой ноге с закрытыми глазами, с: %6\n"
             "  rating       оценка здоровья: 0 — %7, 1 — %8,\n"
             "               2 — %9, 3 — %10\n"
             "  statements   %11 знаков 0 или 1, ответы на утверждения по порядку (1 — верно)\n"
             "Другие столбцы переносятся в результат как есть. К каждой строке добавляются\n"
             "biological_age, due_biological_age и difference (с точкой и четырьмя знаками),\n"
             "band (0…5) и verdict. Строка с ошибкой называется в стандартном потоке ошибок\n"
             "(«строка N: причина») и пропускается.\n"
             "\nКоды выхода:\n"
             "  0  все строки рассчитаны\n"
             "  1  ошибка в параметрах командной строки\n"
             "  2  файл не прочитан как таблица или результат не записан\n"
             "  3  в части строк ошибки; остальные строки записаны\n")
             .arg(Range(core::kAgeRange), Range(core::kBodyMassRange), Range(core::kSystolicRange),
                  Range(core::kDiastolicRange), Range(core::kBreathHoldRange),
                  Range(core::kBalanceRange), FromUtf8(ratings[0]), FromUtf8(ratings[1]),
                  FromUtf8(ratings[2]))
             .arg(FromUtf8(ratings[3]))
             .arg(core::kStatementCount);
    return t;
}

// Copies well-formed runs as text and maps each other byte to one code unit: the bytes 61 FF 62
// become "a", U+DCFF, "b".
QString ArgumentText(QByteArrayView bytes) {
    const std::string_view s(bytes.data(), static_cast<std::size_t>(bytes.size()));
    QString text;
    std::size_t run = 0;  // the start of the well-formed run being read
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = Utf8SequenceAt(s, i)) {
            i += n;
            continue;
        }
        text += FromUtf8(s.substr(run, i - run));
        // The cast to unsigned char matters where char is signed: FF would count as -1 and give
        // U+DBFF, a high surrogate.
        text += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(s[i])));
        // Only this one byte is passed over, so a sequence starting right after it is still
        // recognized.
        run = ++i;
    }
    return text + FromUtf8(s.substr(run));
}

QByteArray ArgumentBytes(QStringView text) {
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character such as U+10080 is stored as the pair D800 DC80, so its second unit falls in
        // the range looked for and has to be told apart by the unit before it.
        const char16_t u = text[i].unicode();
        // The low half of a pair is a character, not a byte.
        if (u < 0xDC80 || u > 0xDCFF || (i > 0 && text[i - 1].isHighSurrogate())) continue;
        bytes += text.mid(run, i - run).toUtf8();
        bytes += static_cast<char>(u - 0xDC00);
        run = i + 1;
    }
    return bytes + text.mid(run).toUtf8();
}

// The first check that applies decides. Parser errors come first, so --help beside an unknown
// option is still a complaint; after that, help and version win over stray or repeated arguments.
std::variant<Options, Complaint> ParseOptions(const QList<QByteArray>& arguments) {
    QStringList texts;
    for (const QByteArray& a : arguments) texts << ArgumentText(a);
    QCommandLineParser parser;
    const Ours o = AddOptions(parser);
    {
        const ParserWords words;  // the parser words its complaints when it is asked for them
        if (!parser.parse(texts)) return Complaint{Problem::Parser, {Shown(parser.errorText())}};
    }
    if (parser.isSet(o.help)) return Only(Options::Action::Help);
    if (parser.isSet(o.version)) return Only(Options::Action::Version);
    if (!parser.positionalArguments().isEmpty()) {
        return Complaint{Problem::StrayArgument, {Shown(parser.positionalArguments().first())}};
    }
    // A value given twice is a slip of the user's or of a script's: neither is taken.
    for (const QCommandLineOption* option : {&o.batch, &o.output, &o.format}) {
        // value() alone would quietly give the last one.
        if (parser.values(*option).size() > 1) {
            return Complaint{Problem::GivenTwice, {option->names().last()}};
        }
    }
    if (!parser.isSet(o.batch)) {
        if (parser.isSet(o.output) || parser.isSet(o.format)) {
            return Complaint{Problem::NeedsBatch, {}};
        }
        return Only(Options::Action::Windows);
    }
    return BatchOptions(parser, o);
}

// Any value, 0 included, is an exit status: a complaint is reported here and comes back as its
// status too.
std::optional<int> RunCommandLine(int argc, const char* const* argv) {
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
    const std::variant<Options, Complaint> parsed = ParseOptions(arguments);
    // Tested first, since std::get<Options>() throws when parsed holds a complaint.
    if (const auto* complaint = std::get_if<Complaint>(&parsed)) return Report(*complaint);
    const Options& options = std::get<Options>(parsed);
    if (options.action == Options::Action::Windows) return std::nullopt;
    return Run(options);
}

}  // namespace cli
