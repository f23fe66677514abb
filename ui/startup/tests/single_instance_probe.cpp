// A stand-alone copy of the start-up guard for the tests: reports its role and where it was
// decided ("primary bus", "secondary local", ...) on stdout, what it would say on the terminal on
// stderr and, as the first copy, every activation it accepts (with the tokens it was handed). It
// ends as the program does: at once as a secondary start or one whose copy did not answer (with
// the program's status), and stays otherwise.
// Arguments: <name> [<timeout ms> [<local guard module>]]; the bus and the tokens come from the
// environment. A line "release" on stdin lets the name go, as the program does once its window
// is closed ("released"). With --activate <name> it only calls Activate there, as any client of
// the bus could, and prints "answer: ok" or the error's name.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <cstdio>

#include "module1.h"
#include "session_bus.h"
#include "single_instance.h"

namespace {

void Say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

int Run(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--activate") {
        const QString name = QString::fromLocal8Bit(argv[2]);
        QDBusMessage call = QDBusMessage::createMethodCall(
            name, ui::SingleInstance::ObjectPathFor(name),
            QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
        call << QVariantMap();
        const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        Say("answer: " + (answer.type() == QDBusMessage::ReplyMessage
                              ? QByteArray("ok")
                              : answer.errorName().toUtf8()));
        return 0;
    }
    if (argc < 2 || argc > 4) return 2;
    const int timeoutMs = argc >= 3 ? QByteArray(argv[2]).toInt() : 1000;
    const QString module =
        argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(LOCAL_GUARD_MODULE);
    // Connected as the program connects: with its deadlines.
    ui::SingleInstance instance(QString::fromLocal8Bit(argv[1]), module);
    QObject::connect(&instance, &ui::SingleInstance::activationRequested,
                     [](const ui::ActivationTokens& tokens) {
                         QByteArray line("activated");
                         if (!tokens.xdgActivationToken.isEmpty())
                             line += " xdg=" + tokens.xdgActivationToken;
                         if (!tokens.startupId.isEmpty()) line += " startup=" + tokens.startupId;
                         Say(line);
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&instance, &input] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got <= 0) {
            input.setEnabled(false);
        } else if (QByteArray(buffer, static_cast<qsizetype>(got)).startsWith("release")) {
            instance.Release();
            Say("released");
        }
    });
    const ui::InstanceRole role =
        instance.Start(timeoutMs, ui::ActivationTokens::FromEnvironment());
    if (!instance.Reason().isEmpty())
        std::fprintf(stderr, "%s\n", instance.Reason().toLocal8Bit().constData());
    const QByteArray where = instance.OnBus() ? " bus" : " local";
    switch (role) {
        case ui::InstanceRole::Primary:
            Say("primary" + where);
            return app.exec();
        case ui::InstanceRole::Secondary:
            Say("secondary" + where);
            return 0;
        case ui::InstanceRole::Unanswered:
            Say("unanswered" + where);
            return ui::kExitCopyNotAnswering;
        case ui::InstanceRole::Unguarded:
            Say("unguarded" + where);
            // Stays, as the program does: it may be the one asked later.
            return app.exec();
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int status = Run(argc, argv);
    // As the program does: a connection given up on would hold up the exit.
    if (ui::SessionBus::Abandoned()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
