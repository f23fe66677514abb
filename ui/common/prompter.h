#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace ui {

// The message boxes and modal windows a window opens, behind one interface so that tests can
// answer them without a real modal loop. Once one has closed, the window it was opened from has
// the keyboard again (ReturnFocusTo).
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void Information(QWidget* parent, const QString& text);
    // True unless the user answers No.
    virtual bool AskYesNo(QWidget* parent, const QString& text);
    virtual void Error(QWidget* parent, const QString& text);
    // Shows the window modally; returns when it has closed.
    virtual void RunModal(QDialog& dialog);

    // A line of text; nothing when the user cancels. suggestions fill the field's drop-down.
    virtual std::optional<QString> AskText(QWidget* parent, const QString& title,
                                           const QString& label, const QString& initial,
                                           const QStringList& suggestions = {});
    // Where to save a new file (the dialog asks before replacing one); empty when cancelled.
    virtual QString AskSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                    const QString& filter);
    // The platform's print dialog for printer; true when the user chose to print.
    virtual bool AskPrint(QWidget* parent, QPrinter& printer);
};

// A message box as the windows show it: the application title, the given buttons with the first
// default, and Russian button texts (Да, Нет, ОК) even where the toolkit's translation is
// missing.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);

}  // namespace ui
