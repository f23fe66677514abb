// A stand-alone copy of the local guard for the tests: reports its role on stdout and, as the
// first copy, every activation request it accepts (with the tokens it was handed, if any).
// Arguments: <directory> <name> [<timeout ms>]; tokens come from the environment.
#include <QCoreApplication>
#include <cstdio>

#include "local_socket_guard.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) return 2;
    const int timeoutMs = argc == 4 ? QByteArray(argv[3]).toInt() : 1000;
    ui::LocalSocketGuard instance(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QObject::connect(&instance, &ui::LocalSocketGuard::activationRequested,
                     [](const ui::ActivationTokens& tokens) {
                         QByteArray line("activated");
                         if (!tokens.xdgActivationToken.isEmpty())
                             line += " xdg=" + tokens.xdgActivationToken;
                         if (!tokens.startupId.isEmpty()) line += " startup=" + tokens.startupId;
                         std::fputs((line + '\n').constData(), stdout);
                         std::fflush(stdout);
                     });
    switch (instance.Start(timeoutMs, ui::ActivationTokens::FromEnvironment())) {
        case ui::InstanceRole::Primary:
            std::fputs("primary\n", stdout);
            std::fflush(stdout);
            return app.exec();
        case ui::InstanceRole::Secondary:
            std::fputs("secondary\n", stdout);
            return 0;
        case ui::InstanceRole::Unanswered:
            std::fputs("unanswered\n", stdout);
            std::fprintf(stderr, "%s\n", instance.Reason().toLocal8Bit().constData());
            return 0;
        case ui::InstanceRole::Unguarded:
            std::fputs("unguarded\n", stdout);
            std::fprintf(stderr, "%s\n", instance.Reason().toLocal8Bit().constData());
            return 0;
    }
    return 1;
}
