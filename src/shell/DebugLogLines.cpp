/*
 * Builds the debug log's line texts. Each line starts with a fixed-form timestamp; SEND, RESEND
 * and RECIEVE lines wrap the message bytes unchanged in brackets.
 */
#include "shell/DebugLogLines.h"

namespace qev {

QByteArray DebugStamp(const QDateTime& now)
{
    // The pattern yields only digits and punctuation, so the Latin-1 conversion loses nothing.
    return now.toString(u"M/d/yyyy-HH:mm:ss").toLatin1();
}

QByteArray SendLine(const QByteArray& message, const QDateTime& now)
{
    return DebugStamp(now) + " -:- SEND: [" + message + ']';
}

QByteArray ResendLine(const QByteArray& message, const QDateTime& now)
{
    return DebugStamp(now) + " -:- RESEND: [" + message + ']';
}

QByteArray RecieveLine(const QByteArray& message, qsizetype byteCount, const QDateTime& now)
{
    return DebugStamp(now) + " -:- RECIEVE: [" + message + "]{" + QByteArray::number(byteCount) + " bytes}";
}

QByteArray NoteLine(const QByteArray& note, const QDateTime& now)
{
    return DebugStamp(now) + note;
}

} // namespace qev
