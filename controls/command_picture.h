#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <memory>

namespace controls {

// The picture on a button's face: a bitmap (with a mask colour) or an icon (own transparency).
class CommandPicture {
public:
    enum class Kind { None, Bitmap, Icon };

    CommandPicture() = default;
    static std::shared_ptr<const CommandPicture> FromBitmap(const QImage& bitmap);
    // size: the icon's natural size in logical pixels.
    static std::shared_ptr<const CommandPicture> FromIcon(const QIcon& icon, QSize size);

    Kind kind() const { return kind_; }
    const QImage& bitmap() const { return bitmap_; }
    const QIcon& icon() const { return icon_; }
    QSize sizePixels() const { return size_; }
    // The picture's own size in 0.01 mm, as pictures report it.
    QSizeF sizeHimetric() const;

private:
    Kind kind_ = Kind::None;
    QImage bitmap_;
    QIcon icon_;
    QSize size_;
};

// A picture's size in 0.01 mm as whole pixels, halves to even.
int PixelsFromHimetric(double himetric);

using CommandPicturePtr = std::shared_ptr<const CommandPicture>;

}  // namespace controls
