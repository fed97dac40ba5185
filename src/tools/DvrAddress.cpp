/*
 * Checks and normalises IPv4 text for the DVR address window. ValidateIP keeps only digits and
 * dots, and CheckIPv4 applies the rules in order and reports the first one broken.
 */
#include "tools/DvrAddress.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace qev {

bool IsByteValue(QStringView part)
{
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    // For the parts of at most three digits that reach this check, "255" passes and "300" fails.
    return ok && value >= -32768 && value <= 32767 && value < 256;
}

QString CheckIPv4(QStringView text)
{
    const qsizetype dots = text.count(u'.');
    if (dots != 3)
        return u"wrongdots"_s + QString::number(dots);
    QStringList parts = text.toString().split(u'.');
    for (int i = 0; i < 4; ++i) {
        if (parts[i].isEmpty() || parts[i].size() > 3)
            return u"lenerror"_s + QString::number(i);
    }
    bool allBytes = true;
    for (const QString& part : parts)
        allBytes = IsByteValue(part) && allBytes;
    if (!allBytes)
        return u"VALerror"_s;
    for (QString& part : parts) {
        // "010" becomes "10" and "000" becomes "0", but a two-digit "01" keeps its zero.
        if (part.size() == 3 && part.startsWith(u'0')) {
            part.remove(0, 1);
            if (part.startsWith(u'0'))
                part.remove(0, 1);
        }
    }
    return u"OK"_s + parts.join(u'.');
}

QString ValidateIP(QStringView text)
{
    QString kept;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept += c;
    }
    const QString result = CheckIPv4(kept);
    return result.startsWith(u"OK"_s) ? result.mid(2) : u"0"_s;
}

} // namespace qev
