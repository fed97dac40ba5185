/*
 * Tests when a VbTimer fires. FireLog stamps each fired signal with the milliseconds since the log
 * was made. Timers fire only while a test runs events inside pause or waitUntil. The cases pin
 * down when counting starts and restarts, that interval 0 keeps the timer enabled but silent, that
 * a disabled timer drops a tick already due, and that a handler which waits is not re-entered.
 */
#include "platform/VbTimer.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <thread>

using namespace qev;

namespace {

void pause(int ms)
{
    // A condition that never holds turns waitUntil into a plain wait of ms milliseconds that still
    // runs events.
    waitUntil([] { return false; }, ms);
}

// Records when a timer fires, in ms since the clock was started.
struct FireLog {
    QElapsedTimer clock;
    std::vector<qint64> at;

    explicit FireLog(VbTimer& timer)
    {
        QObject::connect(&timer, &VbTimer::fired, &timer, [this] { at.push_back(clock.elapsed()); });
        // The clock starts with the log, so stamps count from just before the test enables the
        // timer.
        clock.start();
    }
    bool waitFirst(int ms)
    {
        return waitUntil([this] { return !at.empty(); }, ms);
    }
};

} // namespace

TEST(VbTimer, ANewTimerIsDisabledAndFiresPeriodicallyOnceEnabled)
{
    VbTimer timer(30);
    FireLog log(timer);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.interval(), 30);
    pause(100);
    EXPECT_TRUE(log.at.empty());

    timer.setEnabled(true);
    EXPECT_TRUE(timer.enabled());
    EXPECT_TRUE(waitUntil([&] { return log.at.size() >= 3; }, 10000));

    timer.setEnabled(false);
    const size_t fired = log.at.size();
    pause(100);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(log.at.size(), fired);
}

TEST(VbTimer, EnablingAnEnabledTimerKeepsItsCount)
{
    VbTimer timer(300);
    FireLog log(timer);
    timer.setEnabled(true);
    pause(150);
    timer.setEnabled(true);
    ASSERT_TRUE(log.waitFirst(2000));
    // The timer is enabled at 0 and again at 150. A first tick at 300 or later but before 420
    // shows the count ran on from the first enable. A restart would put it near 450.
    EXPECT_GE(log.at.front(), 300);
    EXPECT_LT(log.at.front(), 420) << "enabling again restarted the count";
}

// Each of these restarts the count of a running timer: the first tick comes a
// full interval after the change, not at the original time.
TEST(VbTimer, RestartingChangesStartAFreshCount)
{
    struct Case {
        const char* name;
        void (*change)(VbTimer&);
    };
    const Case cases[] = {
        {"disable then enable", [](VbTimer& t) { t.setEnabled(false); t.setEnabled(true); }},
        {"set the same interval", [](VbTimer& t) { t.setInterval(200); }},
    };
    for (const Case& c : cases) {
        VbTimer timer(200);
        FireLog log(timer);
        timer.setEnabled(true);
        pause(120);
        c.change(timer);
        ASSERT_TRUE(log.waitFirst(2000)) << c.name;
        // The change comes about 120 ms into a 200 ms interval. A fresh count puts the first tick
        // at 320 or later, where the original count would give about 200.
        EXPECT_GE(log.at.front(), 320) << c.name;
        EXPECT_TRUE(timer.enabled()) << c.name;
    }
}

TEST(VbTimer, SettingTheIntervalOfADisabledTimerDoesNotStartIt)
{
    VbTimer timer;
    FireLog log(timer);
    timer.setInterval(20);
    pause(100);
    EXPECT_FALSE(timer.enabled());
    EXPECT_TRUE(log.at.empty());
}

TEST(VbTimer, IntervalZeroNeverFiresButStaysEnabled)
{
    VbTimer timer(20);
    FireLog log(timer);
    timer.setEnabled(true);
    timer.setInterval(0);
    pause(120);
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval(), 0);
    EXPECT_TRUE(log.at.empty());

    // Firing resumes without another setEnabled, since the timer stayed enabled through interval
    // 0.
    timer.setInterval(20);
    EXPECT_TRUE(log.waitFirst(2000));
}

TEST(VbTimer, AHandlerThatDisablesTheTimerMakesItAOneShot)
{
    VbTimer timer(20);
    int fired = 0;
    QObject::connect(&timer, &VbTimer::fired, &timer, [&] {
        ++fired;
        timer.setEnabled(false);
    });
    timer.setEnabled(true);
    pause(200);
    EXPECT_EQ(fired, 1);
}

TEST(VbTimer, ATickAlreadyDueIsDroppedWhenTheTimerIsDisabled)
{
    // Both timers are overdue when events next run; whichever fires first
    // disables the other, which must then stay silent.
    VbTimer first(10);
    VbTimer second(10);
    int fired = 0;
    QObject::connect(&first, &VbTimer::fired, &first, [&] { ++fired; first.setEnabled(false); second.setEnabled(false); });
    QObject::connect(&second, &VbTimer::fired, &second, [&] { ++fired; first.setEnabled(false); second.setEnabled(false); });
    first.setEnabled(true);
    second.setEnabled(true);
    // Blocking the thread without running events lets both 10 ms ticks come due before the wait
    // below processes either.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pause(100);
    EXPECT_EQ(fired, 1);
}

TEST(VbTimer, AHandlerWaitingInsideItselfIsNotReentered)
{
    VbTimer timer(10);
    int depth = 0;
    int deepest = 0;
    int fired = 0;
    QObject::connect(&timer, &VbTimer::fired, &timer, [&] {
        ++fired;
        deepest = std::max(deepest, ++depth);
        // Only the first firing waits. Ticks due during its 100 ms must not re-enter the handler,
        // so deepest stays 1 while later firings still arrive.
        if (fired == 1)
            pause(100);
        --depth;
    });
    timer.setEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return fired >= 3; }, 10000));
    timer.setEnabled(false);
    EXPECT_EQ(deepest, 1);
}
