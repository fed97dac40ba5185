#pragma once

#include "shell/CodecError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace qev {

// The printable coding in which the server sends binary data (record photos)
// inside text: every three bytes become four characters from blank (32) to
// underscore (95), six bits each, most significant first; a short last group
// keeps its two or three characters and is filled up with grave accents.
class Stuff324 {
public:
    static constexpr qint32 NotMultipleOf4 = -2147185664; // 0x80048C00
    static constexpr qint32 InvalidCharacter = -2147185663; // 0x80048C01

    // Replaces the output with the decoded bytes. Throws CodecError when the
    // length is not a multiple of four (output untouched) or a character that
    // carries data lies outside blank..underscore (output may be partly filled).
    static void Decode(QByteArrayView text, QByteArray& output);
    // The text in the single-byte code page, as it came off the wire.
    static void Decode(QStringView text, QByteArray& output);

    static QByteArray Encode(QByteArrayView bytes);
};

} // namespace qev
