#include "history_and_print_module.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

#include "history_and_print.h"
#include "lumetra_config.h"
#include "module_file.h"
#include "prompter.h"

namespace ui {

namespace {

QString UnsafeToLoad(const QString& path) {
    switch (CheckModuleFile(path)) {
        case ModuleFile::Fine:
            return {};
        case ModuleFile::Missing:
            return QStringLiteral("не установлен модуль печати и истории");
        case ModuleFile::NotAFile:
            return QStringLiteral("модуль печати и истории поврежден");
        case ModuleFile::OthersCanChange:
            return QStringLiteral(
                "файл модуля печати и истории могут изменить другие пользователи");
    }
    return {};
}

}  // namespace

HistoryAndPrintModule::HistoryAndPrintModule(QString path)
    : HistoryAndPrintModule(std::move(path), false) {}

HistoryAndPrintModule::HistoryAndPrintModule(QString path, bool linkedInFirst)
    : path_(std::move(path)), linkedInFirst_(linkedInFirst) {}

// The library stays loaded to the end: windows and objects made by it may outlive any use.
HistoryAndPrintModule::~HistoryAndPrintModule() = default;

HistoryAndPrintModule& HistoryAndPrintModule::Program() {
    static HistoryAndPrintModule module(QString(), true);
    return module;
}

QString HistoryAndPrintModule::Path() const {
    if (!path_.isEmpty()) return path_;
    return ModulePath(QStringLiteral(LUMETRA_HISTORY_AND_PRINT_FILE));
}

HistoryAndPrint* HistoryAndPrintModule::Features() {
    if (!tried_) {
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
    const QString path = Path();
    failure_ = UnsafeToLoad(path);
    if (!failure_.isEmpty()) return nullptr;
    loader_ = std::make_unique<QPluginLoader>(path);
    // The metadata is read without running any of the file's code: a module of another
    // version may not fit this program's types, and is not loaded at all.
    const QJsonObject meta = loader_->metaData();
    if (meta.isEmpty()) {
        failure_ = QStringLiteral("модуль печати и истории поврежден");
        return nullptr;
    }
    if (meta.value(QLatin1String("IID")).toString() !=
            QLatin1String(LUMETRA_HISTORY_AND_PRINT_IID) ||
        meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("version")) !=
            QLatin1String(LUMETRA_VERSION)) {
        failure_ = QStringLiteral("модуль печати и истории от другой версии программы");
        return nullptr;
    }
    auto* features = qobject_cast<HistoryAndPrint*>(loader_->instance());
    if (!features) {
        failure_ = QStringLiteral(
            "модуль печати и истории не загружается: он поврежден или не "
            "подходит к библиотекам системы");
        loader_->unload();
    }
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
    if (linkedInFirst_) {
        for (QObject* linked : QPluginLoader::staticInstances())
            if (qobject_cast<HistoryAndPrint*>(linked)) return {};
    }
    if (!QFileInfo::exists(Path())) return QStringLiteral("не установлен модуль печати и истории");
    return {};
}

QString HistoryAndPrintModule::UnavailableCaption(const QString& caption, const QString& reason) {
    return caption + QStringLiteral(" (недоступно: ") + reason + QLatin1Char(')');
}

}  // namespace ui
