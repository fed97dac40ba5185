#pragma once

#include "support/ThreadCpuClock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace qev::test {

// Counts the times this thread was held up by the machine while it was meant
// to run its events: gaps of at least `gapMs` between the ticks of a 10 ms
// timer in which the thread itself did little work. A loaded machine does
// that; a handler that blocks the thread does not count, as it works. Sound
// fed from the event loop into a card's short buffer runs dry in such a gap
// without any fault of the program's.
class HoldUpWatch {
public:
    explicit HoldUpWatch(int gapMs) : gapMs_(gapMs)
    {
        wall_.start();
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 wall = wall_.elapsed();
            const qint64 cpu = cpu_.elapsed();
            if (wall - lastWall_ >= gapMs_ && (cpu - lastCpu_) * 2 < wall - lastWall_)
                ++holdUps_;
            lastWall_ = wall;
            lastCpu_ = cpu;
        });
        tick_.start(10);
    }

    int holdUps() const { return holdUps_; }

private:
    int gapMs_;
    QTimer tick_;
    QElapsedTimer wall_;
    ThreadCpuClock cpu_;
    qint64 lastWall_ = 0;
    qint64 lastCpu_ = 0;
    int holdUps_ = 0;
};

} // namespace qev::test
