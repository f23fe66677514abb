#pragma once

// A main for benchmarks that need widgets: the offscreen platform and the program's own
// style, palette and fonts, so that both sides of a comparison draw under the same rules.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "module1.h"

#define LUMETRA_BENCHMARK_MAIN()                                          \
    int main(int argc, char** argv) {                                     \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))               \
            qputenv("QT_QPA_PLATFORM", "offscreen");                      \
        int qtArgc = 1;                                                   \
        QApplication app(qtArgc, argv);                                   \
        ui::ConfigureApplication(app);                                    \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
