#include "platform/VbTimer.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

using namespace qev;

namespace {

qint64 threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace

TEST(Wait, EndsWhenDoneOrAtItsDeadline)
{
    struct Case {
        const char* name;
        int setAfterMs; // -1: the flag is never set
        int timeoutMs;
        bool result;
        qint64 minMs;
        qint64 maxMs;
    };
    const Case cases[] = {
        // The upper bounds sit far above the normal durations, which a busy
        // machine stretches, and far below a wait that missed its end.
        {"flag set by a later event", 50, 20000, true, 40, 10000},
        {"flag never set", -1, 150, false, 150, 5000},
        {"no time at all", -1, 0, false, 0, 2000},
        {"already done", 0, 0, true, 0, 2000},
    };
    for (const Case& c : cases) {
        bool flag = c.setAfterMs == 0;
        QObject context;
        if (c.setAfterMs > 0)
            QTimer::singleShot(c.setAfterMs, &context, [&] { flag = true; });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(waitUntil([&] { return flag; }, c.timeoutMs), c.result) << c.name;
        EXPECT_GE(clock.elapsed(), c.minMs) << c.name;
        EXPECT_LT(clock.elapsed(), c.maxMs) << c.name;
    }
}

TEST(Wait, WithoutALimitItEndsOnATimerSetFlag)
{
    // The common shape of an answer wait: a one-shot timer sets TimedOut.
    VbTimer timeOutDetector(80);
    bool timedOut = false;
    QObject::connect(&timeOutDetector, &VbTimer::fired, &timeOutDetector, [&] {
        timeOutDetector.setEnabled(false);
        timedOut = true;
    });
    timeOutDetector.setEnabled(true);
    bool answered = false;
    EXPECT_TRUE(waitUntil([&] { return answered || timedOut; }));
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(answered);
}

TEST(Wait, BlocksOnEventsInsteadOfSpinning)
{
    // A steady trickle of events too, so a wait that spun between them would show.
    QTimer tick;
    tick.start(20);
    const qint64 cpuBefore = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(waitUntil([] { return false; }, 300));
    const qint64 wall = clock.elapsed();
    const qint64 cpu = threadCpuMs() - cpuBefore;
    EXPECT_GE(wall, 300);
    EXPECT_LT(cpu, wall / 4) << "cpu " << cpu << " ms over " << wall << " ms";
}

TEST(Wait, NestedWaitsKeepTheirOwnDeadlines)
{
    struct Case {
        const char* name;
        int outerTimeout;
        int innerTimeout;
        int innerFlagAfter; // from the start of the outer wait
        int outerFlagAfter; // -1: never
        bool innerResult;
        bool outerResult;
    };
    const Case cases[] = {
        // The outer deadline passes while the inner wait runs: the inner one goes
        // on to its own end, then the outer one ends at once, well before
        // another outer time limit would have passed.
        {"inner outlives outer", 1000, 20000, 3000, -1, true, false},
        // The inner wait times out; the outer one keeps waiting for its flag.
        {"inner times out first", 2000, 100, -1, 400, false, true},
    };
    for (const Case& c : cases) {
        QObject context;
        bool innerFlag = false;
        bool outerFlag = false;
        bool innerResult = !c.innerResult;
        qint64 innerEnded = -1;
        // Started before the timers are, so a pause of the machine in
        // between cannot make them look early. The flags' timers are precise:
        // a coarse timer of two seconds or more may fire 5 % early.
        QElapsedTimer clock;
        clock.start();
        if (c.innerFlagAfter > 0)
            QTimer::singleShot(c.innerFlagAfter, Qt::PreciseTimer, &context, [&] { innerFlag = true; });
        if (c.outerFlagAfter > 0)
            QTimer::singleShot(c.outerFlagAfter, Qt::PreciseTimer, &context, [&] { outerFlag = true; });
        QTimer::singleShot(20, &context, [&] {
            innerResult = waitUntil([&] { return innerFlag; }, c.innerTimeout);
            innerEnded = clock.elapsed();
        });
        const bool outerResult = waitUntil([&] { return outerFlag; }, c.outerTimeout);
        const qint64 outerEnded = clock.elapsed();

        EXPECT_EQ(innerResult, c.innerResult) << c.name;
        EXPECT_EQ(outerResult, c.outerResult) << c.name;
        ASSERT_GE(innerEnded, 0) << c.name;
        if (c.innerResult)
            EXPECT_GE(innerEnded, c.innerFlagAfter) << c.name;
        else
            EXPECT_GE(innerEnded, 20 + c.innerTimeout) << c.name;
        if (c.outerResult)
            EXPECT_GE(outerEnded, c.outerFlagAfter) << c.name;
        else
            EXPECT_LT(outerEnded - innerEnded, c.outerTimeout / 2) << c.name << ": outer wait overran after the inner one";
    }
}

TEST(Wait, DoEventsRunsWhatIsPendingWithoutBlocking)
{
    QObject context;
    bool ran = false;
    QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    doEvents();
    EXPECT_TRUE(ran);
    doEvents(); // nothing pending
    EXPECT_LT(clock.elapsed(), 2000) << "it never waits for an event to come";
}
