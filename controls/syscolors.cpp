/*
 * Keeps one table of 31 colours for the whole process and resolves packed colour values against
 * it. A value with its top bit set is an index into the table; other values are colours in
 * themselves. The drawing helpers and the palette resolve their colours when called, so a changed
 * entry shows at the next paint or in the next palette built, while a QColor or QPalette made
 * earlier keeps what it had.
 */
#include "syscolors.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace controls {

namespace {

constexpr int kTableSize = 31;

// The braces zero the array first. Entry 25 is not assigned below and so stays 0, which is black.
constexpr std::array<OleColor, kTableSize> ClassicTable() {
    std::array<OleColor, kTableSize> t{};
    t[0] = Rgb(212, 208, 200);   // scroll bar
    t[1] = Rgb(58, 110, 165);    // desktop
    t[2] = Rgb(10, 36, 106);     // active caption
    t[3] = Rgb(128, 128, 128);   // inactive caption
    t[4] = Rgb(212, 208, 200);   // menu
    t[5] = Rgb(255, 255, 255);   // window
    t[6] = Rgb(0, 0, 0);         // window frame
    t[7] = Rgb(0, 0, 0);         // menu text
    t[8] = Rgb(0, 0, 0);         // window text
    t[9] = Rgb(255, 255, 255);   // caption text
    t[10] = Rgb(212, 208, 200);  // active border
    t[11] = Rgb(212, 208, 200);  // inactive border
    t[kColorAppWorkspace] = Rgb(128, 128, 128);
    t[kColorHighlight] = Rgb(10, 36, 106);
    t[14] = Rgb(255, 255, 255);  // highlight text
    t[kColorBtnFace] = Rgb(212, 208, 200);
    t[kColorBtnShadow] = Rgb(128, 128, 128);
    t[kColorGrayText] = Rgb(128, 128, 128);
    t[kColorBtnText] = Rgb(0, 0, 0);
    t[19] = Rgb(212, 208, 200);  // inactive caption text
    t[kColorBtnHighlight] = Rgb(255, 255, 255);
    t[kColor3DDarkShadow] = Rgb(64, 64, 64);
    t[kColor3DLight] = Rgb(212, 208, 200);
    t[23] = Rgb(0, 0, 0);        // tooltip text
    t[24] = Rgb(255, 255, 225);  // tooltip background
    t[26] = Rgb(0, 0, 128);      // hot-tracked item
    t[27] = Rgb(166, 202, 240);  // gradient active caption
    t[28] = Rgb(192, 192, 192);  // gradient inactive caption
    t[29] = Rgb(49, 106, 197);   // menu highlight
    t[30] = Rgb(236, 233, 216);  // menu bar
    return t;
}

// Filled on first use, so a lookup made while other globals are still being constructed finds the
// classic values.
std::array<OleColor, kTableSize>& Table() {
    static std::array<OleColor, kTableSize> table = ClassicTable();
    return table;
}

}  // namespace

// An index outside 0 to 30 reads as black here and is ignored by the setter.
OleColor SystemColorValue(int index) {
    if (index < 0 || index >= kTableSize) {
        return 0;
    }
    return Table()[static_cast<std::size_t>(index)];
}

void SetSystemColorValue(int index, OleColor value) {
    if (index >= 0 && index < kTableSize) {
        // Dropping the top byte keeps an entry from being a system reference itself, so one lookup
        // resolves a colour.
        Table()[static_cast<std::size_t>(index)] = value & 0x00FFFFFFu;
    }
}

void ResetSystemColors() { Table() = ClassicTable(); }

OleColor TranslateColor(OleColor c) {
    if ((c & 0x80000000u) != 0) {
        // 0x80000010 gives index 16, the button shadow. Bits 24 to 30 play no part.
        return SystemColorValue(static_cast<int>(c & 0x00FFFFFFu));
    }
    return c;
}

// Adding 50 to (212, 208, 200) gives (255, 255, 250). Without the clamp Rgb would mask 262 down to
// 6. A system reference has to be translated first, or its index is taken for the red channel.
OleColor ShiftColor(OleColor c, int d) {
    const auto shift = [d](int channel) { return std::clamp(channel + d, 0, 255); };
    return Rgb(shift(RedOf(c)), shift(GreenOf(c)), shift(BlueOf(c)));
}

QColor ToQColor(OleColor c) {
    const OleColor t = TranslateColor(c);
    return QColor(RedOf(t), GreenOf(t), BlueOf(t));
}

void DrawSolidRect(QPainter& painter, const QRect& rect, OleColor colour, bool fill) {
    // rect is (left, top, right, bottom) with right and bottom exclusive, as QRect's
    // x(), y(), x() + width(), y() + height().
    const QColor c = ToQColor(colour);
    const int l = rect.x();
    const int t = rect.y();
    const int r = rect.x() + rect.width();
    const int b = rect.y() + rect.height();
    if (r <= l || b <= t) {
        return;
    }
    if (fill) {
        painter.fillRect(QRect(l, t, r - l, b - t), c);
        return;
    }
    // The strips overlap at the corners, and in a rect one pixel high or wide they coincide; the
    // colour is opaque, so painting twice shows no difference.
    painter.fillRect(QRect(l, t, r - l, 1), c);
    painter.fillRect(QRect(l, b - 1, r - l, 1), c);
    painter.fillRect(QRect(l, t, 1, b - t), c);
    painter.fillRect(QRect(r - 1, t, 1, b - t), c);
}

void DrawDottedFrame(QPainter& painter, const QRect& rect, OleColor colour) {
    const int l = rect.x();
    const int t = rect.y();
    const int r = rect.x() + rect.width();
    const int b = rect.y() + rect.height();
    if (r <= l || b <= t) {
        return;
    }
    const QColor c = ToQColor(colour);
    const auto dot = [&](int x, int y) {
        // On row 2 the dots fall at x = 0, 2, 4; on row 3 at 1, 3, 5.
        if (((x + y) & 1) == 0) {
            painter.fillRect(QRect(x, y, 1, 1), c);
        }
    };
    for (int x = l; x < r; ++x) {
        dot(x, t);
        // In a rect one pixel high the bottom row is the top row and is already done.
        if (b - 1 != t) {
            dot(x, b - 1);
        }
    }
    // The corners belong to the rows above, so the sides start one pixel in at both ends.
    for (int y = t + 1; y < b - 1; ++y) {
        dot(l, y);
        if (r - 1 != l) {
            dot(r - 1, y);
        }
    }
}

// The bare numbers are table entries: 5 window, 8 window text, 14 highlight text, 23 and 24
// tooltip text and background.
QPalette ClassicPalette() {
    QPalette p;
    const QColor face = ToQColor(SystemColor(kColorBtnFace));
    const QColor text = ToQColor(SystemColor(kColorBtnText));
    const QColor grey = ToQColor(SystemColor(kColorGrayText));
    const QColor window = ToQColor(SystemColor(5));
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Text, ToQColor(SystemColor(8)));
    p.setColor(QPalette::Base, window);
    p.setColor(QPalette::AlternateBase, face);
    p.setColor(QPalette::Light, ToQColor(SystemColor(kColorBtnHighlight)));
    p.setColor(QPalette::Midlight, ToQColor(SystemColor(kColor3DLight)));
    p.setColor(QPalette::Mid, ToQColor(SystemColor(kColorBtnShadow)));
    p.setColor(QPalette::Dark, ToQColor(SystemColor(kColorBtnShadow)));
    p.setColor(QPalette::Shadow, ToQColor(SystemColor(kColor3DDarkShadow)));
    p.setColor(QPalette::Highlight, ToQColor(SystemColor(kColorHighlight)));
    p.setColor(QPalette::HighlightedText, ToQColor(SystemColor(14)));
    p.setColor(QPalette::ToolTipBase, ToQColor(SystemColor(24)));
    p.setColor(QPalette::ToolTipText, ToQColor(SystemColor(23)));
    // setColor without a group sets the colour for all groups, so the disabled greys must come
    // after the general ones.
    p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    p.setColor(QPalette::Disabled, QPalette::Text, grey);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
    return p;
}

}  // namespace controls
