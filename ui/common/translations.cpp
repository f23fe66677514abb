#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

namespace {

bool g_loaded = false;

void LoadRussian() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* translator = new QTranslator(QCoreApplication::instance());
    g_loaded = translator->load(QStringLiteral("qtbase_ru"), ToolkitTranslationFolder()) &&
               QCoreApplication::installTranslator(translator);
    // Without the file the message boxes still get Russian buttons (see the prompter).
    if (!g_loaded) delete translator;
}

}  // namespace

void UseRussian() {
    // Runs now when the application object exists, else from its constructor.
    qAddPreRoutine(&LoadRussian);
}

void UseRussianNow() {
    if (QCoreApplication::instance()) LoadRussian();
}

bool ToolkitTranslationLoaded() { return g_loaded; }

QString ToolkitTranslationFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

}  // namespace ui
