// The keyboard's routes beside the designed flat buttons and the About link, which react to the
// pointer only (and to Space only under it), by design. The keys are those a user of this
// desktop tries first: Ctrl+S saves, Shift+Delete removes the chosen entry of a drop-down (as
// in a browser's address list), F1 opens the window about the program.
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <functional>
#include <utility>

#include "accessibility.h"
#include "command.h"
#include "form1.h"
#include "link_label.h"
#include "preset_box.h"
#include "window_helpers.h"

namespace ui {

namespace {

bool IsRemoveKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Delete &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// Shift+Delete in the preset box deletes the chosen preset. With none chosen there is nothing
// to delete and the key cuts text, as it does in any field. The box has the focus and hands
// its keys to its field itself, past any filter there.
class RemoveKeyFilter : public QObject {
public:
    RemoveKeyFilter(QComboBox* box, std::function<bool()> remove)
        : QObject(box), remove_(std::move(remove)) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && IsRemoveKey(static_cast<QKeyEvent*>(event)))
            return remove_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> remove_;
};

}  // namespace

void Form1::InstallKeyboardRoutes() {
    // Without a window manager nothing else gives the window the keyboard at start.
    ActivateWhenMapped(this);

    const QString save = QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WindowShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (command2_->EnabledCtrl()) Command2_Click();
    });
    command2_->setAccessibleDescription(QStringLiteral("Сочетание клавиш: ") + save);

    const QString remove =
        QKeySequence(Qt::SHIFT | Qt::Key_Delete).toString(QKeySequence::NativeText);
    new RemoveKeyFilter(combo2_, [this] {
        if (!command3_->EnabledCtrl()) return false;
        Command3_Click();
        return true;
    });
    command3_->setAccessibleDescription(QStringLiteral("Сочетание клавиш: ") + remove +
                                        QStringLiteral(" в поле «Сохранения»"));
    combo2_->lineEdit()->setAccessibleDescription(
        save + QStringLiteral(" сохраняет набор под этим именем, ") + remove +
        QStringLiteral(" удаляет выбранное сохранение"));
    // The entry chosen with Up or Down while the list is closed, told every time: the field's
    // own change of text is not always spoken.
    connect(combo2_, &QComboBox::activated, this, [this] {
        if (combo2_->lineEdit()->hasFocus() && !combo2_->view()->isVisible())
            Announce(this, combo2_->Text());
    });

    const QString about =
        QKeySequence(QKeySequence::HelpContents).toString(QKeySequence::NativeText);
    auto* aboutKey = new QShortcut(QKeySequence::HelpContents, this);
    aboutKey->setContext(Qt::WindowShortcut);
    connect(aboutKey, &QShortcut::activated, this, [this] {
        if (!mail0_->isEnabled()) return;
        Mail_MouseDown(0);
        DisLink();
    });
    mail0_->setAccessibleDescription(QStringLiteral("Сочетание клавиш: ") + about);
}

}  // namespace ui
