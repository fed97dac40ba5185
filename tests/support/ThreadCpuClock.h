#pragma once

#include <QtGlobal>

#include <ctime>

namespace qev::test {

// Measures the processor time this thread has used since start(): the work a
// piece of code does, which other programs on a loaded machine do not
// stretch the way they stretch the time on the wall. Bounds on how long
// something takes are checked against this clock.
class ThreadCpuClock {
public:
    ThreadCpuClock() { start(); }
    void start() { startNs_ = now(); }
    qint64 elapsed() const { return (now() - startNs_) / 1'000'000; }

private:
    static qint64 now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    qint64 startNs_ = 0;
};

// Runs a timed step again, up to `tries` times in all, until it keeps within
// its bounds; true when one run did. Work that holds a thread up costs as
// much every time it runs, while a moment the machine took the processor away
// (a virtual machine's host can charge that moment to the running thread, on
// either clock) seldom comes back on the next run.
template <typename TimedStep>
bool withinBoundsOnSomeRun(TimedStep&& step, int tries = 3)
{
    for (int run = 0; run < tries; ++run)
        if (step())
            return true;
    return false;
}

} // namespace qev::test
