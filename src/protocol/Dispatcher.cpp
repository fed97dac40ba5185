#include "protocol/Dispatcher.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/BulkReceiver.h"
#include "protocol/EditingAccess.h"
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
    // A step that takes a message form: its keyword and test are the form's
    // (see WireForms.h); a keyword no form has stops the build.
    constexpr auto form = [](int number, QByteArrayView keyword, int longerThan, G guard, bool goesOn,
                             Action action) {
        const MessageForm& wireForm = messageForm(keyword);
        return Step{number, wireForm.test, wireForm.keyword, longerThan, guard, goesOn, action};
    };
    static constexpr std::array<Step, 68> table{{
        // Upload acknowledgements and the deadline time act in every mode.
        form(1, "Msg_Rec4096", -1, G::None, stop, &D::setMsgRec4096),
        form(2, "SuckOnThat!", -1, G::None, stop, &D::setMsgRec),
        form(3, "Msg_Rec", -1, G::None, stop, &D::setMsgRec),
        form(4, "TIMEOUT", -1, G::None, stop, &D::setXferTimeout),
        form(5, "GiddyUp", -1, G::None, stop, &D::setGiddyUp),
        form(6, "CDTIME", -1, G::None, stop, &D::deadlineTime),
        form(7, "GotFILE", -1, G::None, stop, &D::setGotFile),
        form(8, "AttachmentSaved", -1, G::None, stop, &D::attachmentSaved),
        form(9, "BADCRC", -1, G::None, stop, &D::setBadCrc),
        form(10, "MRFSaved", -1, G::None, stop, &D::setGotFile),
        // While an upload holds the link the rest waits for its end.
        {11, T::Every, {}, -1, G::Upload, stop, &D::hold},
        {12, T::Every, {}, -1, G::None, goOn, &D::recieveLine},
        // These act even while a bulk transfer arrives.
        form(13, "qevqevcom", 7, G::None, stop, &D::relay),
        form(14, "KILLDENIED", -1, G::None, stop, &D::killDenied),
        // The station's own save does not make another station's notice
        // less true: it is counted, never taken as a piece of a transfer.
        form(15, "RHBU", -1, G::SavingRecords, stop, &D::recordsChanged),
        form(16, "VCClosedUp", -1, G::None, stop, &D::vcClosedUp),
        {17, T::Every, {}, -1, G::None, goOn, &D::hostLine},
        // Receive mode: the rest is a piece of the transfer, whatever it says.
        {18, T::Every, {}, -1, G::DatREC, stop, &D::bulk},
        form(19, "NewIUF@", -1, G::None, stop, &D::newIntelUpload),
        form(20, "SyncComplete", -1, G::None, stop, &D::syncComplete),
        form(21, "SyncNAME", -1, G::None, stop, &D::syncName),
        form(22, "TEXTUPDATE", -1, G::None, stop, &D::textUpdate),
        form(23, "TEXT_RE_UP_ALL", -1, G::None, stop, &D::textReloadAll),
        form(24, "DATA", -1, G::None, stop, &D::piece),
        form(25, "EATRR", -1, G::None, stop, &D::emergencyAlert),
        form(26, "SSTxing", -1, G::None, stop, &D::serverTransmits),
        form(27, "SSRxing", -1, G::None, stop, &D::serverListens),
        form(28, "EACCC", -1, G::None, stop, &D::generalAlert),
        form(29, "REDIRECT", -1, G::None, stop, &D::redirect),
        form(30, "RecordingSTAT", 13, G::None, stop, &D::recordingState),
        form(31, "VCDenied", -1, G::None, stop, &D::voiceChatDenied),
        form(32, "VCACCEPTED", -1, G::None, stop, &D::voiceChatAccepted),
        form(33, "StartVoiceChat", -1, G::None, stop, &D::startVoiceChat),
        form(34, "AttachmentUpdate", -1, G::None, stop, &D::attachmentUpdate),
        form(35, "REFLST", -1, G::None, stop, &D::refreshList),
        form(36, "ADDCHANGEHK", -1, G::None, stop, &D::hotKeyChange),
        form(37, "OLDVER", -1, G::None, stop, &D::oldVersion),
        form(38, kVersionAnswer, -1, G::None, stop, &D::versionAnswer),
        form(39, "ComGud", -1, G::None, stop, &D::commIsGood),
        form(40, "SNOCUP", -1, G::None, stop, &D::stickyNote),
        form(41, "RHBU", -1, G::None, stop, &D::recordsChanged),
        form(42, "IsEditing", -1, G::None, stop, &D::isEditing),
        form(43, "NPOLUPDATE", -1, G::None, stop, &D::proofOfLife),
        form(44, "CaseNumber", -1, G::None, stop, &D::caseNumber),
        form(45, "NPPDone", -1, G::NPPDoneWait, stop, &D::nppDone),
        form(46, "LGUP", -1, G::None, stop, &D::liveMainLog),
        form(47, "YESNOC", -1, G::None, stop, &D::yesNoc),
        form(48, "NONOC", -1, G::None, stop, &D::noNoc),
        form(49, "TERMINATE", -1, G::None, stop, &D::terminate),
        form(50, "QZVORN", -1, G::None, stop, &D::firstLogDownload),
        form(51, "QXVORN", -1, G::None, stop, &D::caseNumberShown),
        form(52, "AREEDITING", -1, G::None, stop, &D::areEditing),
        form(53, "PERMCHNG", -1, G::None, stop, &D::permissionChange),
        form(54, "SETNEWPOL", -1, G::None, stop, &D::newProofOfLife),
        // "1" in front of a grant asks for the repeater; the word is then
        // tested again on its own.
        {55, T::RepeaterAccessWord, {}, -1, G::None, goOn, &D::repeaterAccess},
        form(56, "newline", -1, G::None, stop, &D::ignore),
        form(57, "ClearLogScreen", -1, G::None, stop, &D::clearLog),
        form(58, "ClearNPPScreen", -1, G::None, stop, &D::clearNpp),
        form(59, "FULL7", -1, G::None, stop, &D::full7),
        form(60, "FULL", -1, G::None, stop, &D::full),
        form(61, "PARTIAL", -1, G::None, stop, &D::partial),
        form(62, "DENIED", -1, G::None, stop, &D::denied),
        form(63, "NOCUP", -1, G::None, stop, &D::liveNocLog),
        form(64, "ADDUP", -1, G::None, stop, &D::liveAdminLog),
        form(65, "NPPUP", -1, G::None, stop, &D::nppChanged),
        form(66, "NEALL", -1, G::None, stop, &D::lockForAll),
        form(67, "OKEALL", -1, G::None, stop, &D::unlockForAll),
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

int Dispatcher::WS1_DataArrival(const QByteArray& message, FramedKind kind)
{
    if (kind == FramedKind::LineEnd)
        return 0;
    if (kind == FramedKind::Piece || kind == FramedKind::TransferEnd)
        return transferPiece(message, kind == FramedKind::TransferEnd);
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

void Dispatcher::askAgainFor(const std::vector<QByteArray>& messages)
{
    std::vector<QByteArray> requests;
    std::vector<QByteArray> notices;
    for (const QByteArray& message : messages) {
        const MessageForm* form = messageFormOf(message);
        if (!form)
            continue;
        const auto named = [&](const std::vector<QByteArray>& list, QByteArrayView key) {
            return std::any_of(list.begin(), list.end(), [&](const QByteArray& m) { return m.startsWith(key); });
        };
        switch (form->recovery) {
        case Recovery::None: break;
        case Recovery::Request:
            if (entryWouldShow(*form) && !named(requests, form->askAgain))
                requests.push_back(form->askAgain.toByteArray());
            break;
        case Recovery::Notice:
            if (!named(notices, form->keyword))
                notices.push_back(message);
            break;
        }
    }
    for (const QByteArray& request : requests)
        if (askAgain)
            askAgain(request);
    // Handed back, a notice is handled before anything read later; the last
    // one first, so that they come in order.
    for (auto it = notices.rbegin(); it != notices.rend(); ++it)
        if (handBack)
            handBack(*it, FramedKind::Message);
}

bool Dispatcher::entryWouldShow(const MessageForm& form) const
{
    const int level = client_.shell.AccessLevel;
    if (form.keyword == "NOCUP")
        return level == 4;
    if (form.keyword == "LGUP")
        return level >= 2 && (!handlers.mainLogFollows || handlers.mainLogFollows());
    return level >= 2;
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
    // Except that a level the server names is in force for what the station
    // sends from the moment it arrives: editing work waiting behind the
    // upload must not follow it once the server has withdrawn editing.
    if (editingAccess)
        if (const std::optional<int> level = levelNamed(m.text))
            editingAccess->levelSent(*level);
    held_.emplace_back(std::move(m.text), FramedKind::Message);
}

int Dispatcher::transferPiece(const QByteArray& message, bool ends)
{
    if (uploadUnderWay && uploadUnderWay()) {
        held_.emplace_back(message, ends ? FramedKind::TransferEnd : FramedKind::Piece);
        return 11;
    }
    Message m{message, message.size()};
    try {
        recieveLine(m);
        hostLine(m);
        if (handlers.transferPiece)
            handlers.transferPiece(message, message.size(), ends);
    } catch (const std::exception&) {
        sharedErrorStep();
    }
    return 18;
}

void Dispatcher::uploadEnded()
{
    std::deque<std::pair<QByteArray, FramedKind>> held;
    held.swap(held_);
    if (!handBack)
        return;
    // Each goes in front of what waits already: the last goes back first,
    // so that they come out in the order they arrived.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        handBack(it->first, it->second);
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
        if (!linkEnded() && handlers.openNocView)
            handlers.openNocView();
    });
}

void Dispatcher::noNoc(Message&)
{
    changeAccess([this] {
        if (!linkEnded() && handlers.closeNocView)
            handlers.closeNocView();
    });
}

void Dispatcher::terminate(Message&)
{
    // The link ends here: nothing more goes out, editing work least of all.
    if (editingAccess)
        editingAccess->levelSent(0);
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

// The access level a message of the server names: an operator's change
// ("PERMCHNG" and a digit) or an access answer, with or without the "1" that
// asks for the repeater; none for any other message.
std::optional<int> Dispatcher::levelNamed(QByteArrayView text)
{
    if (text.startsWith("PERMCHNG") && text.size() >= 9) {
        switch (text[8]) {
        case '7': return 4;
        case '1': return 3;
        case '2': return 2;
        case '3': return 1;
        default: return std::nullopt;
        }
    }
    if (text == "DENIED")
        return 1;
    if (text.startsWith('1'))
        text = text.sliced(1);
    if (text == "FULL7")
        return 4;
    if (text == "FULL")
        return 3;
    if (text == "PARTIAL")
        return 2;
    return std::nullopt;
}

void Dispatcher::permissionChange(Message& m)
{
    const std::optional<int> named = levelNamed(m.text);
    if (!named)
        return;
    const int level = *named;
    levelArrived(level);
    changeAccess([this, level, stopped = levelSent(level)] {
        grant(level, true, stopped);
        if (linkEnded() || client_.hasEnded())
            return;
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

QStringList Dispatcher::levelSent(int level)
{
    if (!editingAccess)
        return {};
    editingAccess->levelSent(level);
    // Work the new level does not allow stops as its word arrives, as the
    // sender refuses it from now on: an older change's box may still be
    // open, and a window left going meanwhile would keep the records lock
    // alive for a station the server no longer lets edit.
    return level < EditingAccess::kEditing ? editingAccess->stopAll() : QStringList();
}

bool Dispatcher::linkEnded() const
{
    return client_.shell.AccessInitDone && !client_.StatCheck();
}

void Dispatcher::grant(int level, bool showMessage, const QStringList& stopped)
{
    // After the link's end a change turns nothing on: no controls, no link
    // watchdog, no data load on a dead link.
    if (!linkEnded()) {
        client_.shell.AccessLevel = level;
        if (handlers.ApplyAccessLevel)
            handlers.ApplyAccessLevel(showMessage);
    }
    if (!stopped.isEmpty() && !client_.hasEnded())
        client_.boxes().show(u"Editing Stopped"_s,
                             u"Your editing access was withdrawn."_s + u"\r\n"_s + stopped.join(u"\r\n"_s),
                             BoxIcon::Information);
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

void Dispatcher::levelArrived(int level)
{
    // The messages behind the word act at its level, in the order the server
    // sent them, though an earlier application still waits (its box, the
    // repeater's request); the applications follow one another in order.
    if (changingAccess_ && client_.shell.AccessInitDone && !linkEnded())
        client_.shell.AccessLevel = level;
}

void Dispatcher::levelWord(int level, bool showMessage)
{
    levelArrived(level);
    changeAccess([this, level, showMessage, stopped = levelSent(level)] { grant(level, showMessage, stopped); });
}

void Dispatcher::full7(Message&) { levelWord(4, false); }
void Dispatcher::full(Message&) { levelWord(3, false); }
void Dispatcher::partial(Message&) { levelWord(2, false); }
void Dispatcher::denied(Message&) { levelWord(1, true); }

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
