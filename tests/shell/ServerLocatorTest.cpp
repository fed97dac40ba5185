#include "LocatorDatagrams.h"

#include "shell/ClientLocator.h"
#include "support/LinkedHost.h"
#include "support/OtherNetwork.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QString kCaption = u"VORN Tessivane Qevarin - v6.61           My IP: 10.213.13.2"_s;

// What a server in the test namespace hears on the probe port: every
// datagram with the time it came.
class ProbeListener : public QObject {
public:
    struct Heard {
        QNetworkDatagram datagram;
        qint64 atMs;
    };
    std::vector<Heard> heard;
    QElapsedTimer clock;

    ProbeListener()
    {
        clock.start();
        // Bound to every address, as a server must be to hear a broadcast.
        EXPECT_TRUE(socket_.bind(QHostAddress(QHostAddress::AnyIPv4), ServerLocator::kServerPort,
                                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] {
            while (socket_.hasPendingDatagrams())
                heard.push_back({socket_.receiveDatagram(), clock.elapsed()});
        });
    }

    bool waitForProbes(size_t count, int timeoutMs)
    {
        return waitUntil([&] { return heard.size() >= count; }, timeoutMs);
    }

private:
    QUdpSocket socket_;
};

class Locator : public ClientFixture {
protected:
    std::unique_ptr<ClientLocator> attached;

    void SetUp() override
    {
        ClientFixture::SetUp();
        // The station adapter under the index the namespace really gave it,
        // so the probe leaves through it.
        adapters.adapters[1].Index = interfaceIndexOf(kStation);
        ASSERT_GT(adapters.adapters[1].Index, 0);
        attached = std::make_unique<ClientLocator>(*client);
    }

    void TearDown() override
    {
        attached.reset();
        ClientFixture::TearDown();
    }

    ServerLocator& locator() { return attached->locator; }

    // The client as start-up leaves it, without the two seconds of start-up.
    void chooseStationAdapter()
    {
        ASSERT_TRUE(client->shell.Adapters.LoadAdapters(adapters));
        client->shell.SelectedAdapter = client->shell.Adapters.Adapters[1];
        client->Main().setWindowTitle(kCaption);
    }

    bool listening() { return locator().WSUDP.state() == QAbstractSocket::BoundState; }
};

} // namespace

TEST_F(Locator, StartUpSendsTheProbeFromTheChosenAdapterToTheBroadcastAddress)
{
    ProbeListener server;
    clickSplashAway();
    ASSERT_TRUE(client->start());
    ASSERT_TRUE(server.waitForProbes(1, 10000));

    const QNetworkDatagram probe = server.heard.front().datagram;
    EXPECT_EQ(probe.data(), QByteArray(" "));
    EXPECT_EQ(probe.senderAddress(), QHostAddress(kStation));
    EXPECT_EQ(probe.senderPort(), 10625);
    EXPECT_EQ(probe.destinationAddress(), QHostAddress(QHostAddress::Broadcast));
    EXPECT_EQ(probe.destinationPort(), 10626);
    // Both ends of the test network are this host's, so the copy that crosses
    // the link is dropped for its local source; the host's own copy of the
    // broadcast names the interface it left by.
    EXPECT_EQ(int(probe.interfaceIndex()), interfaceIndexOf(kStation));

    // It listens on every address of the locator port, where a broadcast
    // answer can reach it.
    EXPECT_TRUE(listening());
    EXPECT_EQ(locator().WSUDP.localAddress(), QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(locator().WSUDP.localPort(), 10625);
    EXPECT_TRUE(locator().UPDTIM2.enabled());
    EXPECT_FALSE(client->UPDTIM1.enabled());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Locator, WithoutAnAnswerItProbesEvery3200MsAndBlinksThePanel)
{
    chooseStationAdapter();
    ProbeListener server;
    locator().Start();
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    const qint64 firstProbe = server.heard.front().atMs;

    // The listening window ends: the panel shows the search, the socket closes.
    ASSERT_TRUE(waitUntil([&] { return panel(5) == u"Searching for Server"_s; }, 10000));
    EXPECT_GE(server.clock.elapsed() - firstProbe, 2900);
    EXPECT_FALSE(listening());
    // An answer in the pause finds no socket.
    Answerer answerer;
    answerer.unicast("VORNComSERVCTL10.213.13.1");

    ASSERT_TRUE(server.waitForProbes(2, 10000));
    const qint64 secondProbe = server.heard[1].atMs;
    // A loaded machine runs timers late, never early: the cycle's length is
    // checked against its lower bound, and its parts by their intervals.
    EXPECT_GE(secondProbe - firstProbe, 3150);
    EXPECT_EQ(locator().UPDTIM2.interval(), 3000);
    EXPECT_EQ(client->UPDTIM1.interval(), 200);
    EXPECT_TRUE(listening());

    ASSERT_TRUE(waitUntil([&] { return panel(5).isEmpty(); }, 10000));
    EXPECT_GE(server.clock.elapsed() - firstProbe, 3450);
    EXPECT_FALSE(client->shell.ServerFound);
    EXPECT_EQ(client->shell.ServerIP, QString());
    EXPECT_EQ(caption(), kCaption);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Locator, OnlyADatagramWithTheTagAndAnAddressIsTakenAsTheAnswer)
{
    chooseStationAdapter();
    ProbeListener server;
    locator().Start();
    ASSERT_TRUE(server.waitForProbes(1, 10000));

    // Datagrams are read in order, so each of these was looked at and passed
    // over before the answer after them.
    Answerer answerer;
    for (const QByteArray& ignored : {QByteArray(" "), QByteArray("VORNComSERVCTL"), QByteArray("VORNComSERV"),
                                      QByteArray("vornComSERVCTL10.213.13.9"), QByteArray("XVORNComSERVCTL10.213.13.9"),
                                      QByteArray()})
        answerer.unicast(ignored);
    answerer.broadcast("VORNComSERVCTL10.213.13.1");

    ASSERT_TRUE(waitUntil([&] { return client->shell.ServerFound; }, 10000));
    EXPECT_EQ(client->shell.ServerIP, u"10.213.13.1"_s);
    EXPECT_EQ(caption(), kCaption + u"     VORN Tessivane IP: 10.213.13.1"_s);

    // Found: the socket is closed and no further probe goes out.
    EXPECT_FALSE(listening());
    EXPECT_FALSE(locator().UPDTIM2.enabled());
    EXPECT_FALSE(client->UPDTIM1.enabled());
    QTest::qWait(3600);
    EXPECT_EQ(server.heard.size(), 1u);
    EXPECT_EQ(panel(5), QString());
}

TEST(LocatorAnswer, TheAddressIsEverythingAfterTheTagAsItCame)
{
    const struct {
        QByteArray datagram;
        std::optional<QString> address;
    } cases[] = {
        {"VORNComSERVCTL10.213.13.1", u"10.213.13.1"_s},
        {"VORNComSERVCTLx", u"x"_s},
        {"VORNComSERVCTL 10.0.0.7 \r\n", u" 10.0.0.7 \r\n"_s},
        {"VORNComSERVCTL\x80", u"\u20ac"_s},
        {"VORNComSERVCTL", std::nullopt},
        {"VORNComSERVCT", std::nullopt},
        {"VORNcomSERVCTL10.0.0.7", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerLocator::answerAddress(c.datagram), c.address) << c.datagram.toStdString();
}

TEST_F(Locator, ALaterAnswerReplacesTheAddressButTheCaptionNamesTheFirst)
{
    chooseStationAdapter();
    ProbeListener server;
    Answerer answerer;
    locator().Start();
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    answerer.unicast("VORNComSERVCTL10.213.13.1");
    ASSERT_TRUE(waitUntil([&] { return client->shell.ServerFound; }, 10000));

    // A window that needs the port pauses the locator and starts it again
    // when it closes, even though the server was found.
    client->HuntTIM.setEnabled(true);
    client->hooks.pauseLocator();
    EXPECT_FALSE(client->HuntTIM.enabled());
    client->UPDTIM1.setEnabled(true);
    ASSERT_TRUE(server.waitForProbes(2, 10000));
    answerer.broadcast("VORNComSERVCTL10.213.13.77");
    ASSERT_TRUE(waitUntil([&] { return client->shell.ServerIP == u"10.213.13.77"_s; }, 10000));

    EXPECT_TRUE(client->shell.ServerFound);
    EXPECT_EQ(caption(), kCaption + u"     VORN Tessivane IP: 10.213.13.1"_s);
    EXPECT_FALSE(listening());
}

// Joined meanwhile: the listening window under way is the last, and its end
// leaves panel 5 naming the server the station joined, as does a blink's end
// that was already armed.
TEST_F(Locator, ConnectingEndsTheCycleAtTheEndOfTheListeningWindow)
{
    chooseStationAdapter();
    ProbeListener server;
    locator().Start();
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    client->shell.HasConnected = true;
    const QString joined = u"VORN Server: 10.213.13.1"_s;
    client->setPanel(5, joined);

    ASSERT_TRUE(waitUntil([&] { return !locator().UPDTIM2.enabled(); }, 10000));
    EXPECT_FALSE(listening());
    EXPECT_FALSE(client->UPDTIM1.enabled());
    EXPECT_FALSE(client->HuntTIM.enabled());
    // A probe would have gone out 200 ms later, the blink ended 500 ms later.
    QTest::qWait(800);
    EXPECT_EQ(server.heard.size(), 1u);
    EXPECT_EQ(panel(5), joined);

    client->HuntTIM.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !client->HuntTIM.enabled(); }, 5000));
    EXPECT_EQ(panel(5), joined);
}

// The server writes its address as four decimal numbers with dots; nothing
// else is an address to greet.
TEST(LocatorAnswer, OnlyAPlainDottedAddressIsAnAddress)
{
    const struct {
        QString text;
        std::optional<QHostAddress> address;
    } cases[] = {
        {u"10.213.13.1"_s, QHostAddress(u"10.213.13.1"_s)},
        {u"0.0.0.0"_s, QHostAddress(QHostAddress::AnyIPv4)},
        {u"255.255.255.254"_s, QHostAddress(u"255.255.255.254"_s)},
        {u"10.213.13.1\r\n"_s, std::nullopt},
        {u" 10.213.13.1"_s, std::nullopt},
        {u"10.213.13.1 "_s, std::nullopt},
        {QString::fromLatin1("10.213.13.1\0", 12), std::nullopt},
        {u"10.213.13"_s, std::nullopt},
        {u"10.213.13.1.5"_s, std::nullopt},
        {u"10..13.1"_s, std::nullopt},
        {u"256.1.1.1"_s, std::nullopt},
        {u"010.213.13.1"_s, std::nullopt},
        {u"1000.1.1.1"_s, std::nullopt},
        {u"+1.2.3.4"_s, std::nullopt},
        {u"\uff11.2.3.4"_s, std::nullopt},
        {u"\u0661.2.3.4"_s, std::nullopt},
        {u"server.example"_s, std::nullopt},
        {QString(3000, u'7'), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerLocator::dottedIPv4(c.text), c.address) << c.text.toStdString();
}

namespace {

// How the cycle is stopped from outside: the permission window's Cancel, or
// the client's end.
struct StopCase {
    const char* name;
    std::function<void(Client&)> stop;
};

class LocatorStop : public Locator, public ::testing::WithParamInterface<StopCase> {};

} // namespace

TEST_P(LocatorStop, ClosesTheSocketAndNoFurtherProbeGoesOut)
{
    chooseStationAdapter();
    ProbeListener server;
    locator().Start();
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    GetParam().stop(*client);
    EXPECT_FALSE(listening());
    EXPECT_FALSE(locator().UPDTIM2.enabled());
    EXPECT_FALSE(client->UPDTIM1.enabled());
    QTest::qWait(3600);
    EXPECT_EQ(server.heard.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, LocatorStop,
                         ::testing::Values(StopCase{"Cancel", [](Client& c) { c.hooks.stopLocator(); }},
                                           StopCase{"Shutdown", [](Client& c) { c.shutdown(); }}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(Locator, AFailingProbeIsReportedOnceWhileTheCycleGoesOn)
{
    chooseStationAdapter();
    // Another program holds the locator port and shares it with nobody.
    auto holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(holder->bind(QHostAddress(QHostAddress::AnyIPv4), ServerLocator::kLocalPort,
                             QAbstractSocket::DontShareAddress));
    ProbeListener server;
    locator().Start();

    // Three probes fail, and the user hears of it once.
    ASSERT_TRUE(waitUntil([&] { return !boxes.shown.empty(); }, 10000));
    QTest::qWait(2 * 3200 + 300);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const BoxRequest& box = boxes.shown.front();
    EXPECT_EQ(box.title, u"UDP Service"_s);
    EXPECT_EQ(box.icon, BoxIcon::Critical);
    EXPECT_TRUE(box.text.startsWith(u"Error Starting UDP Service!\r\n\r\nError #:10048  "_s)) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(u"\r\nReporting Device: WSUDP"_s)) << box.text.toStdString();
    EXPECT_TRUE(server.heard.empty());

    // The port comes free: the next probe goes out, and a new failure after
    // that is worth a new report.
    holder.reset();
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    // Taken again in the pause, while the locator's socket is closed.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (listening())
                return false;
            holder = std::make_unique<QUdpSocket>();
            return holder->bind(QHostAddress(QHostAddress::AnyIPv4), ServerLocator::kLocalPort,
                                QAbstractSocket::DontShareAddress);
        },
        10000));
    ASSERT_TRUE(waitUntil([&] { return boxes.shown.size() == 2; }, 10000));
    EXPECT_EQ(server.heard.size(), 1u);
}

TEST_F(Locator, AProbeThatCannotLeaveTheAdapterIsReportedOnce)
{
    chooseStationAdapter();
    // The chosen adapter has gone since it was listed.
    client->shell.SelectedAdapter->IPAddress = u"10.213.99.9"_s;
    client->shell.SelectedAdapter->AdapterIndex = u"999"_s;
    ProbeListener server;
    locator().Start();

    ASSERT_TRUE(waitUntil([&] { return !boxes.shown.empty(); }, 10000));
    QTest::qWait(3200 + 300);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.front().title, u"UDP Service"_s);
    EXPECT_TRUE(server.heard.empty());

    // The user picks a working adapter: the next probe goes out from it.
    client->shell.SelectedAdapter = client->shell.Adapters.Adapters[1];
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    EXPECT_EQ(server.heard.front().datagram.senderAddress(), QHostAddress(kStation));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A laptop on two networks: a host on the one the station did not choose
// cannot pose as the server, whether it broadcasts there or writes to the
// chosen adapter's address through its own link. The server's answer on the
// chosen network is still taken.
TEST_F(Locator, OnlyAnAnswerFromTheChosenNetworkIsTaken)
{
    OtherNetwork other;
    ASSERT_TRUE(other.ready()) << other.error().toStdString();
    // The other network really reaches the station, through its second adapter.
    {
        QUdpSocket witness;
        ASSERT_TRUE(witness.bind(QHostAddress(QHostAddress::AnyIPv4), 10627));
        ASSERT_TRUE(other.send("hello", QHostAddress(QHostAddress::Broadcast), 10627));
        ASSERT_TRUE(other.send("hello", QHostAddress(kStation), 10627));
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(waitUntil([&] { return witness.hasPendingDatagrams(); }, 10000));
            const QNetworkDatagram heard = witness.receiveDatagram();
            EXPECT_EQ(heard.senderAddress(), OtherNetwork::hostAddress);
            EXPECT_EQ(int(heard.interfaceIndex()), interfaceIndexOf(OtherNetwork::stationSide.toString()));
        }
    }

    chooseStationAdapter();
    ProbeListener server;
    locator().Start();
    ASSERT_TRUE(server.waitForProbes(1, 10000));
    ASSERT_TRUE(other.send("VORNComSERVCTL10.213.14.1", QHostAddress(QHostAddress::Broadcast), ServerLocator::kLocalPort));
    ASSERT_TRUE(other.send("VORNComSERVCTL10.213.14.66", QHostAddress(kStation), ServerLocator::kLocalPort));
    // Nor does a sender from outside the chosen network, put on its link.
    ASSERT_TRUE(LinkedHost::sendFrom(OtherNetwork::stationSide, unsigned(interfaceIndexOf(kStation)),
                                       "VORNComSERVCTL10.213.14.2", QHostAddress(QHostAddress::Broadcast),
                                       ServerLocator::kLocalPort));
    QTest::qWait(300);
    EXPECT_FALSE(client->shell.ServerFound);
    EXPECT_EQ(client->shell.ServerIP, QString());
    EXPECT_EQ(caption(), kCaption);
    EXPECT_TRUE(listening());

    // Read after those above: the first answer taken ends the search, so
    // the address shows that none of them was.
    Answerer answerer;
    answerer.broadcast("VORNComSERVCTL10.213.13.1");
    ASSERT_TRUE(waitUntil([&] { return client->shell.ServerFound; }, 10000));
    EXPECT_EQ(client->shell.ServerIP, u"10.213.13.1"_s);
    EXPECT_EQ(caption(), kCaption + u"     VORN Tessivane IP: 10.213.13.1"_s);
    EXPECT_FALSE(listening());
}

namespace {

// The station on a link of the test's own ("qevlink0", address 10.213.30.2)
// to a host that stands for the server (10.213.30.1 and whatever else a case
// gives it), with the station's adapter chosen and the host listening for
// probes.
class LocatorOnALink : public Locator {
protected:
    static inline const QString kAdapter = u"qevlink0"_s;
    static inline const QHostAddress kChosen{u"10.213.30.2"_s};
    static inline const QHostAddress kServer{u"10.213.30.1"_s};

    std::unique_ptr<LinkedHost> link;
    std::unique_ptr<QUdpSocket> hostSocket;
    std::vector<QNetworkDatagram> probesHeard;
    // Hears, on this side, what is sent to the locator port's neighbour.
    QUdpSocket witness;
    static constexpr quint16 kWitnessPort = 10627;

    void SetUp() override
    {
        Locator::SetUp();
        link = std::make_unique<LinkedHost>(kAdapter, u"qevlink1"_s);
        ASSERT_TRUE(link->ready()) << link->error().toStdString();
        ASSERT_TRUE(witness.bind(QHostAddress(QHostAddress::AnyIPv4), kWitnessPort));
    }

    void TearDown() override
    {
        hostSocket.reset();
        link.reset();
        Locator::TearDown();
    }

    // Runs each line as `ip LINE` on the station's side or the host's.
    void configure(LinkedHost& on, const QStringList& station, const QStringList& host)
    {
        for (const QString& line : station)
            ASSERT_TRUE(on.here(line)) << on.error().toStdString();
        for (const QString& line : host)
            ASSERT_TRUE(on.there(line)) << on.error().toStdString();
    }

    // The adapter as the system lists it, chosen; the host starts listening.
    void chooseLinkAdapter()
    {
        const int index = interfaceIndexOf(kChosen.toString());
        ASSERT_GT(index, 0);
        client->shell.SelectedAdapter = makeNetAdapter({kAdapter, index, kChosen.toString(), kAdapter, u"0.0.0.0"_s});
        hostSocket = std::make_unique<QUdpSocket>();
        bool bound = false;
        ASSERT_TRUE(link->inside([&] {
            bound = hostSocket->bind(QHostAddress(QHostAddress::AnyIPv4), ServerLocator::kServerPort,
                                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
        }));
        ASSERT_TRUE(bound);
        QObject::connect(hostSocket.get(), &QUdpSocket::readyRead, hostSocket.get(), [this] {
            while (hostSocket->hasPendingDatagrams())
                probesHeard.push_back(hostSocket->receiveDatagram());
        });
    }

    void waitForProbeOnTheLink(size_t count)
    {
        ASSERT_TRUE(waitUntil([&] { return probesHeard.size() >= count; }, 20000));
        const QNetworkDatagram& probe = probesHeard[count - 1];
        EXPECT_EQ(probe.data(), QByteArray(" "));
        EXPECT_EQ(probe.senderAddress(), kChosen);
        EXPECT_EQ(probe.senderPort(), ServerLocator::kLocalPort);
    }

    // The answer the host broadcasts from `from`, naming `from`: the address
    // the locator takes shows which answer it was.
    static QByteArray answerFrom(const QHostAddress& from) { return "VORNComSERVCTL" + from.toString().toLatin1(); }

    // Broadcasts answers from `from` through `host`'s link, one while each
    // listening window is open, until the locator takes one.
    void answerUntilFound(LinkedHost& host, const QHostAddress& from)
    {
        QElapsedTimer clock;
        clock.start();
        while (!client->shell.ServerFound && clock.elapsed() < 30000) {
            if (listening()) {
                ASSERT_TRUE(host.send(from, answerFrom(from), QHostAddress(QHostAddress::Broadcast),
                                      ServerLocator::kLocalPort));
            }
            waitUntil([&] { return client->shell.ServerFound; }, 1000);
        }
        ASSERT_TRUE(client->shell.ServerFound) << "no answer from " << from.toString().toStdString() << " was taken";
    }

    // Broadcasts one answer from `from` through `host`'s link into an open
    // listening window, and sees it read: the same datagram reaches the
    // witness, and the window it came in is still open once nothing waits
    // on the locator's socket.
    void deliverOneAnswer(LinkedHost& host, const QHostAddress& from)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(waitUntil([&] { return listening(); }, 20000));
            const size_t probes = probesHeard.size();
            ASSERT_TRUE(host.send(from, answerFrom(from), QHostAddress(QHostAddress::Broadcast),
                                  ServerLocator::kLocalPort));
            ASSERT_TRUE(host.send(from, answerFrom(from), QHostAddress(QHostAddress::Broadcast), kWitnessPort));
            ASSERT_TRUE(waitUntil([&] { return witness.hasPendingDatagrams(); }, 20000));
            const QNetworkDatagram seen = witness.receiveDatagram();
            // It really reaches the station, from that sender.
            ASSERT_EQ(seen.senderAddress(), from);
            ASSERT_TRUE(waitUntil([&] { return !listening() || !locator().WSUDP.hasPendingDatagrams(); }, 20000));
            if (client->shell.ServerFound || (listening() && probesHeard.size() == probes))
                return;
        }
        FAIL() << "no listening window stayed open for the answer";
    }
};

// Where the host's answer comes from, on which adapter layout.
struct LinkLayout {
    const char* name;
    QStringList station; // ip lines on the station's side of the chosen link
    QStringList host;    // and on the host's
    const char* sender;  // the answer's source: one of the host's addresses
    // The answer comes in through a second adapter, from a second host that
    // holds the sender's address.
    bool throughAnotherAdapter;
    bool counts;

    friend void PrintTo(const LinkLayout& layout, std::ostream* out) { *out << layout.name; }
};

class LocatorLayouts : public LocatorOnALink, public ::testing::WithParamInterface<LinkLayout> {};

} // namespace

TEST_P(LocatorLayouts, AnAnswerCountsOnlyFromAHostTheChosenLinkReachesDirectly)
{
    const LinkLayout& layout = GetParam();
    configure(*link, layout.station, layout.host);
    std::unique_ptr<LinkedHost> second;
    if (layout.throughAnotherAdapter) {
        second = std::make_unique<LinkedHost>(u"qevlinkb0"_s, u"qevlinkb1"_s);
        ASSERT_TRUE(second->ready()) << second->error().toStdString();
        configure(*second, {u"addr add 10.213.33.2/24 dev qevlinkb0"_s},
                  {u"addr add 10.213.33.1/24 dev qevlinkb1"_s, u"addr add %1/32 dev qevlinkb1"_s.arg(QLatin1StringView(layout.sender))});
    }
    if (HasFatalFailure())
        return;
    chooseLinkAdapter();
    locator().Start();
    // The probe reaches the server's link in every layout.
    waitForProbeOnTheLink(1);
    EXPECT_TRUE(boxes.shown.empty());

    const QHostAddress sender{QLatin1StringView(layout.sender)};
    LinkedHost& through = second ? *second : *link;
    if (layout.counts) {
        answerUntilFound(through, sender);
        EXPECT_EQ(client->shell.ServerIP, sender.toString());
        return;
    }
    deliverOneAnswer(through, sender);
    EXPECT_FALSE(client->shell.ServerFound);
    // The server on the chosen link is still found: the first answer taken
    // ends the search, so the address shows the one before was not taken.
    answerUntilFound(*link, kServer);
    EXPECT_EQ(client->shell.ServerIP, kServer.toString());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LocatorLayouts,
    ::testing::Values(
        LinkLayout{"Subnet", {u"addr add 10.213.30.2/24 dev qevlink0"_s}, {u"addr add 10.213.30.1/24 dev qevlink1"_s},
                   "10.213.30.1", false, true},
        LinkLayout{"HostAddressWithRouteOnTheLink",
                   {u"addr add 10.213.30.2/32 dev qevlink0"_s, u"route add 10.213.30.0/24 dev qevlink0"_s},
                   {u"addr add 10.213.30.1/24 dev qevlink1"_s},
                   "10.213.30.1", false, true},
        LinkLayout{"PointToPoint", {u"addr add 10.213.30.2 peer 10.213.30.1 dev qevlink0"_s},
                   {u"addr add 10.213.30.1 peer 10.213.30.2 dev qevlink1"_s}, "10.213.30.1", false, true},
        LinkLayout{"SecondSubnetOfTheLink",
                   {u"addr add 10.213.30.2/24 dev qevlink0"_s, u"addr add 10.213.31.2/24 dev qevlink0"_s},
                   {u"addr add 10.213.30.1/24 dev qevlink1"_s, u"addr add 10.213.31.1/24 dev qevlink1"_s},
                   "10.213.31.1", false, true},
        LinkLayout{"HostRoutedThroughAGateway",
                   {u"addr add 10.213.30.2/24 dev qevlink0"_s, u"route add 10.213.32.0/24 via 10.213.30.1"_s},
                   {u"addr add 10.213.30.1/24 dev qevlink1"_s, u"addr add 10.213.32.1/32 dev qevlink1"_s},
                   "10.213.32.1", false, false},
        // The server's own address, but through another adapter.
        LinkLayout{"AnotherAdapter", {u"addr add 10.213.30.2/24 dev qevlink0"_s},
                   {u"addr add 10.213.30.1/24 dev qevlink1"_s}, "10.213.30.1", true, false}),
    [](const ::testing::TestParamInfo<LinkLayout>& info) { return std::string(info.param.name); });

// A USB or dock adapter unplugged and plugged in again before the station
// connects: the same name and address under a new interface index.
TEST_F(LocatorOnALink, AnAdapterPluggedInAgainKeepsProbingAndHearingTheServer)
{
    configure(*link, {u"addr add 10.213.30.2/24 dev qevlink0"_s}, {u"addr add 10.213.30.1/24 dev qevlink1"_s});
    if (HasFatalFailure())
        return;
    chooseLinkAdapter();
    locator().Start();
    waitForProbeOnTheLink(1);

    locator().Pause();
    const int before = interfaceIndexOf(kChosen.toString());
    ASSERT_TRUE(link->plugAgain()) << link->error().toStdString();
    configure(*link, {u"addr add 10.213.30.2/24 dev qevlink0"_s}, {u"addr add 10.213.30.1/24 dev qevlink1"_s});
    if (HasFatalFailure())
        return;
    ASSERT_NE(interfaceIndexOf(kChosen.toString()), before);

    locator().Start();
    waitForProbeOnTheLink(2);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    answerUntilFound(*link, kServer);
    EXPECT_EQ(client->shell.ServerIP, kServer.toString());
}
