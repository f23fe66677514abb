#pragma once

#include <QString>
#include <string_view>

namespace ui {

// The core's texts are UTF-8.
inline QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace ui
