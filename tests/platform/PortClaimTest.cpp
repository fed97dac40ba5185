#include "platform/PortClaim.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

const QHostAddress kStation(u"10.213.13.2"_s);

TEST(PortClaim, OneHolderPerAddressAndPortUntilItLetsGo)
{
    PortClaim first;
    ASSERT_TRUE(first.take(kStation, 5213));
    EXPECT_TRUE(first.holds(kStation, 5213));
    EXPECT_TRUE(first.take(kStation, 5213)) << "taking its own claim again";

    bool failed = true;
    PortClaim second;
    EXPECT_FALSE(second.take(kStation, 5213, &failed));
    EXPECT_FALSE(failed) << "held by another is no failure of the system";
    EXPECT_FALSE(second.held());
    // Another port or another address is another claim.
    EXPECT_TRUE(second.take(kStation, 5214));
    PortClaim third;
    EXPECT_TRUE(third.take(QHostAddress(u"10.213.13.3"_s), 5213));

    // Moving to a new claim gives up the old one.
    ASSERT_TRUE(first.take(kStation, 5215));
    EXPECT_FALSE(first.holds(kStation, 5213));
    EXPECT_TRUE(third.take(kStation, 5213));
    third.release();
    {
        PortClaim gone;
        EXPECT_TRUE(gone.take(kStation, 5213));
    }
    EXPECT_TRUE(second.take(kStation, 5213)) << "a holder that went gave its claim up";
}

// A program the client starts (the stream player) may outlive it; it must not
// keep the next run from starting.
TEST(PortClaim, AStartedProgramDoesNotInheritTheClaim)
{
    auto claim = std::make_unique<PortClaim>();
    ASSERT_TRUE(claim->take(kStation, 5213));
    QProcess child;
    child.start(u"sleep"_s, {u"30"_s});
    ASSERT_TRUE(child.waitForStarted(5000));

    claim.reset();
    PortClaim next;
    EXPECT_TRUE(next.take(kStation, 5213));

    child.kill();
    child.waitForFinished(5000);
}

} // namespace
