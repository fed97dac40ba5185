#include "voicechat/EngineFixture.h"

#include "voicechat/LevelDisplay.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using test::EngineUnderTest;

QColor statusColour(ZVC_Form& form)
{
    return form.Label2()->palette().color(QPalette::WindowText);
}

// The peer station's end of the voice line, on loopback.
std::unique_ptr<QTcpSocket> connectAsPeer(int port, const QString& from = u"127.0.0.1"_s)
{
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(from), 0);
    s->connectToHost(QHostAddress(u"127.0.0.1"_s), quint16(port));
    s->waitForConnected(2000);
    return s;
}

struct ListeningEngine : ::testing::Test {
    static void SetUpTestSuite()
    {
        const QString mic = QDir::homePath() + u"/mic.raw"_s;
        QFile f(mic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::counterSound(44100 * 20));
        f.close();
        ASSERT_TRUE(test::writeMicrophoneConfig(mic));
    }

    EngineUnderTest e;
    void SetUp() override
    {
        e.cls.setUseIP(u"127.0.0.1"_s);
        ASSERT_TRUE(e.cls.StartQEVtoQEV(u"127.0.0.1"_s, u"Bob"_s));
        e.cls.StartListen();
        ASSERT_TRUE(e.engine.listening());
    }
    std::unique_ptr<QTcpSocket> peerIn()
    {
        auto peer = connectAsPeer(e.engine.PortNo());
        EXPECT_TRUE(waitUntil([&] { return e.engine.Connected(); }, 2000));
        return peer;
    }
};

TEST(EngineStart, ShowsTheWindowInReceiveModeAndRaisesItsEventsAfterTheCaption)
{
    struct Case {
        QString name;
        QString caption;
    };
    for (const Case& c : {Case{u"Bob"_s, u"Qevarin Voice COMM (Bob)"_s}, Case{QString(), u"Qevarin Voice COMM ()"_s}}) {
        EngineUnderTest e;
        EXPECT_EQ(e.cls.ZVC_Version(), u"1.01"_s);
        EXPECT_FALSE(e.cls.iDie());
        QString captionAtLoad;
        QObject::connect(&e.cls, &ZVC_Cls::SuccessfulLoad, [&] { captionAtLoad = e.form.windowTitle(); });
        e.cls.setUseIP(u"10.9.9.9"_s);
        ASSERT_TRUE(e.cls.StartQEVtoQEV(u"10.9.9.9"_s, c.name));
        EXPECT_TRUE(e.form.isVisible());
        EXPECT_TRUE(e.form.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(captionAtLoad, c.caption);
        EXPECT_EQ(e.cls.FarEndUser(), c.name);
        EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
        EXPECT_EQ(e.form.Label3()->text(), u"Listening"_s);
        EXPECT_EQ(e.form.Label1()->text(), u"Click and hold here to talk"_s);
        // The creation's notice went out before anyone listened; the start's is the one seen.
        EXPECT_EQ(e.loads.count(), 1);
        EXPECT_EQ(e.rxing.count(), 1);
        EXPECT_EQ(e.txing.count(), 0);
        EXPECT_EQ(e.player->inits, 1);
        EXPECT_EQ(e.player->plays, 0) << "the player waits for its cushion";
        EXPECT_FALSE(e.cls.iDie());
        EXPECT_EQ(e.engine.aPipe().nBytesTotal(), u"50000000"_s);
        EXPECT_EQ(e.engine.TxPipe().nBytesTotal(), u"50000000"_s);
        EXPECT_TRUE(e.boxes.shown.empty());
    }
}

TEST(EngineStart, CallsBeforeAStartLoadTheWindowWithoutShowingIt)
{
    EngineUnderTest e;
    e.cls.SetRx();
    EXPECT_TRUE(e.engine.loaded());
    EXPECT_FALSE(e.form.isVisible());
    EXPECT_EQ(e.form.Label2()->text(), u"Receiving"_s);
    e.cls.SetTx();
    EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
    EXPECT_EQ(e.rxing.count() + e.txing.count(), 0) << "the peer's state is text only";
}

TEST(EngineStart, APlayerThatCannotOpenSaysSoAndReceiveModeGoesOn)
{
    EngineUnderTest e;
    e.player->failInit = true;
    e.cls.setUseIP(u"10.9.9.9"_s);
    ASSERT_TRUE(e.cls.StartQEVtoQEV(u"10.9.9.9"_s, u"Bob"_s));
    ASSERT_EQ(e.boxes.shown.size(), 1u);
    EXPECT_EQ(e.boxes.shown[0],
              (BoxRequest{u"WAVE Error!"_s, u"Failed to Initialize Wave Out Device"_s, BoxIcon::Critical}));
    EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
    EXPECT_EQ(e.loads.count(), 1);
}

TEST_F(ListeningEngine, APressBeforeAPeerIsConnectedDoesNothing)
{
    QTest::mousePress(e.form.Label1(), Qt::LeftButton);
    QTest::qWait(400);
    EXPECT_FALSE(e.engine.TalkHeld());
    EXPECT_FALSE(e.engine.TxMode());
    EXPECT_EQ(statusColour(e.form), QColor(0, 192, 0));
    QTest::mouseRelease(e.form.Label1(), Qt::LeftButton);
}

TEST_F(ListeningEngine, HoldingSwitchesToTransmitAfterFourTicksAndReleasingBackAfterFive)
{
    auto peer = peerIn();
    EXPECT_EQ(e.rxing.count(), 1) << "an accepted line raises nothing";

    // A click shorter than four ticks leaves the station listening.
    QTest::mousePress(e.form.LiveGRFX(), Qt::RightButton);
    QTest::qWait(110);
    QTest::mouseRelease(e.form.LiveGRFX(), Qt::RightButton);
    QTest::qWait(300);
    EXPECT_FALSE(e.engine.TxMode());
    EXPECT_EQ(e.txing.count(), 0);

    QElapsedTimer held;
    held.start();
    QTest::mousePress(e.form.Label1(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return statusColour(e.form) == QColor(255, 128, 0); }, 200)) << "orange while counting";
    ASSERT_TRUE(waitUntil([&] { return e.engine.TxMode(); }, 1000));
    const qint64 toTransmit = held.elapsed();
    EXPECT_GE(toTransmit, 190);
    EXPECT_LE(toTransmit, 400);
    EXPECT_EQ(e.txing.count(), 1);
    EXPECT_EQ(e.form.Label2()->text(), u"Transmitting"_s);
    QTest::qWait(120);
    EXPECT_EQ(statusColour(e.form), QColor(255, 0, 0)) << "red while transmitting";
    EXPECT_EQ(e.player->deinits, 1) << "the player is closed while this station talks";

    // The peer's state shows as text until the next change of mode.
    e.cls.SetRx();
    EXPECT_EQ(e.form.Label2()->text(), u"Receiving"_s);
    EXPECT_TRUE(e.engine.TxMode());

    QElapsedTimer released;
    QTest::mouseRelease(e.form.Label1(), Qt::LeftButton);
    released.start();
    ASSERT_TRUE(waitUntil([&] { return !e.engine.TxMode(); }, 1000));
    EXPECT_GE(released.elapsed(), 190);
    EXPECT_LE(released.elapsed(), 450);
    EXPECT_EQ(e.rxing.count(), 2);
    EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
    EXPECT_EQ(e.player->inits, 2) << "receive mode opens the player again";
    EXPECT_EQ(e.engine.TxPipe().nBytesActual(), 0) << "what was not sent is dropped";

    // The peer got the microphone's sound in whole 4096-byte sends, without a gap.
    QTest::qWait(100);
    const QByteArray got = peer->readAll();
    ASSERT_GE(got.size(), 4096);
    EXPECT_EQ(got.size() % 4096, 0);
    quint16 next = qFromLittleEndian<quint16>(got.constData());
    for (qsizetype i = 0; i < got.size() / 2; ++i, ++next)
        ASSERT_EQ(qFromLittleEndian<quint16>(got.constData() + 2 * i), next) << "sample " << i;
}

TEST_F(ListeningEngine, ArrivalsUpTo8000BytesQueueAndPlayStartsOnceTheThresholdWaits)
{
    auto peer = peerIn();
    const QByteArray sound = test::counterSound(40000);
    qsizetype sent = 0;
    auto send = [&](qsizetype n) {
        peer->write(sound.mid(sent, n));
        peer->flush();
        sent += n;
    };
    auto queued = [&] { return e.engine.aPipe().nBytesActual(); };

    send(8000);
    ASSERT_TRUE(waitUntil([&] { return queued() == 8000; }, 2000));
    // One byte over the limit: the whole arrival is read and dropped.
    peer->write(QByteArray(8001, 'x'));
    peer->flush();
    QTest::qWait(150);
    EXPECT_EQ(queued(), 8000);
    EXPECT_TRUE(e.player->played.isEmpty());

    send(8000); // 16000: still under the threshold
    ASSERT_TRUE(waitUntil([&] { return queued() == 16000; }, 2000));
    QTest::qWait(60);
    EXPECT_TRUE(e.player->played.isEmpty());

    send(4000); // 20000: blocks go to the player until fewer than 16384 wait
    ASSERT_TRUE(waitUntil([&] { return !e.player->played.isEmpty(); }, 2000));
    EXPECT_EQ(e.player->played.size(), 4096);
    EXPECT_EQ(queued(), 20000 - 4096);
    EXPECT_EQ(e.player->played, sound.left(4096)) << "the dropped arrival left no trace";
    EXPECT_EQ(e.player->plays, 1) << "two blocks in hand, the player plays";
    for (qint64 size : e.player->blockSizes)
        EXPECT_EQ(size, 2048);
}

TEST_F(ListeningEngine, AStrangerIsTurnedAwayAndThePeerStillGetsIn)
{
    auto stranger = connectAsPeer(e.engine.PortNo(), u"127.0.0.7"_s);
    ASSERT_TRUE(waitUntil([&] { return stranger->state() == QAbstractSocket::UnconnectedState; }, 2000));
    EXPECT_FALSE(e.engine.Connected());
    EXPECT_TRUE(e.engine.listening());

    auto peer = peerIn();
    EXPECT_TRUE(e.engine.Connected());
    EXPECT_FALSE(e.engine.listening()) << "one line only: the engine stops listening";
}

TEST_F(ListeningEngine, ARelayedPortOutsideTheEnginesRangeIsIgnored)
{
    for (int port : {0, -1, 5351, 5366, 80, 70000}) {
        e.cls.ChangePort(port);
        EXPECT_EQ(e.engine.PortNo(), 5352) << port;
        EXPECT_TRUE(e.engine.listening()) << port;
    }
    auto peer = peerIn();
    e.cls.ChangePort(5360);
    EXPECT_EQ(e.engine.PortNo(), 5360);
    EXPECT_TRUE(e.engine.listening());
    ASSERT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 2000))
        << "the line that was up is dropped";
    auto again = connectAsPeer(5360);
    EXPECT_TRUE(waitUntil([&] { return e.engine.Connected() && !e.engine.listening(); }, 2000));
}

// The engines' line uses the same port at both ends, so within one host the
// peer is another loopback address, where nothing listens.
TEST(EngineConnecting, ARefusingPeerGetsTenAttemptsFourPortMovesThenTheEngineCloses)
{
    EngineUnderTest e;
    e.cls.setUseIP(u"127.0.0.2"_s);
    ASSERT_TRUE(e.cls.StartQEVtoQEV(u"127.0.0.2"_s, u"Bob"_s));
    QStringList statuses;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (statuses.isEmpty() || statuses.last() != e.form.Label2()->text())
            statuses << e.form.Label2()->text();
    });
    watcher.start(10);
    e.cls.StartConnect();
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 20000));
    QList<int> ports;
    for (const QList<QVariant>& args : e.ports)
        ports << args.at(0).toInt();
    EXPECT_EQ(ports, (QList<int>{5353, 5354, 5355, 5356}));
    EXPECT_TRUE(statuses.contains(u"Port Change"_s));
    EXPECT_EQ(statuses.last(), u"Failed to Connect"_s);
    EXPECT_EQ(e.unloaded.count(), 1);
}

TEST(EngineConnecting, AnAttemptThatCannotBeMadeMovesOnInsteadOfConnectingForEver)
{
    // The local port is taken by a listener, so the attempt cannot even bind.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::AnyIPv4, 5352));
    EngineUnderTest e;
    e.cls.setUseIP(u"127.0.0.2"_s);
    ASSERT_TRUE(e.cls.StartQEVtoQEV(u"127.0.0.2"_s, u"Bob"_s));
    e.cls.StartConnect();
    ASSERT_TRUE(waitUntil([&] { return e.ports.count() > 0; }, 3000));
    EXPECT_EQ(e.ports.at(0).at(0).toInt(), 5353);
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 20000));
    EXPECT_EQ(e.unloaded.count(), 1);
}

TEST(EngineClosing, CloseEndsTheProcessAfterItsStepsWithTheNoticeOneStepBefore)
{
    EngineUnderTest e;
    e.cls.setUseIP(u"10.9.9.9"_s);
    ASSERT_TRUE(e.cls.StartQEVtoQEV(u"10.9.9.9"_s, u"Bob"_s));
    QElapsedTimer clock;
    qint64 noticeAt = -1;
    qint64 endAt = -1;
    QObject::connect(&e.cls, &ZVC_Cls::ZVCUnloaded, [&] { noticeAt = clock.elapsed(); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (e.ended && endAt < 0)
            endAt = clock.elapsed();
    });
    watch.start(5);
    clock.start();
    e.cls.CloseZVC();
    EXPECT_TRUE(e.cls.iDie());
    ASSERT_TRUE(waitUntil([&] { return endAt >= 0; }, 5000));
    EXPECT_EQ(e.unloaded.count(), 1);
    EXPECT_GE(noticeAt, 500 + 6 * 90 - 20);
    EXPECT_GE(endAt - noticeAt, 60);
    EXPECT_GE(endAt, 1100);
    EXPECT_LE(endAt, 2500);
    EXPECT_FALSE(e.form.isVisible());
    EXPECT_EQ(e.engine.aPipe().ItReady(), false);
}

TEST(EngineClosing, ASecondCloseRequestFinishesTheStepsAtOnceNeverSkippingTheNotice)
{
    struct Case {
        const char* name;
        bool closeFirst; // the close box rather than CloseZVC
        int waitMs;      // before the second request
    };
    for (const Case& c : {Case{"close box twice", true, 100}, Case{"close box after CloseZVC", false, 700},
                          Case{"close box late in the steps", true, 560}}) {
        SCOPED_TRACE(c.name);
        EngineUnderTest e;
        e.cls.setUseIP(u"10.9.9.9"_s);
        ASSERT_TRUE(e.cls.StartQEVtoQEV(u"10.9.9.9"_s, u"Bob"_s));
        if (c.closeFirst)
            e.form.close();
        else
            e.cls.CloseZVC();
        EXPECT_TRUE(e.cls.iDie());
        QTest::qWait(c.waitMs);
        ASSERT_EQ(e.ended, 0);
        e.form.close();
        EXPECT_EQ(e.unloaded.count(), 1);
        EXPECT_EQ(e.ended, 1);
        EXPECT_FALSE(e.engine.aPipe().ItReady());
        QTest::qWait(300);
        EXPECT_EQ(e.unloaded.count(), 1);
        EXPECT_EQ(e.ended, 1);
    }
}

TEST(EngineClosing, TheCloseFlagStopsAConnectWatchWithClosing)
{
    EngineUnderTest e;
    e.cls.setUseIP(u"127.0.0.2"_s);
    ASSERT_TRUE(e.cls.StartQEVtoQEV(u"127.0.0.2"_s, u"Bob"_s));
    e.cls.StartConnect();
    QTest::qWait(200);
    e.cls.setKil(true);
    ASSERT_TRUE(waitUntil([&] { return e.form.Label2()->text() == u"Closing"_s; }, 2000));
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 5000));
    EXPECT_EQ(e.unloaded.count(), 1);
    EXPECT_EQ(e.ports.count(), 0);
}

} // namespace
} // namespace qev
