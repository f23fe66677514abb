/*
 * Small helpers the windows share for building labels and flat buttons, handling close shortcuts
 * and passing on the keyboard focus. Most act once on the widget they are given and keep nothing.
 * ActivateWhenMapped is the exception: it leaves a MapActivator on the window, which watches the
 * widget's Show and Hide events and the native window's Expose, and asks for activation once per
 * showing. Both it and ReturnFocusTo hold back while another modal window is up.
 */
#include "window_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QWindow>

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
    // Left to guess, QLabel would take text that looks like markup for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(font);
    PlaceTwips(label, left, top, width, height);
    return label;
}

// A window with a null icon takes the application's instead, so an icon that exists but can't be
// seen is needed.
QIcon NoIcon() {
    QPixmap transparent(16, 16);
    transparent.fill(Qt::transparent);
    return QIcon(transparent);
}

void LoadButtonDesign(controls::Command* button, const QString& caption, const QIcon& picture,
                      int pictureSize, bool enabled) {
    // The settings are gathered first and applied together by ReadProperties. The button's object
    // name is read along the way, so it has to be set before this call.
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

// Call it after the dialog has closed, since a dialog still up counts as the active modal window.
// An opener inside a modal window passes, because that window is then the modal one itself.
void ReturnFocusTo(QWidget* opener) {
    if (!opener) return;
    QWidget* window = opener->window();
    const QWidget* modal = QApplication::activeModalWidget();
    if (!window->isVisible() || (modal && modal != window)) return;
    window->activateWindow();
}

QString ShortcutText(QKeySequence::StandardKey key) {
    QStringList texts;
    // A platform may bind several key combinations to one action; with none the text is empty.
    for (const QKeySequence& keys : QKeySequence::keyBindings(key))
        texts << keys.toString(QKeySequence::NativeText);
    return texts.join(QStringLiteral(" или "));
}

QString AddCloseShortcut(QDialog* dialog) {
    auto* shortcut = new QShortcut(QKeySequence::Close, dialog);
    shortcut->setContext(Qt::WindowShortcut);
    // Closing this way gives the result Rejected, as Escape does.
    QObject::connect(shortcut, &QShortcut::activated, dialog, &QDialog::reject);
    return ShortcutText(QKeySequence::Close);
}

namespace {

// Activation on each map: an Expose with the window exposed follows every map, whether the
// window was shown for the first time or again.
class MapActivator : public QObject {
public:
    // The window is the parent, so the activator is deleted with it.
    explicit MapActivator(QWidget* window) : QObject(window), window_(window) {
        setObjectName(Name());
        window->installEventFilter(this);
    }

    static QString Name() { return QStringLiteral("MapActivator"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            // The native window may not exist before the widget is first shown, so its filter is
            // installed here, and only once.
            if (!hooked_ && window_->windowHandle()) {
                window_->windowHandle()->installEventFilter(this);
                hooked_ = true;
            }
            pending_ = true;
        } else if (event->type() == QEvent::Hide && watched == window_) {
            pending_ = false;
        } else if (pending_ && event->type() == QEvent::Expose && window_->windowHandle() &&
                   watched == window_->windowHandle() && window_->windowHandle()->isExposed()) {
            // Cleared before asking, so later Expose events, such as when the window is uncovered,
            // don't take the focus again.
            pending_ = false;
            // A modal window opened from this one since has the keyboard rather than this.
            const QWidget* modal = QApplication::activeModalWidget();
            if ((!modal || modal == window_) && !window_->isActiveWindow())
                window_->windowHandle()->requestActivate();
        }
        // The events are only watched; the base class lets them through.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    bool hooked_ = false;
    bool pending_ = false;
};

}  // namespace

void ActivateWhenMapped(QWidget* window) {
    // Found by name: the class has no meta-object of its own to be told apart by.
    if (window && !window->findChild<QObject*>(MapActivator::Name(), Qt::FindDirectChildrenOnly))
        new MapActivator(window);
}

void StopMousePropagation(QWidget* w) { w->setAttribute(Qt::WA_NoMousePropagation); }

}  // namespace ui
