#pragma once

#include <QByteArray>
#include <QList>

namespace qev::test {

// The server's framing of data larger than one message: "STARTDAT", two
// decimal digits giving the length field's width, the payload's length in
// decimal, the payload, then "END" and the three-character content code.
// A lengthWidth wider than the length pads it with leading zeros.
QByteArray bulkTransfer(const QByteArray& payload, const QByteArray& endCode, int lengthWidth = 0);

// Cuts data into writes of pieceSize bytes; the last holds what remains.
QList<QByteArray> splitEvery(const QByteArray& data, qsizetype pieceSize);

// Cuts data into writes of the given lengths, in order; what remains after
// them is one more write.
QList<QByteArray> splitAt(const QByteArray& data, const QList<qsizetype>& lengths);

} // namespace qev::test
