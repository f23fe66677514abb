/*
 * Splits a byte stream into comma-separated records, one outcome per call of Next. Next first
 * finishes a pending skip of a bad line, makes sure a byte is buffered, then has ParseRecord parse
 * from begin_. NeedMore leads to Fill and a new parse of the same record from its first byte, so
 * ParseRecord leaves begin_ and lines_ alone and Next advances them once the outcome is known.
 * Fill moves the bytes and may reallocate the buffer, so pointers into it hold only until its next
 * call.
 */
#include "csv_reader.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

// Line ends inside [p, end): LF, and CR not followed by LF.
std::size_t CountLineEnds(const char* p, const char* end) {
    // CR LF counts once, at its LF. A CR in the last place counts as a lone one, which is right
    // for ParseRecord because its range stops at a quote, not inside a pair.
    std::size_t n = 0;
    for (; p < end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++n;
    }
    return n;
}

bool Ends(char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; }

}  // namespace

// A chunk of 0 is raised to 1; otherwise Fill would ask for no bytes and take the answer 0 for the
// end of input.
CsvReader::CsvReader(ByteSource& source, std::size_t max_record, std::size_t chunk)
    : source_(source), max_record_(max_record), chunk_(std::max<std::size_t>(chunk, 1)) {
    buffer_.resize(chunk_);
}

bool CsvReader::Fill() {
    if (eof_ || failed_) return false;
    // With the unread bytes moved to the front, the buffer grows only when they leave less than
    // one chunk free.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() - end_ < chunk_) buffer_.resize(end_ + chunk_);
    const std::ptrdiff_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
        failed_ = true;
        error_ = CsvError::ReadFailed;
        line_ = lines_ + 1;
        return false;
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
}

// Drops bytes up to and including the next line end; false when reading failed meanwhile.
bool CsvReader::SkipLine() {
    while (skipping_) {
        const char* base = buffer_.data();
        const char* p =
            std::find_if(base + begin_, base + end_, [](char c) { return c == '\n' || c == '\r'; });
        if (p == base + end_) {
            begin_ = end_;
            if (eof_) {
                skipping_ = false;
            } else if (!Fill() && failed_) {
                return false;
            }
            continue;
        }
        // A CR as the last byte may be half of CR LF. It is kept until another byte or the end of
        // input is seen, or the LF would later pass for an empty line and shift the line numbers.
        if (*p == '\r' && p + 1 == base + end_ && !eof_) {
            begin_ = static_cast<std::size_t>(p - base);
            if (!Fill() && failed_) return false;
            continue;
        }
        if (*p == '\r' && p + 1 < base + end_ && p[1] == '\n') ++p;
        begin_ = static_cast<std::size_t>(p + 1 - base);
        ++lines_;
        skipping_ = false;
    }
    return true;
}

CsvReader::Parse CsvReader::ParseRecord() {
    refs_.clear();
    scratch_.clear();
    const char* const base = buffer_.data();
    const char* const first = base + begin_;
    const char* const end = base + end_;
    const char* p = first;
    std::size_t line_ends = 0;

    if (*p == '\n' || *p == '\r') {
        if (*p == '\r' && p + 1 == end && !eof_) return Parse::NeedMore;
        consumed_ = (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        return Parse::Blank;
    }

    auto bad = [&](CsvError e, const char* at) {
        error_ = e;
        consumed_ = static_cast<std::size_t>(at - first);
        record_lines_ = line_ends;
        return Parse::Bad;
    };

    for (;;) {
        if (p < end && *p == '"') {
            ++p;
            const char* segment = p;
            bool escaped = false;
            std::size_t offset = 0;
            for (;;) {
                const auto* q = static_cast<const char*>(
                    std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                if (q == nullptr) {
                    if (!eof_) return Parse::NeedMore;
                    error_ = CsvError::UnterminatedQuote;
                    return Parse::Bad;
                }
                // A quote as the last byte may close the field or begin a doubled pair; the next
                // byte decides, and at the end of input it closes.
                if (q + 1 == end && !eof_) return Parse::NeedMore;
                line_ends += CountLineEnds(p, q);
                if (q + 1 < end && q[1] == '"') {
                    if (!escaped) {
                        escaped = true;
                        offset = scratch_.size();
                    }
                    // Copies up to and including the first quote of the pair and leaves out the
                    // second: "a ""b""" is gathered as a " and then b", giving a "b".
                    scratch_.append(segment, static_cast<std::size_t>(q + 1 - segment));
                    p = q + 2;
                    segment = p;
                    continue;
                }
                if (escaped) {
                    scratch_.append(segment, static_cast<std::size_t>(q - segment));
                    // Kept as an offset because scratch_ may move while later fields are added to
                    // it.
                    refs_.push_back({nullptr, offset, scratch_.size() - offset});
                } else {
                    refs_.push_back({segment, 0, static_cast<std::size_t>(q - segment)});
                }
                p = q + 1;
                break;
            }
            if (p < end && *p != ',' && *p != '\n' && *p != '\r') {
                return bad(CsvError::TextAfterQuote, p);
            }
        } else {
            const char* start = p;
            while (p < end && !Ends(*p)) ++p;
            // After a trailing comma start equals end here; at the end of input that adds a last,
            // empty field.
            if (p == end && !eof_) return Parse::NeedMore;
            if (p < end && *p == '"') return bad(CsvError::StrayQuote, p);
            refs_.push_back({start, 0, static_cast<std::size_t>(p - start)});
        }

        if (p == end) break;  // the input ends without a line end
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\r') {
            if (p + 1 == end && !eof_) return Parse::NeedMore;
            ++p;
            if (p < end && *p == '\n') ++p;
        } else {
            ++p;
        }
        ++line_ends;
        break;
    }
    consumed_ = static_cast<std::size_t>(p - first);
    record_lines_ = line_ends;
    return Parse::Done;
}

CsvReader::Result CsvReader::Next() {
    if (failed_) return Result::Failed;  // with the error and line that ended reading
    error_ = CsvError::None;
    for (;;) {
        if (failed_) return Result::Failed;
        if (skipping_ && !SkipLine()) return Result::Failed;
        if (begin_ == end_) {
            if (eof_) return Result::End;
            Fill();
            continue;
        }
        switch (ParseRecord()) {
            case Parse::Done:
                // The check under NeedMore does not cover this case: one large chunk can hold a
                // whole record that is over the limit.
                if (consumed_ > max_record_) {
                    error_ = CsvError::RecordTooLong;
                    line_ = lines_ + 1;
                    lines_ += record_lines_;
                    begin_ += consumed_;
                    return Result::BadRecord;
                }
                fields_.clear();
                // No Fill has run since the parse and scratch_ has stopped growing, so both kinds
                // of reference can now become views.
                for (const FieldRef& r : refs_) {
                    fields_.emplace_back(r.data ? r.data : scratch_.data() + r.offset, r.size);
                }
                line_ = lines_ + 1;
                lines_ += record_lines_;
                begin_ += consumed_;
                return Result::Record;
            case Parse::Blank:
                ++lines_;
                begin_ += consumed_;
                continue;
            case Parse::NeedMore:
                // begin_ and lines_ stay at the start of the record; SkipLine drops its bytes and
                // counts the line end.
                if (end_ - begin_ >= max_record_) {
                    error_ = CsvError::RecordTooLong;
                    line_ = lines_ + 1;
                    skipping_ = true;
                    return Result::BadRecord;
                }
                // The result can be ignored: at the end of input the next parse no longer asks for
                // more, and a read error is caught at the top of the loop.
                Fill();
                continue;
            case Parse::Bad:
                line_ = lines_ + 1;
                if (error_ == CsvError::UnterminatedQuote) {
                    failed_ = true;
                    return Result::Failed;
                }
                // These are the line ends passed inside quotes before the fault; SkipLine adds the
                // one that ends the line.
                lines_ += record_lines_;
                begin_ += consumed_;
                skipping_ = true;
                return Result::BadRecord;
        }
    }
}

}  // namespace cli
