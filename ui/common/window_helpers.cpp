#include "window_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "command.h"
#include "twips.h"

namespace ui {

void PlaceTwips(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(controls::TwipsRect(left, top, width, height));
}

QLabel* MakeLabel(QWidget* parent, const QString& objectName, const QString& text,
                  const QFont& font, double left, double top, double width, double height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(font);
    PlaceTwips(label, left, top, width, height);
    return label;
}

QIcon NoIcon() {
    QPixmap transparent(16, 16);
    transparent.fill(Qt::transparent);
    return QIcon(transparent);
}

void LoadButtonDesign(controls::Command* button, const QString& caption, const QIcon& picture,
                      int pictureSize, bool enabled) {
    controls::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Caption"), caption, button->objectName());
    bag.WriteProperty(QStringLiteral("ButtonStyle"), 3, 2);
    bag.WriteProperty(QStringLiteral("Picture"),
                      QVariant::fromValue(controls::CommandPicture::FromIcon(
                          picture, QSize(pictureSize, pictureSize))),
                      QVariant());
    bag.WriteProperty(QStringLiteral("PictureWidth"), pictureSize, 32);
    bag.WriteProperty(QStringLiteral("PictureHeight"), pictureSize, 32);
    bag.WriteProperty(QStringLiteral("Enabled"), enabled, true);
    bag.WriteProperty(QStringLiteral("ShowFocusRect"), false, true);
    bag.WriteProperty(QStringLiteral("XPColor_Pressed"), 15116940, static_cast<qint32>(0x80000014));
    bag.WriteProperty(QStringLiteral("XPColor_Hover"), 4692449, static_cast<qint32>(0x80000016));
    button->ReadProperties(bag);
    // Buttons with a picture only still need a name for screen readers.
    button->setAccessibleName(caption);
}

void ReturnFocusTo(QWidget* opener) {
    if (!opener) return;
    QWidget* window = opener->window();
    const QWidget* modal = QApplication::activeModalWidget();
    if (!window->isVisible() || (modal && modal != window)) return;
    window->activateWindow();
}

void StopMousePropagation(QWidget* w) { w->setAttribute(Qt::WA_NoMousePropagation); }

}  // namespace ui
