#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace ui {

class HistoryAndPrint;
class Prompter;

// Finds and loads the module with the history and print features (history_and_print.h) the
// first time they are asked for, and says in Russian why when it cannot.
class HistoryAndPrintModule {
public:
    // The module in that file.
    explicit HistoryAndPrintModule(QString path);
    ~HistoryAndPrintModule();
    HistoryAndPrintModule(const HistoryAndPrintModule&) = delete;
    HistoryAndPrintModule& operator=(const HistoryAndPrintModule&) = delete;

    // The program's own: at the same place relative to the program in the build tree as where
    // it is installed. A build with the module linked in (Q_IMPORT_PLUGIN) uses that copy.
    static HistoryAndPrintModule& Program();

    QString Path() const;

    // The features, loaded on the first call; null when the module cannot be loaded, and then
    // Failure() says why. A module that failed is not tried again.
    HistoryAndPrint* Features();
    // The same, and when the module cannot be loaded the user is told why through prompter.
    HistoryAndPrint* FeaturesOrSay(Prompter& prompter, QWidget* parent);

    // Why the features are known to be missing without loading anything (no such file, or an
    // earlier load failed), for the menu items; empty when they may be there.
    QString KnownFailure() const;
    // Why the load failed; empty when it did not fail (yet).
    QString Failure() const { return failure_; }

    // A menu item's caption for a feature the module does not offer, with the reason.
    static QString UnavailableCaption(const QString& caption, const QString& reason);

private:
    HistoryAndPrintModule(QString path, bool linkedInFirst);
    HistoryAndPrint* Load();
    static QString Title();

    QString path_;
    bool linkedInFirst_ = false;
    bool tried_ = false;
    HistoryAndPrint* features_ = nullptr;
    QString failure_;
};

}  // namespace ui
