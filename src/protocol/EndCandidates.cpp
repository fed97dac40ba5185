#include "protocol/EndCandidates.h"

#include "protocol/MessageFraming.h"
#include "protocol/SlippedMessages.h"
#include "protocol/WireForms.h"

#include <algorithm>
#include <map>

namespace qev {

namespace {

// Held bytes beyond this are decided on as they stand.
constexpr qsizetype kMaxHeld = qsizetype(8) << 20;
// A header: its tag, two digits and a length of at most as many digits.
constexpr qsizetype kLongestHeader = 8 + 2 + 99;

bool isLineEndByte(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// A message is its place and its size without the line ends and NULs behind
// it: an entry with more or fewer of them is the same entry.
std::pair<qsizetype, qsizetype> keyOf(qsizetype at, QByteArrayView message)
{
    qsizetype size = message.size();
    while (size > 0 && isLineEndByte(message[size - 1]))
        --size;
    return {at, size};
}

RecordFileShape recordsOf(int code)
{
    return code > 0 ? bulkEndCodes()[size_t(code - 1)].records : RecordFileShape{};
}

// Whether a message that tells its own end (a live entry, a whole transfer)
// of `size` stands at the start of `v`: framed as live traffic, it is the
// same message.
bool tellsItsEnd(QByteArrayView v, qsizetype size)
{
    std::vector<SlippedForm> forms;
    slippedFormsAt(v, forms);
    return std::any_of(forms.begin(), forms.end(), [&](const SlippedForm& form) {
        return form.selfDelimited && keyOf(0, v.first(form.size)) == keyOf(0, v.first(std::min(size, v.size())));
    });
}

} // namespace

std::optional<EndCandidates> EndCandidates::held(QByteArray bytes, std::vector<qsizetype> pieceEnds,
                                                 SlippedStarts starts, qint64 length, QByteArrayView marker,
                                                 qsizetype markerEnd, Clock::time_point now)
{
    const qint64 surplus = bytes.size() - length;
    if (surplus < 0 || marker.size() < kMarkerSize)
        return std::nullopt;
    // A quote of a marker lies inside the file, its own marker behind it:
    // the messages slipped in front of it took at least the surplus and the
    // marker's size.
    starts.extend(bytes);
    if (mostSlippedIn(bytes, pieceEnds, &starts) < surplus + kMarkerSize)
        return std::nullopt;
    const int code = endCodeNumber(marker.first(kMarkerSize));
    Reading first{0, markerEnd, code, {}, {}};
    if (surplus > 0) {
        std::optional<SlippedTakeOut> taken = takeOutSlipped(bytes, pieceEnds, surplus, recordsOf(code), &starts);
        // An end that explains nothing is judged as a rest (GivenUpRest).
        if (!taken || !taken->bytesKnown)
            return std::nullopt;
        for (size_t m = 0; m < taken->messages.size(); ++m)
            first.messages.emplace_back(taken->places[m], std::move(taken->messages[m]));
    }
    EndCandidates candidates;
    candidates.ahead_ = bytes.size();
    candidates.bytes_ = std::move(bytes);
    candidates.starts_ = std::move(starts);
    candidates.pieceEnds_ = std::move(pieceEnds);
    candidates.length_ = length;
    candidates.since_ = now;
    candidates.scanFrom_ = markerEnd;
    candidates.readings_.push_back(std::move(first));
    return candidates;
}

bool EndCandidates::judge(QByteArrayView held, QByteArrayView before, bool settled, Clock::time_point now)
{
    // The place in the held bytes past which no marker can stand: the
    // transfer brought no more than its length and the slack.
    qint64 last = length_ + kLengthSlack - ahead_;
    // Nor past a transfer's header: the next transfer starts there (asked
    // for, or slipped in whole), and the file's bytes end before it.
    if (headerAt_ < 0) {
        for (qsizetype at = held.indexOf(kStartTag, headerFrom_); at >= 0; at = held.indexOf(kStartTag, at + 1))
            if (transferHeaderAt(held.sliced(at)) > 0) {
                headerAt_ = at;
                break;
            }
        if (headerAt_ < 0)
            headerFrom_ = std::max(headerFrom_, held.size() - kLongestHeader);
    }
    if (headerAt_ >= 0)
        last = std::min<qint64>(last, headerAt_ - kMarkerSize);
    // Bytes right behind the first marker (past its line end) that start a
    // message are the server's next traffic: the file's own text would
    // quote the marker inside a line, not right before a message.
    qsizetype behindFirst = readings_.front().end;
    while (behindFirst < held.size() && isLineEndByte(held[behindFirst]))
        ++behindFirst;
    std::vector<SlippedForm> forms;
    if (behindFirst < held.size())
        slippedFormsAt(held.sliced(behindFirst), forms);
    if (!forms.empty()) {
        readings_.resize(1);
        held_ = held.first(end()).toByteArray();
        return true;
    }
    // One that has only begun there may still become such a message: until
    // its bytes tell, or the reads settle, no later marker decides the end,
    // however far the bytes behind it reach. Otherwise the end would depend
    // on whether the message came whole in one read.
    if (behindFirst < held.size() && slippedMessageCutAt(held.sliced(behindFirst)) && !settled
        && now - since_ < kHold && held.size() < kMaxHeld)
        return false;
    bool waiting = false;
    for (qsizetype from = scanFrom_; !exhausted_ && from < held.size();) {
        const EndMarker marker = endMarkerIn(held, from, before);
        if (marker.at < 0)
            break;
        if (marker.at > last) {
            exhausted_ = true;
            break;
        }
        qsizetype end = marker.end;
        // A marker whose copy, or a message behind it, may still come is
        // tried once its next bytes tell.
        if (end == EndMarker::kMayBeDoubled) {
            if (!(settled && marker.at + kMarkerSize == held.size())) {
                waiting = true;
                break;
            }
            end = marker.at + kMarkerSize;
        }
        // The held bytes join the transfer's where a later marker is tried
        // (the copy of a large transfer's bytes only then), each looked at
        // for slipped messages once.
        if (const qsizetype joinedSoFar = bytes_.size() - ahead_; marker.at > joinedSoFar) {
            bytes_.append(held.sliced(joinedSoFar, marker.at - joinedSoFar));
            starts_.extend(bytes_);
        }
        const QByteArrayView joined = QByteArrayView(bytes_).first(ahead_ + marker.at);
        std::vector<qsizetype> ends = pieceEnds_;
        ends.push_back(joined.size());
        const int code = endCodeNumber(held.sliced(marker.at, kMarkerSize));
        std::optional<SlippedTakeOut> taken =
            takeOutSlipped(joined, ends, joined.size() - length_, recordsOf(code), &starts_);
        if (taken) {
            Reading reading{marker.at, end, code, {}, std::move(taken->doubted)};
            for (size_t m = 0; m < taken->messages.size(); ++m)
                reading.messages.emplace_back(taken->places[m], std::move(taken->messages[m]));
            readings_.push_back(std::move(reading));
        }
        scanFrom_ = marker.at + 1;
        from = scanFrom_;
    }
    if (held.size() > last + 2 * kMarkerSize && !waiting)
        exhausted_ = true;
    if (!(settled || exhausted_ || now - since_ >= kHold || held.size() >= kMaxHeld))
        return false;
    held_ = held.first(end()).toByteArray();
    return true;
}

qsizetype EndCandidates::end() const
{
    return readings_.back().end;
}

std::vector<int> EndCandidates::codes() const
{
    std::vector<int> codes;
    for (const Reading& reading : readings_)
        if (std::find(codes.begin(), codes.end(), reading.code) == codes.end())
            codes.push_back(reading.code);
    return codes;
}

bool EndCandidates::everyReadingHolds(qsizetype at, const QByteArray& message) const
{
    const auto key = keyOf(at, message);
    return std::all_of(readings_.begin(), readings_.end(), [&](const Reading& reading) {
        const bool taken = std::any_of(reading.messages.begin(), reading.messages.end(),
                                       [&](const auto& m) { return keyOf(m.first, m.second) == key; });
        if (taken)
            return true;
        // Behind the end this reading takes, the message is live traffic,
        // framed as the same message where it tells its own end.
        const qsizetype behind = ahead_ + reading.end;
        return at >= behind && tellsItsEnd(QByteArrayView(held_).sliced(at - ahead_), message.size());
    });
}

std::vector<QByteArray> EndCandidates::certain() const
{
    std::vector<QByteArray> out;
    for (const auto& [at, message] : readings_.back().messages)
        if (everyReadingHolds(at, message))
            out.push_back(message);
    return out;
}

std::vector<QByteArray> EndCandidates::doubted() const
{
    std::map<std::pair<qsizetype, qsizetype>, QByteArray> byPlace;
    std::vector<QByteArray> unplaced;
    for (const Reading& reading : readings_) {
        for (const auto& [at, message] : reading.messages)
            if (!everyReadingHolds(at, message))
                byPlace.try_emplace(keyOf(at, message), message);
        unplaced.insert(unplaced.end(), reading.doubted.begin(), reading.doubted.end());
    }
    // Behind the first marker, what an earlier reading frames as live
    // traffic the last one holds as the file's bytes: the messages there
    // that no reading takes out.
    const auto takenAt = [&](qsizetype at) {
        for (const Reading& reading : readings_)
            for (const auto& [place, message] : reading.messages)
                if (place <= at && at < place + message.size())
                    return place + message.size();
        return qsizetype(-1);
    };
    std::vector<SlippedForm> forms;
    const qsizetype tailEnd = readings_.back().at;
    for (qsizetype i = readings_.front().end; i < tailEnd;) {
        const qsizetype at = ahead_ + i;
        if (const qsizetype past = takenAt(at); past > at) {
            i = past - ahead_;
            continue;
        }
        forms.clear();
        slippedFormsAt(QByteArrayView(held_).sliced(i, tailEnd - i), forms);
        const auto shortest = std::min_element(forms.begin(), forms.end(),
                                               [](const SlippedForm& a, const SlippedForm& b) { return a.size < b.size; });
        if (shortest == forms.end() || shortest->size <= 0) {
            ++i;
            continue;
        }
        const QByteArray message = held_.sliced(i, shortest->size);
        byPlace.try_emplace(keyOf(at, message), message);
        i += shortest->size;
    }
    std::vector<QByteArray> out;
    for (auto& [key, message] : byPlace)
        out.push_back(message);
    out.insert(out.end(), unplaced.begin(), unplaced.end());
    return out;
}

} // namespace qev
