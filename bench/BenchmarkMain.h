#pragma once

// The main of a benchmark program whose benchmarks need widgets: a
// QApplication on Qt's offscreen platform unless another is asked for.
#include <benchmark/benchmark.h>

#include <QApplication>

namespace qev::bench {

inline int runWithApplication(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qev::bench
