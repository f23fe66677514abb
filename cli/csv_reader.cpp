#include "csv_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cli {
namespace {

// How the reader's loops see a byte: most are text, which they pass over.
enum ByteClass : unsigned char { kText, kComma, kLf, kCr, kQuote, kNul };

constexpr std::array<ByteClass, 256> MakeByteClasses() {
    std::array<ByteClass, 256> classes{};  // kText
    classes[','] = kComma;
    classes['\n'] = kLf;
    classes['\r'] = kCr;
    classes['"'] = kQuote;
    classes[0] = kNul;
    return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

ByteClass ClassOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

}  // namespace

// A chunk of 0 is raised to 1; otherwise Fill would ask for no bytes and take the answer 0 for the
// end of input.
CsvReader::CsvReader(ByteSource& source, std::size_t max_record, std::size_t chunk)
    : source_(source), max_record_(max_record), chunk_(std::max<std::size_t>(chunk, 1)) {
    buffer_.resize(chunk_);
}

bool CsvReader::Fill() {
    if (eof_ || failed_) return false;
    // What is still needed: the record being read, unless it is only being read to its end.
    const std::size_t keep = (state_ == State::RecordStart || discarding_) ? pos_ : record_;
    if (keep > 0) {
        std::memmove(buffer_.data(), buffer_.data() + keep, end_ - keep);
        end_ -= keep;
        pos_ -= keep;
        if (state_ == State::RecordStart || discarding_) {
            record_ = field_ = write_ = text_end_ = 0;
        } else {
            record_ -= keep;
            field_ -= keep;
            write_ -= keep;
            text_end_ -= std::min(text_end_, keep);
        }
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

// Most records are one line without quotes, whole in the buffer: split at once, and their text
// is the record as written. The loop is the batch's hottest: its tests stay inline, as plain
// comparisons, which counted fewer instructions than a table of byte classes.
CsvReader::Fast CsvReader::PlainLine() {
    const char* const first = buffer_.data() + pos_;
    const char* const end = buffer_.data() + end_;
    const char* field = first;
    const char* p = first;
    fields_.clear();
    for (;; ++p) {
        if (p == end) return Fast::No;
        const char c = *p;
        // Every byte that matters here is at most ',': digits and letters pass with one test.
        if (static_cast<unsigned char>(c) > ',') continue;
        if (c == ',') {
            fields_.emplace_back(field, static_cast<std::size_t>(p - field));
            field = p + 1;
        } else if (c == '\n') {
            break;
        } else if (c == '"' || c == '\0' || (c == '\r' && (p + 1 == end || p[1] != '\n'))) {
            return Fast::No;  // a quote, a NUL byte or a lone CR: for Scan()
        } else if (c == '\r') {
            ++p;
            break;
        }
    }
    const char* const text_end = (*p == '\n' && p > first && p[-1] == '\r') ? p - 1 : p;
    const char* const line_end = p;
    line_ = lines_ + 1;
    ++lines_;
    pos_ = static_cast<std::size_t>(line_end + 1 - buffer_.data());
    const auto size = static_cast<std::size_t>(text_end - first);
    if (size == 0) return Fast::Blank;
    if (size > max_record_) {
        fields_.clear();
        error_ = CsvError::RecordTooLong;
        return Fast::Bad;
    }
    fields_.emplace_back(field, static_cast<std::size_t>(text_end - field));
    plain_ = std::string_view(first, size);
    return Fast::Record;
}

void CsvReader::EndField(std::size_t end) {
    if (!discarding_) spans_.push_back({field_ - record_, end - field_});
}

void CsvReader::Bad(CsvError e) {
    // Too long already, whether or not the reader had noticed before it came to the error.
    if (!discarding_ && pos_ - record_ > max_record_) record_error_ = CsvError::RecordTooLong;
    if (record_error_ == CsvError::None) record_error_ = e;
    discarding_ = true;
    spans_.clear();
    state_ = State::SkipLine;
}

bool CsvReader::ConsumeLineEnd() {
    const char* const base = buffer_.data();
    if (base[pos_] == '\r') {
        if (pos_ + 1 == end_ && !eof_) return false;
        ++pos_;
        if (pos_ < end_ && base[pos_] == '\n') ++pos_;
    } else {
        ++pos_;
    }
    ++lines_;
    return true;
}

// Runs the record's state on over the bytes read so far, one named step for each state. The
// steps are inline: called out of line they cost a table of quoted fields an eighth more time.
CsvReader::Step CsvReader::Scan() {
    for (;;) {
        Step step = Step::Going;
        switch (state_) {
            case State::RecordStart:
            case State::FieldStart:
                step = AtFieldStart();
                break;
            case State::Unquoted:
                step = InUnquoted();
                break;
            case State::Quoted:
                step = InQuoted();
                break;
            case State::QuoteInQuoted:
                step = AtQuoteInQuoted();
                break;
            case State::AfterQuote:
                step = AfterClosingQuote();
                break;
            case State::LineEnd:
                step = ConsumeLineEnd() ? Step::Record : Step::NeedMore;
                break;
            case State::SkipLine:
                step = ToLineEnd();
                break;
        }
        if (step != Step::Going) return step;
    }
}

// At the end of what has been read: wait for more, or, at the end of the input, the record ends
// here without a line end.
inline CsvReader::Step CsvReader::AtEndOfInput() {
    if (!eof_) return Step::NeedMore;
    text_end_ = pos_;
    return Step::Record;
}

inline CsvReader::Step CsvReader::AtFieldStart() {
    if (pos_ == end_) {
        if (eof_) {  // the input ends after a comma: one more, empty, field
            field_ = pos_;
            EndField(pos_);
        }
        return AtEndOfInput();
    }
    const char c = buffer_[pos_];
    if (c == '"') {
        quoted_ = true;
        ++pos_;
        field_ = write_ = pos_;
        previous_cr_ = false;
        state_ = State::Quoted;
    } else if (c == '\n' || c == '\r') {
        if (!discarding_ && spans_.empty() && pos_ == record_) {  // a blank line
            if (!ConsumeLineEnd()) return Step::NeedMore;
            state_ = State::RecordStart;
            return Step::Blank;
        }
        field_ = pos_;
        EndField(pos_);
        text_end_ = pos_;
        state_ = State::LineEnd;
    } else {
        field_ = pos_;
        state_ = State::Unquoted;
    }
    return Step::Going;
}

inline CsvReader::Step CsvReader::InUnquoted() {
    const char* const base = buffer_.data();
    const char* p = base + pos_;
    const char* const end = base + end_;
    while (p < end && ClassOf(*p) == kText) ++p;
    pos_ = static_cast<std::size_t>(p - base);
    if (p == end) {
        if (eof_) EndField(pos_);
        return AtEndOfInput();
    }
    const ByteClass k = ClassOf(*p);
    if (k == kNul) return Step::NotText;
    if (k == kQuote) {
        Bad(CsvError::StrayQuote);
        return Step::Going;
    }
    EndField(pos_);
    if (k == kComma) {
        ++pos_;
        state_ = State::FieldStart;
    } else {
        text_end_ = pos_;
        state_ = State::LineEnd;
    }
    return Step::Going;
}

inline CsvReader::Step CsvReader::InQuoted() {
    char* const base = buffer_.data();
    const char* const p = base + pos_;
    const char* const end = base + end_;
    const auto* quote =
        static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    const char* const stop = quote ? quote : end;
    for (const char* c = p; c < stop; ++c) {          // LF, CR LF and a lone CR: one each
        if (static_cast<unsigned char>(*c) > '\r') {  // most bytes: no line end, no NUL
            previous_cr_ = false;
            continue;
        }
        if (*c == '\0') {
            pos_ = static_cast<std::size_t>(c - base);
            return Step::NotText;
        }
        if (*c == '\r' || (*c == '\n' && !previous_cr_)) ++lines_;
        previous_cr_ = *c == '\r';
    }
    const auto n = static_cast<std::size_t>(stop - p);
    if (!discarding_) {
        if (write_ != pos_) std::memmove(base + write_, p, n);
        write_ += n;
    }
    pos_ += n;
    if (quote == nullptr) return eof_ ? Step::Unterminated : Step::NeedMore;
    ++pos_;
    state_ = State::QuoteInQuoted;
    return Step::Going;
}

inline CsvReader::Step CsvReader::AtQuoteInQuoted() {
    if (pos_ == end_) {
        if (eof_) EndField(write_);
        return AtEndOfInput();
    }
    if (buffer_[pos_] == '"') {  // a doubled quote stands for one
        if (!discarding_) buffer_[write_++] = '"';
        ++pos_;
        previous_cr_ = false;
        state_ = State::Quoted;
    } else {
        EndField(write_);
        state_ = State::AfterQuote;
    }
    return Step::Going;
}

inline CsvReader::Step CsvReader::AfterClosingQuote() {
    if (pos_ == end_) return AtEndOfInput();
    const char c = buffer_[pos_];
    if (c == ',') {
        ++pos_;
        state_ = State::FieldStart;
    } else if (c == '\n' || c == '\r') {
        text_end_ = pos_;
        state_ = State::LineEnd;
    } else {
        Bad(CsvError::TextAfterQuote);  // a NUL here is found by the next step
    }
    return Step::Going;
}

inline CsvReader::Step CsvReader::ToLineEnd() {
    const char* const base = buffer_.data();
    const char* const end = base + end_;
    const char* p = base + pos_;
    while (p < end && ClassOf(*p) != kLf && ClassOf(*p) != kCr && ClassOf(*p) != kNul) ++p;
    pos_ = static_cast<std::size_t>(p - base);
    if (p == end) return eof_ ? Step::Record : Step::NeedMore;
    if (*p == '\0') return Step::NotText;
    return ConsumeLineEnd() ? Step::Record : Step::NeedMore;
}

CsvReader::Result CsvReader::Finish() {
    state_ = State::RecordStart;
    if (record_error_ == CsvError::None && text_end_ - record_ > max_record_) {
        record_error_ = CsvError::RecordTooLong;
    }
    if (record_error_ != CsvError::None) {
        error_ = record_error_;
        return Result::BadRecord;
    }
    const char* const base = buffer_.data() + record_;
    for (const Span& s : spans_) fields_.emplace_back(base + s.offset, s.size);
    if (!quoted_) plain_ = std::string_view(base, text_end_ - record_);
    return Result::Record;
}

CsvReader::Result CsvReader::Stop(CsvError e, std::size_t line) {
    failed_ = true;
    error_ = e;
    line_ = line;
    return Result::Failed;
}

bool CsvReader::LookForByteOrderMark() {
    while (end_ - pos_ < 3 && Fill()) {
    }
    if (failed_) return false;
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    started_ = true;
    return true;
}

void CsvReader::StartRecord() {
    fields_.clear();
    line_ = lines_ + 1;
    record_ = field_ = write_ = pos_;
    spans_.clear();
    quoted_ = false;
    discarding_ = false;
    previous_cr_ = false;
    record_error_ = CsvError::None;
    state_ = State::FieldStart;
}

CsvReader::Result CsvReader::Next() {
    if (failed_) return Result::Failed;  // with the error and line that ended reading
    error_ = CsvError::None;
    fields_.clear();
    plain_.reset();
    if (!started_ && !LookForByteOrderMark()) return Result::Failed;
    for (;;) {
        if (state_ == State::RecordStart) {
            if (pos_ == end_) {
                if (eof_) return Result::End;
                if (!Fill() && failed_) return Result::Failed;
                continue;
            }
            const Fast fast = PlainLine();
            if (fast == Fast::Record) return Result::Record;
            if (fast == Fast::Bad) return Result::BadRecord;
            if (fast == Fast::Blank) continue;
            StartRecord();
        }
        if (const std::optional<Result> result = AfterScan(Scan())) return *result;
    }
}

// What Next() returns once Scan() has stopped, or nothing when it goes on.
std::optional<CsvReader::Result> CsvReader::AfterScan(Step step) {
    switch (step) {
        case Step::Record:
            return Finish();
        case Step::Unterminated:
            return Stop(CsvError::UnterminatedQuote, line_);  // at the line the record began
        case Step::NotText:
            return Stop(CsvError::NotText, lines_ + 1);  // at the NUL's own line
        case Step::NeedMore:
            if (!discarding_ && pos_ - record_ > max_record_) {
                // Too long to keep: read on to its end by the same rules, keeping nothing.
                record_error_ = CsvError::RecordTooLong;
                discarding_ = true;
                spans_.clear();
            }
            if (!Fill() && failed_) return Result::Failed;
            break;
        case Step::Going:
        case Step::Blank:
            break;
    }
    return std::nullopt;
}

}  // namespace cli
