#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <optional>

#include "report.h"

class QAction;
class QMenu;
class QWidget;

namespace presets {
class HistoryStore;
}

namespace ui {

class HistoryAndPrintModule;
class Prompter;
class ResultForm;

// The result window's menu: how the result came about, copy, print, PDF and the history. It is
// offered on a right click anywhere in the window, by the Menu key and Shift+F10, and at the end
// of the verdict box's own edit menu; each item also has its shortcut.
class ResultMenu : public QObject {
    Q_OBJECT

public:
    // history: where kept results live; without it the history items are switched off.
    // lastName: the name the user gave the history last, offered again.
    ResultMenu(ResultForm& form, ResultRecord record, Prompter& prompter,
               presets::HistoryStore* history, QString lastName = {});
    ~ResultMenu() override;

    // Where the history and print features come from; the program's own module unless set.
    void setModule(HistoryAndPrintModule& module);

    QAction* ExplainAction() const { return explain_; }
    QAction* CopyAction() const { return copy_; }
    QAction* PrintAction() const { return print_; }
    QAction* SavePdfAction() const { return savePdf_; }
    QAction* AddToHistoryAction() const { return addToHistory_; }
    QAction* HistoryAction() const { return history_; }
    QList<QAction*> Actions() const;

    // The menu for a place in the window, shown without waiting (it closes itself).
    QMenu* Popup(QWidget* at, QPoint localPos);
    // The menu for the keyboard: at the text cursor in the verdict box, else mid-window.
    QMenu* PopupForKeyboard();

    const Report& TheReport();
    // The name the results went under in the history, empty when none was given.
    QString HistoryName() const { return historyName_; }

    void Explain();
    void CopyResult();
    void Print();
    void SavePdf();
    void AddToHistory();
    void ShowHistory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(const QString& text, const QKeySequence& shortcut,
                        void (ResultMenu::*slot)());
    std::optional<QString> AskName(const QString& question);
    // The print and history items say so when their module is known to be missing.
    void UpdateModuleItems();

    ResultForm& form_;
    const QObject* textObject_ = nullptr;  // the verdict box, compared only
    ResultRecord record_;
    Prompter& prompter_;
    presets::HistoryStore* store_;
    HistoryAndPrintModule* module_;
    QString lastName_;
    QString historyName_;
    std::optional<Report> report_;

    QAction* explain_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* print_ = nullptr;
    QAction* savePdf_ = nullptr;
    QAction* addToHistory_ = nullptr;
    QAction* history_ = nullptr;
};

// A PDF file name to offer for a report taken at that time.
QString SuggestedPdfName(const QDateTime& when);

}  // namespace ui
