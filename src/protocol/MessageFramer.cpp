#include "protocol/MessageFramer.h"

#include "protocol/WireForms.h"

#include <algorithm>

namespace qev {

qsizetype MessageFramer::next(QByteArrayView pending, FramingProgress& progress)
{
    if (!planned_.empty()) {
        const auto [size, kind] = planned_.front();
        if (pending.size() < size)
            return 0;
        planned_.pop_front();
        progress.kind = int(kind);
        lastWasEnd_ = kind == FramedKind::TransferEnd;
        return size;
    }
    if (rest_) {
        const GivenUpRest::Clock::time_point now = this->now();
        const GivenUpRest::Verdict verdict = rest_->judge(pending, progress.settled, now);
        if (verdict == GivenUpRest::Verdict::Wait) {
            // Held as the rest's across a pause, or as live traffic: looked
            // at again once they would have stalled or their hold is over,
            // even when no read comes.
            progress.recheckMs = int(rest_->untilJudgedAgain(now).count());
            return 0;
        }
        if (verdict == GivenUpRest::Verdict::Stalled) {
            progress.kind = int(FramedKind::Piece);
            lastWasEnd_ = false;
            return rest_->takeStalled(pending);
        }
        std::vector<QByteArray> inDoubt;
        if (verdict == GivenUpRest::Verdict::Rest) {
            planned_ = rest_->takeParts();
            if (std::vector<QByteArray> earlier = rest_->takeEarlier(); !earlier.empty() && slippedBeforeGiveUp)
                slippedBeforeGiveUp(std::move(earlier));
            inDoubt = rest_->takeDoubted();
        } else {
            // What came before the give-up is the transfer's, not traffic.
            if (const qsizetype own = rest_->ownHead(); own > 0)
                planned_ = {{own, FramedKind::Piece}};
            if (doubted)
                inDoubt = rest_->messagesInDoubt();
        }
        if (!inDoubt.empty() && doubted)
            doubted(std::move(inDoubt));
        rest_.reset();
        dropBehind();
        if (!planned_.empty())
            return next(pending, progress);
        // Framed as messages from the start, as they stand once settled.
        progress = FramingProgress{.settled = progress.settled};
    }
    state_.uploadWaiting = uploadWaiting && uploadWaiting();
    state_.transferAwaited = !transferAwaited || transferAwaited();
    qsizetype size = nextMessageSize(pending, state_, progress, behind_);
    // The transfer's last bytes held back as a cut marker's start: should it
    // be given up now, they came before the stall.
    heldOfTransfer_ = size <= 0 && state_.receiving && pending.size() < kMarkerSize ? pending.size() : 0;
    if (size <= 0)
        return size;
    if (FramedKind(progress.kind) == FramedKind::TransferEnd && state_.receiving) {
        size = endOrHeld(pending, size, progress);
        if (size <= 0)
            return size;
    }
    lastWasEnd_ = FramedKind(progress.kind) == FramedKind::TransferEnd;
    switch (FramedKind(progress.kind)) {
    case FramedKind::Header:
        if (const std::optional<BulkHeader> header = bulkHeaderAt(pending.first(size))) {
            state_ = {true, header->length};
            framedOfTransfer_ = 0;
            announced_ = header->length;
            heldEnd_.reset();
            dropBehind();
        }
        break;
    case FramedKind::Piece:
        state_.stillExpected -= size;
        framedOfTransfer_ += size;
        keepBehind(pending.first(size));
        break;
    case FramedKind::TransferEnd:
        state_ = {};
        dropBehind();
        break;
    case FramedKind::Message:
    case FramedKind::LineEnd: break;
    }
    return size;
}

qsizetype MessageFramer::endOrHeld(QByteArrayView pending, qsizetype size, FramingProgress& progress)
{
    const GivenUpRest::Clock::time_point now = this->now();
    if (!heldEnd_) {
        const EndMarker marker = endMarkerIn(pending, qsizetype(std::max<qint64>(state_.stillExpected, 0)), behind_);
        if (!transferBytes || marker.at < 0 || marker.at >= size)
            return size;
        TransferBytes got = transferBytes();
        // Pieces not handled yet (held behind an upload, say): what the
        // receiver holds is not all the transfer's bytes, and the first
        // marker ends it.
        if (got.bytes.size() != framedOfTransfer_)
            return size;
        // Where no message may start, none was slipped in to push a quoted
        // marker along: the first ends the transfer. Told from the places
        // counted as its bytes came, at the cost of a small transfer's end.
        if (!got.starts.anyIn(got.bytes, pending.first(marker.at)))
            return size;
        // Its bytes in front of the marker are the transfer's however it
        // ends. They go to the receiver first, so that its bytes are looked
        // at as they stand there, not copied.
        if (marker.at > 0) {
            progress.kind = int(FramedKind::Piece);
            return marker.at;
        }
        if (got.pieceEnds.empty() || got.pieceEnds.back() != got.bytes.size())
            got.pieceEnds.push_back(got.bytes.size());
        heldEnd_ = EndCandidates::held(std::move(got.bytes), std::move(got.pieceEnds), std::move(got.starts),
                                       announced_, pending, size, now);
        if (!heldEnd_)
            return size;
    }
    if (!heldEnd_->judge(pending, behind_, progress.settled, now))
        return 0;
    const EndCandidates decided = std::move(*heldEnd_);
    heldEnd_.reset();
    if (decided.inDoubt()) {
        if (endInDoubtAhead)
            endInDoubtAhead(decided.codes());
        if (std::vector<QByteArray> doubtedMessages = decided.doubted(); !doubtedMessages.empty() && doubted)
            doubted(std::move(doubtedMessages));
        if (std::vector<QByteArray> certain = decided.certain(); !certain.empty() && slippedIntoEndInDoubt)
            slippedIntoEndInDoubt(std::move(certain));
    }
    progress.kind = int(FramedKind::TransferEnd);
    return decided.end();
}

void MessageFramer::letGo()
{
    heldEnd_.reset();
    state_ = {};
    heldOfTransfer_ = 0;
    rest_.reset();
    planned_.clear();
    dropBehind();
}

void MessageFramer::giveUp(QByteArray got, std::vector<qsizetype> /*gotEnds*/, qsizetype handedOn)
{
    if (!state_.receiving || rest_ || !planned_.empty()) {
        letGo();
        return;
    }
    // A message handed on was framed as the transfer's bytes: it is not.
    const qint64 expected = state_.stillExpected + handedOn;
    QByteArray before = std::exchange(behind_, {});
    const qsizetype held = heldOfTransfer_;
    letGo();
    // Bytes that are not all the framing counted (some still held behind an
    // upload, say) tell nothing of where the rest's marker stands.
    if (got.size() + handedOn != framedOfTransfer_)
        got.clear();
    rest_.emplace(expected, std::move(before), std::move(got));
    rest_->quietSince(now());
    if (held > 0)
        rest_->cameBeforeGiveUp(held);
}

bool MessageFramer::endInDoubt(QByteArray got, std::vector<qsizetype> /*gotEnds*/, qint64 expected,
                               std::vector<QByteArray> doubtedIfEnded)
{
    if (!lastWasEnd_ || state_.receiving || rest_ || !planned_.empty())
        return false;
    lastWasEnd_ = false;
    rest_.emplace(expected, QByteArray(), std::move(got), std::move(doubtedIfEnded));
    rest_->quietSince(now());
    return true;
}

std::optional<std::chrono::milliseconds> MessageFramer::doubtsDueIn() const
{
    if (!rest_ || !planned_.empty())
        return std::nullopt;
    return rest_->untilQuietDoubts(now());
}

void MessageFramer::nothingCame()
{
    if (!rest_ || !planned_.empty())
        return;
    std::vector<QByteArray> inDoubt = rest_->takeQuietDoubts(now());
    if (!inDoubt.empty() && doubted)
        doubted(std::move(inDoubt));
}

GivenUpRest::Clock::time_point MessageFramer::now() const
{
    return clock ? clock() : GivenUpRest::Clock::now();
}

void MessageFramer::dropBehind()
{
    behind_.clear();
    behindScanned_ = 0;
    openHeaders_.clear();
}

void MessageFramer::keepBehind(QByteArrayView framed)
{
    behind_.append(framed);
    // Headers are looked at once each, when their bytes are all there.
    qsizetype scanned = behind_.size();
    for (qsizetype at = behind_.indexOf(kStartTag, behindScanned_); at >= 0;
         at = behind_.indexOf(kStartTag, at + 1)) {
        const qsizetype size = transferHeaderAt(QByteArrayView(behind_).sliced(at));
        if (size == -1) {
            scanned = at;
            break;
        }
        const std::optional<BulkHeader> header = bulkHeaderAt(QByteArrayView(behind_).sliced(at));
        // A transfer longer than the slack the receiver allows a transfer
        // would have ended this one anyway.
        if (size > 0 && header && header->length <= kLengthSlack)
            openHeaders_.emplace_back(at, at + size + qsizetype(header->length) + 2 * kMarkerSize);
    }
    // A header's tag cut by the end of the bytes.
    if (scanned == behind_.size())
        for (qsizetype k = std::min<qsizetype>(kStartTag.size() - 1, behind_.size()); k > 0; --k)
            if (kStartTag.startsWith(QByteArrayView(behind_).last(k))) {
                scanned = behind_.size() - k;
                break;
            }
    std::erase_if(openHeaders_, [&](const auto& h) { return h.second <= behind_.size(); });
    const qsizetype keepFrom = openHeaders_.empty() ? scanned : std::min(openHeaders_.front().first, scanned);
    behind_.remove(0, keepFrom);
    for (auto& [start, end] : openHeaders_) {
        start -= keepFrom;
        end -= keepFrom;
    }
    behindScanned_ = scanned - keepFrom;
}

} // namespace qev
