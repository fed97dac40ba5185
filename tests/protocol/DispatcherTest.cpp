/*
 * Checks the dispatcher that turns each received message into a numbered step. SetUp replaces
 * every feature handler with a recorder that appends to `calls`. Each test feeds messages through
 * dispatch() and compares the returned step number and the recorded calls. check() resets `calls`
 * and the access level before each row, so rows do not depend on one another. Other tests drive
 * the upload hook (uploadUnderWay, uploadEnded, held()), the receiving flag DatREC, the
 * ProtocolState flags, the debug log and a FakeServer connection. They also check that throwing
 * handlers and malformed or random input leave the access level and server port untouched.
 */
#include "ProtocolFixture.h"

#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>
#include <utility>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Every flag the dispatcher may set, to check that a message sets its own and
// nothing else.
const std::vector<std::pair<const char*, bool ProtocolState::*>> kFlags{
    {"MsgRec4096Flag", &ProtocolState::MsgRec4096Flag}, {"MsgRecFlag", &ProtocolState::MsgRecFlag},
    {"XferTimeoutFlag", &ProtocolState::XferTimeoutFlag}, {"GiddyUpFlag", &ProtocolState::GiddyUpFlag},
    {"GotFileFlag", &ProtocolState::GotFileFlag}, {"BadCrcFlag", &ProtocolState::BadCrcFlag},
    {"TeamDataReceived", &ProtocolState::TeamDataReceived}, {"CommIsGood", &ProtocolState::CommIsGood},
    {"InUpSyncDone", &ProtocolState::InUpSyncDone}, {"UseRepeater", &ProtocolState::UseRepeater},
};

// One case for check(): the raw bytes handed to dispatch(), the step number it must return, and
// the exact list of recorded calls.
struct Row {
    QByteArray message;
    int step;
    // What the features were handed, in order.
    QList<QByteArray> calls;
};

// Records every feature the dispatcher hands a message to.
class DispatcherTest : public ProtocolFixture {
protected:
    // Records handler calls in order, as "slot:message", or as a bare name for handlers that take
    // no message. Tests compare the whole list, so order and duplicates count.
    QList<QByteArray> calls;
    // The value SavingRecords reports. Turning it on moves RHBU from step 41 to step 15.
    bool saving = false;

    // Runs the fixture's own setup, then overwrites the handlers it reaches through dispatcher().
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        MessageHandlers& h = dispatcher().handlers;
// The macro stringises the slot name, and the message is appended whole, keyword included. So
// CDTIME1010203 is recorded as "CDTIME:CDTIME1010203".
#define QEV_RECORD(slot) h.slot = [this](const QByteArray& m) { calls.append(#slot ":" + m); }
        QEV_RECORD(CDTIME);
        QEV_RECORD(AttachmentSaved);
        QEV_RECORD(QevQevDataArrival);
        QEV_RECORD(VCClosedUp);
        QEV_RECORD(NewIUF);
        QEV_RECORD(SyncNAME);
        QEV_RECORD(TEXTUPDATE);
        QEV_RECORD(TEXT_RE_UP_ALL);
        QEV_RECORD(EATRR);
        QEV_RECORD(SSTxing);
        QEV_RECORD(SSRxing);
        QEV_RECORD(EACCC);
        QEV_RECORD(RecordingSTAT);
        QEV_RECORD(VCDenied);
        QEV_RECORD(VCACCEPTED);
        QEV_RECORD(StartVoiceChat);
        QEV_RECORD(AttachmentUpdate);
        QEV_RECORD(REFLST);
        QEV_RECORD(NETACHK);
        QEV_RECORD(SNOCUP);
        QEV_RECORD(RHBU);
        QEV_RECORD(IsEditing);
        QEV_RECORD(NPOLUPDATE);
        QEV_RECORD(NPPDone);
        QEV_RECORD(LGUP);
        QEV_RECORD(AREEDITING);
        QEV_RECORD(SETNEWPOL);
        QEV_RECORD(ClearLogScreen);
        QEV_RECORD(ClearNPPScreen);
        QEV_RECORD(NOCUP);
        QEV_RECORD(ADDUP);
        QEV_RECORD(NPPUP);
        QEV_RECORD(NEALL);
        QEV_RECORD(OKEALL);
#undef QEV_RECORD
        // Reads shell.AccessLevel when called, so "ApplyAccessLevel:4" shows the level the
        // dispatcher set before calling it. " box" marks show == true.
        h.ApplyAccessLevel = [this](bool show) {
            calls.append("ApplyAccessLevel:" + QByteArray::number(client->shell.AccessLevel) + (show ? " box" : ""));
        };
        h.Redirect = [this](int port) { calls.append("Redirect:" + QByteArray::number(port)); };
        h.KILLDENIED = [this] { calls.append("KILLDENIED"); };
        h.OLDVER = [this] { calls.append("OLDVER"); };
        h.TERMINATE = [this] { calls.append("TERMINATE"); };
        h.openNocView = [this] { calls.append("openNocView"); };
        h.closeNocView = [this] { calls.append("closeNocView"); };
        // The count in braces is the size the dispatcher passes; for DATA065 the bulkPiece record
        // is "bulkPiece:DATA065 {7}".
        h.bulkData = [this](const QByteArray& m, qsizetype n) {
            calls.append("bulkData:" + m + " {" + QByteArray::number(n) + "}");
        };
        h.bulkPiece = [this](const QByteArray& m, qsizetype n) {
            calls.append("bulkPiece:" + m + " {" + QByteArray::number(n) + "}");
        };
        h.StrtLogTim = [this] { calls.append("StrtLogTim"); };
        h.enablePlayerStrip = [this](bool noAccess) { calls.append(noAccess ? "enablePlayerStrip:no access" : "enablePlayerStrip"); };
        h.disableFile1 = [this] { calls.append("disableFile1"); };
        // Reads `saving` on every call, so a test can flip it between dispatches without
        // reinstalling the hook.
        h.SavingRecords = [this] { return saving; };
    }

    // Runs each row from the same state and checks the step that took the
    // message and what the features got.
    void check(const std::vector<Row>& rows, int accessLevel)
    {
        for (const Row& row : rows) {
            // Names the failing row by its printable form, since messages may hold bytes that
            // cannot be shown.
            SCOPED_TRACE(printable(row.message).toStdString());
            calls.clear();
            // Reset on every row, because rows such as FULL or DENIED change the level and would
            // change where later rows go.
            client->shell.AccessLevel = accessLevel;
            EXPECT_EQ(dispatch(row.message), row.step);
            EXPECT_EQ(calls, row.calls);
        }
    }

    // The record expected when an unknown message is handed on whole as data, with its own size:
    // bulk("FULL77") is "bulkData:FULL77 {6}".
    static QByteArray bulk(const QByteArray& m) { return "bulkData:" + m + " {" + QByteArray::number(m.size()) + "}"; }
};

// The table must hold 68 steps numbered 1 to 68 in order, and goesOn may be set on steps 12, 17
// and 55 alone.
TEST_F(DispatcherTest, TableHoldsEveryStepInOrder)
{
    const auto steps = Dispatcher::steps();
    ASSERT_EQ(steps.size(), 68u);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].number, int(i) + 1);
        const bool goesOn = steps[i].number == 12 || steps[i].number == 17 || steps[i].number == 55;
        EXPECT_EQ(steps[i].goesOn, goesOn) << steps[i].number;
    }
}

// What arrives while an upload holds the link is handled once it has ended,
// in the order it came, as reads of their own before any later read; the
// upload's acknowledgements act at once.
TEST_F(DispatcherTest, MessagesKeptDuringAnUploadAreHandledAfterItInOrder)
{
    // Captured by reference, so clearing it later changes what uploadUnderWay reports without
    // reinstalling the hook.
    bool uploading = true;
    dispatcher().uploadUnderWay = [&] { return uploading; };
    client->shell.AccessLevel = 3;
    // Msg_Rec acts at once by setting MsgRecFlag; the other four are kept, which gives held() == 4
    // and no recorded calls.
    for (const QByteArray message : {"LGUPfirst", "Msg_Rec", "NewIUF@a.pdf", "IsEditingBob", "LGUPsecond"})
        dispatch(message);
    EXPECT_TRUE(state().MsgRecFlag);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(dispatcher().held(), 4);

    uploading = false;
    // The kept messages are queued rather than run here, so calls stays empty until qWaitFor spins
    // the event loop, for up to five seconds.
    dispatcher().uploadEnded();
    EXPECT_EQ(dispatcher().held(), 0);
    EXPECT_TRUE(calls.isEmpty()) << "handled from the event loop, not inside the upload's end";
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 4; }, 5000));
    EXPECT_EQ(calls, (QList<QByteArray>{"LGUP:LGUPfirst", "NewIUF:NewIUF@a.pdf", "IsEditing:IsEditingBob",
                                        "LGUP:LGUPsecond"}));
}

TEST_F(DispatcherTest, NormalModeRoutesEachMessageToItsStep)
{
    // The length 23 is given because the text holds \xFA and \xFE bytes. Splitting the literals
    // stops "\xFE" "0" from being read as the single escape \xFE0.
    const QByteArray text("TEXTUPDATE\xFA" "hdr\xFE" "0\xFE" "1\xFE" "body", 23);
    // All rows run at access level 2, where a message no step knows ends at step 68 and is handed
    // to bulkData whole.
    check({
        {"any text Msg_Rec4096", 1, {}},
        {"Msg_Rec4096", 1, {}},  // also starts with "Msg_Rec": the earlier step wins
        {"SuckOnThat!", 2, {}},
        {"Msg_Rec", 3, {}},
        {"TIMEOUT", 4, {}},
        {"GiddyUp", 5, {}},
        {"CDTIME1010203", 6, {"CDTIME:CDTIME1010203"}},
        {"CDTIME101020", 6, {}},   // not 13 characters: taken and ignored
        {"CDTIME10102033", 6, {}},
        {"CDTIME1a10203", 6, {}},  // not a time
        {"GotFILE", 7, {}},
        {"AttachmentSaved", 8, {"AttachmentSaved:AttachmentSaved"}},
        {"BADCRC", 9, {}},
        {"MRFSaved", 10, {}},
        {"QevQevCom|3|10.213.13.5", 13, {"QevQevDataArrival:QevQevCom|3|10.213.13.5"}},
        {"qevqevco", 68, {bulk("qevqevco")}},  // the first eight characters alone are not the relay
        {"KILLDENIED", 14, {"KILLDENIED"}},
        {"KILLDENIED!", 68, {bulk("KILLDENIED!")}},
        {"RHBU", 41, {"RHBU:RHBU"}},
        {"VCClosedUp", 16, {"VCClosedUp:VCClosedUp"}},
        {"NewIUF@map.jpg", 19, {"NewIUF:NewIUF@map.jpg"}},
        {"SyncComplete", 20, {}},
        {"SyncNAME@a.txt@", 21, {"SyncNAME:SyncNAME@a.txt@"}},
        {text, 22, {"TEXTUPDATE:" + text}},
        {"TEXT_RE_UP_ALL", 23, {"TEXT_RE_UP_ALL:TEXT_RE_UP_ALL"}},
        {"DATA065", 24, {"bulkPiece:DATA065 {7}"}},
        {"EATRR", 25, {"EATRR:EATRR"}},
        {"EATRR!", 68, {bulk("EATRR!")}},
        {"SSTxing", 26, {"SSTxing:SSTxing"}},
        {"SSRxing", 27, {"SSRxing:SSRxing"}},
        {"EACCCFire drillLGUP{x}", 28, {"EACCC:EACCCFire drillLGUP{x}"}},
        {"RecordingSTAT1", 30, {"RecordingSTAT:RecordingSTAT1"}},
        {"RecordingSTAT", 68, {bulk("RecordingSTAT")}},  // needs the state character
        {"VCDenied", 31, {"VCDenied:VCDenied"}},
        {"VCACCEPTED", 32, {"VCACCEPTED:VCACCEPTED"}},
        {"StartVoiceChat", 33, {"StartVoiceChat:StartVoiceChat"}},
        {"AttachmentUpdate", 34, {"AttachmentUpdate:AttachmentUpdate"}},
        {"REFLST", 35, {"REFLST:REFLST"}},
        {"REFLST ", 68, {bulk("REFLST ")}},
        {"ADDCHANGEHK@12:01 Subject@3@1", 36, {"NETACHK:ADDCHANGEHK@12:01 Subject@3@1"}},
        {"OLDVER", 37, {"OLDVER"}},
        {"QEVVEROK", 38, {}},
        {"ComGud", 39, {}},
        {"SNOCUPCall me LGUP{x}", 40, {"SNOCUP:SNOCUPCall me LGUP{x}"}},
        {"IsEditingBob", 42, {"IsEditing:IsEditingBob"}},
        {"NPOLUPDATE3/5/2026 14:07", 43, {"NPOLUPDATE:NPOLUPDATE3/5/2026 14:07"}},
        {"CaseNumber2026-0042", 44, {}},
        {"NPPDone", 68, {bulk("NPPDone")}},  // no NPP reload waits for it
        {"LGUP{\\rtf1 x}", 46, {"LGUP:LGUP{\\rtf1 x}"}},
        {"YESNOC", 47, {"openNocView"}},
        {"NONOC", 48, {"closeNocView"}},
        {"NONOC ", 68, {bulk("NONOC ")}},
        {"TERMINATE", 49, {"TERMINATE"}},
        {"QZVORNFILEERROR", 50, {"StrtLogTim"}},
        {"QXVORN2026-0042", 51, {}},
        {"AREEDITING", 52, {"AREEDITING:AREEDITING"}},
        {"PERMCHNG9", 53, {}},
        {"SETNEWPOL3/5/2026 (None)", 54, {"SETNEWPOL:SETNEWPOL3/5/2026 (None)"}},
        {"newline", 56, {}},
        {"ClearLogScreen12", 57, {"ClearLogScreen:ClearLogScreen12"}},
        {"ClearNPPScreen3", 58, {"ClearNPPScreen:ClearNPPScreen3"}},
        {"FULL7", 59, {"ApplyAccessLevel:4"}},
        {"FULL", 60, {"ApplyAccessLevel:3"}},
        {"PARTIAL", 61, {"ApplyAccessLevel:2"}},
        {"DENIED", 62, {"ApplyAccessLevel:1 box"}},
        {"1FULL", 60, {"ApplyAccessLevel:3"}},
        {"1DENIED", 68, {bulk("1DENIED")}},
        {"FULL77", 68, {bulk("FULL77")}},
        {"NOCUP{x}", 63, {"NOCUP:NOCUP{x}"}},
        {"ADDUP{x}", 64, {"ADDUP:ADDUP{x}"}},
        {"NPPUP", 65, {"NPPUP:NPPUP"}},
        {"NPPUP!", 68, {bulk("NPPUP!")}},
        {"NEALL", 66, {"NEALL:NEALL"}},
        {"OKEALL", 67, {"OKEALL:OKEALL"}},
        {"STARTDAT0210{\\rtf1 x}", 68, {bulk("STARTDAT0210{\\rtf1 x}")}},
    }, 2);
}

TEST_F(DispatcherTest, GuardsAndModesDecideWhatActs)
{
    // Guards of single steps.
    // The records notice is counted while this station saves, never dropped.
    saving = true;
    // While this station saves, RHBU is taken at step 15 and still reaches its handler.
    check({{"RHBU", 15, {"RHBU:RHBU"}}}, 2);
    saving = false;
    // With NPPDoneWait set, NPPDone is taken at step 45 and handled. Without it, NPPDone falls
    // through to step 68 as data.
    state().NPPDoneWait = true;
    check({{"NPPDone", 45, {"NPPDone:NPPDone"}}}, 2);
    state().NPPDoneWait = false;

    // No access: what no step knows is dropped, not taken as data.
    check({{"Hello", 68, {}}, {"STARTDAT0210{\\rtf1 x}", 68, {}}, {"DATA065", 24, {"bulkPiece:DATA065 {7}"}}}, 1);
    // Not connected yet, the same message is data.
    check({{"Hello", 68, {bulk("Hello")}}}, 0);

    // An upload holds the link: only the acknowledgements and the deadline
    // act, everything else is kept for after it, unseen for now.
    bool uploading = true;
    // Kept messages return step 11. CDTIME still reaches its handler, and Msg_Rec4096 is found
    // even behind other text.
    dispatcher().uploadUnderWay = [&] { return uploading; };
    check({
        {"GiddyUp", 5, {}},
        {"abcMsg_Rec4096", 1, {}},
        {"CDTIME0000000", 6, {"CDTIME:CDTIME0000000"}},
        {"LGUP{x}", 11, {}},
        {"FULL", 11, {}},
        {"KILLDENIED", 11, {}},
        {"RHBU", 11, {}},
    }, 2);
    // One kept message for each of the four rows that returned 11.
    EXPECT_EQ(dispatcher().held(), 4);
    // uploadEnded() is not called, so those four stay kept while the checks below run.
    uploading = false;

    // A bulk transfer arrives: the early steps still act, the rest is a piece
    // of it whatever it starts with, at any access level.
    state().DatREC = true;
    // `saving` stays on, so RHBU below is taken at step 15 as in the single-step guard above.
    saving = true;
    const std::vector<Row> receiving{
        {"GiddyUp", 5, {}},
        {"CDTIME1", 6, {}},
        {"qevqevcom|1|10.213.13.5", 13, {"QevQevDataArrival:qevqevcom|1|10.213.13.5"}},
        {"KILLDENIED", 14, {"KILLDENIED"}},
        {"RHBU", 15, {"RHBU:RHBU"}},
        {"VCClosedUp", 16, {"VCClosedUp:VCClosedUp"}},
        {"LGUP{x}", 18, {bulk("LGUP{x}")}},
        {"TERMINATE", 18, {bulk("TERMINATE")}},
        {"FULL", 18, {bulk("FULL")}},
        {"DATA065", 18, {bulk("DATA065")}},
        {"part of ENDLOG", 18, {bulk("part of ENDLOG")}},
    };
    // At level 2, every message from LGUP onward is taken at step 18 as one piece of the transfer,
    // keywords included.
    check(receiving, 2);
    // At level 1 an unknown message is still data while receiving, unlike the normal mode above,
    // where it is dropped.
    check({{"Hello", 18, {bulk("Hello")}}}, 1);
}

TEST_F(DispatcherTest, FlagMessagesSetTheirFlagAndNothingElse)
{
    // "<block 17>Msg_Rec4096" shows the 4096 acknowledgement is matched anywhere. "QEVVEROK and
    // more" shows a prefix is enough. "1PARTIAL" is the one that sets UseRepeater.
    const std::vector<std::pair<QByteArray, const char*>> rows{
        {"<block 17>Msg_Rec4096", "MsgRec4096Flag"}, {"SuckOnThat!", "MsgRecFlag"}, {"Msg_Rec", "MsgRecFlag"},
        {"TIMEOUT", "XferTimeoutFlag"}, {"GiddyUp", "GiddyUpFlag"}, {"GotFILE", "GotFileFlag"},
        {"AttachmentSaved", "GotFileFlag"}, {"MRFSaved", "GotFileFlag"}, {"BADCRC", "BadCrcFlag"},
        {"QEVVEROK and more", "TeamDataReceived"}, {"ComGud", "CommIsGood"}, {"SyncComplete", "InUpSyncDone"},
        {"1PARTIAL", "UseRepeater"},
    };
    for (const auto& [message, flag] : rows) {
        SCOPED_TRACE(message.toStdString());
        // Clears every flag through its member pointer before each row, so any flag found set can
        // only come from this message.
        for (const auto& f : kFlags)
            state().*f.second = false;
        dispatch(message);
        // The flag named in the row must be true and every other flag in kFlags false.
        for (const auto& [name, member] : kFlags)
            EXPECT_EQ(state().*member, std::string(name) == flag) << name;
    }
}

TEST_F(DispatcherTest, AccessAnswersAndPermissionChanges)
{
    // levelAfter and repeater are checked after dispatch; calls lists what the handlers got.
    const struct {
        QByteArray message;
        int levelAfter;
        QList<QByteArray> calls;
        bool repeater;
    } rows[] = {
        {"FULL7", 4, {"ApplyAccessLevel:4"}, false},
        {"1FULL7", 4, {"ApplyAccessLevel:4"}, true},
        {"1FULL", 3, {"ApplyAccessLevel:3"}, true},
        {"1PARTIAL", 2, {"ApplyAccessLevel:2"}, true},
        {"DENIED", 1, {"ApplyAccessLevel:1 box"}, false},
        {"1DENIED", 2, {bulk("1DENIED")}, false},
        {"PERMCHNG7", 4, {"ApplyAccessLevel:4 box", "openNocView"}, false},
        {"PERMCHNG1", 3, {"ApplyAccessLevel:3 box", "closeNocView"}, false},
        {"PERMCHNG2", 2, {"ApplyAccessLevel:2 box", "closeNocView"}, false},
        {"PERMCHNG3", 1, {"ApplyAccessLevel:1 box", "closeNocView"}, false},
        {"PERMCHNG9", 2, {}, false},
        {"PERMCHNG", 2, {}, false},
        {"PERMCHNG37", 1, {"ApplyAccessLevel:1 box", "closeNocView"}, false},
        {"YESNOC", 2, {"openNocView"}, false},
    };
    // A leading '1' sets UseRepeater and leaves the level as without it, and 1DENIED is not an
    // answer but data. For PERMCHNG, 7 gives level 4 and opens the view, while 1, 2 and 3 give 3,
    // 2 and 1 and close it. A missing digit or 9 changes nothing, and PERMCHNG37 acts like
    // PERMCHNG3.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        // Level 2 and UseRepeater false are restored for each row so the expected after-values
        // belong to that row alone.
        client->shell.AccessLevel = 2;
        state().UseRepeater = false;
        calls.clear();
        dispatch(row.message);
        EXPECT_EQ(client->shell.AccessLevel, row.levelAfter);
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(state().UseRepeater, row.repeater);
    }
}

// Applying a level lets events run (its box among them). Access changes that
// arrive meanwhile run after it, whole and in order; other messages run at once.
TEST_F(DispatcherTest, AccessChangesArrivingDuringOneRunAfterIt)
{
    bool nested = false;
    // On its first call this handler dispatches four more messages from inside itself.
    // std::exchange returns the old value, so the nested calls do not nest again.
    dispatcher().handlers.ApplyAccessLevel = [this, &nested](bool show) {
        calls.append("ApplyAccessLevel:" + QByteArray::number(client->shell.AccessLevel) + (show ? " box" : ""));
        if (std::exchange(nested, true))
            return;
        for (const QByteArray message : {"PERMCHNG2", "LGUP entry", "YESNOC", "DENIED"})
            dispatch(message);
        calls.append("end of the first");
    };
    client->shell.AccessLevel = 2;
    // LGUP runs at once inside the handler. PERMCHNG1's closeNocView waits until its
    // ApplyAccessLevel returns. PERMCHNG2, YESNOC and DENIED then run whole in arrival order,
    // ending at level 1.
    dispatch("PERMCHNG1");
    EXPECT_EQ(calls, (QList<QByteArray>{"ApplyAccessLevel:3 box", "LGUP:LGUP entry", "end of the first",
                                        "closeNocView", "ApplyAccessLevel:2 box", "closeNocView", "openNocView",
                                        "ApplyAccessLevel:1 box"}));
    EXPECT_EQ(client->shell.AccessLevel, 1);

    // Once done, the next change runs at once again.
    calls.clear();
    // With nothing applying, FULL runs at once and sets level 3 without a box.
    dispatch("FULL");
    EXPECT_EQ(calls, QList<QByteArray>{"ApplyAccessLevel:3"});
}

TEST_F(DispatcherTest, RedirectReconnectsOnlyToAUsablePort)
{
    // A live connection is needed so the test can see WS1 dropped when a redirect is taken.
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());

    // Without a port the station stays where it is.
    for (const QByteArray& bad : {QByteArray("REDIRECT"), QByteArray("REDIRECTab12"), QByteArray("REDIRECT0000"),
                                  QByteArray("REDIRECT-521")}) {
        SCOPED_TRACE(bad.toStdString());
        // Step 29 takes every REDIRECT message, usable port or not.
        EXPECT_EQ(dispatch(bad), 29);
        EXPECT_EQ(client->WS1.state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(state().ServerPort, 0);
        EXPECT_TRUE(calls.isEmpty());
    }

    // Characters 9 to 12 are the port; a fifth digit is not read.
    EXPECT_EQ(dispatch("REDIRECT52169"), 29);
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(state().ServerPort, 5216);
    EXPECT_EQ(calls, QList<QByteArray>{"Redirect:5216"});
}

TEST_F(DispatcherTest, CaseNumberIsShownAndMarkedLoaded)
{
    // Sends log records to where logRecords() can read them back.
    logToDesktop();
    // The text after the ten-character keyword becomes the case number, is shown in the window
    // title and sets LoadParms[6].
    EXPECT_EQ(dispatch("CaseNumber2026-0042"), 44);
    EXPECT_EQ(client->shell.CaseNumber, u"2026-0042"_s);
    EXPECT_TRUE(state().LoadParms[6]);
    EXPECT_TRUE(client->Main().windowTitle().contains(u"Incident #:2026-0042"_s));

    state().LoadParms[6] = false;
    // QXVORN also sets the number, reading byte \xE9 as Latin-1 é, but leaves LoadParms[6] as it
    // was.
    EXPECT_EQ(dispatch("QXVORN2026-\xE9"), 51);
    EXPECT_EQ(client->shell.CaseNumber, u"2026-\u00E9"_s);
    EXPECT_TRUE(client->Main().windowTitle().contains(u"Incident #:2026-\u00E9"_s));
    EXPECT_FALSE(state().LoadParms[6]);

    // The note carries the date and time in front.
    QList<QByteArray> records = logRecords();
    // Two receive lines with the LoadParms note between them.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], " -:- RECIEVE: [CaseNumber2026-0042]{19 bytes}");
    EXPECT_EQ(records[2], " -:- RECIEVE: [QXVORN2026-\xE9]{12 bytes}");
    // Keeps only the note, so records[0] below is that note.
    records = {records[1]};
    const QRegularExpression form(u"^\\d{1,2}/\\d{1,2}/\\d{4}-\\d\\d:\\d\\d:\\d\\d LoadParms\\(6\\) = True$"_s);
    EXPECT_TRUE(form.match(QString::fromLatin1(records[0])).hasMatch()) << records[0].toStdString();
}

TEST_F(DispatcherTest, FirstLogDownloadAndPlayerStrip)
{
    const struct {
        int level;
        QString panel3;
        QByteArray message;
        QList<QByteArray> calls;
    } rows[] = {
        {2, u"View Only"_s, "QZVORN", {"StrtLogTim", "enablePlayerStrip"}},
        {1, u"Access Denied"_s, "QZVORN", {"enablePlayerStrip:no access"}},
        {2, u"View Only"_s, "QZVORN#FILEERROR", {"StrtLogTim"}},
        {1, u"Access Denied"_s, "QZVORNFILEERROR", {}},
    };
    // QZVORN at level 2 starts the log timer and enables the player strip, and at level 1 only
    // enables the strip with no access. FILEERROR anywhere after the keyword stops the strip, and
    // at level 1 nothing is called.
    for (const auto& row : rows) {
        calls.clear();
        client->shell.AccessLevel = row.level;
        client->setPanel(3, row.panel3);
        EXPECT_EQ(dispatch(row.message), 50);
        EXPECT_EQ(calls, row.calls) << row.message.toStdString();
    }
}

TEST_F(DispatcherTest, DebugLinesForEveryMessageThatPassesTheUploadFilter)
{
    FakeServer server;
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    logToDesktop();
    const QByteArray host = " ------------> TCP RemoteHostIP: " + FakeServer::address().toString().toLatin1();

    dispatch("ComGud");
    // Acknowledgements and kept messages write no receive line.
    dispatch("GiddyUp");  // an acknowledgement: no line, not counted
    bool uploading = true;
    dispatcher().uploadUnderWay = [&] { return uploading; };
    dispatch("LGUP{x}");  // kept for after the upload, unseen for now
    uploading = false;
    dispatch("NONOC");
    // Binary bytes, NUL included, are logged as received, with the byte count.
    dispatch(QByteArray("Bin\x00\xFF", 5));
    dispatch("FULL");
    EXPECT_EQ(logRecords(), (QList<QByteArray>{
                                " -:- RECIEVE: [ComGud]{6 bytes}",
                                " -:- RECIEVE: [NONOC]{5 bytes}",
                                " -:- RECIEVE: [" + QByteArray("Bin\x00\xFF", 5) + "]{5 bytes}",
                                host,
                                " -:- RECIEVE: [FULL]{4 bytes}",
                            }));

    // Outside test mode the messages are still counted.
    client->debugLog.TestModeLogging = false;
    // With TestModeLogging off, no record is written, which is why seven records are expected
    // below rather than eight.
    dispatch("newline");
    client->debugLog.TestModeLogging = true;
    // The count is 5, the size of the bytes read, even though the message is handled as FULL.
    dispatch("1FULL");  // the byte count is the read's, not the rewritten message's
    const QList<QByteArray> records = logRecords();
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[5], " -:- RECIEVE: [1FULL]{5 bytes}");
    EXPECT_EQ(records[6], host);
    // None of the writes so far failed, so there is no beep.
    EXPECT_EQ(boxes.beeps, 0);

    // A line that cannot be written beeps; the message is still handled.
    client->debugLog.setStartUp(u"UTL"_s, QDateTime::currentDateTime());
    calls.clear();
    EXPECT_EQ(dispatch("YESNOC"), 47);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(calls, QList<QByteArray>{"openNocView"});
}

TEST_F(DispatcherTest, FailingFeaturesNeverTakeTheClientDown)
{
    MessageHandlers& h = dispatcher().handlers;
    // Each throwing handler must be caught inside dispatch(), which still returns the step.
    h.SNOCUP = [](const QByteArray&) { throw std::runtime_error("popup failed"); };
    h.REFLST = [](const QByteArray&) { throw std::runtime_error("list failed"); };
    h.bulkData = [](const QByteArray&, qsizetype) { throw std::bad_alloc(); };

    // The SNOCUP failure costs one beep and records nothing.
    EXPECT_EQ(dispatch("SNOCUPhello"), 40);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_TRUE(calls.isEmpty());

    // The recordings list and the piece store share one error step.
    client->Main().setCursor(Qt::WaitCursor);
    EXPECT_EQ(dispatch("REFLST"), 35);
    EXPECT_EQ(calls, QList<QByteArray>{"disableFile1"});
    EXPECT_EQ(boxes.beeps, 2);
    EXPECT_EQ(client->Main().cursor().shape(), Qt::ArrowCursor);
    // bulkData throwing std::bad_alloc goes through the same error step: step 68 and a third beep.
    EXPECT_EQ(dispatch("STARTDAT0210{\\rtf1 x}"), 68);
    EXPECT_EQ(boxes.beeps, 3);

    // The next message is handled as usual.
    calls.clear();
    // After three failures a normal message is handled as usual.
    EXPECT_EQ(dispatch("YESNOC"), 47);
    EXPECT_EQ(calls, QList<QByteArray>{"openNocView"});
}

// Cut-off, padded and random messages change nothing they should not, in
// every mode, with and without features behind the steps.
TEST_F(DispatcherTest, MalformedMessagesAreHarmless)
{
    // For every step's keyword: each prefix from empty to whole, the keyword followed by NUL, by
    // \xFF\xFA\xFE and by 70000 nines, and the keyword behind a '1'.
    QList<QByteArray> messages;
    for (const Dispatcher::Step& step : Dispatcher::steps()) {
        const QByteArray keyword = step.keyword.toByteArray();
        for (qsizetype n = 0; n <= keyword.size(); ++n)
            messages << keyword.left(n);
        messages << keyword + '\0' << keyword + "\xFF\xFA\xFE" << keyword + QByteArray(70000, '9') << '1' + keyword;
    }
    // The fixed seed gives the same 300 noise strings on every run, each 1 to 39 random bytes
    // long.
    QRandomGenerator random(4711);
    for (int i = 0; i < 300; ++i) {
        QByteArray noise(int(random.bounded(1, 40)), '\0');
        for (char& c : noise)
            c = char(random.bounded(256));
        messages << noise;
    }

    for (bool withFeatures : {true, false}) {
        // The second pass resets the handler set to its default, so the steps run with no features
        // behind them.
        if (!withFeatures)
            dispatcher().handlers = {};
        for (int mode = 0; mode < 3; ++mode) {
            // Mode 0 is normal, mode 1 is an upload under way with BigXfer set, and mode 2 is a
            // transfer being received.
            dispatcher().uploadUnderWay = [mode] { return mode == 1; };
            state().BigXfer = mode == 1;
            state().DatREC = mode == 2;
            for (const QByteArray& message : messages) {
                // Only these exact messages may change the access level, and only in mode 0;
                // padded or cut-off forms must leave it at 2.
                const bool changesAccess = message.startsWith("PERMCHNG") || message == "FULL7" || message == "FULL"
                                           || message == "PARTIAL" || message == "DENIED"
                                           || message == "1FULL7" || message == "1FULL" || message == "1PARTIAL";
                // Level, port and calls are reset for each message so one message's effect cannot
                // hide another's.
                client->shell.AccessLevel = 2;
                state().ServerPort = 0;
                calls.clear();
                const int step = dispatch(message);
                // Whatever the input, the step number stays within 1 to 68.
                ASSERT_GE(step, 1);
                ASSERT_LE(step, 68);
                if (!changesAccess || mode != 0)
                    EXPECT_EQ(client->shell.AccessLevel, 2) << printable(message).toStdString();
                // Only a redirect whose port field holds digits moves the station.
                if (mode != 0 || !message.startsWith("REDIRECT9"))
                    EXPECT_EQ(state().ServerPort, 0) << printable(message).toStdString();
            }
        }
    }
}

} // namespace
