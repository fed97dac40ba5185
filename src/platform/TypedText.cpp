/*
 * Checks typed text for characters the server cannot take, then either encodes it or tells the
 * user which characters are refused. unsendableCharacters walks the text, joins surrogate pairs
 * into one character and collects each refused character once. sendableText calls it first and
 * encodes only when nothing was refused; otherwise it shows a box and returns nothing.
 */
#include "platform/TypedText.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

bool isControl(char32_t ch)
{
    // The C0 controls except tab, CR and LF, plus DEL and the C1 range: 0x1F and 0x85 count as
    // controls, but 0x09 does not.
    return (ch < 0x20 && ch != u'\t' && ch != u'\r' && ch != u'\n') || (ch >= 0x7F && ch < 0xA0);
}

bool sendable(char32_t ch)
{
    if (isControl(ch))
        return false;
    // Characters above 0xFFFF are refused before the lookup, which takes a single UTF-16 unit.
    return ch <= 0xFFFF && cp1252::fromUnicode(char16_t(ch)).has_value();
}

} // namespace

QStringList unsendableCharacters(QStringView text)
{
    QStringList found;
    QSet<char32_t> seen; // a long paste of foreign text stays linear
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t ch = text[i].unicode();
        // A pair of surrogates is one character; a lone one stands for itself.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (sendable(ch) || seen.contains(ch))
            continue;
        seen.insert(ch);
        // Controls are invisible in a box, so they are shown by number: U+0007 appears as "code
        // 7".
        found.append(isControl(ch) ? u"code "_s + QString::number(uint(ch)) : QString::fromUcs4(&ch, 1));
    }
    return found;
}

std::optional<QByteArray> sendableText(MessageBoxes& boxes, QStringView text)
{
    const QStringList refused = unsendableCharacters(text);
    if (refused.isEmpty())
        return cp1252::encode(text);
    boxes.show(u"Text Not Sent"_s,
               u"The VORN Tessivane Server cannot take these characters as typed: "_s + refused.join(u"  "_s)
                   + u"\r\nYour text is kept: change or remove them, then send it again."_s,
               BoxIcon::Exclamation);
    return std::nullopt;
}

} // namespace qev
