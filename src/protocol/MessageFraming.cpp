#include "protocol/MessageFraming.h"

#include "protocol/WireForms.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qev {

namespace {

// The bytes of a message that waits for the rest of its form are held at
// most this long; beyond, the message is taken as far as it came.
constexpr qsizetype kMaxHeld = qsizetype(8) << 20;

// The forms of one shape, in the table's order.
constexpr size_t countShaped(FormShape shape)
{
    return size_t(std::count_if(kMessageForms.begin(), kMessageForms.end(),
                                [&](const MessageForm& form) { return form.shape == shape; }));
}

template <FormShape Shape>
constexpr auto formsShaped()
{
    std::array<const MessageForm*, countShaped(Shape)> forms{};
    size_t n = 0;
    for (const MessageForm& form : kMessageForms)
        if (form.shape == Shape)
            forms[n++] = &form;
    return forms;
}

// Messages whose end the station knows without reading any free text: the
// keyword alone, or the keyword and a field of a fixed size or of digits.
constexpr auto kClosedForms = formsShaped<FormShape::Closed>();

// Messages that carry free text.
constexpr auto kFreeTextForms = formsShaped<FormShape::FreeText>();

// Live log entries: the keyword, then one RTF group.
constexpr auto kLiveEntryForms = formsShaped<FormShape::LiveEntry>();
constexpr auto kLiveEntries = [] {
    std::array<QByteArrayView, kLiveEntryForms.size()> keywords{};
    for (size_t i = 0; i < keywords.size(); ++i)
        keywords[i] = kLiveEntryForms[i]->keyword;
    return keywords;
}();

// What a live entry's writers put behind its closing brace: at most a
// line break and a NUL.
constexpr qsizetype kMaxEntryLineEnd = 3;
// Free text the server sends (a name, a case number, an alert) is short;
// longer runs of bytes are no slipped message's.
constexpr qsizetype kMaxSlippedText = 255;
// What of a message behind free text tells that it starts there: a live
// entry's keyword and the start of its RTF, a header, a closed form.
constexpr qsizetype kLongestMessageStart = 128;

// Sizes below 0 mean: wait for more bytes.
constexpr qsizetype kWait = -1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `head` can still grow into `whole` (a proper prefix of it).
bool cutOf(QByteArrayView head, QByteArrayView whole, bool anyCase = false)
{
    if (head.isEmpty() || head.size() >= whole.size())
        return false;
    if (!anyCase)
        return whole.startsWith(head);
    return whole.first(head.size()).compare(head, Qt::CaseInsensitive) == 0;
}

// The size of the whole closed form `v` starts with (the longest, so that
// "FULL7" is not "FULL"), kWait when a form's field is cut by the end of `v`,
// or 0.
qsizetype closedFormAt(QByteArrayView v)
{
    qsizetype best = 0;
    bool cut = false;
    for (const MessageForm* form : kClosedForms) {
        const qsizetype size = closedFormSize(*form, v);
        cut = cut || size == kWait;
        best = std::max(best, size);
    }
    if (best > 0)
        return best;
    return cut ? kWait : 0;
}

// Whether `v` may still become the start of a keyword's message.
bool keywordCut(QByteArrayView v)
{
    if (cutOf(v, kStartTag))
        return true;
    return std::any_of(kMessageForms.begin(), kMessageForms.end(), [&](const MessageForm& form) {
        return cutOf(v, form.keyword, form.test == StepTest::StartsWithAnyCase);
    });
}

// The size of the keyword `v` starts with (the longest), or 0.
qsizetype keywordAt(QByteArrayView v)
{
    qsizetype found = 0;
    for (const MessageForm& form : kMessageForms) {
        if (form.test == StepTest::EndsWith || form.test == StepTest::RepeaterAccessWord
            || v.size() < form.keyword.size())
            continue;
        if (form.test == StepTest::StartsWithAnyCase
                ? v.first(form.keyword.size()).compare(form.keyword, Qt::CaseInsensitive) == 0
                : v.startsWith(form.keyword))
            found = std::max(found, form.keyword.size());
    }
    return found;
}

bool startsWithKeyword(QByteArrayView v) { return keywordAt(v) > 0; }

// The line ends and NULs at the start of `v`.
qsizetype lineEndsAt(QByteArrayView v)
{
    return std::find_if(v.begin(), v.end(), [](char c) { return c != '\r' && c != '\n' && c != '\0'; }) - v.begin();
}

// A live entry: its size, kWait while its group is open, 0 when `v` holds
// none (or one whose text is no RTF group: free text). The scan of its group
// goes on where `progress` left it: `scanned` bytes of the group looked at,
// at the nesting depth `carried`. The line end and NUL that the rich text
// control and some writers put behind the closing brace belong to the entry;
// what of them a read cut off comes as a LineEnd. An entry whose closing
// brace never came ends where the next document starts.
constexpr QByteArrayView kRtfStart = "{\\rtf";

qsizetype liveEntryAt(QByteArrayView v, FramingProgress& progress)
{
    for (QByteArrayView keyword : kLiveEntries) {
        if (!v.startsWith(keyword))
            continue;
        const QByteArrayView body = v.sliced(keyword.size());
        if (body.isEmpty())
            return kWait;
        if (body.front() != '{')
            return 0;
        qsizetype i = progress.scanned;
        qint64 depth = progress.carried;
        for (; i < body.size(); ++i) {
            const char c = body[i];
            if (c == '\\') {
                ++i; // a control symbol: "\{", "\}" and "\\" are text
            } else if (c == '{' && i > 0 && cutOf(body.sliced(i), kRtfStart)) {
                // Whether a document starts here waits for its next bytes.
                break;
            } else if (c == '{' && i > 0 && body.sliced(i).startsWith(kRtfStart)) {
                // No entry's text holds an unescaped document start: the
                // entry ended broken before it (its closing brace never
                // came), and the next message starts there, with its
                // keyword where one stands in front.
                for (QByteArrayView next : kLiveEntries)
                    if (i - next.size() > 0 && body.sliced(i - next.size(), next.size()) == next)
                        return keyword.size() + i - next.size();
                return keyword.size() + i;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return keyword.size() + i + 1 + std::min(lineEndsAt(body.sliced(i + 1)), kMaxEntryLineEnd);
            }
        }
        // Past the end when the read ended in a backslash: the next byte is text.
        progress = {i, depth, 0};
        return kWait;
    }
    return 0;
}

// The acknowledgements and the deadline: the closed forms that act whatever
// else goes on, and that a server's free text never ends with.
constexpr auto kEarlyForms = [] {
    constexpr size_t count = size_t(std::count_if(kMessageForms.begin(), kMessageForms.end(),
                                                  [](const MessageForm& form) { return form.early; }));
    std::array<const MessageForm*, count> forms{};
    size_t n = 0;
    for (const MessageForm& form : kMessageForms)
        if (form.early)
            forms[n++] = &form;
    return forms;
}();

// Where the acknowledgements and deadlines that `v` ends with begin (`v`'s
// size when it ends with none).
qsizetype earlyFormsBehind(QByteArrayView v)
{
    qsizetype end = v.size();
    for (bool found = true; found;) {
        found = false;
        for (const MessageForm* form : kEarlyForms) {
            const qsizetype size = form->keyword.size() + form->fieldSize;
            if (end < size)
                continue;
            const QByteArrayView at = v.sliced(end - size, size);
            const QByteArrayView field = at.sliced(form->keyword.size());
            if (at.startsWith(form->keyword) && std::all_of(field.begin(), field.end(), isDigit)) {
                end -= size;
                found = true;
                break;
            }
        }
    }
    return end;
}

qsizetype markerEnd(QByteArrayView v, qsizetype from, QByteArrayView before = {});
enum class SlippedStart { None, Whole, Cut };
SlippedStart slippedMessageAt(QByteArrayView v);

// Whether a header found inside free text or bytes no keyword claims starts
// a transfer: an end marker stands where it ends or further on (the server
// slipped messages in); or, while the station awaits a transfer, its bytes
// have not passed its length, or a message the server slipped in starts
// within it. A header nobody asked for that no marker ends is one the text
// quotes.
bool headerFits(QByteArrayView rest, bool transferAwaited)
{
    const std::optional<BulkHeader> header = bulkHeaderAt(rest);
    if (!header)
        return false;
    const QByteArrayView payload = rest.sliced(header->size);
    if (transferAwaited && payload.size() <= header->length)
        return true;
    if (markerEnd(payload, qsizetype(header->length)) != EndMarker::kNone)
        return true;
    if (!transferAwaited || payload.size() - header->length > kLengthSlack)
        return false;
    for (qsizetype at = 0; at <= qsizetype(header->length); ++at)
        if (slippedMessageAt(payload.sliced(at)) != SlippedStart::None)
            return true;
    return false;
}

// The first place from 1 on in `v` where a message starts that no text
// holds: a live entry (its keyword and the start of an RTF document, which
// the short messages' text does not hold), a header that fits, a notice
// that names a file, or a relay message between stations (which the
// stations write in lower case); `v`'s size when there is none.
qsizetype messageStartIn(QByteArrayView v, bool transferAwaited = true)
{
    qsizetype first = v.size();
    for (qsizetype at = v.indexOf(kRtfStart, 1); at > 0 && at < first; at = v.indexOf(kRtfStart, at + 1))
        for (QByteArrayView keyword : kLiveEntries)
            if (at > keyword.size() && v.sliced(at - keyword.size(), keyword.size()) == keyword) {
                first = at - keyword.size();
                break;
            }
    for (qsizetype at = v.indexOf(kStartTag, 1); at > 0 && at < first; at = v.indexOf(kStartTag, at + 1))
        if (headerFits(v.sliced(at), transferAwaited)) {
            first = at;
            break;
        }
    for (QByteArrayView notice : kTextEndingStarts)
        if (const qsizetype at = v.indexOf(notice, 1); at > 0 && at < first)
            first = at;
    // The relay's tag in any case.
    const auto relayAt = [&](qsizetype at) {
        return v.size() - at >= kRelayTag.size()
               && v.sliced(at, kRelayTag.size()).compare(kRelayTag, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype at = 1; at < first; ++at)
        if ((v[at] == 'q' || v[at] == 'Q') && relayAt(at)) {
            first = at;
            break;
        }
    return first;
}

// Text that runs up to the next message that no text holds, and without the
// acknowledgements and deadlines that stand right before it.
qsizetype textSize(QByteArrayView v, qsizetype end)
{
    const qsizetype text = earlyFormsBehind(v.first(end));
    return text > 0 ? text : end;
}

// Where in `v`, from `from` on, the first form starts that ends free text
// (see TextRole): a closed form, or the keyword of another free-text message;
// `v`'s size when none does.
qsizetype formEndingTextIn(QByteArrayView v, qsizetype from, bool uploadWaiting)
{
    qsizetype first = v.size();
    for (const MessageForm* form : kFreeTextForms) {
        if (form->role != TextRole::Code)
            continue;
        for (qsizetype at = v.indexOf(form->keyword, from); at >= 0 && at < first;
             at = v.indexOf(form->keyword, at + 1)) {
            const qsizetype behind = at + form->keyword.size();
            if (form->fieldSize != -1 || (behind < v.size() && isDigit(v[behind]))) {
                first = at;
                break;
            }
        }
    }
    for (const MessageForm* form : kClosedForms) {
        if (form->role == TextRole::Word || (form->role == TextRole::Acknowledgement && !uploadWaiting))
            continue;
        for (qsizetype at = v.indexOf(form->keyword, from); at >= 0 && at < first;
             at = v.indexOf(form->keyword, at + 1))
            if (closedFormAt(v.sliced(at)) > 0) {
                first = at;
                break;
            }
    }
    return first;
}

// Free text runs to the end of its bytes, or to what ends it sooner: a line
// break (CR or LF), a message joined behind it that no text holds, or a form
// that ends text (see TextRole). A relay message ends where its form does.
qsizetype freeTextSize(QByteArrayView v, bool uploadWaiting, bool transferAwaited = true)
{
    if (const qsizetype relay = relayMessageSize(v); relay > 0)
        return relay;
    if (std::any_of(kFreeTextForms.begin(), kFreeTextForms.end(),
                    [&](const MessageForm* form) { return form->announcesTransfer && v.startsWith(form->keyword); }))
        transferAwaited = true;
    const QByteArrayView text = v.first(messageStartIn(v, transferAwaited));
    const qsizetype keyword = std::clamp<qsizetype>(keywordAt(v), 1, text.size());
    const qsizetype lineEnd =
        std::find_if(text.begin() + keyword, text.end(), [](char c) { return c == '\r' || c == '\n'; })
        - text.begin();
    return formEndingTextIn(text.first(lineEnd), keyword, uploadWaiting);
}

// Whether all of `v` is the start of a longer closed form.
bool longerFormCut(QByteArrayView v)
{
    return std::any_of(kClosedForms.begin(), kClosedForms.end(),
                       [&](const MessageForm* form) { return cutOf(v, form->keyword); });
}

// Whether a header stands inside `text` (the start of `v`) whose transfer has
// brought more than it announced with no end marker yet: the server may have
// slipped messages into it, and its marker may still come to show that it is
// a transfer, not text. Until the reads settle, the text waits for it.
bool headerAwaitingMarkerIn(QByteArrayView text, QByteArrayView v)
{
    for (qsizetype at = text.indexOf(kStartTag, 1); at > 0; at = text.indexOf(kStartTag, at + 1)) {
        const std::optional<BulkHeader> header = bulkHeaderAt(v.sliced(at));
        if (!header)
            continue;
        const QByteArrayView payload = v.sliced(at + header->size);
        if (payload.size() > header->length && payload.size() - header->length <= kLengthSlack
            && markerEnd(payload, qsizetype(header->length)) == EndMarker::kNone)
            return true;
    }
    return false;
}

// Free text longer than this is taken at the read's end without waiting for
// more: the server's texts are short, and the wait looks at them again.
constexpr qsizetype kMaxWaitingText = 4096;

// Free text that runs to the end of the bytes may go on in the next read: it
// waits for it, and is then framed again on all the bytes it has, by the
// same rules as within one read. Where a read began tells nothing: the
// network cuts the server's writes anywhere, and a level word or an
// acknowledgement at a read's start is the same text as in the middle of
// one. Once no more bytes come for a while, the text is taken as it stands.
qsizetype freeTextOrWait(QByteArrayView v, const FramingState& state, bool settled)
{
    const qsizetype size = freeTextSize(v, state.uploadWaiting, state.transferAwaited);
    if (!settled && headerAwaitingMarkerIn(v.first(size), v))
        return kWait;
    if (size < v.size() || settled || v.size() > kMaxWaitingText)
        return size;
    return kWait;
}

// A whole transfer at the start of `v`: its size up to its end marker, or 0;
// `doubled` tells whether the marker comes twice.
qsizetype wholeTransferAt(QByteArrayView v, bool& doubled)
{
    const std::optional<BulkHeader> header = bulkHeaderAt(v);
    if (!header || v.size() - header->size < header->length + kMarkerSize)
        return 0;
    const qsizetype end = header->size + qsizetype(header->length) + kMarkerSize;
    const QByteArrayView marker = v.sliced(end - kMarkerSize, kMarkerSize);
    if (endCodeNumber(marker) == 0)
        return 0;
    doubled = v.sliced(end).startsWith(marker);
    return end;
}

// Whether the place `at` of `v` lies inside a whole transfer that `v` holds
// (one the server slipped into another): its marker ends nothing else.
bool insideWholeTransfer(QByteArrayView v, qsizetype at)
{
    for (qsizetype h = v.indexOf(kStartTag); h >= 0 && h < at; h = v.indexOf(kStartTag, h + 1)) {
        bool doubled = false;
        const qsizetype size = wholeTransferAt(v.sliced(h), doubled);
        if (size > 0 && at < h + size + (doubled ? kMarkerSize : 0))
            return true;
    }
    return false;
}

// Whether a slipped message starts at `v`, whole or cut by its end: an "END"
// of the transfer's own bytes with it ("END" and "NOCUP…") makes no end
// marker, where a marker's code and the next message spell no message.
SlippedStart slippedMessageAt(QByteArrayView v)
{
    std::vector<SlippedForm> forms;
    slippedFormsAt(v, forms);
    if (!forms.empty())
        return SlippedStart::Whole;
    FramingProgress fresh;
    return keywordCut(v) || liveEntryAt(v, fresh) == kWait ? SlippedStart::Cut : SlippedStart::None;
}

// Where the first end marker in `v` that starts at `from` or later stands, and
// where it ends (with the same marker again behind it, as the server
// sometimes doubles it). A marker inside a whole transfer the server slipped
// in ends nothing else; that transfer's header may stand in `before`, the
// bytes of the transfer under way framed ahead of `v`.
EndMarker markerIn(QByteArrayView v, qsizetype from, QByteArrayView before)
{
    QByteArray joined;
    if (!before.isEmpty()) {
        joined.reserve(before.size() + v.size());
        joined.append(before).append(v);
    }
    const QByteArrayView all = before.isEmpty() ? v : QByteArrayView(joined);
    const qsizetype offset = before.size();
    for (qsizetype at = all.indexOf("END", offset + from); at >= 0 && at + kMarkerSize <= all.size();
         at = all.indexOf("END", at + 1)) {
        const QByteArrayView marker = all.sliced(at, kMarkerSize);
        if (endCodeNumber(marker) == 0 || insideWholeTransfer(all, at))
            continue;
        const SlippedStart slipped = slippedMessageAt(all.sliced(at + 3));
        if (slipped == SlippedStart::Whole)
            continue;
        // Bytes behind the code that the rest may show to be a message: the
        // marker waits for it. A marker that ends the bytes is taken.
        if (slipped == SlippedStart::Cut && all.size() > at + kMarkerSize)
            return {at - offset, EndMarker::kMayBeDoubled};
        const qsizetype end = at + kMarkerSize;
        const QByteArrayView behind = all.sliced(end);
        if (behind.startsWith(marker))
            return {at - offset, end + kMarkerSize - offset};
        // The board's marker comes twice: one that ends the bytes waits for
        // its copy.
        if (behind.isEmpty() && marker == kBoardMarker)
            return {at - offset, EndMarker::kMayBeDoubled};
        if (!behind.isEmpty() && behind.size() < kMarkerSize && marker.startsWith(behind))
            return {at - offset, EndMarker::kMayBeDoubled};
        return {at - offset, end - offset};
    }
    return {};
}

// The end of that marker; -1 when there is none, -2 when what follows may be
// the doubled marker cut by the end of `v`.
qsizetype markerEnd(QByteArrayView v, qsizetype from, QByteArrayView before)
{
    return markerIn(v, from, before).end;
}

struct Framed {
    qsizetype size;
    FramedKind kind = FramedKind::Message;
};

// `v` up to an end marker its last bytes may be the start of (searched from
// `from` on): that marker waits for its rest. kWait when `v` is all marker.
qsizetype withoutCutMarker(QByteArrayView v, qsizetype from)
{
    for (qsizetype k = std::min<qsizetype>(kMarkerSize - 1, v.size() - from); k > 0; --k)
        if (endMarkerCut(v.last(k)))
            return v.size() > k ? v.size() - k : kWait;
    return v.size();
}

// A marker that waits for its copy with nothing behind it: once no more
// bytes come for a while, it is taken alone. One whose copy came cut waits
// for the rest of it.
bool endsTheBytes(QByteArrayView v, const EndMarker& marker)
{
    return marker.at + kMarkerSize == v.size();
}

// The part of a transfer under way that `v` holds. Within the announced
// length everything is payload; behind it the first end marker ends the
// transfer, and a marker cut by the read's end waits for its rest.
Framed transferPart(QByteArrayView v, qint64 stillExpected, QByteArrayView before, bool settled)
{
    if (stillExpected >= v.size())
        return {v.size(), FramedKind::Piece};
    const qsizetype from = qsizetype(std::max<qint64>(stillExpected, 0));
    const EndMarker marker = markerIn(v, from, before);
    if (marker.end == EndMarker::kMayBeDoubled)
        return settled && endsTheBytes(v, marker) ? Framed{marker.at + kMarkerSize, FramedKind::TransferEnd}
                                                  : Framed{kWait};
    const qsizetype end = marker.end;
    if (end > 0)
        return {end, FramedKind::TransferEnd};
    return {withoutCutMarker(v, from), FramedKind::Piece};
}

// Bytes no keyword claims: up to and with an end marker, or up to a message
// that no text holds.
qsizetype strayPart(QByteArrayView v, bool settled, const FramingState& state)
{
    const bool uploadWaiting = state.uploadWaiting;
    const EndMarker marker = markerIn(v, 0, {});
    if (marker.end == EndMarker::kMayBeDoubled && !(settled && endsTheBytes(v, marker)))
        return kWait;
    // Any marker that ends the bytes may be doubled: the next read tells.
    if (!settled && marker.at >= 0 && endsTheBytes(v, marker))
        return kWait;
    const qsizetype end = marker.end == EndMarker::kMayBeDoubled ? marker.at + kMarkerSize : marker.end;
    // What was held back as a cut marker and did not become one goes alone,
    // so that a message behind it is found; while all of it may still
    // become one, it waits.
    if (v.size() < kMarkerSize || endCodeNumber(v.first(kMarkerSize)) == 0) {
        qsizetype held = 0;
        while (held < std::min<qsizetype>(kMarkerSize - 1, v.size()) && endMarkerCut(v.first(held + 1)))
            ++held;
        if (held == v.size())
            return settled ? held : kWait;
        // A message that starts inside it ends it ("END" and "RHBU"); one
        // the end of the bytes may cut waits for them.
        for (qsizetype at = 1; at < held; ++at) {
            const QByteArrayView from = v.sliced(at);
            if (closedFormAt(from) > 0 || keywordAt(from) > 0 || transferHeaderAt(from) > 0) {
                held = at;
                break;
            }
            if (!settled && (closedFormAt(from) == kWait || keywordCut(from) || transferHeaderAt(from) == kWait))
                return kWait;
        }
        if (held > 0)
            return held;
    }
    // The bytes end where the next message starts, as free text does.
    const QByteArrayView searched = end > 0 ? v.first(end) : v;
    const qsizetype start =
        std::min(messageStartIn(searched, state.transferAwaited), formEndingTextIn(searched, 1, uploadWaiting));
    // A header whose marker may still come to show that it starts a
    // transfer: the bytes wait for it, as free text does.
    if (!settled && headerAwaitingMarkerIn(v.first(start), v))
        return kWait;
    if (start < searched.size())
        return textSize(v, start);
    if (end > 0)
        return end;
    // Bytes that run to the end of the bytes may go on in the next read: they
    // wait for it, or for the reads to settle, as free text does; a marker
    // cut by the end waits for its rest.
    const qsizetype uncut = withoutCutMarker(v, 0);
    if (!settled && v.size() <= kMaxWaitingText)
        return kWait;
    return uncut == v.size() ? textSize(v, uncut) : uncut;
}

Framed sizeOrWait(QByteArrayView v, const FramingState& state, FramingProgress& progress, QByteArrayView before)
{
    if (state.receiving)
        return transferPart(v, state.stillExpected, before, progress.settled);
    if (const qsizetype lineEnds = lineEndsAt(v); lineEnds > 0)
        return {lineEnds, FramedKind::LineEnd};
    if (const qsizetype header = transferHeaderAt(v); header != 0)
        return {header, FramedKind::Header};
    if (const qsizetype entry = liveEntryAt(v, progress); entry != 0)
        return {entry};
    // "FULL" of "FULL7", "Msg_Rec" of "Msg_Rec4096": the rest may come with
    // the next read.
    if (!progress.settled && longerFormCut(v))
        return {kWait};
    if (const qsizetype form = closedFormAt(v); form != 0)
        return {form};
    if (keywordCut(v))
        return {kWait};
    if (startsWithKeyword(v))
        return {freeTextOrWait(v, state, progress.settled)};
    return {strayPart(v, progress.settled, state)};
}

} // namespace

qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state, FramingProgress& progress,
                          QByteArrayView before)
{
    if (pending.isEmpty())
        return 0;
    const Framed framed = sizeOrWait(pending, state, progress, before);
    if (framed.size > 0) {
        progress.kind = int(framed.kind);
        return framed.size;
    }
    if (pending.size() < kMaxHeld)
        return 0;
    progress.kind = int(state.receiving ? FramedKind::Piece : FramedKind::Message);
    return pending.size();
}

qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state)
{
    FramingProgress fresh;
    return nextMessageSize(pending, state, fresh);
}

EndMarker endMarkerIn(QByteArrayView v, qsizetype from, QByteArrayView before)
{
    return markerIn(v, from, before);
}

bool insideTransferStillComing(QByteArrayView v, qsizetype at, QByteArrayView before, qint64 reach)
{
    QByteArray joined;
    if (!before.isEmpty()) {
        joined.reserve(before.size() + v.size());
        joined.append(before).append(v);
    }
    const QByteArrayView all = before.isEmpty() ? v : QByteArrayView(joined);
    const qsizetype place = before.size() + at;
    for (qsizetype h = all.indexOf(kStartTag); h >= 0 && h < place; h = all.indexOf(kStartTag, h + 1))
        if (const std::optional<BulkHeader> header = bulkHeaderAt(all.sliced(h)))
            if (const qint64 end = h + header->size + header->length + kMarkerSize - before.size();
                end > v.size() && end <= reach)
                return true;
    return false;
}

namespace {

// The keywords of the messages that carry free text, by first byte; and the
// closed forms, by first byte: so that a transfer's bytes are looked at a
// few times each, not once per form.
struct SlippedIndex {
    std::array<std::vector<const MessageForm*>, 256> forms;
    std::array<std::vector<QByteArrayView>, 256> textKeywords;
    std::array<bool, 256> mayStart{};
    // Every keyword a slipped message starts with, by first byte, and
    // whether it is told in any letter case: most bytes of a file start
    // none, and are passed over at the cost of a comparison.
    std::array<std::vector<std::pair<QByteArrayView, bool>>, 256> keywords;
    // The first two bytes of each of those keywords (in either case where
    // the keyword is told in any): a byte pair that starts none starts no
    // slipped message, told at the cost of one look-up. And the longest
    // keyword: whether one starts a place is told by that many bytes.
    std::array<bool, 1 << 16> pairs{};
    qsizetype longest = 0;

    SlippedIndex()
    {
        for (const MessageForm* form : kClosedForms) {
            add(forms, form->keyword, form);
            keywords[uchar(form->keyword[0])].emplace_back(form->keyword, false);
        }
        for (const MessageForm& form : kMessageForms) {
            if (form.shape != FormShape::FreeText && form.shape != FormShape::Relay)
                continue;
            add(textKeywords, form.keyword, form.keyword);
            const bool anyCase = form.test == StepTest::StartsWithAnyCase;
            keywords[uchar(form.keyword[0])].emplace_back(form.keyword, anyCase);
            if (anyCase) {
                const char first = form.keyword[0];
                const char other = first >= 'a' && first <= 'z' ? char(first - 32) : char(first + 32);
                textKeywords[uchar(other)].push_back(form.keyword);
                keywords[uchar(other)].emplace_back(form.keyword, true);
                mayStart[uchar(other)] = true;
            }
        }
        for (QByteArrayView keyword : kLiveEntries) {
            mayStart[uchar(keyword[0])] = true;
            keywords[uchar(keyword[0])].emplace_back(keyword, false);
        }
        mayStart[uchar(kStartTag[0])] = true;
        keywords[uchar(kStartTag[0])].emplace_back(kStartTag, false);
        for (size_t first = 0; first < keywords.size(); ++first)
            for (const auto& [keyword, anyCase] : keywords[first]) {
                Q_ASSERT(keyword.size() >= 2);
                longest = std::max(longest, keyword.size());
                pairs[pairOf(char(first), keyword[1])] = true;
                if (anyCase)
                    pairs[pairOf(char(first), otherCase(keyword[1]))] = true;
            }
    }

    static size_t pairOf(char a, char b) { return size_t(uchar(a)) << 8 | uchar(b); }
    static char otherCase(char c)
    {
        return c >= 'a' && c <= 'z' ? char(c - 32) : c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }


    template <typename T>
    void add(std::array<std::vector<T>, 256>& table, QByteArrayView keyword, T item)
    {
        table[uchar(keyword[0])].push_back(item);
        mayStart[uchar(keyword[0])] = true;
    }

    bool keywordAt(QByteArrayView v) const
    {
        for (const auto& [keyword, anyCase] : keywords[uchar(v[0])]) {
            if (v.size() < keyword.size())
                continue;
            const QByteArrayView head = v.first(keyword.size());
            if (anyCase ? head.compare(keyword, Qt::CaseInsensitive) == 0 : head == keyword)
                return true;
        }
        return false;
    }
};

const SlippedIndex& slippedIndex()
{
    static const SlippedIndex index;
    return index;
}

// The keyword of a message with free text at the start of `v`, or empty.
QByteArrayView textKeywordAt(QByteArrayView v)
{
    QByteArrayView found;
    for (QByteArrayView keyword : slippedIndex().textKeywords[uchar(v[0])])
        if (v.size() >= keyword.size() && keyword.size() > found.size()
            && v.first(keyword.size()).compare(keyword, keyword == "qevqevcom" ? Qt::CaseInsensitive
                                                                                : Qt::CaseSensitive)
                == 0)
            found = keyword;
    return found;
}

bool isLineEndByte(char c) { return c == '\r' || c == '\n' || c == '\0'; }

} // namespace

static_assert(kMaxAnnouncedLength + kLengthSlack + kMaxHeld < (qint64(1) << 32));

void slippedStartsIn(QByteArrayView bytes, qsizetype from, qsizetype to, std::vector<quint32>& places)
{
    const SlippedIndex& index = slippedIndex();
    // Each byte of a large transfer passes here: plain look-ups, no calls.
    const uchar* const data = reinterpret_cast<const uchar*>(bytes.data());
    const bool* const pairs = index.pairs.data();
    // Every keyword takes two bytes at least.
    to = std::min(to, bytes.size() - 1);
    for (qsizetype at = from; at < to; ++at)
        if (pairs[size_t(data[at]) << 8 | data[at + 1]] && index.keywordAt(bytes.sliced(at)))
            places.push_back(quint32(at));
}

qsizetype longestSlippedStart()
{
    return slippedIndex().longest;
}

void slippedFormsAt(QByteArrayView v, std::vector<SlippedForm>& forms)
{
    if (v.size() < 2 || !slippedIndex().pairs[SlippedIndex::pairOf(v[0], v[1])] || !slippedIndex().keywordAt(v))
        return;
    FramingProgress fresh;
    if (const qsizetype entry = liveEntryAt(v, fresh); entry > 0) {
        // Its line end may be its own or the transfer's next bytes; its
        // writers end it at the brace, with a line break, or with a line
        // break and a NUL.
        qsizetype group = entry;
        while (isLineEndByte(v[group - 1]))
            --group;
        forms.push_back({group, true});
        const QByteArrayView behind = v.sliced(group, entry - group);
        if (behind.startsWith("\r\n"))
            forms.push_back({group + 2, true});
        if (behind == QByteArrayView("\r\n\0", 3))
            forms.push_back({group + 3, true});
        return;
    }
    bool doubled = false;
    if (const qsizetype transfer = wholeTransferAt(v, doubled); transfer > 0) {
        forms.push_back({transfer, true});
        if (doubled)
            forms.push_back({transfer + kMarkerSize, true});
        return;
    }
    for (const MessageForm* form : slippedIndex().forms[uchar(v[0])]) {
        const qsizetype size = closedFormSize(*form, v);
        if (size <= 0)
            continue;
        if (form->fieldSize != -1) {
            forms.push_back({size, false});
            continue;
        }
        // A count may end before the digits that follow it.
        for (qsizetype digits = 1; form->keyword.size() + digits <= size && digits <= 10; ++digits)
            forms.push_back({form->keyword.size() + digits, false});
    }
    if (const QByteArrayView keyword = textKeywordAt(v); !keyword.isEmpty()) {
        // Free text ends anywhere before a control byte, and where the
        // framing would end it: at a message that no text holds.
        qsizetype limit = keyword.size();
        const qsizetype longest = std::min<qsizetype>(v.size(), keyword.size() + kMaxSlippedText);
        while (limit < longest && uchar(v[limit]) >= 0x20)
            ++limit;
        limit = std::min(limit, freeTextSize(v.first(std::min(v.size(), limit + kLongestMessageStart)), false));
        // A free-text message may say nothing (an empty alert); a relay
        // message without its code and address is none.
        const bool relay = kRelayTag.startsWith(keyword);
        for (qsizetype size = keyword.size() + (relay ? 1 : 0); size <= limit; ++size)
            forms.push_back({size, false, true});
        // Text that ends at a line break may have been written with it.
        if (!relay && v.sliced(limit).startsWith("\r\n"))
            forms.push_back({limit + 2, false, true});
    }
}

bool slippedMessageCutAt(QByteArrayView v)
{
    if (v.isEmpty())
        return false;
    std::vector<SlippedForm> forms;
    slippedFormsAt(v, forms);
    if (!forms.empty())
        return false;
    FramingProgress fresh;
    // A keyword alone may still get the field or text its form needs (the
    // relay tag its code and address).
    return keywordCut(v) || liveEntryAt(v, fresh) == kWait || closedFormAt(v) == kWait || keywordAt(v) == v.size();
}

std::vector<qsizetype> messagesFilling(QByteArrayView read)
{
    std::vector<qsizetype> sizes;
    for (qsizetype at = 0; at < read.size();) {
        const QByteArrayView v = read.sliced(at);
        FramingProgress fresh;
        qsizetype size = liveEntryAt(v, fresh);
        if (size <= 0) {
            bool doubled = false;
            size = wholeTransferAt(v, doubled);
            if (size > 0 && doubled)
                size += kMarkerSize;
        }
        if (size <= 0)
            size = closedFormAt(v);
        // A live keyword with no RTF group behind it is no entry the server
        // writes.
        const bool liveKeyword = std::any_of(kLiveEntries.begin(), kLiveEntries.end(),
                                             [&](QByteArrayView keyword) { return v.startsWith(keyword); });
        if (size <= 0 && !liveKeyword && startsWithKeyword(v))
            size = freeTextSize(v, false);
        if (size <= 0)
            return {};
        sizes.push_back(size);
        at += size;
    }
    return sizes;
}

} // namespace qev
