#include "platform/PortCheck.h"

#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kHeader = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
                           "inode\n";

// One row as the kernel prints it; 10.213.13.2 is 020DD50A in its memory
// order, 5213 is 145D.
QByteArray row(const char* local, const char* state, const char* inode)
{
    return QByteArray("   0: ") + local + " 010DD50A:1467 " + state + " 00000000:00000000 00:00000000 00000000     0 "
           + "       0 " + inode + " 1 0000000000000000 20 4 30 10 -1\n";
}

TcpPortUse useOf(const QByteArray& rows)
{
    return tcpPortUse(parseTcpTable(kHeader + rows), QHostAddress(u"10.213.13.2"_s), 5213);
}

// The states a closed copy can leave behind, and the same states while a
// running program still has the socket open.
TEST(PortCheck, OnlyASocketSomeProgramStillOwnsHoldsThePort)
{
    using U = TcpPortUse;
    struct Case {
        const char* name;
        QByteArray rows;
        U use;
    };
    const Case cases[] = {
        {"empty table", {}, U::None},
        {"connected", row("020DD50A:145D", "01", "48213"), U::Owned},
        {"connecting", row("020DD50A:145D", "02", "48213"), U::Owned},
        {"listening on every address", row("00000000:145D", "0A", "48213"), U::Owned},
        {"server closed, program has not yet", row("020DD50A:145D", "08", "48213"), U::Owned},
        {"half closed, still open in its program", row("020DD50A:145D", "05", "48213"), U::Owned},
        {"left behind: server unreachable", row("020DD50A:145D", "04", "0"), U::LeftoversOnly},
        {"left behind: server keeps its end open", row("020DD50A:145D", "05", "0"), U::LeftoversOnly},
        {"left behind: waiting out its close", row("020DD50A:145D", "06", "0"), U::LeftoversOnly},
        {"left behind: closing both ways", row("020DD50A:145D", "0B", "0"), U::LeftoversOnly},
        {"left behind: last ack", row("020DD50A:145D", "09", "0"), U::LeftoversOnly},
        {"leftovers then a live one",
         row("020DD50A:145D", "05", "0") + row("020DD50A:145D", "04", "0") + row("020DD50A:145D", "01", "7"),
         U::Owned},
        {"other port", row("020DD50A:145E", "01", "48213"), U::None},
        {"other address", row("010DD50A:145D", "01", "48213"), U::None},
        {"rows cut short or garbled",
         QByteArray("   0: 020DD50A:145D 010DD50A:1467 01\n   1: zz:yy xx 01 a b c d e f g\n")
             + row("020DD50A:145D", "01", "x1"),
         U::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(useOf(c.rows), c.use) << c.name;
}

TEST(PortCheck, SeesListeningAndBoundHoldersButNotAFreePort)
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
        // Another program's socket, bound with address reuse, not connected.
        QTcpSocket other;
        ASSERT_TRUE(other.bind(local, 5213, QAbstractSocket::ReuseAddressHint));
        EXPECT_TRUE(tcpPortHeld(local, 5213));
    }
    EXPECT_FALSE(tcpPortHeld(local, 5213));
    // An address this PC does not have is left to the bind to report.
    EXPECT_FALSE(tcpPortHeld(QHostAddress(u"192.0.2.1"_s), 5213));
}

// A voice line is up once the process's table shows a connection with the
// peer established on one of the ports it may use; listening is not enough,
// nor a connection with another address or on another port.
TEST(PortCheck, AConnectionWithThePeerIsSeenOnlyOnceEstablishedInTheRange)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QHostAddress local(u"127.0.0.1"_s);
    QTcpServer server;
    ASSERT_TRUE(server.listen(local, 5360));
    EXPECT_FALSE(tcpConnectedWith(self, local, 5352, 5365)) << "listening only";

    QTcpSocket link;
    ASSERT_TRUE(link.bind(QHostAddress(u"127.0.0.2"_s), 0));
    link.connectToHost(local, 5360);
    ASSERT_TRUE(link.waitForConnected(5000));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 5000));
    const QHostAddress peer(u"127.0.0.2"_s);
    EXPECT_TRUE(tcpConnectedWith(self, peer, 5352, 5365));
    EXPECT_FALSE(tcpConnectedWith(self, QHostAddress(u"127.0.0.3"_s), 5352, 5365)) << "another peer";
    EXPECT_FALSE(tcpConnectedWith(self, peer, 5352, 5359)) << "another port";
    EXPECT_FALSE(tcpConnectedWith(0, peer, 5352, 5365)) << "no process";
}

// A peer that is slow to close keeps its end open after this end's program
// closed the link: the kernel keeps this end, owned by nobody, for a minute.
TEST(PortCheck, ALinkItsProgramClosedNoLongerHoldsThePortWhileThePeerKeepsItsEnd)
{
    const QHostAddress local(u"127.0.0.1"_s);
    // The peer, outside the event loop, so nothing closes its end for it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t size = sizeof at;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);

    auto link = std::make_unique<QTcpSocket>();
    ASSERT_TRUE(link->bind(local, 5213, QAbstractSocket::ReuseAddressHint));
    link->connectToHost(local, ntohs(at.sin_port));
    ASSERT_TRUE(link->waitForConnected(5000));
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(tcpPortHeld(local, 5213));

    link->disconnectFromHost();
    link.reset();
    const auto leftBehind = [&] {
        QFile table(u"/proc/net/tcp"_s);
        return table.open(QIODevice::ReadOnly)
               && tcpPortUse(parseTcpTable(table.readAll()), local, 5213) == TcpPortUse::LeftoversOnly;
    };
    ASSERT_TRUE(waitUntil(leftBehind, 5000));
    EXPECT_FALSE(tcpPortHeld(local, 5213));
    QTcpSocket next;
    EXPECT_TRUE(next.bind(local, 5213, QAbstractSocket::ReuseAddressHint)) << next.errorString().toStdString();

    ::close(peer);
    ::close(listener);
}

} // namespace
