#include "command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <string>

#include "assessment.h"
#include "batch.h"
#include "file_error.h"
#include "input_ranges.h"
#include "lumetra_config.h"
#include "output_file.h"

namespace cli {
namespace {

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void Complain(const QString& text) {
    Print(stderr, QStringLiteral(LUMETRA_EXECUTABLE ": ") + text + QLatin1Char('\n'));
}

QString FromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString SystemReason(int error) { return QString::fromStdString(core::FileErrorReason(error)); }

class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, n);
            if (got >= 0) return got;
            if (errno != EINTR) {
                error_ = errno;
                return -1;
            }
        }
    }
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    bool Write(const char* data, std::size_t n) override {
        while (n > 0) {
            const ssize_t put = ::write(fd_, data, n);
            if (put < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            data += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

struct OptionText {
    QStringList names;
    QString value;
    QString description;
};

QString Range(const core::InputRange& r) {
    QString t = QStringLiteral("%1…%2").arg(r.min).arg(r.max);
    if (r.step != 1) t += QStringLiteral(" с шагом %1").arg(r.step);
    return t;
}

const QList<OptionText>& Options() {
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

QString Wrapped(const QString& text, qsizetype indent, qsizetype width) {
    QString out;
    qsizetype column = indent;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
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

}  // namespace

QString HelpText() {
    constexpr qsizetype kIndent = 24;
    constexpr qsizetype kWidth = 79;
    QString t = QStringLiteral("Использование: " LUMETRA_EXECUTABLE " [параметры]\n");
    t += QStringLiteral(LUMETRA_APP_NAME " — ") +
         QStringLiteral(
             "расчет биологического возраста по измерениям и опроснику.\n"
             "Без параметров открывает окно программы; с --batch считает таблицу "
             "без окна.\n\nПараметры:\n");
    for (const OptionText& o : Options()) {
        QStringList spelled;
        for (const QString& n : o.names) {
            spelled << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        }
        QString left = QStringLiteral("  ") + spelled.join(QStringLiteral(", "));
        if (!o.value.isEmpty()) left += QStringLiteral(" <%1>").arg(o.value);
        if (left.size() >= kIndent - 1) {
            left += QLatin1Char('\n') + QString(kIndent, QLatin1Char(' '));
        } else {
            left = left.leftJustified(kIndent);
        }
        t += left + Wrapped(o.description, kIndent, kWidth) + QLatin1Char('\n');
    }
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

std::optional<int> RunCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> ours;
    for (const OptionText& o : Options()) {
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
    const QCommandLineOption& help = ours[0];
    const QCommandLineOption& version = ours[1];
    const QCommandLineOption& batch = ours[2];
    const QCommandLineOption& output = ours[3];
    const QCommandLineOption& format = ours[4];
    const QString hint = QStringLiteral("; справка: " LUMETRA_EXECUTABLE " --help");

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            Complain(QStringLiteral("неизвестный параметр «%1»").arg(unknown.first()) + hint);
        } else {
            // Not the parser's errorText(): that is English unless the toolkit's translation is
            // installed. The two errors left are a value missing after the last argument and a
            // value given to an option that takes none.
            QStringList flags = ToolkitFlags();
            for (const OptionText& o : Options()) {
                if (o.value.isEmpty()) flags += o.names;
            }
            QString problem = QStringLiteral("у параметра «%1» нет значения").arg(arguments.last());
            for (const QString& a : arguments.mid(1)) {
                if (a == QLatin1String("--")) break;
                const qsizetype eq = a.indexOf(QLatin1Char('='));
                if (!a.startsWith(QLatin1Char('-')) || eq < 0) continue;
                QString name = a.left(eq);
                while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
                if (flags.contains(name)) {
                    problem = QStringLiteral("у параметра «%1» не бывает значения").arg(a.left(eq));
                    break;
                }
            }
            Complain(problem + hint);
        }
        return kExitUsage;
    }
    if (parser.isSet(help)) {
        Print(stdout, HelpText());
        return kExitOk;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral(LUMETRA_APP_NAME " " LUMETRA_VERSION "\n"));
        return kExitOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Complain(QStringLiteral("лишний аргумент «%1»").arg(parser.positionalArguments().first()) +
                 hint);
        return kExitUsage;
    }
    // A value given twice is a slip of the user's or of a script's: neither is taken.
    for (const QCommandLineOption* o : {&batch, &output, &format}) {
        if (parser.values(*o).size() > 1) {
            Complain(QStringLiteral("параметр --%1 указан несколько раз").arg(o->names().last()) +
                     hint);
            return kExitUsage;
        }
    }
    if (!parser.isSet(batch)) {
        if (parser.isSet(output) || parser.isSet(format)) {
            Complain(QStringLiteral("--output и --format действуют только вместе с --batch") +
                     hint);
            return kExitUsage;
        }
        return std::nullopt;
    }

    Format chosen = Format::Csv;
    if (parser.isSet(format)) {
        const QString f = parser.value(format);
        if (f == QLatin1String("json")) {
            chosen = Format::JsonLines;
        } else if (f != QLatin1String("csv")) {
            Complain(QStringLiteral("неизвестный формат «%1»: возможны csv и json").arg(f) + hint);
            return kExitUsage;
        }
    }
    const QString input_name = parser.value(batch);
    const QString output_name = parser.value(output);
    for (const auto& [o, name] : {std::pair{&batch, input_name}, std::pair{&output, output_name}}) {
        if (parser.isSet(*o) && name.isEmpty()) {
            Complain(QStringLiteral("у параметра --%1 пустое имя файла").arg(o->names().last()) +
                     hint);
            return kExitUsage;
        }
    }

    // The input first: a missing input must not leave an output file behind.
    int fd = STDIN_FILENO;
    if (input_name != QLatin1String("-")) {
        fd = ::open(QFile::encodeName(input_name).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
        if (fd < 0) {
            Complain(QStringLiteral("не удалось открыть файл «%1»: %2")
                         .arg(input_name, SystemReason(errno)));
            return kExitFailed;
        }
    }
    FdSource source(fd);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd != STDIN_FILENO) ::close(fd);
        }
    } closer{fd};

    // A regular file is replaced as a whole. Anything else that exists (a terminal, a pipe, a
    // device) is written to in place, as the shell would: renaming a finished copy over it
    // would destroy it.
    const QByteArray path = QFile::encodeName(output_name);
    int out_fd = STDOUT_FILENO;
    bool to_file = false;
    if (parser.isSet(output) && output_name != QLatin1String("-")) {
        struct stat st {};
        if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            out_fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            if (out_fd < 0) {
                Complain(QStringLiteral("не удалось открыть «%1» для записи: %2")
                             .arg(output_name, SystemReason(errno)));
                return kExitFailed;
            }
        } else {
            to_file = true;
        }
    }
    struct OutCloser {
        int fd;
        ~OutCloser() {
            if (fd != STDOUT_FILENO) ::close(fd);
        }
    } out_closer{out_fd};
    ReplacedFile file(path.toStdString());
    FdSink stream_sink(out_fd);
    if (to_file && !file.Open()) {
        Complain(QStringLiteral("не удалось создать файл «%1»: %2")
                     .arg(output_name, SystemReason(file.Error())));
        return kExitFailed;
    }
    ByteSink& sink = to_file ? static_cast<ByteSink&>(file) : stream_sink;

    const BatchSummary summary = RunBatch(source, sink, chosen, [](std::string_view line) {
        std::string text(line);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stderr);
    });
    if (summary.failed) {
        QString reason = FromUtf8(summary.message);
        for (const int error : {source.error(), stream_sink.error(), file.Error()}) {
            if (error != 0) reason += QStringLiteral(": ") + SystemReason(error);
        }
        Complain(reason);
        return kExitFailed;  // the new file goes with `file`, the old one stays
    }
    if (to_file && !file.Commit()) {
        Complain(QStringLiteral("не удалось записать файл «%1»: %2")
                     .arg(output_name, SystemReason(file.Error())));
        return kExitFailed;
    }
    if (summary.rejected > 0) {
        Complain(QStringLiteral("рассчитано строк: %1, с ошибками: %2")
                     .arg(summary.written)
                     .arg(summary.rejected));
        return kExitRowsRejected;
    }
    return kExitOk;
}

}  // namespace cli
