#include "module1.h"

#include <QApplication>
#include <QStyleFactory>

#include "app_info.h"
#include "artwork.h"
#include "fonts.h"
#include "form1.h"
#include "single_instance.h"
#include "syscolors.h"

namespace ui {

void ConfigureApplication(QApplication& app) {
    // The windows are drawn as designed on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(controls::ClassicPalette());
    SetApplicationInfo();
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
    QApplication app(argc, argv);

    SingleInstance instance;
    if (instance.Start() == SingleInstance::Role::Secondary) return 0;

    ConfigureApplication(app);
    Form1 form;
    QObject::connect(&instance, &SingleInstance::activationRequested, &form,
                     [&form] { BringToFront(&form); });
    form.show();
    return app.exec();
}

}  // namespace ui
