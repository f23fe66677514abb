/*
 * Prints a document through a printer that first gets its title and A4 pages and is then handed to
 * the prompter, which may still change its settings.
 */
#include "printing.h"

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include "prompter.h"

namespace ui {

HistoryAndPrint::PrintOutcome PrintDocument(QWidget* parent, const QTextDocument& document,
                                            const QString& title, Prompter& prompter) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (!prompter.AskPrint(parent, printer)) return HistoryAndPrint::PrintOutcome::Cancelled;
    document.print(&printer);
    // print() returns nothing, so the printer's state afterwards tells a failed job from a
    // finished one; a cancelled dialog has already returned above.
    return printer.printerState() == QPrinter::Error ? HistoryAndPrint::PrintOutcome::Failed
                                                     : HistoryAndPrint::PrintOutcome::Printed;
}

bool AskPlatformPrint(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
