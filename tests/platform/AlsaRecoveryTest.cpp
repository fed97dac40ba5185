#include "platform/AlsaRecovery.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cerrno>

using namespace qev;
using Result = AlsaRecovery::Result;

namespace {

// A device's answers to resume, one per call (the last one repeats), and a
// count of the prepares it was asked for.
struct Device {
    std::vector<int> resumeAnswers;
    int prepareAnswer = 0;
    int resumes = 0;
    int prepares = 0;

    Result step(AlsaRecovery& recovery, int error)
    {
        return recovery.recover(
            error,
            [this] {
                const size_t i = std::min(size_t(resumes), resumeAnswers.size() - 1);
                ++resumes;
                return resumeAnswers[i];
            },
            [this] {
                ++prepares;
                return prepareAnswer;
            });
    }
};

TEST(AlsaRecovery, ASlowWakeNeverHoldsTheThreadAndIsGivenUpAfterItsLimit)
{
    AlsaRecovery recovery(300);
    Device device{{-EAGAIN}};
    QElapsedTimer clock;
    clock.start();
    qint64 longestStep = 0;
    Result r = Result::Later;
    int steps = 0;
    while (r == Result::Later && clock.elapsed() < 5000) {
        QElapsedTimer one;
        one.start();
        r = device.step(recovery, -ESTRPIPE);
        longestStep = std::max(longestStep, one.elapsed());
        ++steps;
        if (r == Result::Later) {
            EXPECT_TRUE(recovery.waking());
            EXPECT_EQ(device.prepares, 0);
            waitUntil([] { return false; }, 20); // the caller's next tick
        }
    }
    EXPECT_EQ(r, Result::Prepared) << "a device that does not wake starts afresh";
    EXPECT_EQ(device.prepares, 1);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_GT(steps, 3);
    EXPECT_LT(longestStep, 100) << "no step sleeps";
    EXPECT_FALSE(recovery.waking());

    // The next suspend has its own limit: this time the device wakes.
    device = Device{{-EAGAIN, -EAGAIN, 0}};
    EXPECT_EQ(device.step(recovery, -ESTRPIPE), Result::Later);
    EXPECT_EQ(device.step(recovery, -ESTRPIPE), Result::Later);
    EXPECT_EQ(device.step(recovery, -ESTRPIPE), Result::Resumed);
    EXPECT_EQ(device.prepares, 0);
    EXPECT_FALSE(recovery.waking());
}

TEST(AlsaRecovery, AWakeEndedByAResetOrCloseLeavesTheNextSuspendItsWholeLimit)
{
    AlsaRecovery recovery(300);
    Device device{{-EAGAIN}};
    EXPECT_EQ(device.step(recovery, -ESTRPIPE), Result::Later);
    // The device is reset or closed while it wakes, and stays in use long
    // past that wake's limit.
    recovery.reset();
    EXPECT_FALSE(recovery.waking());
    waitUntil([] { return false; }, 400);
    // The next suspend waits for the device again rather than giving up at once.
    EXPECT_EQ(device.step(recovery, -ESTRPIPE), Result::Later);
    EXPECT_EQ(device.prepares, 0);
    EXPECT_TRUE(recovery.waking());
}

TEST(AlsaRecovery, EachErrorGetsItsOwnWayBack)
{
    struct Case {
        const char* name;
        int error;
        std::vector<int> resumeAnswers;
        int prepareAnswer;
        Result result;
        int prepares;
    };
    const Case cases[] = {
        {"ran dry", -EPIPE, {0}, 0, Result::Prepared, 1},
        {"ran dry, cannot prepare", -EPIPE, {0}, -EBADFD, Result::Failed, 1},
        {"woke at once", -ESTRPIPE, {0}, 0, Result::Resumed, 0},
        {"cannot resume", -ESTRPIPE, {-ENOSYS}, 0, Result::Prepared, 1},
        {"cannot resume nor prepare", -ESTRPIPE, {-ENOSYS}, -ENODEV, Result::Failed, 1},
        {"interrupted", -EINTR, {0}, 0, Result::Resumed, 0},
        {"gone", -ENODEV, {0}, 0, Result::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaRecovery recovery;
        Device device{c.resumeAnswers, c.prepareAnswer};
        EXPECT_EQ(device.step(recovery, c.error), c.result);
        EXPECT_EQ(device.prepares, c.prepares);
        EXPECT_FALSE(recovery.waking());
    }
}

} // namespace
