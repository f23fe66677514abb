#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <cstdint>

class QPainter;

namespace controls {

// Colours as the designs give them: 0x00BBGGRR, or 0x800000nn for system colour nn.
using OleColor = std::uint32_t;

enum SystemColorIndex : int {
    kColorAppWorkspace = 12,
    kColorHighlight = 13,
    kColorBtnFace = 15,
    kColorBtnShadow = 16,
    kColorGrayText = 17,
    kColorBtnText = 18,
    kColorBtnHighlight = 20,  // also "3-D highlight"
    kColor3DDarkShadow = 21,
    kColor3DLight = 22,
};

inline constexpr OleColor SystemColor(int index) {
    return 0x80000000u | static_cast<OleColor>(index);
}

inline constexpr OleColor Rgb(int r, int g, int b) {
    return static_cast<OleColor>(r & 0xFF) | (static_cast<OleColor>(g & 0xFF) << 8) |
           (static_cast<OleColor>(b & 0xFF) << 16);
}

inline constexpr int RedOf(OleColor c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GreenOf(OleColor c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int BlueOf(OleColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// The one table of system colours. It starts with the classic desktop values so that the
// windows look as designed on every desktop; tests may pin other values.
OleColor SystemColorValue(int index);
void SetSystemColorValue(int index, OleColor value);
void ResetSystemColors();

// A system-colour reference resolved through the table; any other colour unchanged.
OleColor TranslateColor(OleColor c);

// Adds d to each of red, green and blue, clamping each to 0..255. No translation.
OleColor ShiftColor(OleColor c, int d);

// A plain 0x00BBGGRR value, or a system reference, as a QColor.
QColor ToQColor(OleColor c);

// Fills rect (right and bottom exclusive) or draws a one-pixel frame just inside it.
void DrawSolidRect(QPainter& painter, const QRect& rect, OleColor colour, bool fill);

// The dotted focus frame: every other pixel along the border of rect, in a checker that stays
// put relative to the surface, so that the frame looks the same wherever it starts.
void DrawDottedFrame(QPainter& painter, const QRect& rect, OleColor colour);

// A palette for the stock widgets built from the same table.
QPalette ClassicPalette();

}  // namespace controls
