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
    const qsizetype size = nextMessageSize(pending, state_, progress, behind_);
    // The transfer's last bytes held back as a cut marker's start: should it
    // be given up now, they came before the stall.
    heldOfTransfer_ = size <= 0 && state_.receiving && pending.size() < kMarkerSize ? pending.size() : 0;
    if (size <= 0)
        return size;
    lastWasEnd_ = FramedKind(progress.kind) == FramedKind::TransferEnd;
    switch (FramedKind(progress.kind)) {
    case FramedKind::Header:
        if (const std::optional<BulkHeader> header = bulkHeaderAt(pending.first(size))) {
            state_ = {true, header->length};
            framedOfTransfer_ = 0;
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

void MessageFramer::letGo()
{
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
