// libFuzzer target of the batch: any bytes as a table, through pieces of any size, in both
// output forms. Besides the sanitizers it checks that every JSON result is one line, and, with
// a record limit small enough for the fuzzer's inputs to pass, that an over-long record is
// passed over as a whole: what comes out with the small limit is what comes out without it,
// less some rows, never a row made of text from inside a long field.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"

namespace {

// Above the length of a header with a few columns more, below that of a seed's long field.
constexpr std::size_t kSmallLimit = 128;

// Small pieces make quotes, CR LF pairs and fields fall across two reads, which drives the reader
// through its NeedMore paths.
class PieceSource : public cli::ByteSource {
public:
    PieceSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
        : data_(data), size_(size), piece_(piece) {}
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        const std::size_t k = std::min({n, piece_, size_ - pos_});
        if (k > 0) std::memcpy(buffer, data_ + pos_, k);
        pos_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

class StringSink : public cli::ByteSink {
public:
    bool Write(const char* data, std::size_t n) override {
        text.append(data, n);
        return true;
    }
    std::string text;
};

struct Run {
    cli::BatchSummary summary;
    std::string output;
};

Run Batch(const std::uint8_t* data, std::size_t size, std::size_t piece, cli::Format format,
          std::size_t max_record) {
    PieceSource source(data, size, piece);
    StringSink sink;
    std::size_t reports = 0;
    Run r{cli::RunBatch(
              source, sink, format, [&](std::string_view) { ++reports; }, max_record),
          {}};
    if (reports != r.summary.rejected) std::abort();
    r.output = std::move(sink.text);
    return r;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool IsSubsequence(const std::vector<std::string_view>& part,
                   const std::vector<std::string_view>& whole) {
    std::size_t i = 0;
    for (std::string_view line : whole) {
        if (i < part.size() && part[i] == line) ++i;
    }
    return i == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const bool small_limit = (data[0] & 0x40) != 0;
    for (cli::Format format : {cli::Format::Csv, cli::Format::JsonLines}) {
        const Run whole =
            Batch(data + 1, size - 1, piece, format, cli::CsvReader::kDefaultMaxRecord);
        if (format == cli::Format::JsonLines && !whole.summary.failed &&
            static_cast<std::size_t>(std::count(whole.output.begin(), whole.output.end(), '\n')) !=
                whole.summary.written) {
            std::abort();
        }
        if (!small_limit) continue;
        const Run part = Batch(data + 1, size - 1, piece, format, kSmallLimit);
        if (part.summary.written > whole.summary.written) std::abort();
        if (!IsSubsequence(Lines(part.output), Lines(whole.output))) std::abort();
    }
    return 0;
}
