#pragma once

#include <QString>
#include <QStringView>

// Small text filters that windows of several subsystems share.
namespace qev {

// Replaces every comma of the caller's text by a blank, so the text can go into
// a comma-separated file as one field. Changes the text in place and returns it.
QString& StripCommas(QString& text);

// Keeps the characters 0 to 9, in order.
QString DigitsOnly(QStringView text);

// Keeps 0 to 9, a to z and A to Z, in order.
QString AlnumOnly(QStringView text);

// Lays out the digits of a phone number by how many there are. `phoneStyle` is
// the event's choice between the North American ("1") and the other ("0") form
// of 10- and 11-digit numbers. The result always carries every digit of the
// input: an unknown style uses the "1" form, digits beyond the longest mask
// follow it, and a text without digits gives the empty text.
QString FormatPhone(QStringView text, QStringView phoneStyle);

} // namespace qev
