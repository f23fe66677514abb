/*
 * Wraps a bitmap or icon as a shared, read-only picture and converts sizes at 96 pixels per inch.
 * Null or empty input gives a picture of kind None, not a null pointer.
 */
#include "command_picture.h"

#include "twips.h"

namespace controls {

namespace {

constexpr double kHimetricPerInch = 2540.0;
constexpr double kPixelsPerInch = 96.0;

}  // namespace

std::shared_ptr<const CommandPicture> CommandPicture::FromBitmap(const QImage& bitmap) {
    auto p = std::make_shared<CommandPicture>();
    if (bitmap.isNull()) {
        return p;
    }
    p->kind_ = Kind::Bitmap;
    p->bitmap_ = bitmap;
    // A 48-pixel image at ratio 2 counts as 24.
    p->size_ = bitmap.deviceIndependentSize().toSize();
    return p;
}

std::shared_ptr<const CommandPicture> CommandPicture::FromIcon(const QIcon& icon, QSize size) {
    auto p = std::make_shared<CommandPicture>();
    if (icon.isNull() || size.isEmpty()) {
        return p;
    }
    p->kind_ = Kind::Icon;
    p->icon_ = icon;
    p->size_ = size;
    return p;
}

// 24 pixels give 24 * 2540 / 96 = 635, which PixelsFromHimetric turns back into 24.
QSizeF CommandPicture::sizeHimetric() const {
    return QSizeF(size_.width() * kHimetricPerInch / kPixelsPerInch,
                  size_.height() * kHimetricPerInch / kPixelsPerInch);
}

int PixelsFromHimetric(double himetric) {
    return RoundHalfEven(himetric * kPixelsPerInch / kHimetricPerInch);
}

}  // namespace controls
