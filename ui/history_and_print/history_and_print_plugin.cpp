/*
 * Forwards the module's calls to the history window and the printing functions, keeping no state
 * of its own.
 */
#include "history_and_print_plugin.h"

#include "history_window.h"
#include "printing.h"
#include "prompter.h"

namespace ui {

void HistoryAndPrintPlugin::ShowHistory(QWidget* parent, presets::HistoryStore& store,
                                        const QString& name, Prompter& prompter) {
    // The window lives on the stack, so RunModal must not return before it is closed. It holds the
    // store and prompter only for this call.
    HistoryWindow window(store, name, prompter, parent);
    prompter.RunModal(window);
}

HistoryAndPrint::PrintOutcome HistoryAndPrintPlugin::Print(QWidget* parent,
                                                           const QTextDocument& document,
                                                           const QString& title,
                                                           Prompter& prompter) {
    return PrintDocument(parent, document, title, prompter);
}

bool HistoryAndPrintPlugin::AskPrint(QWidget* parent, QPrinter& printer) {
    return AskPlatformPrint(parent, printer);
}

}  // namespace ui
