#include "platform/PortCheck.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

using namespace qev;
using namespace Qt::StringLiterals;

TEST(PortCheck, ReadsTheKernelsTableByAddressPortAndState)
{
    // 10.213.13.2 is 020DD50A in the kernel's memory order; 5213 is 145D.
    const QByteArray header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
    const auto line = [](const char* local, const char* state) {
        return QByteArray("   0: ") + local + " 010DD50A:1466 " + state + " 00000000:00000000 00:00000000 00000000 0\n";
    };
    struct Case {
        const char* name;
        QByteArray rows;
        bool live;
        bool any;
    };
    const Case cases[] = {
        {"empty table", {}, false, false},
        {"connected", line("020DD50A:145D", "01"), true, true},
        {"listening on every address", line("00000000:145D", "0A"), true, true},
        {"waiting out its close", line("020DD50A:145D", "06"), false, true},
        {"close wait still counts", line("020DD50A:145D", "08"), true, true},
        {"other port", line("020DD50A:145E", "01"), false, false},
        {"other address", line("010DD50A:145D", "01"), false, false},
        {"time wait then connected", line("020DD50A:145D", "06") + line("020DD50A:145D", "01"), true, true},
        {"garbage", QByteArray("   0: zz:yy xx 01\nshort\n"), false, false},
    };
    for (const Case& c : cases) {
        bool any = true;
        EXPECT_EQ(tcpTableShowsLiveSocket(header + c.rows, QHostAddress(u"10.213.13.2"_s), 5213, any), c.live) << c.name;
        EXPECT_EQ(any, c.any) << c.name;
    }
}

TEST(PortCheck, SeesListeningBoundAndConnectedHoldersButNotAFreePort)
{
    const QHostAddress local(u"127.0.0.1"_s);
    EXPECT_FALSE(tcpPortHeld(local, 5213));

    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(local, 5213));
        EXPECT_TRUE(tcpPortHeld(local, 5213));
    }
    EXPECT_FALSE(tcpPortHeld(local, 5213));

    {
        // Another copy of the client: bound with address reuse, not connected.
        QTcpSocket other;
        ASSERT_TRUE(other.bind(local, 5213, QAbstractSocket::ReuseAddressHint));
        EXPECT_TRUE(tcpPortHeld(local, 5213));
    }
    EXPECT_FALSE(tcpPortHeld(local, 5213));
    // An address this PC does not have is left to the bind to report.
    EXPECT_FALSE(tcpPortHeld(QHostAddress(u"192.0.2.1"_s), 5213));
}
