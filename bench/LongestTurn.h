#pragma once

#include "support/ThreadCpuClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <functional>

namespace qev::bench {

// The longest one turn of the event loop took, in milliseconds: on the wall
// clock, what the user waits for an answer, and in this thread's processor
// time, the work of the turn, which a loaded machine does not stretch.
struct LongestTurn {
    double wallMs = 0;
    double cpuMs = 0;

    // One turn: `turn` timed on both clocks.
    void time(const std::function<void()>& turn)
    {
        QElapsedTimer wall;
        test::ThreadCpuClock cpu;
        wall.start();
        turn();
        wallMs = std::max(wallMs, double(wall.nsecsElapsed()) / 1e6);
        cpuMs = std::max(cpuMs, double(cpu.elapsed()));
    }

    // Turns the event loop until `settled` answers true.
    template <typename Settled>
    void until(Settled&& settled)
    {
        while (!settled())
            time([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
    }

    void add(const LongestTurn& other)
    {
        wallMs = std::max(wallMs, other.wallMs);
        cpuMs = std::max(cpuMs, other.cpuMs);
    }
};

template <typename Settled>
LongestTurn longestTurnUntil(Settled&& settled)
{
    LongestTurn longest;
    longest.until(std::forward<Settled>(settled));
    return longest;
}

} // namespace qev::bench
