#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "command_picture.h"
#include "syscolors.h"

namespace controls {

// Ring colours that look 3 restores on every enabled paint when XPDefaultColors is on.
inline constexpr OleColor kXPDefaultColorPressed = 15116940;  // 140, 170, 230
inline constexpr OleColor kXPDefaultColorHover = 4692449;     // 225, 153, 71

// The hidden scratch box a bitmap picture is drawn through: 1245 x 825 twips.
inline constexpr int kScratchWidth = 83;
inline constexpr int kScratchHeight = 55;

// The smallest edge a button keeps, in pixels (150 twips).
inline constexpr int kMinimumEdge = 10;

// Measured sizes and picture sizes are 16-bit quantities in the layout.
inline constexpr int kLayoutLimit = 32767;

// Everything the face depends on: the settings, the interaction flags and the layout that a
// paint places. The control owns one; PrepareForPaint settles it and RenderFace only reads it.
struct FaceState {
    // The surface in logical pixels.
    int W = 0;
    int H = 0;

    // Settings.
    int look = 0;  // ButtonStyle
    bool enabled = true;
    bool showFocusRect = false;
    QString caption;
    CommandPicturePtr picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int picturePosition = 0;
    OleColor xpColorPressed = 0;
    OleColor xpColorHover = 0;
    bool xpDefaultColors = false;
    OleColor maskColor = 0;
    qint32 useMaskColor = 0;  // held as stored: -1 (or any non-zero) for true, 0 for false

    // The caption font: fixed by the design, not a setting.
    QFont font;

    // Interaction flags.
    bool hasFocus = false;
    bool isPressed = false;
    bool isHovered = false;

    // Layout, as the last paint placed it. The picture keeps its place when the position is
    // not one of the four sides; textRect is empty without a caption.
    QRect textRect;
    QRect pictureRect;
};

struct ContentLayout {
    QRect textRect;
    QRect pictureRect;
};

// One average character width of the caption font: the text margin on either side.
int CaptionMargin(const QFont& font);

// The caption's width (widest line plus both margins) and height when wrapped in contentRect.
QSize MeasureCaption(const QString& caption, const QFont& font, const QRect& contentRect);

// Places caption and picture. caption is the measured size; an invalid QSize means no caption.
ContentLayout LayoutContent(int W, int H, QSize caption, bool hasPicture, QSize picture,
                            int picturePosition, const QRect& previousPictureRect);

// Colour of gradient line i (1 ... H) of look 3. The normal face puts line i on row i; the
// pressed face puts it on row H - i.
OleColor XPGradientLine(int H, int i, bool pressed, OleColor base);

// What a paint settles before its first pixel, and the settings it writes back: an enabled
// look 3 with XPDefaultColors restores the two ring colours; an enabled bitmap picture without
// UseMaskColor takes its top-left pixel as the mask colour; the caption and the picture are
// placed. Nothing is placed on an empty surface.
void PrepareForPaint(FaceState& state);

// The whole face of a prepared state, painted from scratch; the state is only read.
// canvas: an image whose buffer may be reused when it has the size the face needs (the
// previous face, so that repeated paints need no new allocation).
QImage RenderFace(const FaceState& state, qreal devicePixelRatio = 1.0, QImage canvas = {});

}  // namespace controls
