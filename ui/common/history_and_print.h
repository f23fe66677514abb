#pragma once

#include <QtPlugin>

class QPrinter;
class QString;
class QTextDocument;
class QWidget;

namespace presets {
class HistoryStore;
}

namespace ui {

class Prompter;

// The result features that need Qt Charts or Qt PrintSupport: the history window with its
// chart, and printing. They live in a module of their own (ui/history_and_print), loaded the
// first time one of them is used (HistoryAndPrintModule), so that a start pays for neither
// library. The module is built with the program and only ever loaded by the same version.
class HistoryAndPrint {
public:
    virtual ~HistoryAndPrint() = default;

    // The results kept under name, in a window shown modally through prompter.
    virtual void ShowHistory(QWidget* parent, presets::HistoryStore& store, const QString& name,
                             Prompter& prompter) = 0;

    enum class PrintOutcome { Printed, Cancelled, Failed };
    // Asks where and how to print (prompter.AskPrint), then prints the document on A4 pages
    // under the given title.
    virtual PrintOutcome Print(QWidget* parent, const QTextDocument& document, const QString& title,
                               Prompter& prompter) = 0;

    // The platform's print dialog for printer; true when the user chose to print.
    virtual bool AskPrint(QWidget* parent, QPrinter& printer) = 0;
};

}  // namespace ui

// The number after the slash changes with any change of the interface above.
#define LUMETRA_HISTORY_AND_PRINT_IID "org.quelvo.Lumetra.HistoryAndPrint/1"
Q_DECLARE_INTERFACE(ui::HistoryAndPrint, LUMETRA_HISTORY_AND_PRINT_IID)
