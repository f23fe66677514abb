#include "result_text.h"

#include <cstdint>

namespace core {

std::size_t WriteFixed4(Fixed4 v, char* out) {
    const std::int64_t raw = v.Raw();
    // Unsigned, so that the most negative value has a magnitude too.
    std::uint64_t magnitude =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 || n < 5);  // at least one whole digit and four places

    std::size_t len = 0;
    if (raw < 0) out[len++] = '-';
    while (n > 4) out[len++] = digits[--n];
    out[len++] = '.';
    while (n > 0) out[len++] = digits[--n];
    return len;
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
