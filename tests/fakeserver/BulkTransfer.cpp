/*
 * Builds the server's bulk-transfer framing and cuts byte strings into pieces, so a test can make
 * the server write data in whatever chunk sizes it chooses.
 */
#include "fakeserver/BulkTransfer.h"

namespace qev::test {

QByteArray bulkTransfer(const QByteArray& payload, const QByteArray& endCode, int lengthWidth)
{
    const QByteArray length = QByteArray::number(payload.size()).rightJustified(lengthWidth, '0');
    // Example: a 12-byte payload with lengthWidth 4 gives length "0012", so the frame starts
    // "STARTDAT04" then "0012"; with the default width 0 it starts "STARTDAT02" then "12".
    return "STARTDAT" + QByteArray::number(length.size()).rightJustified(2, '0') + length
        + payload + "END" + endCode;
}

QList<QByteArray> splitEvery(const QByteArray& data, qsizetype pieceSize)
{
    QList<QByteArray> pieces;
    if (pieceSize <= 0)
        return {data};
    for (qsizetype at = 0; at < data.size(); at += pieceSize)
        pieces.append(data.mid(at, pieceSize));
    return pieces;
}

QList<QByteArray> splitAt(const QByteArray& data, const QList<qsizetype>& lengths)
{
    QList<QByteArray> pieces;
    qsizetype at = 0;
    for (qsizetype length : lengths) {
        pieces.append(data.mid(at, length));
        at += length;
    }
    if (at < data.size())
        pieces.append(data.mid(at));
    return pieces;
}

} // namespace qev::test
