#include "module1.h"

#include <signal.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <memory>

#include "after_first_paint.h"
#include "app_info.h"
#include "artwork.h"
#include "display_check.h"
#include "fonts.h"
#include "form1.h"
#include "session_bus.h"
#include "single_instance.h"
#include "sqlite_store.h"
#include "startup_notification.h"
#include "syscolors.h"

namespace ui {

namespace {

// Reading a long preset list makes and frees a working set several times the list it leaves
// (the catalogue in the store's order, then sorted; the pages of the file). The allocator keeps
// freed memory for reuse and gives back only the top of its heap, so all that would stay with
// the process for its whole session: once the list is made, the rest is returned.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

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
    // On X11 the launcher's busy cursor for the start that asked ends here (Wayland's ends with
    // the token).
    EndStartupNotification(modal != nullptr ? modal : window, tokens.startupId);
}

namespace {

// A window that is not painted at once (started minimised) gets its store after this long.
constexpr int kStoreAfterMs = 500;

}  // namespace

namespace {

int RunProgram(int argc, char* argv[]) {
    // A file-size limit makes a save fail with its message instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    const ActivationTokens tokens = ActivationTokens::FromEnvironment();
    // Without a display the toolkit would abort with its English message.
    if (const QString why = NoDisplayReason(DisplaySetting::FromEnvironment(argc, argv));
        !why.isEmpty()) {
        std::fprintf(stderr, "lumetra: %s\n", why.toLocal8Bit().constData());
        return kExitNoDisplay;
    }
    NoDisplayExit noDisplay;
    QApplication app(argc, argv);
    noDisplay.Release();

    // Connecting to the session bus waits on its daemon (2 ms, or up to its deadlines when the
    // daemon does not answer); that wait runs beside the reading of the fonts, which the single
    // instance does not need. A start that finds a running copy has set up its fonts for
    // nothing, which costs it 8 ms before it ends.
    // Declared after the application and before everything else, so it runs once the window
    // and the store are closed and before the toolkit's own clean-up, which would wait for a
    // bus connection given up on (a start that ends at once included).
    struct EndBeforeTheToolkit {
        int status = 0;
        EndBeforeTheToolkit() = default;
        EndBeforeTheToolkit(const EndBeforeTheToolkit&) = delete;
        EndBeforeTheToolkit& operator=(const EndBeforeTheToolkit&) = delete;
        ~EndBeforeTheToolkit() {
            if (!SessionBus::Abandoned()) return;
            std::fflush(nullptr);
            ::_exit(status);
        }
    } end;
    SingleInstance instance;
    ConfigureApplication(app);
    const SingleInstance::Role role = instance.Start(SingleInstance::kDefaultTimeoutMs, tokens);
    // Never a start that shows nothing without a word: why this one runs on its own, why it
    // ends without a window, or what is wrong with the bus.
    if (!instance.Reason().isEmpty())
        std::fprintf(stderr, "lumetra: %s\n", instance.Reason().toLocal8Bit().constData());
    if (role == SingleInstance::Role::Secondary) return end.status = 0;
    if (role == SingleInstance::Role::Unanswered) return end.status = kExitCopyNotAnswering;

    // The window appears with the start values, nothing stored: the store is opened once it
    // is on the screen, and its preset list read, which is seen only when dropped down (a
    // save or load before then opens the store itself).
    auto settings = std::make_unique<presets::SqliteStore>();
    const presets::SqliteStore& store = *settings;
    Form1 form(std::move(settings), nullptr, /*presetsLater=*/true);
    QObject::connect(&instance, &SingleInstance::activationRequested, &form,
                     [&form](const ActivationTokens& given) { BringToFront(&form, given); });
    // The window is gone: a start from now on is the first, while this one closes its store.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::Release);
    form.show();
    // Then what happened to the store (a damaged file set aside …); listing the presets may
    // have found more than opening did.
    AfterFirstPaint(&form, kStoreAfterMs, [&form, &store] {
        presets::OpenedHistory opened = presets::OpenHistory(store);
        form.setHistoryStore(std::move(opened.history));
        form.LoadPresetList();
        ReturnFreedMemory();
        for (const QString& notice : opened.database->Notices()) form.ShowError(notice);
    });
    return end.status = app.exec();
}

}  // namespace

int Module1Main(int argc, char* argv[]) { return RunProgram(argc, argv); }

}  // namespace ui
