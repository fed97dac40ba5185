#include "protocol/GivenUpRest.h"

#include "protocol/MessageFraming.h"
#include "protocol/SlippedMessages.h"
#include "protocol/WireForms.h"

#include <algorithm>

namespace qev {

namespace {

// Bytes held beyond this are read as messages, whatever they are.
constexpr qsizetype kMaxHeld = qsizetype(8) << 20;

// Whether `v` starts as one of the server's live messages does (a keyword,
// whole or cut by the end of `v`): the server's next traffic may be there.
// A transfer's middle, or a header, does not.
bool startsAsLiveMessage(QByteArrayView v)
{
    return std::any_of(messageForms().begin(), messageForms().end(), [&](const MessageForm& form) {
        const QByteArrayView k = form.keyword;
        if (k.isEmpty())
            return false;
        if (form.test == StepTest::StartsWithAnyCase)
            return v.first(std::min(v.size(), k.size())).compare(k.first(std::min(v.size(), k.size())),
                                                                  Qt::CaseInsensitive)
                == 0;
        return v.startsWith(k) || (v.size() < k.size() && k.startsWith(v));
    });
}

} // namespace

GivenUpRest::GivenUpRest(qint64 expected, QByteArray before, QByteArray got, std::vector<qsizetype> gotEnds)
    : expected_(expected)
    , before_(std::move(before))
    , got_(std::move(got))
    , gotEnds_(std::move(gotEnds))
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
    // A rest can take longer than the hold to come: bytes that start as no
    // live message does are held on while more of them come, up to where
    // its marker may stand (below). The reads' settling ends any hold.
    if (!traffic_ && now - *heldSince_ >= kHold)
        traffic_ = startsAsLiveMessage(held);
    const bool timeUp = settled || (now - *heldSince_ >= kHold && *traffic_) || held.size() >= kMaxHeld;
    const qsizetype header = transferHeaderAt(held);
    if (header == -1)
        return timeUp ? Verdict::NotRest : Verdict::Wait;
    if (restEndsIn(held, settled))
        return Verdict::Rest;
    // A transfer that starts with its own header and ends where its length
    // says, which no marker makes the rest, is a new answer.
    if (header > 0) {
        const std::optional<BulkHeader> own = bulkHeaderAt(held);
        const qint64 end = header + own->length;
        if (held.size() >= end + kMarkerSize && endCodeNumber(held.sliced(qsizetype(end), kMarkerSize)) != 0)
            return Verdict::NotRest;
    }
    // A marker that does not make the bytes the rest may be one the rest
    // quotes: its own may still come, as far as the slack allows.
    // No marker where messages slipped in could have moved it to.
    if (held.size() - expected_ > kMarkerSize + kLengthSlack)
        return Verdict::NotRest;
    return timeUp ? Verdict::NotRest : Verdict::Wait;
}

bool GivenUpRest::restEndsIn(QByteArrayView held, bool settled)
{
    // Messages slipped in before the give-up may have brought more than the
    // whole transfer: its marker may then stand right at the start.
    for (qsizetype from = qsizetype(std::max<qint64>(expected_, 0)); from < held.size();) {
        const EndMarker marker = endMarkerIn(held, from, before_);
        if (marker.at < 0 || marker.at - expected_ > kLengthSlack)
            return false;
        if (marker.end > 0 && split(held, marker.at, marker.end))
            return true;
        if (marker.end == EndMarker::kMayBeDoubled) {
            // A marker whose copy may still come is tried once it cannot.
            if (!(settled && marker.at + kMarkerSize == held.size()))
                return false;
            if (split(held, marker.at, marker.at + kMarkerSize))
                return true;
        }
        from = marker.at + 1;
    }
    return false;
}

bool GivenUpRest::split(QByteArrayView held, qsizetype markerAt, qsizetype markerEnd)
{
    std::vector<qsizetype> places;
    std::vector<QByteArray> messages;
    std::vector<QByteArray> doubted;
    // Bytes of the transfer from before the give-up in front of `held`,
    // where they are known.
    const qsizetype offset = got_.size();
    if (const qint64 surplus = markerAt - expected_; surplus > 0) {
        QByteArray joined;
        joined.reserve(offset + markerAt);
        joined.append(got_).append(held.first(markerAt));
        std::vector<qsizetype> pieceEnds = gotEnds_;
        if (pieceEnds.empty() || pieceEnds.back() != offset)
            if (offset > 0)
                pieceEnds.push_back(offset);
        for (qsizetype end : readEnds_)
            if (end < markerAt)
                pieceEnds.push_back(offset + end);
        pieceEnds.push_back(offset + markerAt);
        const int code = endCodeNumber(held.sliced(markerAt, kMarkerSize));
        const RecordFileShape records = code > 0 ? bulkEndCodes()[size_t(code - 1)].records : RecordFileShape{};
        std::optional<SlippedTakeOut> taken = takeOutSlipped(joined, pieceEnds, surplus, records);
        if (!taken || taken->messages.empty())
            return false;
        places = std::move(taken->places);
        messages = std::move(taken->messages);
        doubted = std::move(taken->doubted);
    }
    std::deque<Part> parts;
    std::vector<QByteArray> earlier;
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
        const qsizetype at = places[i] - offset;
        const qsizetype size = messages[i].size();
        if (at < 0) {
            // Slipped in before the give-up: framed then as the transfer's
            // bytes, and handed on now. What of it came after the give-up
            // is framed as the transfer's bytes again, and acts on nothing.
            earlier.push_back(messages[i]);
            if (at + size > from) {
                parts.emplace_back(at + size - from, FramedKind::Piece);
                from = at + size;
            }
            continue;
        }
        if (!own(at, FramedKind::Piece))
            return false;
        parts.emplace_back(size, FramedKind::Message);
        from = at + size;
    }
    if (!own(markerEnd, FramedKind::TransferEnd))
        return false;
    parts_ = std::move(parts);
    earlier_ = std::move(earlier);
    doubted_ = std::move(doubted);
    return true;
}

std::vector<QByteArray> GivenUpRest::messagesInDoubt() const
{
    std::vector<QByteArray> found;
    std::vector<SlippedForm> forms;
    for (qsizetype at = 0; at < got_.size();) {
        forms.clear();
        slippedFormsAt(QByteArrayView(got_).sliced(at), forms);
        // A live entry tells its end; free text may end anywhere and is
        // taken up to its shortest end, which still names its form.
        const auto shortest = std::min_element(forms.begin(), forms.end(), [](const SlippedForm& a, const SlippedForm& b) {
            return a.size < b.size;
        });
        if (shortest == forms.end() || shortest->size <= 0) {
            ++at;
            continue;
        }
        found.push_back(got_.sliced(at, shortest->size));
        at += shortest->size;
    }
    return found;
}

} // namespace qev
