#include "protocol/Dispatcher.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/BulkReceiver.h"
#include "shell/Client.h"
#include "shell/DebugLogLines.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "shell/StatusPanels.h"

#include <QHostAddress>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <exception>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

bool allDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::span<const Dispatcher::Step> Dispatcher::steps()
{
    using T = StepTest;
    using G = StepGuard;
    using D = Dispatcher;
    constexpr bool stop = false;
    constexpr bool goOn = true;
    // The order is part of the protocol: a message may pass several tests,
    // and the first step whose test matches takes it.
    static const std::array<Step, 68> table{{
        // Upload acknowledgements and the deadline time act in every mode.
        {1, T::EndsWith, "Msg_Rec4096", -1, G::None, stop, &D::setMsgRec4096},
        {2, T::StartsWith, "SuckOnThat!", -1, G::None, stop, &D::setMsgRec},
        {3, T::StartsWith, "Msg_Rec", -1, G::None, stop, &D::setMsgRec},
        {4, T::StartsWith, "TIMEOUT", -1, G::None, stop, &D::setXferTimeout},
        {5, T::StartsWith, "GiddyUp", -1, G::None, stop, &D::setGiddyUp},
        {6, T::StartsWith, "CDTIME", -1, G::None, stop, &D::deadlineTime},
        {7, T::StartsWith, "GotFILE", -1, G::None, stop, &D::setGotFile},
        {8, T::StartsWith, "AttachmentSaved", -1, G::None, stop, &D::attachmentSaved},
        {9, T::StartsWith, "BADCRC", -1, G::None, stop, &D::setBadCrc},
        {10, T::StartsWith, "MRFSaved", -1, G::None, stop, &D::setGotFile},
        // While an upload holds the link the rest waits for its end.
        {11, T::Every, {}, -1, G::Upload, stop, &D::hold},
        {12, T::Every, {}, -1, G::None, goOn, &D::recieveLine},
        // These act even while a bulk transfer arrives.
        {13, T::StartsWithAnyCase, "qevqevcom", 7, G::None, stop, &D::relay},
        {14, T::Is, "KILLDENIED", -1, G::None, stop, &D::killDenied},
        // The station's own save does not make another station's notice
        // less true: it is counted, never taken as a piece of a transfer.
        {15, T::Is, "RHBU", -1, G::SavingRecords, stop, &D::recordsChanged},
        {16, T::StartsWith, "VCClosedUp", -1, G::None, stop, &D::vcClosedUp},
        {17, T::Every, {}, -1, G::None, goOn, &D::hostLine},
        // Receive mode: the rest is a piece of the transfer, whatever it says.
        {18, T::Every, {}, -1, G::DatREC, stop, &D::bulk},
        {19, T::StartsWith, "NewIUF@", -1, G::None, stop, &D::newIntelUpload},
        {20, T::StartsWith, "SyncComplete", -1, G::None, stop, &D::syncComplete},
        {21, T::StartsWith, "SyncNAME", -1, G::None, stop, &D::syncName},
        {22, T::StartsWith, "TEXTUPDATE", -1, G::None, stop, &D::textUpdate},
        {23, T::StartsWith, "TEXT_RE_UP_ALL", -1, G::None, stop, &D::textReloadAll},
        {24, T::StartsWith, "DATA", -1, G::None, stop, &D::piece},
        {25, T::Is, "EATRR", -1, G::None, stop, &D::emergencyAlert},
        {26, T::StartsWith, "SSTxing", -1, G::None, stop, &D::serverTransmits},
        {27, T::StartsWith, "SSRxing", -1, G::None, stop, &D::serverListens},
        {28, T::StartsWith, "EACCC", -1, G::None, stop, &D::generalAlert},
        {29, T::StartsWith, "REDIRECT", -1, G::None, stop, &D::redirect},
        {30, T::StartsWith, "RecordingSTAT", 13, G::None, stop, &D::recordingState},
        {31, T::StartsWith, "VCDenied", -1, G::None, stop, &D::voiceChatDenied},
        {32, T::StartsWith, "VCACCEPTED", -1, G::None, stop, &D::voiceChatAccepted},
        {33, T::StartsWith, "StartVoiceChat", -1, G::None, stop, &D::startVoiceChat},
        {34, T::StartsWith, "AttachmentUpdate", -1, G::None, stop, &D::attachmentUpdate},
        {35, T::Is, "REFLST", -1, G::None, stop, &D::refreshList},
        {36, T::StartsWith, "ADDCHANGEHK", -1, G::None, stop, &D::hotKeyChange},
        {37, T::StartsWith, "OLDVER", -1, G::None, stop, &D::oldVersion},
        {38, T::StartsWith, kVersionAnswer, -1, G::None, stop, &D::versionAnswer},
        {39, T::StartsWith, "ComGud", -1, G::None, stop, &D::commIsGood},
        {40, T::StartsWith, "SNOCUP", -1, G::None, stop, &D::stickyNote},
        {41, T::Is, "RHBU", -1, G::None, stop, &D::recordsChanged},
        {42, T::StartsWith, "IsEditing", -1, G::None, stop, &D::isEditing},
        {43, T::StartsWith, "NPOLUPDATE", -1, G::None, stop, &D::proofOfLife},
        {44, T::StartsWith, "CaseNumber", -1, G::None, stop, &D::caseNumber},
        {45, T::Is, "NPPDone", -1, G::NPPDoneWait, stop, &D::nppDone},
        {46, T::StartsWith, "LGUP", -1, G::None, stop, &D::liveMainLog},
        {47, T::StartsWith, "YESNOC", -1, G::None, stop, &D::yesNoc},
        {48, T::Is, "NONOC", -1, G::None, stop, &D::noNoc},
        {49, T::Is, "TERMINATE", -1, G::None, stop, &D::terminate},
        {50, T::StartsWith, "QZVORN", -1, G::None, stop, &D::firstLogDownload},
        {51, T::StartsWith, "QXVORN", -1, G::None, stop, &D::caseNumberShown},
        {52, T::StartsWith, "AREEDITING", -1, G::None, stop, &D::areEditing},
        {53, T::StartsWith, "PERMCHNG", -1, G::None, stop, &D::permissionChange},
        {54, T::StartsWith, "SETNEWPOL", -1, G::None, stop, &D::newProofOfLife},
        // "1" in front of a grant asks for the repeater; the word is then
        // tested again on its own.
        {55, T::RepeaterAccessWord, {}, -1, G::None, goOn, &D::repeaterAccess},
        {56, T::Is, "newline", -1, G::None, stop, &D::ignore},
        {57, T::StartsWith, "ClearLogScreen", -1, G::None, stop, &D::clearLog},
        {58, T::StartsWith, "ClearNPPScreen", -1, G::None, stop, &D::clearNpp},
        {59, T::Is, "FULL7", -1, G::None, stop, &D::full7},
        {60, T::Is, "FULL", -1, G::None, stop, &D::full},
        {61, T::Is, "PARTIAL", -1, G::None, stop, &D::partial},
        {62, T::Is, "DENIED", -1, G::None, stop, &D::denied},
        {63, T::StartsWith, "NOCUP", -1, G::None, stop, &D::liveNocLog},
        {64, T::StartsWith, "ADDUP", -1, G::None, stop, &D::liveAdminLog},
        {65, T::Is, "NPPUP", -1, G::None, stop, &D::nppChanged},
        {66, T::StartsWith, "NEALL", -1, G::None, stop, &D::lockForAll},
        {67, T::StartsWith, "OKEALL", -1, G::None, stop, &D::unlockForAll},
        {68, T::Every, {}, -1, G::None, stop, &D::unrecognised},
    }};
    return table;
}

Dispatcher::Dispatcher(Client& client, ProtocolState& state)
    : client_(client)
    , state_(state)
{
}

bool Dispatcher::matches(const Step& step, const QByteArray& text) const
{
    if (step.longerThan >= 0 && text.size() <= step.longerThan)
        return false;
    bool tested = false;
    switch (step.test) {
    case StepTest::EndsWith: tested = text.endsWith(step.keyword); break;
    case StepTest::StartsWith: tested = text.startsWith(step.keyword); break;
    case StepTest::StartsWithAnyCase: tested = text.left(step.keyword.size()).toLower() == step.keyword; break;
    case StepTest::Is: tested = text == step.keyword; break;
    case StepTest::Every: tested = true; break;
    case StepTest::RepeaterAccessWord: {
        const QByteArrayView rest = QByteArrayView(text).sliced(text.isEmpty() ? 0 : 1);
        tested = text.startsWith('1') && (rest == "FULL7" || rest == "FULL" || rest == "PARTIAL");
        break;
    }
    }
    if (!tested)
        return false;
    switch (step.guard) {
    case StepGuard::None: return true;
    case StepGuard::Upload: return uploadUnderWay && uploadUnderWay();
    case StepGuard::DatREC: return state_.DatREC;
    case StepGuard::SavingRecords: return handlers.SavingRecords && handlers.SavingRecords();
    case StepGuard::NPPDoneWait: return state_.NPPDoneWait;
    }
    return false;
}

namespace {

// Messages whose end the station knows without reading any free text: the
// keyword alone, or the keyword and a field of a fixed size or of digits.
// Only behind one of these can a read be two messages; behind a message that
// carries text (a live log entry, an alert, a name, a case number) what looks
// like a header may be part of that text.
struct ClosedForm {
    QByteArrayView keyword;
    // Characters behind the keyword: -1 for one or more digits.
    int fieldSize;
    // The field's characters are digits (or, for a request id, hexadecimal).
    bool hexField = false;
};

constexpr std::array kClosedForms{
    ClosedForm{"Msg_Rec4096", 0},     ClosedForm{"SuckOnThat!", 0},      ClosedForm{"Msg_Rec", 0},
    ClosedForm{"TIMEOUT", 0},         ClosedForm{"GiddyUp", 0},          ClosedForm{"CDTIME", 7},
    ClosedForm{"GotFILE", 0},         ClosedForm{"AttachmentSaved", 0},  ClosedForm{"BADCRC", 0},
    ClosedForm{"MRFSaved", 0},        ClosedForm{"KILLDENIED", 0},       ClosedForm{"RHBU", 0},
    ClosedForm{"VCClosedUp", 0},      ClosedForm{"SyncComplete", 0},     ClosedForm{"TEXT_RE_UP_ALL", 0},
    ClosedForm{"DATA", 3, true},      ClosedForm{"EATRR", 0},            ClosedForm{"SSTxing", 0},
    ClosedForm{"SSRxing", 0},         ClosedForm{"RecordingSTAT", 1},    ClosedForm{"VCDenied", 0},
    ClosedForm{"VCACCEPTED", 0},      ClosedForm{"StartVoiceChat", 0},   ClosedForm{"AttachmentUpdate", 0},
    ClosedForm{"REFLST", 0},          ClosedForm{"OLDVER", 0},           ClosedForm{kVersionAnswer, 0},
    ClosedForm{"ComGud", 0},          ClosedForm{"NPPDone", 0},          ClosedForm{"YESNOC", 0},
    ClosedForm{"NONOC", 0},           ClosedForm{"TERMINATE", 0},        ClosedForm{"AREEDITING", 0},
    ClosedForm{"PERMCHNG", 1},        ClosedForm{"1FULL7", 0},           ClosedForm{"1FULL", 0},
    ClosedForm{"1PARTIAL", 0},        ClosedForm{"newline", 0},          ClosedForm{"ClearLogScreen", -1},
    ClosedForm{"ClearNPPScreen", -1}, ClosedForm{"FULL7", 0},            ClosedForm{"FULL", 0},
    ClosedForm{"PARTIAL", 0},         ClosedForm{"DENIED", 0},           ClosedForm{"NPPUP", 0},
    ClosedForm{"NEALL", 0},           ClosedForm{"OKEALL", 0},
};

bool fieldFits(const ClosedForm& form, QByteArrayView field)
{
    if (form.fieldSize == -1)
        return allDigits(field);
    if (field.size() != form.fieldSize)
        return false;
    if (form.fieldSize == 0)
        return true;
    if (!form.hexField)
        return allDigits(field);
    return std::all_of(field.begin(), field.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    });
}

// Whether `message` is one whole message of a closed form.
bool closedMessage(QByteArrayView message)
{
    return std::any_of(kClosedForms.begin(), kClosedForms.end(), [&](const ClosedForm& form) {
        return message.startsWith(form.keyword) && fieldFits(form, message.sliced(form.keyword.size()));
    });
}

} // namespace

// A read that starts with a whole short message and goes on with a transfer
// header is two messages the network joined: where the header starts, or 0.
// The message before it must be of a closed form (see kClosedForms), and
// what follows the header must fit the length it announces, so text that
// merely quotes a header stays whole.
qsizetype Dispatcher::headerBehindMessage(const QByteArray& text) const
{
    if (state_.DatREC || state_.BigXfer)
        return 0;
    const qsizetype at = text.indexOf("STARTDAT", 1);
    if (at <= 0 || !closedMessage(QByteArrayView(text).first(at)))
        return 0;
    const QByteArrayView rest = QByteArrayView(text).sliced(at);
    const std::optional<BulkHeader> header = bulkHeaderAt(rest);
    if (!header)
        return 0;
    const QByteArrayView payload = rest.sliced(header->size);
    const bool fits = payload.size() <= header->length
        || (payload.size() == header->length + 6 && endCodeNumber(payload.last(6)) != 0)
        || transferEndIn(payload, header->length) >= 0;
    return fits ? at : 0;
}

int Dispatcher::WS1_DataArrival(const QByteArray& message)
{
    if (const qsizetype at = headerBehindMessage(message); at > 0) {
        // The transfer goes back to the reader first, so that a wait inside
        // the short message's handler receives it before any later read.
        if (readFollows)
            readFollows(message.sliced(at));
        return WS1_DataArrival(message.first(at));
    }
    Message m{message, message.size()};
    for (const Step& step : steps()) {
        if (!matches(step, m.text))
            continue;
        try {
            (this->*step.action)(m);
        } catch (const std::exception&) {
            // A feature that fails on a message must not take the client
            // with it; the message is dropped.
            client_.boxes().beep();
            return step.number;
        }
        if (!step.goesOn)
            return step.number;
    }
    return 0;
}

void Dispatcher::call(const MessageHandlers::Handler& handler, const Message& m)
{
    if (handler)
        handler(m.text);
}

void Dispatcher::logOrBeepLine(const QByteArray& line)
{
    logOrBeep(client_.debugLog, client_.boxes(), line);
}

void Dispatcher::sharedErrorStep()
{
    if (handlers.disableFile1)
        handlers.disableFile1();
    client_.Main().unsetCursor();
    client_.boxes().beep();
}

void Dispatcher::setMsgRec4096(Message&) { state_.MsgRec4096Flag = true; }
void Dispatcher::setMsgRec(Message&) { state_.MsgRecFlag = true; }
void Dispatcher::setXferTimeout(Message&) { state_.XferTimeoutFlag = true; }
void Dispatcher::setGiddyUp(Message&) { state_.GiddyUpFlag = true; }
void Dispatcher::setGotFile(Message&) { state_.GotFileFlag = true; }
void Dispatcher::setBadCrc(Message&) { state_.BadCrcFlag = true; }

void Dispatcher::deadlineTime(Message& m)
{
    // Only a whole time is shown: the flag, then hours, minutes and seconds.
    if (m.text.size() == 13 && allDigits(QByteArrayView(m.text).sliced(7)))
        call(handlers.CDTIME, m);
}

void Dispatcher::attachmentSaved(Message& m)
{
    state_.GotFileFlag = true;
    call(handlers.AttachmentSaved, m);
}

void Dispatcher::hold(Message& m)
{
    // Nothing the server says is lost because this station uploads: a live
    // entry, a notice of new records or files, another station's lock. It is
    // handled once the upload has ended, in the order it came.
    held_.push_back(std::move(m.text));
}

void Dispatcher::uploadEnded()
{
    std::deque<QByteArray> held;
    held.swap(held_);
    if (!handBack)
        return;
    // Each goes in front of what waits already: the last goes back first,
    // so that they come out in the order they arrived.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        handBack(*it);
}

void Dispatcher::ignore(Message&) {}

void Dispatcher::recieveLine(Message& m)
{
    // Every read passes here, each piece of a transfer too: the clock and the
    // copy of the message are only worth their cost when the log is written.
    if (!client_.debugLog.TestModeLogging)
        return;
    logOrBeepLine(RecieveLine(m.text, m.byteCount));
}

void Dispatcher::relay(Message& m) { call(handlers.QevQevDataArrival, m); }

void Dispatcher::killDenied(Message&)
{
    if (handlers.KILLDENIED)
        handlers.KILLDENIED();
}

void Dispatcher::vcClosedUp(Message& m) { call(handlers.VCClosedUp, m); }

void Dispatcher::hostLine(Message&)
{
    // Counted for every message, written only in test mode: after every third.
    if (++hostLineCounter_ <= 2)
        return;
    hostLineCounter_ = 0;
    const QHostAddress remote = client_.WS1.peerAddress();
    logOrBeepLine(" ------------> TCP RemoteHostIP: " + (remote.isNull() ? QByteArray() : remote.toString().toLatin1()));
}

void Dispatcher::bulk(Message& m)
{
    try {
        if (handlers.bulkData)
            handlers.bulkData(m.text, m.byteCount);
    } catch (const std::exception&) {
        sharedErrorStep();
    }
}

void Dispatcher::piece(Message& m)
{
    try {
        if (handlers.bulkPiece)
            handlers.bulkPiece(m.text, m.byteCount);
    } catch (const std::exception&) {
        sharedErrorStep();
    }
}

void Dispatcher::newIntelUpload(Message& m) { call(handlers.NewIUF, m); }
void Dispatcher::syncComplete(Message&) { state_.InUpSyncDone = true; }
void Dispatcher::syncName(Message& m) { call(handlers.SyncNAME, m); }
void Dispatcher::textUpdate(Message& m) { call(handlers.TEXTUPDATE, m); }
void Dispatcher::textReloadAll(Message& m) { call(handlers.TEXT_RE_UP_ALL, m); }
void Dispatcher::emergencyAlert(Message& m) { call(handlers.EATRR, m); }
void Dispatcher::serverTransmits(Message& m) { call(handlers.SSTxing, m); }
void Dispatcher::serverListens(Message& m) { call(handlers.SSRxing, m); }
void Dispatcher::generalAlert(Message& m) { call(handlers.EACCC, m); }

void Dispatcher::redirect(Message& m)
{
    // The port is the number in characters 9 to 12. It is read before the
    // link is dropped: a redirect without a usable port leaves the station
    // connected where it is rather than cut off.
    const QByteArrayView field = QByteArrayView(m.text).sliced(8).first(std::min<qsizetype>(4, m.text.size() - 8));
    qsizetype digits = 0;
    while (digits < field.size() && field[digits] >= '0' && field[digits] <= '9')
        ++digits;
    const int port = digits > 0 ? field.first(digits).toInt() : 0;
    if (port <= 0)
        return;
    client_.WS1.close();
    doEvents();
    state_.ServerPort = port;
    if (handlers.Redirect)
        handlers.Redirect(port);
}

void Dispatcher::recordingState(Message& m) { call(handlers.RecordingSTAT, m); }
void Dispatcher::voiceChatDenied(Message& m) { call(handlers.VCDenied, m); }
void Dispatcher::voiceChatAccepted(Message& m) { call(handlers.VCACCEPTED, m); }
void Dispatcher::startVoiceChat(Message& m) { call(handlers.StartVoiceChat, m); }
void Dispatcher::attachmentUpdate(Message& m) { call(handlers.AttachmentUpdate, m); }

void Dispatcher::refreshList(Message& m)
{
    try {
        call(handlers.REFLST, m);
    } catch (const std::exception&) {
        sharedErrorStep();
    }
}

void Dispatcher::hotKeyChange(Message& m) { call(handlers.NETACHK, m); }

void Dispatcher::oldVersion(Message&)
{
    if (handlers.OLDVER)
        handlers.OLDVER();
}

void Dispatcher::versionAnswer(Message&) { state_.TeamDataReceived = true; }
void Dispatcher::commIsGood(Message&) { state_.CommIsGood = true; }
void Dispatcher::stickyNote(Message& m) { call(handlers.SNOCUP, m); }
void Dispatcher::recordsChanged(Message& m) { call(handlers.RHBU, m); }
void Dispatcher::isEditing(Message& m) { call(handlers.IsEditing, m); }
void Dispatcher::proofOfLife(Message& m) { call(handlers.NPOLUPDATE, m); }

void Dispatcher::caseNumber(Message& m)
{
    // Taken whatever it holds; the event's file names use a plain form of it.
    client_.shell.CaseNumber = cp1252::decode(m.text.mid(10));
    client_.CaptUpdate();
    logOrBeepLine(NoteLine(" LoadParms(6) = True"));
    state_.LoadParms[6] = true;
}

void Dispatcher::nppDone(Message& m) { call(handlers.NPPDone, m); }
void Dispatcher::liveMainLog(Message& m) { call(handlers.LGUP, m); }

void Dispatcher::yesNoc(Message&)
{
    changeAccess([this] {
        if (handlers.openNocView)
            handlers.openNocView();
    });
}

void Dispatcher::noNoc(Message&)
{
    changeAccess([this] {
        if (handlers.closeNocView)
            handlers.closeNocView();
    });
}

void Dispatcher::terminate(Message&)
{
    if (handlers.TERMINATE)
        handlers.TERMINATE();
}

void Dispatcher::firstLogDownload(Message& m)
{
    if (client_.Main().StBar1->panelText(3) != u"Access Denied"_s && handlers.StrtLogTim)
        handlers.StrtLogTim();
    if (m.text.endsWith("FILEERROR"))
        return;
    try {
        if (handlers.enablePlayerStrip)
            handlers.enablePlayerStrip(client_.shell.AccessLevel == 1);
    } catch (const std::exception&) {
        sharedErrorStep();
    }
}

void Dispatcher::caseNumberShown(Message& m)
{
    client_.shell.CaseNumber = cp1252::decode(m.text.mid(6));
    client_.CaptUpdate();
}

void Dispatcher::areEditing(Message& m) { call(handlers.AREEDITING, m); }

void Dispatcher::permissionChange(Message& m)
{
    if (m.text.size() < 9)
        return;
    int level = 0;
    switch (m.text[8]) {
    case '7': level = 4; break;
    case '1': level = 3; break;
    case '2': level = 2; break;
    case '3': level = 1; break;
    default: return;
    }
    changeAccess([this, level] {
        grant(level, true);
        if (level == 4) {
            if (handlers.openNocView)
                handlers.openNocView();
        } else if (handlers.closeNocView) {
            handlers.closeNocView();
        }
    });
}

void Dispatcher::newProofOfLife(Message& m) { call(handlers.SETNEWPOL, m); }

void Dispatcher::repeaterAccess(Message& m)
{
    state_.UseRepeater = true;
    m.text.remove(0, 1);
}

void Dispatcher::clearLog(Message& m) { call(handlers.ClearLogScreen, m); }
void Dispatcher::clearNpp(Message& m) { call(handlers.ClearNPPScreen, m); }

void Dispatcher::grant(int level, bool showMessage)
{
    client_.shell.AccessLevel = level;
    if (handlers.ApplyAccessLevel)
        handlers.ApplyAccessLevel(showMessage);
}

void Dispatcher::changeAccess(std::function<void()> change)
{
    accessChanges_.push_back(std::move(change));
    if (changingAccess_)
        return;
    changingAccess_ = true;
    const auto done = qScopeGuard([this] {
        changingAccess_ = false;
        accessChanges_.clear();
    });
    // A change that ends the client (a failed handshake) leaves nothing to
    // apply the rest to.
    while (!accessChanges_.empty() && !client_.hasEnded()) {
        const std::function<void()> next = std::move(accessChanges_.front());
        accessChanges_.pop_front();
        next();
    }
}

void Dispatcher::full7(Message&) { changeAccess([this] { grant(4, false); }); }
void Dispatcher::full(Message&) { changeAccess([this] { grant(3, false); }); }
void Dispatcher::partial(Message&) { changeAccess([this] { grant(2, false); }); }
void Dispatcher::denied(Message&) { changeAccess([this] { grant(1, true); }); }

void Dispatcher::liveNocLog(Message& m) { call(handlers.NOCUP, m); }
void Dispatcher::liveAdminLog(Message& m) { call(handlers.ADDUP, m); }
void Dispatcher::nppChanged(Message& m) { call(handlers.NPPUP, m); }
void Dispatcher::lockForAll(Message& m) { call(handlers.NEALL, m); }
void Dispatcher::unlockForAll(Message& m) { call(handlers.OKEALL, m); }

void Dispatcher::unrecognised(Message& m)
{
    // A station without access takes no data it did not ask for.
    if (client_.shell.AccessLevel == 1)
        return;
    bulk(m);
}

} // namespace qev
