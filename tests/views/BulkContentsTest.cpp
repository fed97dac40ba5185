#include "fakeserver/BulkTransfer.h"
#include "protocol/ProtocolFixture.h"

#include "shell/GlobalParams.h"
#include "shell/ReceivedFiles.h"
#include "shell/ServerJoin.h"
#include "shell/Stuff324.h"
#include "shell/TimerHost.h"
#include "views/BulkContents.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kCase = "2026-0042";
// Every byte value a file may hold, line ends and all.
const QByteArray kBinary = [] {
    QByteArray bytes("line one\r\nline two\r\n\0", 21);
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}();

// The content steps between the real dispatcher and receiver and the work
// folders of a temporary home, with the owners' hooks recording their calls.
class BulkContentsTest : public ProtocolFixture {
protected:
    QTemporaryDir root;
    QString work;
    std::unique_ptr<MainViews> views;
    std::unique_ptr<LogRequests> logs;
    std::unique_ptr<GlobalParameters> globals;
    std::unique_ptr<BulkContents> contents;
    JoinHooks joinHooks;
    std::vector<std::string> calls;
    QByteArray recordingName = "Rec 0815.mp3";
    bool waveLoaded = false;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        ASSERT_TRUE(root.isValid());
        // The work folders sit one level down, so a name that climbs out of
        // them still lands inside the test's own folder, where it is seen.
        work = root.filePath(u"work/Qevarin"_s);
        ShellState& s = client->shell;
        s.AppDataPath = work;
        s.IntelUploadPath = work + u"/IntelUpload"_s;
        s.TextDataPath = work + u"/TextDATA"_s;
        s.MasterRecFolder = work + u"/"_s;
        s.CaseNumber = QString::fromLatin1(kCase);
        for (const QString& folder : {s.IntelUploadPath, s.TextDataPath})
            ASSERT_TRUE(QDir().mkpath(folder));

        views = std::make_unique<MainViews>(*client, *protocol);
        logs = std::make_unique<LogRequests>(*client, *protocol, *views);
        logs->attach(joinHooks);
        globals = std::make_unique<GlobalParameters>(client->shell, client->debugLog, boxes);
        contents = std::make_unique<BulkContents>(*client, *protocol, *views, *logs, *globals);
        contents->attach();

        BulkContentsHooks& h = contents->hooks;
        h.LoadAttachmentList = [this] { calls.push_back("LoadAttachmentList"); };
        h.ReloadMemberData = [this] { calls.push_back("ReloadMemberData"); };
        h.reloadRoleAssignments = [this] { calls.push_back("reloadRoleAssignments"); };
        h.newIntelUploadNotice = [this](const QByteArray& n) { calls.push_back("notice " + n.toStdString()); };
        h.intelUploadLogStored = [this](const QString& p) { calls.push_back("log " + p.toStdString()); };
        h.LoadCATyps = [this] { calls.push_back("LoadCATyps"); return true; };
        h.ReloadRecordFile = [this] { calls.push_back("ReloadRecordFile"); };
        h.MasterRecordLoad = [this](const QString& f) { calls.push_back("MasterRecordLoad " + f.toStdString()); return true; };
        h.hotKeysStored = [this](bool w) { calls.push_back(w ? "hotKeys written" : "hotKeys failed"); };
        h.LoadTxTCol = [this] { calls.push_back("LoadTxTCol"); };
        h.LoadUpTextFiles = [this] { calls.push_back("LoadUpTextFiles"); };
        h.conversationPane = [this](int p, const QByteArray& r) { calls.push_back("pane " + std::to_string(p) + " " + r.toStdString()); };
        h.LoadRecordingsList = [this] { calls.push_back("LoadRecordingsList"); };
        h.ConvertMP3 = [this](const QString& p) {
            calls.push_back("ConvertMP3 " + p.toStdString());
            // The decoder finishes a little later, while the step waits.
            QTimer::singleShot(30, [this] { waveLoaded = true; });
        };
        h.WaveLoaded = [this] { return waveLoaded; };
        h.setPlayerPosition = [this](qint64 ms) { calls.push_back("seek " + std::to_string(ms)); };
        client->TF().mp3SafetyTimer.setInterval(300);
    }

    void TearDown() override
    {
        client->StatusTIM.setEnabled(false);
        contents.reset();
        logs.reset();
        views.reset();
        ProtocolFixture::TearDown();
    }

    BulkContentsFlags& flags() { return contents->flags; }

    // Each read goes through the dispatcher as it would off the socket.
    void receive(const QList<QByteArray>& reads)
    {
        for (const QByteArray& read : reads)
            dispatch(read);
    }
    void receive(const QByteArray& payload, const QByteArray& code) { receive({bulkTransfer(payload, code)}); }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Every file under the test's folder, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    bool called(const std::string& call) const { return std::ranges::find(calls, call) != calls.end(); }
};

struct FileCase {
    QByteArray code;
    QString file;          // relative to the work folder
    bool asLine;           // a CR LF follows the payload
    std::optional<int> loadParm;
    const char* ownerCall; // the owner's hook that follows, or null
    QByteArray payload = kBinary;
};

// Global.ini is parsed once stored, so it gets settings that parse.
const QByteArray kGlobals = "CII\r\nCoach X\r\n2\r\nDOC\r\nFBI\r\nPrim X\r\nScribe X\r\nSSN\r\nTarget X\r\n0\r\n"
                            "Agency \xe9\r\nTeam\r\n13\r\n14\r\n15\r\n16\r\n17\r\n18\r\n1\r\n20\r\n21\r\n22\r\n23\r\n1";

// Each code's file holds exactly what arrived (old, longer contents gone),
// ReqPending is cleared or kept as the code says, its LoadParms mark and
// debug line are set and the owner hears of the file.
TEST_F(BulkContentsTest, EachCodeStoresItsFileByteForByte)
{
    logToDesktop();
    flags().attachmentRequests.asked("Plan 3.pdf");
    flags().textLinkRequests.asked("Photo 1.jpg");
    const auto photoWait = std::make_shared<std::optional<bool>>();
    flags().masterPhotoRequests.asked({kCase + "_TMP7.jpg", photoWait});
    flags().recordingRequests.asked(recordingName);
    state().intelFiles.asked({"Intel 4.docx"});
    const FileCase cases[] = {
        {"SCN", u"SLIST.lst"_s, false, {}, nullptr},
        {"SBD", u"SB.dat"_s, true, {}, nullptr},
        {"GLO", u"Global.ini"_s, true, 0, nullptr, kGlobals},
        {"LST", u"ATCH.lst"_s, false, {}, "LoadAttachmentList"},
        {"ATH", u"Plan 3.pdf"_s, false, {}, nullptr},
        {"TXP", u"TxTCol.dat"_s, true, 11, "LoadTxTCol"},
        {"TXD", u"TxT.dat"_s, true, {}, "LoadUpTextFiles"},
        {"TDF", u"TextDATA/Photo 1.jpg"_s, true, {}, nullptr},
        {"IUP", u"IntelUpload/Intel 4.docx"_s, false, {}, nullptr},
        {"IUL", u"IntelUpload/2026-0042_InUpLog.rtf"_s, true, {}, nullptr},
        {"MLS", u"MemberData.dat"_s, false, 1, "ReloadMemberData"},
        {"CAT", u"CATyps.dat"_s, false, 4, "LoadCATyps"},
        {"MAS", u"Tasgn.dat"_s, false, {}, "reloadRoleAssignments"},
        {"HOT", u"HOT.dat"_s, false, 3, "hotKeys written"},
        {"LUD", u"FL.Tmp"_s, false, {}, nullptr},
        {"MP3", u"Rec 0815.mp3"_s, false, {}, nullptr},
        {"RE2", u"2026-0042.mdb"_s, false, {}, "ReloadRecordFile"},
        {"REC", u"2026-0042_Records.rmq"_s, false, {}, "ReloadRecordFile"},
        {"MRF", u"MasterREC.rmq"_s, false, 5, nullptr},
        {"MPF", u"2026-0042_TMP7.jpg"_s, false, {}, nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const QString path = work + u'/' + c.file;
        ASSERT_TRUE(ReplaceFileWhole(path, "an older and much longer copy of the file, which must not survive"));
        calls.clear();
        state().LoadParms = {};
        state().ReqPending = true;
        waveLoaded = false;

        receive(c.payload, c.code);
        client->StatusTIM.setEnabled(false);

        EXPECT_EQ(read(path), c.asLine ? c.payload + "\r\n" : c.payload);
        const bool clears = std::ranges::find_if(bulkEndCodes(), [&](const BulkEndCode& e) {
                                return e.code == c.code;
                            })->clearsReqPending;
        EXPECT_EQ(state().ReqPending, !clears);
        for (size_t i = 0; i < state().LoadParms.size(); ++i)
            EXPECT_EQ(state().LoadParms[i], c.loadParm && size_t(*c.loadParm) == i) << i;
        if (c.ownerCall)
            EXPECT_TRUE(called(c.ownerCall));
        EXPECT_FALSE(state().DatREC);
    }

    // The record photo arrives in the printable coding and is stored decoded.
    flags().photoRequests.asked(kCase + "_112.jpg");
    receive(Stuff324::Encode(kBinary), "PIC");
    EXPECT_EQ(read(work + u"/2026-0042_112.jpg"_s), kBinary);
    EXPECT_TRUE(flags().RecPicArrived);
    EXPECT_FALSE(flags().RecPicSaveFailed);

    // Only the files named above are there: no temporary copies remain.
    QStringList expected{u"work/Qevarin/2026-0042_112.jpg"_s};
    for (const FileCase& c : cases)
        expected << u"work/Qevarin/"_s + c.file;
    expected.sort();
    EXPECT_EQ(allFiles(), expected);

    const QList<QByteArray> records = logRecords();
    for (int n : {0, 1, 3, 4, 5, 11}) {
        const QByteArray note = " LoadParms(" + QByteArray::number(n) + ") = True";
        EXPECT_EQ(std::ranges::count_if(records, [&](const QByteArray& r) { return r.endsWith(note); }), 1) << n;
    }
    // TXD, TDF, IUP, IUL (and the panes) write the stamp alone: a date, "-", a time.
    const auto stampOnly = [](const QByteArray& r) {
        return QRegularExpression(u"^\\d{1,2}/\\d{1,2}/\\d{4}-\\d{2}:\\d{2}:\\d{2}$"_s).match(QString::fromLatin1(r)).hasMatch();
    };
    EXPECT_EQ(std::ranges::count_if(records, stampOnly), 4);
    EXPECT_EQ(boxes.shown.size(), 1u); // "Got It!", of the database file
}

TEST_F(BulkContentsTest, FlagsForTheWaitingWindows)
{
    receive("BOB|10.1.1.5", "SCN");
    EXPECT_TRUE(flags().StationListIn);
    receive("board", "SBD");
    EXPECT_TRUE(flags().SBDataReceived);
    receive("1\r\nPlan.pdf", "LST");
    EXPECT_TRUE(state().AttachDataReceived);
    receive("Alice\r\nBob\r\n", "MLS");
    EXPECT_TRUE(state().TeamDataReceived);
    state().TeamDataReceived = false;
    receive("IC\r\nTL\r\n", "MAS");
    EXPECT_TRUE(state().TeamDataReceived);

    // An empty situation board is no board; an empty list writes nothing.
    flags().SBDataReceived = false;
    receive("", "SBD");
    EXPECT_FALSE(flags().SBDataReceived);
    calls.clear();
    receive("", "HOT");
    EXPECT_FALSE(called("hotKeys written"));
    // Short member and person type lists keep the old files.
    receive("abcd", "CAT");
    EXPECT_FALSE(QFile::exists(work + u"/CATyps.dat"_s));
}

TEST_F(BulkContentsTest, ConversationPanesGoToTheirOwner)
{
    for (int pane = 0; pane < 4; ++pane)
        receive("{\\rtf1 pane}", "TX" + QByteArray::number(pane));
    EXPECT_EQ(calls, (std::vector<std::string>{"pane 0 {\\rtf1 pane}", "pane 1 {\\rtf1 pane}",
                                                "pane 2 {\\rtf1 pane}", "pane 3 {\\rtf1 pane}"}));
}

// A file name from the server, a user's pick or the case number that could
// leave its folder writes nothing, anywhere.
TEST_F(BulkContentsTest, HostileNamesWriteNothing)
{
    const QByteArray hostile[] = {"../x", "..\\x", "/tmp/x", "..", ".", "", "C:x", "a\nb"};
    for (const QByteArray& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        flags().attachmentRequests.asked(name);
        flags().textLinkRequests.asked(name);
        const auto photoWait = std::make_shared<std::optional<bool>>();
        flags().masterPhotoRequests.asked({name, photoWait});
        state().intelFiles.asked({name});
        flags().recordingRequests.asked(name);
        flags().RecPicSaveFailed = false;
        calls.clear();
        waveLoaded = false;
        for (const QByteArray code : {"ATH", "TDF", "IUP", "MPF", "MP3"})
            receive("payload", code);
        client->StatusTIM.setEnabled(false);
        // (An empty photo name stands for the case number's photo.)
        if (!name.isEmpty()) {
            flags().photoRequests.asked(name);
            receive(Stuff324::Encode("photo"), "PIC");
        }

        EXPECT_EQ(allFiles(), QStringList{}) << allFiles().join(u' ').toStdString();
        // No decoder runs for a refused recording; the wait ends by itself.
        EXPECT_FALSE(std::ranges::any_of(calls, [](const std::string& c) { return c.starts_with("ConvertMP3"); }));
        EXPECT_TRUE(views->right.LV->isEnabled());
        EXPECT_FALSE(flags().MasterPhotoAcquired);
        EXPECT_EQ(flags().RecPicSaveFailed, !name.isEmpty());
        EXPECT_FALSE(flags().RecPicArrived);
    }

    // No case number yet names no file.
    client->shell.CaseNumber.clear();
    calls.clear();
    for (const QByteArray code : {"RE2", "REC", "IUL"})
        receive("payload", code);
    flags().photoRequests.asked({});
    receive(Stuff324::Encode("photo"), "PIC");
    EXPECT_EQ(allFiles(), QStringList{});
    EXPECT_FALSE(called("ReloadRecordFile"));
    EXPECT_TRUE(flags().RecPicSaveFailed);
    EXPECT_TRUE(boxes.shown.empty());

    // A case number that is not a plain name is the event's all the same: its
    // files take its plain form and stay in their work folders.
    client->shell.CaseNumber = u"../evil"_s;
    calls.clear();
    for (const QByteArray code : {"RE2", "REC", "IUL"})
        receive("payload", code);
    flags().photoRequests.asked({});
    receive(Stuff324::Encode("photo"), "PIC");
    const QStringList files = allFiles();
    EXPECT_EQ(files.size(), 4) << files.join(u' ').toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(u".._evil"_s)) << file.toStdString();
    EXPECT_TRUE(called("ReloadRecordFile"));
    EXPECT_FALSE(flags().RecPicSaveFailed);
    // The database file's own notice, as for any case number.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Got It!"_s);
    logs->FileListReqTim.setEnabled(false);
}

// The reads of the server's transfer, one header with a length of `announced`.
QByteArray withLength(const QByteArray& payload, qsizetype announced, const QByteArray& code)
{
    const QByteArray length = QByteArray::number(announced);
    return "STARTDAT" + QByteArray::number(length.size()).rightJustified(2, '0') + length + payload + "END" + code;
}

struct SizeCase {
    QByteArray code;
    QString file;
    qsizetype shortBy;
    bool written;
    bool corrupt;
    std::vector<std::string> owner;
};

TEST_F(BulkContentsTest, RecordFilesAreCheckedAgainstTheAnnouncedLength)
{
    const std::string masterLoad = "MasterRecordLoad " + (work + u"/"_s).toStdString();
    const SizeCase cases[] = {
        {"RE2", u"2026-0042.mdb"_s, 0, true, false, {"ReloadRecordFile"}},
        {"RE2", u"2026-0042.mdb"_s, 1, false, true, {}},
        {"REC", u"2026-0042_Records.rmq"_s, 0, true, false, {"ReloadRecordFile"}},
        {"REC", u"2026-0042_Records.rmq"_s, 1, true, true, {"ReloadRecordFile"}},
        {"MRF", u"MasterREC.rmq"_s, 0, true, false, {masterLoad}},
        {"MRF", u"MasterREC.rmq"_s, 1, true, true, {masterLoad}},
    };
    const QByteArray data = "record data";
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " short by " + std::to_string(c.shortBy));
        QFile::remove(work + u'/' + c.file);
        calls.clear();
        boxes.shown.clear();
        flags().RecDataCorrupt = !c.corrupt;
        flags().MRLoaded = false;
        logs->FileListReqTim.setEnabled(false);

        receive({withLength(data.first(data.size() - c.shortBy), data.size(), c.code)});

        EXPECT_EQ(QFile::exists(work + u'/' + c.file), c.written);
        EXPECT_EQ(flags().RecDataCorrupt, c.corrupt);
        EXPECT_EQ(calls, c.owner);
        EXPECT_EQ(flags().MRLoaded, c.code == "MRF");
        EXPECT_EQ(logs->FileListReqTim.enabled(), c.code != "MRF");
        const bool gotIt = c.code == "RE2" && c.written;
        ASSERT_EQ(boxes.shown.size(), gotIt ? 1u : 0u);
        if (gotIt)
            EXPECT_EQ(boxes.shown[0], (BoxRequest{u":)"_s, u"Got It!"_s, BoxIcon::Exclamation}));
    }
    logs->FileListReqTim.setEnabled(false);
}

// A record file that cannot be written loads nothing: no reload, no "Got
// It!", the master records' load flag as it was; the request is answered all
// the same.
TEST_F(BulkContentsTest, AnUnwritableRecordFileSkipsItsLoad)
{
    const auto photoWait = std::make_shared<std::optional<bool>>();
    flags().masterPhotoRequests.asked({kCase + "_TMP1.jpg", photoWait});
    for (const QString& file : {u"2026-0042.mdb"_s, u"2026-0042_Records.rmq"_s, u"MasterREC.rmq"_s, u"2026-0042_TMP1.jpg"_s})
        ASSERT_TRUE(QDir().mkpath(work + u'/' + file));
    flags().MRLoaded = true;
    flags().MasterPhotoAcquired = true;
    for (const QByteArray code : {"RE2", "REC", "MRF", "MPF"}) {
        SCOPED_TRACE(code.toStdString());
        state().ReqPending = true;
        receive("record data", code);
        EXPECT_FALSE(state().ReqPending);
        EXPECT_FALSE(flags().RecDataCorrupt);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(flags().MRLoaded);
    EXPECT_FALSE(flags().MasterPhotoAcquired);
    EXPECT_TRUE(state().LoadParms[5]);
    logs->FileListReqTim.setEnabled(false);
}

// More pieces than a 16-bit counter can index: the file is stored whole.
TEST_F(BulkContentsTest, ARecordFileOfManyPiecesIsStoredWhole)
{
    constexpr int pieces = 33000;
    QList<QByteArray> reads{"STARTDAT05" + QByteArray::number(pieces * 2)};
    QByteArray expected;
    for (int i = 0; i < pieces; ++i) {
        const QByteArray piece = QByteArray::number(i % 100).rightJustified(2, '0');
        reads << piece;
        expected += piece;
    }
    reads << "ENDREC";
    receive(reads);
    EXPECT_EQ(read(work + u"/2026-0042_Records.rmq"_s), expected);
    EXPECT_FALSE(flags().RecDataCorrupt);
    EXPECT_TRUE(called("ReloadRecordFile"));
    logs->FileListReqTim.setEnabled(false);
}

TEST_F(BulkContentsTest, AFailingRecordStepShowsItsBoxAndKeepsTheFlags)
{
    contents->hooks.ReloadRecordFile = [] { throw std::runtime_error("record store busy"); };
    state().ReqPending = true;
    receive("records", "REC");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"TCP/IP Error"_s, u"RecordArray Reception Failed in MSComm Mod!      "_s,
                                          BoxIcon::Information}));
    EXPECT_TRUE(state().ReqPending);
    EXPECT_FALSE(logs->FileListReqTim.enabled());
}

TEST_F(BulkContentsTest, ListTagsAndTheBoardMarkerAreCutBeforeTheJoin)
{
    // The member list's last read begins with "EMLS"; every piece is looked at.
    receive(splitAt(bulkTransfer("Alice\r\nBob\r\nEMLSCarol\r\n", "MLS"), {24}));
    EXPECT_EQ(read(work + u"/MemberData.dat"_s), "Alice\r\nBob\r\nCarol\r\n");
    receive(splitAt(bulkTransfer("Type AECATType B", "CAT"), {18}));
    EXPECT_EQ(read(work + u"/CATyps.dat"_s), "Type AType B");

    // The board's single read ends with a line end, "ENDSBD" and the marker:
    // the marker, then the line end and the first "ENDSBD" go.
    dispatch(bulkTransfer("board text\r\nENDSBD", "SBD"));
    EXPECT_EQ(read(work + u"/SB.dat"_s), "board text\r\n");
}

TEST_F(BulkContentsTest, MemberListArrivesOverTheRealSocket)
{
    FakeServer server;
    server.script().sendEach(splitAt(bulkTransfer("Alice\r\nBob\r\nEMLSCarol\r\n", "MLS"), {14, 10}));
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().LoadParms[1]; }, 5000));
    EXPECT_EQ(read(work + u"/MemberData.dat"_s), "Alice\r\nBob\r\nCarol\r\n");
    EXPECT_TRUE(called("ReloadMemberData"));
}

// A file the server announced and that came from the folder sync: the notice,
// then "ImReadyForNext" straight to the socket, then the request for the log.
TEST_F(BulkContentsTest, IntelUploadFileShowsTheNoticeAnswersTheSyncThenAsksForTheLog)
{
    FakeServer server;
    // The writes follow each other at once and may arrive joined; what
    // arrived in all is checked at the end.
    server.script().expectJoined("ImReadyForNext").expectUntil("ImReadyForNext");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    ASSERT_TRUE(connectTo());
    contents->hooks.newIntelUploadNotice = [&](const QByteArray& n) {
        // The sync's answer has not gone yet.
        calls.push_back("notice " + n.toStdString() +
                        (server.connection(0).received.contains("ImReadyForNext") ? " late" : " first"));
    };
    state().intelFiles.asked({"Map.pdf", true, true});

    receive("map", "IUP");
    EXPECT_EQ(calls, std::vector<std::string>{"notice Map.pdf first"});
    EXPECT_TRUE(state().intelFiles.empty());
    EXPECT_EQ(read(work + u"/IntelUpload/Map.pdf"_s), "map");

    // The next file of the sync: its answer, then the request for the log.
    state().intelFiles.asked({"Map 2.pdf", true, true});
    receive("map 2", "IUP");
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    const QRegularExpression both(u"^ImReadyForNextGETINUPLOG@[0-9A-F]{3}ImReadyForNextGETINUPLOG@[0-9A-F]{3}$"_s);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return both.match(QString::fromLatin1(server.connection(0).received)).hasMatch(); }, 5000))
        << server.connection(0).received.toStdString();

    // The log comes back as its own code and goes to the log window's owner.
    calls.clear();
    receive("{\\rtf1 log}", "IUL");
    EXPECT_EQ(calls, std::vector<std::string>{"log " + (work + u"/IntelUpload/2026-0042_InUpLog.rtf"_s).toStdString()});
    EXPECT_EQ(read(work + u"/IntelUpload/2026-0042_InUpLog.rtf"_s), "{\\rtf1 log}\r\n");
}

struct OffsetCase {
    int offset;
    std::vector<std::string> seeks;
};

TEST_F(BulkContentsTest, RecordingIsStoredDecodedAndPositionedBeforeTheNotation)
{
    const OffsetCase cases[] = {{75, {"seek 65000"}}, {11, {"seek 1000"}}, {10, {}}, {8, {}}};
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.offset);
        calls.clear();
        waveLoaded = false;
        flags().NoteAudioOffset = c.offset;
        views->right.LV->setEnabled(false);
        client->StatusTIM.setEnabled(false);

        flags().recordingRequests.asked(recordingName);
        receive("ID3 mp3 bytes", "MP3");

        const std::string path = (work + u"/Rec 0815.mp3"_s).toStdString();
        std::vector<std::string> expected{"ConvertMP3 " + path};
        expected.insert(expected.end(), c.seeks.begin(), c.seeks.end());
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(read(work + u"/Rec 0815.mp3"_s), "ID3 mp3 bytes");
        EXPECT_EQ(flags().NoteAudioOffset, 0);
        EXPECT_TRUE(views->right.LV->isEnabled());
        EXPECT_TRUE(client->StatusTIM.enabled());
        EXPECT_FALSE(client->TF().mp3SafetyTimer.enabled());
        client->StatusTIM.setEnabled(false);
    }
}

// While the step waits for the player, another transfer completes; each
// keeps its own data.
TEST_F(BulkContentsTest, ATransferInsideTheRecordingWaitKeepsItsOwnPieces)
{
    contents->hooks.ConvertMP3 = [this](const QString&) {
        QTimer::singleShot(10, [this] { receive(splitAt(bulkTransfer("Bob|10.1.1.9", "SCN"), {15})); });
        QTimer::singleShot(60, [this] { waveLoaded = true; });
    };
    flags().recordingRequests.asked(recordingName);
    receive(splitAt(bulkTransfer("mp3 data in pieces", "MP3"), {16, 5}));
    EXPECT_EQ(read(work + u"/Rec 0815.mp3"_s), "mp3 data in pieces");
    EXPECT_EQ(read(work + u"/SLIST.lst"_s), "Bob|10.1.1.9");
    EXPECT_TRUE(flags().StationListIn);
}

TEST_F(BulkContentsTest, RecordingWaitEndsOnTheSafetyTimer)
{
    contents->hooks.ConvertMP3 = {};
    flags().NoteAudioOffset = 75;
    QElapsedTimer clock;
    clock.start();
    flags().recordingRequests.asked(recordingName);
    receive("mp3", "MP3");
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(flags().NoteAudioOffset, 0);
    EXPECT_TRUE(views->right.LV->isEnabled());
}

TEST_F(BulkContentsTest, RecordingsListIsStoredThenLoadedOrBeepsTwice)
{
    logs->FileListReqTim.setEnabled(true);
    receive("a.mp3\r\n00:12\r\n", "LUD");
    EXPECT_FALSE(logs->FileListReqTim.enabled());
    EXPECT_EQ(read(work + u"/FL.Tmp"_s), "a.mp3\r\n00:12\r\n");
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return called("LoadRecordingsList"); }, 10000));

    // A folder in the file's place: ten attempts, then two beeps, no reload.
    calls.clear();
    ASSERT_TRUE(QFile::remove(work + u"/FL.Tmp"_s));
    ASSERT_TRUE(QDir(work).mkdir(u"FL.Tmp"_s));
    receive("b.mp3", "LUD");
    EXPECT_EQ(boxes.beeps, 2);
    QTest::qWait(150);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BulkContentsTest, UndecodablePhotoIsReportedByItsFlag)
{
    flags().photoRequests.asked(kCase + "_03.jpg");
    receive("not~coded", "PIC");
    EXPECT_TRUE(flags().RecPicSaveFailed);
    EXPECT_FALSE(flags().RecPicArrived);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(allFiles(), QStringList{});
}

} // namespace
