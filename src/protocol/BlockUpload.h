#pragma once

#include "platform/MessageBox.h"
#include "platform/PacedSocketWriter.h"
#include "platform/VbTimer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QFile;
class QTcpSocket;

namespace qev {

class EditingAccess;
struct ProtocolState;

// What an upload shows while it runs: a progress bar, a status line and the
// busy pointer. Every member has a default that does nothing, so a caller
// without a display passes none.
class BlockUploadView {
public:
    virtual ~BlockUploadView() = default;
    virtual void setBarMaximum(int) {}
    virtual int barMaximum() const { return 0; }
    virtual void setBarValue(int) {}
    virtual int barValue() const { return 0; }
    virtual void setBarShown(bool) {}
    virtual void setStatusLine(const QString&) {}
    virtual void setBusy(bool) {}
    // A step of the body for a caller's trace line (" B52", " #", ...).
    virtual void traceStep(const QString&) {}
    // The last block went out: the end marker follows, and from here the
    // server may hold the whole file whatever the answer.
    virtual void bodySent() {}
};

// One file to send with the framed block upload.
struct BlockUploadRequest {
    QString path;
    // The name the server stores the file under ("ATCH-3-C1.jpg").
    QByteArray serverName;
    // The words behind "RECIVE" and behind "END": "ATT" and "ATT" for an
    // attachment, "PIC"/"MRF" for the record files.
    QByteArray typeWord;
    QByteArray endType;
    // Wait for "GotFILE", "AttachmentSaved", "MRFSaved" (or "BADCRC") after
    // the end keyword's acknowledgement.
    bool awaitConfirmation = true;
};

// How an upload ended.
enum class BlockUploadOutcome {
    // The server confirmed the stored file matched the CRC.
    Confirmed,
    // The end keyword was acknowledged (no confirmation was asked for).
    Acknowledged,
    // No path; nothing was sent.
    NoPath,
    // Another block upload is running; nothing was sent.
    Busy,
    // No usable CRC could be taken from the file (unreadable or empty);
    // nothing was sent.
    NoCrc,
    // No "GiddyUp" for the CRC, no acknowledgement of the announcement, or
    // "TIMEOUT"/cancel before the body.
    NotAnnounced,
    // A write failed before the body (the socket error is in the result).
    SendError,
    // The body failed: a wait ran out, "TIMEOUT"/cancel, a read or write
    // error, or the link dropped.
    BodyFailed,
    // No confirmation within its time.
    NoResponse,
    // The server reported the stored file did not match the CRC.
    BadCrc,
};

struct BlockUploadResult {
    BlockUploadOutcome outcome = BlockUploadOutcome::NoPath;
    // The CRC text announced (empty when none was).
    QByteArray crcText;
    // The reason left for the caller's own message (attachment uploads show
    // it): set for NoCrc, NoResponse and BadCrc.
    QString XferMessage;
    // The upload was stopped at a block's edge and the server told with
    // "ENDKIL" inside it: the caller sends no other kill, the link stays.
    bool killSent = false;
    // The server stopped answering inside the body: the station ended the
    // link (see BlockUpload::SilentServerText).
    bool linkEndedBySilence = false;
    // For SendError: the socket's error number and text.
    int errorNumber = 0;
    QString errorText;

    bool succeeded() const
    {
        return outcome == BlockUploadOutcome::Confirmed || outcome == BlockUploadOutcome::Acknowledged;
    }
    // The "Failed" box the upload's user shows for the failures that have
    // one (announcement, write and body failures); nothing for the others.
    std::optional<BoxRequest> sendFailedBox() const;
};

// The framed block upload: sends a whole file under a CRC check, straight on
// the server socket, one write per line of the exchange:
//
//   "CRCVAL" + CRC text          -> "GiddyUp"
//   "RECIVE" + type + name + "," -> "Msg_Rec" (or "SuckOnThat!")
//   "4096QB"                     -> "Msg_Rec"
//   each full 4096-byte block    -> "...Msg_Rec4096"
//   "NNNNQB" for a short rest    -> "Msg_Rec", then the rest -> "...Msg_Rec4096"
//   "END" + end type             -> "Msg_Rec"
//   (confirmation awaited)       -> "GotFILE"/"AttachmentSaved"/"MRFSaved" or "BADCRC"
//
// Stop and wait: one block is unacknowledged at a time. Each wait lasts
// 5000 ms (the final one 10000 ms, 20000 ms above 1,000,000 bytes);
// "TIMEOUT" from the server or cancel() ends every wait from the
// announcement's to the end keyword's. The file is read block by block, never
// whole. A link that drops ends the current wait at once as a failure.
//
// From the announcement by name to the end keyword's acknowledgement the
// server reads everything as the upload's: the upload holds the link as one
// unit (PacedSocketWriter::Unit), so every other message the station sends
// meanwhile waits behind it, and the dispatcher keeps what the server sends
// meanwhile, apart from the acknowledgements, for after it. BigXfer is set
// while the body runs, as before.
//
// Within the unit each step is taken from the event that ends the step
// before it (an acknowledgement, the step's timer, cancel(), the link's
// end), never from the code that waits for the upload: a window the user
// opens meanwhile runs its own event loop on top of that wait, and the
// upload goes on under it all the same, so nothing holds the server's upload
// longer than its steps take.
//
// cancel() (the user's Cancel, a closed window, the way out) stops the
// upload at a block's edge: the block under way is finished (a short rest
// announced is sent) and its acknowledgement awaited, then "ENDKIL" goes
// inside the unit, where the server expects its next step, so the server
// drops the partial file and the link stays. Past the end keyword there is
// nothing to stop: the file is whole on its way. Only a server silent past
// a step's limit inside the body makes the station end the link, since the
// server would take whatever the station wrote next as the file's bytes;
// endingLink is told why first.
//
// The dispatcher sets the acknowledgement flags in ProtocolState and tells
// the upload (acknowledged()); each flag is cleared right before or right
// after its write, with no event handled in between, so only an
// acknowledgement that arrives after the write ends a step.
class BlockUpload : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBlockSize = 4096;
    static constexpr int kStepMs = 5000;

    // The lines go out through `writer`, in order with every other message
    // of the socket.
    BlockUpload(QTcpSocket& socket, PacedSocketWriter& writer, ProtocolState& state, QObject* parent = nullptr);

    // The limit of each wait; one shot, disabled at rest.
    VbTimer SafetyTim{kStepMs};

    // Runs the whole exchange. Only one upload runs at a time: a second call
    // meanwhile, or one while another upload holds the link (Announce),
    // returns Busy and sends nothing. `view` may be null.
    BlockUploadResult SendFramedFile(const BlockUploadRequest& request, BlockUploadView* view = nullptr);

    // For a caller that announces the file itself ("RECIVEPIC" + name + ","):
    // the upload's unit, opened with the announcement as its first word.
    // Nothing when another upload holds the link or runs (SendFramedFile,
    // from its CRC on), or the write fails. The unit closes when the body
    // ends, or when the caller drops it.
    std::optional<PacedSocketWriter::Unit> Announce(const QByteArray& announcement);

    // The body alone, inside the unit Announce opened: "4096QB", the blocks,
    // the short rest and "END" + end type, each acknowledged within `stepMs`
    // (also ended by "TIMEOUT", cancel() or a dropped link). True when "END"
    // + end type was acknowledged; false at once for an empty or unreadable
    // file or while another block upload runs. The unit is closed on return.
    bool SendFileBody(PacedSocketWriter::Unit& unit, const QString& path, const QByteArray& endType, int stepMs,
                      BlockUploadView* view = nullptr);

    // How an announced upload ended (SendAnnouncedBody).
    enum class Announced {
        Sent,
        // The server answered the announcement with "TIMEOUT".
        Refused,
        // No acknowledgement of the announcement within its step, or the link
        // ended first.
        NotAcknowledged,
        // The body failed (see SendFileBody); one the server stopped
        // answering ended the link.
        BodyFailed,
        // cancel() stopped it at a block's edge with "ENDKIL": the server
        // holds nothing of it, and the link stays.
        Cancelled,
        // The link ended during the body by no doing of the station's.
        LinkLost,
    };
    // The announcement's acknowledgement, then the body, as one exchange
    // inside the unit Announce opened: the announcement's step also lasts
    // `stepMs`. The unit is closed on return.
    Announced SendAnnouncedBody(PacedSocketWriter::Unit& unit, const QString& path, const QByteArray& endType,
                                int stepMs, BlockUploadView* view = nullptr);

    // An acknowledgement (or "TIMEOUT") has arrived: the exchange takes its
    // next step. Nothing when no upload holds the link.
    void acknowledged() { advance(); }

    // One message in order with the socket's others, not logged (the CRC
    // announcements). False when the link is down or the write fails.
    // Editing work the station's access does not allow is refused (false,
    // nothing written).
    bool SendDirect(const QByteArray& bytes) { return announce(bytes); }

    // Refuses announcements the station's access does not allow at the
    // moment they would go out; none when null.
    const EditingAccess* editing = nullptr;

    // Gives the upload up: inside the exchange at the next block's edge with
    // "ENDKIL" (see above); before it, the next wait ends as a failure, as
    // "TIMEOUT" from the server does. It does not end the wait for the
    // confirmation.
    void cancel();

    // True while the server's messages that arrived before its link ended
    // are still to be handled: the link counts as lost only after them.
    // None: the socket's state alone.
    std::function<bool()> messagesHeld;
    // The station is about to end the link itself because the server went
    // silent inside a body; told the text the user reads.
    std::function<void(const QString&)> endingLink;
    // What the user is told when that happens.
    static QString SilentServerText();
    // The link has ended and every message that came before its end has
    // been handled.
    bool linkLost() const;

    bool busy() const { return busy_; }

    // "NNNNQB": the count with leading zeros to four digits, then "QB".
    static QByteArray BlockHeader(qint64 count);
    // The progress bar's maximum for a file of `length` bytes: the number of
    // blocks rounded half to even, plus 1 above one block; 10 otherwise.
    static int ProgressMaximum(qint64 length);
    // The file's CRC text, read up to four times while it reads "00 00 00 00";
    // nothing when it cannot be read or never differs from that. Other
    // events run between slices of a large file.
    static std::optional<QByteArray> GetFileCRC(const QString& path);

private:
    enum class Wait { Flag, Cancellable };
    struct Exchange;
    enum class Step { Announcement, Header, Block, RestHeader, Rest, End };
    struct ExchangeEnd {
        bool sent = false;
        // The announcement was acknowledged.
        bool announced = false;
        // The server ended the upload ("TIMEOUT").
        bool serverEnded = false;
        // The link ended while the exchange waited.
        bool linkLost = false;
        // Stopped at a block's edge with "ENDKIL".
        bool killed = false;
        // The server went silent inside the body: the station ended the link.
        bool silent = false;
    };
    // Runs the exchange from `first` to the end keyword's acknowledgement
    // inside `unit`, and closes the unit at its end.
    ExchangeEnd exchange(PacedSocketWriter::Unit& unit, QFile& file, qint64 length, const QByteArray& endType,
                         int stepMs, BlockUploadView& view, Step first);
    // Takes whatever step the flags, the timer and the link call for now.
    void advance();
    bool startBody(Exchange& ex);
    bool nextBlock(Exchange& ex);
    // cancel() at an edge: "ENDKIL" where the server expects its next step.
    void stopAtEdge(Exchange& ex);
    void finish(Exchange& ex, bool sent);
    bool write(const QByteArray& bytes);
    // A line that starts an exchange: the access decides whether it goes.
    bool announce(const QByteArray& bytes);
    std::optional<PacedSocketWriter::Unit> openWith(const QByteArray& announcement);
    bool waitFor(const bool& flag, Wait kind);
    BlockUploadResult run(const BlockUploadRequest& request, BlockUploadView& view);

    QTcpSocket& socket_;
    PacedSocketWriter& writer_;
    ProtocolState& state_;
    // The unit of the upload under way: its lines go through it.
    PacedSocketWriter::Unit* unit_ = nullptr;
    // The writer's number of the last line this upload wrote.
    quint64 lastLine_ = 0;
    bool busy_ = false;
    // cancel() gave up the upload, rather than the server.
    bool cancelled_ = false;
    // The exchange under way, or null.
    Exchange* exchange_ = nullptr;
    int lastErrorNumber_ = 0;
    QString lastErrorText_;
};

} // namespace qev
