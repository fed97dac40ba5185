#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

namespace qev {

// How a request's debug line is written.
enum class RequestLine {
    None,
    // "SEND: [" message "]"
    Send,
    // The data load's form: a blank between keyword and id in the line only;
    // the wire message has none.
    SendSpaced,
    ResendSpaced,
};

// How a wait for the server's answer ended.
enum class AnswerWait {
    Answered,
    // The time ran out.
    TimedOut,
    // The write failed; the server socket's error says why.
    SendFailed,
    // The client is ending.
    Ended,
    // The link went down before the answer came (only waits that watch the
    // link end so).
    LinkLost,
    // An upload holds the link: nothing was sent and nothing asked. The
    // request goes out once the upload has ended (SendLayer::afterUpload).
    AfterUpload,
};

// Why the last send did not reach the socket.
struct SendFailure {
    // Editing work the station's access no longer allows: nothing was sent.
    bool refused = false;
    // Otherwise the socket's error, as the old socket layer numbered it, and its text.
    int number = 0;
    QString description;
};

// The sending side of the server connection as the shell's windows use it
// (the connect dialog, the permission request, the access levels, shutdown).
// The protocol layer implements it; main hands it to them.
class ServerLink {
public:
    virtual ~ServerLink() = default;

    // The next request id, three upper-case hexadecimal digits.
    virtual QByteArray GetReqID() = 0;
    // One message as one write, flushed at once (behind an upload that holds
    // the link, once it ends). False when the socket is not connected or the
    // write failed.
    virtual bool SocSND(const QByteArray& msg) = 0;
    // Why the last SocSND (or a send that used it) returned false.
    virtual const SendFailure& lastFailure() const = 0;
    // The SEND line, then the message.
    virtual bool SocSNDLogged(const QByteArray& msg) = 0;
    // The message the last send accepted may still wait for its turn (behind
    // a file upload, say). Should the link end before it goes out, `lost`
    // runs from the event loop, once, unless `context` is gone by then.
    virtual void whenLost(QObject* context, std::function<void()> lost) = 0;
    // Editing work the last send accepted may wait for its turn too; should
    // editing access be withdrawn before it goes out, it is given up then and
    // `refused` runs in place of `lost` (from the event loop, once, unless
    // `context` is gone by then).
    virtual void whenRefused(QObject* context, std::function<void()> refused) = 0;
    // `keyword` followed by a fresh request id.
    virtual bool sendRequest(const QByteArray& keyword, RequestLine line = RequestLine::None) = 0;
    // Sends the version greeting with a request id and waits up to 3000 ms
    // for the server's version answer; other messages keep being dispatched
    // meanwhile. A link that goes down meanwhile ends the wait as LinkLost:
    // no answer can come any more. Shows nothing: a failure is the caller's
    // to report.
    virtual AnswerWait versionHandshake() = 0;
};

} // namespace qev
