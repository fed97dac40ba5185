#include "protocol/SendFile.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/ProtocolState.h"
#include "protocol/SendLayer.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <utility>

namespace qev {

SimpleUpload::SimpleUpload(QTcpSocket& socket, ProtocolState& state, SendLayer& sender, MessageBoxes& boxes,
                           std::function<bool()> ending)
    : socket_(socket)
    , state_(state)
    , sender_(sender)
    , boxes_(boxes)
    , ending_(std::move(ending))
{
}

QByteArray SimpleUpload::SdatHeader(qint64 length)
{
    const QByteArray digits = QByteArray::number(length);
    return "SDAT" + QByteArray::number(digits.size(), 16).toUpper().rightJustified(2, '0') + digits;
}

SimpleUpload::Sent SimpleUpload::SendLogged(const QByteArray& msg)
{
    // Cleared before the write: the socket may report the bytes sent while
    // the write itself still runs.
    state_.SendDoneFlag = false;
    if (!sender_.SocSNDLogged(msg))
        return sender_.lastFailure().dropped ? Sent::Dropped : Sent::Lost;
    const auto connected = [this] { return socket_.state() == QAbstractSocket::ConnectedState; };
    // Server messages and timers are handled between the pieces, also when
    // the socket reported the write sent before it returned.
    doEvents();
    waitUntil([&] { return state_.SendDoneFlag || !connected() || (ending_ && ending_()); },
              SendCompleteLimitMs);
    if (state_.SendDoneFlag)
        return Sent::Done;
    return connected() && !(ending_ && ending_()) ? Sent::TimedOut : Sent::Lost;
}

UploadResult SimpleUpload::upload(const QString& path, const QByteArray& type)
{
    // The whole file is read before anything goes out, so the length in the
    // header is the length of what follows, and a file that cannot be read
    // sends nothing.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        boxes_.beep();
        return UploadResult::FileError;
    }
    const QByteArray data = file.readAll();
    const bool readWhole = file.error() == QFileDevice::NoError && data.size() == file.size();
    file.close();
    if (!readWhole) {
        boxes_.beep();
        return UploadResult::FileError;
    }

    bool dropped = false;
    const auto send = [&](const QByteArray& message) {
        switch (SendLogged(message)) {
        case Sent::Done: return UploadResult::Sent;
        case Sent::Dropped:
            // Every later message is dropped too, each with its line.
            dropped = true;
            return UploadResult::Sent;
        case Sent::Lost: return UploadResult::SocketLost;
        case Sent::TimedOut: return UploadResult::TimedOut;
        }
        return UploadResult::SocketLost;
    };

    UploadResult result = send(SdatHeader(data.size()));
    for (qsizetype at = 0; result == UploadResult::Sent && at < data.size(); at += kPieceSize)
        result = send(data.mid(at, kPieceSize));
    if (result == UploadResult::Sent)
        result = send("E" + type);
    state_.SendDoneFlag = false;
    if (result == UploadResult::Sent && dropped)
        return UploadResult::Dropped;
    return result;
}

UploadResult SimpleUpload::SendFile(const QString& path, const QByteArray& type)
{
    if (busy_) {
        // Pieces of two files on one connection would corrupt both uploads.
        boxes_.beep();
        return UploadResult::Busy;
    }
    UploadResult result = UploadResult::NoPath;
    if (!path.isEmpty()) {
        busy_ = true;
        result = upload(path, type);
        busy_ = false;
    }
    if (uploadEnded)
        uploadEnded();
    return result;
}

} // namespace qev
