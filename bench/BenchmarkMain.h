#pragma once

// The one main of every benchmark program. It owns the QApplication (on Qt's
// offscreen platform unless another is asked for) for the length of main:
// an application object left to the exit handlers is destroyed after Qt's own
// statics and crashes the program once its results are printed. What the
// benchmarks keep for the whole run and that needs the application (a loaded
// log box, a pair of engines) is made through keptForRun() and goes before it.
#include "platform/LargeBuffers.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>
#include <utility>
#include <vector>

namespace qev::bench {

inline std::vector<std::function<void()>>& endOfRun()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

// One T for the whole program, made on first use (once the application
// exists) and destroyed at the end of main, before the application.
template <typename T>
T& keptForRun()
{
    static T* const kept = [] {
        auto* made = new T;
        endOfRun().push_back([made] { delete made; });
        return made;
    }();
    return *kept;
}

// `prepare` runs once the application exists, before the first benchmark.
inline int runWithApplication(int argc, char** argv, const std::function<void()>& prepare = {})
{
    // Large buffers as the client has them.
    useOwnPagesForLargeBuffers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last made goes first.
    while (!endOfRun().empty()) {
        const std::function<void()> destroy = std::move(endOfRun().back());
        endOfRun().pop_back();
        destroy();
    }
    return 0;
}

} // namespace qev::bench

#define QEV_BENCHMARK_MAIN()                                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return qev::bench::runWithApplication(argc, argv);                                                             \
    }
