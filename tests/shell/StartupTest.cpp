/*
 * Drives the client's start-up end to end through ClientFixture and checks what a user would meet:
 * the splash wait, the work folders, the socket bound on 5213 or 5214, the status panels, menus,
 * message boxes and the deferred connect dialog. A test that needs a clean start replaces the
 * fixture's client with a fresh Client built on the same boxes, adapters and shellOpener seams. It
 * then scripts those seams (adapter list, box answers, hooks), calls start() and inspects the
 * state. Boxes are recorded in boxes.shown instead of being displayed, so each test compares that
 * list with the exact boxes expected. Timer-driven steps are watched through the timers' enabled()
 * state or waitUntil; fixed waits appear only where a test must show that something did not happen
 * later.
 */
#include "ClientFixture.h"

#include "shell/SettingsFile.h"
#include "shell/TimerHost.h"

#include <QAccessible>
#include <QAction>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The caption is this prefix followed by the bound address, and the run of spaces belongs to the
// expected text, so the match must be exact.
const QString kStartCaption = u"VORN Tessivane Qevarin - v6.61           My IP: "_s;

// The empty subclass only gives these tests their own suite name; all set-up comes from
// ClientFixture.
class Startup : public ClientFixture {};

} // namespace

TEST_F(Startup, FirstRunOnACleanHomeMakesTheFoldersAndShowsTheNotConnectedWindow)
{
    // Timing starts before start() so the check below covers the whole splash hold, and 1900
    // rather than 2000 allows for timer granularity.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(client->start());
    // The splash held start-up for its two seconds.
    EXPECT_GE(clock.elapsed(), 1900);
    // Once start() has returned, no about form may remain.
    EXPECT_EQ(client->frmAbout(), nullptr);

    EXPECT_TRUE(boxes.shown.empty());
    // On a clean home all four folders must exist without any box, and MasterRecFolder is the data
    // folder with a trailing slash.
    for (const QString& folder : {appData(), stickies(), appData() + u"/IntelUpload"_s, appData() + u"/TextDATA"_s})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_EQ(client->shell.MasterRecFolder, appData() + u"/"_s);

    MainWindow& main = client->Main();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(caption(), kStartCaption + kStation);
    // With the fixture's default adapter list the socket binds kStation on 5213 and stays bound
    // but unconnected.
    EXPECT_EQ(client->WS1.localAddress().toString(), kStation);
    EXPECT_EQ(client->WS1.localPort(), 5213);
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::BoundState);
    ASSERT_TRUE(client->shell.SelectedAdapter);
    EXPECT_EQ(client->shell.SelectedAdapter->AdapterName, u"qevnet0"_s);

    // Panel 1 is compared with today's date in the locale's short format, so the test fixes no
    // particular date.
    EXPECT_EQ(panel(3), u"SpellCheck Unavailable"_s);
    EXPECT_EQ(panel(4), QString());
    EXPECT_EQ(panel(6), u"Not Connected"_s);
    EXPECT_EQ(panel(1), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    // "Searching for Server" blinks for half a second after the splash.
    EXPECT_EQ(panel(5), u"Searching for Server"_s);
    // Only the end of the blink is required, polled for up to 10000 ms, not its exact length.
    EXPECT_TRUE(waitUntil([&] { return panel(5).isEmpty(); }, 10000));
    // A screen reader reads the panel's text; which panel it is, is its description.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main.StBar1->panel(6))->text(QAccessible::Name), u"Not Connected"_s);
    EXPECT_EQ(main.StBar1->panel(6)->accessibleDescription(), u"Status panel 6"_s);

    EXPECT_EQ(main.minimumSize(), QSize(800, 500));
    // disableCtls counts DisableCTLS calls, and start-up must make exactly one.
    EXPECT_EQ(disableCtls, 1);
    EXPECT_EQ(client->shell.AccessLevel, 0);
    EXPECT_EQ(client->shell.CurrentTab, 1);
    EXPECT_FALSE(client->shell.SpellCheckOn);
    // The update timer must be running unless the fixture gives no locatorProbe hook.
    EXPECT_TRUE(client->UPDTIM1.enabled() || client->hooks.locatorProbe == nullptr);

    // No settings file: defaults, and the connect dialog does not open by itself.
    EXPECT_EQ(client->shell.UserName, QString());
    EXPECT_EQ(client->shell.HostIP, DefaultServerIP());
    // Waiting past the two-second deferred point shows that no connect dialog opens late when
    // there are no settings.
    QTest::qWait(2300);
    EXPECT_EQ(connectDialogs, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Startup, MenusStartDisabledOrHiddenUntilTheServerGrantsAccess)
{
    // The views set their own start state in the same groups, around the
    // adapter step and before the controls that need the server are disabled.
    std::vector<std::string> steps;
    // Each view group records its letter plus "+" if WS1 is already bound or "-" if not, so the
    // expected list pins A before the bind, B and C after it, and D after DisableCTLS.
    client->hooks.viewsStartState = [&](char group) {
        steps.push_back(std::string(1, group) + (client->WS1.state() == QAbstractSocket::BoundState ? "+" : "-"));
    };
    client->hooks.DisableCTLS = [&] { steps.push_back("DisableCTLS"); };
    // Skipping the splash lets start() return without its two-second hold, as the hourglass test
    // further down checks.
    clickSplashAway();
    ASSERT_TRUE(client->start());
    EXPECT_EQ(steps, (std::vector<std::string>{"A-", "B+", "C+", "DisableCTLS", "D+"}));

    const MainMenus& m = client->Main().menus;
    // Every action that needs the server starts disabled; the object name in the failure message
    // says which one failed.
    for (QAction* a : {m.mnuAttach, m.mnuDVR, m.mnuIUF, m.mnuLDV, m.mnuFSV, m.mnuDVRLI, m.mnuTN, m.mnuHKG, m.mnuNe,
                       m.mnuVIUL, m.mnuTeamAtt, m.mnuStamp, m.mnuSaveNOCcopy, m.mnuSave, m.mnuSaveNPP, m.mnuPrintNPP,
                       m.mnuPrint})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The NOC copy and print entries are hidden, not merely disabled.
    EXPECT_FALSE(m.mnuSaveNOCcopy->isVisible());
    EXPECT_FALSE(m.mnuPrintNOC->isVisible());
    // What a station needs before it connects stays available.
    for (QAction* a : {m.mnuConnect, m.mnuNetIP, m.mnuAbout, m.mnuExit, m.mnuLOADSTICKY, m.mnuSAVESTICKY,
                       m.mnuStickyOrganizer})
        EXPECT_TRUE(a->isEnabled() && a->isVisible()) << a->objectName().toStdString();
    EXPECT_EQ(m.mnuConnect->text(), u"Connect to VORN Tessivane Server"_s);
    EXPECT_EQ(m.mnuAbout->text(), u"About VORN Qevarin"_s);
}

TEST_F(Startup, BindsTheFirstUsableAdapterInListOrder)
{
    using A = ScriptedAdapterLister;
    // Each case lists adapters in the lister's order and gives the address that must be bound
    // without a selector.
    struct Case {
        const char* name;
        std::vector<AdapterRecord> list;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"loopback, inactive, .137., then ordinary",
         {A::adapter(u"lo"_s, 1, u"127.0.0.1"_s), A::adapter(u"eth0"_s, 2, u"0.0.0.0"_s),
          A::adapter(u"ics0"_s, 3, u"192.168.137.1"_s), A::adapter(u"qevnet0"_s, 4, kStation)},
         kStation},
        {"Wi-Fi Direct skipped whatever its address",
         {A::adapter(u"p2p0"_s, 2, kStation, u"Microsoft Wi-Fi Direct Virtual Adapter #2"_s),
          A::adapter(u"qevnet1"_s, 3, kServerEnd)},
         kServerEnd},
        {"description prefix is case-sensitive",
         {A::adapter(u"p2p0"_s, 2, kStation, u"microsoft Wi-Fi Direct Virtual Adapter"_s),
          A::adapter(u"qevnet1"_s, 3, kServerEnd)},
         kStation},
        {"octets compared as text: 127 only as the first octet",
         {A::adapter(u"qevnet1"_s, 2, kServerEnd), A::adapter(u"qevnet0"_s, 3, kStation)},
         kServerEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Client per case keeps the previous case's bound socket and state from carrying
        // over; the shared adapters seam is refilled on the next line before start() runs.
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        adapters.adapters = c.list;
        clickSplashAway();
        ASSERT_TRUE(client->start());
        EXPECT_EQ(client->WS1.localAddress().toString(), c.expected);
        EXPECT_EQ(client->WS1.localPort(), 5213);
        EXPECT_EQ(caption(), kStartCaption + c.expected);
        // When an adapter can be chosen automatically, neither the selector nor a box appears.
        EXPECT_EQ(client->networkSelector(), nullptr);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(Startup, NoAdapterListEndsTheClientWithOneBox)
{
    // An empty list and a failing listing must end the client in the same way.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "listing fails" : "empty list");
        boxes.shown.clear();
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        adapters.adapters.clear();
        adapters.fails = fails;
        bool endedSignal = false;
        // The signal is connected before start() because ending happens inside start().
        QObject::connect(client.get(), &Client::ended, [&] { endedSignal = true; });

        EXPECT_FALSE(client->start());
        EXPECT_TRUE(client->hasEnded());
        EXPECT_TRUE(endedSignal);
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The whole text is compared, spelling and CRLF breaks included, so any edit to the
        // message must be made here too.
        EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Usable Socket Not Found"_s,
                                              u"Unable determin the quantity of IP addresses (sockets) on this computer. "
                                              u"Make sure this PC has at least one valid network connection.\r\n\r\n"
                                              u"Unable to continue."_s,
                                              BoxIcon::Critical, BoxButtons::Ok}));
        // On this path nothing is shown and the socket is never bound.
        EXPECT_FALSE(client->Main().isVisible());
        EXPECT_EQ(client->frmAbout(), nullptr);
        EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
    }
}

// Another user's client on this PC holds port 5213: going on would give a
// station that can never connect, so the client says so and ends.
TEST_F(Startup, APort5213HeldByAnotherClientIsReportedAndEnds)
{
    // The other copy has started and sits idle, its socket bound, not
    // connected. It works in folders of its own, as another user's would.
    Client other(ClientSeams{boxes, adapters, shellOpener});
    clickSplashAwayOf(other);
    const QByteArray ownData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QDir::homePath().toLocal8Bit() + "/other-user");
    const bool otherStarted = other.start();
    qputenv("XDG_DATA_HOME", ownData);
    ASSERT_TRUE(otherStarted);
    ASSERT_EQ(other.WS1.localPort(), 5213);
    ASSERT_NE(other.shell.AppDataPath, appData());

    // The second bind to 5213 fails, and the box must name the port and the error number.
    EXPECT_FALSE(client->start());
    EXPECT_TRUE(client->hasEnded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Usable Socket Not Found"_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
    EXPECT_TRUE(boxes.shown[0].text.contains(u"5213"_s)) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains(u"10048"_s)) << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(client->Main().isVisible());
}

TEST_F(Startup, SelectorRefusesUnusableAdaptersThenBindsTheChosenOneOn5214)
{
    using A = ScriptedAdapterLister;
    // None of the four adapters can be chosen automatically, so the selector opens.
    adapters.adapters = {A::adapter(u"lo"_s, 1, u"127.0.0.1"_s), A::adapter(u"eth0"_s, 2, u"0.0.0.0"_s),
                         A::adapter(u"ics0"_s, 3, u"192.168.137.1"_s),
                         A::adapter(u"p2p0"_s, 4, kStation, u"Microsoft Wi-Fi Direct Virtual Adapter"_s)};
    // Answers in box order: the two refusals, No then Yes to the sharing
    // adapter (which is not this PC's, so it cannot be opened), then Yes to
    // the Wi-Fi Direct one.
    boxes.answers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::Ok, BoxAnswer::Yes};

    bool seen = false;
    whenSelectorOpens([&](NetworkSelector& s) {
        seen = true;
        EXPECT_EQ(s.windowTitle(), u"Network Connection Problem"_s);
        EXPECT_EQ(s.Command1->text(), u"Exit Program"_s);
        EXPECT_TRUE(s.Label1->text().startsWith(u"The VORN Qevarin Program was unable to find a valid IPv4"_s));
        // Command8 is visible only when a .137. adapter is listed; compare the loopback-only test
        // below.
        EXPECT_TRUE(s.Command8->isVisible()); // a .137. adapter is listed
        ASSERT_EQ(s.LV1->topLevelItemCount(), 4);
        // Row 3 is the Wi-Fi Direct entry, showing its description and the index 4 given to
        // adapter().
        EXPECT_EQ(s.LV1->topLevelItem(3)->text(1), u"Microsoft Wi-Fi Direct Virtual Adapter"_s);
        EXPECT_EQ(s.LV1->topLevelItem(3)->text(2), u"4"_s);
        EXPECT_EQ(s.LV1->topLevelItem(3)->text(3), u"3"_s);

        // Each double-click brings up one box. Inactive and loopback are refused outright. The
        // first .137. answer, No, keeps the selector open; the second, Yes, tries to bind, fails
        // with the open error and also leaves it open.
        doubleClickRow(s, u"0.0.0.0"_s);
        doubleClickRow(s, u"127.0.0.1"_s);
        doubleClickRow(s, u"192.168.137.1"_s);
        doubleClickRow(s, u"192.168.137.1"_s);
        EXPECT_TRUE(s.isVisible());
        // The user takes longer than the folder retry's two seconds.
        QTest::qWait(2300);
        doubleClickRow(s, kStation);
    });

    ASSERT_TRUE(client->start());
    EXPECT_TRUE(seen);
    ASSERT_EQ(boxes.shown.size(), 6u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Inactive Adapter"_s, u"This Adapter is not active."_s, BoxIcon::Information}));
    EXPECT_EQ(boxes.shown[1],
              (BoxRequest{u"Not Usable"_s, u"The adaper you selected is a Loopback IP."_s, BoxIcon::Information}));
    const BoxRequest virtualIp{u"Virtual IP"_s,
                               u"This is a Virtual IPv4 address used by Microsoft for Web Sharing Services.\r\n"
                               u"We do not recommend using this IP with the VORN Tessivane II System.\r\n\r\n"
                               u"Do you still want to use it?"_s,
                               BoxIcon::None, BoxButtons::YesNo};
    EXPECT_EQ(boxes.shown[2], virtualIp);
    EXPECT_EQ(boxes.shown[3], virtualIp);
    EXPECT_EQ(boxes.shown[4].title, u"DUDUrode Server Error"_s);
    // The failed open names the address followed by the error number.
    EXPECT_TRUE(boxes.shown[4].text.startsWith(u"Cannot Open Adapter:192.168.137.1\r\n10049 - "_s))
        << boxes.shown[4].text.toStdString();
    EXPECT_EQ(boxes.shown[5], virtualIp);

    EXPECT_EQ(client->WS1.localAddress().toString(), kStation);
    // An adapter taken through the selector is bound on 5214, not 5213.
    EXPECT_EQ(client->WS1.localPort(), 5214);
    EXPECT_EQ(caption(), kStartCaption + kStation);
    ASSERT_TRUE(client->shell.SelectedAdapter);
    EXPECT_EQ(client->shell.SelectedAdapter->AdapterName, u"p2p0"_s);
    // The slow choice did not cost the work folders.
    EXPECT_TRUE(QFileInfo(appData() + u"/IntelUpload"_s).isDir());
    EXPECT_TRUE(QFileInfo(appData() + u"/TextDATA"_s).isDir());
    // The short wait shows that no late box, such as one from the folder retry, comes after
    // start() returns.
    QTest::qWait(100);
    EXPECT_EQ(boxes.shown.size(), 6u);
}

TEST_F(Startup, CancellingTheSelectorEndsTheClientWithoutABox)
{
    // With only loopback listed no .137. button is shown, and Exit Program is the only way out.
    adapters.adapters = {ScriptedAdapterLister::adapter(u"lo"_s, 1, u"127.0.0.1"_s)};
    whenSelectorOpens([](NetworkSelector& s) {
        EXPECT_FALSE(s.Command8->isVisible());
        QTest::keyClick(&s, Qt::Key_Escape); // no close box: Escape does nothing
        EXPECT_TRUE(s.isVisible());
        QTest::mouseClick(s.Command1, Qt::LeftButton);
    });
    EXPECT_FALSE(client->start());
    EXPECT_TRUE(client->hasEnded());
    // Cancelling ends start-up silently, and NetSelectCancelled records why.
    EXPECT_TRUE(client->shell.NetSelectCancelled);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(client->Main().isVisible());
    EXPECT_EQ(client->frmAbout(), nullptr);
}

TEST_F(Startup, SettingsFileDecidesUserServerAndTheDeferredConnectDialog)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        QString user;
        QString host;
        bool dialog;
    };
    // A missing or one-line file gives an empty user and the default host with no dialog, even
    // when the line holds a name. An empty second line keeps the user, falls back to the default
    // host and still brings the dialog. Blanks around items are trimmed, a missing final line end
    // is accepted and a comma is not a separator.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, {}, DefaultServerIP(), false},
        {"one item only", QByteArray("alice\r\n"), {}, DefaultServerIP(), false},
        {"empty second item", QByteArray("alice\r\n\r\n"), u"alice"_s, DefaultServerIP(), true},
        {"both items, blanks dropped", QByteArray("  alice \r\n 10.213.13.1\r\n"), u"alice"_s, kServerEnd, true},
        {"last line without its line end", QByteArray("bob\r\n10.213.13.1"), u"bob"_s, kServerEnd, true},
        {"a comma stays in the user name", QByteArray("Smith, J\r\n10.213.13.1\r\n"), u"Smith, J"_s, kServerEnd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder deletes the previous case's settings file.
        QDir(stickies()).removeRecursively();
        if (c.file)
            writeFile(stickies() + u"/QevaSet.ini"_s, *c.file);
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        connectDialogs = 0;
        client->hooks.showConnectDialog = [this] { ++connectDialogs; };
        int stickyLoads = 0;
        // Both hooks share one counter, and a total of 2 is required whether or not settings
        // exist.
        client->hooks.LoadStickyNotes = [&] { ++stickyLoads; };
        client->hooks.PopulateStickies = [&] { ++stickyLoads; };
        clickSplashAway();

        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(client->start());
        EXPECT_EQ(client->shell.UserName, c.user);
        EXPECT_EQ(client->shell.HostIP, c.host);
        // The presets have their own file: loaded and listed with or without settings.
        EXPECT_EQ(stickyLoads, 2);
        // Two seconds after the splash, not before (a loaded machine runs
        // the timer late, never early).
        if (c.dialog) {
            ASSERT_TRUE(waitUntil([&] { return connectDialogs > 0; }, 10000));
            // Measured from before start(), the dialog must not come before two seconds.
            EXPECT_GE(clock.elapsed(), 1900);
        } else {
            // When no dialog is due the deferred timer is not even running, and the wait confirms
            // that nothing fires afterwards.
            EXPECT_FALSE(client->TF().InitStartTIM.enabled());
            QTest::qWait(2400);
        }
        EXPECT_EQ(connectDialogs, c.dialog ? 1 : 0);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Startup, DeferredConnectDialogStaysClosedWhenTheSocketConnectedMeanwhile)
{
    // These settings would normally open the connect dialog two seconds after the splash.
    writeFile(stickies() + u"/QevaSet.ini"_s, "alice\r\n10.213.13.1\r\n");
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(kServerEnd), 0));
    clickSplashAway();
    ASSERT_TRUE(client->start());
    // The socket connects before the timer fires; the timer must then stop without opening the
    // dialog.
    client->WS1.connectToHost(QHostAddress(kServerEnd), server.serverPort());
    ASSERT_TRUE(client->WS1.waitForConnected(10000));
    ASSERT_TRUE(waitUntil([&] { return !client->TF().InitStartTIM.enabled(); }, 10000));
    EXPECT_EQ(connectDialogs, 0);
}

TEST_F(Startup, DebugLogIsNamedOnTheDesktopAndNeverInTheRootFolder)
{
    // No desktop folder: the log has nowhere to go.
    clickSplashAway();
    ASSERT_TRUE(client->start());
    // Without a desktop folder DeskTopPath holds "UTL", and the log path must not be put under the
    // root-folder prefix.
    EXPECT_EQ(client->shell.DeskTopPath, u"UTL"_s);
    EXPECT_FALSE(client->debugLog.DebugLogPath.startsWith(u"/CORVELTECH"_s));

    const QString desktop = QDir::homePath() + u"/Desktop"_s;
    QDir().mkpath(desktop);
    client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
    clickSplashAway();
    // The date is taken before start(); the name is the prefix, the date as MMddyyyy and an
    // underscore, and the pattern then requires eight digits, an underscore, six digits and .txt
    // at the end.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(client->start());
    EXPECT_EQ(client->shell.DeskTopPath, desktop);
    const QString expectedName = u"CORVELTECH_Qevarin_DeBug_Data_"_s + before.toString(u"MMddyyyy"_s) + u"_"_s;
    EXPECT_TRUE(client->debugLog.DebugLogPath.startsWith(desktop + u"/"_s + expectedName))
        << client->debugLog.DebugLogPath.toStdString();
    EXPECT_TRUE(QRegularExpression(u"_\\d{8}_\\d{6}\\.txt$"_s).match(client->debugLog.DebugLogPath).hasMatch());
    // Only the name is made; the file waits for test mode.
    EXPECT_FALSE(QFileInfo::exists(client->debugLog.DebugLogPath));
}

TEST_F(Startup, ClickingTheSplashAwayGoesOnAtOnceButKeepsTheHourglass)
{
    QElapsedTimer clock;
    clock.start();
    clickSplashAway();
    ASSERT_TRUE(client->start());
    // With the splash clicked away start() returns well under 1500 ms, yet the wait cursor stays
    // until SplashTim stops and only then turns back to an arrow.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(client->Main().cursor().shape(), Qt::WaitCursor);
    ASSERT_TRUE(waitUntil([&] { return !client->SplashTim.enabled(); }, 10000));
    EXPECT_EQ(client->Main().cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(client->Main().isVisible());
}

// Something stands where the work folders belong. Start-up goes on without
// them and tries once more two seconds later; that retry makes whatever
// parents are missing by then, and only a folder that still cannot be made
// is reported, once.
TEST_F(Startup, WorkFoldersThatCannotBeMadeAreRetriedOnceAfterTwoSeconds)
{
    // One pass removes the obstacle before the retry and the other leaves it in place.
    for (bool cleared : {true, false}) {
        SCOPED_TRACE(cleared ? "obstacle gone before the retry" : "obstacle stays");
        boxes.shown.clear();
        QDir(dataRoot() + u"/CorvelTechnologies"_s).removeRecursively();
        // Removing the parent folder and writing a plain file at appData() blocks every work
        // folder.
        writeFile(appData(), "not a folder");
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        clickSplashAway();
        ASSERT_TRUE(client->start());
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(QFileInfo(appData() + u"/IntelUpload"_s).isDir());
        // The first attempt fails without a box and arms CreateFolderTIM for the retry.
        ASSERT_TRUE(client->TF().CreateFolderTIM.enabled());
        if (cleared)
            QFile::remove(appData());

        ASSERT_TRUE(waitUntil([&] { return !client->TF().CreateFolderTIM.enabled(); }, 10000));
        for (const QString& folder : {appData() + u"/IntelUpload"_s, appData() + u"/TextDATA"_s})
            EXPECT_EQ(QFileInfo(folder).isDir(), cleared) << folder.toStdString();
        const BoxRequest failed{u"Error"_s, u"Failed to create Temp Folder!"_s, BoxIcon::Critical, BoxButtons::Ok};
        // If the obstacle stays, the retry shows two identical boxes, matching the two folders
        // checked above; if it is gone, none.
        const std::vector<BoxRequest> expected = cleared ? std::vector<BoxRequest>() : std::vector<BoxRequest>(2, failed);
        EXPECT_EQ(boxes.shown, expected);
    }
    // Removing the file lets later tests start with a clean home.
    QFile::remove(appData());
}

// The last run closed its connection itself, so its port waits out the close
// for a while; the next run must still be able to bind it.
TEST_F(Startup, ANewRunBindsPort5213WhileTheLastRunsConnectionWaitsOutItsClose)
{
    QTcpServer server;
    // Port 0 lets the server take any free port on kServerEnd.
    ASSERT_TRUE(server.listen(QHostAddress(kServerEnd), 0));
    clickSplashAway();
    ASSERT_TRUE(client->start());
    client->WS1.connectToHost(QHostAddress(kServerEnd), server.serverPort());
    ASSERT_TRUE(client->WS1.waitForConnected(10000));
    ASSERT_TRUE(server.waitForNewConnection(10000));
    QTcpSocket* peer = server.nextPendingConnection();
    // The client closes first, so its local 5213 endpoint enters TCP's closing wait; the peer
    // reaching UnconnectedState shows the close has run through.
    client->WS1.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 10000));
    // The old client is destroyed before the new one is built, while its port is still in that
    // wait, and the new one must still bind 5213 without any box.
    client.reset();

    client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
    clickSplashAway();
    ASSERT_TRUE(client->start());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(client->WS1.localPort(), 5213);
}
