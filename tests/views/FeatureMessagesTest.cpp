/*
 * Tests feed server messages to FeatureMessages through the fixture's `dispatch` and check what
 * changes. The fixture replaces every feature hook with a recorder, so most tests compare `calls`
 * with the expected hook names, in order. Other tests read the feature state, the views' controls,
 * the blink timers or the sounds played. Tests that need real traffic run a FakeServer script and
 * check the requests the client sends back. Table-driven tests rebuild the whole fixture for each
 * case, so no state or running timer carries over from one case to the next.
 */
#include "FeatureFixture.h"

#include "fakeserver/BulkTransfer.h"

#include <algorithm>
#include <functional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Three upper-case hex digits that the client appends to a request; scripts match it with a
// pattern because the value differs from run to run.
const QString kId = u"[0-9A-F]{3}"_s;

// Makes protected fixture members public so that the case tables' set-up lambdas, which take the
// test by reference and are not members, can reach them.
class FeatureMessagesTest : public FeatureFixture {
public:
    // For the set-up steps of the tables.
    using FeatureFixture::buttons;
    using FeatureFixture::centre;
    using FeatureFixture::fstate;
    using ProtocolFixture::client;
};

// Each message the later features own reaches its hook, under the conditions
// in which the server's message means something; otherwise it does nothing.
TEST_F(FeatureMessagesTest, EachFeatureMessageReachesItsOwner)
{
    // One table row: `given` sets up the conditions, `dispatch` delivers `message`, and `expected`
    // lists the hooks that must run, in order; an empty list means the message must do nothing.
    struct Case {
        const char* name;
        QByteArray message;
        std::function<void(FeatureMessagesTest&)> given;
        std::vector<std::string> expected;
    };
    // Single conditions. Rows that need several of them combine these lambdas inside a capturing
    // lambda.
    const auto chatUp = [](FeatureMessagesTest& t) { t.fstate().VC.wOPEN = true; };
    const auto chatStarting = [](FeatureMessagesTest& t) { t.fstate().VC.starting = true; };
    const auto waiting = [](FeatureMessagesTest& t) { t.fstate().WaitingForVC = true; };
    const auto connected = [](FeatureMessagesTest& t) { t.client->shell.IsConnected = true; };
    const auto nothing = [](FeatureMessagesTest&) {};
    // Most rows come in pairs with the condition present and absent. The TEXTUPDATE rows show that
    // the hook gets everything between the first and the last \xFA, so an inner \xFA stays in the
    // text, and a missing closing \xFA takes the rest of the message. The general alert with a
    // glued update keeps only "Stand by ", trailing space included.
    const Case cases[] = {
        {"operator chat closes", "VCClosedUp", chatUp, {"CloseVC"}},
        {"no chat to close", "VCClosedUp", nothing, {}},
        {"operator chat closes while it starts", "VCClosedUp", chatStarting, {"CloseVC"}},
        {"recording while the chat starts", "RecordingSTAT1", chatStarting, {"CloseVC"}},
        {"talks while the chat starts", "SSTxing", chatStarting, {}},
        {"operator talks", "SSTxing", chatUp, {"SetRemoteTx"}},
        {"operator listens", "SSRxing", chatUp, {"SetRemoteRx"}},
        {"talks without a chat", "SSTxing", nothing, {}},
        {"request refused", "VCDenied", waiting, {"WaitingFORM.Denied"}},
        {"refused, nobody waits", "VCDenied", nothing, {}},
        {"request accepted", "VCACCEPTED", waiting, {"StartAcceptedVC"}},
        {"accepted, nobody waits", "VCACCEPTED", nothing, {}},
        {"operator starts a chat while we wait",
         "StartVoiceChat",
         [&](FeatureMessagesTest& t) {
             // Both conditions are needed here: the waiting form is unloaded before StartVC runs.
             connected(t);
             waiting(t);
         },
         {"unload WaitingFORM", "StartVC"}},
        {"operator starts a chat", "StartVoiceChat", connected, {"StartVC"}},
        {"operator starts a second chat",
         "StartVoiceChat",
         [&](FeatureMessagesTest& t) {
             // A chat that is already open makes a second StartVoiceChat do nothing, even while
             // connected.
             connected(t);
             chatUp(t);
         },
         {}},
        {"chat started while disconnected", "StartVoiceChat", nothing, {}},
        {"station chat relay", "qevqevcom|1|10.20.0.7", nothing, {"QevQevDataArrival qevqevcom|1|10.20.0.7"}},
        {"emergency alert", "EATRR", nothing, {"EMERGENCYALERTfrm"}},
        {"general alert", "EACCCSWAT on scene", nothing, {"GENERALALERTfrm SWAT on scene"}},
        {"general alert with a glued update",
         "EACCCStand by LGUP{\\rtf1 entry}",
         nothing,
         {"GENERALALERTfrm Stand by "}},
        {"general alert without text", "EACCC", nothing, {}},
        {"conversation update, viewer open",
         "TEXTUPDATE\xFAhdr\xFE" "2\xFE" "0\xFEhello\xFA",
         [](FeatureMessagesTest& t) { t.fstate().TextConvViewerOpen = true; },
         {"InsertText hdr\xFE" "2\xFE" "0\xFEhello"}},
        {"conversation update whose body holds the separator's letter",
         "TEXTUPDATE\xFAhdr\xFE" "2\xFE" "0\xFEmen\xFA" " del d\xED" "a, Jos\xFA\xFA",
         [](FeatureMessagesTest& t) { t.fstate().TextConvViewerOpen = true; },
         {"InsertText hdr\xFE" "2\xFE" "0\xFEmen\xFA" " del d\xED" "a, Jos\xFA"}},
        {"conversation update without its closing separator",
         "TEXTUPDATE\xFAhdr\xFE" "2\xFE" "0\xFEhello",
         [](FeatureMessagesTest& t) { t.fstate().TextConvViewerOpen = true; },
         {"InsertText hdr\xFE" "2\xFE" "0\xFEhello"}},
        {"conversation update without its record, viewer open",
         "TEXTUPDATE",
         [](FeatureMessagesTest& t) { t.fstate().TextConvViewerOpen = true; },
         {}},
        {"all conversations again, viewer open",
         "TEXT_RE_UP_ALL",
         [](FeatureMessagesTest& t) { t.fstate().TextConvViewerOpen = true; },
         {"ReUpAll"}},
        {"attachment list changed", "AttachmentUpdate", [](FeatureMessagesTest& t) { t.fstate().AttachFormOpen = true; },
         {"AttachFORM.UpdateTIM"}},
        {"attachment list changed, window closed", "AttachmentUpdate", nothing, {}},
        {"attachment stored", "AttachmentSaved", nothing, {"AttachFORM.ATUDTIM"}},
        {"hot key changed", "ADDCHANGEHK@12:01 Jones@3@1", nothing, {"NETACHK ADDCHANGEHK@12:01 Jones@3@1"}},
        {"sticky note for the NOC",
         "SNOCUPCall the TAC leader",
         [](FeatureMessagesTest& t) {
             // The sticky note needs both the NOC button and Check2; each of the next two rows
             // drops one of them and expects no popup.
             t.buttons().setNocButtonShown(true);
             t.centre().Check2->setChecked(true);
         },
         {"ShowStickyPopup Call the TAC leader"}},
        {"sticky note, no NOC view",
         "SNOCUPCall the TAC leader",
         [](FeatureMessagesTest& t) { t.centre().Check2->setChecked(true); },
         {}},
        {"sticky note, not received",
         "SNOCUPCall the TAC leader",
         [](FeatureMessagesTest& t) { t.buttons().setNocButtonShown(true); },
         {}},
        {"still editing? this station",
         "AREEDITING",
         [&](FeatureMessagesTest& t) {
             // The two names differ only in case, and the row still expects UnLockEditTIM, so the
             // match ignores case.
             connected(t);
             t.client->shell.UserName = u"Jordan"_s;
             t.fstate().EditingUser = u"JORDAN"_s;
         },
         {"UnLockEditTIM"}},
        {"still editing? another station",
         "AREEDITING",
         [&](FeatureMessagesTest& t) {
             // A different editing user gets the "still editing" reply instead of the unlock.
             connected(t);
             t.client->shell.UserName = u"Jordan"_s;
             t.fstate().EditingUser = u"Casey"_s;
         },
         {"RepYesEditTIM"}},
        {"still editing? a record window is open",
         "AREEDITING",
         [&](FeatureMessagesTest& t) {
             // An open record entry window suppresses both answers, even while connected.
             connected(t);
             t.fstate().DataEnterFormOpen = true;
         },
         {}},
    };
    // Runs each case against a fresh fixture. Cycling TearDown and SetUp inside the test body
    // destroys and rebuilds the views, hooks and recorded calls. Every case starts at access level
    // 3; `given` can still change it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        client->shell.AccessLevel = 3;
        c.given(*this);
        // `calls` is read right after `dispatch`, so the hooks must run during the dispatch
        // itself.
        dispatch(c.message);
        EXPECT_EQ(calls, c.expected);
    }
}

// Every notice counts, also one that arrives while this station saves its
// own records: it may be another station's.
TEST_F(FeatureMessagesTest, RecordFileNoticeRefreshesTheListAfterARandomShortDelay)
{
    client->shell.AccessLevel = 2;
    // Odd passes mark this station as saving its own records. All 20 notices must still produce a
    // refresh.
    for (int i = 0; i < 20; ++i) {
        fstate().SavingRecords = i % 2 == 1;
        dispatch("RHBU");
    }
    ASSERT_EQ(calls.size(), 20u);
    for (const std::string& call : calls) {
        ASSERT_TRUE(call.starts_with("GetUpdatedRecordsTIM ")) << call;
        // "GetUpdatedRecordsTIM " is 21 characters long (20 letters and a space), so the delay in
        // milliseconds starts at index 21.
        const int ms = std::stoi(call.substr(21));
        // The delay must lie in 50..99 ms inclusive. Twenty samples check only the bounds, not the
        // spread.
        EXPECT_GE(ms, 50);
        EXPECT_LE(ms, 99);
    }
}

TEST_F(FeatureMessagesTest, StillEditingPresetsTheUnlockCount)
{
    client->shell.IsConnected = true;
    client->shell.UserName = u"Jordan"_s;
    client->shell.AccessLevel = 3;
    // The lower-case name from IsEditing matches the user name "Jordan", so the unlock hook runs
    // and the count is set to 2.
    dispatch("IsEditingjordan");
    dispatch("AREEDITING");
    EXPECT_EQ(calls, std::vector<std::string>{"UnLockEditTIM"});
    EXPECT_EQ(fstate().ClearEditCNT, 2);
}

// The records' buttons follow the server's view of the lock, also through a
// later enabling of the controls.
TEST_F(FeatureMessagesTest, RecordsLockFollowsTheServer)
{
    // Access level 3 with view 5 on screen; this is not the NOC view, because NOCMode is only set
    // for view 4.
    standAt(3, 5);
    CentrePanel& c = centre();
    // Establishes the baseline: without a lock, EnableCTLS enables the record buttons. Any later
    // disabling therefore comes from the lock.
    views->EnableCTLS();
    ASSERT_TRUE(c.Command16->isEnabled());

    // Everything after "IsEditing" is taken as the user name, space included.
    dispatch("IsEditingCasey M");
    EXPECT_TRUE(fstate().RecordsLocked);
    EXPECT_EQ(fstate().EditingUser, u"Casey M"_s);
    EXPECT_EQ(c.Label6->text(), u"Record File being edited by Casey M"_s);
    // A later EnableCTLS must respect the lock and leave the edit controls disabled.
    views->EnableCTLS();
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_FALSE(c.Command17->isEnabled());
    EXPECT_FALSE(c.mnuPopEdit->isEnabled());

    // OKEALL clears the lock and the label and re-enables the edit controls on its own, without
    // another EnableCTLS.
    dispatch("OKEALL");
    EXPECT_FALSE(fstate().RecordsLocked);
    EXPECT_TRUE(c.Label6->text().isEmpty());
    EXPECT_TRUE(c.Command16->isEnabled());
    EXPECT_TRUE(c.Command17->isEnabled());
    EXPECT_TRUE(c.mnuPopEdit->isEnabled());
    EXPECT_TRUE(c.mnuPopRSR->isEnabled());

    dispatch("NEALL");
    EXPECT_TRUE(fstate().RecordsLocked);
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_FALSE(c.mnuPopEdit->isEnabled());

    // View-only access gets the lock back but no editing.
    client->shell.AccessLevel = 2;
    // At view-only level 2 the lock is still released, but the edit buttons stay disabled.
    dispatch("OKEALL");
    EXPECT_FALSE(fstate().RecordsLocked);
    EXPECT_FALSE(c.Command16->isEnabled());
    EXPECT_FALSE(c.Command17->isEnabled());
}

TEST_F(FeatureMessagesTest, RecordingOnServerClosesTheOperatorChatAndBlocksNewRequests)
{
    client->shell.AccessLevel = 3;
    fstate().VC.wOPEN = true;
    QPushButton* request = centre().VoiceChatREQ_Button;

    // Recording sets the flag, disables the request button and closes the open chat through
    // CloseVC.
    dispatch("RecordingSTAT1");
    EXPECT_TRUE(fstate().VC.RecordingOn);
    EXPECT_FALSE(request->isEnabled());
    EXPECT_EQ(calls, std::vector<std::string>{"CloseVC"});
    // The NOC view asks the same flag when it offers the request.
    EXPECT_TRUE(views->hooks.recordingOn());

    // Recording off re-enables the request button without calling any hook, so `calls` still holds
    // only CloseVC.
    dispatch("RecordingSTAT0");
    EXPECT_FALSE(fstate().VC.RecordingOn);
    EXPECT_TRUE(request->isEnabled());
    EXPECT_EQ(calls.size(), 1u);
}

// A refused request is offered again only where notes can be sent.
TEST_F(FeatureMessagesTest, RefusedRequestIsOfferedAgainWhenNotesCanBeSent)
{
    for (const bool notesEnabled : {true, false}) {
        SCOPED_TRACE(notesEnabled);
        // The request button starts disabled, so an enabled button afterwards must come from
        // VCDenied.
        centre().VoiceChatREQ_Button->setEnabled(false);
        centre().Command22->setEnabled(notesEnabled);
        // Set on every pass because VCDenied acts only while a request is waiting.
        fstate().WaitingForVC = true;
        dispatch("VCDenied");
        EXPECT_EQ(centre().VoiceChatREQ_Button->isEnabled(), notesEnabled);
    }
}

// A live message log entry is appended whatever the view; the view's button
// blinks and the alert sounds only while another view is on screen.
TEST_F(FeatureMessagesTest, LiveMessageLogsAppendAndTellOfNewsElsewhere)
{
    // `audible` drives Check1 and `player` is returned by the playerStatus hook. The last three
    // fields are the expected outcome: entry appended, view button blinking, alert sound played.
    struct Case {
        const char* name;
        QByteArray keyword;
        int level;
        int tab;
        bool nocButton;
        bool audible;
        int player;
        bool appended;
        bool blinks;
        bool sounds;
    };
    // ADDUP needs level 2 or higher and NOCUP needs level 4. Tab 3 shows the ADMIN log and tab 4
    // the NOC view. Sound needs Check1 and a player status other than 2. A NOC entry without its
    // button is appended but does not blink.
    const Case cases[] = {
        {"ADMIN, no access", "ADDUP", 1, 1, false, true, 0, false, false, false},
        {"ADMIN on screen", "ADDUP", 2, 3, false, true, 0, true, false, false},
        {"ADMIN elsewhere", "ADDUP", 2, 1, false, true, 0, true, true, true},
        {"ADMIN elsewhere, alert off", "ADDUP", 3, 2, false, false, 0, true, true, false},
        {"ADMIN elsewhere, recording plays", "ADDUP", 3, 1, false, true, 2, true, true, false},
        {"ADMIN elsewhere, recording paused", "ADDUP", 3, 1, false, true, 1, true, true, true},
        {"NOC, editing access", "NOCUP", 3, 1, true, true, 0, false, false, false},
        {"NOC elsewhere", "NOCUP", 4, 1, true, true, 0, true, true, true},
        {"NOC on screen", "NOCUP", 4, 4, true, true, 0, true, false, false},
        {"NOC without its button", "NOCUP", 4, 1, false, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The NOC button's visibility is set before the station is placed and its view arranged.
        buttons().setNocButtonShown(c.nocButton);
        standAt(c.level, c.tab);
        centre().Check1->setChecked(c.audible);
        playerStatus = c.player;
        // The keyword selects the box, the view button and the blink timer under test.
        const bool noc = c.keyword == "NOCUP";
        RichTextBox* box = noc ? centre().RTBNOC : centre().RTBC1;
        // A prior entry, so the test can check that the new entry is added after it.
        box->setText(u"Earlier entry\r\n"_s);
        ViewButton* button = noc ? buttons().Command24 : buttons().Command13;
        VbTimer& blink = noc ? notices->NOCtabTIM : notices->TabTimer;

        // The RTF payload is glued directly to the keyword; the box must render it, and only the
        // plain text is checked.
        dispatch(c.keyword + "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Dispatch:\\b0  subject on the phone\\par }");

        const QString text = box->text();
        EXPECT_EQ(text.contains(u"Dispatch: subject on the phone"_s), c.appended) << text.toStdString();
        if (c.appended) {
            EXPECT_LT(text.indexOf(u"Earlier entry"_s), text.indexOf(u"Dispatch:"_s)) << text.toStdString();
            // After appending, the caret sits at the end of the text.
            EXPECT_EQ(box->selStart(), box->textLength());
        }
        EXPECT_EQ(blink.enabled(), c.blinks);
        if (c.blinks)
            EXPECT_TRUE(button->bold());
        EXPECT_EQ(sounds.played, c.sounds ? QStringList{u"WXPIB.wav"_s} : QStringList{});
    }
}

// The NPP Report changed while another view is on screen: the client asks for
// it and keeps asking each second until the server says the reload is done.
TEST_F(FeatureMessagesTest, NppChangeElsewhereAsksForTheReportUntilItIsDone)
{
    // Turns on the log records read at the end of the test.
    logToDesktop();
    FakeServer server;
    // The server announces a change, expects the report request, clears the report view with a
    // count of 400, then signals that the reload is done.
    server.script()
        .pause(300)
        .send("NPPUP")
        .expectMatch(u"REQNPP"_s + kId)
        .send("ClearNPPScreen400")
        .send("NPPDone");
    // Level 2 with view 1 on screen, so the NPP Report is not visible when NPPUP arrives.
    joinAt(server, 2, 1);
    // This text must be emptied by ClearNPPScreen400.
    centre().RTB2->setText(u"old report"_s);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    // The reload is complete once the wait flag is cleared and the progress bar is hidden again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state().NPPDoneWait && buttons().PB1->isHidden(); }, 10000));

    EXPECT_TRUE(buttons().Command12->bold());
    EXPECT_TRUE(notices->TabNPPtim.enabled());
    // NPPDone stops the once-a-second repeat of the request.
    EXPECT_FALSE(logs->ReqFullNPPtim.enabled());
    EXPECT_TRUE(centre().RTB2->text().isEmpty());
    EXPECT_EQ(buttons().PB1->value(), 0);
    EXPECT_EQ(buttons().PB1->maximum(), 400);
    // Nine bytes: the six of "REQNPP" plus the three-digit id.
    const QByteArray request = received(server).left(9);
    EXPECT_TRUE(logRecords().contains(" -:- SEND: [" + request + "]")) << request.toStdString();
    // Heard only when the report is on screen.
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST_F(FeatureMessagesTest, NppChangeElsewhereWhileDisconnectedStillWaitsForTheReport)
{
    // Not connected: the request cannot be sent, but the wait and its repeat still start.
    standAt(2, 1);
    ASSERT_FALSE(client->shell.IsConnected);
    dispatch("NPPUP");
    EXPECT_TRUE(state().NPPDoneWait);
    EXPECT_TRUE(logs->ReqFullNPPtim.enabled());
    EXPECT_TRUE(notices->TabNPPtim.enabled());
    // The repeat timer is stopped here so that it does not keep firing after the test.
    logs->ReqFullNPPtim.setEnabled(false);
}

TEST_F(FeatureMessagesTest, NppChangeOnScreenSoundsAndShowsTheNotice)
{
    FakeServer server;
    server.script().expectMatch(u"REQNPP"_s + kId);
    // Level 2 with view 2, the NPP Report, on screen.
    joinAt(server, 2, 2);
    // Check1 off and player status 2 silence the log alerts, yet this notice still sounds.
    centre().Check1->setChecked(false);
    playerStatus = 2;
    dispatch("NPPUP");

    EXPECT_EQ(sounds.played, QStringList{u"WXPIB.wav"_s});
    // Shown, and blinking: a busy machine may have run a tick of the blink
    // already, which the notice counts.
    EXPECT_EQ(centre().Label9->isHidden(), notices->Lab9Count % 2 == 1) << notices->Lab9Count;
    EXPECT_TRUE(views->Lab9TIM.enabled());
    EXPECT_EQ(views->Lab9TIM.interval(), 100);
    EXPECT_FALSE(state().NPPDoneWait);
    EXPECT_FALSE(logs->ReqFullNPPtim.enabled());
    EXPECT_FALSE(notices->TabNPPtim.enabled());
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

// Without a reload waiting for it the message is no end notice: the repeat
// of the request and the busy pointer stay.
TEST_F(FeatureMessagesTest, NppDoneWithoutAReloadIsIgnored)
{
    // A zero-interval repeat that is already running, plus a busy cursor. NPPDone without a
    // waiting reload must leave both in place.
    standAt(2, 1);
    logs->ReqFullNPPtim.setInterval(0);
    logs->ReqFullNPPtim.setEnabled(true);
    client->Main().setCursor(Qt::WaitCursor);
    dispatch("NPPDone");
    EXPECT_TRUE(logs->ReqFullNPPtim.enabled());
    EXPECT_EQ(client->Main().cursor().shape(), Qt::WaitCursor);
    logs->ReqFullNPPtim.setEnabled(false);
}

TEST_F(FeatureMessagesTest, ClearScreenMessagesEmptyTheLogAndShowTheBar)
{
    // `maximum` is the bar's expected maximum after the message.
    struct Case {
        QByteArray message;
        bool mainLog;
        int maximum; // 0: a malformed count, nothing changes
    };
    // The count must be a positive number that fits: an empty count, 0, a negative count, text,
    // and 99999999999 (beyond int) all leave everything unchanged.
    const Case cases[] = {
        {"ClearLogScreen2500", true, 2500},
        {"ClearNPPScreen12", false, 12},
        {"ClearLogScreen", true, 0},
        {"ClearLogScreen0", true, 0},
        {"ClearNPPScreen-4", false, 0},
        {"ClearLogScreenmany", true, 0},
        {"ClearLogScreen99999999999", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        RichTextBox* box = c.mainLog ? centre().RTB1 : centre().RTB2;
        box->setText(u"Entry\r\nEntry"_s);
        // Hidden bar with a maximum of 100, as markers that show whether the message touched it.
        buttons().PB1->hide();
        buttons().PB1->setMaximum(100);
        dispatch(c.message);
        if (c.maximum == 0) {
            EXPECT_EQ(box->text(), u"Entry\r\nEntry"_s);
            EXPECT_TRUE(buttons().PB1->isHidden());
            EXPECT_EQ(buttons().PB1->maximum(), 100);
            continue;
        }
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_FALSE(buttons().PB1->isHidden());
        EXPECT_EQ(buttons().PB1->maximum(), c.maximum);
    }
}

// A new intel upload file is asked for by name; a folder sync names a file
// the server sends unasked and owes the server an answer once it is stored.
// Both wait, in the order announced, for their files.
TEST_F(FeatureMessagesTest, IntelUploadAnnouncementsNameTheFileToFetch)
{
    // NewIUF makes the client request the file by name, with the dot escaped in the pattern.
    // SyncNAME sends no request, because the server sends that file unasked.
    FakeServer server;
    server.script()
        .pause(300)
        .send("NewIUF@Site plan 2.pdf@")
        .expectMatch(u"GETINUPFILE@Site plan 2\\.pdf@"_s + kId)
        .send("SyncNAME@Roster.xls");
    joinAt(server, 2);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    OpenRequests<IntelFileRequest>& expected = state().intelFiles;
    // Waits until both announcements are queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return expected.size() == 2; }, 10000));
    // The two calls return the announcements in the order they came.
    const std::optional<IntelFileRequest> first = expected.answered();
    EXPECT_EQ(first->InUpFileName, QByteArray("Site plan 2.pdf"));
    EXPECT_TRUE(first->InUpNewFile);
    EXPECT_FALSE(first->InUpReplyReady);
    const std::optional<IntelFileRequest> second = expected.answered();
    EXPECT_EQ(second->InUpFileName, QByteArray("Roster.xls"));
    EXPECT_FALSE(second->InUpNewFile);
    EXPECT_TRUE(second->InUpReplyReady);
}

// The script expects nothing, so any request the client sends shows up in `received`.
TEST_F(FeatureMessagesTest, MalformedIntelUploadAnnouncementsChangeNothing)
{
    FakeServer server;
    server.script();
    joinAt(server, 2);
    // Rejected forms: an empty name, an empty name followed by more text, a parent-directory path,
    // a drive prefix, and SyncNAME with no name or no @.
    for (const QByteArray& message :
         {QByteArray("NewIUF@"), QByteArray("NewIUF@@x"), QByteArray("NewIUF@../Desktop/run.sh"),
          QByteArray("NewIUF@C:evil.exe"), QByteArray("SyncNAME"), QByteArray("SyncNAMERoster.xls")}) {
        SCOPED_TRACE(message.toStdString());
        dispatch(message);
        EXPECT_TRUE(state().intelFiles.empty());
    }
    // Gives a late request 200 ms to reach the server before checking that none arrived.
    QTest::qWait(200);
    EXPECT_TRUE(received(server).isEmpty()) << printable(received(server)).toStdString();
}

// The sync keeps moving on a name this station will not write: the writer
// refuses it, and the server still gets its answer.
TEST_F(FeatureMessagesTest, SyncOfAnUnusableNameStillOwesTheAnswer)
{
    // An empty sync name is still queued, and its answer is marked as ready.
    dispatch("SyncNAME@");
    const IntelFileRequest* sync = state().intelFiles.oldest();
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->InUpReplyReady);
    EXPECT_TRUE(sync->InUpFileName.isEmpty());
}

// With the viewer closed (the fixture's default), both messages blink the text button and play the
// sound without calling any hook.
TEST_F(FeatureMessagesTest, ConversationNewsWhileTheViewerIsClosedBlinksAndSounds)
{
    for (const QByteArray& message : {QByteArray("TEXTUPDATE"), QByteArray("TEXT_RE_UP_ALL")}) {
        SCOPED_TRACE(message.toStdString());
        sounds.played.clear();
        // Stopped first, so the enabled timer afterwards must come from this message.
        client->TF().TxtButtonTIM.setEnabled(false);
        dispatch(message);
        EXPECT_TRUE(client->TF().TxtButtonTIM.enabled());
        EXPECT_EQ(sounds.played, QStringList{u"TM.wav"_s});
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(FeatureMessagesTest, CutAtLGUPKeepsTheTextBeforeAGluedUpdate)
{
    const QByteArray sixty(60, 'x');
    // The text is cut before the first LGUP and to at most 50 bytes: 60 'x' become 50, and "a LGUP
    // b LGUP" becomes "a ".
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"Alert!LGUP{\\rtf1 x}", "Alert!"},
        {"LGUP{\\rtf1 x}", ""},
        {sixty, sixty.left(50)},
        {"short", "short"},
        {"", ""},
        {"a LGUP b LGUP", "a "},
    };
    for (const auto& [text, cut] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(FeatureMessages::CutAtLGUP(text), cut);
    }
}

} // namespace
