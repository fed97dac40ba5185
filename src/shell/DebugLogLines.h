#pragma once

#include <QByteArray>
#include <QDateTime>

// The line forms that every writer of the debug log shares. Message texts are
// the bytes as sent or received, so the log shows exactly what was on the wire.
namespace qev {

// The date as month/day/four-digit year, "-", and the 24-hour time: for
// example "3/5/2026-14:07:09". The date form is fixed rather than taken from
// the desktop's locale, whose short forms carry a two-digit year.
QByteArray DebugStamp(const QDateTime& now = QDateTime::currentDateTime());

// stamp " -:- SEND: [" message "]": written just before a logged request goes out.
QByteArray SendLine(const QByteArray& message, const QDateTime& now = QDateTime::currentDateTime());

// stamp " -:- RESEND: [" message "]": a request the data load repeats.
QByteArray ResendLine(const QByteArray& message, const QDateTime& now = QDateTime::currentDateTime());

// stamp " -:- RECIEVE: [" message "]{" count " bytes}": a message from the
// server, with the number of bytes the socket reported for that read.
QByteArray RecieveLine(const QByteArray& message, qsizetype byteCount,
                       const QDateTime& now = QDateTime::currentDateTime());

// stamp followed directly by the note, which begins with a blank (for example
// " LoadParms(0) = True"); an empty note gives the stamp alone.
QByteArray NoteLine(const QByteArray& note, const QDateTime& now = QDateTime::currentDateTime());

} // namespace qev
