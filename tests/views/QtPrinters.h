#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure messages for Qt strings: CR and LF shown as \r and \n.
inline void PrintTo(const QString& s, std::ostream* os)
{
    QString shown = s;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    *os << '"' << shown.toUtf8().constData() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    QByteArray shown = b;
    shown.replace('\r', "\\r").replace('\n', "\\n");
    *os << '"' << shown.constData() << '"';
}
