#include "protocol/SendLayer.h"

#include "platform/Wait.h"
#include "protocol/EditingAccess.h"
#include "shell/Client.h"
#include "shell/DebugLog.h"
#include "shell/DebugLogLines.h"

#include <QTcpSocket>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr std::int32_t kFirstId = 100;
constexpr std::int32_t kLastId = 4094;

} // namespace

SendLayer::SendLayer(QTcpSocket& socket, ProtocolState& state, const DebugLog& log, MessageBoxes& boxes,
                     std::function<bool()> ending, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , writer_(socket)
    , state_(state)
    , log_(log)
    , boxes_(boxes)
    , ending_(std::move(ending))
{
    connect(&TimeOutDetector1, &VbTimer::fired, this, &SendLayer::onTimeOut);
    writer_.droppedUnsent = [this](quint64 number, bool refused) {
        const auto found = lostWatches_.find(number);
        if (found == lostWatches_.end())
            return;
        LostWatch watch = std::move(found->second);
        lostWatches_.erase(found);
        std::function<void()> told = refused && watch.refused ? std::move(watch.refused) : std::move(watch.lost);
        // The socket is still reporting its state, or a write is under way:
        // the sender hears of it once that is over, where it may show a box.
        if (watch.context && told)
            QMetaObject::invokeMethod(watch.context, std::move(told), Qt::QueuedConnection);
    };
    // Queued: the upload that closed its unit goes on to its end first.
    connect(&writer_, &PacedSocketWriter::unitClosed, this, &SendLayer::runAfterUpload, Qt::QueuedConnection);
    // Editing work that waited for its turn (behind an upload, say) leaves
    // only if the station still holds editing access when the turn comes.
    writer_.mayLeave = [this](QByteArrayView msg) { return !editing || editing->mayGoOut(msg); };
    connect(&socket_, &QAbstractSocket::bytesWritten, this, &SendLayer::onBytesWritten);
    // Small messages must leave at once, each in its own segment, rather than
    // wait to be coalesced with the next one.
    const auto noDelay = [this] { socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1); };
    connect(&socket_, &QAbstractSocket::connected, this, noDelay);
    if (socket_.state() == QAbstractSocket::ConnectedState)
        noDelay();
}

QByteArray SendLayer::GetReqID()
{
    std::int32_t& counter = state_.ReqIDCounter;
    if (counter < 50 || counter >= kLastId)
        counter = kFirstId;
    else
        ++counter;
    return QByteArray::number(counter, 16).toUpper().rightJustified(3, '0');
}

bool SendLayer::SocSND(const QByteArray& msg)
{
    lastFailure_ = {};
    if (refusedByAccess(msg))
        return false;
    return SendDirect(msg);
}

bool SendLayer::connectedOrFail()
{
    // A socket that is still connecting would keep the bytes and send them
    // later, perhaps joined with the next message; the old socket refused it.
    if (socket_.state() == QAbstractSocket::ConnectedState)
        return true;
    lastFailure_.number = socketErrorNumber(QAbstractSocket::UnknownSocketError);
    lastFailure_.description = u"The socket is not connected"_s;
    return false;
}

bool SendLayer::refusedByAccess(QByteArrayView msg)
{
    if (!editing || editing->mayGoOut(msg))
        return false;
    lastFailure_.refused = true;
    return true;
}

bool SendLayer::SendDirect(const QByteArray& msg)
{
    lastFailure_ = {};
    if (refusedByAccess(msg) || !connectedOrFail())
        return false;
    if (!writer_.write(msg)) {
        lastFailure_.number = socketErrorNumber(socket_.error());
        lastFailure_.description = socket_.errorString();
        return false;
    }
    if (asksForTransfer(msg))
        state_.transfersAsked.asked();
    return true;
}

SendLayer::LostWatch* SendLayer::watchOfLast(QObject* context)
{
    // Watches of messages that went out are of no more use.
    std::erase_if(lostWatches_, [this](const auto& watch) { return watch.first <= writer_.writtenNumber(); });
    const quint64 number = writer_.lastNumber();
    if (number <= writer_.writtenNumber())
        return nullptr;
    LostWatch& watch = lostWatches_[number];
    watch.context = context;
    return &watch;
}

void SendLayer::whenLost(QObject* context, std::function<void()> lost)
{
    if (LostWatch* watch = watchOfLast(context))
        watch->lost = std::move(lost);
}

void SendLayer::whenRefused(QObject* context, std::function<void()> refused)
{
    if (LostWatch* watch = watchOfLast(context))
        watch->refused = std::move(refused);
}

bool SendLayer::afterUpload(QObject* context, std::function<void()> again)
{
    if (!uploadUnderWay())
        return false;
    afterUpload_.push_back(Again{context, std::move(again)});
    return true;
}

void SendLayer::runAfterUpload()
{
    // Each asks again in turn; one that finds another upload under way by
    // then (the next file of a save) waits for that one's end.
    std::vector<Again> due;
    due.swap(afterUpload_);
    for (Again& request : due)
        if (request.context)
            request.again();
}

void SendLayer::logLine(const QByteArray& line)
{
    logOrBeep(log_, boxes_, line);
}

bool SendLayer::SocSNDLogged(const QByteArray& msg)
{
    logLine(SendLine(msg));
    return SocSND(msg);
}

bool SendLayer::SocSNDRunLogged(const std::vector<PacedSocketWriter::Message>& messages, bool editingWork)
{
    // A line per piece: its clock and copy are only worth their cost when
    // the log is written.
    if (log_.TestModeLogging)
        for (const PacedSocketWriter::Message& message : messages)
            logLine(SendLine(message.bytes));
    lastFailure_ = {};
    // An upload is one unit: its first word decides for all of it.
    if (editingWork && !messages.empty() && refusedByAccess(messages.front().bytes))
        return false;
    return connectedOrFail() && writer_.writeAll(messages);
}

bool SendLayer::sendRequest(const QByteArray& keyword, Line line)
{
    const QByteArray id = GetReqID();
    switch (line) {
    case Line::None: break;
    case Line::Send: logLine(SendLine(keyword + id)); break;
    case Line::SendSpaced: logLine(SendLine(keyword + ' ' + id)); break;
    case Line::ResendSpaced: logLine(ResendLine(keyword + ' ' + id)); break;
    }
    if (!SocSND(keyword + id))
        return false;
    if (requestSent)
        requestSent(keyword);
    return true;
}

void SendLayer::onTimeOut()
{
    TimeOutDetector1.setEnabled(false);
    state_.TimedOut = true;
    // The timer always runs for the innermost wait.
    if (!waits_.empty())
        waits_.back()->deadline = QDeadlineTimer(0);
}

void SendLayer::onBytesWritten()
{
    // Sent means every message handed over so far, not one still waiting
    // its turn behind the write that just finished.
    if (socket_.bytesToWrite() == 0 && writer_.pending() == 0)
        state_.SendDoneFlag = true;
}

void SendLayer::armFor(const ActiveWait& wait)
{
    TimeOutDetector1.setInterval(int(std::max<qint64>(1, wait.deadline.remainingTime())));
    TimeOutDetector1.setEnabled(true);
}

SendLayer::WaitResult SendLayer::waitForAnswer(bool& answer, const std::function<bool()>& send,
                                               const std::optional<BoxRequest>& timeoutBox, int intervalMs,
                                               const std::function<bool()>& lost)
{
    const auto ending = [this] { return ending_ && ending_(); };
    const auto linkLost = [&lost] { return lost && lost(); };
    if (ending())
        return WaitResult::Ended;

    answer = false;
    state_.TimedOut = false;
    const int oldInterval = TimeOutDetector1.interval();
    ActiveWait wait{intervalMs, QDeadlineTimer(intervalMs, Qt::PreciseTimer)};
    waits_.push_back(&wait);
    // Setting the interval restarts the count even when an outer wait had the
    // timer running.
    TimeOutDetector1.setInterval(intervalMs);
    TimeOutDetector1.setEnabled(true);

    WaitResult result = WaitResult::TimedOut;
    if (uploadUnderWay()) {
        // Held behind an upload this wait runs inside of, no answer could
        // come before the wait's time is up, and the upload waits for this
        // wait. Nothing is sent, so nothing is recorded as asked.
        result = WaitResult::AfterUpload;
    } else if (!send()) {
        result = WaitResult::SendFailed;
    } else {
        for (;;) {
            if (answer) {
                result = WaitResult::Answered;
                break;
            }
            if (ending()) {
                result = WaitResult::Ended;
                break;
            }
            if (linkLost()) {
                result = WaitResult::LinkLost;
                break;
            }
            if (wait.deadline.hasExpired())
                break;
            wait.moved = false;
            waitUntil([&] { return answer || wait.moved || wait.deadline.hasExpired() || ending() || linkLost(); },
                      int(std::max<qint64>(1, wait.deadline.remainingTime())));
        }
    }

    waits_.erase(std::find(waits_.begin(), waits_.end(), &wait));
    TimeOutDetector1.setEnabled(false);
    TimeOutDetector1.setInterval(oldInterval);
    // The wait around this one keeps what is left of its own time.
    if (!waits_.empty())
        armFor(*waits_.back());

    if (result == WaitResult::TimedOut) {
        state_.TimedOut = true;
        if (timeoutBox)
            boxes_.show(*timeoutBox);
    }
    return result;
}

bool SendLayer::linkLost() const
{
    return socket_.state() != QAbstractSocket::ConnectedState && !(messagesHeld && messagesHeld());
}

AnswerWait SendLayer::versionHandshake()
{
    const auto down = [this] { return socket_.state() != QAbstractSocket::ConnectedState; };
    const AnswerWait result = waitForAnswer(
        state_.TeamDataReceived, [this] { return sendRequest(kVersionGreeting.toByteArray()); }, std::nullopt, 3000,
        [this] { return linkLost(); });
    // A greeting that could not go out because the link had already gone.
    return result == AnswerWait::SendFailed && down() ? AnswerWait::LinkLost : result;
}

void SendLayer::restartTimeOutDetector()
{
    if (!TimeOutDetector1.enabled())
        return;
    for (ActiveWait* wait : waits_) {
        wait->deadline = QDeadlineTimer(wait->intervalMs, Qt::PreciseTimer);
        wait->moved = true;
    }
    if (waits_.empty()) {
        // A timer some other code runs: start its count again.
        TimeOutDetector1.setEnabled(false);
        TimeOutDetector1.setEnabled(true);
    } else {
        TimeOutDetector1.setInterval(waits_.back()->intervalMs);
    }
}

} // namespace qev
