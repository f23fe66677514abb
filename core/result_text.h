#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fixed4.h"

namespace core {

// Room for the longest Fixed4 text, "-922337203685477.5808".
inline constexpr std::size_t kFixed4TextMax = 21;

// Plain decimal with a dot and exactly four places ("51.4100", "-0.1900", "0.0000"); writes at
// most kFixed4TextMax characters, no terminator, and returns how many.
std::size_t WriteFixed4(Fixed4 v, char* out);
std::string Fixed4Text(Fixed4 v);

// The title of a verdict text: what comes before its line break (all of it if there is none).
std::string_view VerdictTitle(std::string_view verdict_text);

}  // namespace core
