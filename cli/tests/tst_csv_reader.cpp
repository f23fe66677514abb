/*
 * Feeds CSV text from memory to CsvReader in pieces of a chosen size and checks what comes out.
 * PieceSource deals out the bytes, and Trace calls Next() until the end or a failure, turning
 * records, line numbers and errors into one string. The parameterised test expects the same string
 * for every piece size, since the place where a read happens to stop must not change the result.
 * Separate tests cover overlong records, a failing source and a buffer much smaller than the
 * input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "csv_reader.h"

namespace {

using cli::CsvReader;

// Hands out its text in pieces of a fixed size, so that records cross every boundary.
class PieceSource : public cli::ByteSource {
public:
    PieceSource(std::string text, std::size_t piece, bool fail_at_end = false)
        : text_(std::move(text)), piece_(piece), fail_at_end_(fail_at_end) {}
    // Returns the number of bytes copied, 0 at the end, or -1 for an error. With fail_at_end the
    // text is still handed out in full first, and the error takes the place of the final 0.
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        if (pos_ == text_.size() && fail_at_end_) return -1;
        // The smallest of the caller's room, the piece size and what is left. Five bytes in pieces
        // of 3 come out as 3, 2 and then 0.
        const std::size_t k = std::min({n, piece_, text_.size() - pos_});
        std::memcpy(buffer, text_.data() + pos_, k);
        pos_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    std::string text_;
    std::size_t piece_;
    bool fail_at_end_;
    std::size_t pos_ = 0;
};

// The switch has no default label, so a compiler can warn when a new error has no name here.
const char* Name(cli::CsvError e) {
    switch (e) {
        case cli::CsvError::StrayQuote:
            return "stray-quote";
        case cli::CsvError::TextAfterQuote:
            return "text-after-quote";
        case cli::CsvError::RecordTooLong:
            return "too-long";
        case cli::CsvError::UnterminatedQuote:
            return "unterminated";
        case cli::CsvError::ReadFailed:
            return "read-failed";
        case cli::CsvError::None:
            break;
    }
    return "none";
}

// Every record as "line:[field|field]", every bad one as "line:!error", then "end" or "failed".
std::string Trace(const std::string& text, std::size_t piece, std::size_t max_record = 1 << 20,
                  bool fail_at_end = false) {
    PieceSource source(text, piece, fail_at_end);
    // The third argument follows the piece size but does not go below 4, so pieces of 1, 2 and 3
    // all run with 4.
    CsvReader reader(source, max_record, std::max<std::size_t>(piece, 4));
    std::string out;
    // A reader that never reports an end yields "runaway" and a failed comparison instead of a
    // hanging test.
    for (int guard = 0; guard < 1000; ++guard) {
        switch (reader.Next()) {
            case CsvReader::Result::Record: {
                out += std::to_string(reader.Line()) + ":[";
                for (std::size_t i = 0; i < reader.Fields().size(); ++i) {
                    if (i > 0) out += '|';
                    out += reader.Fields()[i];
                }
                out += "] ";
                break;
            }
            // A bad record does not end the loop: the reader is expected to recover and carry on
            // with the following line.
            case CsvReader::Result::BadRecord:
                out += std::to_string(reader.Line()) + ":!" + Name(reader.Error()) + " ";
                break;
            case CsvReader::Result::End:
                return out + "end";
            case CsvReader::Result::Failed:
                return out + std::to_string(reader.Line()) + ":failed " + Name(reader.Error());
        }
    }
    return out + "runaway";
}

struct Case {
    const char* name;
    std::string text;
    std::string trace;
};

class CsvReaderTest : public testing::TestWithParam<std::tuple<Case, std::size_t>> {};

TEST_P(CsvReaderTest, SameRecordsWhateverThePieces) {
    const auto& [c, piece] = GetParam();
    EXPECT_EQ(Trace(c.text, piece), c.trace) << c.name << ", pieces of " << piece;
}

const Case kCases[] = {
    {"line ends", "a,b\nc,d\r\ne,f\rg,h", "1:[a|b] 2:[c|d] 3:[e|f] 4:[g|h] end"},
    {"empty fields", ",\na,,\n\"\"\n", "1:[|] 2:[a||] 3:[] end"},
    {"blank lines are skipped but counted", "\n\na\r\n\r\n\rb\n\n", "3:[a] 6:[b] end"},
    {"quoted comma, quote and line breaks",
     "\"x,y\",\"say \"\"hi\"\"\"\n\"two\nlines\",z\r\n\"cr\r\nlf\"\nlast\n",
     "1:[x,y|say \"hi\"] 2:[two\nlines|z] 4:[cr\r\nlf] 6:[last] end"},
    {"spaces are kept", " a , b \n", "1:[ a | b ] end"},
    {"stray quote skips to the next line", "ab\"c,d\nok\n", "1:!stray-quote 2:[ok] end"},
    {"text after a closing quote", "\"a\"b,c\r\nok", "1:!text-after-quote 2:[ok] end"},
    {"bad record after a quoted line break", "\"a\nb\"x\nok\n", "1:!text-after-quote 3:[ok] end"},
    {"unterminated quote", "a\n\"open,\nb\n", "1:[a] 2:failed unterminated"},
    {"empty input", "", "end"},
    {"only line ends", "\r\n\n", "end"},
};

// Eleven texts by six sizes make 66 runs. Size 1 separates every \r\n and every doubled quote,
// while 65536 delivers each text in a single read.
INSTANTIATE_TEST_SUITE_P(Pieces, CsvReaderTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(1, 2, 3, 5, 64, 65536)));

TEST(CsvReader, ARecordLongerThanTheLimitIsSkipped) {
    // The middle record has 100 characters against a limit of 32. It must be dropped up to its
    // line end, so that "after" is still read whole and numbered 3.
    const std::string text = "short\n" + std::string(100, 'x') + "\nafter\n";
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        EXPECT_EQ(Trace(text, piece, 32), "1:[short] 2:!too-long 3:[after] end") << piece;
    }
}

TEST(CsvReader, AReadErrorEndsReading) {
    // The first record is complete and is delivered. The "c" has no line end when the read fails,
    // so it must not be passed off as a record.
    EXPECT_EQ(Trace("a,b\nc", 3, 1 << 20, true), "1:[a|b] 2:failed read-failed");
}

TEST(CsvReader, ManyRecordsThroughASmallBuffer) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ",\"q" + std::to_string(i) + "\"\n";
    PieceSource source(text, 777);
    // The longest row, 4999,"q4999" with its line end, takes 13 bytes and so fits in 16, but two
    // such rows do not. Records keep crossing the buffer's edge, and fields must survive the
    // refills.
    CsvReader reader(source, 64, 16);
    int n = 0;
    while (reader.Next() == CsvReader::Result::Record) {
        ASSERT_EQ(reader.Fields().size(), 2u);
        ASSERT_EQ(reader.Fields()[0], std::to_string(n));
        ASSERT_EQ(reader.Fields()[1], "q" + std::to_string(n));
        ASSERT_EQ(reader.Line(), static_cast<std::size_t>(n + 1));
        ++n;
    }
    // The loop above stops at anything that is not a record, errors included, so only this count
    // shows that the whole text was read.
    EXPECT_EQ(n, 5000);
}

}  // namespace
