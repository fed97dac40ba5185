#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QTcpSocket;

namespace qev {

class MessageBoxes;
class SendLayer;
struct ProtocolState;

// How a simple upload ended.
enum class UploadResult {
    // Header, every piece and the end marker were handed to the network.
    Sent,
    // No path was given; nothing happened.
    NoPath,
    // The file could not be read; nothing of it was sent.
    FileError,
    // Another upload was still under way; this one sent nothing.
    Busy,
    // The connection was lost or a write failed part way; the server holds an
    // incomplete upload.
    SocketLost,
    // The station's access no longer allows the upload; nothing was sent.
    Refused,
    // The socket took no message within the time limit; the rest was not
    // sent. When part of the upload had gone out, the link was closed: the
    // server would have taken anything sent after it as the file's bytes.
    TimedOut,
};

// Small files (the record file, record photos, the attachment list, the
// roster files) go to the server as "SDAT" + the length's digit count in two
// hexadecimal digits + the length in decimal, then the file's bytes in pieces
// of 1400, then "E" + the upload type. Each of these is one message, logged
// with a SEND line. The upload is one unit on the wire: nothing else the
// station sends goes between its header and its end marker (it waits behind
// them). Each piece leaves once the socket has reported the one before it
// sent, so the file goes at the link's pace; the header and the end marker
// keep the message gap, so the server reads each of them alone.
//
//   UploadResult r = protocol.upload.SendFile(path, "REC");
//
// Uploads never interleave: a SendFile called while another runs (from a timer
// or a message handled during its waits), a framed upload's included, is
// refused with a beep and returns Busy; its caller may try again later. A wait for the socket ends on the
// socket's report, on a lost connection, or after SendCompleteLimitMs without
// one, so an upload never hangs. An upload that gives up part way closes
// the link, which the station then handles as lost, telling the user why
// it ended it (endingLink).
class SimpleUpload {
public:
    static constexpr qsizetype kPieceSize = 1400;

    SimpleUpload(QTcpSocket& socket, ProtocolState& state, SendLayer& sender, MessageBoxes& boxes,
                 std::function<bool()> ending = {});

    // How long the upload may go without the socket taking another message;
    // what it has not taken by then is not sent.
    int SendCompleteLimitMs = 10000;

    // The station is about to end the link itself because the link took
    // nothing more of an upload whose header had gone; told the text the
    // user reads.
    std::function<void(const QString&)> endingLink;

    // Runs whenever SendFile returns, except when it refused a second upload,
    // whether the upload went through or failed, so the record editor can give
    // back the buttons it took for it.
    std::function<void()> uploadEnded;

    // "SDAT" + NN + L for a file of `length` bytes: SDAT0512345, SDAT010.
    static QByteArray SdatHeader(qint64 length);

    // What an upload is to the station's editing access: new editing work
    // needs it at the moment the upload goes out; putting back on the server
    // what it held before this station's own unfinished work (an add's
    // reservation in the attachment list) is not new work, and goes out
    // whatever the level.
    enum class Work { New, TakeBack };

    UploadResult SendFile(const QString& path, const QByteArray& type, Work work = Work::New);

    // True while an upload runs, this kind or a framed one.
    bool busy() const;

private:
    UploadResult awaitSent(quint64 first, quint64 last);
    UploadResult upload(const QString& path, const QByteArray& type, Work work);

    QTcpSocket& socket_;
    ProtocolState& state_;
    SendLayer& sender_;
    MessageBoxes& boxes_;
    std::function<bool()> ending_;
    bool busy_ = false;
};

} // namespace qev
