// A stand-alone copy of the start-up guard for the tests: reports its role on stdout and, as the
// first copy, every activation request it accepts.
#include <QCoreApplication>
#include <cstdio>

#include "single_instance.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    ui::SingleInstance instance(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QObject::connect(&instance, &ui::SingleInstance::activationRequested, [] {
        std::fputs("activated\n", stdout);
        std::fflush(stdout);
    });
    switch (instance.Start(1000)) {
        case ui::SingleInstance::Role::Primary:
            std::fputs("primary\n", stdout);
            std::fflush(stdout);
            return app.exec();
        case ui::SingleInstance::Role::Secondary:
            std::fputs("secondary\n", stdout);
            return 0;
        case ui::SingleInstance::Role::Unguarded:
            std::fputs("unguarded\n", stdout);
            return 0;
    }
    return 1;
}
