/*
 * Drives the client's join through a scripted fake server and checks what each access answer does
 * to the station: the level kept in the shell, the status panels, the menus, the trace of UI
 * steps, the message boxes and the exact bytes the server read. Most tests script the server
 * through greetedAndRedirected, start it listening, fill the connect dialog through whenFormOpens
 * or typeAndConnect, call openDialog, and then wait for the server's script to finish before
 * checking. Table-driven tests call restart() for each case so that no client state carries over.
 * The last test drives the permission window's timer by hand, with no server at all.
 */
#include "JoinFixture.h"

#include "platform/Wait.h"
#include "shell/AboutBox.h"
#include "shell/StandBy.h"

#include <QRegularExpression>
#include <QStandardPaths>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

using AccessLevelsTest = JoinFixture;

// The steps every level's trace begins with right after "view buttons"; each case in
// FirstAnswerAppliesItsLevelInOrder appends its own steps to these.
const QStringList kFirstSteps{u"ClearRecordData"_s, u"auto update"_s, u"edit status check"_s};

// From the greeting to granted full access: every byte the server reads, the
// hand-over from the greeting port to the redirect port, and the version
// answer dispatched while the access answer is still being handled.
TEST_F(AccessLevelsTest, JoinsWithFullAccess)
{
    FakeServer server;
    // After the shared greeting and redirect, the access answer goes out before the version
    // greeting is even expected. The client therefore has to take the version exchange while it is
    // still handling the access answer. At level 4 it then sends VCSSTL ahead of the data request.
    greetedAndRedirected(server)
        .send("FULL7")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expect("VCSSTL")
        .expect("DATAREQ066");
    // The server must be listening before the dialog connects; failure() carries the script's
    // reason for any mismatch.
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();

    QString captionAfterConnect;
    // Fills in the name and server address and presses connect. The caption is read straight after
    // the click, so it shows the state at that moment and not after the join has settled.
    whenFormOpens([&](ConnectFormNEW& f) {
        f.Text2->setText(u"Dana"_s);
        f.Text1->setText(u"10.213.13.1"_s);
        f.Command1->click();
        captionAfterConnect = client->Main().windowTitle();
    });
    openDialog();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

    // There are exactly two links: one on the greeting port 5214 and one on the redirect port. The
    // station line sent on each carries the station's own address, not the server address that was
    // typed in.
    ASSERT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.connection(0).port, 5214);
    EXPECT_EQ(server.connection(0).received, "RD10.213.13.2 Dana 661");
    EXPECT_EQ(server.connection(1).port, Script::defaultRedirectPort);
    // The second link received the station line again, then the version question and both
    // requests, back to back with no separators.
    EXPECT_EQ(server.connection(1).received, "QW10.213.13.2 Dana 661QEVARINVERSION?065VCSSTLDATAREQ066");
    EXPECT_EQ(client->WS1.localPort(), 5213);

    // The server field at the end of the caption is still empty, because the caption was read
    // right after the click.
    EXPECT_EQ(captionAfterConnect, u"VORN Tessivane Qevarin - v6.61           My IP: 10.213.13.2     VORN Tessivane IP: "_s);
    // A version answer not seen while the access answer was handled would
    // have ended its wait with the "Incompatible Version" box.
    EXPECT_TRUE(boxes.shown.empty());
    // By their expected texts, panel 6 holds the link state, 3 the permission, 4 the user and
    // computer, and 5 the server.
    EXPECT_EQ(panel(6), u"Connected"_s);
    EXPECT_EQ(panel(3), u"Full Permissions"_s);
    EXPECT_EQ(panel(4), u"User: Dana on "_s + client->shell.ComputerName);
    EXPECT_EQ(panel(5), u"VORN Server: 10.213.13.1"_s);
    EXPECT_EQ(client->shell.AccessLevel, 4);
    EXPECT_TRUE(client->shell.AccessInitDone);
    EXPECT_TRUE(client->shell.IsConnected);
    EXPECT_TRUE(client->shell.HasConnected);
    EXPECT_EQ(client->shell.ServerIP, u"10.213.13.1"_s);
    EXPECT_TRUE(client->StatusTIM.enabled());
    EXPECT_TRUE(client->Main().menus.mnuUDPrep->isVisible()) << "the repeater menu, since no server was located";
    // After a grant, the connect form and the permission window are hidden, and the stand-by
    // window is up over a maximised main window.
    EXPECT_FALSE(form().isVisible());
    ASSERT_NE(perm(), nullptr);
    EXPECT_FALSE(perm()->isVisible());
    ASSERT_NE(client->standBy(), nullptr);
    EXPECT_TRUE(client->standBy()->isVisible());
    EXPECT_TRUE(client->Main().isMaximized());

    // The two NOC items stay hidden until the server opens the NOC view, and
    // a hidden action reads as disabled.
    const MainMenus& m = client->Main().menus;
    // Every listed action must be enabled at level 4. The objectName in the failure message names
    // the action that is not.
    for (QAction* a : {m.mnuSave, m.mnuPrint, m.mnuSaveNPP, m.mnuPrintNPP, m.mnuSaveADMIN, m.mnuPrintADMIN, m.mnuDVR,
                       m.mnuLDV, m.mnuDVRLI, m.mnuIUF, m.mnuVIUL, m.mnuTN, m.mnuHKG, m.mnuNe, m.mnuFSV, m.mnuTeamAtt,
                       m.mnuStamp})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // Connecting saves the name and server address, each ending in CRLF.
    // FromStartUpToGrantedAccess writes the same format for start-up to read back.
    QFile settings(client->shell.StickyPath + u"/QevaSet.ini"_s);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), "Dana\r\n10.213.13.1\r\n");
}

// The whole road as a station takes it: start-up reads the settings file,
// opens the connect dialog two seconds later with the saved name and
// address, and CONNECT leads to granted access.
TEST_F(AccessLevelsTest, FromStartUpToGrantedAccess)
{
    // Seeds the settings file where start-up looks for it, in the same CRLF layout the first test
    // checks, so the dialog opens already filled in.
    const QString stickies =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/CorvelTechnologies/Stickies"_s;
    ASSERT_TRUE(QDir().mkpath(stickies));
    QFile saved(stickies + u"/QevaSet.ini"_s);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("Dana\r\n10.213.13.1\r\n");
    saved.close();
    // A single scripted adapter carries the station address, and that address is what the script
    // expects in the RD and QW lines.
    adapters.adapters = {ScriptedAdapterLister::adapter(u"qevnet0"_s, 2, FakeServer::stationAddress().toString())};

    FakeServer server;
    // This script spells out the greeting and redirect steps itself. "PARTIAL" gives level 2, so
    // no VCSSTL is expected, and the data request may end in any three hex digits.
    server.script()
        .expect("RD10.213.13.2 Dana 661")
        .redirect()
        .expect("QW10.213.13.2 Dana 661")
        .send("PARTIAL")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expectMatch(u"DATAREQ[0-9A-F]{3}"_s);
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();

    QStringList shownInDialog;
    // Records what the dialog shows before pressing connect: the saved name, the saved address,
    // and the label text.
    whenFormOpens([&](ConnectFormNEW& f) {
        shownInDialog << f.Text2->text() << f.Text1->text() << f.Label1->text();
        f.Command1->click();
    });
    // The splash goes at once, as when the user clicks it.
    auto* splash = new QTimer(client.get());
    splash->setInterval(10);
    QObject::connect(splash, &QTimer::timeout, client.get(), [this, splash] {
        if (AboutBox* about = client->frmAbout(); about && about->isVisible()) {
            splash->stop();
            QTest::mouseClick(about->Label3, Qt::LeftButton);
        }
    });
    splash->start();
    ASSERT_TRUE(client->start());
    // Gets a longer limit than the default, because the dialog opens only after the start-up
    // delay.
    ASSERT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();

    EXPECT_EQ(shownInDialog, (QStringList{u"Dana"_s, u"10.213.13.1"_s, u"Unable to locate VORN Tessivane"_s}));
    EXPECT_EQ(client->shell.AccessLevel, 2);
    EXPECT_EQ(panel(6), u"Connected"_s);
    EXPECT_EQ(panel(3), u"View Only"_s);
    EXPECT_FALSE(form().isVisible());
    // The joined titles name any box that appeared when none should have.
    EXPECT_TRUE(boxes.shown.empty()) << boxTitles().join(u" | "_s).toStdString();
}

// What each first answer applies, in its order. Level 4 sends "VCSSTL"
// before anything and shows its box last; level 2 shows its box first and
// enables the controls twice; "1" before a grant asks for the repeater.
TEST_F(AccessLevelsTest, FirstAnswerAppliesItsLevelInOrder)
{
    // Each case holds the answer sent, the level and repeater flag it should set, the two panel
    // texts, and the trace expected after "view buttons".
    struct Case {
        QByteArray answer;
        int level;
        bool repeater;
        QString panel6, panel3;
        QStringList steps;
    };
    // The level-4 steps after the data load; "FULL7" and "1FULL7" share them, because the leading
    // "1" changes only the repeater flag.
    const QStringList afterFirst4{u"live stream on"_s, u"EnableCTLS"_s, u"add notation on"_s, u"player frame"_s,
                                  u"record edit on"_s, u"LV on"_s};
    // "DENIED" is the only case with no data load. Its steps end with the box, and its link panel
    // reads "Dead Connect" rather than "Connected".
    const std::vector<Case> cases{
        {"FULL7", 4, false, u"Connected"_s, u"Full Permissions"_s, kFirstSteps + QStringList{u"data load"_s} + afterFirst4},
        {"1FULL7", 4, true, u"Connected"_s, u"Full Permissions"_s, kFirstSteps + QStringList{u"data load"_s} + afterFirst4},
        {"FULL", 3, false, u"Connected"_s, u"Editing Permissions"_s,
         kFirstSteps + QStringList{u"data load"_s, u"live stream on"_s, u"EnableCTLS"_s, u"add notation on"_s,
                                   u"player frame"_s, u"ShowCurrentView"_s, u"LV on"_s, u"record edit on"_s}},
        {"PARTIAL", 2, false, u"Connected"_s, u"View Only"_s,
         kFirstSteps + QStringList{u"data load"_s, u"live stream on"_s, u"EnableCTLS"_s, u"add notation off"_s,
                                   u"close notation"_s, u"EnableCTLS"_s, u"ShowCurrentView"_s, u"LV on"_s,
                                   u"player frame"_s, u"record edit off"_s}},
        {"DENIED", 1, false, u"Dead Connect"_s, u"Access Denied"_s,
         kFirstSteps + QStringList{u"live stream off"_s, u"close notation"_s, u"DisableCTLS"_s,
                                   u"untick live stream"_s, u"LV off"_s, u"live stream off"_s, u"record edit off"_s,
                                   u"close DVR viewer"_s, u"box Access Info"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Gives each case a fresh client, so that levels, menus and the trace start over.
        restart();
        FakeServer server;
        Script& script = greetedAndRedirected(server)
                             .send(c.answer)
                             .expectMatch(kVersionGreetingPattern())
                             .send("QEVVEROK");
        // Only level 4 is scripted to send VCSSTL before the data request.
        if (c.level == 4)
            script.expect("VCSSTL");
        script.expect("DATAREQ066");
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        typeAndConnect(u"Dana"_s);
        openDialog();
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();

        EXPECT_EQ(client->shell.AccessLevel, c.level);
        EXPECT_EQ(protocol->state.UseRepeater, c.repeater);
        EXPECT_EQ(panel(6), c.panel6);
        EXPECT_EQ(panel(3), c.panel3);
        // Compares only what follows "view buttons", which leaves out the connect steps. The
        // assertion matters because indexOf returns -1 and mid(0) would then compare the whole
        // trace.
        const qsizetype from = trace.indexOf(u"view buttons"_s);
        ASSERT_GE(from, 0);
        EXPECT_EQ(trace.mid(from + 1), c.steps);
        // A stand-by window exists only from level 2 up; a denied station never gets one.
        EXPECT_EQ(client->standBy() != nullptr, c.level >= 2);
        EXPECT_EQ(join->WasDenied, c.level == 1);
        const bool noAccess = c.level == 1;
        // The FSV item follows any grant, while TeamAtt needs level 3 or more.
        EXPECT_EQ(client->Main().menus.mnuFSV->isEnabled(), !noAccess);
        EXPECT_EQ(client->Main().menus.mnuTeamAtt->isEnabled(), c.level >= 3);
        if (noAccess)
            EXPECT_EQ(boxes.shown, (std::vector<BoxRequest>{{u"Access Info"_s,
                                                             u"Access Denied.\r\nPermissions Set to No Access."_s,
                                                             BoxIcon::Information}}));
        else
            EXPECT_TRUE(boxes.shown.empty());
    }
}

// A denied station that is granted later: the data load starts without the
// stand-by window and the Main Log is refreshed two seconds on. A change to
// an unknown digit does nothing; "1DENIED" is no answer.
TEST_F(AccessLevelsTest, DeniedThenGrantedByPermissionChange)
{
    // The station is denied first. Then "1DENIED" and "PERMCHNG9" must change nothing, and after a
    // 300 ms pause "PERMCHNG1" grants editing access, seen below as level 3.
    FakeServer server;
    greetedAndRedirected(server)
        .send("DENIED")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expect("DATAREQ066")
        .send("1DENIED")
        .send("PERMCHNG9")
        .pause(300)
        .send("PERMCHNG1");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    typeAndConnect(u"Dana"_s);
    openDialog();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // The grant lands after the script has finished, so this waits up to 10 s for level 3 to
    // appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.AccessLevel == 3; }, 10000));
    // The denial also showed an "Access Info" box, so the last one found is the grant's.
    const qsizetype grantAt = trace.lastIndexOf(u"box Access Info"_s);
    ASSERT_GE(grantAt, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.contains(u"refresh main log"_s); }, 10000));
    // A two-second timer from the grant, which may fire a little early: timed
    // by the station's own steps, not by when this test got round to looking.
    const qsizetype loadAt = trace.indexOf(u"data load"_s, grantAt);
    const qsizetype refreshAt = trace.indexOf(u"refresh main log"_s, grantAt);
    ASSERT_GE(loadAt, 0);
    ASSERT_GT(refreshAt, loadAt);
    EXPECT_GE(traceAtMs[refreshAt] - traceAtMs[loadAt], 1500);

    // Only two boxes appear, the denial's and the grant's; the ignored messages add none.
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown.back(), (BoxRequest{u"Access Info"_s,
                                              u"Access Updated.\r\nPermissions Set to Editing Access."_s,
                                              BoxIcon::Information}));
    EXPECT_EQ(trace.mid(grantAt),
              (QStringList{u"box Access Info"_s, u"live stream on"_s, u"EnableCTLS"_s, u"add notation on"_s,
                           u"player frame"_s, u"ShowCurrentView"_s, u"LV on"_s, u"record edit on"_s,
                           u"data load"_s, u"NOC button off"_s, u"admin reload caption"_s, u"ShowCurrentView"_s,
                           u"refresh main log"_s}));
    // A grant that comes after a denial leaves no stand-by window.
    EXPECT_EQ(client->standBy(), nullptr);
    EXPECT_FALSE(join->WasDenied);
    EXPECT_EQ(panel(3), u"Editing Permissions"_s);
    EXPECT_EQ(server.connection(1).received.count("QEVARINVERSION?"), 1) << "no second handshake once access was applied";
}

// The NOC view opened and closed by the server; "YESNOC" shows "Full
// Permissions" whatever the level, and the level stays.
TEST_F(AccessLevelsTest, NocViewOpenedAndClosed)
{
    FakeServer server;
    greetedAndRedirected(server)
        .send("PARTIAL")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expect("DATAREQ066")
        .send("YESNOC");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    typeAndConnect(u"Dana"_s);
    openDialog();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // "YESNOC" arrives once the script is done, so this waits for its trace step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.contains(u"NOC button on"_s); }, 10000));
    EXPECT_EQ(client->shell.AccessLevel, 2);
    // The permission panel reads "Full Permissions" while the stored level stays at 2.
    EXPECT_EQ(panel(3), u"Full Permissions"_s);
    EXPECT_TRUE(client->Main().menus.mnuSaveNOCcopy->isVisible());
    EXPECT_TRUE(client->Main().menus.mnuPrintNOC->isVisible());

    // Clears the trace so that only the steps of "NONOC" are compared. NOCMode is set by hand and
    // the message is fed in through dispatch, without the server.
    trace.clear();
    client->shell.NOCMode = true;
    dispatch("NONOC");
    EXPECT_EQ(trace, (QStringList{u"NOC button off"_s, u"admin reload caption"_s, u"ADMIN view"_s,
                                  u"ShowCurrentView"_s}));
    EXPECT_FALSE(client->Main().menus.mnuSaveNOCcopy->isVisible());
    EXPECT_FALSE(client->Main().menus.mnuPrintNOC->isVisible());
}

// A server that never answers the version greeting: three seconds later the
// client says so and ends, whatever level the answer gave.
TEST_F(AccessLevelsTest, UnansweredVersionHandshakeEndsTheClient)
{
    FakeServer server;
    // The script ends with the version greeting; "QEVVEROK" never comes.
    greetedAndRedirected(server).send("FULL").expectMatch(kVersionGreetingPattern());
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    typeAndConnect(u"Dana"_s);
    QElapsedTimer clock;
    clock.start();
    openDialog();
    // openDialog returns only after the three-second wait has run out.
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();

    EXPECT_TRUE(client->hasEnded());
    EXPECT_TRUE(join->ExitRequested);
    EXPECT_FALSE(client->shell.IsConnected);
    EXPECT_FALSE(client->shell.AccessInitDone);
    EXPECT_EQ(boxes.shown,
              (std::vector<BoxRequest>{{u"Incompatible Version"_s,
                                        u"This Version of the VORN Qevarin Program (v6.61) is not compatible. Please go "
                                        u"to our web site (www.corveltechnologies.example) and download a compatable "
                                        u"version."_s,
                                        BoxIcon::Information}}));
    // The predicate is never true, so this just runs the event loop for 400 ms and lets any late
    // send reach the server before its bytes are checked.
    waitUntil([] { return false; }, 400);
    // Anchored at both ends: the station line, then the version question with three hex digits,
    // and nothing after them.
    EXPECT_TRUE(QRegularExpression(u"^QW10\\.213\\.13\\.2 Dana 661QEVARINVERSION\\?[0-9A-F]{3}$"_s)
                    .match(QString::fromLatin1(server.connection(1).received))
                    .hasMatch())
        << "nothing after the greeting: no data request";
    EXPECT_FALSE(join->ReqDatTim.enabled());
}

// The operator refuses the station, or the server refuses this version: the
// client ends with its box and asks nothing more.
TEST_F(AccessLevelsTest, RefusalsEndTheClient)
{
    // An empty expected box marks a case where only the title is checked, as for "OLDVER5.90".
    struct Case {
        QByteArray message;
        BoxRequest box;
    };
    const std::vector<Case> cases{
        {"KILLDENIED",
         {u"Connection Refused"_s, u"Access Denied by VORN Tessivane Operator                 "_s, BoxIcon::Critical}},
        {"OLDVER",
         {u"Outdated Software Version"_s,
          u"This version (v6.61) of the VORN Qevarin program is outdated and no longer compatable. Please go to the "
          u"Corvel Technologies web site and download the latest version.\r\n\r\n                   "
          u"www.corveltechnologies.example"_s,
          BoxIcon::Exclamation}},
        {"OLDVER5.90", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        restart();
        FakeServer server;
        // The refusal is the first thing after the redirect, before any version greeting.
        greetedAndRedirected(server).send(c.message);
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        typeAndConnect(u"Dana"_s);
        openDialog();
        EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
        EXPECT_TRUE(client->hasEnded());
        EXPECT_FALSE(client->shell.IsConnected);
        ASSERT_EQ(boxes.shown.size(), 1u);
        if (!c.box.title.isEmpty())
            EXPECT_EQ(boxes.shown.front(), c.box);
        else
            EXPECT_EQ(boxes.shown.front().title, u"Outdated Software Version"_s);
        EXPECT_FALSE(form().isVisible());
        EXPECT_FALSE(perm()->isVisible());
        // Runs the loop for 400 ms so that a late request would have time to show up in the
        // received bytes.
        waitUntil([] { return false; }, 400);
        EXPECT_EQ(server.connection(1).received, "QW10.213.13.2 Dana 661") << "no data request from a refused station";
    }
}

// Forced off: the link is closed at once, the panels say so and the client
// keeps running; the link watchdog then reports the lost link once. A server
// that drops the link ends the same way without the first box.
TEST_F(AccessLevelsTest, TerminatedOrLostLink)
{
    // Runs the same checks for a "TERMINATE" message and for a server that just closes the link.
    for (const bool terminate : {true, false}) {
        SCOPED_TRACE(terminate ? "TERMINATE" : "link lost");
        restart();
        FakeServer server;
        // "FULL" gives level 3, so the data request comes straight after the version answer, with
        // no VCSSTL.
        Script& script = greetedAndRedirected(server)
                             .send("FULL")
                             .expectMatch(kVersionGreetingPattern())
                             .send("QEVVEROK")
                             .expect("DATAREQ066");
        if (terminate)
            script.send("TERMINATE");
        else
            script.close();
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        typeAndConnect(u"Dana"_s);
        openDialog();
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        // Waits for StatusTIM to go off, then 300 ms more, so that a second "No Connection" box
        // would have time to appear.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client->StatusTIM.enabled(); }, 10000));
        waitUntil([] { return false; }, 300);

        // "OffLine" appears only when the client was forced off; one "No Connection" box follows
        // in both runs.
        std::vector<BoxRequest> expected;
        if (terminate)
            expected.push_back({u"OffLine"_s, u"You have been forcably kicked off the VORN Tessivane Server."_s,
                                BoxIcon::Critical});
        expected.push_back({u"No Connection"_s, u"Connection with HOST was lost!"_s, BoxIcon::Exclamation});
        EXPECT_EQ(boxes.shown, expected);
        EXPECT_FALSE(client->hasEnded());
        // The client keeps running but drops the link, clears panels 3 to 5 and resets the level
        // to 0.
        EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(panel(6), u"Not Connected"_s);
        EXPECT_EQ(panel(3), QString());
        EXPECT_EQ(panel(4), QString());
        EXPECT_EQ(panel(5), QString());
        EXPECT_EQ(client->shell.AccessLevel, 0);
        // A forced logoff disables the controls twice, and a dropped link disables them once.
        EXPECT_EQ(trace.count(u"DisableCTLS"_s), terminate ? 2 : 1);
    }
}

// The permission window's circle sweeps between 100 and 1500 twips in steps
// of 20, turning at each end.
TEST_F(AccessLevelsTest, PermissionCircleSweeps)
{
    // The flag is set by hand, with no join behind it.
    client->shell.AccessInitDone = true;
    FrmReqPerm& window = join->permissionWindow();
    window.load();
    std::vector<int> turns;
    // Tracks the lowest and highest positions and records the position on each tick where the
    // direction flips.
    bool right = window.rightwards();
    int lowest = window.position();
    int highest = window.position();
    for (int tick = 0; tick < 200; ++tick) {
        window.Timer1_Timer();
        lowest = std::min(lowest, window.position());
        highest = std::max(highest, window.position());
        if (window.rightwards() != right) {
            turns.push_back(window.position());
            right = window.rightwards();
        }
    }
    window.unload();
    EXPECT_EQ(lowest, 100);
    EXPECT_EQ(highest, 1500);
    // The flips are read at 1480 and 120, one step of 20 inside the ends, while the positions
    // reached run from 100 to 1500.
    EXPECT_EQ(turns, (std::vector<int>{1480, 120}));
    EXPECT_EQ(window.windowTitle(), u" Requesting Permissions"_s);
}

} // namespace
