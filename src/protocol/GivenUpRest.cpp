#include "protocol/GivenUpRest.h"

#include "protocol/BulkReceiver.h"
#include "protocol/MessageFraming.h"
#include "protocol/SlippedMessages.h"

#include <algorithm>

namespace qev {

namespace {

constexpr qsizetype kMarkerSize = 6;
// Bytes held beyond this are read as messages, whatever they are.
constexpr qsizetype kMaxHeld = qsizetype(8) << 20;

} // namespace

GivenUpRest::GivenUpRest(qint64 expected, QByteArray before)
    : expected_(std::max<qint64>(expected, 0))
    , before_(std::move(before))
{
}

GivenUpRest::Verdict GivenUpRest::judge(QByteArrayView held, bool settled, Clock::time_point now)
{
    if (held.isEmpty())
        return Verdict::Wait;
    if (!heldSince_)
        heldSince_ = now;
    if (readEnds_.empty() || held.size() > readEnds_.back())
        readEnds_.push_back(held.size());
    const qsizetype header = transferHeaderAt(held);
    // A transfer that starts with its own header is a new answer.
    if (header > 0)
        return Verdict::NotRest;
    if (header == 0 && expected_ < held.size()) {
        const EndMarker marker = endMarkerIn(held, qsizetype(expected_), before_);
        if (marker.end > 0)
            return split(held, marker.at, marker.end) ? Verdict::Rest : Verdict::NotRest;
        if (marker.end == EndMarker::kMayBeDoubled && settled && marker.at + kMarkerSize == held.size())
            return split(held, marker.at, marker.at + kMarkerSize) ? Verdict::Rest : Verdict::NotRest;
        // No marker where messages slipped in could have moved it to.
        if (marker.end == EndMarker::kNone && held.size() - expected_ > kMarkerSize + BulkReceiver::kLengthSlack)
            return Verdict::NotRest;
    }
    if (settled || now - *heldSince_ >= kHold || held.size() >= kMaxHeld)
        return Verdict::NotRest;
    return Verdict::Wait;
}

bool GivenUpRest::split(QByteArrayView held, qsizetype markerAt, qsizetype markerEnd)
{
    std::vector<qsizetype> places;
    std::vector<qsizetype> sizes;
    if (const qint64 surplus = markerAt - expected_; surplus > 0) {
        std::vector<qsizetype> pieceEnds;
        for (qsizetype end : readEnds_)
            if (end < markerAt)
                pieceEnds.push_back(end);
        pieceEnds.push_back(markerAt);
        const std::optional<SlippedTakeOut> taken = takeOutSlipped(held.first(markerAt), pieceEnds, surplus);
        if (!taken)
            return false;
        places = taken->places;
        for (const QByteArray& message : taken->messages)
            sizes.push_back(message.size());
    }
    std::deque<Part> parts;
    qsizetype from = 0;
    // The transfer's own bytes from `from` to `to`: none of them after a
    // slipped message starts a transfer.
    const auto own = [&](qsizetype to, FramedKind kind) {
        if (to <= from)
            return true;
        if (from > 0 && transferHeaderAt(held.sliced(from)) > 0)
            return false;
        parts.emplace_back(to - from, kind);
        return true;
    };
    for (size_t i = 0; i < places.size(); ++i) {
        if (!own(places[i], FramedKind::Piece))
            return false;
        parts.emplace_back(sizes[i], FramedKind::Message);
        from = places[i] + sizes[i];
    }
    if (!own(markerEnd, FramedKind::TransferEnd))
        return false;
    parts_ = std::move(parts);
    return true;
}

} // namespace qev
