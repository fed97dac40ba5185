#include "shell/TextHelpers.h"


namespace qev {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QStringView phoneMask(qsizetype digits, QStringView phoneStyle)
{
    // A style other than "0" takes the North American form: before the event's
    // parameters have arrived the style is empty, and a number typed then must
    // still come back with all its digits.
    const bool otherStyle = phoneStyle == u"0";
    switch (digits) {
    case 7: return u"!@@@-@@@@";
    case 8:
    case 9: return u"!@@@@@@@@@";
    case 10: return otherStyle ? u"!@@@@@-@@@@@" : u"!(@@@) @@@-@@@@";
    case 11: return otherStyle ? u"!@@ @ @@@@-@@@@" : u"!@(@@@) @@@-@@@@";
    case 12: return u"!@@ @@@@@-@@@@@";
    case 13: return u"!@@ @ @@@@@-@@@@@";
    case 14: return u"!@@ @@ @@@@@-@@@@@";
    default: return digits < 7 ? u"!@@@@@@" : u"!@@@@@@@@@@@@@@@@@";
    }
}

// "!" fills the placeholders from the left: each "@" takes the next digit or,
// when the digits have run out, a blank; every other mask character is copied.
QString applyMask(QStringView mask, QStringView digits)
{
    QString out;
    out.reserve(mask.size() + digits.size());
    qsizetype next = 0;
    for (QChar m : mask) {
        if (m == u'!')
            continue;
        if (m == u'@')
            out += next < digits.size() ? digits[next++] : u' ';
        else
            out += m;
    }
    // Digits beyond the longest mask are kept rather than dropped.
    out += digits.mid(next);
    return out;
}

} // namespace

QString& StripCommas(QString& text)
{
    return text.replace(u',', u' ');
}

QString DigitsOnly(QStringView text)
{
    QString out;
    for (QChar c : text)
        if (isAsciiDigit(c))
            out += c;
    return out;
}

QString AlnumOnly(QStringView text)
{
    QString out;
    for (QChar c : text)
        if (isAsciiAlnum(c))
            out += c;
    return out;
}

QString FormatPhone(QStringView text, QStringView phoneStyle)
{
    const QString digits = DigitsOnly(text);
    if (digits.isEmpty())
        return QString();
    return applyMask(phoneMask(digits.size(), phoneStyle), digits);
}

} // namespace qev
