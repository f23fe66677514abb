#pragma once

#include <QObject>

#include "history_and_print.h"

namespace ui {

// The module's entry: what the program gets when it loads the module.
class HistoryAndPrintPlugin : public QObject, public HistoryAndPrint {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUMETRA_HISTORY_AND_PRINT_IID FILE "history_and_print.json")
    Q_INTERFACES(ui::HistoryAndPrint)

public:
    void ShowHistory(QWidget* parent, presets::HistoryStore& store, const QString& name,
                     Prompter& prompter) override;
    PrintOutcome Print(QWidget* parent, const QTextDocument& document, const QString& title,
                       Prompter& prompter) override;
    bool AskPrint(QWidget* parent, QPrinter& printer) override;
};

}  // namespace ui
