/*
 * Gives a result window its commands: one action each to explain, copy, print, save and keep the
 * result, reached by shortcut or through a menu built afresh at every opening. The constructor
 * hangs the actions on the form and filters the events of the form and its verdict box, so right
 * clicks, the Menu key and Ctrl+C end in the same methods. Text, print and PDF output share one
 * report, made from the record on first use. Printing and showing the history go through a module
 * that may be unavailable, while adding an entry needs only the store. Questions and error
 * messages go through the prompter.
 */
#include "result_menu.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextDocument>

#include "accessibility.h"
#include "explanation_window.h"
#include "file_error.h"
#include "history_and_print.h"
#include "history_and_print_module.h"
#include "history_store.h"
#include "prompter.h"
#include "result_form.h"
#include "save_whole_file.h"

namespace ui {

namespace {

const QString kNameQuestion =
    QStringLiteral("Под каким именем сохранить результат в истории?\n(Например, имя человека.)");
// Kept apart from the actions because UpdateModuleItems rebuilds the visible text from these;
// starting from the current text would add the unavailable note again on each call.
const QString kPrintCaption = QStringLiteral("Печать…");
const QString kHistoryCaption = QStringLiteral("История…");

}  // namespace

// Falls back to the home folder when the system names no documents folder. A hyphen parts hours
// from minutes because not every system allows a colon in a file name: 09:26 on 14 March 2026,
// local time, ends in "2026-03-14 09-26.pdf".
QString SuggestedPdfName(const QDateTime& when) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    return QDir(dir).filePath(QStringLiteral("Биологический возраст ") +
                              when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm")) +
                              QStringLiteral(".pdf"));
}

// The form becomes the parent, so a menu made with new is deleted along with it. The store may be
// null; the store, the prompter and the module are kept by address and must outlive this object.
ResultMenu::ResultMenu(ResultForm& form, ResultRecord record, Prompter& prompter,
                       presets::HistoryStore* history, QString lastName)
    : QObject(&form),
      form_(form),
      record_(std::move(record)),
      prompter_(prompter),
      store_(history),
      module_(&HistoryAndPrintModule::Program()),
      lastName_(std::move(lastName)) {
    explain_ = MakeAction(QStringLiteral("Как получен результат…"), QKeySequence(Qt::Key_F1),
                          &ResultMenu::Explain);
    copy_ = MakeAction(QStringLiteral("Копировать результат"), QKeySequence::Copy,
                       &ResultMenu::CopyResult);
    print_ = MakeAction(kPrintCaption, QKeySequence::Print, &ResultMenu::Print);
    savePdf_ =
        MakeAction(QStringLiteral("Сохранить в PDF…"), QKeySequence::Save, &ResultMenu::SavePdf);
    addToHistory_ =
        MakeAction(QStringLiteral("Добавить в историю"), QKeySequence(), &ResultMenu::AddToHistory);
    history_ = MakeAction(kHistoryCaption, QKeySequence(), &ResultMenu::ShowHistory);
    addToHistory_->setEnabled(store_ != nullptr);
    UpdateModuleItems();

    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &form_);
    connect(menuKey, &QShortcut::activated, this, [this] { PopupForKeyboard(); });

    // Kept as a bare address so that eventFilter can compare it without calling Text1() on a form
    // that is being destroyed.
    textObject_ = form_.Text1();
    form_.installEventFilter(this);
    form_.Text1()->installEventFilter(this);
    form_.Text1()->viewport()->installEventFilter(this);
}

ResultMenu::~ResultMenu() = default;

void ResultMenu::setModule(HistoryAndPrintModule& module) {
    module_ = &module;
    UpdateModuleItems();
}

void ResultMenu::UpdateModuleItems() {
    // Empty means that no failure is known so far, so a module that has not been tried yet keeps
    // its items enabled. The history also needs a store.
    const QString missing = module_->KnownFailure();
    const auto caption = [&missing](const QString& text) {
        return missing.isEmpty() ? text : HistoryAndPrintModule::UnavailableCaption(text, missing);
    };
    print_->setText(caption(kPrintCaption));
    print_->setEnabled(missing.isEmpty());
    history_->setText(caption(kHistoryCaption));
    history_->setEnabled(store_ != nullptr && missing.isEmpty());
}

// The action belongs to this object but is also added to the form, since a shortcut works only for
// an action that sits on a widget. With the window context it fires wherever the focus is inside
// the form.
QAction* ResultMenu::MakeAction(const QString& text, const QKeySequence& shortcut,
                                void (ResultMenu::*slot)()) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    form_.addAction(action);
    return action;
}

QList<QAction*> ResultMenu::Actions() const {
    return {explain_, copy_, print_, savePdf_, addToHistory_, history_};
}

// The position is in the coordinates of the widget passed as at. The menu deletes itself on
// closing, so the returned pointer is good only while it is open.
QMenu* ResultMenu::Popup(QWidget* at, QPoint localPos) {
    UpdateModuleItems();
    QPlainTextEdit* text = form_.Text1();
    auto* menu = new QMenu(&form_);
    menu->setObjectName(QStringLiteral("ResultMenu"));
    menu->setAccessibleName(QStringLiteral("Меню результата"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Items of their own for each showing, standing in for the window's actions: a screen
    // reader meets a menu item through an accessible object cached for the item's action,
    // and an action shown in a menu that is gone would be announced by nobody.
    auto item = [menu](QAction* action) {
        QString caption = action->text();
        // A tab in an item's text sets off the shortcut column. The key is only shown here; it
        // stays registered once, on the window's action, and so does not become ambiguous.
        if (!action->shortcut().isEmpty())
            caption += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
        QAction* shown = menu->addAction(caption);
        shown->setEnabled(action->isEnabled());
        connect(shown, &QAction::triggered, action, &QAction::trigger);
    };
    item(explain_);
    item(copy_);
    menu->addSeparator();
    item(print_);
    item(savePdf_);
    menu->addSeparator();
    item(addToHistory_);
    item(history_);
    if (at == text || at == text->viewport()) {
        // The verdict box's own edit menu follows the result's items, which come first.
        QMenu* edit = text->createStandardContextMenu(text->viewport()->mapFrom(at, localPos));
        // The added items belong to this edit menu, so it has to live as long as the menu that
        // shows them; making it a child ties the two. Passing its window flags keeps it a popup,
        // which setParent would otherwise undo.
        edit->setParent(menu, edit->windowFlags());
        menu->addSeparator();
        menu->addActions(edit->actions());
    }
    menu->popup(at->mapToGlobal(localPos));
    // The first item is current at once, so that a screen reader says the menu has opened and
    // where the keyboard is, before any arrow key.
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isEnabled()) {
            menu->setActiveAction(a);
            break;
        }
    return menu;
}

// Three places in turn: the text cursor when the verdict box has the focus, the middle of another
// focused control, and the middle of the window when there is none.
QMenu* ResultMenu::PopupForKeyboard() {
    QPlainTextEdit* text = form_.Text1();
    if (text->hasFocus()) return Popup(text->viewport(), text->cursorRect().center());
    QWidget* focus = form_.focusWidget();
    if (focus && focus != &form_) return Popup(focus, focus->rect().center());
    return Popup(&form_, form_.rect().center());
}

bool ResultMenu::eventFilter(QObject* watched, QEvent* event) {
    // Also called while the window is being torn down: nothing may touch the window or its
    // controls before the event is known to be one that only a live window receives.
    if (event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        // A child without a filter that ignores the event passes it up with the position
        // converted, so a click on a label arrives here with the form as the watched widget.
        auto* widget = static_cast<QWidget*>(watched);
        if (e->reason() == QContextMenuEvent::Keyboard)
            PopupForKeyboard();
        else
            Popup(widget, e->pos());
        e->accept();
        return true;
    }
    // With nothing selected, Ctrl+C in the verdict box copies the whole result instead of
    // nothing: the box lets the shortcut through.
    if (event->type() == QEvent::ShortcutOverride && watched == textObject_) {
        QPlainTextEdit* text = form_.Text1();
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->matches(QKeySequence::Copy) && !text->textCursor().hasSelection()) {
            // Ignored yet filtered: the box never sees the event and cannot claim the key, so Qt
            // goes on to the window's Ctrl+C action, which runs CopyResult.
            e->ignore();
            return true;
        }
    }
    // With a selection the box copies it itself, silently; the menu's copy does the same and
    // says so.
    if (event->type() == QEvent::KeyPress && watched == textObject_) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->matches(QKeySequence::Copy) && form_.Text1()->textCursor().hasSelection()) {
            CopyResult();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

const Report& ResultMenu::TheReport() {
    // Built once and kept. The record does not change after construction, so the report cannot go
    // stale.
    if (!report_) report_ = MakeReport(record_);
    return *report_;
}

void ResultMenu::Explain() {
    ExplanationWindow window(TheReport().explanation, &form_);
    prompter_.RunModal(window);
}

void ResultMenu::CopyResult() {
    QPlainTextEdit* text = form_.Text1();
    if (text->textCursor().hasSelection()) {
        text->copy();
        Announce(&form_, QStringLiteral("Выделенное скопировано"));
        return;
    }
    QApplication::clipboard()->setText(ReportText(TheReport()));
    Announce(&form_, QStringLiteral("Результат скопирован"));
}

void ResultMenu::Print() {
    HistoryAndPrint* features = module_->FeaturesOrSay(prompter_, &form_);
    if (!features) {
        // The attempt may have shown that the module is missing; the items then say so from now
        // on.
        UpdateModuleItems();
        return;
    }
    QTextDocument document;
    FillReportDocument(document, TheReport());
    if (features->Print(&form_, document, TheReport().title, prompter_) ==
        HistoryAndPrint::PrintOutcome::Failed)
        prompter_.Error(&form_, QStringLiteral("Не удалось напечатать результат."));
}

void ResultMenu::SavePdf() {
    const QString path = prompter_.AskSaveFileName(&form_, QStringLiteral("Сохранить в PDF"),
                                                   SuggestedPdfName(record_.computedAt),
                                                   QStringLiteral("Документы PDF (*.pdf)"));
    if (path.isEmpty()) return;
    // Made in memory, then written beside the target and put in its place only when whole: a
    // failure leaves any earlier file as it was, and the reason is the system's own.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    // Zero stands for success. When the PDF itself cannot be made there is no system error to pass
    // on, so EIO takes its place and the target is not touched.
    const int errnum = WriteReportPdf(TheReport(), pdf) ? SaveWholeFile(path, pdf.data()) : EIO;
    if (errnum != 0) {
        prompter_.Error(&form_, QStringLiteral("Не удалось сохранить файл «") +
                                    QDir::toNativeSeparators(path) + QStringLiteral("»: ") +
                                    QString::fromStdString(core::FileErrorReason(errnum)) + u'.');
        return;
    }
    Announce(&form_, QStringLiteral("Сохранено: ") + QFileInfo(path).fileName());
}

std::optional<QString> ResultMenu::AskName(const QString& question) {
    const QStringList names = store_ ? store_->Names() : QStringList();
    QString initial = historyName_.isEmpty() ? lastName_ : historyName_;
    // Ends only with a name or a cancelled dialog. Spaces alone bring the message and then an
    // empty field; "  A  " comes back as "A".
    for (;;) {
        const std::optional<QString> answer =
            prompter_.AskText(&form_, QStringLiteral("История"), question, initial, names);
        if (!answer) return std::nullopt;
        const QString name = answer->trimmed();
        if (!name.isEmpty()) return name;
        prompter_.Error(&form_, QStringLiteral("Введите имя, под которым хранится история."));
        initial = QString();
    }
}

void ResultMenu::AddToHistory() {
    if (!store_) return;
    QString name = record_.presetName;
    if (name.isEmpty()) {
        const std::optional<QString> asked = AskName(kNameQuestion);
        if (!asked) return;
        name = *asked;
    }
    presets::HistoryEntry entry;
    entry.takenAt = record_.computedAt.toUTC();
    entry.name = name;
    entry.inputs = record_.inputs;
    entry.biologicalAge = record_.result.BiologicalAge;
    entry.dueBiologicalAge = record_.result.DueBiologicalAge;
    entry.band = record_.result.AgeBand;
    if (!store_->Add(entry)) {
        const presets::StoreFailure failure = store_->LastFailure();
        prompter_.Error(&form_,
                        QStringLiteral("Не удалось добавить результат в историю «") + name +
                            (presets::SaysWhy(failure)
                                 ? QStringLiteral("»: ") + presets::FailureReason(failure) + u'.'
                                 : QStringLiteral("». Проверьте, что на диске есть место "
                                                  "и папка настроек доступна для записи.")));
        return;
    }
    // Set only after a successful write, so a failed attempt leaves the item enabled and can be
    // repeated.
    historyName_ = name;
    // The same result twice would only be a duplicate.
    addToHistory_->setEnabled(false);
    prompter_.Information(
        &form_, QStringLiteral("Результат добавлен в историю «") + name + QStringLiteral("»."));
}

void ResultMenu::ShowHistory() {
    if (!store_) return;
    HistoryAndPrint* features = module_->FeaturesOrSay(prompter_, &form_);
    if (!features) {
        UpdateModuleItems();
        return;
    }
    QString name = record_.presetName;
    // A name asked for below is not kept, so looking at a history does not change the name
    // AddToHistory offers.
    if (name.isEmpty()) name = historyName_;
    if (name.isEmpty()) {
        const std::optional<QString> asked = AskName(QStringLiteral("Чью историю показать?"));
        if (!asked) return;
        name = *asked;
    }
    features->ShowHistory(&form_, *store_, name, prompter_);
}

}  // namespace ui
