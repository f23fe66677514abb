#include "csv_reader.h"

#include <algorithm>
#include <cstring>

namespace cli {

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
// is the record as written.
CsvReader::Fast CsvReader::PlainLine() {
    const char* const first = buffer_.data() + pos_;
    const char* const end = buffer_.data() + end_;
    const char* field = first;
    const char* p = first;
    fields_.clear();
    for (;; ++p) {
        if (p == end) return Fast::No;
        const char c = *p;
        if (c == ',') {
            fields_.emplace_back(field, static_cast<std::size_t>(p - field));
            field = p + 1;
        } else if (c == '\n') {
            break;
        } else if (c == '"' || (c == '\r' && (p + 1 == end || p[1] != '\n'))) {
            return Fast::No;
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

// Runs the record's state on over the bytes read so far.
CsvReader::Step CsvReader::Scan() {
    char* const base = buffer_.data();
    for (;;) {
        switch (state_) {
            case State::RecordStart:
            case State::FieldStart: {
                if (pos_ == end_) {
                    if (!eof_) return Step::NeedMore;
                    field_ = pos_;  // the input ends after a comma: one more, empty, field
                    EndField(pos_);
                    text_end_ = pos_;
                    return Step::Record;
                }
                const char c = base[pos_];
                if (c == '"') {
                    quoted_ = true;
                    ++pos_;
                    field_ = write_ = pos_;
                    previous_cr_ = false;
                    state_ = State::Quoted;
                } else if (c == '\n' || c == '\r') {
                    if (!discarding_ && spans_.empty() && pos_ == record_) {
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
                break;
            }
            case State::Unquoted: {
                const char* p = base + pos_;
                const char* const end = base + end_;
                while (p < end && *p != ',' && *p != '"' && *p != '\n' && *p != '\r') ++p;
                pos_ = static_cast<std::size_t>(p - base);
                if (p == end) {
                    if (!eof_) return Step::NeedMore;
                    EndField(pos_);
                    text_end_ = pos_;
                    return Step::Record;
                }
                if (*p == '"') {
                    Bad(CsvError::StrayQuote);
                    break;
                }
                EndField(pos_);
                if (*p == ',') {
                    ++pos_;
                    state_ = State::FieldStart;
                } else {
                    text_end_ = pos_;
                    state_ = State::LineEnd;
                }
                break;
            }
            case State::Quoted: {
                const char* const p = base + pos_;
                const char* const end = base + end_;
                const auto* quote = static_cast<const char*>(
                    std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                const char* const stop = quote ? quote : end;
                for (const char* c = p; c < stop; ++c) {  // LF, CR LF and a lone CR: one each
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
                break;
            }
            case State::QuoteInQuoted: {
                if (pos_ == end_) {
                    if (!eof_) return Step::NeedMore;
                    EndField(write_);
                    text_end_ = pos_;
                    return Step::Record;
                }
                if (base[pos_] == '"') {  // a doubled quote stands for one
                    if (!discarding_) base[write_++] = '"';
                    ++pos_;
                    previous_cr_ = false;
                    state_ = State::Quoted;
                } else {
                    EndField(write_);
                    state_ = State::AfterQuote;
                }
                break;
            }
            case State::AfterQuote: {
                if (pos_ == end_) {
                    if (!eof_) return Step::NeedMore;
                    text_end_ = pos_;
                    return Step::Record;
                }
                const char c = base[pos_];
                if (c == ',') {
                    ++pos_;
                    state_ = State::FieldStart;
                } else if (c == '\n' || c == '\r') {
                    text_end_ = pos_;
                    state_ = State::LineEnd;
                } else {
                    Bad(CsvError::TextAfterQuote);
                }
                break;
            }
            case State::LineEnd:
                return ConsumeLineEnd() ? Step::Record : Step::NeedMore;
            case State::SkipLine: {
                const char* const end = base + end_;
                const char* p = base + pos_;
                while (p < end && *p != '\n' && *p != '\r') ++p;
                pos_ = static_cast<std::size_t>(p - base);
                if (p == end) return eof_ ? Step::Record : Step::NeedMore;
                return ConsumeLineEnd() ? Step::Record : Step::NeedMore;
            }
        }
    }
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

CsvReader::Result CsvReader::Next() {
    if (failed_) return Result::Failed;  // with the error and line that ended reading
    error_ = CsvError::None;
    fields_.clear();
    plain_.reset();
    if (!started_) {
        while (end_ - pos_ < 3 && Fill()) {
        }
        if (failed_) return Result::Failed;
        if (end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) {
            pos_ += 3;
        }
        started_ = true;
    }
    for (;;) {
        if (state_ == State::RecordStart) {
            if (pos_ == end_) {
                if (eof_) return Result::End;
                if (!Fill() && failed_) return Result::Failed;
                continue;
            }
            switch (PlainLine()) {
                case Fast::Record:
                    return Result::Record;
                case Fast::Bad:
                    return Result::BadRecord;
                case Fast::Blank:
                    continue;
                case Fast::No:
                    break;
            }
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
        switch (Scan()) {
            case Step::Record:
                return Finish();
            case Step::Blank:
                continue;
            case Step::Unterminated:
                failed_ = true;
                error_ = CsvError::UnterminatedQuote;
                return Result::Failed;
            case Step::NeedMore:
                if (!discarding_ && pos_ - record_ > max_record_) {
                    // Too long to keep: read on to its end by the same rules, keeping nothing.
                    record_error_ = CsvError::RecordTooLong;
                    discarding_ = true;
                    spans_.clear();
                }
                if (!Fill() && failed_) return Result::Failed;
                continue;
        }
    }
}

}  // namespace cli
