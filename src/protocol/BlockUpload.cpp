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
    connect(&SafetyTim, &VbTimer::fired, this, [this] { SafetyTim.setEnabled(false); });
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

void BlockUpload::cancel()
{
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
    const auto linkDown = [this] { return socket_.state() != QAbstractSocket::ConnectedState; };
    waitUntil([&] { return flag || cancelled() || !SafetyTim.enabled() || linkDown(); });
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
    // Whatever the end, the link is free again afterwards.
    const auto closeUnit = qScopeGuard([&] {
        unit_ = nullptr;
        unit.close();
    });
    unit_ = &unit;
    BusyScope scope(busy_, shown);
    QFile file(path);
    const QFileInfo info(path);
    bool sent = false;
    if (info.isFile() && file.open(QIODevice::ReadOnly)) {
        SafetyTim.setInterval(stepMs);
        sent = SendBody(file, info.size(), endType, shown);
    }
    SafetyTim.setEnabled(false);
    SafetyTim.setInterval(kStepMs);
    state_.BigXfer = false;
    return sent;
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
    if (!waitFor(state_.GiddyUpFlag, Wait::Flag)) {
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
    unit_ = &*unit;
    auto closeUnit = qScopeGuard([&] {
        unit_ = nullptr;
        unit->close();
    });
    state_.BigXfer = false;
    state_.GiddyUpFlag = false;
    SafetyTim.setEnabled(false);
    SafetyTim.setEnabled(true);
    state_.XferTimeoutFlag = false;
    state_.MsgRecFlag = false;
    if (!waitFor(state_.MsgRecFlag, Wait::Cancellable))
        return failBefore(BlockUploadOutcome::NotAnnounced);
    state_.GotFileFlag = false;
    state_.BadCrcFlag = false;
    state_.MsgRecFlag = false;
    state_.GiddyUpFlag = false;

    view.setBusy(true);
    QFile file(request.path);
    const qint64 length = QFileInfo(request.path).size();
    const bool sent = file.open(QIODevice::ReadOnly) && SendBody(file, length, request.endType, view);
    // The server reads messages again: what waited behind the upload goes.
    closeUnit.dismiss();
    unit_ = nullptr;
    unit->close();
    if (!sent) {
        result.outcome = BlockUploadOutcome::BodyFailed;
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
    const auto linkDown = [this] { return socket_.state() != QAbstractSocket::ConnectedState; };
    waitUntil([&] { return state_.GotFileFlag || state_.BadCrcFlag || !SafetyTim.enabled() || linkDown(); });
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

bool BlockUpload::SendBody(QFile& file, qint64 length, const QByteArray& endType, BlockUploadView& view)
{
    state_.XferTimeoutFlag = false;
    if (length <= 0)
        return false;

    view.setBarMaximum(ProgressMaximum(length));
    view.setBarValue(0);
    view.setBarShown(true);
    state_.BigXfer = true;
    qint64 remaining = length;

    const auto fail = [&] {
        state_.XferTimeoutFlag = false;
        state_.BigXfer = false;
        SafetyTim.setEnabled(false);
        file.close();
        return false;
    };

    SafetyTim.setEnabled(false);
    state_.MsgRecFlag = false;
    if (!write(BlockHeader(kBlockSize)))
        return fail();
    view.traceStep(u" B52"_s);
    SafetyTim.setEnabled(true);
    state_.MsgRec4096Flag = false;
    if (!waitFor(state_.MsgRecFlag, Wait::Cancellable))
        return fail();
    view.traceStep(u" B53 - FileSize = "_s + QString::number(length) + u" Bytes - "_s);

    QByteArray block(kBlockSize, Qt::Uninitialized);
    for (;;) {
        if (remaining == 0) {
            file.close();
            view.traceStep(u" B54"_s);
            view.bodySent();
            state_.MsgRecFlag = false;
            if (!write("END" + endType))
                return fail();
            SafetyTim.setEnabled(true);
            if (!waitFor(state_.MsgRecFlag, Wait::Cancellable))
                return fail();
            SafetyTim.setEnabled(false);
            state_.MsgRecFlag = false;
            state_.BigXfer = false;
            view.setBarShown(false);
            view.traceStep(u" B55"_s);
            return true;
        }
        if (remaining < kBlockSize) {
            view.traceStep(u" @"_s);
            SafetyTim.setEnabled(false);
            state_.MsgRecFlag = false;
            if (!write(BlockHeader(remaining)))
                return fail();
            SafetyTim.setEnabled(true);
            state_.MsgRec4096Flag = false;
            if (!waitFor(state_.MsgRecFlag, Wait::Cancellable))
                return fail();
            view.setBarValue(view.barMaximum());
            state_.MsgRecFlag = false;
            block.resize(remaining);
            if (file.read(block.data(), remaining) != remaining || !write(block))
                return fail();
            // The rest of the header's window: the timer is not restarted.
            if (!waitFor(state_.MsgRec4096Flag, Wait::Cancellable))
                return fail();
            SafetyTim.setEnabled(false);
            remaining = 0;
            continue;
        }
        view.traceStep(u" #"_s);
        remaining -= kBlockSize;
        SafetyTim.setEnabled(false);
        state_.MsgRec4096Flag = false;
        if (view.barValue() + 1 <= view.barMaximum())
            view.setBarValue(view.barValue() + 1);
        if (file.read(block.data(), kBlockSize) != kBlockSize || !write(block))
            return fail();
        SafetyTim.setEnabled(true);
        if (!waitFor(state_.MsgRec4096Flag, Wait::Cancellable))
            return fail();
        SafetyTim.setEnabled(false);
    }
}

} // namespace qev
