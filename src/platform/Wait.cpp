/*
 * Runs nested event loops under a WaitScope. waitUntil blocks in processEvents until its predicate
 * holds or its deadline passes, and doEvents runs the pending events once. The predicate is
 * checked before any scope is entered, so a condition that already holds returns at once.
 */
#include "platform/Wait.h"

#include "platform/WaitScope.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace qev {

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    const WaitScope wait;
    const bool limited = timeoutMs >= 0;
    const QDeadlineTimer deadline(limited ? qint64(timeoutMs) : qint64(-1), Qt::PreciseTimer);
    // Wakes the blocked event loop at the deadline even when nothing else happens.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        if (limited) {
            if (deadline.hasExpired())
                break;
            if (!wake.isActive())
                wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // Checked again, so a condition met in the last pass counts even after the deadline.
    return done();
}

void doEvents()
{
    const WaitScope wait;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qev
