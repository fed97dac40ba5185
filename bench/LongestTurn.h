#pragma once

#include "support/ThreadCpuClock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace qev::bench {

// Turns the event loop until `settled` answers true; the most processor time
// one turn took, in milliseconds: the longest the user waits for an answer
// while rich text goes in in steps.
template <typename Settled>
double longestTurnUntil(Settled&& settled)
{
    qint64 longest = 0;
    test::ThreadCpuClock turn;
    while (!settled()) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, turn.elapsed());
    }
    return double(longest);
}

} // namespace qev::bench
