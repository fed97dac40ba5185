/*
 * Maps a character-set label to the name browsers give that set, and turns bytes into text by that
 * name. charsetNamed trims the label, lower-cases it and looks it up in kKnown, so the names it
 * returns are always names from that table. decoded takes such a Charset: windows-1252 goes to
 * cp1252::decode, "replacement" and "x-user-defined" are handled here, and any other set goes to
 * QStringDecoder under the decoder name kKnown gives it. When Qt does not know that decoder, the
 * bytes are read as windows-1252.
 */
#include "tools/DvrPageCharset.h"

#include "platform/Cp1252.h"

#include <QStringDecoder>

#include <iterator>

namespace qev::dvr {

namespace {

// One entry of kKnown; a null decoder means decoded hands the browser name itself to
// QStringDecoder.
struct Known {
    // The name browsers give it.
    const char* name;
    // The name Qt's decoder takes for the same table, where it differs.
    const char* decoder;
    // Every label of it, between blanks.
    const char* labels;
};

// Browsers' labels of each character set they read.
const Known kKnown[] = {
    {"UTF-8", nullptr, "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", nullptr, "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", nullptr,
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", nullptr,
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", nullptr,
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", nullptr,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", nullptr,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", nullptr,
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", nullptr,
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", nullptr, "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", nullptr, "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", nullptr, "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", nullptr, "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"KOI8-R", nullptr, "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", nullptr, "koi8-ru koi8-u"},
    {"macintosh", nullptr, "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", nullptr, "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", nullptr, "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", nullptr, "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", nullptr,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", nullptr, "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", nullptr,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {"windows-1255", nullptr, "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", nullptr, "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", nullptr, "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", nullptr, "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", nullptr, "x-mac-cyrillic x-mac-ukrainian"},
    // Browsers read GBK with the decoder of its successor.
    {"GBK", "GB18030", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "GB18030", "gb18030"},
    {"Big5", "Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", nullptr, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", nullptr, "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "windows-31j", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "windows-949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    // Sets that smuggle markup past filters: browsers show no text of them.
    {"replacement", nullptr, "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", nullptr, "unicodefffe utf-16be"},
    {"UTF-16LE", nullptr, "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", nullptr, "x-user-defined"},
};

// Only these five ASCII blanks are trimmed; any other byte, 0xA0 among them, stays part of the
// label.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Compares whole words only, so "utf" matches none of "utf-8 utf8" while "utf8" matches the
// second.
bool hasLabel(const char* labels, QByteArrayView label)
{
    for (QByteArrayView rest(labels); !rest.isEmpty();) {
        // With no space left, the rest is the last word, and the emptied view ends the loop.
        const qsizetype end = rest.indexOf(' ');
        const QByteArrayView one = end < 0 ? rest : rest.first(end);
        if (one == label)
            return true;
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    return false;
}

} // namespace

std::optional<Charset> charsetNamed(QByteArrayView label)
{
    while (!label.isEmpty() && isBlank(label.front()))
        label = label.sliced(1);
    while (!label.isEmpty() && isBlank(label.back()))
        label.chop(1);
    // Every label in kKnown is written in lower case, so lowering the label makes the match
    // case-blind.
    const QByteArray lower = label.toByteArray().toLower();
    // Each label in the table is a single word, so an empty label or one with a blank inside it
    // names no set.
    if (lower.isEmpty() || lower.contains(' '))
        return std::nullopt;
    // The name returned is the entry's, not the label's: "latin1" or "ascii" gives windows-1252.
    for (const Known& known : kKnown)
        if (hasLabel(known.labels, lower))
            return Charset{known.name};
    return std::nullopt;
}

QString decoded(QByteArrayView bytes, const Charset& charset)
{
    if (charset == Charset::codePage())
        return cp1252::decode(bytes);
    // A non-empty body shows as a single U+FFFD and no more; an empty body gives an empty string.
    if (charset.name == "replacement")
        return bytes.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
    if (charset.name == "x-user-defined") {
        // One QChar per byte, each of which the loop writes before the string is returned.
        QString text(bytes.size(), Qt::Uninitialized);
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            const uchar b = uchar(bytes[k]);
            // Bytes below 0x80 stay as they are; the rest map one to one into U+F780 to U+F7FF,
            // e.g. 0x80 to U+F780 and 0xFF to U+F7FF.
            text[k] = QChar(b < 0x80 ? char16_t(b) : char16_t(0xF700 + b));
        }
        return text;
    }
    const char* decoder = charset.name.constData();
    // A table decoder overrides the browser name, e.g. Shift_JIS is decoded as "windows-31j" and
    // GBK as "GB18030".
    for (const Known& known : kKnown)
        if (charset.name == known.name && known.decoder)
            decoder = known.decoder;
    QStringDecoder decoding(decoder);
    // A decoder Qt does not have still yields text, read as windows-1252.
    return decoding.isValid() ? decoding.decode(bytes) : cp1252::decode(bytes);
}

} // namespace qev::dvr
