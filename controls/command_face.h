#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "command.h"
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

// Everything the face depends on. W and H are in logical pixels.
struct FaceState {
    int W = 0;
    int H = 0;
    int look = 0;
    bool enabled = true;
    bool hasFocus = false;
    bool isPressed = false;
    bool isHovered = false;
    bool showFocusRect = false;
    QString caption;
    QFont font;
    CommandPicturePtr picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int picturePosition = 0;
    OleColor xpColorPressed = 0;
    OleColor xpColorHover = 0;
    bool xpDefaultColors = false;
    OleColor maskColor = 0;
    bool useMaskColor = false;
    // Where the picture went last time; kept when the position is not one of the four sides.
    QRect pictureRect;
};

// The painted face and the settings a paint writes back.
struct FaceResult {
    QImage image;  // W x H logical pixels at the requested device-pixel ratio
    OleColor xpColorPressed = 0;
    OleColor xpColorHover = 0;
    OleColor maskColor = 0;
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

// The whole face, painted from scratch.
// canvas: an image whose buffer may be reused when it has the size the face needs (the
// previous face, so that repeated paints need no new allocation).
FaceResult RenderFace(const FaceState& state, qreal devicePixelRatio = 1.0, QImage canvas = {});

}  // namespace controls
