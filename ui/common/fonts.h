#pragma once

#include <QFont>

namespace ui {

inline constexpr int kSmallFontPixels = 11;  // Tahoma 8.25 pt at 96 dpi
inline constexpr int kLargeFontPixels = 13;  // Tahoma 9.75 pt at 96 dpi

// Makes Tahoma available: when the system has no such family, the metric-compatible copy that
// Debian ships with Wine is registered for this process. Safe to call more than once; returns
// whether the family is available afterwards.
bool EnsureTahoma();

// Tahoma sized in pixels, so that the layout in twips holds at any DPI.
QFont TahomaFont(int pixelSize, bool bold = false, bool underline = false);
inline QFont SmallFont(bool bold = false) { return TahomaFont(kSmallFontPixels, bold); }

}  // namespace ui
