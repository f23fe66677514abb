#include "module1.h"

#include <signal.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

#include "app_info.h"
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
    SetApplicationInfo();
    QApplication::setWindowIcon(resources::WindowIcon());
    EnsureTahoma();
    QApplication::setFont(SmallFont());
}

void BringToFront(QWidget* window) { BringToFront(window, ActivationTokens{}); }

void BringToFront(QWidget* window, const ActivationTokens& tokens) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == window) modal = nullptr;
    // On Wayland only a token from the desktop lets a window take the front at another
    // program's request; Qt's activation uses the one in the environment, once. X11 raises as
    // it always did.
    const auto useToken = [&tokens] {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
            !tokens.xdgActivationToken.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", tokens.xdgActivationToken);
    };
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    if (modal == nullptr) useToken();
    window->activateWindow();
    if (modal != nullptr) {
        modal->raise();
        useToken();
        modal->activateWindow();
    }
}

int Module1Main(int argc, char* argv[]) {
    // A file-size limit makes a save fail with its message instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    const ActivationTokens tokens = ActivationTokens::FromEnvironment();
    QApplication app(argc, argv);

    SingleInstance instance;
    const SingleInstance::Role role = instance.Start(SingleInstance::kDefaultTimeoutMs, tokens);
    // Never a start that shows nothing without a word: why this one runs on its own, why it
    // ends without a window, or what is wrong with the bus.
    if (!instance.Reason().isEmpty())
        std::fprintf(stderr, "lumetra: %s\n", instance.Reason().toLocal8Bit().constData());
    if (role == SingleInstance::Role::Secondary) return 0;
    if (role == SingleInstance::Role::Unanswered) return kExitCopyNotAnswering;

    ConfigureApplication(app);
    presets::UserStores stores = presets::OpenUserStores();
    Form1 form(std::move(stores.settings), nullptr, /*presetsLater=*/true);
    form.setHistoryStore(std::move(stores.history));
    QObject::connect(&instance, &SingleInstance::activationRequested, &form,
                     [&form](const ActivationTokens& given) { BringToFront(&form, given); });
    // The window is gone: a start from now on is the first, while this one closes its store.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::Release);
    form.show();
    // The preset list, which is seen only when dropped down, and what happened to the store (a
    // damaged file set aside …), once the window is there; listing the presets may have found
    // more than opening did.
    QTimer::singleShot(0, &form, [&form, database = stores.database] {
        form.LoadPresetList();
        for (const QString& notice : database->Notices()) form.ShowError(notice);
    });
    return app.exec();
}

}  // namespace ui
