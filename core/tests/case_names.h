#pragma once

// Names for the cases of parameterised GoogleTest suites, as ctest lists them and as `ctest -R`
// and --gtest_filter take them. GoogleTest allows letters, digits and "_" only; without a
// name it numbers the cases, and ctest would show a dump of each parameter's bytes, pointers
// included, which changes from run to run. These names are made of the case's own values, so
// they read like the table in the source and stay the same in every build.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <concepts>
#include <string>
#include <string_view>

namespace case_names {

// -38 -> "Minus38"
template <std::integral T>
std::string Number(T value) {
    const std::string text = std::to_string(value);
    if (text.front() != '-') return text;
    // Appended: "Minus" + text inlines to a replace that GCC 12 wrongly reports (-Wrestrict).
    std::string name = "Minus";
    return name.append(text, 1);
}

// 2.5 -> "2_5", -0.0 -> "Minus0", 1e300 -> "1e300", also "Infinity", "MinusInfinity", "NaN".
// The shortest text that reads back as the same double, so two cases never share a name.
inline std::string Number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "MinusInfinity";
    char buffer[64];
    const double size = std::fabs(value);
    const auto format = size == 0 || (size >= 1e-5 && size < 1e21) ? std::chars_format::fixed
                                                                   : std::chars_format::scientific;
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
    std::string name;
    for (const char* c = buffer; c != end; ++c) {
        if (*c == '-') {
            name += "Minus";
        } else if (*c == '.') {
            name += '_';
        } else if (*c != '+') {
            name += *c;
        }
    }
    return name;
}

// "LastIndex behind the keys" -> "LastIndexBehindTheKeys": each word capitalised, everything
// but ASCII letters and digits left out.
inline std::string Words(std::string_view words) {
    std::string name;
    bool wordStart = true;
    for (const char c : words) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (c >= '0' && c <= '9')) {
            name += wordStart && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a case type that has a NameOf(case)
// beside it (found by argument-dependent lookup).
struct ByNameOf {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return NameOf(info.param);
    }
};

}  // namespace case_names
