#include "result_text.h"

#include <algorithm>
#include <cstring>

#include "age_calc.h"

namespace core {

std::size_t WriteFixed4(Fixed4 v, char* out) {
    // The windows' decimal text, with all four places and the dot that data files expect.
    std::string text = DecimalText(v, 4);
    std::replace(text.begin(), text.end(), ',', '.');
    const std::size_t n = std::min(text.size(), kFixed4TextMax);
    std::memcpy(out, text.data(), n);
    return n;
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
