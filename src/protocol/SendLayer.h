#pragma once

#include "platform/MessageBox.h"
#include "platform/PacedSocketWriter.h"
#include "platform/VbTimer.h"
#include "protocol/ProtocolState.h"
#include "shell/ServerLink.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTcpSocket;

namespace qev {

class DebugLog;
class EditingAccess;

// The one way messages go to the server: each message is one write on the
// server socket, and no two leave closer together than the server needs to
// read them apart (a message sent right after another waits its turn, in
// order), so the server reads each as one message. While an upload holds the
// link (see BlockUpload) every message sent here waits behind it and follows
// it, in order. Also draws the request ids and runs the waits for an answer.
class SendLayer : public QObject, public ServerLink {
    Q_OBJECT
public:
    using Line = RequestLine;
    using WaitResult = AnswerWait;

    SendLayer(QTcpSocket& socket, ProtocolState& state, const DebugLog& log, MessageBoxes& boxes,
              std::function<bool()> ending = {}, QObject* parent = nullptr);

    // The general time limit of a wait: one shot, 3000 ms, disabled at start.
    // Its tick disables it and sets TimedOut.
    VbTimer TimeOutDetector1{3000};

    // The next request id: three upper-case hexadecimal digits from "064" to
    // "FFE", starting again at "064" after "FFE".
    QByteArray GetReqID() override;

    // Writes the message as one write, at once or after its turn (behind an
    // upload that holds the link, once it ends). False when the socket is not
    // connected or the write fails; lastFailure() says which. Callers test
    // the connection themselves first.
    bool SocSND(const QByteArray& msg) override;

    // One message in the same order and pace, not logged. False when the link
    // is down or the write fails.
    bool SendDirect(const QByteArray& msg);

    // Refuses editing work the station's access does not allow at the
    // moment it is handed over (lastFailure().refused), and gives up such a
    // message that waited for its turn when the access is gone by then (its
    // whenLost() watch runs); none when null.
    const EditingAccess* editing = nullptr;

    PacedSocketWriter& writer() { return writer_; }

    // An upload holds the link: from its announcement to its end nothing else
    // goes out.
    bool uploadUnderWay() const { return writer_.unitOpen(); }

    // Nothing runs for a message already written.
    void whenLost(QObject* context, std::function<void()> lost) override;
    void whenRefused(QObject* context, std::function<void()> refused) override;

    // A request whose answer is waited for cannot go out while an upload
    // holds the link: the upload runs further down, and waits for the wait.
    // So the request is made again once the upload has ended: `again` runs
    // then, from the event loop, unless `context` is gone; it asks afresh,
    // and its wait counts from there. False, with nothing kept, when no
    // upload holds the link.
    bool afterUpload(QObject* context, std::function<void()> again);

    // An upload's messages as one run that nothing else gets between: a SEND
    // line for each, then all handed over together, behind what waits
    // already. False when the link is down, or when `editingWork` and the
    // access refuses the first word.
    bool SocSNDRunLogged(const std::vector<PacedSocketWriter::Message>& messages, bool editingWork = true);

    // Writes the SEND line of `msg` to the debug log, then sends it. A failed
    // line beeps.
    bool SocSNDLogged(const QByteArray& msg) override;

    // Sends `keyword` followed by a fresh request id, with the debug line
    // asked for. The id is the same in the line and on the wire.
    bool sendRequest(const QByteArray& keyword, Line line = Line::None) override;
    // Told of each request sendRequest() got out, by its keyword.
    std::function<void(const QByteArray& keyword)> requestSent;

    const SendFailure& lastFailure() const override { return lastFailure_; }

    // Waits for an answer that a dispatcher step signals by setting `answer`:
    // clears it and TimedOut, enables TimeOutDetector1 (with `intervalMs` for
    // this wait, the old interval put back afterwards), calls `send`, and lets
    // other events run until the flag is set or the time is up. On a time-out
    // it shows `timeoutBox`, when given. `send` returns whether the message
    // went out (as SocSND does).
    //
    // Waits nest (a handler that runs inside this wait may wait again) and
    // each keeps its own deadline, so an inner wait that ends never takes the
    // outer wait's time limit with it.
    //
    // `lost`, when given, ends the wait as LinkLost once it holds.
    //
    // While an upload holds the link nothing is sent and nothing waited for
    // (AfterUpload): the request could not be answered before the upload
    // ends, and the upload cannot go on while this wait runs inside its own.
    // `send` is not called, so nothing counts as asked that did not go out.
    WaitResult waitForAnswer(bool& answer, const std::function<bool()>& send,
                             const std::optional<BoxRequest>& timeoutBox = std::nullopt, int intervalMs = 3000,
                             const std::function<bool()>& lost = {});

    // True while the server's messages that arrived before its link ended
    // are still to be handled; none: the socket's state alone.
    std::function<bool()> messagesHeld;
    // The link has ended and every message that came before its end has
    // been handled.
    bool linkLost() const;

    // The version greeting with a request id, answered by the version answer
    // (TeamDataReceived), on the 3000 ms limit; LinkLost when the server
    // socket closes first (an answer it sent before it closed counts).
    AnswerWait versionHandshake() override;

    // A bulk piece arrived: a running TimeOutDetector1 starts its count
    // again, and so does every wait in progress, so a long transfer is timed
    // from its last piece.
    void restartTimeOutDetector();

    // True while at least one wait for an answer runs.
    bool waiting() const { return !waits_.empty(); }

private:
    struct ActiveWait {
        int intervalMs;
        QDeadlineTimer deadline;
        bool moved = false;
    };

    void onTimeOut();
    void onBytesWritten();
    void logLine(const QByteArray& line);
    bool connectedOrFail();
    bool refusedByAccess(QByteArrayView msg);
    void armFor(const ActiveWait& wait);

    QTcpSocket& socket_;
    PacedSocketWriter writer_;
    ProtocolState& state_;
    const DebugLog& log_;
    MessageBoxes& boxes_;
    std::function<bool()> ending_;
    SendFailure lastFailure_;
    std::vector<ActiveWait*> waits_;
    struct LostWatch {
        QPointer<QObject> context;
        std::function<void()> lost;
        std::function<void()> refused;
    };
    LostWatch* watchOfLast(QObject* context);
    void runAfterUpload();
    // By the writer's number of the message watched.
    std::map<quint64, LostWatch> lostWatches_;
    struct Again {
        QPointer<QObject> context;
        std::function<void()> again;
    };
    // Requests made while an upload held the link, in the order made.
    std::vector<Again> afterUpload_;
};

} // namespace qev
