#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Where the reader's bytes come from: fills up to n bytes, returns how many (0 at the end) or -1
// on a read error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::ptrdiff_t Read(char* buffer, std::size_t n) = 0;
};

enum class CsvError {
    None,
    StrayQuote,         // a quote inside a field that did not start with one
    TextAfterQuote,     // something other than a comma or a line end after a closing quote
    RecordTooLong,      // longer than the reader keeps in memory
    UnterminatedQuote,  // the input ends inside a quoted field
    ReadFailed,
};

// Comma-separated records with quoted fields (RFC 4180), read in chunks: memory stays bounded by
// the longest record, whatever the length of the input. Lines end in LF, CR LF or a lone CR;
// empty lines are skipped. Line numbers count physical lines, so a record with a quoted line
// break is reported at the line it starts on.
class CsvReader {
public:
    enum class Result {
        Record,     // Fields() and Line() describe it
        BadRecord,  // Error() and Line() say what and where; reading goes on at the next line
        End,
        Failed,  // Error() says why; nothing more can be read
    };

    static constexpr std::size_t kDefaultMaxRecord = std::size_t{1} << 20;

    explicit CsvReader(ByteSource& source, std::size_t max_record = kDefaultMaxRecord,
                       std::size_t chunk = std::size_t{1} << 16);

    Result Next();

    // Valid until the next call of Next().
    const std::vector<std::string_view>& Fields() const { return fields_; }
    std::size_t Line() const { return line_; }
    CsvError Error() const { return error_; }
    std::size_t MaxRecord() const { return max_record_; }

private:
    enum class Parse { Done, Blank, NeedMore, Bad };

    Parse ParseRecord();
    bool Fill();  // false at the end of input (or on an error: see failed_)
    bool SkipLine();

    struct FieldRef {
        const char* data;    // into the buffer, or null for scratch_
        std::size_t offset;  // into scratch_ when data is null
        std::size_t size;
    };

    ByteSource& source_;
    std::size_t max_record_;
    std::size_t chunk_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first byte not yet consumed
    std::size_t end_ = 0;    // one past the last byte read
    bool eof_ = false;
    bool failed_ = false;
    bool skipping_ = false;     // after a bad record: drop bytes up to the next line end
    std::size_t lines_ = 0;     // line ends consumed so far
    std::size_t consumed_ = 0;  // bytes of the record ParseRecord accepted
    std::size_t record_lines_ = 0;
    std::vector<FieldRef> refs_;
    std::string scratch_;
    std::vector<std::string_view> fields_;
    std::size_t line_ = 0;
    CsvError error_ = CsvError::None;
};

}  // namespace cli
