/*
 * Drives the client's main window through its menus and timers and checks the boxes shown, the
 * status panels, the caption and the shell state each path leaves. ClientFixture supplies
 * recording message boxes, a scripted adapter list and a recording shell opener. A QTcpServer on
 * the test network's server address accepts the client's WS1 socket, which lets tests produce a
 * lost connection and the already-connected case. Most tests call startClient first. Menu actions
 * that open modal windows block, so checks inside those windows run from timers or from the
 * fixture's whenSelectorOpens callback.
 */
#include "ClientFixture.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The caption prefix that comes before an address; the network menu test appends the new local
// address and the server's address.
const QString kStartCaption = u"VORN Tessivane Qevarin - v6.61           My IP: "_s;

class MainFrame : public ClientFixture {
protected:
    // Plays the server's side of WS1's link, and starts listening on the first connectToTestServer
    // call.
    QTcpServer server;

    void startClient()
    {
        // The splash is clicked away before start. An ASSERT failure here ends only this helper,
        // not the calling test.
        clickSplashAway();
        ASSERT_TRUE(client->start());
    }

    // Connects the server socket to a listening test server and returns the
    // server's end of the link.
    QTcpSocket* connectToTestServer()
    {
        // Port 0 lets the system pick a free port; later calls reuse the server that is already
        // listening.
        if (!server.isListening() && !server.listen(QHostAddress(kServerEnd), 0))
            return nullptr;
        client->WS1.connectToHost(QHostAddress(kServerEnd), server.serverPort());
        // Both ends must see the link within ten seconds. Any failure returns nullptr, which
        // callers assert against.
        if (!client->WS1.waitForConnected(10000) || !server.waitForNewConnection(10000))
            return nullptr;
        return server.nextPendingConnection();
    }

    // The state the access level leaves behind: connected with full access.
    void grantFullAccess()
    {
        // Access level 4 with AccessInitDone set is what the Connect menu later treats as an
        // access level applied in this run, which requires a restart.
        client->shell.AccessLevel = 4;
        client->shell.AccessInitDone = true;
        client->shell.IsConnected = true;
        client->shell.UserName = u"alice"_s;
        client->shell.HostIP = kServerEnd;
        // Panels 3 to 6 hold permissions, user, server and link state. The loss must clear 3 to 5
        // and set 6 to Not Connected.
        client->setPanel(3, u"Full Permissions"_s);
        client->setPanel(4, u"User: alice on station"_s);
        client->setPanel(5, u"VORN Server: 10.213.13.1"_s);
        client->setPanel(6, u"Connected"_s);
        // StatusTIM is the timer the loss must switch off.
        client->StatusTIM.setEnabled(true);
    }
};

} // namespace

TEST_F(MainFrame, WatchdogReportsALostConnectionOnceAndTheConnectMenuThenAsksForARestart)
{
    startClient();
    int recordingsListOff = 0, liveStreamDropped = 0, dvrClosed = 0;
    // Each hook counts a side effect the loss must trigger exactly once.
    client->hooks.disableRecordingsList = [&] { ++recordingsListOff; };
    client->hooks.dropLiveStream = [&] { ++liveStreamDropped; };
    client->hooks.closeLegacyDvrViewer = [&] { ++dvrClosed; };
    QTcpSocket* peer = connectToTestServer();
    ASSERT_NE(peer, nullptr);
    grantFullAccess();
    // NOCMode is set so the test can see the loss clear it.
    client->shell.NOCMode = true;

    // A healthy link: the watchdog ticks and does nothing.
    QTest::qWait(350);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(panel(6), u"Connected"_s);

    // The box is modal: timers keep running while it is open.
    boxes.whileOpen = [&](const BoxRequest&) {
        // The panel already reads Not Connected when the box opens, so the state changes come
        // before the box. The 400 ms wait keeps timers ticking while the box is open, which is
        // when a second report would appear.
        EXPECT_EQ(panel(6), u"Not Connected"_s);
        QTest::qWait(400);
    };
    // disableCtls is a fixture counter; the loss must add exactly one call.
    const int disabledBefore = disableCtls;
    // Closing the peer ends the link from the server's side.
    peer->close();
    ASSERT_TRUE(waitUntil([&] { return !boxes.shown.empty(); }, 10000));
    // A further wait after the first box gives a repeated report time to show.
    QTest::qWait(300);

    // Exactly one box, even though timers ran during and after it.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{u"No Connection"_s, u"Connection with HOST was lost!"_s, BoxIcon::Exclamation, BoxButtons::Ok}));
    EXPECT_EQ(panel(3), QString());
    EXPECT_EQ(panel(4), QString());
    EXPECT_EQ(panel(5), QString());
    EXPECT_EQ(panel(6), u"Not Connected"_s);
    EXPECT_EQ(client->shell.AccessLevel, 0);
    EXPECT_FALSE(client->shell.IsConnected);
    EXPECT_FALSE(client->shell.NOCMode);
    EXPECT_FALSE(client->StatusTIM.enabled());
    EXPECT_EQ(disableCtls, disabledBefore + 1);
    EXPECT_EQ(recordingsListOff, 1);
    EXPECT_EQ(liveStreamDropped, 1);
    EXPECT_EQ(dvrClosed, 1);
    EXPECT_FALSE(client->hasEnded());

    // An access level was applied in this run: reconnecting needs a restart.
    boxes.whileOpen = nullptr;
    // With AccessInitDone still set, Connect shows the restart notice instead of the dialog, then
    // ends the client and hides the main window.
    client->Main().menus.mnuConnect->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], (BoxRequest{u"Restart Required"_s, u"You must restart this program to re-connect.        "_s,
                                          BoxIcon::Information, BoxButtons::Ok}));
    EXPECT_EQ(connectDialogs, 0);
    EXPECT_TRUE(client->hasEnded());
    EXPECT_FALSE(client->Main().isVisible());
}

TEST_F(MainFrame, ConnectMenuOpensTheDialogOrSaysAlreadyConnected)
{
    startClient();
    // While unconnected, Connect opens the dialog, which the fixture counts instead of showing.
    client->Main().menus.mnuConnect->trigger();
    EXPECT_EQ(connectDialogs, 1);
    EXPECT_TRUE(boxes.shown.empty());

    ASSERT_NE(connectToTestServer(), nullptr);
    // StatCheck reports the socket link rather than the IsConnected flag; compare the notice test
    // below.
    EXPECT_TRUE(client->StatCheck());
    client->shell.UserName = u"alice"_s;
    client->shell.HostIP = kServerEnd;
    // Once connected, Connect shows the user and host in a box and opens no second dialog.
    client->Main().menus.mnuConnect->trigger();
    EXPECT_EQ(connectDialogs, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Already Connected"_s,
                                          u"You are already connected to the VORN Tessivane.\r\n\r\nUser Name = alice\r\n"
                                          u"Host IP Address = 10.213.13.1"_s,
                                          BoxIcon::Information, BoxButtons::Ok}));
    EXPECT_FALSE(client->hasEnded());
}

TEST_F(MainFrame, NoConnectionNoticeTellsTheUserAndMarksThePanel)
{
    startClient();
    // IsConnected is true but WS1 has no link, so StatCheck still reports false.
    client->shell.IsConnected = true;
    EXPECT_FALSE(client->StatCheck());
    client->NoConnectionNotice();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"No Connection"_s, u"You are not connected to the VORN Tessivane Server."_s,
                                          BoxIcon::Exclamation, BoxButtons::Ok}));
    // The notice sets panel 6 to No Connection, which is worded differently from the watchdog's
    // Not Connected.
    EXPECT_EQ(panel(6), u"No Connection"_s);
    EXPECT_FALSE(client->shell.IsConnected);
}

// The system may list the adapters in another order, or fewer of them, when
// the menu reads the list again: the choice made earlier must stay the same
// adapter, not the same position.
TEST_F(MainFrame, NetworkMenuKeepsTheChosenAdapterAcrossARebuiltListAndRebindsOn5214)
{
    using A = ScriptedAdapterLister;
    // Loopback, station and server-end adapters; startClient binds WS1 to the station address.
    adapters.adapters = {A::adapter(u"lo"_s, 1, u"127.0.0.1"_s), A::adapter(u"qevnet0"_s, 2, kStation),
                         A::adapter(u"qevnet1"_s, 3, kServerEnd)};
    startClient();
    ASSERT_EQ(client->WS1.localAddress().toString(), kStation);

    // The rebuilt list drops loopback and reverses the other two adapters.
    adapters.adapters = {A::adapter(u"qevnet1"_s, 3, kServerEnd), A::adapter(u"qevnet0"_s, 2, kStation)};
    whenSelectorOpens([](NetworkSelector& s) {
        // Opened from the menu, the selector's first button reads Exit and the help button is
        // shown.
        EXPECT_EQ(s.Command1->text(), u"Exit"_s);
        EXPECT_EQ(s.Label1->text(),
                  u"Here are the Adapters located on this PC.  Double click an adapter to start service on its IP Address."_s);
        EXPECT_TRUE(s.Command8->isVisible());
        EXPECT_EQ(s.LV1->topLevelItemCount(), 2);
        // Exit leaves the earlier choice in place.
        QTest::mouseClick(s.Command1, Qt::LeftButton);
    });
    client->Main().menus.mnuNetIP->trigger();
    EXPECT_FALSE(client->hasEnded());
    EXPECT_TRUE(client->shell.NetSelectFromMenu);
    ASSERT_TRUE(client->shell.SelectedAdapter);
    EXPECT_EQ(client->shell.SelectedAdapter->AdapterName, u"qevnet0"_s);
    EXPECT_EQ(client->shell.SelectedAdapter->IPAddress, kStation);
    // The station adapter stays bound on 5213; the double-click below moves WS1 to 5214.
    EXPECT_EQ(client->WS1.localPort(), 5213);

    // A located server makes the caption end with the server's address.
    client->shell.ServerFound = true;
    client->shell.ServerIP = kServerEnd;
    // While no connection has been attempted, double-clicking a row rebinds without asking.
    whenSelectorOpens([](NetworkSelector& s) { doubleClickRow(s, kServerEnd); });
    client->Main().menus.mnuNetIP->trigger();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(client->WS1.localAddress().toString(), kServerEnd);
    EXPECT_EQ(client->WS1.localPort(), 5214);
    EXPECT_EQ(client->shell.SelectedAdapter->AdapterName, u"qevnet1"_s);
    EXPECT_EQ(caption(), kStartCaption + kServerEnd + u"     VORN Tessivane IP: "_s + kServerEnd);

    // After CONNECT the choice is fixed for the run.
    client->shell.ConnectAttempted = true;
    whenSelectorOpens([](NetworkSelector& s) {
        // The double-click is refused with a box and the selector stays open, so the callback
        // closes the selector itself.
        doubleClickRow(s, kStation);
        EXPECT_TRUE(s.isVisible());
        s.Command1_Click();
    });
    client->Main().menus.mnuNetIP->trigger();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Cannot Change IP"_s);
    EXPECT_EQ(boxes.shown[0].text,
              u"You have already established a Socket with the VORN Tessivane Server. To start service on an alternate IP "
              u"address, close this program and select the IP before connecting to an event."_s);
    // WS1 stays bound where it was.
    EXPECT_EQ(client->WS1.localAddress().toString(), kServerEnd);

    // A failing adapter listing shows the critical box and never creates the selector; the client
    // keeps running.
    adapters.fails = true;
    client->Main().menus.mnuNetIP->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], (BoxRequest{u"No Socket Found"_s,
                                          u"Unable determin the quantity of IP addresses (sockets) on your computer.   \r\n"
                                          u"Make sure your PC has at least one network connection to use the Networking "
                                          u"funtionality of this system."_s,
                                          BoxIcon::Critical, BoxButtons::Ok}));
    EXPECT_EQ(client->networkSelector(), nullptr);
    EXPECT_FALSE(client->hasEnded());
}

TEST_F(MainFrame, HelpButtonOpensTheGuideAndExamineExplainsAFailure)
{
    startClient();
    // The opener's next result is 31, which the help button reports as a missing file association.
    shellOpener.results = {31};
    whenSelectorOpens([](NetworkSelector& s) {
        QTest::mouseClick(s.Command8, Qt::LeftButton);
        s.Command1_Click();
    });
    client->Main().menus.mnuNetIP->trigger();
    ASSERT_EQ(shellOpener.opened.size(), 1u);
    // The guide is looked up beside the executable.
    EXPECT_EQ(shellOpener.opened[0], QCoreApplication::applicationDirPath() + u"/ZORA.pdf"_s);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"File Load Error"_s,
                                          u"Unable to load Setup Guide file.    \r\nNo association for file extension"_s,
                                          BoxIcon::Exclamation, BoxButtons::Ok}));

    struct Case { int result; const char* reason; };
    // Results 0, 2, 3, 5 and 32 each map to their own reason after the same first line. Results 33
    // and 42 show no box.
    const Case cases[] = {{2, "File not found"}, {3, "Path not found"}, {5, "Access denied"}, {0, "Unknown error"},
                          {32, "DLL not found"}, {33, nullptr}, {42, nullptr}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        shellOpener.results = {c.result};
        // Examine words its failure the same way whatever path it is given.
        client->Examine(u"/tmp/guide.pdf"_s);
        if (!c.reason) {
            EXPECT_TRUE(boxes.shown.empty()) << c.result;
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u) << c.result;
        EXPECT_EQ(boxes.shown[0].text, u"Unable to load Setup Guide file.    \r\n"_s + QString::fromLatin1(c.reason));
    }
}

TEST_F(MainFrame, WindowKeepsItsMinimumSizeAndCaptionForms)
{
    startClient();
    MainWindow& main = client->Main();
    // Resizing below the minimum is clamped to at least 800 by 500 once events have been
    // processed.
    main.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(main.width(), 800);
    EXPECT_GE(main.height(), 500);

    client->shell.CaseNumber = u"2026-0042"_s;
    client->shell.ServerIP = kServerEnd;
    // With a case number, the caption carries it after the version and labels the server address
    // without the IP suffix used in the start caption.
    client->CaptUpdate();
    EXPECT_EQ(caption(), u"VORN Tessivane Qevarin - v6.61     Incident #:2026-0042              My IP: 10.213.13.2"
                         u"     VORN Tessivane: 10.213.13.1"_s);

    // Every status panel reads as its text, and says which panel it is in its description.
    for (int n = 1; n <= 6; ++n) {
        // Each panel's accessible name is its text, so assistive tools read the same words
        // panel(n) returns.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(main.StBar1->panel(n))->text(QAccessible::Name), panel(n));
        EXPECT_EQ(main.StBar1->panel(n)->accessibleDescription(), u"Status panel %1"_s.arg(n));
    }
}

TEST_F(MainFrame, AboutBoxFromTheMenuStaysUntilClicked)
{
    // Without a bound socket the box cannot show an address.
    auto* unbound = new AboutBox(u"6.61"_s, QString());
    // An empty address makes the box show its socket error text.
    EXPECT_EQ(unbound->Label2->text(), u"IP/Sock Error"_s);
    delete unbound;

    startClient();
    // Let the splash's own timer run out first: it unloads whatever about box is open.
    ASSERT_TRUE(waitUntil([&] { return !client->SplashTim.enabled(); }, 10000));
    // trigger blocks in the about box's own loop until the box closes. The checks therefore run
    // from a single-shot timer 2.5 s later and end with a click on the version label, which closes
    // the box; checked proves the timer ran.
    bool checked = false;
    QTimer::singleShot(2500, [&] {
        AboutBox* about = client->frmAbout();
        if (!about) {
            ADD_FAILURE() << "the about box is not open";
            return;
        }
        EXPECT_TRUE(about->isVisible());
        EXPECT_EQ(about->Label1->text(), u"v6.61"_s);
        EXPECT_EQ(about->Label2->text(), u"My IP: 10.213.13.2"_s);
        EXPECT_EQ(about->focusWidget(), about->Command2);
        checked = true;
        QTest::mouseClick(about->Label1, Qt::LeftButton);
    });
    client->Main().menus.mnuAbout->trigger();
    EXPECT_TRUE(checked);
    // Closing the box clears the client's pointer to it.
    EXPECT_EQ(client->frmAbout(), nullptr);
}

TEST_F(MainFrame, ExitAndTheCloseBoxEndTheClient)
{
    for (bool viaMenu : {true, false}) {
        // A new client for each pass, so the second path starts from a client that has not ended.
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        startClient();
        bool endedSignal = false;
        QObject::connect(client.get(), &Client::ended, [&] { endedSignal = true; });
        if (viaMenu)
            client->Main().menus.mnuExit->trigger();
        else
            client->Main().close();
        EXPECT_TRUE(client->hasEnded());
        EXPECT_TRUE(endedSignal);
        EXPECT_FALSE(client->Main().isVisible());
        // Ending also closes WS1.
        EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
    }
    // Neither path shows a box on the way out.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrame, StandByShowsTheLoadStepsLeftToRightAndClosesItselfAfterTwentySeconds)
{
    startClient();
    client->showStandBy();
    StandBy* window = client->standBy();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(client->shell.StandByShown);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    std::vector<QFrame*> squares;
    // The squares for steps 0 to 9, 11 and 12, in order; all of them start hidden.
    for (int step : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12})
        squares.push_back(window->Shape1[size_t(step)]);
    for (QFrame* square : squares)
        EXPECT_FALSE(square->isVisible());
    // Steps 10, 13 and -1 show no square.
    for (int step : {10, 13, -1})
        window->SetTicker(step);
    for (QFrame* square : squares)
        EXPECT_FALSE(square->isVisible());

    int previousX = -1;
    for (size_t i = 0; i < squares.size(); ++i) {
        // i maps to steps 0 to 9, then 11 and 12, so each square appears in turn further right
        // than the last.
        window->SetTicker(i < 10 ? int(i) : int(i) + 1);
        EXPECT_TRUE(squares[i]->isVisible()) << i;
        EXPECT_GT(squares[i]->x(), previousX);
        previousX = squares[i]->x();
    }

    // Escape, which closes a dialog, leaves this window up.
    window->activateWindow();
    // Escape leaves the window up and the shell flag set.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(client->shell.StandByShown);

    // The 200th tick of its 100 ms timer closes it.
    const int ticked = window->ticks();
    // ticks() counts the ticks already run since the window was shown, so the loop brings the
    // total to 199 without closing it. The 200th tick, 20 seconds at 100 ms, closes it.
    for (int i = ticked; i < 199; ++i)
        window->T1_Timer();
    EXPECT_TRUE(window->isVisible());
    window->T1_Timer();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(client->shell.StandByShown);
    // The window deletes itself later; running the deferred deletes lets standBy() report it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(client->standBy(), nullptr);
}

// Other windows name these items by their place: the report generators sit
// together after a separator and the full view closes the View menu.
TEST_F(MainFrame, ViewMenuEndsWithTheReportGeneratorsAndTheFullView)
{
    // The menus exist from construction, so this test does not call startClient.
    const MainMenus& menus = client->Main().menus;
    ASSERT_NE(menus.View, nullptr);
    EXPECT_EQ(menus.View->title(), u"View"_s);
    const QList<QAction*> items = menus.View->actions();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[items.size() - 1], menus.mnuFSV);
    EXPECT_EQ(items[items.size() - 2], menus.mnuNe);
    EXPECT_EQ(items[items.size() - 3], menus.mnuHKG);
    EXPECT_TRUE(items[items.size() - 4]->isSeparator());
}
