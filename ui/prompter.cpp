/*
 * Puts up modal message boxes and the input, file and print dialogs for a parent window, and hands
 * the user's answer back as a plain value. Each call blocks until its dialog closes, so callers
 * need no signals; for printing, the choices end up in the caller's printer.
 */
#include "prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "app_info.h"

namespace ui {

void Prompter::Information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, AppTitle(), text, QMessageBox::Ok);
}

// Yes is the default button, so Enter alone confirms; closing the box or pressing Escape counts as
// No.
bool Prompter::AskYesNo(QWidget* parent, const QString& text) {
    return QMessageBox::warning(parent, AppTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Yes) != QMessageBox::No;
}

void Prompter::Error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, AppTitle(), text, QMessageBox::Ok);
}

void Prompter::RunModal(QDialog& dialog) { dialog.exec(); }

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
    // Set after the items: by then the dialog uses an editable box, which can show an initial text
    // that is not among the suggestions.
    dialog.setTextValue(initial);
    // An empty optional means cancelled; an accepted empty text comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

QString Prompter::AskSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                  const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

bool Prompter::AskPrint(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
