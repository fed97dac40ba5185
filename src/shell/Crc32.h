#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace qev {

// CRC-32 (IEEE 802.3: reflected polynomial 0xEDB88320, preset 0xFFFFFFFF, final
// complement). The server checks every block upload against this value.
class clsCRC {
public:
    clsCRC();

    // Feeds the bytes through the register; an empty array leaves it as it is.
    quint32 AddBytes(QByteArrayView bytes);
    // Callers select CRC-32 with 1; CRC-32 is the only algorithm, so the value
    // only matters in that every setting starts a new sum.
    void Algorithm(qint32 value);
    quint32 CalculateBytes(QByteArrayView bytes);
    // Nothing when the path is not a readable regular file.
    std::optional<quint32> CalculateFile(const QString& path);
    // The sum of the text's single-byte code page bytes.
    quint32 CalculateString(QStringView text);
    quint32 Value() const;
    void Clear();

private:
    quint32 m_register = 0xFFFFFFFFu;
};

// The CRC of a file (when the name is an absolute path) or of the text itself,
// as four pairs of hexadecimal digits the way the server expects them; "Unknown"
// for an empty name or a file that cannot be read.
QString CrcText(const QString& name);

// The pair layout of CrcText: the pairs are cut from the left of the hexadecimal
// digits without leading zeros and filled up on the right with " 00", so
// 0x65E3 is "65 E3 00 00" and 0x6B9DF6F is "6B 9D F6 6F".
QString CrcPairText(quint32 crc);

} // namespace qev
