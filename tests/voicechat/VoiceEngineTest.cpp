#include "voicechat/EngineFixture.h"

#include "support/TestAlsaConfig.h"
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
    s->waitForConnected(10000);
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
        EXPECT_TRUE(waitUntil([&] { return e.engine.Connected(); }, 10000));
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

    // The key monitor's ticks, counted as they come: a loaded machine runs
    // them late, so the switches are checked in ticks, and in time only
    // against the lower bound.
    EXPECT_EQ(e.engine.KeyMonitorTIM.interval(), 50);
    int ticks = 0;
    std::function<void()> onTick;
    QObject::connect(&e.engine.KeyMonitorTIM, &VbTimer::fired, &e.form, [&] {
        ++ticks;
        if (onTick)
            onTick();
    });

    // A click shorter than four ticks leaves the station listening: released
    // on the tick that counted its second.
    QTest::mousePress(e.form.LiveGRFX(), Qt::RightButton);
    onTick = [&] {
        if (e.engine.KeyTicks() == 2) {
            onTick = nullptr;
            QTest::mouseRelease(e.form.LiveGRFX(), Qt::RightButton);
        }
    };
    ASSERT_TRUE(waitUntil([&] { return !onTick; }, 5000));
    const int afterClick = ticks;
    ASSERT_TRUE(waitUntil([&] { return ticks >= afterClick + 6; }, 5000));
    EXPECT_FALSE(e.engine.TxMode());
    EXPECT_EQ(e.txing.count(), 0);

    QElapsedTimer held;
    held.start();
    const int atPress = ticks;
    QTest::mousePress(e.form.Label1(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return statusColour(e.form) == QColor(255, 128, 0); }, 5000)) << "orange while counting";
    ASSERT_TRUE(waitUntil([&] { return e.engine.TxMode(); }, 5000));
    EXPECT_EQ(ticks - atPress, 5) << "four ticks counted, the fifth switches";
    EXPECT_GE(held.elapsed(), 190);
    EXPECT_EQ(e.txing.count(), 1);
    EXPECT_EQ(e.form.Label2()->text(), u"Transmitting"_s);
    EXPECT_TRUE(waitUntil([&] { return statusColour(e.form) == QColor(255, 0, 0); }, 5000)) << "red while transmitting";
    EXPECT_EQ(e.player->deinits, 1) << "the player is closed while this station talks";

    // The peer's state shows as text until the next change of mode.
    e.cls.SetRx();
    EXPECT_EQ(e.form.Label2()->text(), u"Receiving"_s);
    EXPECT_TRUE(e.engine.TxMode());

    QElapsedTimer released;
    const int atRelease = ticks;
    QTest::mouseRelease(e.form.Label1(), Qt::LeftButton);
    released.start();
    ASSERT_TRUE(waitUntil([&] { return !e.engine.TxMode(); }, 5000));
    EXPECT_EQ(ticks - atRelease, 5) << "four ticks counted, the fifth switches back";
    EXPECT_GE(released.elapsed(), 190);
    EXPECT_EQ(e.rxing.count(), 2);
    EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
    EXPECT_EQ(e.player->inits, 2) << "receive mode opens the player again";
    EXPECT_EQ(e.engine.TxPipe().nBytesActual(), 0) << "what was not sent is dropped";

    // The peer got the microphone's sound in whole 4096-byte sends, without a gap.
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 4096 && e.engine.socket()->bytesToWrite() == 0; }, 5000));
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
    ASSERT_TRUE(waitUntil([&] { return queued() == 8000; }, 10000));
    // One byte over the limit: the whole arrival is read and dropped.
    peer->write(QByteArray(8001, 'x'));
    peer->flush();
    QTest::qWait(150);
    EXPECT_EQ(queued(), 8000);
    EXPECT_TRUE(e.player->played.isEmpty());

    send(8000); // 16000: still under the threshold
    ASSERT_TRUE(waitUntil([&] { return queued() == 16000; }, 10000));
    QTest::qWait(60);
    EXPECT_TRUE(e.player->played.isEmpty());

    send(4000); // 20000: blocks go to the player until fewer than 16384 wait
    ASSERT_TRUE(waitUntil([&] { return !e.player->played.isEmpty(); }, 10000));
    EXPECT_EQ(e.player->played.size(), 4096);
    EXPECT_EQ(queued(), 20000 - 4096);
    EXPECT_EQ(e.player->played, sound.left(4096)) << "the dropped arrival left no trace";
    EXPECT_EQ(e.player->plays, 1) << "two blocks in hand, the player plays";
    for (qint64 size : e.player->blockSizes)
        EXPECT_EQ(size, 2048);
}

// Both people talk at once: what the peer said meanwhile waits in aPipe and
// is played once this station listens again, also the arrival that is on its
// way at the very moment of the switch. The player may have played out its
// queue before the talk or not; either way no block reaches it closed.
class TalkOverThePeer : public ListeningEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(TalkOverThePeer, EverythingThatArrivedWhileTalkingIsPlayedAfterTheSwitchInOrder)
{
    const bool ranDryBeforeTalking = GetParam();
    auto peer = peerIn();
    ASSERT_TRUE(waitUntil([&] { return !e.engine.StartLISTTim.enabled(); }, 5000)) << "the receive pump runs";
    const QByteArray sound = test::counterSound(40000);
    qsizetype sent = 0;
    auto queued = [&] { return e.engine.aPipe().nBytesActual(); };
    // One arrival at a time, each queued before the next can join it.
    auto send = [&](qsizetype n) {
        const qint64 before = queued() + e.player->played.size();
        peer->write(sound.mid(sent, n));
        peer->flush();
        sent += n;
        ASSERT_TRUE(waitUntil([&] { return queued() + e.player->played.size() == before + n; }, 10000));
    };

    ASSERT_NO_FATAL_FAILURE(send(8000));
    ASSERT_NO_FATAL_FAILURE(send(8000));
    ASSERT_NO_FATAL_FAILURE(send(4000));
    ASSERT_EQ(e.player->played.size(), 4096);
    ASSERT_EQ(e.player->plays, 1);
    if (ranDryBeforeTalking)
        e.player->queued = 0;

    QTest::mousePress(e.form.Label1(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return e.engine.TxMode(); }, 5000));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(send(8000));
    EXPECT_EQ(e.player->played.size(), 4096) << "nothing is played while this station talks";

    // The peer's next arrival is on the wire as the station starts its
    // switch back to listening.
    bool onTheWire = false;
    QObject::connect(&e.cls, &ZVC_Cls::SendSSRXing, &e.form, [&] {
        if (onTheWire)
            return;
        onTheWire = true;
        peer->write(sound.mid(sent, 4000));
        peer->flush();
        sent += 4000;
    });
    QTest::mouseRelease(e.form.Label1(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !e.engine.TxMode(); }, 5000));
    ASSERT_TRUE(onTheWire);
    EXPECT_EQ(e.player->inits, 2);

    // 15904 bytes were left over before the talk, 28000 came since: blocks
    // are played while 16384 or more wait.
    const qsizetype playedAfter = 4096 + 14 * 2048;
    ASSERT_TRUE(waitUntil([&] { return e.player->played.size() == playedAfter; }, 10000))
        << e.player->played.size();
    EXPECT_EQ(queued() + e.player->played.size(), sent) << "no byte was lost";
    EXPECT_EQ(e.player->played, sound.left(playedAfter)) << "and all were played in order";
    EXPECT_EQ(e.player->plays, 2) << "the reopened player plays once it holds two blocks";

    // Later the card plays out everything it had: the player waits for two
    // blocks again before it goes on.
    e.player->queued = 0;
    const int pauses = e.player->pauses;
    ASSERT_NO_FATAL_FAILURE(send(4096));
    ASSERT_TRUE(waitUntil([&] { return e.player->played.size() == playedAfter + 4096; }, 10000));
    EXPECT_EQ(e.player->pauses, pauses + 1);
    EXPECT_EQ(e.player->plays, 3);
    EXPECT_EQ(e.player->played, sound.left(playedAfter + 4096));
    for (qint64 size : e.player->blockSizes)
        EXPECT_EQ(size, 2048);
    EXPECT_TRUE(e.boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(PlayerQueue, TalkOverThePeer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RanDry") : std::string("StillPlaying");
                         });

// A station without a microphone: every press shows the box, and the station
// always comes back to listening, however the button's release fared while
// the box held the screen.
struct NoMicrophone : ListeningEngine {
    static void SetUpTestSuite() { ASSERT_TRUE(test::writeTestAlsaConfigWithoutCapture()); }
};

TEST_F(NoMicrophone, TheTalkKeyIsLetGoAfterHardwareErrorAndTheStationHearsAgain)
{
    auto peer = peerIn();
    enum class Release { Lost, WhileTheBoxIsUp };
    int presses = 0;
    for (Release release : {Release::Lost, Release::WhileTheBoxIsUp}) {
        SCOPED_TRACE(int(release));
        ++presses;
        // The box stays up for a while; the key monitor keeps ticking meanwhile.
        e.boxes.whileOpen = [&](const BoxRequest&) {
            if (release == Release::WhileTheBoxIsUp)
                QTest::mouseRelease(e.form.Label1(), Qt::LeftButton);
            QTest::qWait(400);
        };
        QTest::mousePress(e.form.Label1(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return int(e.boxes.shown.size()) == presses; }, 5000));
        const BoxRequest& box = e.boxes.shown.back();
        EXPECT_EQ(box.title, u"Hardware Error"_s);
        EXPECT_TRUE(box.text.startsWith(u"ERROR accessing input device: Code -"_s)) << box.text.toStdString();
        EXPECT_EQ(box.icon, BoxIcon::Critical);
        EXPECT_EQ(e.form.Label2()->text(), u"No MIC - Can't Talk"_s);
        EXPECT_FALSE(e.engine.TalkHeld());
        // No release reaches the talk area from here on.
        ASSERT_TRUE(waitUntil([&] { return !e.engine.TxMode(); }, 5000));
        EXPECT_EQ(e.form.Label2()->text(), u"Listening"_s);
        EXPECT_EQ(e.player->inits, presses + 1);
        e.boxes.whileOpen = nullptr;
    }
    EXPECT_EQ(e.txing.count(), 2);
    EXPECT_EQ(e.rxing.count(), 3);

    // And it hears the peer.
    const QByteArray sound = test::counterSound(10000);
    for (int i = 0; i < 3; ++i) {
        const qint64 before = e.engine.aPipe().nBytesActual() + e.player->played.size();
        peer->write(sound.mid(i * 6000, 6000));
        peer->flush();
        ASSERT_TRUE(waitUntil(
            [&] { return e.engine.aPipe().nBytesActual() + e.player->played.size() == before + 6000; }, 10000));
    }
    EXPECT_EQ(e.player->played, sound.left(2048));
    QTest::mouseRelease(e.form.Label1(), Qt::LeftButton);
}

TEST_F(ListeningEngine, AStrangerIsTurnedAwayAndThePeerStillGetsIn)
{
    auto stranger = connectAsPeer(e.engine.PortNo(), u"127.0.0.7"_s);
    ASSERT_TRUE(waitUntil([&] { return stranger->state() == QAbstractSocket::UnconnectedState; }, 10000));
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
    ASSERT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 10000))
        << "the line that was up is dropped";
    auto again = connectAsPeer(5360);
    EXPECT_TRUE(waitUntil([&] { return e.engine.Connected() && !e.engine.listening(); }, 10000));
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
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 40000));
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
    ASSERT_TRUE(waitUntil([&] { return e.ports.count() > 0; }, 10000));
    EXPECT_EQ(e.ports.at(0).at(0).toInt(), 5353);
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 40000));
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
    // A loaded machine runs the timers late, never early: the time is checked
    // against its lower bound, and the steps by the ticks that ran them.
    int killTicks = 0, stepTicks = 0;
    QObject::connect(&e.engine.KillMeTIM, &VbTimer::fired, [&] { ++killTicks; });
    QObject::connect(&e.engine.UnloadStepTim, &VbTimer::fired, [&] { ++stepTicks; });
    clock.start();
    e.cls.CloseZVC();
    EXPECT_TRUE(e.cls.iDie());
    ASSERT_TRUE(waitUntil([&] { return endAt >= 0; }, 15000));
    EXPECT_EQ(e.unloaded.count(), 1);
    EXPECT_GE(noticeAt, 500 + 6 * 90 - 20);
    EXPECT_GE(endAt - noticeAt, 60);
    EXPECT_GE(endAt, 1100);
    EXPECT_EQ(killTicks, 1);
    EXPECT_EQ(e.engine.KillMeTIM.interval(), 500);
    EXPECT_EQ(stepTicks, 8) << "one tick for each step, nothing in between";
    EXPECT_EQ(e.engine.UnloadStepTim.interval(), 90);
    EXPECT_FALSE(e.form.isVisible());
    EXPECT_EQ(e.engine.aPipe().ItReady(), false);
}

TEST(EngineClosing, ASecondCloseRequestFinishesTheStepsAtOnceNeverSkippingTheNotice)
{
    struct Case {
        const char* name;
        bool closeFirst; // the close box rather than CloseZVC
        int stepsRun;    // before the second request
    };
    for (const Case& c : {Case{"close box twice", true, 1}, Case{"close box after CloseZVC", false, 2},
                          Case{"close box late in the steps", true, 6}}) {
        SCOPED_TRACE(c.name);
        EngineUnderTest e;
        e.cls.setUseIP(u"10.9.9.9"_s);
        ASSERT_TRUE(e.cls.StartQEVtoQEV(u"10.9.9.9"_s, u"Bob"_s));
        // The steps are counted as they run, and held after the wanted
        // number, so a loaded machine cannot run them past it meanwhile.
        QObject::connect(&e.engine.UnloadStepTim, &VbTimer::fired, [&] {
            if (e.engine.UnloadStep() > c.stepsRun)
                e.engine.UnloadStepTim.setEnabled(false);
        });
        if (c.closeFirst)
            e.form.close();
        else
            e.cls.CloseZVC();
        EXPECT_TRUE(e.cls.iDie());
        ASSERT_TRUE(waitUntil([&] { return e.engine.UnloadStep() > c.stepsRun; }, 10000));
        EXPECT_EQ(e.engine.UnloadStep(), c.stepsRun + 1);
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
    ASSERT_TRUE(waitUntil([&] { return e.form.Label2()->text() == u"Closing"_s; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return e.ended > 0; }, 5000));
    EXPECT_EQ(e.unloaded.count(), 1);
    EXPECT_EQ(e.ports.count(), 0);
}

} // namespace
} // namespace qev
