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

// Whether `message` is among `told` (the messages told in doubt on a quiet
// link): each told one matches once, and is taken out. The line end behind
// an entry may have been counted with it or not.
bool takeTold(std::vector<QByteArray>& told, const QByteArray& message)
{
    const auto bare = [](QByteArrayView m) {
        while (!m.isEmpty() && (m.back() == '\r' || m.back() == '\n' || m.back() == '\0'))
            m.chop(1);
        return m;
    };
    const auto it = std::find_if(told.begin(), told.end(), [&](const QByteArray& t) { return bare(t) == bare(message); });
    if (it == told.end())
        return false;
    told.erase(it);
    return true;
}

} // namespace

GivenUpRest::GivenUpRest(qint64 expected, QByteArray before, QByteArray got,
                         std::optional<std::vector<QByteArray>> doubtedIfEnded)
    : expected_(expected)
    , before_(std::move(before))
    , got_(std::move(got))
    , doubtedIfEnded_(std::move(doubtedIfEnded))
    , endedAt_(got_.size())
{
    // The give-up is a stall: the server's writes paused there.
    if (!got_.isEmpty())
        stallEnds_.push_back(got_.size());
}

void GivenUpRest::cameBeforeGiveUp(qsizetype size)
{
    // The stall came behind them.
    if (!stallEnds_.empty() && stallEnds_.back() == got_.size())
        stallEnds_.back() += size;
    else
        stallEnds_.push_back(got_.size() + size);
    ownHead_ = size;
}

GivenUpRest::Verdict GivenUpRest::judge(QByteArrayView held, bool settled, Clock::time_point now)
{
    waitingAsRest_ = false;
    waitingAsTraffic_ = false;
    // What came after the give-up: only that can be the server's next
    // traffic or answer.
    if (held.size() <= ownHead_)
        return Verdict::Wait;
    const QByteArrayView after = held.sliced(ownHead_);
    if (!heldSince_)
        heldSince_ = now;
    const bool traffic = startsAsLiveMessage(after);
    const bool grew = readEnds_.empty() || held.size() > readEnds_.back();
    // Bytes of the rest that stood still for as long as the watchdog lets a
    // transfer pause: the rest stalled again. What came before the pause is
    // the transfer's; what came after it is judged on its own.
    // Bytes that start with a header of their own and stall are a new
    // answer that stalled in turn: no marker showed them to be the rest.
    if (!traffic && !readEnds_.empty() && now - lastRead_ >= kStalled) {
        if (transferHeaderAt(after) > 0)
            return Verdict::NotRest;
        stalled_ = grew ? readEnds_.back() : held.size();
        stalledAt_ = now;
        return Verdict::Stalled;
    }
    if (grew) {
        readEnds_.push_back(held.size());
        lastRead_ = now;
    }
    // Live traffic waits no longer than the hold. A pause does not cut the
    // hold short: a rest may start as a live message does (a file quoting
    // "OKEALL") and pause before its marker, as its transfer did. A rest can
    // also take longer than the hold to come: bytes that start as no live
    // message does are held on, up to where its marker may stand (below) or
    // until they stall.
    const bool timeUp = held.size() >= kMaxHeld || (traffic && now - *heldSince_ >= kHold);
    const qsizetype header = transferHeaderAt(after);
    if (header == -1) {
        waitingAsRest_ = !timeUp;
        return timeUp ? Verdict::NotRest : Verdict::Wait;
    }
    // Held no longer than the hold for a marker's surroundings, nor past a
    // pause.
    waitedForBytes_ = false;
    const bool mayWaitForBytes = !settled && (!markerWaitSince_ || now - *markerWaitSince_ < kHold);
    if (restEndsIn(held, settled, mayWaitForBytes))
        return Verdict::Rest;
    if (waitedForBytes_ && !markerWaitSince_)
        markerWaitSince_ = now;
    // A transfer that starts with its own header and ends where its length
    // says, which no marker makes the rest, is a new answer.
    if (header > 0) {
        const std::optional<BulkHeader> own = bulkHeaderAt(after);
        const qint64 end = header + own->length;
        if (after.size() >= end + kMarkerSize && endCodeNumber(after.sliced(qsizetype(end), kMarkerSize)) != 0)
            return Verdict::NotRest;
    }
    // A marker that does not make the bytes the rest may be one the rest
    // quotes: its own may still come, as far as the slack allows.
    // No marker where messages slipped in could have moved it to.
    if (held.size() - expected_ > kMarkerSize + kLengthSlack)
        return Verdict::NotRest;
    if (timeUp)
        return Verdict::NotRest;
    waitingAsRest_ = !traffic;
    waitingAsTraffic_ = traffic;
    return Verdict::Wait;
}

qsizetype GivenUpRest::takeStalled(QByteArrayView held)
{
    const qsizetype size = std::exchange(stalled_, 0);
    const QByteArrayView came = held.first(size);
    // The reads it came in are pieces of the transfer, as those before the
    // give-up were: messages slipped between them are found where the rest's
    // marker shows them.
    got_.append(came);
    stallEnds_.push_back(got_.size());
    expected_ -= size;
    // A header among them whose transfer may still reach into what follows.
    before_.append(came);
    const qsizetype header = before_.lastIndexOf(kStartTag);
    if (header < 0 || before_.size() - header > kLengthSlack + 2 * kMarkerSize + 32)
        before_.clear();
    else
        before_.remove(0, header);
    heldSince_.reset();
    markerWaitSince_.reset();
    readEnds_.clear();
    quietSince_ = stalledAt_;
    ownHead_ = 0;
    return size;
}

std::optional<std::chrono::milliseconds> GivenUpRest::untilQuietDoubts(Clock::time_point now) const
{
    const bool allTold = toldUpTo_ == got_.size() && (toldEnded_ || !doubtedIfEnded_);
    if (!quietSince_ || !readEnds_.empty() || allTold)
        return std::nullopt;
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(kHold - (now - *quietSince_)),
                    std::chrono::milliseconds::zero());
}

std::vector<QByteArray> GivenUpRest::takeQuietDoubts(Clock::time_point now)
{
    const std::optional<std::chrono::milliseconds> due = untilQuietDoubts(now);
    if (!due || due->count() > 0)
        return {};
    std::vector<QByteArray> found = messagesInDoubt();
    toldUpTo_ = got_.size();
    toldEnded_ = true;
    told_.insert(told_.end(), found.begin(), found.end());
    return found;
}

std::chrono::milliseconds GivenUpRest::untilJudgedAgain(Clock::time_point now) const
{
    Clock::duration left;
    if (waitingAsRest_ && !readEnds_.empty())
        left = kStalled - (now - lastRead_);
    else if (waitingAsTraffic_ && heldSince_)
        left = kHold - (now - *heldSince_);
    else
        return std::chrono::milliseconds::zero();
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(1));
}

bool GivenUpRest::restEndsIn(QByteArrayView held, bool settled, bool mayWaitForBytes)
{
    // Messages slipped in before the give-up may have brought more than the
    // whole transfer: its marker may then stand right at the start.
    for (qsizetype from = qsizetype(std::max<qint64>(expected_, 0)); from < held.size();) {
        const EndMarker marker = endMarkerIn(held, from, before_);
        if (marker.at < 0 || marker.at - expected_ > kLengthSlack)
            return false;
        // A header in front of the marker whose transfer the bytes still to
        // come may show whole (one the server slipped in) makes the marker
        // that transfer's: it waits for those bytes, for a while.
        if (mayWaitForBytes
            && insideTransferStillComing(held, marker.at, before_, expected_ + kLengthSlack + 2 * kMarkerSize)) {
            waitedForBytes_ = true;
            return false;
        }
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
        // Where the reads cut the bytes is no evidence of where the server's
        // writes began: only where they stalled past the watchdog is.
        // A marker may start in bytes that came before a stall.
        std::vector<qsizetype> pieceEnds;
        for (const qsizetype end : stallEnds_)
            if (end < offset + markerAt)
                pieceEnds.push_back(end);
        pieceEnds.push_back(offset + markerAt);
        const int code = endCodeNumber(held.sliced(markerAt, kMarkerSize));
        const RecordFileShape records = code > 0 ? bulkEndCodes()[size_t(code - 1)].records : RecordFileShape{};
        std::optional<SlippedTakeOut> taken = takeOutSlipped(joined, pieceEnds, surplus, records);
        if (!taken || (taken->messages.empty() && !taken->nothingCertain))
            return false;
        // Free text taken out that holds a header (text running into a
        // transfer) may as well be live text and the next answer: both
        // readings hold, and the bytes are not taken for the rest. A live
        // entry or a whole transfer tells its own end.
        for (const auto* found : {&taken->messages, &taken->doubted})
            for (const QByteArray& message : *found)
                if (!message.startsWith(kStartTag) && !message.contains(kRtfStart))
                    for (qsizetype at = message.indexOf(kStartTag, 1); at > 0;
                         at = message.indexOf(kStartTag, at + 1))
                        if (bulkHeaderAt(QByteArrayView(message).sliced(at)))
                            return false;
        // Explanations that share no message still agree that the marker
        // ends the rest: its bytes are the transfer's, and what stood in
        // them is in doubt.
        if (taken->nothingCertain) {
            parts_ = {{markerEnd, FramedKind::TransferEnd}};
            earlier_.clear();
            doubted_ = std::move(taken->doubted);
            std::vector<QByteArray> told = told_;
            std::erase_if(doubted_, [&](const QByteArray& message) { return takeTold(told, message); });
            return true;
        }
        places = std::move(taken->places);
        messages = std::move(taken->messages);
        doubted = std::move(taken->doubted);
    }
    std::deque<Part> parts;
    std::vector<QByteArray> earlier;
    std::vector<QByteArray> told = told_;
    qsizetype from = 0;
    // The transfer's own bytes from `from` to `to`: none of them after a
    // slipped message (and the line ends that may be its) starts a transfer.
    const auto own = [&](qsizetype to, FramedKind kind) {
        if (to <= from)
            return true;
        qsizetype start = from;
        while (start < to && (held[start] == '\r' || held[start] == '\n' || held[start] == '\0'))
            ++start;
        if (from > 0 && transferHeaderAt(held.sliced(start)) > 0)
            return false;
        parts.emplace_back(to - from, kind);
        return true;
    };
    for (size_t i = 0; i < places.size(); ++i) {
        const qsizetype at = places[i] - offset;
        const qsizetype size = messages[i].size();
        if (at < 0) {
            // Slipped in before the give-up: framed then as the transfer's
            // bytes, and handed on now, unless it was told in doubt while
            // the link was quiet and what it changes was asked for then.
            // What of it came after the give-up is framed as the transfer's
            // bytes again, and acts on nothing.
            const MessageForm* form = messageFormOf(messages[i]);
            if (!form || form->recovery == Recovery::None || !takeTold(told, messages[i]))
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
    std::erase_if(doubted_, [&](const QByteArray& message) { return takeTold(told, message); });
    return true;
}

std::vector<QByteArray> GivenUpRest::messagesInDoubt() const
{
    // What was told while the link was quiet is not told again.
    std::vector<QByteArray> found;
    qsizetype from = toldUpTo_;
    if (doubtedIfEnded_) {
        // The transfer ended where its marker stood: what its bytes left in
        // doubt was told, and so are the whole messages in what came behind
        // it.
        if (!toldEnded_)
            found = *doubtedIfEnded_;
        from = std::max(from, endedAt_);
    }
    for (QByteArray& message : wholeMessagesIn(QByteArrayView(got_).sliced(from)))
        found.push_back(std::move(message));
    return found;
}

} // namespace qev
