#include "age_string.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace core {
namespace {

// Builds a caption on the stack so that the only allocation is the result's own (none at all
// for phrases short enough for the small-string buffer). Room for any int plus a suffix.
constexpr std::size_t kBufferSize = 48;

class Phrase {
public:
    void Append(int value) { end_ = std::to_chars(end_, buf_ + kBufferSize, value).ptr; }
    void Append(std::string_view text) {
        std::memcpy(end_, text.data(), text.size());
        end_ += text.size();
    }
    std::string Str() const { return std::string(buf_, static_cast<std::size_t>(end_ - buf_)); }

private:
    char buf_[kBufferSize];
    char* end_ = buf_;
};

std::string NumberWith(int value, std::string_view suffix) {
    Phrase p;
    p.Append(value);
    p.Append(suffix);
    return p.Str();
}

}  // namespace

std::string AgeString(std::int16_t agenum) {
    const int lastDigit = (agenum < 0 ? -agenum : agenum) % 10;
    std::string_view word = "лет";
    if (lastDigit == 1) {
        word = "год";
    } else if (lastDigit >= 2 && lastDigit <= 4) {
        word = "года";
    }
    if (agenum > 9 && agenum < 21) word = "лет";

    Phrase p;
    p.Append(agenum);
    p.Append(" ");
    p.Append(word);
    return p.Str();
}

std::string MassCaption(int kg) { return NumberWith(kg, " кг"); }

std::string TimeCaption(int seconds) { return NumberWith(seconds, " сек"); }

std::string PressureCaption(int systolic, int diastolic) {
    Phrase p;
    p.Append(systolic);
    p.Append(" / ");
    p.Append(diastolic);
    return p.Str();
}

int LeadingNumber(std::string_view caption) {
    std::size_t i = 0;
    while (i < caption.size() && (caption[i] == ' ' || caption[i] == '\t')) ++i;

    bool negative = false;
    if (i < caption.size() && (caption[i] == '-' || caption[i] == '+')) {
        negative = caption[i] == '-';
        ++i;
    }

    constexpr long long kMin = std::numeric_limits<int>::min();
    constexpr long long kMax = std::numeric_limits<int>::max();
    long long magnitude = 0;
    for (; i < caption.size() && caption[i] >= '0' && caption[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (caption[i] - '0');
        // Stop growing just past INT_MAX: INT_MIN stays reachable and nothing overflows.
        if (magnitude > kMax + 1) magnitude = kMax + 1;
    }
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(value < kMin ? kMin : (value > kMax ? kMax : value));
}

}  // namespace core
