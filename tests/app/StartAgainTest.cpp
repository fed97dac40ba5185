// The user closes the station and starts it again at once. Whatever state the
// server left the old link in (a server slow to close that keeps its end open,
// or one that can no longer be reached), what the closed copy left behind
// does not hold the port: the new copy starts, binds port 5213 and joins. A
// copy started beside a running one is still refused.
#include "app/JoiningStation.h"

#include "platform/PortCheck.h"
#include "platform/Wait.h"

#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::FakeServer;
using test::RecordingStation;

constexpr int kFinWait1 = 4;
constexpr int kFinWait2 = 5;

// The states of what closed links left behind on the station's port 5213.
QList<int> leftoverStates()
{
    QFile file(u"/proc/net/tcp"_s);
    QList<int> states;
    if (!file.open(QIODevice::ReadOnly))
        return states;
    bool ok = false;
    const quint32 station = FakeServer::stationAddress().toIPv4Address(&ok);
    for (const TcpTableRow& row : parseTcpTable(file.readAll()))
        if (row.localAddress == station && row.localPort == 5213 && row.inode == 0)
            states.append(row.state);
    return states;
}

// The server's end of the test network taken away: its veth end down and its
// address gone, so nothing the station sends reaches the server any more. Put
// back when this goes. Only this test's own namespace is touched.
class ServerOutOfReach {
public:
    ServerOutOfReach()
    {
        for (const QNetworkInterface& end : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry& entry : end.addressEntries())
                if (entry.ip() == FakeServer::address()) {
                    end_ = end.name();
                    address_ = entry.ip().toString() + u'/' + QString::number(entry.prefixLength());
                }
        taken_ = !end_.isEmpty() && ip({u"link"_s, u"set"_s, end_, u"down"_s})
                 && ip({u"addr"_s, u"del"_s, address_, u"dev"_s, end_});
    }
    ~ServerOutOfReach()
    {
        if (end_.isEmpty())
            return;
        ip({u"addr"_s, u"add"_s, address_, u"dev"_s, end_});
        ip({u"link"_s, u"set"_s, end_, u"up"_s});
    }
    bool taken() const { return taken_; }

private:
    static bool ip(const QStringList& arguments)
    {
        QString program = QStandardPaths::findExecutable(u"ip"_s);
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(u"ip"_s, {u"/usr/sbin"_s, u"/sbin"_s});
        return !program.isEmpty() && QProcess::execute(program, arguments) == 0;
    }

    QString end_;
    QString address_;
    bool taken_ = false;
};

class StartAgain : public test::JoiningStation {
protected:
    // The user closes the joined station and confirms leaving the server.
    void exitFirstCopy()
    {
        outside().boxes.answers = {BoxAnswer::Yes};
        s().client.Main().close();
        ASSERT_TRUE(s().client.hasEnded());
        station.reset();
    }

    // A new copy as the user starts it: it must come up without a word.
    std::unique_ptr<RecordingStation> startedAgain()
    {
        std::unique_ptr<RecordingStation> next = makeStation();
        EXPECT_TRUE(start(*next));
        EXPECT_TRUE(next->outside.boxes.shown.empty())
            << next->outside.boxes.shown.front().title.toStdString() << ": "
            << next->outside.boxes.shown.front().text.toStdString();
        EXPECT_EQ((*next)->client.WS1.localPort(), 5213);
        return next;
    }

    static void expectRefused(RecordingStation& copy)
    {
        EXPECT_FALSE(start(copy));
        EXPECT_TRUE(copy->client.hasEnded());
        ASSERT_EQ(copy.outside.boxes.shown.size(), 1u);
        EXPECT_EQ(copy.outside.boxes.shown[0].title, u"Program Already Running"_s);
    }
};

TEST_F(StartAgain, AfterAnExitWhileTheServerKeepsItsEndOpenTheNextCopyStartsAndJoinsAtOnce)
{
    ASSERT_TRUE(start(*station));
    server.keepEndsOpen();
    joined("FULL");
    connectAsDana();
    ASSERT_TRUE(waitUntil([&] { return serverReceived("DATAREQ"); }, 15000)) << server.failure().toStdString();
    const int firstRunsConnections = server.connectionCount();

    exitFirstCopy();
    ASSERT_TRUE(waitUntil([] { return leftoverStates().contains(kFinWait2); }, 5000)) << "the fixture left no link behind";

    std::unique_ptr<RecordingStation> second = startedAgain();
    // While the new copy runs, only bound, beside the old copy's leftovers,
    // a third is refused.
    {
        std::unique_ptr<RecordingStation> third = makeStation();
        expectRefused(*third);
    }

    // The new copy's links use the same ports as the old copy's, which the
    // server still holds.
    joined("FULL", 1);
    connectAsDana(*second);
    EXPECT_TRUE(waitUntil([&] { return serverReceived("DATAREQ", firstRunsConnections); }, 15000))
        << server.failure().toStdString();
    EXPECT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    EXPECT_EQ((*second)->client.shell.AccessLevel, 3);

    std::unique_ptr<RecordingStation> third = makeStation();
    expectRefused(*third);
    EXPECT_FALSE((*second)->client.hasEnded());
}

TEST_F(StartAgain, AfterAnExitFromAServerThatCanNoLongerBeReachedTheNextCopyStarts)
{
    ASSERT_TRUE(start(*station));
    joined("FULL");
    connectAsDana();
    ASSERT_TRUE(waitUntil([&] { return serverReceived("DATAREQ"); }, 15000)) << server.failure().toStdString();

    ServerOutOfReach gone;
    ASSERT_TRUE(gone.taken());
    exitFirstCopy();
    ASSERT_TRUE(waitUntil([] { return leftoverStates().contains(kFinWait1); }, 5000)) << "the fixture left no link behind";

    std::unique_ptr<RecordingStation> second = startedAgain();
    EXPECT_FALSE((*second)->client.hasEnded());
}

} // namespace
} // namespace qev
