#pragma once

// The character sets a DVR page may come in, by the labels browsers know
// them by, and their decoding.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qev::dvr {

// A character set, by the name browsers give it ("UTF-8", "windows-1252",
// "Shift_JIS" ...).
struct Charset {
    QByteArray name;
    bool operator==(const Charset&) const = default;

    static Charset utf8() { return {"UTF-8"}; }
    static Charset utf16le() { return {"UTF-16LE"}; }
    static Charset utf16be() { return {"UTF-16BE"}; }
    static Charset codePage() { return {"windows-1252"}; }

    bool isUtf16() const { return *this == utf16le() || *this == utf16be(); }
};

// The character set a label names, in any case and between blanks; nothing
// for a label browsers do not know.
std::optional<Charset> charsetNamed(QByteArrayView label);

// `bytes` read in `charset`.
QString decoded(QByteArrayView bytes, const Charset& charset);

} // namespace qev::dvr
