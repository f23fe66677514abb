#include "age_string.h"

#include <cstring>
#include <limits>

#include "phrase.h"
#include "saturate.h"

namespace core {
namespace {

// Room for any int and the longest suffix.
constexpr std::size_t kPhraseSize = 48;
using Caption = Phrase<kPhraseSize>;

std::string NumberWith(int value, std::string_view suffix) {
    Caption p;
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
    Caption p;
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

    constexpr long long kMax = std::numeric_limits<int>::max();
    long long magnitude = 0;
    for (; i < caption.size() && caption[i] >= '0' && caption[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (caption[i] - '0');
        // Stop growing just past INT_MAX: INT_MIN stays reachable and nothing overflows.
        if (magnitude > kMax + 1) magnitude = kMax + 1;
    }
    const long long value = negative ? -magnitude : magnitude;
    return SaturateCast<int>(value);
}

}  // namespace core
