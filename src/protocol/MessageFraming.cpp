#include "protocol/MessageFraming.h"

#include "protocol/BulkReceiver.h"
#include "protocol/Dispatcher.h"
#include "protocol/ProtocolState.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qev {

namespace {

constexpr QByteArrayView kStartTag = "STARTDAT";
constexpr qsizetype kMarkerSize = 6;
// The bytes of a message that waits for the rest of its form are held at
// most this long; beyond, the message is taken as far as it came.
constexpr qsizetype kMaxHeld = qsizetype(8) << 20;

// Messages whose end the station knows without reading any free text: the
// keyword alone, or the keyword and a field of a fixed size or of digits.
struct ClosedForm {
    QByteArrayView keyword;
    // Characters behind the keyword: -1 for one or more digits.
    int fieldSize;
    // The field's characters are hexadecimal digits (upper case).
    bool hexField = false;
};

constexpr std::array kClosedForms{
    ClosedForm{"Msg_Rec4096", 0},     ClosedForm{"SuckOnThat!", 0},      ClosedForm{"Msg_Rec", 0},
    ClosedForm{"TIMEOUT", 0},         ClosedForm{"GiddyUp", 0},          ClosedForm{"CDTIME", 7},
    ClosedForm{"GotFILE", 0},         ClosedForm{"AttachmentSaved", 0},  ClosedForm{"BADCRC", 0},
    ClosedForm{"MRFSaved", 0},        ClosedForm{"KILLDENIED", 0},       ClosedForm{"RHBU", 0},
    ClosedForm{"VCClosedUp", 0},      ClosedForm{"SyncComplete", 0},     ClosedForm{"TEXT_RE_UP_ALL", 0},
    ClosedForm{"DATA", 3, true},      ClosedForm{"EATRR", 0},            ClosedForm{"SSTxing", 0},
    ClosedForm{"SSRxing", 0},         ClosedForm{"RecordingSTAT", 1},    ClosedForm{"VCDenied", 0},
    ClosedForm{"VCACCEPTED", 0},      ClosedForm{"StartVoiceChat", 0},   ClosedForm{"AttachmentUpdate", 0},
    ClosedForm{"REFLST", 0},          ClosedForm{"OLDVER", 0},           ClosedForm{kVersionAnswer, 0},
    ClosedForm{"ComGud", 0},          ClosedForm{"NPPDone", 0},          ClosedForm{"YESNOC", 0},
    ClosedForm{"NONOC", 0},           ClosedForm{"TERMINATE", 0},        ClosedForm{"AREEDITING", 0},
    ClosedForm{"PERMCHNG", 1},        ClosedForm{"1FULL7", 0},           ClosedForm{"1FULL", 0},
    ClosedForm{"1PARTIAL", 0},        ClosedForm{"newline", 0},          ClosedForm{"ClearLogScreen", -1},
    ClosedForm{"ClearNPPScreen", -1}, ClosedForm{"FULL7", 0},            ClosedForm{"FULL", 0},
    ClosedForm{"PARTIAL", 0},         ClosedForm{"DENIED", 0},           ClosedForm{"NPPUP", 0},
    ClosedForm{"NEALL", 0},           ClosedForm{"OKEALL", 0},
};

// Live log entries: the keyword, then one RTF group.
constexpr std::array<QByteArrayView, 3> kLiveEntries{"LGUP", "NOCUP", "ADDUP"};

// Sizes below 0 mean: wait for more bytes.
constexpr qsizetype kWait = -1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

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
    for (const ClosedForm& form : kClosedForms) {
        if (!v.startsWith(form.keyword))
            continue;
        const QByteArrayView rest = v.sliced(form.keyword.size());
        qsizetype size = 0;
        if (form.fieldSize == 0) {
            size = form.keyword.size();
        } else if (form.fieldSize == -1) {
            const qsizetype digits = std::find_if_not(rest.begin(), rest.end(), isDigit) - rest.begin();
            if (rest.isEmpty())
                cut = true;
            // Digits up to the read's end: the number ends with the read.
            size = digits == 0 ? 0 : form.keyword.size() + digits;
        } else {
            const qsizetype have = std::min<qsizetype>(rest.size(), form.fieldSize);
            const QByteArrayView field = rest.first(have);
            const bool fits = std::all_of(field.begin(), field.end(), form.hexField ? isHexDigit : isDigit);
            if (fits && have < form.fieldSize)
                cut = true;
            else if (fits)
                size = form.keyword.size() + form.fieldSize;
        }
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
    for (const ClosedForm& form : kClosedForms)
        if (cutOf(v, form.keyword))
            return true;
    for (const Dispatcher::Step& step : Dispatcher::steps())
        if (cutOf(v, step.keyword, step.test == StepTest::StartsWithAnyCase))
            return true;
    return false;
}

bool startsWithKeyword(QByteArrayView v)
{
    for (const Dispatcher::Step& step : Dispatcher::steps()) {
        if (step.keyword.isEmpty() || step.test == StepTest::EndsWith || v.size() < step.keyword.size())
            continue;
        if (step.test == StepTest::StartsWithAnyCase
                ? v.first(step.keyword.size()).compare(step.keyword, Qt::CaseInsensitive) == 0
                : v.startsWith(step.keyword))
            return true;
    }
    return false;
}

// A live entry: its size, kWait while its group is open, 0 when `v` holds
// none (or one whose text is no RTF group: free text). The scan of its group
// goes on where `progress` left it: `scanned` bytes of the group looked at,
// at the nesting depth `carried`.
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
            if (c == '\\')
                ++i; // a control symbol: "\{", "\}" and "\\" are text
            else if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                return keyword.size() + i + 1;
        }
        // Past the end when the read ended in a backslash: the next byte is text.
        progress = {i, depth};
        return kWait;
    }
    return 0;
}

// Free text runs to the end of its read, or to a live entry the read joined
// behind it: the keyword of one followed by the start of an RTF document,
// which the short messages' text does not hold (the general alert takes its
// text only up to such an entry).
qsizetype freeTextSize(QByteArrayView v)
{
    constexpr QByteArrayView kRtfStart = "{\\rtf";
    for (qsizetype at = v.indexOf(kRtfStart, 1); at > 0; at = v.indexOf(kRtfStart, at + 1))
        for (QByteArrayView keyword : kLiveEntries)
            if (at > keyword.size() && v.sliced(at - keyword.size(), keyword.size()) == keyword)
                return at - keyword.size();
    return v.size();
}

// A transfer header at the start of `v`: its size, kWait while it is cut, or 0.
qsizetype headerAt(QByteArrayView v)
{
    if (cutOf(v, kStartTag))
        return kWait;
    if (!v.startsWith(kStartTag))
        return 0;
    if (const std::optional<BulkHeader> header = bulkHeaderAt(v))
        return header->size;
    // Cut inside its digits?
    const QByteArrayView digits = v.sliced(kStartTag.size());
    if (!std::all_of(digits.begin(), digits.end(), isDigit))
        return 0;
    if (digits.size() < 2)
        return kWait;
    const int width = (digits[0] - '0') * 10 + (digits[1] - '0');
    return width >= 1 && digits.size() < 2 + width ? kWait : 0;
}

// Whether `tail` (1 to 5 bytes) may be the start of an end marker.
bool markerCut(QByteArrayView tail)
{
    if (!QByteArrayView("END").startsWith(tail.first(std::min<qsizetype>(3, tail.size()))))
        return false;
    if (tail.size() <= 3)
        return true;
    const QByteArrayView code = tail.sliced(3);
    return std::any_of(bulkEndCodes().begin(), bulkEndCodes().end(),
                       [&](const BulkEndCode& c) { return c.code.startsWith(code); });
}

// The end of the first end marker in `v` that starts at `from` or later
// (with the same marker again behind it, as the server sometimes doubles
// it); -1 when there is none, -2 when what follows may be the doubled
// marker cut by the end of `v`.
qsizetype markerEnd(QByteArrayView v, qsizetype from)
{
    for (qsizetype at = v.indexOf("END", from); at >= 0 && at + kMarkerSize <= v.size();
         at = v.indexOf("END", at + 1)) {
        const QByteArrayView marker = v.sliced(at, kMarkerSize);
        if (endCodeNumber(marker) == 0)
            continue;
        const qsizetype end = at + kMarkerSize;
        const QByteArrayView behind = v.sliced(end);
        if (behind.startsWith(marker))
            return end + kMarkerSize;
        if (!behind.isEmpty() && behind.size() < kMarkerSize && marker.startsWith(behind))
            return -2;
        return end;
    }
    return -1;
}

// The part of a transfer under way that `v` holds.
qsizetype transferPart(QByteArrayView v, qint64 stillExpected)
{
    const qsizetype from = qsizetype(std::clamp<qint64>(stillExpected, 0, v.size()));
    const qsizetype end = markerEnd(v, from);
    if (end == -2)
        return kWait;
    if (end > 0)
        return end;
    // A marker ending a read ends the transfer wherever it stands, as it
    // always has.
    if (v.size() >= kMarkerSize && endCodeNumber(v.last(kMarkerSize)) != 0)
        return v.size();
    // A marker cut by the read's end waits for its rest.
    for (qsizetype k = std::min<qsizetype>(kMarkerSize - 1, v.size() - from); k > 0; --k)
        if (markerCut(v.last(k)))
            return v.size() > k ? v.size() - k : kWait;
    return v.size();
}

// Whether a header found at `at` in bytes no keyword claims starts a
// transfer: what follows it fits the length it announces.
bool headerFits(QByteArrayView rest)
{
    const std::optional<BulkHeader> header = bulkHeaderAt(rest);
    if (!header)
        return false;
    const QByteArrayView payload = rest.sliced(header->size);
    return payload.size() <= header->length
        || (payload.size() == header->length + kMarkerSize && endCodeNumber(payload.last(kMarkerSize)) != 0)
        || transferEndIn(payload, header->length) >= 0;
}

// Bytes no keyword claims: up to and with an end marker, or up to a header.
qsizetype strayPart(QByteArrayView v)
{
    qsizetype end = markerEnd(v, 0);
    if (end == -2)
        return kWait;
    const QByteArrayView searched = end > 0 ? v.first(end) : v;
    for (qsizetype at = searched.indexOf(kStartTag, 1); at > 0; at = searched.indexOf(kStartTag, at + 1))
        if (headerFits(v.sliced(at)))
            return at;
    return end > 0 ? end : v.size();
}

qsizetype sizeOrWait(QByteArrayView v, const FramingState& state, FramingProgress& progress)
{
    if (const qsizetype header = headerAt(v); header != 0)
        return header;
    if (state.receiving)
        return transferPart(v, state.stillExpected);
    if (const qsizetype entry = liveEntryAt(v, progress); entry != 0)
        return entry;
    if (const qsizetype form = closedFormAt(v); form != 0)
        return form;
    if (keywordCut(v))
        return kWait;
    if (startsWithKeyword(v))
        return freeTextSize(v);
    return strayPart(v);
}

} // namespace

qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state, FramingProgress& progress)
{
    if (pending.isEmpty())
        return 0;
    const qsizetype size = sizeOrWait(pending, state, progress);
    if (size > 0)
        return size;
    return pending.size() >= kMaxHeld ? pending.size() : 0;
}

qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state)
{
    FramingProgress fresh;
    return nextMessageSize(pending, state, fresh);
}

} // namespace qev
