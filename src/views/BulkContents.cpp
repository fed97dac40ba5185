#include "views/BulkContents.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/DebugLog.h"
#include "shell/DebugLogLines.h"
#include "shell/GlobalParams.h"
#include "shell/TimerHost.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"

#include <QGuiApplication>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The codes whose views LogRequests fills.
bool isLogCode(int codeNumber)
{
    return codeNumber == 6 || codeNumber == 19 || codeNumber == 21 || codeNumber == 23;
}

// Pieces that begin with "E" + the code lose those four characters: the
// server's end of a list sometimes comes with them.
QByteArray withoutListTags(const BulkContent& content)
{
    const QByteArray tag = 'E' + content.endCode;
    QByteArray payload;
    payload.reserve(content.payload.size());
    for (qsizetype i = 0; i < content.pieceCount(); ++i) {
        const QByteArrayView piece = content.piece(i);
        payload.append(piece.startsWith(tag) ? piece.sliced(tag.size()) : piece);
    }
    return payload;
}

// The situation board's content may end with a line end and an earlier end
// marker of its own: the eight characters go, however the reads cut it.
QByteArray withoutBoardMarker(const BulkContent& content)
{
    const QByteArrayView payload(content.payload);
    if (!payload.endsWith("ENDSBD"))
        return content.payload;
    return payload.first(std::max<qsizetype>(0, payload.size() - 8)).toByteArray();
}

} // namespace

// Every kind of request that a file transfer answers, with the end code of
// its answer.
template <typename Visit>
void BulkContents::eachRequestKind(Visit&& visit)
{
    visit(5, flags.attachmentRequests);
    visit(9, flags.textLinkRequests);
    visit(10, protocol_.state.intelFiles);
    visit(20, flags.photoRequests);
    visit(25, flags.recordingRequests);
    visit(29, flags.masterPhotoRequests);
}

BulkContentsFlags::BulkContentsFlags(const AnswerClock* clock)
    : attachmentRequests(kFileAnswerStartsWithin, clock)
    , photoRequests(kFileAnswerStartsWithin, clock)
    , textLinkRequests(kFileAnswerStartsWithin, clock)
    , masterPhotoRequests(kFileAnswerStartsWithin, clock)
    , recordingRequests(kRecordingAnswerStartsWithin, clock)
{
}

BulkContents::BulkContents(Client& client, ServerProtocol& protocol, MainViews& views, LogRequests& logs,
                           GlobalParameters& globals, QObject* parent)
    : QObject(parent)
    , flags(&protocol.state.answerClock)
    , writers(client.shell, client.boxes())
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , logs_(logs)
    , globals_(globals)
{
    // A link that has ended answers nothing more: its requests are withdrawn,
    // once the reads it delivered before it ended have been handled.
    connect(
        &client.WS1, &QAbstractSocket::disconnected, this,
        [this] { eachRequestKind([](int, auto& requests) { requests.withdrawAll(); }); }, Qt::QueuedConnection);
    LVmp3TIM.setEnabled(false);
    connect(&LVmp3TIM, &VbTimer::fired, this, [this] {
        LVmp3TIM.setEnabled(false);
        if (hooks.LoadRecordingsList)
            hooks.LoadRecordingsList();
    });
}

BulkContents::~BulkContents()
{
    if (attached_) {
        protocol_.receiver.BulkContentIn = {};
        protocol_.receiver.transferAbandoned = {};
        protocol_.receiver.transferLost = {};
    }
    setBusy(false);
}

void BulkContents::attach()
{
    attached_ = true;
    // A transfer given up may have answered the oldest request of any kind;
    // its end, when it comes, tells which.
    protocol_.receiver.transferAbandoned = [this](std::chrono::steady_clock::time_point startedAt) {
        eachRequestKind([&](int, auto& requests) { requests.answerMaybeLost(startedAt); });
        // The server sends the folder sync's next file only once the station
        // is ready for it: a sync file given up must not stop the sync.
        // The file is given up with its transfer; the next one is asked for.
        OpenRequests<IntelFileRequest>& intel = protocol_.state.intelFiles;
        if (const IntelFileRequest* sync = intel.oldest(); sync && sync->InUpReplyReady && intel.giveUpInDoubt()
            && client_.StatCheck())
            protocol_.sender.SendDirect("ImReadyForNext");
    };
    protocol_.receiver.transferLost = [this](int codeNumber, std::chrono::steady_clock::time_point startedAt) {
        eachRequestKind([&](int code, auto& requests) {
            if (code == codeNumber)
                requests.answerLost(startedAt);
            else
                requests.clearDoubt();
        });
    };
    std::function<void(BulkContent)> others = std::move(protocol_.receiver.BulkContentIn);
    protocol_.receiver.BulkContentIn = [this, others = std::move(others)](BulkContent content) {
        if (takeContent(content))
            return;
        if (others)
            others(std::move(content));
    };
}

void BulkContents::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// The bookkeeping every code ends with: its LoadParms mark, its debug line
// (`note` null: none; empty: the stamp alone) and ReqPending.
void BulkContents::finish(const BulkContent& content, int loadParm, const char* note)
{
    ProtocolState& state = protocol_.state;
    if (loadParm >= 0)
        state.LoadParms[size_t(loadParm)] = true;
    if (note)
        logOrBeep(client_.debugLog, client_.boxes(), NoteLine(QByteArray(note)));
    if (bulkEndCodes()[size_t(content.codeNumber - 1)].clearsReqPending)
        state.ReqPending = false;
}

bool BulkContents::takeContent(const BulkContent& content)
{
    const int code = content.codeNumber;
    if (code < 1 || code > int(bulkEndCodes().size()) || isLogCode(code))
        return false;
    if (code >= 26)
        return recordContent(content);

    ProtocolState& state = protocol_.state;
    const QByteArray& payload = content.payload;
    int loadParm = -1;
    const char* note = nullptr;
    switch (code) {
    case 1: // "SCN": the event's stations
        writers.StoreQevListFile(payload);
        flags.StationListIn = true;
        break;
    case 2: // "SBD": the situation board
        if (writers.StoreSBDataFile(withoutBoardMarker(content)))
            flags.SBDataReceived = true;
        break;
    case 3: // "GLO": Global.ini
        globals_.SaveGlobalIni(payload);
        globals_.LoadGlobalIni();
        loadParm = 0;
        note = " LoadParms(0) = True";
        break;
    case 4: // "LST": the attachment list
        writers.StoreAttachmentListFile(payload);
        if (hooks.LoadAttachmentList)
            hooks.LoadAttachmentList();
        state.AttachDataReceived = true;
        break;
    case 5: // "ATH": one attachment
        protocol_.sender.TimeOutDetector1.setEnabled(false);
        protocol_.receiver.view().setBarValue(0);
        protocol_.receiver.view().setBarShown(false);
        if (const std::optional<QByteArray> name = flags.attachmentRequests.answered(content.startedAt)) {
            writers.StoreAttachmentFile(payload, *name);
            // A late file of a request that was given up ends no wait: the
            // request after it still waits for its own.
            if (flags.attachmentRequests.empty())
                state.AttachDataReceived = true;
        }
        break;
    case 7: // "TXP": the conversation colours
        writers.StoreTxTColFile(payload);
        if (hooks.LoadTxTCol)
            hooks.LoadTxTCol();
        loadParm = 11;
        note = " LoadParms(11) = True";
        break;
    case 8: // "TXD": the conversation index
        writers.StoreTxTFile(payload);
        if (hooks.LoadUpTextFiles)
            hooks.LoadUpTextFiles();
        note = "";
        break;
    case 9: // "TDF": the file a conversation's link names
        if (const std::optional<QByteArray> name = flags.textLinkRequests.answered(content.startedAt))
            writers.StoreTextDataFile(payload, *name);
        note = "";
        break;
    case 10: // "IUP" and "IUL": an intel upload file, the intel upload log
    case 11:
        intelUpload(content);
        note = "";
        break;
    case 12: // "TX0" to "TX3": a conversation pane
    case 13:
    case 14:
    case 15:
        if (hooks.conversationPane)
            hooks.conversationPane(code - 12, payload);
        note = "";
        break;
    case 16: // "MLS": the member list
        writers.StoreMemberDataFile(withoutListTags(content));
        if (hooks.ReloadMemberData)
            hooks.ReloadMemberData();
        state.TeamDataReceived = true;
        loadParm = 1;
        note = " LoadParms(1) = True";
        break;
    case 17: // "CAT": the person types
        writers.StoreCATypsFile(withoutListTags(content));
        if (hooks.LoadCATyps && !hooks.LoadCATyps())
            client_.boxes().beep();
        loadParm = 4;
        note = " LoadParms(4) = True";
        break;
    case 18: // "MAS": the role assignments
        if (writers.StoreTasgnFile(withoutListTags(content)) == Stored::Written && hooks.reloadRoleAssignments)
            hooks.reloadRoleAssignments();
        state.TeamDataReceived = true;
        break;
    case 20: // "PIC": a record photo
        recordPhoto(content);
        break;
    case 22: { // "HOT": the hot key names
        const Stored stored = writers.StoreHOTListFile(payload);
        if (stored != Stored::Nothing && hooks.hotKeysStored)
            hooks.hotKeysStored(stored == Stored::Written);
        loadParm = 3;
        note = " LoadParms(3) = True";
        break;
    }
    case 24: // "LUD": the recordings list
        recordingsList(content);
        break;
    case 25: // "MP3": one recording
        recording(content);
        break;
    default:
        return false;
    }
    finish(content, loadParm, note);
    return true;
}

// Code 20.
void BulkContents::recordPhoto(const BulkContent& content)
{
    const QByteArray& payload = content.payload;
    // The photo belongs to the oldest request still open; with none open it
    // belongs to no record and is not stored.
    const std::optional<QByteArray> name = flags.photoRequests.answered(content.startedAt);
    // An empty transfer brings no photo: the stored one stays, and no window
    // is told that one arrived.
    if (!name || payload.isEmpty())
        return;
    flags.RecPicSaveFailed = !writers.RecPicSave(payload, *name);
    // A late photo of a window that gave up or closed is stored, but the
    // window waiting now waits for its own.
    if (!flags.RecPicSaveFailed && flags.photoRequests.empty())
        flags.RecPicArrived = true;
}

// Codes 10 and 11.
void BulkContents::intelUpload(const BulkContent& content)
{
    ProtocolState& state = protocol_.state;
    OpenRequests<IntelFileRequest>& expected = state.intelFiles;
    const bool file = content.codeNumber == 10;
    bool reply = false;
    if (file) {
        // The file the server announced first and has not sent yet; a file
        // nobody announced has no name to go under.
        const std::optional<IntelFileRequest> request = expected.answered(content.startedAt);
        if (!request)
            return;
        writers.StoreIntelUploadFile(content.payload, request->InUpFileName);
        if (request->InUpNewFile && hooks.newIntelUploadNotice)
            hooks.newIntelUploadNotice(request->InUpFileName);
        reply = request->InUpReplyReady;
    } else {
        writers.StoreInUpLogFile(content.payload);
        // The folder sync moves on with whichever of its file and the log
        // comes first, as it always has; the file keeps its name.
        if (IntelFileRequest* sync = expected.oldest(); sync && sync->InUpReplyReady) {
            sync->InUpReplyReady = false;
            reply = true;
            // A sync of the log itself is answered by this transfer.
            if (cp1252::decode(sync->InUpFileName) == writers.inUpLogName())
                expected.answered(content.startedAt);
        }
    }
    if (reply) {
        // The folder sync waits for it.
        if (client_.StatCheck())
            protocol_.sender.SendDirect("ImReadyForNext");
    }
    if (file) {
        protocol_.sender.SocSND("GETINUPLOG@" + protocol_.sender.GetReqID());
    } else if (hooks.intelUploadLogStored) {
        const QString path = writers.inUpLogPath();
        if (!path.isEmpty())
            hooks.intelUploadLogStored(path);
    }
}

// Code 24.
void BulkContents::recordingsList(const BulkContent& content)
{
    logs_.FileListReqTim.setEnabled(false);
    if (writers.StoreRecordingsList(content.payload)) {
        LVmp3TIM.setEnabled(true);
        return;
    }
    client_.boxes().beep();
    client_.boxes().beep();
    setBusy(false);
}

// Code 25.
void BulkContents::recording(const BulkContent& content)
{
    protocol_.receiver.view().setBarMaximum(int(std::clamp<qsizetype>(content.lastIndex(), 1, INT_MAX)));
    // Named as the list named it when it was asked for; a recording nobody
    // (still) waits for is stored nowhere.
    const std::optional<QByteArray> name = flags.recordingRequests.answered(content.startedAt);
    const QString path = name ? writers.StoreRecording(content.payload, *name) : QString();
    if (!path.isEmpty()) {
        setBusy(true);
        if (hooks.ConvertMP3)
            hooks.ConvertMP3(path);
    }

    // Waits for the player to open the decoded recording, at most until the
    // safety timer has run out. Other messages are handled meanwhile.
    VbTimer& safety = client_.TF().mp3SafetyTimer;
    safety.setEnabled(true);
    const auto loaded = [this] { return hooks.WaveLoaded && hooks.WaveLoaded(); };
    waitUntil([&] { return client_.hasEnded() || loaded() || !safety.enabled(); });
    if (loaded()) {
        if (flags.NoteAudioOffset > 10 && hooks.setPlayerPosition)
            hooks.setPlayerPosition(qint64(flags.NoteAudioOffset - 10) * 1000);
        safety.setEnabled(false);
    }
    flags.NoteAudioOffset = 0;
    views_.right.LV->setEnabled(true);
    client_.StatusTIM.setEnabled(true);
    // The wait is over either way: the pointer tells of no more work.
    setBusy(false);
}

// Codes 26 to 29: the record files, checked against the announced length.
bool BulkContents::recordContent(const BulkContent& content)
{
    const int code = content.codeNumber;
    try {
        recordFiles(content);
        finish(content, code == 28 ? 5 : -1, code == 28 ? " LoadParms(5) = True" : nullptr);
    } catch (const std::exception&) {
        setBusy(false);
        client_.boxes().show(u"TCP/IP Error"_s, u"RecordArray Reception Failed in MSComm Mod!      "_s,
                             BoxIcon::Information);
    }
    return true;
}

void BulkContents::recordFiles(const BulkContent& content)
{
    const int code = content.codeNumber;
    const bool complete = qint64(content.payload.size()) == content.announcedLength;
    if (code <= 28)
        flags.RecDataCorrupt = false;
    switch (code) {
    case 26: // "RE2": the records as a database file, stored only when whole
        if (complete) {
            if (writers.SaveEM2(content)) {
                if (hooks.ReloadRecordFile)
                    hooks.ReloadRecordFile();
                client_.boxes().show(u":)"_s, u"Got It!"_s, BoxIcon::Exclamation);
            }
        } else {
            flags.RecDataCorrupt = true;
        }
        logs_.FileListReqTim.setEnabled(true);
        break;
    case 27: // "REC": the event's record file, stored and loaded even when short
        flags.RecDataCorrupt = !complete;
        if (writers.SaveEM(content) && hooks.ReloadRecordFile)
            hooks.ReloadRecordFile();
        logs_.FileListReqTim.setEnabled(true);
        break;
    case 28: // "MRF": the master record file
        flags.RecDataCorrupt = !complete;
        if (writers.SaveMRF(content))
            flags.MRLoaded = hooks.MasterRecordLoad && hooks.MasterRecordLoad(client_.shell.AppDataPath + u'/');
        ++flags.MasterFilesArrived;
        break;
    case 29: // "MPF": a master record photo, under the name its request gave
        if (const std::optional<RequestedMasterPhoto> request = flags.masterPhotoRequests.answered(content.startedAt)) {
            if (const std::shared_ptr<std::optional<bool>> wait = request->acquired.lock()) {
                flags.MasterPhotoAcquired = writers.SaveRMRPhoto(content, request->MasterPhotoName);
                *wait = flags.MasterPhotoAcquired;
            }
        }
        break;
    default:
        break;
    }
}

} // namespace qev
