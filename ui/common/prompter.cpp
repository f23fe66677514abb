#include "prompter.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>

#include "app_info.h"
#include "history_and_print.h"
#include "history_and_print_module.h"
#include "translations.h"
#include "window_helpers.h"

namespace ui {

namespace {

QMessageBox::StandardButton Run(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    const std::unique_ptr<QMessageBox> box =
        MakeMessageBox(parent, icon, text, buttons, defaultButton);
    const int shown = box->exec();
    ReturnFocusTo(parent);
    if (shown == -1) return QMessageBox::Cancel;
    return box->standardButton(box->clickedButton());
}

// The toolkit's file dialog reads and, as it closes, writes its state (folders, view, sidebar)
// to a settings file of its own in the user's configuration folder. This program writes only
// the files the user names, so that state lives here for the session: the user's folder for
// such files is one that can never exist (below a device file), where nothing is read from or
// written to. The program's own settings files are always opened by their full path.
QByteArray& FileDialogState() {
    static QByteArray state;
    return state;
}

void KeepFileDialogsInMemory() {
    static const bool once = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)once;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
    auto box = std::make_unique<QMessageBox>(icon, AppTitle(), text, buttons, parent);
    box->setDefaultButton(defaultButton);
    // Without the toolkit's translation its buttons read Yes, No and OK; with it, OK stays in
    // Latin letters.
    const struct {
        QMessageBox::StandardButton button;
        const char16_t* text;
        bool always;
    } russian[] = {{QMessageBox::Yes, u"Да", false},
                   {QMessageBox::No, u"Нет", false},
                   {QMessageBox::Ok, u"ОК", true}};
    for (const auto& r : russian) {
        QAbstractButton* b = box->button(r.button);
        if (b && (r.always || !ToolkitTranslationLoaded())) b->setText(QString::fromUtf16(r.text));
    }
    return box;
}

void Prompter::Information(QWidget* parent, const QString& text) {
    Run(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Prompter::AskYesNo(QWidget* parent, const QString& text) {
    return Run(parent, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) != QMessageBox::No;
}

void Prompter::Error(QWidget* parent, const QString& text) {
    Run(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::RunModal(QDialog& dialog) {
    dialog.exec();
    ReturnFocusTo(dialog.parentWidget());
}

std::optional<QString> Prompter::AskText(QWidget* parent, const QString& title,
                                         const QString& label, const QString& initial,
                                         const QStringList& suggestions) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setOkButtonText(QStringLiteral("ОК"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (!suggestions.isEmpty()) {
        dialog.setComboBoxItems(suggestions);
        dialog.setComboBoxEditable(true);
    }
    dialog.setTextValue(initial);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ReturnFocusTo(parent);
    if (!accepted) return std::nullopt;
    return dialog.textValue();
}

QString Prompter::AskSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                  const QString& filter) {
    KeepFileDialogsInMemory();
    QFileDialog dialog(parent, title);
    if (!FileDialogState().isEmpty()) dialog.restoreState(FileDialogState());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // A name typed without its ending gets the filter's, before the dialog asks about
    // replacing a file of that name.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch ending = pattern.match(filter);
    if (ending.hasMatch()) dialog.setDefaultSuffix(ending.captured(1));
    const QFileInfo place(suggested);
    if (place.absoluteDir().exists()) dialog.setDirectory(place.absolutePath());
    dialog.selectFile(place.fileName());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    FileDialogState() = dialog.saveState();
    ReturnFocusTo(parent);
    if (!accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

bool Prompter::AskPrint(QWidget* parent, QPrinter& printer) {
    // The dialog comes with the printer support, in the module that prints.
    HistoryAndPrint* features = HistoryAndPrintModule::Program().Features();
    const bool accepted = features && features->AskPrint(parent, printer);
    ReturnFocusTo(parent);
    return accepted;
}

}  // namespace ui
