#include "shell/Crc32.h"

#include "platform/Cp1252.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// zlib's table is the one the server uses; it keeps the running sum complemented,
// our register does not.
quint32 feed(quint32 reg, const char* data, qsizetype size)
{
    return ~quint32(crc32_z(~reg & 0xFFFFFFFFu, reinterpret_cast<const Bytef*>(data), z_size_t(size)));
}

} // namespace

clsCRC::clsCRC()
{
    Algorithm(1);
}

quint32 clsCRC::AddBytes(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        m_register = feed(m_register, bytes.data(), bytes.size());
    return Value();
}

void clsCRC::Algorithm(qint32 /*value*/)
{
    Clear();
}

quint32 clsCRC::CalculateBytes(QByteArrayView bytes)
{
    Clear();
    return AddBytes(bytes);
}

std::optional<quint32> clsCRC::CalculateFile(const QString& path)
{
    // Only regular files: opening a FIFO or a device could block the window for good.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    Clear();
    if (info.size() == 0)
        return 0;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // Uploads can be large: sum the file in slices rather than holding it whole.
    // A slice small enough to stay in the cache costs little over summing bytes
    // already in memory (mapping the file was slower: a page fault per page).
    constexpr qint64 sliceSize = 1 << 18;
    const auto slice = std::make_unique_for_overwrite<char[]>(sliceSize);
    for (;;) {
        const qint64 got = file.read(slice.get(), sliceSize);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        AddBytes(QByteArrayView(slice.get(), got));
    }
    return Value();
}

quint32 clsCRC::CalculateString(QStringView text)
{
    return CalculateBytes(cp1252::encode(text));
}

quint32 clsCRC::Value() const
{
    return ~m_register;
}

void clsCRC::Clear()
{
    m_register = 0xFFFFFFFFu;
}

QString CrcText(const QString& name)
{
    if (name.isEmpty())
        return u"Unknown"_s;
    clsCRC crc;
    // A file path is an absolute path; any other name is checksummed as text.
    if (name.startsWith(u'/')) {
        const std::optional<quint32> sum = crc.CalculateFile(name);
        if (!sum)
            return u"Unknown"_s;
        return CrcPairText(*sum);
    }
    return CrcPairText(crc.CalculateString(name));
}

QString CrcPairText(quint32 crc)
{
    const QString h = QString::number(crc, 16).toUpper();
    const qsizetype n = h.size();
    const QString last = h.right(2);
    switch (n) {
    case 7:
    case 8:
        return h.mid(0, 2) + u' ' + h.mid(2, 2) + u' ' + h.mid(4, 2) + u' ' + last;
    case 5:
    case 6:
        return h.mid(0, 2) + u' ' + h.mid(2, 2) + u' ' + last + u" 00"_s;
    case 3:
    case 4:
        return h.mid(0, 2) + u' ' + last + u" 00 00"_s;
    case 2:
        return h + u" 00 00 00"_s;
    default:
        return u'0' + h + u" 00 00 00"_s;
    }
}

} // namespace qev
