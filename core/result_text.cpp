#include "result_text.h"

#include <charconv>
#include <cstdint>

namespace core {

std::size_t WriteFixed4(Fixed4 v, char* out) {
    // The windows' decimal text with all four places, and the dot that data files expect;
    // written in place, as the batch writes three for each of a million rows.
    const std::int64_t raw = v.Raw();
    // Magnitude in unsigned arithmetic: the most negative raw value has no positive twin.
    const std::uint64_t magnitude = raw < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(raw)
                                            : static_cast<std::uint64_t>(raw);
    const auto scale = static_cast<std::uint64_t>(Fixed4::kScale);
    char* p = out;
    if (raw < 0) *p++ = '-';
    p = std::to_chars(p, out + kFixed4TextMax, magnitude / scale).ptr;
    *p++ = '.';
    std::uint64_t places = magnitude % scale;
    for (int i = 3; i >= 0; --i) {
        p[i] = static_cast<char>('0' + places % 10);
        places /= 10;
    }
    return static_cast<std::size_t>(p + 4 - out);
}

std::string Fixed4Text(Fixed4 v) {
    char buffer[kFixed4TextMax];
    return std::string(buffer, WriteFixed4(v, buffer));
}

std::string_view VerdictTitle(std::string_view verdict_text) {
    const std::size_t end = verdict_text.find_first_of("\r\n");
    return end == std::string_view::npos ? verdict_text : verdict_text.substr(0, end);
}

}  // namespace core
