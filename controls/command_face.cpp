#include "command_face.h"

#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "twips.h"

namespace controls {

namespace {

constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::TextShowMnemonic;
constexpr OleColor kWhite = 0x00FFFFFFu;
constexpr OleColor kBlack = 0;
constexpr int kGap = 4;

int Limit(int v) { return std::clamp(v, -kLayoutLimit - 1, kLayoutLimit); }

int Centre(int space, int extent) { return RoundHalfEven((space - extent) * 0.5 + 4); }

// Qt's rectangles from the (left, top, right, bottom) form, right and bottom exclusive.
QRect Ltrb(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The drawing primitives of the face, in logical pixels. The painter scales them to the
// device, so every fill stays a fill at any ratio and adjacent fills still meet exactly.
class Surface {
public:
    Surface(QPainter& p, QImage& image) : p_(p), image_(image) {}

    void Fill(int l, int t, int r, int b, OleColor c) {
        if (r > l && b > t) {
            p_.fillRect(Ltrb(l, t, r, b), ToQColor(c));
        }
    }
    void Frame(int l, int t, int r, int b, OleColor c) {
        DrawSolidRect(p_, Ltrb(l, t, r, b), c, false);
    }
    void Pixel(int x, int y, OleColor c) { Fill(x, y, x + 1, y + 1, c); }
    // Lines leave out their end point.
    void HLine(int x0, int x1, int y, OleColor c) { Fill(x0, y, x1, y + 1, c); }
    void VLine(int x, int y0, int y1, OleColor c) { Fill(x, y0, x + 1, y1, c); }
    // A box covers both of its corner points.
    void Box(int x0, int y0, int x1, int y1, OleColor c) { Fill(x0, y0, x1 + 1, y1 + 1, c); }
    // Rows first .. H - 1 across the whole width, each in colourOf(row): one column of colours
    // stretched sideways, which gives the same pixels as one fill per row at a fraction of
    // the cost.
    template <typename ColourOf>
    void Gradient(int W, int H, ColourOf colourOf, int first) {
        // At a whole-number ratio a row is a run of whole device rows: write them directly,
        // which is what one fill per row gives, at a fraction of the cost.
        const qreal dpr = image_.devicePixelRatio();
        const int k = static_cast<int>(dpr);
        if (k != dpr || k < 1 || image_.format() != QImage::Format_ARGB32_Premultiplied ||
            p_.transform().type() != QTransform::TxNone) {
            for (int row = first; row < H; ++row) {
                HLine(0, W, row, colourOf(row));
            }
            return;
        }
        const int width = std::min(W * k, image_.width());
        for (int row = std::max(first, 0); row < H && row * k < image_.height(); ++row) {
            const QRgb pixel = ToQColor(colourOf(row)).rgba();  // opaque: premultiplied as is
            for (int y = row * k; y < std::min((row + 1) * k, image_.height()); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
                std::fill(line, line + width, pixel);
            }
        }
    }

private:
    QPainter& p_;
    QImage& image_;
};

void PaintBorder(Surface& s, const FaceState& st) {
    const OleColor highlight = SystemColor(kColorBtnHighlight);
    if (st.isPressed) {
        s.Frame(0, 0, st.W, st.H, highlight);
        s.Frame(0, 0, st.W + 1, st.H + 1, kBlack);
    } else if (st.isHovered || st.look == 0) {
        s.Frame(0, 0, st.W, st.H, kBlack);
        s.Frame(0, 0, st.W + 1, st.H + 1, highlight);
    }
}

void PaintCorners(Surface& s, int W, int H, OleColor face, OleColor corner) {
    s.Box(0, 0, 1, 1, face);
    s.Pixel(1, 1, corner);
    s.Box(0, H - 2, 1, H, face);
    s.Pixel(1, H - 2, corner);
    s.Box(W - 2, 0, W, 1, face);
    s.Pixel(W - 2, 1, corner);
    s.Box(W - 2, H - 2, W, H, face);
    s.Pixel(W - 2, H - 2, corner);
}

OleColor Blend(OleColor a, OleColor b) {
    return Rgb((RedOf(a) + RedOf(b)) / 2, (GreenOf(a) + GreenOf(b)) / 2,
               (BlueOf(a) + BlueOf(b)) / 2);
}

void PaintXPLook(Surface& s, const FaceState& st) {
    const OleColor face = TranslateColor(SystemColor(kColorBtnFace));
    const OleColor base = ShiftColor(face, 48);
    const OleColor darkShadow = SystemColor(kColor3DDarkShadow);
    const int W = st.W;
    const int H = st.H;

    if (!st.enabled) {
        s.Fill(0, 0, W, H, ShiftColor(base, -24));
        s.Frame(0, 0, W, H, ShiftColor(base, -84));
        PaintCorners(s, W, H, face, ShiftColor(base, -72));
        return;
    }

    if (H == 0) {
        return;
    }

    if (st.isPressed) {
        s.Gradient(
            W, H, [&](int row) { return XPGradientLine(H, H - row, true, base); }, 0);
        s.Frame(0, 0, W, H, darkShadow);
    } else {
        // Line i on row i; line H falls below the face.
        s.Gradient(
            W, H, [&](int row) { return XPGradientLine(H, row, false, base); }, 1);
        s.Frame(0, 0, W, H, darkShadow);
        if (st.hasFocus || st.isHovered) {
            const OleColor r = TranslateColor(st.isHovered ? st.xpColorHover : st.xpColorPressed);
            s.Frame(1, 2, W - 1, H - 2, r);
            s.HLine(2, W - 2, H - 2, ShiftColor(r, -40));
            s.HLine(2, W - 2, 1, ShiftColor(r, 90));
            s.HLine(1, W - 1, 2, ShiftColor(r, 35));
            s.VLine(2, 3, H - 3, ShiftColor(r, 20));
            s.VLine(W - 3, 3, H - 3, ShiftColor(r, 20));
            s.Pixel(3, H - 4, r);
            s.Pixel(W - 4, H - 4, r);
            s.Pixel(W - 4, 3, ShiftColor(r, 35));
            s.Pixel(3, 3, ShiftColor(r, 35));
        }
    }
    // Halfway between the frame and the window behind the button, so the rounding blends.
    PaintCorners(s, W, H, face, Blend(TranslateColor(darkShadow), face));
}

void DrawCaption(QPainter& p, const FaceState& st, const QRect& textRect) {
    const int m = CaptionMargin(st.font);
    const auto draw = [&](const QRect& r, OleColor colour) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setPen(ToQColor(colour));
        p.drawText(r.adjusted(m, 0, -m, 0), kCaptionFlags, st.caption);
        p.restore();
    };
    p.setFont(st.font);
    if (st.enabled) {
        draw(st.isPressed ? textRect.translated(1, 1) : textRect, SystemColor(kColorBtnText));
    } else {
        draw(textRect.translated(1, 1), SystemColor(kColorBtnHighlight));
        draw(textRect, SystemColor(kColorBtnShadow));
    }
}

// The classic disabled look of a bitmap: every pixel that is not white is the shape, drawn
// in 3-D highlight one pixel down and right and then in button shadow.
void DrawEmbossedBitmap(QPainter& p, const QImage& bitmap, QPoint at, QSize size) {
    const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32);
    QImage shape(src.size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = in[x];
            const bool background =
                qAlpha(c) < 128 || (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255);
            o[x] = background ? 0u : 0xFF000000u;
        }
    }
    const auto tinted = [&shape](OleColor colour) {
        QImage t = shape;
        QPainter tp(&t);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(t.rect(), ToQColor(colour));
        return t;
    };
    p.drawImage(QRect(at + QPoint(1, 1), size), tinted(SystemColor(kColorBtnHighlight)));
    p.drawImage(QRect(at, size), tinted(SystemColor(kColorBtnShadow)));
}

// The hidden white box a bitmap picture is drawn through, at the bitmap's natural size in
// device pixels, cut at the box's edge.
QImage ScratchBox(const QImage& bitmap, QSize box) {
    QImage scratch(box, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    QPainter sp(&scratch);
    QImage b = bitmap;
    b.setDevicePixelRatio(1.0);
    sp.drawImage(0, 0, b);
    return scratch;
}

void DrawPicture(QPainter& p, const FaceState& st, qreal dpr) {
    const CommandPicture& pic = *st.picture;
    const QRect rect = st.pictureRect.translated(st.isPressed ? 1 : 0, st.isPressed ? 1 : 0);

    if (!st.enabled) {
        const QSize natural = pic.sizePixels();
        if (pic.kind() == CommandPicture::Kind::Bitmap) {
            DrawEmbossedBitmap(p, pic.bitmap(), rect.topLeft(), natural);
        } else if (pic.kind() == CommandPicture::Kind::Icon) {
            const QPixmap pm = pic.icon().pixmap(natural, dpr, QIcon::Disabled);
            p.drawPixmap(QRect(rect.topLeft(), natural), pm);
        }
        return;
    }

    if (pic.kind() == CommandPicture::Kind::Bitmap) {
        // Through the scratch box: white, the bitmap at its natural size, cut at the box edge.
        const qreal bdpr = std::max<qreal>(1.0, pic.bitmap().devicePixelRatio());
        const QImage scratch = ScratchBox(
            pic.bitmap(), QSize(qRound(kScratchWidth * bdpr), qRound(kScratchHeight * bdpr)));
        const int w = std::min(rect.width(), kScratchWidth);
        const int h = std::min(rect.height(), kScratchHeight);
        if (w <= 0 || h <= 0) {
            return;
        }
        QImage block = scratch.copy(0, 0, qRound(w * bdpr), qRound(h * bdpr))
                           .convertToFormat(QImage::Format_ARGB32);
        const OleColor mask = TranslateColor(st.maskColor);
        const QRgb maskRgb = qRgb(RedOf(mask), GreenOf(mask), BlueOf(mask));
        for (int y = 0; y < block.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(block.scanLine(y));
            for (int x = 0; x < block.width(); ++x) {
                if ((line[x] & 0x00FFFFFFu) == (maskRgb & 0x00FFFFFFu)) {
                    line[x] = 0;
                }
            }
        }
        p.drawImage(QRect(rect.topLeft(), QSize(w, h)), block);
    } else if (pic.kind() == CommandPicture::Kind::Icon) {
        const QPixmap pm = pic.icon().pixmap(rect.size(), dpr);
        p.drawPixmap(rect, pm);
    }
}

}  // namespace

namespace {

QSize MeasureUncached(const QString& caption, const QFont& font, const QRect& contentRect);

struct MeasureKey {
    QString caption;
    QFont font;
    QSize box;
    bool operator==(const MeasureKey& o) const {
        return box == o.box && caption == o.caption && font == o.font;
    }
};

size_t qHash(const MeasureKey& k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.caption, k.font, k.box.width(), k.box.height());
}

}  // namespace

int CaptionMargin(const QFont& font) { return QFontMetrics(font).averageCharWidth(); }

QSize MeasureCaption(const QString& caption, const QFont& font, const QRect& contentRect) {
    // Wrapping a caption to measure it costs as much as drawing it, and a button measures the
    // same caption in the same box at every paint: keep the answers.
    static QHash<MeasureKey, QSize> measured;
    const MeasureKey key{caption, font, contentRect.size()};
    if (const auto it = measured.constFind(key); it != measured.constEnd()) {
        return *it;
    }
    if (measured.size() >= 256) {
        measured.clear();
    }
    const QSize size = MeasureUncached(caption, font, contentRect);
    measured.insert(key, size);
    return size;
}

namespace {

QSize MeasureUncached(const QString& caption, const QFont& font, const QRect& contentRect) {
    const QFontMetrics fm(font);
    const int m = CaptionMargin(font);
    const int width = std::max(1, contentRect.width() - 2 * m);
    const int height = std::max(1, contentRect.height());
    const QRect r = fm.boundingRect(QRect(0, 0, width, height), kCaptionFlags, caption);
    return QSize(r.width() + 2 * m, r.height());
}

}  // namespace

ContentLayout LayoutContent(int W, int H, QSize caption, bool hasPicture, QSize picture,
                            int picturePosition, const QRect& previousPictureRect) {
    const int cw = (W - 4) - 4;
    const int ch = (H - 4) - 4;
    const int pw = Limit(picture.width());
    const int ph = Limit(picture.height());
    ContentLayout out;
    out.pictureRect = previousPictureRect;

    if (!caption.isValid()) {
        out.pictureRect = QRect(Centre(cw, pw), Centre(ch, ph), pw, ph);
        return out;
    }
    const int tw = Limit(caption.width());
    const int th = Limit(caption.height());
    out.textRect = QRect(Centre(cw, tw), Centre(ch, th), tw, th);
    if (!hasPicture) {
        return out;
    }
    switch (picturePosition) {
        case 0:
            out.pictureRect = QRect(Centre(cw, pw), Centre(ch, ph + kGap + th), pw, ph);
            out.textRect = QRect(Centre(cw, tw), out.pictureRect.top() + ph + kGap, tw, th);
            break;
        case 1:
            out.pictureRect = QRect(Centre(cw, pw + kGap + tw), Centre(ch, ph), pw, ph);
            out.textRect = QRect(out.pictureRect.left() + pw + kGap, Centre(ch, th), tw, th);
            break;
        case 2:
            out.textRect = QRect(Centre(cw, pw + kGap + tw), Centre(ch, th), tw, th);
            out.pictureRect = QRect(out.textRect.left() + tw + kGap, Centre(ch, ph), pw, ph);
            break;
        case 3:
            out.textRect = QRect(Centre(cw, tw), Centre(ch, ph + kGap + th), tw, th);
            out.pictureRect = QRect(Centre(cw, pw), out.textRect.top() + th + kGap, pw, ph);
            break;
        default:
            // Unknown side: the caption stays centred and the picture where it was.
            break;
    }
    return out;
}

OleColor XPGradientLine(int H, int i, bool pressed, OleColor base) {
    if (H <= 0) {
        return pressed ? ShiftColor(base, -32) : kWhite;
    }
    // Single precision on purpose: the halves must round exactly as the float step gives them.
    const float step = (pressed ? 25.0f : 50.0f) / static_cast<float>(H);
    const float offset = -step * static_cast<float>(i);
    const int d = RoundHalfEven(static_cast<double>(offset));
    return ShiftColor(pressed ? ShiftColor(base, -32) : kWhite, d);
}

void PrepareForPaint(FaceState& st) {
    if (st.look == 3 && st.enabled && st.xpDefaultColors) {
        st.xpColorPressed = kXPDefaultColorPressed;
        st.xpColorHover = kXPDefaultColorHover;
    }
    const int W = std::max(0, st.W);
    const int H = std::max(0, st.H);
    if (W == 0 || H == 0) {
        return;
    }
    const QRect content = Ltrb(4, 4, W - 4, H - 4);
    const bool hasCaption = !st.caption.isEmpty();
    const bool hasPicture = st.picture && st.picture->kind() != CommandPicture::Kind::None;
    const QSize measured = hasCaption ? MeasureCaption(st.caption, st.font, content) : QSize();
    const ContentLayout layout =
        LayoutContent(W, H, measured, hasPicture, QSize(st.pictureWidth, st.pictureHeight),
                      st.picturePosition, st.pictureRect);
    st.pictureRect = layout.pictureRect;
    st.textRect = hasCaption ? layout.textRect : QRect();
    if (hasPicture && st.enabled && st.useMaskColor == 0 &&
        st.picture->kind() == CommandPicture::Kind::Bitmap) {
        // The pixel the scratch box shows at its corner: the bitmap's own, over white.
        const QRgb c = ScratchBox(st.picture->bitmap(), QSize(1, 1)).pixel(0, 0);
        st.maskColor = Rgb(qRed(c), qGreen(c), qBlue(c));
    }
}

QImage RenderFace(const FaceState& st, qreal devicePixelRatio, QImage canvas) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int W = std::max(0, st.W);
    const int H = std::max(0, st.H);
    const QSize pixels(std::max(1, qCeil(W * dpr)), std::max(1, qCeil(H * dpr)));
    QImage image;
    if (canvas.size() == pixels && canvas.format() == QImage::Format_ARGB32_Premultiplied)
        image = std::move(canvas);
    else
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(ToQColor(SystemColor(kColorAppWorkspace)));
    if (W == 0 || H == 0) {
        return image;
    }

    // From here on st.W == W and st.H == H.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    Surface s(p, image);
    if (st.look == 3) {
        PaintXPLook(s, st);
    } else {
        PaintBorder(s, st);
    }
    if (!st.caption.isEmpty()) {
        DrawCaption(p, st, st.textRect);
    }
    if (st.picture && st.picture->kind() != CommandPicture::Kind::None) {
        DrawPicture(p, st, dpr);
    }
    if (st.hasFocus && st.showFocusRect && st.look != 3) {
        DrawDottedFrame(p, Ltrb(4, 4, W - 4, H - 4), SystemColor(kColorBtnText));
    }
    p.end();
    return image;
}

}  // namespace controls
