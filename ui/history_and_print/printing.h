#pragma once

#include "history_and_print.h"

namespace ui {

// Asks through prompter where and how to print, then prints document on A4 pages.
HistoryAndPrint::PrintOutcome PrintDocument(QWidget* parent, const QTextDocument& document,
                                            const QString& title, Prompter& prompter);

// The platform's print dialog for printer, titled "Печать"; true when the user chose to print.
bool AskPlatformPrint(QWidget* parent, QPrinter& printer);

}  // namespace ui
