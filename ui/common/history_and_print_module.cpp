/*
 * Obtains the history and print features on first request and keeps the outcome, either the
 * interface pointer or the reason for failure. Features() drives Load(), which may search the
 * linked-in plugins before it turns to the file at Path(). FeaturesOrSay() adds a report to the
 * user, while KnownFailure() answers from the kept outcome or from a look at the disk, without
 * loading.
 */
#include "history_and_print_module.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include "history_and_print.h"
#include "lumetra_config.h"
#include "module_loader.h"
#include "prompter.h"

namespace ui {

HistoryAndPrintModule::HistoryAndPrintModule(QString path)
    : HistoryAndPrintModule(std::move(path), false) {}

HistoryAndPrintModule::HistoryAndPrintModule(QString path, bool linkedInFirst)
    : path_(std::move(path)), linkedInFirst_(linkedInFirst) {}

// The library stays loaded to the end: windows and objects made by it may outlive any use.
HistoryAndPrintModule::~HistoryAndPrintModule() = default;

QString HistoryAndPrintModule::Title() { return QStringLiteral("печати и истории"); }

HistoryAndPrintModule& HistoryAndPrintModule::Program() {
    // The empty path makes Path() work out the location on each call.
    static HistoryAndPrintModule module(QString(), true);
    return module;
}

QString HistoryAndPrintModule::Path() const {
    if (!path_.isEmpty()) return path_;
    return ModulePath(QStringLiteral(LUMETRA_HISTORY_AND_PRINT_FILE));
}

HistoryAndPrint* HistoryAndPrintModule::Features() {
    if (!tried_) {
        // Set before the load, so that a null result also counts as an answer and is returned
        // without a second attempt.
        tried_ = true;
        features_ = Load();
    }
    return features_;
}

HistoryAndPrint* HistoryAndPrintModule::Load() {
    if (linkedInFirst_) {
        for (QObject* linked : QPluginLoader::staticInstances())
            if (auto* features = qobject_cast<HistoryAndPrint*>(linked)) return features;
    }
    ModuleFailure why;
    auto* features = LoadModule<HistoryAndPrint>(Path(), Title(), &why);
    failure_ = why.Reason();
    return features;
}

HistoryAndPrint* HistoryAndPrintModule::FeaturesOrSay(Prompter& prompter, QWidget* parent) {
    if (HistoryAndPrint* features = Features()) return features;
    prompter.Error(parent, QStringLiteral("Печать и история результатов недоступны: ") + failure_ +
                               QStringLiteral(".\nФайл: ") + QDir::toNativeSeparators(Path()) +
                               QStringLiteral("\nОстальное в программе работает как обычно; "
                                              "чтобы вернуть печать и историю, переустановите "
                                              "программу."));
    return nullptr;
}

QString HistoryAndPrintModule::KnownFailure() const {
    if (tried_) return features_ ? QString() : failure_;
    // A linked-in copy needs no file, so it must be looked for before the file test, which would
    // otherwise report it as missing.
    if (linkedInFirst_) {
        for (QObject* linked : QPluginLoader::staticInstances())
            if (qobject_cast<HistoryAndPrint*>(linked)) return {};
    }
    // Existence alone is tested: a damaged file still gives an empty answer here, and its reason
    // appears only after Features() has tried it.
    if (!QFileInfo::exists(Path()))
        return ModuleFailure{ModuleFailure::Fault::Missing, Title(), Path(), {}, 0, {}}.Reason();
    return {};
}

QString HistoryAndPrintModule::UnavailableCaption(const QString& caption, const QString& reason) {
    return caption + QStringLiteral(" (недоступно: ") + reason + QLatin1Char(')');
}

}  // namespace ui
