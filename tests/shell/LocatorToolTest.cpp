#include "LocatorDatagrams.h"

#include "shell/ClientLocator.h"
#include "shell/MainMenus.h"
#include "shell/UDPloc.h"
#include "support/RecordingSoundPlayer.h"

#include <QAction>
#include <QMenu>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTextBlock>
#include <QTextEdit>
#include <QUdpSocket>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The server's end of the test namespace: hears probes on the server port
// and sends datagrams to the station's locator port.
class ServerEnd : public QObject, public Answerer {
public:
    std::vector<QNetworkDatagram> heard;

    ServerEnd()
    {
        EXPECT_TRUE(listen_.bind(QHostAddress(QHostAddress::AnyIPv4), ServerLocator::kServerPort,
                                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        QObject::connect(&listen_, &QUdpSocket::readyRead, this, [this] {
            while (listen_.hasPendingDatagrams())
                heard.push_back(listen_.receiveDatagram());
        });
    }

private:
    QUdpSocket listen_;
};

class LocatorTool_ : public ClientFixture {
protected:
    std::unique_ptr<ClientLocator> locator;
    std::unique_ptr<UDPloc> window;
    std::vector<QString> sounds;

    void SetUp() override
    {
        ClientFixture::SetUp();
        adapters.adapters[1].Index = interfaceIndexOf(kStation);
        ASSERT_GT(adapters.adapters[1].Index, 0);
        ASSERT_TRUE(client->shell.Adapters.LoadAdapters(adapters));
        client->shell.SelectedAdapter = client->shell.Adapters.Adapters[1];
        locator = std::make_unique<ClientLocator>(*client);
    }

    void TearDown() override
    {
        window.reset();
        locator.reset();
        ClientFixture::TearDown();
    }

    // The window as the menu item opens it, without its modal loop.
    UDPloc& open()
    {
        window = std::make_unique<UDPloc>(*client);
        window->playSound = [this](const QString& file) { sounds.push_back(file); };
        window->Form_Load();
        window->show();
        return *window;
    }

    QString log() const { return window->RTB1->toPlainText(); }

    // The window with the test as its clock: its timers keep their state but
    // their own ticks no longer reach it. Otherwise a tick that falls due
    // while the window lets events run (a busy machine makes that likely)
    // would add a step to those the test counts.
    UDPloc& openHandDriven()
    {
        UDPloc& w = open();
        for (VbTimer* timer : {&w.CoolTIM, &w.ErrTIM, &w.T2, &w.T1, &w.ClrTim})
            QObject::disconnect(timer, &VbTimer::fired, &w, nullptr);
        return w;
    }

    // Runs the typing timer by hand until the pending line is written out.
    void typeOut()
    {
        for (int i = 0; i < 1000 && window->T2.enabled(); ++i)
            window->T2_Timer();
    }

    // The colour every character of log line `n` was typed in, or an invalid
    // colour when they differ.
    QColor lineColor(int n) const
    {
        QColor seen;
        const QTextBlock block = window->RTB1->document()->findBlockByNumber(n);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QColor c = it.fragment().charFormat().foreground().color();
            if (seen.isValid() && seen != c)
                return QColor();
            seen = c;
        }
        return seen;
    }
};

TEST_F(LocatorTool_, AnimationFramesAreTwentyNineCharactersWide)
{
    EXPECT_EQ(UDPloc::frame(1), u"             (O)             "_s);
    EXPECT_EQ(UDPloc::frame(13), u" (            O            ) "_s);
    for (int k = 1; k <= 13; ++k)
        EXPECT_EQ(UDPloc::frame(k).size(), 29) << k;

    UDPloc& w = openHandDriven();
    for (int tick = 1; tick <= 14; ++tick)
        w.CoolTIM_Timer();
    // Thirteen frames, then the first again.
    EXPECT_EQ(w.Label1->text(), UDPloc::frame(1));
    EXPECT_EQ(w.FrameNo, 2);
}

TEST_F(LocatorTool_, OpeningPausesTheClientsLocatorAndProbesFromTheChosenAdapter)
{
    ServerEnd server;
    client->UPDTIM1.setEnabled(true);
    client->HuntTIM.setEnabled(true);
    locator->locator.UPDTIM1_Timer();
    ASSERT_TRUE(waitUntil([&] { return !server.heard.empty(); }, 10000));
    server.heard.clear();

    UDPloc& w = open();
    EXPECT_FALSE(client->UPDTIM1.enabled());
    EXPECT_FALSE(client->HuntTIM.enabled());
    EXPECT_FALSE(locator->locator.UPDTIM2.enabled());
    EXPECT_EQ(locator->locator.WSUDP.state(), QAbstractSocket::UnconnectedState);

    EXPECT_EQ(w.windowTitle(), u" Corvel Technologies - UDP Utility"_s);
    EXPECT_EQ(w.Label2->text(), u"Listening to your Network"_s);
    EXPECT_EQ(w.Label3->text(), u"for the VORN Tessivane Server"_s);
    EXPECT_EQ(w.Label4->text(), u"Pings Received = 0"_s);
    EXPECT_EQ(w.label1Color(), QColor(255, 0, 0));
    EXPECT_TRUE(w.CoolTIM.enabled());
    EXPECT_TRUE(w.ErrTIM.enabled());
    EXPECT_FALSE(w.mnuSound->isChecked());

    ASSERT_TRUE(waitUntil([&] { return !server.heard.empty(); }, 10000));
    const QNetworkDatagram& probe = server.heard.front();
    EXPECT_EQ(probe.data(), QByteArray(" "));
    EXPECT_EQ(probe.senderAddress(), QHostAddress(kStation));
    EXPECT_EQ(probe.senderPort(), 10625);
}

TEST_F(LocatorTool_, DatagramsAreTypedInAndServerBeaconsAreCounted)
{
    ServerEnd server;
    UDPloc& w = open();

    // Another station's probe: logged, with its sound, and nothing else.
    server.unicast(" ");
    ASSERT_TRUE(waitUntil([&] { return log() == u" UDP:  \n"_s; }, 10000)) << log().toStdString();
    EXPECT_EQ(w.PingCount, 0);
    EXPECT_EQ(w.label1Color(), QColor(255, 0, 0));
    EXPECT_TRUE(w.CoolTIM.enabled());
    EXPECT_EQ(sounds, std::vector<QString>{u"mg.wav"_s});
    EXPECT_EQ(lineColor(0), QColor(0, 255, 0));

    // A tag with no address is no beacon.
    server.unicast("VORNComSERVCTL");
    ASSERT_TRUE(waitUntil([&] { return log().endsWith(u" UDP: VORNComSERVCTL\n"_s); }, 10000));
    EXPECT_EQ(w.PingCount, 0);

    // The server's beacon, as it really comes: a broadcast.
    server.broadcast("VORNComSERVCTL10.213.13.1");
    ASSERT_TRUE(waitUntil([&] { return log().endsWith(u" UDP: DUDURode Server At 10.213.13.1\n"_s); }, 10000))
        << log().toStdString();
    EXPECT_EQ(w.Label1->text(), u"Server Located at: 10.213.13.1"_s);
    EXPECT_EQ(w.label1Color(), QColor(255, 255, 0));
    EXPECT_FALSE(w.CoolTIM.enabled());
    EXPECT_EQ(w.Label4->text(), u"Pings Received = 1"_s);
    // The label flashed and has faded back by now.
    ASSERT_TRUE(waitUntil([&] { return !w.T1.enabled(); }, 10000));
    EXPECT_EQ(w.label4Back(), w.BackTint);

    server.broadcast("VORNComSERVCTL10.213.13.9");
    ASSERT_TRUE(waitUntil([&] { return w.PingCount == 2; }, 10000));
    EXPECT_EQ(w.Label1->text(), u"Server Located at: 10.213.13.9"_s);
    // The window only shows what it hears.
    EXPECT_TRUE(client->shell.ServerIP.isEmpty());
    EXPECT_FALSE(client->shell.ServerFound);
    EXPECT_EQ(boxes.beeps, 0);
}

TEST_F(LocatorTool_, CountLabelFadesBackInStepsOfTen)
{
    UDPloc& w = openHandDriven();
    w.datagramArrived("VORNComSERVCTL1.2.3.4");
    EXPECT_EQ(w.label4Back(), QColor(234, 50, 50));
    struct Step {
        int ticks;
        QColor back;
        bool running;
    };
    const Step steps[] = {
        {1, QColor(234, 60, 60), true},
        {16, QColor(234, 210, 210), true},
        {17, QColor(234, 220, 216), true},
        {18, QColor(234, 230, 216), true},
        {19, QColor(234, 234, 216), false},
    };
    int done = 0;
    for (const Step& s : steps) {
        for (; done < s.ticks; ++done)
            w.T1_Timer();
        EXPECT_EQ(w.label4Back(), s.back) << s.ticks;
        EXPECT_EQ(w.T1.enabled(), s.running) << s.ticks;
    }
}

TEST_F(LocatorTool_, ADatagramDuringTypingRestartsTheLineAndKeepsItsColour)
{
    UDPloc& w = openHandDriven();
    w.T2.setEnabled(false);
    w.datagramArrived("first");
    for (int i = 0; i < 3; ++i)
        w.T2_Timer();
    w.datagramArrived("next");
    typeOut();
    EXPECT_EQ(log(), u" UDP UDP: next\n"_s);
    EXPECT_EQ(lineColor(0), QColor(0, 255, 0));

    // Eight silent seconds: the red reset notice, and a datagram that cuts in
    // is typed red as well.
    for (int i = 0; i < 15; ++i)
        w.ErrTIM_Timer();
    EXPECT_FALSE(w.ErrorLine);
    w.ErrTIM_Timer();
    EXPECT_TRUE(w.ErrorLine);
    EXPECT_EQ(w.SilenceTicks, 0);
    EXPECT_EQ(sounds.back(), u"mk.wav"_s);
    w.T2_Timer();
    w.T2_Timer();
    w.datagramArrived("late");
    typeOut();
    EXPECT_EQ(window->RTB1->document()->findBlockByNumber(1).text(), u"    UDP: late"_s);
    EXPECT_EQ(lineColor(1), QColor(255, 0, 0));
    EXPECT_FALSE(w.ErrorLine);
}

TEST_F(LocatorTool_, SilenceResetsTheSocketAndProbesAgain)
{
    ServerEnd server;
    UDPloc& w = open();
    ASSERT_TRUE(waitUntil([&] { return server.heard.size() == 1; }, 10000));
    w.ErrTIM.setEnabled(false);
    w.SilenceTicks = 15;
    w.ErrTIM_Timer();
    ASSERT_TRUE(waitUntil([&] { return server.heard.size() == 2; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !w.T2.enabled(); }, 10000));
    EXPECT_EQ(log(), u"   UTL: Resetting UDP Socket\n"_s);
    EXPECT_EQ(lineColor(0), QColor(255, 0, 0));
    // Still listening, still searching.
    EXPECT_EQ(w.WSUDP.state(), QAbstractSocket::BoundState);
    EXPECT_TRUE(w.CoolTIM.enabled());
    server.unicast("after");
    ASSERT_TRUE(waitUntil([&] { return log().endsWith(u" UDP: after\n"_s); }, 10000));
}

TEST_F(LocatorTool_, LogIsEmptiedAfterTheEleventhLineOnceItIsTyped)
{
    UDPloc& w = openHandDriven();
    for (int i = 1; i <= 10; ++i) {
        w.datagramArrived(QByteArray::number(i));
        typeOut();
    }
    EXPECT_FALSE(w.ClrTim.enabled());
    w.datagramArrived("11");
    EXPECT_TRUE(w.ClrTim.enabled());
    EXPECT_EQ(w.LineCount, 0);
    // Still typing: the clearing waits a tick.
    w.ClrTim_Timer();
    EXPECT_TRUE(w.ClrTim.enabled());
    EXPECT_FALSE(log().isEmpty());
    typeOut();
    w.ClrTim_Timer();
    EXPECT_FALSE(w.ClrTim.enabled());
    EXPECT_TRUE(log().isEmpty());
    // The next line starts a new count.
    w.datagramArrived("12");
    EXPECT_EQ(w.LineCount, 1);
}

TEST_F(LocatorTool_, ClearEmptiesTheLogAndTheSoundItemAddsTheBeep)
{
    UDPloc& w = openHandDriven();
    w.datagramArrived("one");
    w.T2_Timer();
    w.datagramArrived("two");
    EXPECT_EQ(boxes.beeps, 0);

    w.Clear->click();
    EXPECT_FALSE(w.T2.enabled());
    EXPECT_TRUE(log().isEmpty());
    EXPECT_EQ(w.LineCount, 0);
    EXPECT_EQ(w.TypePos, 1);
    EXPECT_TRUE(w.PendingLine.isEmpty());

    w.mnuSound->trigger();
    w.datagramArrived("three");
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(sounds.back(), u"mg.wav"_s);
    w.mnuSound->trigger();
    w.datagramArrived("four");
    EXPECT_EQ(boxes.beeps, 1);
}

TEST_F(LocatorTool_, ClosingRestartsTheClientsLocatorOnlyBeforeAccessWasGranted)
{
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        client->shell.AccessInitDone = granted;
        LocatorTool tool(*client);
        bool sawWindow = false;
        // Looks until the window shows (a busy machine may take a while),
        // then closes it.
        QTimer look;
        look.setInterval(20);
        int looks = 0;
        QObject::connect(&look, &QTimer::timeout, client.get(), [&] {
            UDPloc* w = tool.window();
            const bool shown = w && w->isVisible();
            if (!shown && ++looks < 500)
                return;
            look.stop();
            sawWindow = shown && w->isModal();
            if (w)
                w->close();
        });
        look.start();
        client->Main().menus.mnuUDP->setEnabled(true);
        client->Main().menus.mnuUDP->trigger();
        EXPECT_TRUE(sawWindow);
        EXPECT_EQ(client->UPDTIM1.enabled(), !granted);
        client->UPDTIM1.setEnabled(false);
    }
}

// The menu item's window plays mk.wav and mg.wav from the program's folder
// through the client's sound player.
class LocatorToolSounds : public ClientFixture {
protected:
    RecordingSoundPlayer player;

    void SetUp() override
    {
        ClientFixture::SetUp();
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener, &player});
    }
};

TEST_F(LocatorToolSounds, TheWindowsSoundsGoToTheClientsPlayer)
{
    LocatorTool tool(*client);
    QTimer::singleShot(50, client.get(), [&] {
        if (UDPloc* w = tool.window()) {
            w->PlayGClick();
            w->PlayClick();
            w->close();
        }
    });
    client->Main().menus.mnuUDP->setEnabled(true);
    client->Main().menus.mnuUDP->trigger();
    EXPECT_EQ(player.paths, (QStringList{Client::programFile(u"mg.wav"_s), Client::programFile(u"mk.wav"_s)}));
}

} // namespace
