#include "protocol/BulkReceiver.h"

#include "platform/MessageBox.h"
#include "protocol/ProtocolState.h"
#include "protocol/SendLayer.h"

#include <QProgressBar>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qev {

namespace {

// The situation board's end code.
constexpr int kBoardCode = 2;
// A header's claim is not trusted with memory: beyond this, the buffer grows
// as the data actually arrives.
constexpr qsizetype kReserveLimit = qsizetype(8) << 20;

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

qsizetype transferEndIn(QByteArrayView read, qint64 stillExpected)
{
    if (stillExpected < 0 || read.size() - stillExpected <= kMarkerSize)
        return -1;
    const qsizetype end = qsizetype(stillExpected) + kMarkerSize;
    const QByteArrayView marker = read.sliced(end - kMarkerSize, kMarkerSize);
    if (endCodeNumber(marker) == 0)
        return -1;
    // The server sometimes doubles a marker; that is still this transfer's
    // end, read as it is when it comes alone, and what follows it is not.
    if (read.sliced(end).startsWith(marker))
        return read.size() == end + kMarkerSize ? -1 : end + kMarkerSize;
    return end;
}

QByteArrayView BulkContent::piece(qsizetype index) const
{
    const qsizetype begin = index == 0 ? 0 : pieceEnds[size_t(index - 1)];
    return QByteArrayView(payload).sliced(begin, pieceEnds[size_t(index)] - begin);
}

// ---- views -------------------------------------------------------------------

// The bar's numbers while no window is attached.
class BulkReceiver::DetachedView final : public TransferView {
public:
    int barMaximum() const override { return maximum_; }
    void setBarMaximum(int maximum) override { maximum_ = maximum; }
    void setBarValue(int value) override { value_ = value; }
    void setBarShown(bool shown) override { shown_ = shown; }
    bool barShown() const override { return shown_; }
    void autoScrollMainLog() override {}

private:
    int maximum_ = 100;
    int value_ = 0;
    bool shown_ = false;
};

ProgressBarTransferView::ProgressBarTransferView(QProgressBar* bar, std::function<void()> autoScroll)
    : bar_(bar)
    , autoScroll_(std::move(autoScroll))
{
}

int ProgressBarTransferView::barMaximum() const
{
    return bar_ ? bar_->maximum() : 0;
}

void ProgressBarTransferView::setBarMaximum(int maximum)
{
    if (bar_)
        bar_->setMaximum(maximum);
}

void ProgressBarTransferView::setBarValue(int value)
{
    if (!bar_)
        return;
    // The bar repaints at once by itself whenever the new value changes what
    // it shows (its text or its filled width); a repaint for every piece on
    // top of that costs a window flush per 1400 bytes and seconds per log.
    bar_->setValue(value);
}

void ProgressBarTransferView::setBarShown(bool shown)
{
    if (!bar_)
        return;
    bar_->setVisible(shown);
    if (shown)
        bar_->repaint();
}

bool ProgressBarTransferView::barShown() const
{
    return bar_ && !bar_->isHidden();
}

void ProgressBarTransferView::autoScrollMainLog()
{
    if (autoScroll_)
        autoScroll_();
}

namespace {

// Where a whole transfer (header, its announced bytes, its end marker) that
// ends `bytes` starts in them; -1 where none does.
qsizetype wholeTransferEnding(QByteArrayView bytes)
{
    for (qsizetype at = bytes.lastIndexOf(QByteArrayView("STARTDAT")); at >= 0;
         at = at > 0 ? bytes.lastIndexOf(QByteArrayView("STARTDAT"), at - 1) : -1) {
        const std::optional<BulkHeader> header = bulkHeaderAt(bytes.sliced(at));
        if (header && header->length == bytes.size() - at - header->size - kMarkerSize)
            return at;
    }
    return -1;
}

} // namespace

// ---- the receiver ----------------------------------------------------------

BulkReceiver::BulkReceiver(ProtocolState& state, SendLayer& sender, MessageBoxes& boxes, QObject* parent)
    : QObject(parent)
    , state_(state)
    , sender_(sender)
    , boxes_(boxes)
    , detached_(std::make_unique<DetachedView>())
    , view_(detached_.get())
{
    connect(&SensingTIM, &VbTimer::fired, this, &BulkReceiver::SensingTIM_Timer);
}

BulkReceiver::~BulkReceiver() = default;

void BulkReceiver::setView(TransferView* view)
{
    view_ = view ? view : detached_.get();
}

void BulkReceiver::dataArrival(const QByteArray& message, qsizetype byteCount)
{
    if (header(message, byteCount))
        return;
    if (endDetection(message))
        return;
    piece(message, byteCount, false);
}

void BulkReceiver::storePiece(const QByteArray& message, qsizetype byteCount)
{
    piece(message, byteCount, false);
}

void BulkReceiver::transferPiece(const QByteArray& message, qsizetype byteCount, bool ends)
{
    if (ends && endDetection(message))
        return;
    piece(message, byteCount, false);
}

// Step A. Returns true when the message was a header and nothing of it is
// left to handle.
bool BulkReceiver::header(const QByteArray& message, qsizetype byteCount)
{
    const std::optional<BulkHeader> found = bulkHeaderAt(message);
    if (!found)
        return false;

    state_.transfersAsked.begun();
    // A new header starts the transfer afresh; what came before is dropped.
    if (state_.DatREC)
        givenUp();
    // A transfer given up earlier has no end to come now: its place in the
    // stream has passed; nor has an end in doubt framed before this header.
    abandonedAt_.reset();
    endInDoubt_.clear();
    startDatHeader_ = message.first(found->size);
    startedAt_ = state_.answerClock.now();
    resetCounters();
    data_.reserve(std::min<qsizetype>(found->length, kReserveLimit));
    announcedLength_ = found->length;
    // The bar runs to 4 past the end of the header and payload, short of the
    // end marker, so it never quite fills.
    view_->setBarMaximum(clampToInt(announcedLength_ + startDatHeader_.size() + 4));
    view_->setBarShown(true);
    recvBytes_ = byteCount;
    advanceBar();
    state_.DatREC = true;
    setArriving(true);
    SensingTIM.setEnabled(false);
    SensingTIM.setEnabled(true);

    if (message.size() <= startDatHeader_.size())
        return true;
    // A whole transfer may fit in one read.
    const QByteArrayView rest = QByteArrayView(message).sliced(startDatHeader_.size());
    if (!endDetection(rest))
        piece(rest, byteCount, true);
    return true;
}

// Step B. Returns true when the message ended with an end marker.
bool BulkReceiver::endDetection(QByteArrayView message)
{
    if (message.size() < kMarkerSize)
        return false;
    const int number = endCodeNumber(message.last(kMarkerSize));
    if (number == 0)
        return false;

    const QByteArrayView endPiece = message.first(message.size() - kMarkerSize);
    if (!state_.DatREC) {
        // The end of a transfer that was given up (or whose header went
        // astray): what it answered is answered, though nothing of it is
        // kept. Its last reads are no whole view or file: the end replaces
        // nothing.
        const std::optional<std::chrono::steady_clock::time_point> lostAt = std::exchange(abandonedAt_, std::nullopt);
        if (lostAt)
            outstanding_[size_t(number - 1)].reset();
        if (lostAt && transferLost)
            transferLost(number, *lostAt);
        piece(message, message.size(), false);
        return true;
    }
    if (!withinBudget(endPiece.size())) {
        abandon(false);
        return true;
    }
    if (ChunkIndex() >= maxPieces)
        throw std::length_error("too many pieces in one transfer");
    keep(endPiece);
    pieceEnds_.push_back(data_.size());
    complete(number);
    return true;
}

void BulkReceiver::complete(int number)
{
    // The answer to a request for this content, whole or not.
    outstanding_[size_t(number - 1)].reset();
    const QByteArray marker = QByteArray("END").append(bulkEndCodes()[size_t(number - 1)].code);
    BulkContent content;
    content.endCode = marker.last(3);
    content.codeNumber = number;
    content.announcedLength = announcedLength_;
    content.startedAt = startedAt_;

    view_->setBarValue(0);
    view_->setBarShown(false);
    state_.DatREC = false;
    setArriving(false);

    // The content goes out of the receiver before anything can let events
    // run: a transfer that arrives inside the content step starts on an
    // empty receiver and never touches this one.
    content.payload = std::exchange(data_, QByteArray());
    content.pieceEnds = std::exchange(pieceEnds_, {});
    const SlippedStarts starts = std::exchange(starts_, {});
    recvBytes_ = 0;
    // Its bytes end at more than one marker that explains them: which
    // content they are, and which messages were slipped in, cannot be told.
    // The framing hands on what every reading holds; the rest is asked for.
    if (std::vector<int> codes = std::exchange(endInDoubt_, {}); !codes.empty()) {
        for (const int other : codes) {
            const QByteArrayView request = bulkEndCodes()[size_t(other - 1)].askAgain;
            if (other != number && !request.isEmpty())
                askAgain(request.toByteArray());
        }
        // A record file's step finds that its length is not what came, and
        // asks for it again itself.
        if (!checksItsLength(number))
            unexplained(number);
        else if (BulkContentIn)
            BulkContentIn(std::move(content));
        return;
    }
    qint64 surplus = content.payload.size() - announcedLength_;
    // A marker the server doubled: the first is no payload. The board's
    // content step cuts it off with the line end before it.
    bool doubledCut = false;
    if (surplus >= kMarkerSize && content.payload.endsWith(marker)) {
        surplus -= kMarkerSize;
        doubledCut = number != kBoardCode;
        if (number != kBoardCode) {
            content.payload.chop(kMarkerSize);
            for (qsizetype& end : content.pieceEnds)
                end = std::min(end, content.payload.size());
        }
    }
    std::vector<QByteArray> slipped;
    if (surplus > 0) {
        std::optional<SlippedTakeOut> taken = takeOutSlipped(content.payload, content.pieceEnds, surplus,
                                                             bulkEndCodes()[size_t(number - 1)].records, &starts);
        // With no explanation (or none found within the search's budget),
        // any whole message in the bytes may have been slipped in: none is
        // handled, and what each would have changed is asked for.
        std::vector<QByteArray> doubted =
            taken ? std::move(taken->doubted) : wholeMessagesIn(content.payload, &starts);
        bool toldLater = false;
        // No set of messages makes the transfer its length with this
        // marker: it may be one the file quotes, pushed past the length by
        // what the server slipped in, and the transfer's own marker may
        // still come. What follows is judged as its rest before it is read
        // as messages, so that the file's text behind the quote acts on
        // nothing; the transfer itself is not taken (below). Where it has
        // no explanation at all, what is in doubt is told once what follows
        // shows whether this marker was the end.
        if ((!taken || taken->nothingCertain) && framingEndInDoubt) {
            QByteArray got = content.payload + (doubledCut ? marker + marker : marker);
            std::vector<qsizetype> ends = content.pieceEnds;
            ends.push_back(got.size());
            // Doubts an explanation with this marker gives are told now.
            const bool judged = framingEndInDoubt(got, ends, announcedLength_ - qint64(got.size()),
                                                  taken ? std::vector<QByteArray>{} : doubted);
            toldLater = !taken && judged;
        }
        if (taken)
            slipped = std::move(taken->messages);
        if (!toldLater && !doubted.empty() && doubtedMessages)
            doubtedMessages(std::move(doubted));
        if (taken && taken->bytesKnown) {
            content.payload = std::move(taken->kept);
            content.pieceEnds = std::move(taken->pieceEnds);
        } else if (!checksItsLength(number)) {
            // Its bytes and the server's slipped messages cannot be told
            // apart: it is not stored damaged, and no word in it acts. The
            // messages, where they are certain, are handled all the same.
            if (!slipped.empty() && slippedMessages)
                slippedMessages(std::move(slipped));
            unexplained(number);
            return;
        }
    }
    // The slipped messages are queued in front of everything read after
    // the transfer before its content step runs: they are handled after the
    // step has taken the content, and before the messages that followed them
    // in the stream, even when the step lets events run.
    if (!slipped.empty() && slippedMessages)
        slippedMessages(std::move(slipped));
    askedAgainInARow_[size_t(number - 1)] = 0;
    if (BulkContentIn)
        BulkContentIn(std::move(content));
}

bool BulkReceiver::checksItsLength(int number)
{
    // The record files: their content step compares what came with the
    // announced length and asks again.
    return number >= 26 && number <= 28;
}

void BulkReceiver::unexplained(int number)
{
    givenUp();
    abandonedAt_.reset();
    if (transferLost)
        transferLost(number, startedAt_);
    // The same content again, rather than a damaged one: the server sends
    // the whole of it afresh. A server that sends it damaged each time (one
    // that counts its lengths wrong) is asked a few times, not for ever.
    const QByteArrayView request = bulkEndCodes()[size_t(number - 1)].askAgain;
    int& asked = askedAgainInARow_[size_t(number - 1)];
    if (!request.isEmpty() && asked < kAskAgainLimit && askAgain(request.toByteArray())) {
        // The request is still outstanding.
        ++asked;
        return;
    }
    asked = 0;
    state_.ReqPending = false;
    boxes_.beep();
}

bool BulkReceiver::askAgain(const QByteArray& request)
{
    const auto codes = bulkEndCodes();
    const auto code = std::find_if(codes.begin(), codes.end(),
                                   [&](const BulkEndCode& c) { return c.askAgain == request; });
    if (code != codes.end()) {
        const std::optional<std::chrono::steady_clock::time_point>& asked = outstanding_[size_t(code - codes.begin())];
        if (asked && state_.answerClock.now() - *asked < kAskedAgainFor)
            return true;
    }
    if (!sender_.sendRequest(request, RequestLine::Send))
        return false;
    // The sender tells the receiver of its requests where it is wired so;
    // this one is marked either way.
    requestSent(request);
    return true;
}

void BulkReceiver::requestSent(QByteArrayView keyword)
{
    const auto codes = bulkEndCodes();
    for (size_t i = 0; i < codes.size(); ++i)
        if (!codes[i].askAgain.isEmpty() && codes[i].askAgain == keyword)
            outstanding_[i] = state_.answerClock.now();
}

// Step C.
void BulkReceiver::piece(QByteArrayView message, qsizetype byteCount, bool headerRead)
{
    if (!state_.DatREC) {
        view_->autoScrollMainLog();
        view_->setBarShown(false);
        return;
    }
    SensingTIM.setEnabled(false);
    SensingTIM.setEnabled(true);
    setArriving(true);
    if (!withinBudget(message.size())) {
        abandon(false);
        return;
    }
    if (ChunkIndex() >= maxPieces)
        throw std::length_error("too many pieces in one transfer");
    if (!headerRead)
        recvBytes_ += byteCount;
    advanceBar();
    keep(message);
    pieceEnds_.push_back(data_.size());
    // A sender waiting for this transfer is timed from its last piece.
    sender_.restartTimeOutDetector();
}

void BulkReceiver::keep(QByteArrayView bytes)
{
    // Past what the header let us reserve, the buffer doubles through
    // reserve(), whose system call moves its pages; append would copy all
    // of it into new ones, a tenth of a second at 8 MB in one read.
    const qsizetype needed = data_.size() + bytes.size();
    if (needed > data_.capacity())
        data_.reserve(std::max(needed, 2 * data_.capacity()));
    data_.append(bytes);
    starts_.extend(data_);
}

void BulkReceiver::advanceBar()
{
    if (view_->barMaximum() > recvBytes_)
        view_->setBarValue(clampToInt(recvBytes_));
}

bool BulkReceiver::withinBudget(qsizetype more) const
{
    return qint64(data_.size()) + more <= announcedLength_ + kLengthSlack;
}

bool BulkReceiver::stalledTransferCheck()
{
    if (!state_.DatREC)
        return true;
    if (SensingTIM.enabled())
        return false;
    state_.ReqPending = false;
    view_->setBarValue(0);
    view_->setBarShown(false);
    if (framingGaveUp)
        framingGaveUp(data_, pieceEnds_, 0);
    resetCounters();
    state_.DatREC = false;
    givenUp();
    return true;
}

void BulkReceiver::resetCounters()
{
    data_ = QByteArray();
    pieceEnds_ = {};
    starts_.clear();
    recvBytes_ = 0;
}

// A transfer given up: the waiting sender times out by itself.
void BulkReceiver::abandon(bool stalled, qsizetype handedOn)
{
    boxes_.beep();
    state_.ReqPending = false;
    view_->setBarValue(0);
    view_->setBarShown(false);
    if (stalled && framingGaveUp)
        framingGaveUp(data_, pieceEnds_, handedOn);
    else if (!stalled && framingLetGo)
        framingLetGo();
    resetCounters();
    state_.DatREC = false;
    givenUp();
}

// The current transfer will not be taken: the request it answered is in
// doubt until its end (if it comes) shows which it was.
void BulkReceiver::givenUp()
{
    setArriving(false);
    abandonedAt_ = startedAt_;
    if (transferAbandoned)
        transferAbandoned(startedAt_);
}

// The answer clock stands while a transfer's pieces arrive.
void BulkReceiver::setArriving(bool arriving)
{
    state_.answerClock.setTransferArriving(arriving);
}

// Step D. The watchdog is not stopped when a transfer ends; the hidden bar
// tells it that nothing is stalled.
void BulkReceiver::SensingTIM_Timer()
{
    SensingTIM.setEnabled(false);
    // While an upload holds the link the transfer's pieces wait behind it:
    // that time is not the transfer's.
    if (state_.DatREC && linkHeld && linkHeld()) {
        SensingTIM.setEnabled(true);
        return;
    }
    // Nothing has arrived for a second: whatever is still to come, the
    // link is not busy with it.
    setArriving(false);
    if (!view_->barShown())
        return;
    // Bytes that end with an end marker before the announced length: the
    // server sent less than it announced, and that marker was the end.
    if (state_.DatREC && data_.size() >= kMarkerSize && !pieceEnds_.empty()) {
        if (const int number = endCodeNumber(QByteArrayView(data_).last(kMarkerSize)); number != 0) {
            // Unless the bytes end with a whole transfer of their own: the
            // server left this one and answered the next request (or
            // slipped that answer in, and this one's rest is still to
            // come). That answer is whole and is handled as such; what came
            // before it is a transfer given up, never part of that file.
            if (const qsizetype at = wholeTransferEnding(data_); at >= 0) {
                std::vector<QByteArray> next{data_.sliced(at)};
                data_.truncate(at);
                std::erase_if(pieceEnds_, [&](qsizetype end) { return end >= at; });
                pieceEnds_.push_back(at);
                abandon(true, next.front().size());
                if (slippedMessages)
                    slippedMessages(std::move(next));
                return;
            }
            data_.chop(kMarkerSize);
            for (qsizetype& end : pieceEnds_)
                end = std::min(end, data_.size());
            // The framing no longer waits for the rest of this transfer.
            if (framingLetGo)
                framingLetGo();
            complete(number);
            return;
        }
    }
    abandon(true);
}

void BulkReceiver::endInDoubtAhead(std::vector<int> codes)
{
    endInDoubt_ = std::move(codes);
}

void BulkReceiver::linkFreed()
{
    // The pieces held behind the upload come now: the second starts again.
    if (state_.DatREC && SensingTIM.enabled()) {
        SensingTIM.setEnabled(false);
        SensingTIM.setEnabled(true);
    }
}

} // namespace qev
