#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "accessible_events.h"
#include "read_only_text.h"

namespace ui {

namespace {

enum class Exposure { Window, Group, CurrentEntryAsValue, Hidden, Link, ReadOnlyText };

struct Entry {
    Exposure how;
    std::function<void()> activate;  // links only
};

QHash<const QObject*, Entry>& Registry() {
    static QHash<const QObject*, Entry> registry;
    return registry;
}

// The toolkit's bridge tells assistive tools of a closed list's new entry by a selection change
// on the box, which screen readers follow through a selection interface the bridge does not
// offer: a user who moves through the entries with the arrow keys hears nothing. The entry chosen
// while the box has the focus is also told as the box's description, whose change screen readers
// speak; it is cleared when the focus leaves, so that it is not heard again on the next visit
// beside the entry itself.
class EntryAnnouncer : public QObject {
public:
    explicit EntryAnnouncer(QComboBox* box) : QObject(box), box_(box), list_(box->view()) {
        setObjectName(QStringLiteral("EntryAnnouncer"));
        connect(box, &QComboBox::currentIndexChanged, this, &EntryAnnouncer::Changed);
        box->installEventFilter(this);
        list_->installEventFilter(this);
    }

    const QString& Announced() const { return announced_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::FocusOut && !announced_.isEmpty())
            Announce(QString());
        // The list closes just before the entry picked in it becomes current.
        if (watched == list_ && event->type() == QEvent::Hide) {
            listJustClosed_ = true;
            QMetaObject::invokeMethod(
                this, [this] { listJustClosed_ = false; }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Changed() {
        // From the open list, the screen reader follows the list's own items; an entry chosen
        // there or set by the program leaves nothing stale behind.
        if (box_->hasFocus() && !list_->isVisible() && !listJustClosed_)
            Announce(box_->currentText());
        else if (!announced_.isEmpty())
            Announce(QString());
    }

    void Announce(const QString& text) {
        announced_ = text;
        controls::AnnounceDescription(box_, text);
    }

    QComboBox* box_;
    QAbstractItemView* list_;
    QString announced_;
    bool listJustClosed_ = false;
};

// A closed list box whose current entry is also its text, so that a screen reader that reads a
// combo box's value from its text finds it; the list of entries stays its child.
class CurrentEntryComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CurrentEntryComboAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // As the toolkit names a closed list on this platform: by its entry; the caption comes
        // through the label relation.
        if (t == QAccessible::Name || t == QAccessible::Value) return box()->currentText();
        if (t == QAccessible::Description) {
            const auto* announcer = box()->findChild<const EntryAnnouncer*>(
                QStringLiteral("EntryAnnouncer"), Qt::FindDirectChildrenOnly);
            if (announcer && !announcer->Announced().isEmpty()) return announcer->Announced();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            // Opening the list waits for its own events; the caller should not.
            QPointer<QComboBox> target = box();
            QMetaObject::invokeMethod(
                box(),
                [target] {
                    if (target) target->showPopup();
                },
                Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // QAccessibleTextInterface over the current entry, read-only.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString entry = box()->currentText();
        const int start = qBound(0, startOffset, int(entry.size()));
        const int end =
            endOffset < 0 ? int(entry.size()) : qBound(start, endOffset, int(entry.size()));
        return entry.mid(start, end - start);
    }
    int characterCount() const override { return int(box()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        return {};
    }
};

class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

class LinkAccessible : public QAccessibleWidget {
public:
    LinkAccessible(QWidget* w, std::function<void()> activate)
        : QAccessibleWidget(w, QAccessible::Link), activate_(std::move(activate)) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            if (auto* label = qobject_cast<QLabel*>(widget())) s = label->text();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // What it opens may be a modal window; the caller must not wait for it to close.
        QMetaObject::invokeMethod(
            widget(),
            [w = widget(), activate = activate_] {
                if (w->isEnabled() && activate) activate();
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void()> activate_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const auto found = Registry().constFind(object);
    if (found == Registry().constEnd()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (found->how) {
        case Exposure::Window:
            return new QAccessibleWidget(widget, QAccessible::Window);
        case Exposure::Group:
            return new QAccessibleWidget(widget, QAccessible::Grouping);
        case Exposure::CurrentEntryAsValue:
            if (auto* box = qobject_cast<QComboBox*>(widget))
                return new CurrentEntryComboAccessible(box);
            return nullptr;
        case Exposure::Hidden:
            return new HiddenAccessible(widget);
        case Exposure::Link:
            return new LinkAccessible(widget, found->activate);
        case Exposure::ReadOnlyText:
            if (auto* edit = qobject_cast<QTextEdit*>(widget))
                return new ReadOnlyTextAccessible(edit);
            return nullptr;
    }
    return nullptr;
}

bool IsOurs(QAccessibleInterface* iface, Exposure how) {
    switch (how) {
        case Exposure::Window:
            return iface->role() == QAccessible::Window;
        case Exposure::Group:
            return iface->role() == QAccessible::Grouping;
        case Exposure::CurrentEntryAsValue:
            return dynamic_cast<CurrentEntryComboAccessible*>(iface) != nullptr;
        case Exposure::Hidden:
            return dynamic_cast<HiddenAccessible*>(iface) != nullptr;
        case Exposure::Link:
            return dynamic_cast<LinkAccessible*>(iface) != nullptr;
        case Exposure::ReadOnlyText:
            return dynamic_cast<ReadOnlyTextAccessible*>(iface) != nullptr;
    }
    return false;
}

void Register(QWidget* widget, Exposure how, std::function<void()> activate = {}) {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
    Registry().insert(widget, Entry{how, std::move(activate)});
    // A widget announces itself while it is being built (its text, its title); when a tool was
    // listening, the toolkit's own guess may already be cached. Drop it so that ours is made.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !IsOurs(existing, how))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    // An address can be reused by a later widget; it must not inherit this one's role.
    QObject::connect(widget, &QObject::destroyed, [widget] { Registry().remove(widget); });
}

}  // namespace

void ExposeAsWindow(QWidget* window) { Register(window, Exposure::Window); }

void ExposeAsGroup(QWidget* frame, const QString& name) {
    frame->setAccessibleName(name);
    Register(frame, Exposure::Group);
}

void ExposeCurrentEntryAsValue(QComboBox* box) {
    Register(box, Exposure::CurrentEntryAsValue);
    new EntryAnnouncer(box);
}

void HideFromAssistiveTools(QWidget* widget) { Register(widget, Exposure::Hidden); }

void ExposeAsReadOnlyText(QTextEdit* edit) {
    edit->setReadOnly(true);
    // A caret the keyboard moves, which is what a screen reader follows line by line.
    edit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Register(edit, Exposure::ReadOnlyText);
}

void Announce(QWidget* window, const QString& text) {
    if (!window || text.isEmpty()) return;
    window = window->window();
    auto ready = [window] {
        const QWidget* modal = QApplication::activeModalWidget();
        return window->isActiveWindow() && (!modal || modal == window);
    };
    auto say = [window, text] {
        // Where the focus really is: a box's typing field, not the box that forwards to it.
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != window) focus = window->focusWidget();
        if (!focus) focus = window;
        while (focus->focusProxy()) focus = focus->focusProxy();
        // An editable box has the focus itself; screen readers meet it in its typing field.
        QObject* target = focus;
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focus))
            if (QAccessibleInterface* child = iface->focusChild())
                if (child->object()) target = child->object();
        controls::AnnounceDescription(target, text);
    };
    if (ready()) {
        say();
        return;
    }
    // Once the window is active again its focus change has gone out first, on the same
    // connection, so the screen reader hears the text where the focus now is.
    auto* waiter = new QTimer(window);
    waiter->setInterval(50);
    auto* deadline = new QTimer(waiter);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, waiter, &QObject::deleteLater);
    QObject::connect(waiter, &QTimer::timeout, waiter, [waiter, ready, say] {
        if (!ready()) return;
        waiter->stop();
        waiter->deleteLater();
        say();
    });
    waiter->start();
    deadline->start(3000);
}

void ExposeAsLink(QWidget* label, std::function<void()> activate) {
    Register(label, Exposure::Link, std::move(activate));
}

}  // namespace ui
