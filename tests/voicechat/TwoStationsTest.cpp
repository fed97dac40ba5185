#include "voicechat/TwoStations.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using test::Station;
using test::TwoStationsNet;

// A station's microphone: a ramp with its own step, so every sample that
// arrives says which station sent it and whether anything was lost, doubled
// or reordered on the way.
QByteArray ramp(int step, int seconds)
{
    QByteArray b(44100 * seconds * 2, '\0');
    for (int i = 0; i < b.size() / 2; ++i)
        qToLittleEndian<quint16>(quint16(i * step), b.data() + 2 * i);
    return b;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a station played of a peer's ramp. The receiving engine drops an
// arrival of more than 8000 bytes whole, so on a loaded machine two 4096-byte
// sends read at once are lost together; anything else lost, doubled, cut or
// reordered on the way shows as a break that is not a whole number of sends.
struct Heard {
    qsizetype samples = 0;
    qsizetype spanned = 0;   // samples played plus those of the sends dropped
    int droppedSends = 0;
    bool onlyWholeSends = true;
};

Heard hear(const QByteArray& sound, int step)
{
    constexpr int kSendSamples = 4096 / 2;
    Heard h;
    h.samples = sound.size() / 2;
    h.spanned = h.samples;
    for (qsizetype i = 1; i < h.samples; ++i) {
        const quint16 prev = qFromLittleEndian<quint16>(sound.constData() + 2 * (i - 1));
        const quint16 cur = qFromLittleEndian<quint16>(sound.constData() + 2 * i);
        const quint16 jump = quint16(cur - prev - step);
        if (jump == 0)
            continue;
        // A skip of k sends moves the ramp by step * 2048 * k (mod 65536).
        int k = 1;
        while (k < 32 && quint16(step * kSendSamples * k) != jump)
            ++k;
        if (k == 32) {
            h.onlyWholeSends = false;
            continue;
        }
        h.droppedSends += k;
        h.spanned += qsizetype(k) * kSendSamples;
    }
    return h;
}

class TwoStations : public ::testing::Test {
protected:
    static constexpr int kStepA = 1;
    static constexpr int kStepB = 7;

    TwoStationsNet net;

    void TearDown() override
    {
        if (HasFailure()) {
            QFile log(net.root.path() + u"/xvfb.log"_s);
            if (log.open(QIODevice::ReadOnly))
                fprintf(stderr, "X server %s said:\n%s\n", qPrintable(net.display), log.readAll().constData());
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(net.setUp()) << net.error.toStdString();
        ASSERT_TRUE(TwoStationsNet::writeMicrophone(net.a, ramp(kStepA, 30)));
        ASSERT_TRUE(TwoStationsNet::writeMicrophone(net.b, ramp(kStepB, 30)));
    }

    void startEngines()
    {
        ASSERT_TRUE(net.startEngine(net.a, QStringLiteral(QEV_ENGINE))) << net.error.toStdString();
        ASSERT_TRUE(net.startEngine(net.b, QStringLiteral(QEV_ENGINE))) << net.error.toStdString();
        net.relayBetweenStations();
    }

    // As the clients do it: the station that accepted listens, the one that asked connects.
    void startChat(bool connect = true)
    {
        ASSERT_TRUE(net.a.zvc->setProperty("UseIP", net.b.address));
        ASSERT_TRUE(net.a.call(u"StartQEVtoQEV"_s, {net.b.address, net.b.name}));
        ASSERT_TRUE(net.a.call(u"StartListen"_s));
        ASSERT_TRUE(net.b.zvc->setProperty("UseIP", net.a.address));
        ASSERT_TRUE(net.b.call(u"StartQEVtoQEV"_s, {net.a.address, net.a.name}));
        if (connect)
            ASSERT_TRUE(net.b.call(u"StartConnect"_s));
    }

    // Two seconds of talk: most of it plays, nothing but whole sends is
    // lost, and no more is played or skipped than was spoken.
    static void expectHeard(const Heard& h)
    {
        EXPECT_TRUE(h.onlyWholeSends);
        EXPECT_GE(h.spanned, 44100 * 3 / 2) << h.droppedSends << " sends dropped";
        EXPECT_GE(h.samples, 44100) << h.droppedSends << " sends dropped";
        EXPECT_LE(h.spanned, 44100 * 3);
    }

    // The connecting engine raises receive mode once more when its line is up.
    bool waitConnected(int ms = 15000)
    {
        return test::pollUntil([&] { return net.b.events->count(u"SendSSRXing"_s) >= 2; }, ms);
    }

    // Holds the talk button on the station's window for `ms`, as a user would.
    void talk(Station& s, const QString& peerName, int x, int ms)
    {
        const QString window = net.windowOf(s, peerName);
        ASSERT_FALSE(window.isEmpty());
        const int tx = s.events->count(u"SendSSTXing"_s);
        const int rx = s.events->count(u"SendSSRXing"_s);
        // A press before this engine has taken the line does nothing, as it
        // should; the accepting side may still be on its way, so press again.
        bool transmitting = false;
        for (int attempt = 0; attempt < 4 && !transmitting; ++attempt) {
            ASSERT_TRUE(net.mouse(window, x, true));
            transmitting = test::pollUntil([&] { return s.events->count(u"SendSSTXing"_s) > tx; }, 1500);
            if (!transmitting)
                ASSERT_TRUE(net.mouse(window, x, false));
        }
        ASSERT_TRUE(transmitting);
        QTest::qWait(ms);
        ASSERT_TRUE(net.mouse(window, x, false));
        ASSERT_TRUE(test::pollUntil([&] { return s.events->count(u"SendSSRXing"_s) > rx; }, 10000));
    }
};

TEST_F(TwoStations, SpeechCrossesIntactOneWayThenTheOther)
{
    ASSERT_NO_FATAL_FAILURE(startEngines());
    ASSERT_NO_FATAL_FAILURE(startChat());
    ASSERT_TRUE(waitConnected());
    EXPECT_TRUE(net.b.events->ports.isEmpty());

    ASSERT_NO_FATAL_FAILURE(talk(net.a, net.b.name, 0, 2000));
    // The peer's engine shows the talk as its client relays it.
    ASSERT_TRUE(test::pollUntil([&] { return QFileInfo(net.b.playedPath()).size() > 88200; }, 10000));
    QTest::qWait(600);
    const QByteArray atB = readAll(net.b.playedPath());
    // About two seconds were sent; all but the last threshold's worth plays,
    // in order, losing at most sends a held-up engine read together.
    expectHeard(hear(atB, kStepA));

    ASSERT_NO_FATAL_FAILURE(talk(net.b, net.a.name, 400, 2000));
    ASSERT_TRUE(test::pollUntil([&] { return QFileInfo(net.a.playedPath()).size() > 88200; }, 10000));
    QTest::qWait(600);
    expectHeard(hear(readAll(net.a.playedPath()), kStepB));
    // Bob heard nothing of his own voice.
    EXPECT_TRUE(hear(readAll(net.b.playedPath()), kStepA).onlyWholeSends);
}

TEST_F(TwoStations, AConnectingEngineMovesOffATakenPortAndThePeerFollows)
{
    // Something at Alice's station sits on 5352 without listening.
    QProcess squatter;
    squatter.start(u"nsenter"_s, {net.a.netns(), u"--"_s, u"python3"_s, u"-c"_s,
                                  u"import socket,time\ns=socket.socket()\ns.bind(('0.0.0.0',5352))\nprint('bound',flush=True)\ntime.sleep(120)"_s});
    ASSERT_TRUE(squatter.waitForStarted(5000));
    ASSERT_TRUE(test::pollUntil([&] { return squatter.canReadLine(); }, 10000));

    ASSERT_NO_FATAL_FAILURE(startEngines());
    ASSERT_NO_FATAL_FAILURE(startChat());
    ASSERT_TRUE(waitConnected(20000));
    EXPECT_EQ(net.b.events->ports, (QList<int>{5353}));

    ASSERT_NO_FATAL_FAILURE(talk(net.a, net.b.name, 0, 1000));
    ASSERT_TRUE(test::pollUntil([&] { return QFileInfo(net.b.playedPath()).size() > 44100; }, 10000));
    squatter.kill();
    squatter.waitForFinished(3000);
}

TEST_F(TwoStations, AStrangerConnectingFirstIsRefusedAndThePeerStillGetsIn)
{
    ASSERT_TRUE(net.addAddress(net.b, u"10.231.0.3"_s));
    ASSERT_NO_FATAL_FAILURE(startEngines());
    ASSERT_NO_FATAL_FAILURE(startChat(false));

    QByteArray said;
    ASSERT_TRUE(net.b.inside({u"python3"_s, u"-c"_s,
                              u"import socket\ns=socket.socket()\ns.bind(('10.231.0.3',0))\ns.settimeout(5)\n"
                              "s.connect(('10.231.0.1',5352))\nprint('closed' if s.recv(10)==b'' else 'open')"_s},
                             &said));
    EXPECT_EQ(said.trimmed(), "closed");

    ASSERT_TRUE(net.b.call(u"StartConnect"_s));
    ASSERT_TRUE(waitConnected());
    EXPECT_TRUE(net.b.events->ports.isEmpty());
}

TEST_F(TwoStations, ClosingOneEngineClosesBothAndEachEndsItsProcess)
{
    ASSERT_NO_FATAL_FAILURE(startEngines());
    ASSERT_NO_FATAL_FAILURE(startChat());
    ASSERT_TRUE(waitConnected());

    ASSERT_TRUE(net.a.call(u"CloseZVC"_s));
    EXPECT_TRUE(net.a.property("iDie").toBool());
    ASSERT_TRUE(test::pollUntil([&] { return !net.a.engineRunning(); }, 5000));
    EXPECT_EQ(net.a.engine->exitCode(), 0);
    EXPECT_EQ(net.a.events->count(u"ZVCUnloaded"_s), 1);
    // Alice's client passed the close on; Bob's engine follows.
    ASSERT_TRUE(test::pollUntil([&] { return !net.b.engineRunning(); }, 5000));
    EXPECT_EQ(net.b.engine->exitCode(), 0);
    EXPECT_EQ(net.b.events->count(u"ZVCUnloaded"_s), 1);
}

} // namespace
} // namespace qev

#include "moc_TwoStations.cpp"
