#pragma once

#include "support/ThreadCpuClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <string>

namespace qev::test {

// The longest time the user-interface thread went without running a timer,
// and the most processor time it spent in one such gap. A busy machine makes
// any gap longer; the processor time is what the station's own work took.
class StallMeter {
public:
    StallMeter()
    {
        QObject::connect(&ticks_, &QTimer::timeout, [this] { tick(); });
        since_.start();
        ticks_.start(20);
    }

    // The longest gap, and the most work in one gap, in milliseconds.
    qint64 longest() const { return std::max(longest_, since_.elapsed()); }
    qint64 busiest() const { return std::max(busiest_, busy_.elapsed()); }

    // No stretch of work holds up the user-interface thread for more than a
    // fraction of a second (`mostWorkMs`); nor does any wait, which takes no
    // processor time (a busy machine may stretch a gap, but not to the
    // seconds of a frozen station).
    bool withinBounds(qint64 mostWorkMs = 1000) const { return busiest() < mostWorkMs && longest() < 5000; }

    std::string figures() const
    {
        return "longest gap " + std::to_string(longest()) + " ms, most work in a gap " + std::to_string(busiest()) +
               " ms";
    }

private:
    void tick()
    {
        longest_ = std::max(longest_, since_.restart());
        busiest_ = std::max(busiest_, busy_.elapsed());
        busy_.start();
    }

    QTimer ticks_;
    QElapsedTimer since_;
    ThreadCpuClock busy_;
    qint64 longest_ = 0;
    qint64 busiest_ = 0;
};

} // namespace qev::test
