#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The system's single-byte code page. Wire data and stored files stay bytes;
// these convert only to show or edit text, and back with the same table. Every
// byte has its own character (the five bytes the code page leaves undefined keep
// the control character of the same value), so bytes -> text -> bytes is lossless.
namespace qev::cp1252 {

char16_t toUnicode(unsigned char byte);
// The byte of a character, or nothing when the code page has none for it.
std::optional<unsigned char> fromUnicode(char16_t ch);

QString decode(QByteArrayView bytes);
// Characters the code page cannot hold become '?'.
QByteArray encode(QStringView text);

} // namespace qev::cp1252
