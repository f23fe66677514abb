/*
 * Small widget helpers that share one twips-to-geometry conversion, so labels built here and
 * widgets placed directly follow the same scaling.
 */
#include "window_helpers.h"

#include <QLabel>
#include <QPixmap>

#include "twips.h"

namespace ui {

void PlaceTwips(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(controls::TwipsRect(left, top, width, height));
}

QLabel* MakeLabel(QWidget* parent, const QString& objectName, const QString& text,
                  const QFont& font, double left, double top, double width, double height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Without this, QLabel guesses the format and would render text such as "<b>" as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(font);
    PlaceTwips(label, left, top, width, height);
    return label;
}

QIcon NoIcon() {
    QPixmap transparent(16, 16);
    // A new pixmap has undefined content; filling it gives a blank icon that is still not null.
    transparent.fill(Qt::transparent);
    return QIcon(transparent);
}

void StopMousePropagation(QWidget* w) { w->setAttribute(Qt::WA_NoMousePropagation); }

}  // namespace ui
