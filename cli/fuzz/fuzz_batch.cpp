// libFuzzer target of the batch: any bytes as a table, through pieces of any size, in both
// output forms. Besides the sanitizers it checks that every JSON result is one line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the piece size, 1 to 64, and the rest is the table: 130 gives 1 + 130 %
    // 64 = 3.
    const std::size_t piece = 1 + data[0] % 64;
    for (cli::Format format : {cli::Format::Csv, cli::Format::JsonLines}) {
        // Made anew for both formats, since a source keeps its position and a sink its text.
        PieceSource source(data + 1, size - 1, piece);
        StringSink sink;
        std::size_t reports = 0;
        const cli::BatchSummary s =
            cli::RunBatch(source, sink, format, [&](std::string_view) { ++reports; });
        // Holds for failed batches too: one report for one rejected row.
        if (reports != s.rejected) std::abort();
        // A raw line break let through inside a JSON value would make this count exceed the rows
        // written.
        if (format == cli::Format::JsonLines && !s.failed &&
            static_cast<std::size_t>(std::count(sink.text.begin(), sink.text.end(), '\n')) !=
                s.written) {
            std::abort();
        }
    }
    return 0;
}
