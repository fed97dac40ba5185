/*
 * Converts binary data to and from a printable text coding in which every three bytes become four
 * characters. Each character carries six bits plus 32, and a grave accent pads a short last group.
 * Decode checks the length, counts the padding from the last two characters and sizes the output
 * once. It then decodes the complete groups with a range check and finally the last group without
 * its padding. Encode mirrors this: it writes the complete groups first, then one padded group for
 * one or two leftover bytes.
 */
#include "shell/Stuff324.h"

#include "platform/Cp1252.h"

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr char padding = '`';

// Six data bits of a character; anything outside blank..underscore comes out
// above 63 (codes below 32 wrap round to huge values).
inline quint32 bits(char c)
{
    return quint32(uchar(c)) - 32u;
}

[[noreturn]] void invalidCharacter()
{
    throw CodecError(Stuff324::InvalidCharacter, u"Stuff324"_s,
                     u"Corrupt encoded text string: invalid character."_s);
}

} // namespace

void Stuff324::Decode(QByteArrayView text, QByteArray& output)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        throw CodecError(NotMultipleOf4, u"Stuff324"_s,
                         u"Corrupt encoded text string: not a multiple of 4 chars."_s);
    if (n == 0) {
        output.clear();
        return;
    }

    const char* in = text.data();
    // A padding mark in the second-to-last place means two, whatever the last character is. For
    // example, twelve characters ending in two accents size the output at 12 / 4 * 3 - 2 = 7
    // bytes.
    const int pad = in[n - 2] == padding ? 2 : (in[n - 1] == padding ? 1 : 0);
    output.resize(n / 4 * 3 - pad);
    auto* out = reinterpret_cast<uchar*>(output.data());

    // Every group but the last is complete.
    const char* const lastGroup = in + n - 4;
    // With exactly four characters this loop is skipped and only the last-group code runs.
    for (; in < lastGroup; in += 4, out += 3) {
        const quint32 a = bits(in[0]), b = bits(in[1]), c = bits(in[2]), d = bits(in[3]);
        // The OR exceeds 63 exactly when one of the four has a bit above the sixth set, so a
        // single test covers all four.
        if ((a | b | c | d) > 63u)
            invalidCharacter();
        const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = uchar(v >> 16);
        out[1] = uchar(v >> 8);
        out[2] = uchar(v);
    }

    // The last group: its padding positions carry nothing and are not looked at.
    const int dataChars = 4 - pad;
    quint32 v = 0;
    for (int i = 0; i < dataChars; ++i) {
        const quint32 six = bits(in[i]);
        if (six > 63u)
            invalidCharacter();
        // Character i lands at shift 18, 12, 6 or 0, the same places as in a complete group.
        v |= six << (18 - 6 * i);
    }
    for (int i = 0; i < 3 - pad; ++i)
        out[i] = uchar(v >> (16 - 8 * i));
}

void Stuff324::Decode(QStringView text, QByteArray& output)
{
    // The text is first narrowed to single bytes, so each character counts as one position of a
    // group.
    Decode(QByteArrayView(cp1252::encode(text)), output);
}

QByteArray Stuff324::Encode(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    // Four characters for every started group of three. Empty input gives empty text; seven bytes
    // give 12 characters.
    QByteArray text(4 * ((n + 2) / 3), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    char* out = text.data();

    const qsizetype whole = n - n % 3;
    for (qsizetype i = 0; i < whole; i += 3, out += 4) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        out[0] = char(((v >> 18) & 63u) + 32u);
        out[1] = char(((v >> 12) & 63u) + 32u);
        out[2] = char(((v >> 6) & 63u) + 32u);
        out[3] = char((v & 63u) + 32u);
    }

    const qsizetype rest = n - whole;
    if (rest > 0) {
        quint32 v = quint32(in[whole]) << 16;
        if (rest == 2)
            v |= quint32(in[whole + 1]) << 8;
        out[0] = char(((v >> 18) & 63u) + 32u);
        out[1] = char(((v >> 12) & 63u) + 32u);
        // One leftover byte fills only two characters. For example, byte 77 gives the characters
        // 51 and 48 and then two accents, so "M" becomes "30``".
        out[2] = rest == 2 ? char(((v >> 6) & 63u) + 32u) : padding;
        out[3] = padding;
    }
    return text;
}

} // namespace qev
