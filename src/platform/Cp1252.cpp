/*
 * Maps bytes to UTF-16 through a 256-entry table built at compile time: every byte stands for
 * itself except 0x80-0x9F, which read from a 32-entry block. The reverse lookup tries the identity
 * ranges first and then searches that block. decode and encode apply these one unit at a time.
 */
#include "platform/Cp1252.h"

#include <array>

namespace qev::cp1252 {

namespace {

// 0x80-0x9F are the only bytes that differ from Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> makeTable()
{
    std::array<char16_t, 256> table{};
    // Bytes 0x80-0x9F index the block by their offset, so byte 0x85 reads kHighControls[5].
    for (int b = 0; b < 256; ++b)
        table[b] = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : char16_t(b);
    return table;
}

constexpr std::array<char16_t, 256> kTable = makeTable();

} // namespace

char16_t toUnicode(unsigned char byte)
{
    return kTable[byte];
}

std::optional<unsigned char> fromUnicode(char16_t ch)
{
    // A code in 0x80-0x9F skips this identity shortcut and reaches its byte only if the block
    // lists it, at 0x80 plus its index.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    for (int i = 0; i < int(kHighControls.size()); ++i) {
        if (kHighControls[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

QString decode(QByteArrayView bytes)
{
    // One UTF-16 unit per byte, so the string is sized once and filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = kTable[static_cast<unsigned char>(bytes[i])];
    return text;
}

QByteArray encode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = fromUnicode(text[i].unicode());
        bytes[i] = static_cast<char>(byte.value_or('?'));
    }
    return bytes;
}

} // namespace qev::cp1252
