#pragma once

#include <QByteArray>

namespace qev::test {

// A late join's Main Log of 5 MB, in the server's layout.
inline QByteArray fiveMegabyteLog()
{
    QByteArray log = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red0\\green0\\blue255;}\r\n"
                     "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n";
    for (int i = 0; log.size() < 5'000'000; ++i)
        log += "-----------\\par\r\n12:00:01 - (02:05) Notation By Alice: \\par\r\n\\b Weapons\\b0\\par\r\n"
               "He has a rifle and stands by the window, entry " + QByteArray::number(i) + "\\par\r\n";
    return log + "-----------\\par\r\n}\r\n";
}

} // namespace qev::test
