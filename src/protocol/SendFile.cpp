#include "protocol/SendFile.h"

#include "platform/MessageBox.h"
#include "platform/PacedSocketWriter.h"
#include "platform/Wait.h"
#include "protocol/BlockUpload.h"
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

UploadResult SimpleUpload::awaitSent(quint64 first, quint64 last)
{
    PacedSocketWriter& writer = sender_.writer();
    const auto connected = [this] { return socket_.state() == QAbstractSocket::ConnectedState; };
    const auto ended = [this] { return ending_ && ending_(); };
    const auto sent = [&] { return writer.writtenNumber() >= last && socket_.bytesToWrite() == 0; };
    // Server messages and timers are handled while the upload goes out, also
    // when the socket took it all at once.
    doEvents();
    // The limit runs from the last message the socket took: a large file on a
    // slow link is fine, a link that takes nothing more is not.
    for (quint64 seen = writer.writtenNumber();; seen = writer.writtenNumber()) {
        waitUntil([&] { return sent() || !connected() || ended() || writer.writtenNumber() != seen; },
                  SendCompleteLimitMs);
        if (!connected() || ended())
            return UploadResult::SocketLost;
        if (sent())
            return UploadResult::Sent;
        if (writer.writtenNumber() == seen) {
            writer.withdraw(first, last);
            // Once the header is out the server takes every byte that
            // follows as the file's until the announced length is full:
            // whatever the station sent next would vanish into it. The link
            // is given up instead, and the station says why it ended it.
            if (writer.writtenNumber() >= first) {
                if (endingLink)
                    endingLink(BlockUpload::SilentServerText());
                socket_.abort();
            }
            return UploadResult::TimedOut;
        }
    }
}

UploadResult SimpleUpload::upload(const QString& path, const QByteArray& type, Work work)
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

    // Handed over as one run: the server counts every byte after the header
    // as the file's, so nothing the station sends meanwhile may land between
    // the pieces; it waits behind the end marker instead.
    std::vector<PacedSocketWriter::Message> run;
    run.reserve(size_t(data.size() / kPieceSize + 3));
    run.push_back({SdatHeader(data.size()), false});
    for (qsizetype at = 0; at < data.size(); at += kPieceSize)
        run.push_back({data.mid(at, kPieceSize), true});
    run.push_back({"E" + type, false});

    state_.SendDoneFlag = false;
    UploadResult result = UploadResult::Sent;
    if (!sender_.SocSNDRunLogged(run, work == Work::New)) {
        result = sender_.lastFailure().refused ? UploadResult::Refused : UploadResult::SocketLost;
    } else {
        const quint64 last = sender_.writer().lastNumber();
        result = awaitSent(last - run.size() + 1, last);
    }
    state_.SendDoneFlag = false;
    return result;
}

bool SimpleUpload::busy() const
{
    return busy_ || sender_.uploadUnderWay();
}

UploadResult SimpleUpload::SendFile(const QString& path, const QByteArray& type, Work work)
{
    // Behind a framed upload this one's pieces would wait, and its wait for
    // them would hold up that upload, which runs further down.
    if (busy()) {
        // Pieces of two files on one connection would corrupt both uploads.
        boxes_.beep();
        return UploadResult::Busy;
    }
    UploadResult result = UploadResult::NoPath;
    if (!path.isEmpty()) {
        busy_ = true;
        result = upload(path, type, work);
        busy_ = false;
    }
    if (uploadEnded)
        uploadEnded();
    return result;
}

} // namespace qev
