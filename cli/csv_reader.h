#pragma once

#include <cstddef>
#include <optional>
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
    NotText,  // a NUL byte, which no text has: the input is binary (or endless, as /dev/zero)
};

// Comma-separated records with quoted fields (RFC 4180), read in chunks: memory stays bounded by
// the longest record, whatever the length of the input. Lines end in LF, CR LF or a lone CR;
// empty lines are skipped; a UTF-8 byte-order mark at the very start is dropped. Line numbers
// count physical lines, so a record with a quoted line break is reported at the line it starts
// on.
//
// A bad record is passed over as a whole: one too long is read on to its end by the quoting
// rules (a line end inside a quoted field does not end it), without being kept; one with a
// misplaced quote is passed over up to the next physical line end after the quote. A NUL byte
// anywhere, even inside a record being passed over, ends reading at once at its line: it is
// never part of a text, and an endless input of them has no line end to wait for.
class CsvReader {
public:
    enum class Result {
        Record,     // Fields() and Line() describe it
        BadRecord,  // Error() and Line() say what and where; reading goes on after it
        End,
        Failed,  // Error() and Line() say why and where; nothing more can be read
    };

    static constexpr std::size_t kDefaultMaxRecord = std::size_t{1} << 20;
    static constexpr std::size_t kDefaultChunk = std::size_t{1} << 16;

    explicit CsvReader(ByteSource& source, std::size_t max_record = kDefaultMaxRecord,
                       std::size_t chunk = kDefaultChunk);

    Result Next();

    // Valid until the next call of Next().
    const std::vector<std::string_view>& Fields() const { return fields_; }
    // The record's bytes as read, without its line end, when none of its fields was quoted:
    // then they are exactly the fields joined by commas. Valid until the next call of Next().
    std::optional<std::string_view> PlainText() const { return plain_; }
    std::size_t Line() const { return line_; }
    CsvError Error() const { return error_; }
    std::size_t MaxRecord() const { return max_record_; }

private:
    enum class State {
        RecordStart,  // between records
        FieldStart,
        Unquoted,
        Quoted,
        QuoteInQuoted,  // a quote inside a quoted field: the closing one, or the first of two
        AfterQuote,     // after a closing quote
        LineEnd,        // at the record's line end, to be consumed
        SkipLine,       // after a misplaced quote: up to the next physical line end
    };
    // What a step of Scan() came to: Going when the state changed and scanning goes on.
    enum class Step { Going, Record, Blank, NeedMore, Unterminated, NotText };
    enum class Fast { Record, Bad, Blank, No };

    bool Fill();                  // false at the end of input, or on a read error (see failed_)
    bool LookForByteOrderMark();  // false on a read error
    Fast PlainLine();
    void StartRecord();
    Step Scan();
    std::optional<Result> AfterScan(Step step);
    // The steps of Scan(), one for each state, named for where in a record they stand.
    Step AtFieldStart();
    Step InUnquoted();
    Step InQuoted();
    Step AtQuoteInQuoted();
    Step AfterClosingQuote();
    Step ToLineEnd();  // SkipLine
    Step AtEndOfInput();
    void EndField(std::size_t end);
    void Bad(CsvError e);
    bool ConsumeLineEnd();  // at pos_; false when the byte after a CR is still to be read
    Result Finish();
    Result Stop(CsvError e, std::size_t line);  // nothing more can be read

    struct Span {
        std::size_t offset;  // from the record's first byte
        std::size_t size;
    };

    ByteSource& source_;
    std::size_t max_record_;
    std::size_t chunk_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;  // the next byte to look at
    std::size_t end_ = 0;  // one past the last byte read
    bool eof_ = false;
    bool failed_ = false;
    bool started_ = false;   // the byte-order mark has been looked for
    std::size_t lines_ = 0;  // line ends consumed so far

    // The record being read.
    State state_ = State::RecordStart;
    std::size_t record_ = 0;    // its first byte, while it is kept
    std::size_t field_ = 0;     // the current field's first byte
    std::size_t write_ = 0;     // where a quoted field's next byte goes once "" is undone
    std::size_t text_end_ = 0;  // one past its last byte, before the line end
    bool quoted_ = false;       // one of its fields was quoted
    bool discarding_ = false;   // too long: read to its end, not kept
    bool previous_cr_ = false;  // inside a quoted field: the byte before pos_ was a CR
    CsvError record_error_ = CsvError::None;
    std::vector<Span> spans_;

    std::vector<std::string_view> fields_;
    std::optional<std::string_view> plain_;
    std::size_t line_ = 0;
    CsvError error_ = CsvError::None;
};

}  // namespace cli
