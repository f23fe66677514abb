/*
 * Checks the CSV reader by feeding it text in chosen portions and comparing what comes out, line
 * numbers and errors included. Byte sources built here stand between a fixed text and the reader;
 * Trace drives the reader to its end and flattens the results into one string, which the table of
 * cases compares with an expected one. The same table runs at several piece sizes with identical
 * expectations, so a result that depends on where a read happens to stop shows up as a failure.
 * Separate tests cover plain text, a read error, a very long quoted field and a long run of
 * records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "csv_reader.h"

namespace {

using cli::CsvReader;

// Hands out its text in pieces of a fixed size, so that records cross every boundary.
class PieceSource : public cli::ByteSource {
public:
    // The piece must be at least 1: with 0, Read would return 0 straight away, which is how it
    // reports the end.
    PieceSource(std::string text, std::size_t piece, bool fail_at_end = false)
        : text_(std::move(text)), piece_(piece), fail_at_end_(fail_at_end) {}
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        if (pos_ == text_.size() && fail_at_end_) return -1;
        // The smallest of the caller's room, the piece size and what is left. Five bytes in pieces
        // of 3 come out as 3, 2 and then 0, the end of input.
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
        case cli::CsvError::NotText:
            return "not-text";
        case cli::CsvError::None:
            break;
    }
    return "none";
}

// Every record as "line:[field|field]", every bad one as "line:!error", then "end" or "failed".
// A record's plain text, when the reader gives one, must be its fields joined by commas.
std::string Trace(const std::string& text, std::size_t piece, std::size_t max_record = 1 << 20,
                  bool fail_at_end = false) {
    PieceSource source(text, piece, fail_at_end);
    CsvReader reader(source, max_record, std::max<std::size_t>(piece, 4));
    std::string out;
    // The texts traced here hold a few records each, so 1000 steps are ample; a reader that does
    // not reach its end gives "runaway" instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        switch (reader.Next()) {
            case CsvReader::Result::Record: {
                out += std::to_string(reader.Line());
                out += ":[";
                std::string joined;
                for (std::size_t i = 0; i < reader.Fields().size(); ++i) {
                    if (i > 0) {
                        out += '|';
                        joined += ',';
                    }
                    out += reader.Fields()[i];
                    joined += reader.Fields()[i];
                }
                out += "] ";
                // A mismatch adds text that no expected trace contains, so the comparison in the
                // calling test fails and shows the wrong plain text.
                if (reader.PlainText() && *reader.PlainText() != joined) {
                    out += "(plain text <";
                    out += *reader.PlainText();
                    out += ">) ";
                }
                break;
            }
            case CsvReader::Result::BadRecord:
                out += std::to_string(reader.Line());
                out += ":!";
                out += Name(reader.Error());
                out += ' ';
                break;
            case CsvReader::Result::End:
                return out + "end";
            case CsvReader::Result::Failed:
                out += std::to_string(reader.Line());
                out += ":failed ";
                return out + Name(reader.Error());
        }
    }
    return out + "runaway";
}

// One row of the table. Rows that leave max_record out get 1 MiB, far above their length.
struct Case {
    const char* name;
    std::string text;
    std::string trace;
    std::size_t max_record = 1 << 20;
};

// "quoted comma, quote" and 5 become "quoted_comma_quote_5": stable names for ctest -R.
std::string TestName(const std::string& name, std::size_t piece) {
    // A run of other characters becomes one underscore, with none at the front: "half a byte-order
    // mark is text" with 3 gives "half_a_byte_order_mark_is_text_in_pieces_of_3". GoogleTest needs
    // the names to differ, so two cases must not differ in punctuation alone.
    std::string out;
    for (char c : name) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word) {
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    if (!out.empty() && out.back() != '_') out += '_';
    return out + "in_pieces_of_" + std::to_string(piece);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The parameter pairs a case with a piece size; the fixture itself holds nothing, so runs share no
// state through it.
class CsvReaderTest : public testing::TestWithParam<std::tuple<Case, std::size_t>> {};

TEST_P(CsvReaderTest, SameRecordsWhateverThePieces) {
    const auto& [c, piece] = GetParam();
    EXPECT_EQ(Trace(c.text, piece, c.max_record), c.trace) << c.name << ", pieces of " << piece;
}

std::string Repeated(char c, std::size_t n) { return std::string(n, c); }

// The number in a trace is the line where the record starts, but a NUL is reported at the line it
// stands on. LF, CR and CR LF each end one line, inside quotes too: the quoted field with three
// lone CRs starts at 1, so y is at 5. The limit counts commas but not the line end: with 8,
// 12345678 passes, while 123456789 and 1234567,8, nine bytes each, do not.
const Case kCases[] = {
    {"line ends", "a,b\nc,d\r\ne,f\rg,h", "1:[a|b] 2:[c|d] 3:[e|f] 4:[g|h] end"},
    {"empty fields", ",\na,,\n\"\"\n", "1:[|] 2:[a||] 3:[] end"},
    {"blank lines are skipped but counted", "\n\na\r\n\r\n\rb\n\n", "3:[a] 6:[b] end"},
    {"quoted comma, quote and line breaks",
     "\"x,y\",\"say \"\"hi\"\"\"\n\"two\nlines\",z\r\n\"cr\r\nlf\"\nlast\n",
     "1:[x,y|say \"hi\"] 2:[two\nlines|z] 4:[cr\r\nlf] 6:[last] end"},
    {"quoted lone CR and doubled quotes next to line breaks", "\"\"\"\r\"\"\r\r\"\"\",x\ry",
     "1:[\"\r\"\r\r\"|x] 5:[y] end"},
    {"spaces are kept", " a , b \n", "1:[ a | b ] end"},
    {"stray quote skips to the next line", "ab\"c,d\nok\n", "1:!stray-quote 2:[ok] end"},
    {"text after a closing quote", "\"a\"b,c\r\nok", "1:!text-after-quote 2:[ok] end"},
    {"bad record after a quoted line break", "\"a\nb\"x\nok\n", "1:!text-after-quote 3:[ok] end"},
    {"unterminated quote", "a\n\"open,\nb\n", "1:[a] 2:failed unterminated"},
    {"empty input", "", "end"},
    {"only line ends", "\r\n\n", "end"},
    {"the last field empty at the end of input", "a,", "1:[a|] end"},
    // Spreadsheets that quote every field put the byte-order mark before the first quote.
    {"byte-order mark before a quoted header", "\xEF\xBB\xBF\"a\",\"b\"\r\n\"c\",d\r\n",
     "1:[a|b] 2:[c|d] end"},
    {"byte-order mark before a plain header",
     "\xEF\xBB\xBF"
     "a,b\n",
     "1:[a|b] end"},
    {"byte-order mark alone", "\xEF\xBB\xBF", "end"},
    {"byte-order mark later is text",
     "a\n\xEF\xBB\xBF"
     "b\n",
     "1:[a] 2:[\xEF\xBB\xBF"
     "b] end"},
    {"half a byte-order mark is text", "\xEF\xBB", "1:[\xEF\xBB] end"},
    // A record longer than the limit is passed over to its real end, by the quoting rules.
    {"too long a line", "short\n" + Repeated('x', 100) + "\nafter\n",
     "1:[short] 2:!too-long 3:[after] end", 32},
    {"too long a quoted field hides no records",
     "ok\n\"note\nf,90,INJECTED\n" + Repeated('x', 100) + "\",1\r\nafter\n",
     "1:[ok] 2:!too-long 5:[after] end", 32},
    {"too long a quoted field with doubled quotes and CR LF",
     "\"" + Repeated('y', 40) + "\"\"\r\n\"\"a,b\r\n\"\"\"\r\nafter", "1:!too-long 4:[after] end",
     32},
    {"too long, then a stray quote", Repeated('x', 40) + "\"y\nok\n", "1:!too-long 2:[ok] end", 32},
    {"too long and never closed", "ok\n\"" + Repeated('x', 100) + "\n",
     "1:[ok] 2:failed unterminated", 32},
    // A NUL byte is never text: reading ends at its own line, whatever state it comes in.
    {"NUL in a plain field", "a,b\nc" + std::string(1, '\0') + "d,e\nf\n",
     "1:[a|b] 2:failed not-text"},
    {"NUL in a quoted field, after its line break", "a\n\"b\r\nc" + std::string(1, '\0') + "\"\n",
     "1:[a] 3:failed not-text"},
    {"NUL after a closing quote", "\"a\"" + std::string(1, '\0') + "\nok\n", "1:failed not-text"},
    {"NUL after a stray quote", "a\"b" + std::string(1, '\0') + "\nok\n", "1:failed not-text"},
    {"NUL at the very start", std::string(3, '\0'), "1:failed not-text"},
    {"NUL inside a record too long to keep", "ok\n" + Repeated('x', 100) + std::string(1, '\0'),
     "1:[ok] 2:failed not-text", 32},
    {"exactly the limit, and one byte more", "12345678\n123456789\n\"123456\"\r1234567,8\r",
     "1:[12345678] 2:!too-long 3:[123456] 4:!too-long end", 8},
};

// A piece size of 1 splits CR LF, doubled quotes and the byte-order mark between reads, while
// 65536 is larger than any text in the table.
INSTANTIATE_TEST_SUITE_P(Pieces, CsvReaderTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(1, 2, 3, 5, 64, 65536)),
                         [](const testing::TestParamInfo<CsvReaderTest::ParamType>& p) {
                             return TestName(std::get<0>(p.param).name, std::get<1>(p.param));
                         });

// The plain text is there exactly when no field was quoted, and is the record as written.
TEST(CsvReader, PlainTextOnlyOfRecordsWithoutQuotes) {
    struct Plain {
        std::string text;
        std::optional<std::string> plain;
    };
    const Plain cases[] = {
        {"a,b,,c\r\n", "a,b,,c"},
        {"a,b\rnext", "a,b"},
        {"last,without,line,end", "last,without,line,end"},
        {"a,\"b\"\n", std::nullopt},
        {"\"\",b\n", std::nullopt},
    };
    for (const Plain& c : cases) {
        // One byte at a time, then all at once. The source is made anew for each run because it
        // has no way back to its start.
        for (std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
            PieceSource source(c.text, piece);
            CsvReader reader(source, 1 << 20, piece);
            ASSERT_EQ(reader.Next(), CsvReader::Result::Record) << c.text;
            EXPECT_EQ(reader.PlainText(), c.plain) << c.text << ", pieces of " << piece;
        }
    }
}

// A quote, 16 MiB of lines that look like records, the closing quote and one more record.
class LongField : public cli::ByteSource {
public:
    static constexpr std::size_t kBody = std::size_t{16} << 20;
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        std::size_t k = 0;
        for (; k < n && at_ < kTotal; ++k, ++at_) buffer[k] = At(at_);
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    static constexpr char kTail[] = "\",x\nafter\n";
    static constexpr std::size_t kTotal = 1 + kBody + sizeof kTail - 1;
    static char At(std::size_t i) {
        if (i == 0) return '"';
        // The row is 26 characters with the line feed at index 25. The body starts at i = 1, so
        // its first row lacks the leading m.
        if (i <= kBody) return "m,20,65,110,80,10,3,1,row\n"[i % 26];
        return kTail[i - kBody - 1];
    }
    std::size_t at_ = 0;
};

// A quoted field of many times the limit: none of the lines inside it comes out, and the record
// after it does, at its own line.
TEST(CsvReader, AFieldManyTimesTheLimit) {
    LongField source;
    CsvReader reader(source);
    ASSERT_EQ(reader.Next(), CsvReader::Result::BadRecord);
    EXPECT_EQ(reader.Error(), cli::CsvError::RecordTooLong);
    EXPECT_EQ(reader.Line(), 1u);
    ASSERT_EQ(reader.Next(), CsvReader::Result::Record);
    EXPECT_EQ(reader.Fields(), std::vector<std::string_view>{"after"});
    EXPECT_EQ(reader.Line(), LongField::kBody / 26 + 2);
    EXPECT_EQ(reader.Next(), CsvReader::Result::End);
}

TEST(CsvReader, AReadErrorEndsReading) {
    // Pieces of 3 give "a,b", then a line feed and c, then the error. The unfinished c must not
    // come out as a record.
    EXPECT_EQ(Trace("a,b\nc", 3, 1 << 20, true), "1:[a|b] 2:failed read-failed");
}

TEST(CsvReader, ManyRecordsThroughASmallBuffer) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        text.append(n).append(",\"q").append(n).append("\"\n");  // see below for why not +
    }
    PieceSource source(text, 777);
    // With their line feed the records take 7 to 13 bytes, well within the limit of 64.
    CsvReader reader(source, 64, 16);
    int n = 0;
    while (reader.Next() == CsvReader::Result::Record) {
        ASSERT_EQ(reader.Fields().size(), 2u);
        ASSERT_EQ(reader.Fields()[0], std::to_string(n));
        // Appended rather than "q" + …: in a Release build GCC 12 reports a -Wrestrict false
        // positive inside libstdc++ for a literal added to a temporary string.
        ASSERT_EQ(reader.Fields()[1], std::string("q").append(std::to_string(n)));
        ASSERT_EQ(reader.Line(), static_cast<std::size_t>(n + 1));
        ++n;
    }
    // The loop stops at any result but Record, so the count shows that reading did not break off
    // early.
    EXPECT_EQ(n, 5000);
}

}  // namespace
