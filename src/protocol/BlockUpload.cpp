#include "protocol/BlockUpload.h"

#include "platform/PacedSocketWriter.h"
#include "platform/Wait.h"
#include "protocol/EditingAccess.h"
#include "protocol/ProtocolState.h"
#include "shell/Client.h"
#include "shell/Crc32.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpSocket>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr char kZeroCrc[] = "00 00 00 00";
const QString kCrlf = u"\r\n"_s;

// Confirmation waits are longer for large files: the server checks the CRC
// of what it stored before it answers.
int confirmationMs(qint64 length)
{
    return length > 1'000'000 ? 20000 : 10000;
}

std::optional<quint32> crcOfFile(const QString& path)
{
    // Only regular files: a FIFO or a device could block the window for good.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    clsCRC crc;
    constexpr qint64 sliceSize = 1 << 20;
    const auto slice = std::make_unique_for_overwrite<char[]>(sliceSize);
    for (;;) {
        const qint64 got = file.read(slice.get(), sliceSize);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        crc.AddBytes(QByteArrayView(slice.get(), got));
        // A file of hundreds of megabytes takes a while; the window stays live.
        doEvents();
    }
    return crc.Value();
}

// Restores the view's busy pointer and the upload's own state however the
// upload ends.
class BusyScope {
public:
    BusyScope(bool& busy, BlockUploadView& view)
        : busy_(busy)
        , view_(view)
    {
        busy_ = true;
    }
    ~BusyScope()
    {
        busy_ = false;
        view_.setBusy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
    BlockUploadView& view_;
};

} // namespace

std::optional<BoxRequest> BlockUploadResult::sendFailedBox() const
{
    switch (outcome) {
    case BlockUploadOutcome::NotAnnounced:
    case BlockUploadOutcome::BodyFailed:
        if (linkEndedBySilence)
            return BoxRequest{u"Failed"_s, u"Send Failed"_s + kCrlf + BlockUpload::SilentServerText(),
                              BoxIcon::Information};
        [[fallthrough]];
    case BlockUploadOutcome::SendError:
        return BoxRequest{u"Failed"_s,
                          u"Send Failed"_s + kCrlf + u"Error# "_s + QString::number(errorNumber) + u" - "_s + errorText,
                          BoxIcon::Information};
    default:
        return std::nullopt;
    }
}

BlockUpload::BlockUpload(QTcpSocket& socket, PacedSocketWriter& writer, ProtocolState& state, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , writer_(writer)
    , state_(state)
{
    connect(&SafetyTim, &VbTimer::fired, this, [this] {
        SafetyTim.setEnabled(false);
        advance();
    });
    connect(&socket_, &QAbstractSocket::stateChanged, this, [this] { advance(); });
}

QByteArray BlockUpload::BlockHeader(qint64 count)
{
    QByteArray digits = QByteArray::number(count);
    if (digits.size() < 4)
        digits = digits.rightJustified(4, '0');
    return digits + "QB";
}

int BlockUpload::ProgressMaximum(qint64 length)
{
    if (length <= kBlockSize)
        return 10;
    // Half to even, as the old rounding did: 10240 bytes give 2 blocks.
    const double blocks = std::nearbyint(double(length) / double(kBlockSize));
    return int(blocks) + 1;
}

std::optional<QByteArray> BlockUpload::GetFileCRC(const QString& path)
{
    for (int reading = 0; reading < 4; ++reading) {
        const std::optional<quint32> crc = crcOfFile(path);
        // An unreadable file has no CRC to announce; the server would only
        // ever answer it with "BADCRC".
        if (!crc)
            return std::nullopt;
        const QByteArray text = CrcPairText(*crc).toLatin1();
        if (text != kZeroCrc)
            return text;
    }
    return std::nullopt;
}

QString BlockUpload::SilentServerText()
{
    return u"The server stopped answering during the upload, so this station ended the connection. The server "
           u"may hold part of the file."_s;
}

bool BlockUpload::linkLost() const
{
    return socket_.state() != QAbstractSocket::ConnectedState && !(messagesHeld && messagesHeld());
}

void BlockUpload::cancel()
{
    // Inside the exchange the upload stops at the next block's edge; the
    // server's own "TIMEOUT" stays the only thing that ends a step at once.
    if (exchange_) {
        cancelled_ = true;
        advance();
        return;
    }
    state_.XferTimeoutFlag = true;
}

bool BlockUpload::write(const QByteArray& bytes)
{
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        lastErrorNumber_ = socketErrorNumber(QAbstractSocket::RemoteHostClosedError);
        lastErrorText_ = u"The socket is not connected"_s;
        return false;
    }
    // Each line of the exchange is its own write, behind whatever the socket
    // was given before it.
    if (!(unit_ ? unit_->write(bytes) : writer_.write(bytes))) {
        lastErrorNumber_ = socketErrorNumber(socket_.error());
        lastErrorText_ = socket_.errorString();
        return false;
    }
    lastLine_ = writer_.lastNumber();
    return true;
}

bool BlockUpload::announce(const QByteArray& bytes)
{
    if (editing && !editing->mayGoOut(bytes)) {
        lastErrorNumber_ = 0;
        lastErrorText_ = u"Editing access was withdrawn"_s;
        return false;
    }
    return write(bytes);
}

bool BlockUpload::waitFor(const bool& flag, Wait kind)
{
    const auto cancelled = [&] { return kind == Wait::Cancellable && state_.XferTimeoutFlag; };
    waitUntil([&] { return flag || cancelled() || !SafetyTim.enabled() || linkLost(); });
    // An acknowledgement means the server has read the line: the next one
    // may follow at once, so the blocks go at the pace of the answers.
    if (flag)
        writer_.answered(lastLine_);
    return flag;
}

BlockUploadResult BlockUpload::SendFramedFile(const BlockUploadRequest& request, BlockUploadView* view)
{
    BlockUploadView none;
    BlockUploadView& shown = view ? *view : none;
    // One block upload at a time from its CRC to its end, also against one
    // that announced itself (a record save's) and holds the link.
    if (busy_ || writer_.unitOpen()) {
        BlockUploadResult result;
        result.outcome = BlockUploadOutcome::Busy;
        return result;
    }
    BusyScope scope(busy_, shown);
    BlockUploadResult result = run(request, shown);
    SafetyTim.setEnabled(false);
    state_.BigXfer = false;
    return result;
}

std::optional<PacedSocketWriter::Unit> BlockUpload::Announce(const QByteArray& announcement)
{
    // Not in the midst of another block upload, between its CRC and its
    // end: that upload's announcement would then find the link taken.
    if (busy_) {
        lastErrorNumber_ = socketErrorNumber(QAbstractSocket::OperationError);
        lastErrorText_ = u"Another upload holds the connection"_s;
        return std::nullopt;
    }
    return openWith(announcement);
}

std::optional<PacedSocketWriter::Unit> BlockUpload::openWith(const QByteArray& announcement)
{
    if (editing && !editing->mayGoOut(announcement)) {
        lastErrorNumber_ = 0;
        lastErrorText_ = u"Editing access was withdrawn"_s;
        return std::nullopt;
    }
    std::optional<PacedSocketWriter::Unit> unit = writer_.openUnit();
    if (!unit) {
        lastErrorNumber_ = socketErrorNumber(socket_.state() == QAbstractSocket::ConnectedState
                                                 ? QAbstractSocket::OperationError
                                                 : QAbstractSocket::RemoteHostClosedError);
        lastErrorText_ = u"Another upload holds the connection"_s;
        return std::nullopt;
    }
    unit_ = &*unit;
    const bool written = write(announcement);
    unit_ = nullptr;
    if (!written)
        return std::nullopt;
    return unit;
}

bool BlockUpload::SendFileBody(PacedSocketWriter::Unit& unit, const QString& path, const QByteArray& endType,
                               int stepMs, BlockUploadView* view)
{
    BlockUploadView none;
    BlockUploadView& shown = view ? *view : none;
    shown.traceStep(u" B51"_s);
    if (busy_)
        return false;
    BusyScope scope(busy_, shown);
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        unit.close();
        return false;
    }
    return exchange(unit, file, info.size(), endType, stepMs, shown, Step::Header).sent;
}

BlockUpload::Announced BlockUpload::SendAnnouncedBody(PacedSocketWriter::Unit& unit, const QString& path,
                                                      const QByteArray& endType, int stepMs, BlockUploadView* view)
{
    BlockUploadView none;
    BlockUploadView& shown = view ? *view : none;
    if (busy_) {
        unit.close();
        return Announced::NotAcknowledged;
    }
    BusyScope scope(busy_, shown);
    QFile file(path);
    const QFileInfo info(path);
    // Opened, or not, before the announcement's answer: its step only waits.
    if (info.isFile())
        (void)file.open(QIODevice::ReadOnly);
    const ExchangeEnd end = exchange(unit, file, info.size(), endType, stepMs, shown, Step::Announcement);
    if (end.sent)
        return Announced::Sent;
    if (end.killed)
        return Announced::Cancelled;
    if (end.announced)
        return end.linkLost ? Announced::LinkLost : Announced::BodyFailed;
    return end.serverEnded ? Announced::Refused : Announced::NotAcknowledged;
}

BlockUploadResult BlockUpload::run(const BlockUploadRequest& request, BlockUploadView& view)
{
    BlockUploadResult result;
    if (request.path.isEmpty())
        return result;

    const std::optional<QByteArray> crc = GetFileCRC(request.path);
    if (!crc) {
        result.outcome = BlockUploadOutcome::NoCrc;
        result.XferMessage = u"Failed to acquire valid 32-Bit CRC from Attachment."_s;
        return result;
    }
    result.crcText = *crc;
    const auto failBefore = [&](BlockUploadOutcome outcome) {
        result.outcome = outcome;
        if (outcome == BlockUploadOutcome::SendError) {
            result.errorNumber = lastErrorNumber_;
            result.errorText = lastErrorText_;
        }
        return result;
    };

    // The CRC first; the server answers "GiddyUp" when it takes it.
    SafetyTim.setInterval(kStepMs);
    SafetyTim.setEnabled(true);
    if (!announce("CRCVAL" + *crc))
        return failBefore(BlockUploadOutcome::SendError);
    const quint64 crcLine = lastLine_;
    // Behind another upload's run the line waits its turn; the server can
    // only answer once it has the line. The wait has the step's limit.
    waitUntil([&] {
        return writer_.writtenNumber() >= crcLine || socket_.state() != QAbstractSocket::ConnectedState
            || !SafetyTim.enabled();
    });
    if (writer_.writtenNumber() < crcLine) {
        writer_.withdraw(crcLine, crcLine);
        return failBefore(BlockUploadOutcome::NotAnnounced);
    }
    state_.GiddyUpFlag = false;
    SafetyTim.setEnabled(false);
    SafetyTim.setEnabled(true);
    // Cancelled while the CRC was answered: nothing is announced by name.
    if (!waitFor(state_.GiddyUpFlag, Wait::Flag) || state_.XferTimeoutFlag) {
        // An upload given up announces nothing afterwards.
        writer_.withdraw(crcLine, crcLine);
        return failBefore(BlockUploadOutcome::NotAnnounced);
    }

    // The announcement by name: from here the upload holds the link.
    SafetyTim.setEnabled(false);
    SafetyTim.setEnabled(true);
    std::optional<PacedSocketWriter::Unit> unit = openWith("RECIVE" + request.typeWord + request.serverName + ',');
    if (!unit)
        return failBefore(BlockUploadOutcome::SendError);
    state_.BigXfer = false;
    state_.GiddyUpFlag = false;
    QFile file(request.path);
    const qint64 length = QFileInfo(request.path).size();
    (void)file.open(QIODevice::ReadOnly);
    const ExchangeEnd end = exchange(*unit, file, length, request.endType, kStepMs, view, Step::Announcement);
    result.killSent = end.killed;
    if (!end.announced)
        return failBefore(BlockUploadOutcome::NotAnnounced);
    if (!end.sent) {
        result.outcome = BlockUploadOutcome::BodyFailed;
        result.linkEndedBySilence = end.silent;
        return result;
    }

    if (!request.awaitConfirmation) {
        result.outcome = BlockUploadOutcome::Acknowledged;
        return result;
    }
    view.setStatusLine(u"Sent. Awaiting CRC Confirmation..."_s);
    SafetyTim.setInterval(confirmationMs(length));
    state_.BigXfer = false;
    SafetyTim.setEnabled(true);
    view.setBusy(true);
    // A confirmation the server sent right before it closed its end is
    // handled before the lost link counts.
    waitUntil([&] { return state_.GotFileFlag || state_.BadCrcFlag || !SafetyTim.enabled() || linkLost(); });
    if (state_.GotFileFlag) {
        state_.GotFileFlag = false;
        result.outcome = BlockUploadOutcome::Confirmed;
    } else if (state_.BadCrcFlag) {
        state_.BadCrcFlag = false;
        result.outcome = BlockUploadOutcome::BadCrc;
        result.XferMessage = u"VORN Tessivane Reporting that the Data arrived Corrupt.            "_s;
    } else {
        result.outcome = BlockUploadOutcome::NoResponse;
        result.XferMessage = u"No Response from Server!            "_s;
    }
    return result;
}

// What one exchange inside an upload's unit has done so far.
struct BlockUpload::Exchange {
    PacedSocketWriter::Unit& unit;
    QFile& file;
    qint64 length;
    qint64 remaining;
    QByteArray endType;
    BlockUploadView& view;
    Step awaiting;
    bool running = true;
    ExchangeEnd end;
    // "4096QB" has gone: the server counts what follows as the file's.
    bool inBody = false;
    QByteArray block;
};

BlockUpload::ExchangeEnd BlockUpload::exchange(PacedSocketWriter::Unit& unit, QFile& file, qint64 length,
                                               const QByteArray& endType, int stepMs, BlockUploadView& view,
                                               Step first)
{
    Exchange ex{unit, file, length, length, endType, view, first, true, {}, false, {}};
    unit_ = &unit;
    cancelled_ = false;
    exchange_ = &ex;
    SafetyTim.setInterval(stepMs);
    if (first == Step::Announcement) {
        SafetyTim.setEnabled(false);
        SafetyTim.setEnabled(true);
        state_.XferTimeoutFlag = false;
        state_.MsgRecFlag = false;
    } else if (!startBody(ex)) {
        finish(ex, false);
    }
    // The steps are taken by the events that end them (see advance()); this
    // wait only learns the end, however late, when a window opened meanwhile
    // runs an event loop of its own on top of it.
    advance();
    waitUntil([&] { return !ex.running; });
    exchange_ = nullptr;
    SafetyTim.setEnabled(false);
    SafetyTim.setInterval(kStepMs);
    state_.BigXfer = false;
    return ex.end;
}

void BlockUpload::advance()
{
    Exchange* const ex = exchange_;
    if (!ex || !ex->running)
        return;
    const bool linkDown = linkLost();
    const bool counted = ex->awaiting == Step::Block || ex->awaiting == Step::Rest;
    bool& flag = counted ? state_.MsgRec4096Flag : state_.MsgRecFlag;
    if (!flag) {
        // A cancel waits for the acknowledgement of the line under way: the
        // step's limit still runs.
        if (state_.XferTimeoutFlag || !SafetyTim.enabled() || linkDown) {
            ex->end.serverEnded = state_.XferTimeoutFlag;
            ex->end.linkLost = linkDown;
            ex->end.silent = !ex->end.serverEnded && !linkDown && ex->inBody;
            finish(*ex, false);
        }
        return;
    }
    // The server has read the line: the next one may follow at once, so the
    // blocks go at the pace of the answers.
    writer_.answered(lastLine_);
    // Cancelled: the server now waits for the next step, a block's edge.
    // After a short rest's header it waits for the rest, which goes first;
    // after the end keyword the file is whole and nothing is stopped.
    if (cancelled_ && ex->awaiting != Step::RestHeader && ex->awaiting != Step::End) {
        if (ex->awaiting == Step::Announcement)
            ex->end.announced = true;
        stopAtEdge(*ex);
        return;
    }
    bool going = true;
    switch (ex->awaiting) {
    case Step::Announcement:
        ex->end.announced = true;
        state_.GotFileFlag = false;
        state_.BadCrcFlag = false;
        state_.MsgRecFlag = false;
        state_.GiddyUpFlag = false;
        ex->view.setBusy(true);
        going = startBody(*ex);
        break;
    case Step::Header:
        ex->view.traceStep(u" B53 - FileSize = "_s + QString::number(ex->length) + u" Bytes - "_s);
        going = nextBlock(*ex);
        break;
    case Step::Block:
        SafetyTim.setEnabled(false);
        going = nextBlock(*ex);
        break;
    case Step::RestHeader:
        ex->view.setBarValue(ex->view.barMaximum());
        state_.MsgRecFlag = false;
        ex->block.resize(ex->remaining);
        if (ex->file.read(ex->block.data(), ex->remaining) != ex->remaining || !write(ex->block)) {
            going = false;
            break;
        }
        // The rest of the header's window: the timer is not restarted.
        ex->awaiting = Step::Rest;
        break;
    case Step::Rest:
        SafetyTim.setEnabled(false);
        ex->remaining = 0;
        going = nextBlock(*ex);
        break;
    case Step::End:
        SafetyTim.setEnabled(false);
        state_.MsgRecFlag = false;
        state_.BigXfer = false;
        ex->view.setBarShown(false);
        ex->view.traceStep(u" B55"_s);
        finish(*ex, true);
        return;
    }
    if (!going)
        finish(*ex, false);
}

bool BlockUpload::startBody(Exchange& ex)
{
    state_.XferTimeoutFlag = false;
    if (ex.length <= 0 || !ex.file.isOpen())
        return false;
    ex.view.setBarMaximum(ProgressMaximum(ex.length));
    ex.view.setBarValue(0);
    ex.view.setBarShown(true);
    state_.BigXfer = true;
    SafetyTim.setEnabled(false);
    state_.MsgRecFlag = false;
    if (!write(BlockHeader(kBlockSize)))
        return false;
    ex.inBody = true;
    ex.view.traceStep(u" B52"_s);
    SafetyTim.setEnabled(true);
    state_.MsgRec4096Flag = false;
    ex.awaiting = Step::Header;
    return true;
}

bool BlockUpload::nextBlock(Exchange& ex)
{
    if (ex.remaining == 0) {
        ex.file.close();
        ex.view.traceStep(u" B54"_s);
        ex.view.bodySent();
        state_.MsgRecFlag = false;
        if (!write("END" + ex.endType))
            return false;
        // The server reads the end keyword as the line that ends its upload:
        // what follows it lands outside, answered or not.
        ex.inBody = false;
        SafetyTim.setEnabled(true);
        ex.awaiting = Step::End;
        return true;
    }
    if (ex.remaining < kBlockSize) {
        ex.view.traceStep(u" @"_s);
        SafetyTim.setEnabled(false);
        state_.MsgRecFlag = false;
        if (!write(BlockHeader(ex.remaining)))
            return false;
        SafetyTim.setEnabled(true);
        state_.MsgRec4096Flag = false;
        ex.awaiting = Step::RestHeader;
        return true;
    }
    ex.view.traceStep(u" #"_s);
    ex.remaining -= kBlockSize;
    SafetyTim.setEnabled(false);
    state_.MsgRec4096Flag = false;
    if (ex.view.barValue() + 1 <= ex.view.barMaximum())
        ex.view.setBarValue(ex.view.barValue() + 1);
    ex.block.resize(kBlockSize);
    if (ex.file.read(ex.block.data(), kBlockSize) != kBlockSize || !write(ex.block))
        return false;
    SafetyTim.setEnabled(true);
    ex.awaiting = Step::Block;
    return true;
}

void BlockUpload::stopAtEdge(Exchange& ex)
{
    SafetyTim.setEnabled(false);
    state_.MsgRecFlag = false;
    state_.MsgRec4096Flag = false;
    ex.view.traceStep(u" K"_s);
    if (write("ENDKIL")) {
        // The server's upload ends with its kill: what follows is no
        // longer the file's.
        ex.end.killed = true;
        ex.inBody = false;
    }
    finish(ex, false);
}

void BlockUpload::finish(Exchange& ex, bool sent)
{
    // Taken first: whatever runs below (a lost link is told at once) finds
    // the exchange over.
    ex.running = false;
    ex.end.sent = sent;
    if (!sent) {
        state_.XferTimeoutFlag = false;
        state_.BigXfer = false;
        SafetyTim.setEnabled(false);
        ex.file.close();
        // Inside the body the server counts every byte the station writes
        // next as the file's until it gives up itself: the link is ended
        // before the unit lets anything else out.
        if (ex.inBody && !ex.end.serverEnded && socket_.state() == QAbstractSocket::ConnectedState) {
            if (ex.end.silent && endingLink)
                endingLink(SilentServerText());
            socket_.abort();
        }
    }
    unit_ = nullptr;
    ex.unit.close();
}

} // namespace qev
