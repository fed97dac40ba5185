/*
 * Recognizes the server's wire forms in raw bytes: keyword messages with their fields, relay
 * messages, bulk transfer headers and END markers. The size functions share one outcome scheme: 0
 * means the bytes do not start with the form, -1 means they end before it can be told, and any
 * other value is the length the form takes. transferHeaderAt relies on bulkHeaderAt for whole
 * headers and tells a cut header from none on its own. endCodeNumber and endMarkerCut both search
 * the table bulkEndCodes returns, so that table's order fixes the code numbers.
 */
#include "protocol/WireForms.h"

#include <algorithm>

namespace qev {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// The value of a field of decimal digits, or -1 when it is empty, holds
// anything else or passes `limit`.
qint64 decimal(QByteArrayView field, qint64 limit)
{
    if (field.isEmpty())
        return -1;
    // Checking the limit after each digit stops a long field before it can overflow; for "123"
    // with limit 99 the value runs 1, 12, 123 and is rejected.
    qint64 value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        if (value > limit)
            return -1;
    }
    return value;
}

} // namespace

qsizetype closedFormSize(const MessageForm& form, QByteArrayView v)
{
    // A field of fieldSize 0 is the keyword alone, -1 a digit run of any length, and any other
    // size exactly that many digits (hex digits where hexField is set).
    if (!v.startsWith(form.keyword))
        return 0;
    const QByteArrayView rest = v.sliced(form.keyword.size());
    if (form.fieldSize == 0)
        return form.keyword.size();
    if (form.fieldSize == -1) {
        // Nothing after the keyword yet: the read was cut, so the form cannot be told.
        if (rest.isEmpty())
            return -1;
        const qsizetype digits = std::find_if_not(rest.begin(), rest.end(), isDigit) - rest.begin();
        // Digits up to the read's end: the number ends with the read.
        return digits == 0 ? 0 : form.keyword.size() + digits;
    }
    // The field is checked only as far as the bytes go; with fieldSize 4, "12" gives -1 (cut),
    // "12X4" gives 0.
    const qsizetype have = std::min<qsizetype>(rest.size(), form.fieldSize);
    const QByteArrayView field = rest.first(have);
    if (!std::all_of(field.begin(), field.end(), form.hexField ? isHexDigit : isDigit))
        return 0;
    return have < form.fieldSize ? -1 : form.keyword.size() + form.fieldSize;
}

const MessageForm* messageFormOf(QByteArrayView message)
{
    const auto passes = [&](const MessageForm& form) {
        const QByteArrayView k = form.keyword;
        switch (form.test) {
        case StepTest::EndsWith: return message.endsWith(k);
        case StepTest::StartsWith: return message.startsWith(k);
        case StepTest::StartsWithAnyCase:
            return message.size() >= k.size() && message.first(k.size()).compare(k, Qt::CaseInsensitive) == 0;
        case StepTest::Is: return message == k;
        case StepTest::Every: return true;
        case StepTest::RepeaterAccessWord: return message == k;
        }
        return false;
    };
    // The first form that passes wins, so table order decides ties; a form tested with Every takes
    // any message, and no form behind it is ever returned.
    const auto found = std::find_if(kMessageForms.begin(), kMessageForms.end(), passes);
    return found == kMessageForms.end() ? nullptr : &*found;
}

qsizetype relayMessageSize(QByteArrayView v)
{
    // The +3 covers the code digit, its bar and at least one address byte.
    if (v.size() < kRelayTag.size() + 3 || v.first(kRelayTag.size()).compare(kRelayTag, Qt::CaseInsensitive) != 0)
        return 0;
    const auto runOf = [&](qsizetype from, bool dots) {
        qsizetype end = from;
        while (end < v.size() && (isDigit(v[end]) || (dots && v[end] == '.')))
            ++end;
        return end;
    };
    const qsizetype at = kRelayTag.size();
    const char code = v[at];
    if (!isDigit(code) || v[at + 1] != '|')
        return 0;
    const qsizetype address = runOf(at + 2, true);
    if (address == at + 2)
        return 0;
    // Only code 8 carries a port behind a second bar; any other code ends with the address.
    if (code != '8' || address == v.size() || v[address] != '|')
        return address;
    // A bar at the very end may still be followed by port digits, so all the bytes are claimed.
    if (address + 1 == v.size())
        return v.size();
    const qsizetype port = runOf(address + 1, false);
    // A bar with no digits behind it is not part of the message, which then ends before it.
    return port == address + 1 ? address : port;
}

std::optional<BulkHeader> bulkHeaderAt(QByteArrayView read)
{
    if (!read.startsWith(kStartTag) || read.size() < 10)
        return std::nullopt;
    // Two digits at offsets 8 and 9 give how many length digits follow; with "03" then "120", the
    // header is 13 bytes long and announces 120.
    const qint64 width = decimal(read.sliced(8, 2), 99);
    if (width < 1 || read.size() < 10 + width)
        return std::nullopt;
    const qint64 length = decimal(read.sliced(10, width), kMaxAnnouncedLength);
    if (length < 0)
        return std::nullopt;
    return BulkHeader{qsizetype(10 + width), length};
}

qsizetype transferHeaderAt(QByteArrayView v)
{
    // A non-empty read shorter than the start tag that matches its beginning may still become a
    // header.
    if (!v.isEmpty() && v.size() < kStartTag.size() && kStartTag.startsWith(v))
        return -1;
    if (!v.startsWith(kStartTag))
        return 0;
    if (const std::optional<BulkHeader> header = bulkHeaderAt(v))
        return header->size;
    // Cut inside its digits?
    const QByteArrayView digits = v.sliced(kStartTag.size());
    if (!std::all_of(digits.begin(), digits.end(), isDigit))
        return 0;
    if (digits.size() < 2)
        return -1;
    const int width = (digits[0] - '0') * 10 + (digits[1] - '0');
    // With width 03 but only "031" seen, 3 < 5 digits, so the header is cut, not absent.
    return width >= 1 && digits.size() < 2 + width ? -1 : 0;
}

std::span<const BulkEndCode> bulkEndCodes()
{
    static constexpr std::array<BulkEndCode, 29> codes{{
        {"SCN", true, false, "REQSCN"}, {"SBD", true, false, "REQSBD"}, {"GLO", true, false}, {"LST", true, false},
        {"ATH", true, false}, {"LOG", true, true, "REQLOG"}, {"TXP", true, false}, {"TXD", true, false},
        {"TDF", true, false}, {"IUP", true, false}, {"IUL", true, false}, {"TX0", true, true},
        {"TX1", true, true}, {"TX2", true, true}, {"TX3", true, true}, {"MLS", false, false},
        {"CAT", false, false}, {"MAS", false, false}, {"NPP", false, true, "REQNPP"}, {"PIC", false, false},
        {"ADM", false, true, "REQADCOM"}, {"HOT", false, false, "REQHOTKEYS"}, {"NOC", false, true, "REQNOC"},
        {"LUD", false, false, "REQLUD"},
        {"MP3", false, false}, {"RE2", true, false}, {"REC", true, false, {}, {150, 1050}},
        {"MRF", true, false, {}, {55, 55}},
        {"MPF", true, false},
    }};
    return codes;
}

int endCodeNumber(QByteArrayView marker)
{
    // Numbers are 1-based table positions, leaving 0 for an unknown marker.
    if (marker.size() != kMarkerSize || !marker.startsWith("END"))
        return 0;
    const QByteArrayView code = marker.last(3);
    const auto codes = bulkEndCodes();
    const auto found = std::find_if(codes.begin(), codes.end(), [&](const BulkEndCode& c) { return c.code == code; });
    return found == codes.end() ? 0 : int(found - codes.begin()) + 1;
}

bool asksForTransfer(QByteArrayView request)
{
    return request.startsWith("REQ") || request.startsWith("GETINUP") || request.startsWith("SyncInUpFldr");
}

bool endMarkerCut(QByteArrayView tail)
{
    // Any prefix of "END", the empty tail included, may be the start of a marker.
    if (!QByteArrayView("END").startsWith(tail.first(std::min<qsizetype>(3, tail.size()))))
        return false;
    if (tail.size() <= 3)
        return true;
    const QByteArrayView code = tail.sliced(3);
    // After "END", the remaining bytes only need to start some code in the table.
    return std::any_of(bulkEndCodes().begin(), bulkEndCodes().end(),
                       [&](const BulkEndCode& c) { return c.code.startsWith(code); });
}

} // namespace qev
