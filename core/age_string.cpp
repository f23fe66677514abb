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
    // Hot in the result path: digits are written backwards in front of the word, so the
    // whole phrase is built in one small buffer and copied once (it always fits the
    // small-string buffer: at most "-32768 года", 15 bytes).
    struct Word {
        char bytes[9];  // UTF-8, zero-padded so that a fixed 8-byte copy is always in bounds
        std::size_t size;
    };
    static constexpr Word kGod = {"год", 6};
    static constexpr Word kGoda = {"года", 8};
    static constexpr Word kLet = {"лет", 6};

    const int value = agenum;
    unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    const unsigned lastDigit = magnitude % 10;
    const Word* word = &kLet;
    if (lastDigit == 1) {
        word = &kGod;
    } else if (lastDigit >= 2 && lastDigit <= 4) {
        word = &kGoda;
    }
    if (value > 9 && value < 21) word = &kLet;

    char buf[24];
    char* const digitsEnd = buf + 7;  // room for "-32768"
    char* begin = digitsEnd;
    do {
        *--begin = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--begin = '-';
    *digitsEnd = ' ';
    std::memcpy(digitsEnd + 1, word->bytes, 8);
    return std::string(begin, static_cast<std::size_t>(digitsEnd + 1 - begin) + word->size);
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
