#include "module1.h"

#include <signal.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include "artwork.h"
#include "fonts.h"
#include "form1.h"
#include "single_instance.h"
#include "sqlite_store.h"
#include "syscolors.h"

namespace ui {

void ConfigureApplication(QApplication& app) {
    // The windows are drawn as designed on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(controls::ClassicPalette());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quelvo.Lumetra"));
    QApplication::setWindowIcon(resources::WindowIcon());
    EnsureTahoma();
    QApplication::setFont(SmallFont());
}

void BringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

int Module1Main(int argc, char* argv[]) {
    // A file-size limit makes a save fail with its message instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);

    SingleInstance instance;
    if (instance.Start() == SingleInstance::Role::Secondary) return 0;

    ConfigureApplication(app);
    presets::UserStores stores = presets::OpenUserStores();
    Form1 form(std::move(stores.settings));
    form.setHistoryStore(std::move(stores.history));
    QObject::connect(&instance, &SingleInstance::activationRequested, &form,
                     [&form] { BringToFront(&form); });
    form.show();
    // What happened to the store (a damaged file set aside …), once the window is there.
    QTimer::singleShot(0, &form, [&form, notices = stores.notices] {
        for (const QString& notice : notices) form.ShowError(notice);
    });
    return app.exec();
}

}  // namespace ui
