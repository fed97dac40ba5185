#include "notations/RtfColorIndex.h"

#include <QList>

namespace qev {

QByteArray RtfColorEntry(std::int32_t colour)
{
    // Blue takes everything above the green byte, so a colour outside 24 bits
    // gives an entry no rich text box writes, and it never matches one.
    const qint64 c = colour;
    const auto floorDiv = [](qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return "\\red" + QByteArray::number(c & 255) + "\\green" + QByteArray::number(floorDiv(c, 256) & 255)
           + "\\blue" + QByteArray::number(floorDiv(c, 65536));
}

int RtfColorIndex(QByteArray& rtf, std::int32_t colour)
{
    const QByteArray entry = RtfColorEntry(colour);
    const qsizetype table = rtf.indexOf("{\\colortbl");
    if (table >= 0) {
        const qsizetype end = rtf.indexOf(";}", table);
        if (end < 0)
            return 0;
        // The entries after "{\colortbl ;" (12 characters), each ended by ";".
        const qsizetype first = table + 12;
        const QList<QByteArray> pieces = first <= end ? rtf.mid(first, end - first).split(';') : QList<QByteArray>();
        for (qsizetype k = 0; k < pieces.size(); ++k)
            if (pieces.at(k) == entry)
                return int(k + 1);
        rtf.insert(end + 1, entry + ';');
        return int(pieces.size() + 1);
    }
    const qsizetype fonts = rtf.indexOf("{\\fonttbl");
    if (fonts < 0)
        return 0;
    const qsizetype fontsEnd = rtf.indexOf(";}}", fonts);
    if (fontsEnd < 0)
        return 0;
    rtf.insert(fontsEnd + 3, "{\\colortbl ;" + entry + ";}");
    return 1;
}

} // namespace qev
