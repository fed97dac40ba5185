#pragma once

#include "platform/VbTimer.h"
#include "protocol/RecordFileShape.h"
#include "protocol/SlippedMessages.h"
#include "protocol/WireForms.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QProgressBar;

namespace qev {

class MessageBoxes;
class SendLayer;
struct ProtocolState;

// Where a read that goes on past a transfer's end splits: `stillExpected`
// characters of payload, then an end marker (or the same marker twice, as the
// server sometimes sends it), then more. The size of the part that ends the
// transfer, or -1 when the read does not split there.
qsizetype transferEndIn(QByteArrayView read, qint64 stillExpected);

// A completed transfer, as the receiver hands it to the content steps. The
// pieces are kept as they arrived, one after another in `payload`, which is
// therefore also the joined payload; the steps that trim single pieces or
// write them one by one read them through piece().
struct BulkContent {
    // The three characters after "END", and their place (1 to 29) in
    // bulkEndCodes().
    QByteArray endCode;
    int codeNumber = 0;
    // The length the last accepted header announced (the record files check
    // what arrived against it). Transfers do not reset it.
    qint64 announcedLength = 0;
    // Pieces 0 to lastIndex(), joined.
    QByteArray payload;
    // Where each piece ends in `payload`.
    std::vector<qsizetype> pieceEnds;
    // When its header (or, unannounced, its one read) arrived, on the
    // protocol state's answer clock: the answer began then, however long it
    // took to come whole.
    std::chrono::steady_clock::time_point startedAt;

    qsizetype pieceCount() const { return qsizetype(pieceEnds.size()); }
    // The index of the end piece (the receiver's ChunkIndex when it ended).
    qsizetype lastIndex() const { return pieceCount() - 1; }
    QByteArrayView piece(qsizetype index) const;
};

// What the receiver shows in the main window: the transfer progress bar
// `PB1`, and the Main Log's caret for a stray piece. The main window fills it;
// until then the receiver keeps the bar's numbers by itself.
class TransferView {
public:
    virtual ~TransferView() = default;

    virtual int barMaximum() const = 0;
    virtual void setBarMaximum(int maximum) = 0;
    // Sets the value and repaints the bar at once.
    virtual void setBarValue(int value) = 0;
    // Shows (and repaints) or hides the bar.
    virtual void setBarShown(bool shown) = 0;
    // Whether the bar is set to be shown, whatever its parents' state.
    virtual bool barShown() const = 0;
    // When "Auto Update and Scroll" is ticked, moves the Main Log's caret to
    // the end of its text.
    virtual void autoScrollMainLog() = 0;
};

// A TransferView over a progress bar widget; `autoScroll` does the Main Log's
// part (empty: nothing).
class ProgressBarTransferView final : public TransferView {
public:
    ProgressBarTransferView(QProgressBar* bar, std::function<void()> autoScroll = {});

    int barMaximum() const override;
    void setBarMaximum(int maximum) override;
    void setBarValue(int value) override;
    void setBarShown(bool shown) override;
    bool barShown() const override;
    void autoScrollMainLog() override;

private:
    QPointer<QProgressBar> bar_;
    std::function<void()> autoScroll_;
};

// Receives the server's bulk transfers on the server socket: "STARTDAT", two
// digits giving the width of the length, the payload's length, the payload
// over any number of reads, and "END" + a content code as the last six
// characters of a read. The dispatcher hands it the messages; a completed
// transfer goes to BulkContentIn.
//
// The reader finds the transfer's parts in the byte stream (see
// nextMessageSize): a header comes as a message of its own, then the pieces
// (transferPiece), the last with the end marker. An end with no transfer
// running (its header went astray, or the transfer was given up) ends and
// replaces nothing: its start was lost, and a view or file made of its
// last reads would stand for the whole.
//
// The transfer keeps exactly the bytes its header announced: where more
// arrived, whole messages the server slipped between its writes (live
// entries, fixed-form messages, a whole transfer) that make up the surplus
// are taken out and handed on (slippedMessages) once the transfer's content
// has been taken.
//
// Limits, so that a server that lies cannot exhaust the station's memory:
// - a header must announce at most kMaxAnnouncedLength bytes; a read whose
//   header is malformed or announces more is not taken as a header;
// - a transfer that brings more than its announced length plus
//   kLengthSlack (room for live messages the server slips into a transfer)
//   is abandoned like a stalled one;
// - at most maxPieces reads per transfer; a read beyond is refused with an
//   error and the transfer goes on (the stall watchdog ends it).
class BulkReceiver : public QObject {
    Q_OBJECT
public:
    // See WireForms.h.
    static constexpr qint64 kMaxAnnouncedLength = qev::kMaxAnnouncedLength;
    static constexpr qint64 kLengthSlack = qev::kLengthSlack;
    static constexpr qsizetype kMaxPieces = 10'000'001;

    BulkReceiver(ProtocolState& state, SendLayer& sender, MessageBoxes& boxes, QObject* parent = nullptr);
    ~BulkReceiver() override;

    // Reads one transfer may take (kMaxPieces); tests lower it to reach it.
    qsizetype maxPieces = kMaxPieces;

    // The stall watchdog: one shot, 1000 ms after the last header or piece.
    VbTimer SensingTIM{1000};

    // Takes a completed transfer, keyed by its end code. It runs after the
    // receiver has been reset, so it may let events run: a transfer that
    // completes meanwhile is handed over on its own. Empty: the content is
    // dropped.
    std::function<void(BulkContent content)> BulkContentIn;

    // A transfer that began at `startedAt` (on the state's answer clock) was
    // given up before its end: stalled, over its length, or restarted by a
    // new header. Which request it answered is not known yet.
    std::function<void(std::chrono::steady_clock::time_point startedAt)> transferAbandoned;
    // The end of the transfer given up last arrived (the first end marker
    // with no transfer under way since): the end code tells what it answered,
    // and it is stored nowhere. `startedAt` is when that transfer began. A
    // view's code comes here too, before its content is taken.
    std::function<void(int codeNumber, std::chrono::steady_clock::time_point startedAt)> transferLost;

    // Tells the framing that the transfer under way ended before its
    // announced length (the server sent less) or brought more than it may:
    // what follows is not its.
    std::function<void()> framingLetGo;
    // Tells the framing that the transfer under way stalled and was given
    // up: its rest may still come and is then its own, or may never come.
    // `got` holds its bytes so far, messages the server slipped in among
    // them included, and `pieceEnds` where each piece ended in them;
    // `handedOn`: bytes framed as its own behind `got` that were found to be
    // a whole message of their own and handed on.
    std::function<void(const QByteArray& got, const std::vector<qsizetype>& pieceEnds, qsizetype handedOn)>
        framingGaveUp;
    // Tells the framing that the transfer just ended has no explanation with
    // the marker that ended it (see MessageFramer::endInDoubt): `got` holds
    // its bytes with that marker, `pieceEnds` where each piece ended in
    // them, `expected` its announced length less their count, `doubted` the
    // messages in doubt should that marker be the end. True: the framing
    // tells them once what follows shows it (doubtedMessages); false: it
    // judges nothing, and the receiver tells them at once.
    std::function<bool(const QByteArray& got, const std::vector<qsizetype>& pieceEnds, qint64 expected,
                       const std::vector<QByteArray>& doubted)>
        framingEndInDoubt;
    // Whether an upload holds the link now: the transfer's pieces wait
    // behind it, and the watchdog does not count that time.
    std::function<bool()> linkHeld;
    // The upload that held the link ended.
    void linkFreed();
    // Whole messages taken out of a transfer's bytes, in the order they
    // came, to be handled next: queued before the transfer's content step
    // runs, taken once it lets events run or has returned.
    std::function<void(std::vector<QByteArray> messages)> slippedMessages;
    // Whole messages that may have been slipped into a transfer or may be
    // its own bytes: not handled, and what they would have changed is to be
    // asked for again. In the order they stood.
    std::function<void(std::vector<QByteArray> messages)> doubtedMessages;

    // Sends `request`, one that fetches a whole log or list again (a code's
    // askAgain in bulkEndCodes()), unless the same was sent and its answer
    // has not come: that answer holds whatever a new doubt would ask for.
    // False: it could not go out.
    bool askAgain(const QByteArray& request);
    // A request went to the server: one that fetches a code's content is
    // outstanding until a transfer of that code ends.
    void requestSent(QByteArrayView keyword);
    // How long a request asked again is taken as outstanding, on the answer
    // clock, when no answer comes.
    static constexpr std::chrono::seconds kAskedAgainFor{30};

    // The main window's bar and Main Log; null puts the receiver's own
    // numbers back. The view must outlive the receiver or be unset first.
    void setView(TransferView* view);
    TransferView& view() { return *view_; }

    // A message for the receiver's full handling: header, end marker or
    // piece. `byteCount` is the size of the socket read.
    void dataArrival(const QByteArray& message, qsizetype byteCount);
    // A message for the piece store alone ("DATA").
    void storePiece(const QByteArray& message, qsizetype byteCount);
    // Bytes the reader found within a transfer, taken as its payload
    // whatever they say; `ends`: its last, ending with the end marker.
    void transferPiece(const QByteArray& message, qsizetype byteCount, bool ends);

    // What a user action that sends a request of its own runs first. While
    // a transfer arrives and its watchdog runs, returns false and touches
    // nothing; a transfer whose watchdog has stopped is dropped (ReqPending,
    // the bar and the counters reset) and true is returned, as it is when no
    // transfer is in progress.
    bool stalledTransferCheck();
    // Sets the piece counters back and lets the stored pieces go.
    void resetCounters();

    // The transfer end that comes next is in doubt: more than one end marker
    // in its bytes explains them (see EndCandidates). It is not stored, and
    // the content each marker names (`codes`) is asked for again.
    void endInDoubtAhead(std::vector<int> codes);
    // The payload bytes of the transfer under way so far, and where each
    // piece ended in them.
    const QByteArray& bytesSoFar() const { return data_; }
    const std::vector<qsizetype>& pieceEndsSoFar() const { return pieceEnds_; }
    // Where in them a message the server slipped in may start.
    const SlippedStarts& slippedStartsSoFar() const { return starts_; }

    // The current transfer, for the bar's owner and for tests.
    const QByteArray& StartDatHeader() const { return startDatHeader_; }
    qint64 AnnouncedLength() const { return announcedLength_; }
    qsizetype ChunkIndex() const { return qsizetype(pieceEnds_.size()); }
    qint64 RecvBytes() const { return recvBytes_; }
    // Payload bytes the header announced that have not arrived yet.
    qint64 stillExpected() const { return announcedLength_ - qint64(data_.size()); }

private:
    class DetachedView;

    bool header(const QByteArray& message, qsizetype byteCount);
    bool endDetection(QByteArrayView message);
    // Hands the transfer whose pieces have all been stored to the content
    // step, without the messages the server slipped into it (handed on after
    // it), and resets the receiver.
    void complete(int number);
    static bool checksItsLength(int number);
    // A transfer whose surplus no single set of slipped messages explains:
    // given up, and asked for again where its code allows.
    void unexplained(int number);
    void piece(QByteArrayView message, qsizetype byteCount, bool headerRead);
    // The bytes added to the transfer's.
    void keep(QByteArrayView bytes);
    void advanceBar();
    bool withinBudget(qsizetype more) const;
    // `stalled`: its rest may still come (else it brought more than it may).
    // `handedOn`: see framingGaveUp.
    void abandon(bool stalled, qsizetype handedOn = 0);
    void givenUp();
    void setArriving(bool arriving);
    void SensingTIM_Timer();

    ProtocolState& state_;
    SendLayer& sender_;
    MessageBoxes& boxes_;
    std::unique_ptr<DetachedView> detached_;
    TransferView* view_;

    QByteArray startDatHeader_;
    qint64 announcedLength_ = 0;
    std::chrono::steady_clock::time_point startedAt_;
    // When the last transfer given up began, until its end shows what it was.
    std::optional<std::chrono::steady_clock::time_point> abandonedAt_;
    // Per end code: how often in a row its content came too damaged to take
    // and was asked for again.
    static constexpr int kAskAgainLimit = 3;
    std::array<int, 29> askedAgainInARow_{};
    // Per end code: when the request that fetches it went out, until a
    // transfer of that code ends.
    std::array<std::optional<std::chrono::steady_clock::time_point>, 29> outstanding_{};
    qint64 recvBytes_ = 0;
    // The end codes of the end in doubt that comes next (endInDoubtAhead).
    std::vector<int> endInDoubt_;
    QByteArray data_;
    std::vector<qsizetype> pieceEnds_;
    // Counted as the pieces come: the end of a transfer of any size looks
    // for the messages slipped into it at these places only.
    SlippedStarts starts_;
};

} // namespace qev
