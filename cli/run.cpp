// What the command line's options ask for: help, version, a batch between files or streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "batch.h"
#include "command_line.h"
#include "file_error.h"
#include "lumetra_config.h"
#include "output_file.h"

namespace cli {
namespace {

void Print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString SystemReason(int error) { return QString::fromStdString(core::FileErrorReason(error)); }

// A file's name for a message: bytes that are not UTF-8 shown as U+FFFD.
QString Shown(const QByteArray& name) { return QString::fromUtf8(name); }
QString Quoted(const QByteArray& name) {
    return QStringLiteral("«") + Shown(name) + QStringLiteral("»");
}

bool IsStream(const QByteArray& name) { return name == "-"; }

class FdSource : public ByteSource {
public:
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        for (;;) {
            const ssize_t got = ::read(fd, buffer, n);
            if (got >= 0) return got;
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }
    int fd = -1;
    int error = 0;
};

class FdSink : public ByteSink {
public:
    bool Write(const char* data, std::size_t n) override {
        while (n > 0) {
            const ssize_t put = ::write(fd, data, n);
            if (put < 0) {
                if (errno == EINTR) continue;
                error = errno;
                return false;
            }
            data += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }
    int fd = -1;
    int error = 0;
};

// The table, open once: everything later (the check against the output, the reading) goes
// through this descriptor.
class Input {
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (source_.fd > STDERR_FILENO) ::close(source_.fd);
    }

    std::optional<Complaint> Open(const QByteArray& name, bool closed_at_start) {
        if (IsStream(name)) {
            // Its descriptor holds /dev/null now: reading it would give an empty table.
            if (closed_at_start) return Complaint{Problem::InputClosed, {}};
            source_.fd = STDIN_FILENO;
        } else {
            source_.fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (source_.fd >= 0 && ::fstat(source_.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                ::close(source_.fd);
                source_.fd = -1;
                errno = EISDIR;
            }
            if (source_.fd < 0) {
                return Complaint{Problem::CannotOpenInput, {Shown(name), SystemReason(errno)}};
            }
        }
        if (::fstat(source_.fd, &stat_) != 0) stat_ = {};
        shown_ = IsStream(name) ? QStringLiteral("стандартный ввод")
                                : QStringLiteral("входная таблица ") + Quoted(name);
        return std::nullopt;
    }

    // The output would be this very file (a name of it, a link to it, or the standard output
    // opened onto it): the table would be replaced by its result, or read as it grows.
    bool IsSameFileAs(const struct stat& output) const {
        return S_ISREG(output.st_mode) && S_ISREG(stat_.st_mode) && output.st_dev == stat_.st_dev &&
               output.st_ino == stat_.st_ino;
    }

    FdSource& source() { return source_; }
    const QString& shown() const { return shown_; }

private:
    FdSource source_;
    struct stat stat_ {};
    QString shown_;
};

// Where the result goes. A regular file is replaced as a whole. Anything else that exists (a
// terminal, a pipe, a device) is written to in place, as the shell would: renaming a finished
// copy over it would destroy it.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        if (stream_.fd > STDERR_FILENO) ::close(stream_.fd);
    }

    std::optional<Complaint> Open(const QByteArray& name, const Input& input,
                                  bool closed_at_start) {
        name_ = name;
        struct stat st {};
        if (IsStream(name)) {
            // Its descriptor holds /dev/null now: the result would be lost, and reported written.
            if (closed_at_start) return Complaint{Problem::OutputClosed, {}};
            if (::fstat(STDOUT_FILENO, &st) == 0 && input.IsSameFileAs(st)) {
                return Complaint{Problem::SameFile,
                                 {QStringLiteral("стандартный вывод"), input.shown()}};
            }
            stream_.fd = STDOUT_FILENO;
            return std::nullopt;
        }
        const bool exists = ::stat(name.constData(), &st) == 0;  // through links, as written
        if (exists && input.IsSameFileAs(st)) {
            return Complaint{Problem::SameFile,
                             {QStringLiteral("файл результата ") + Quoted(name), input.shown()}};
        }
        if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            stream_.fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
            if (stream_.fd >= 0) return std::nullopt;
            return Complaint{Problem::CannotOpenOutput, {Shown(name), SystemReason(errno)}};
        }
        file_.emplace(name.toStdString());
        if (file_->Open()) return std::nullopt;
        return Complaint{Problem::CannotCreateOutput, {Shown(name), SystemReason(file_->Error())}};
    }

    ByteSink& sink() { return file_ ? static_cast<ByteSink&>(*file_) : stream_; }

    // After the batch: the file put in place, or what went wrong.
    std::optional<Complaint> Finish(const BatchSummary& summary, int read_error) {
        if (summary.failed) {
            QString reason = QString::fromStdString(summary.message);
            for (const int error : {read_error, stream_.error, file_ ? file_->Error() : 0}) {
                if (error != 0) reason += QStringLiteral(": ") + SystemReason(error);
            }
            return Complaint{Problem::BatchFailed, {reason}};  // the old file stays
        }
        if (file_ && !file_->Commit()) {
            return Complaint{Problem::CannotWriteOutput,
                             {Shown(name_), SystemReason(file_->Error())}};
        }
        return std::nullopt;
    }

private:
    QByteArray name_;
    FdSink stream_;
    std::optional<ReplacedFile> file_;
};

std::optional<Complaint> RunBatchFiles(const Options& options, ClosedStreams closed) {
    // The input first, and checked against the output before anything is read or written: a
    // missing input must not leave an output file behind.
    Input input;
    if (auto complaint = input.Open(options.input, closed.input)) return complaint;
    Output output;
    if (auto complaint = output.Open(options.output, input, closed.output)) return complaint;
    const BatchSummary summary =
        RunBatch(input.source(), output.sink(), options.format, [](std::string_view line) {
            std::string text(line);
            text.push_back('\n');
            std::fwrite(text.data(), 1, text.size(), stderr);
        });
    if (auto complaint = output.Finish(summary, input.source().error)) return complaint;
    if (summary.rejected > 0) {
        return Complaint{Problem::RowsRejected,
                         {QString::number(summary.written), QString::number(summary.rejected)}};
    }
    return std::nullopt;
}

}  // namespace

int Run(const Options& options, ClosedStreams closed_at_start) {
    switch (options.action) {
        case Options::Action::Windows:
            break;
        case Options::Action::Help:
            Print(HelpText());
            break;
        case Options::Action::Version:
            Print(QStringLiteral(LUMETRA_APP_NAME " " LUMETRA_VERSION "\n"));
            break;
        case Options::Action::Batch:
            if (const auto complaint = RunBatchFiles(options, closed_at_start)) {
                return Report(*complaint);
            }
            break;
    }
    return kExitOk;
}

}  // namespace cli
