#pragma once

// The Main Log the log benchmarks share: about 10 MB of rich text in some
// 40,000 entries, loaded once into a log box.
#include "BenchmarkMain.h"
#include "views/RichTextBox.h"

#include <QByteArray>
#include <QTime>

namespace qev::bench {

// One entry of about 250 bytes; every third one labelled.
inline QByteArray entryRtf(int i)
{
    static const char* const labels[] = {"Weapons", "Demands", "Weapons"};
    QByteArray e = "-----------\\par\r\n";
    // One entry a second from 08:00:00, so every header is the log's only one.
    const QTime at = QTime(8, 0).addSecs(i);
    e += at.toString(QStringLiteral("HH:mm:ss")).toLatin1() + " - (02:05) Notation By Alice"
         + QByteArray::number(i % 7) + ": \\par\r\n";
    if (i % 3 == 0)
        e += "\\b " + QByteArray(labels[(i / 3) % 2]) + "\\b0\\par\r\n";
    e += "He has a rifle and stands by the window of the north side; entry " + QByteArray::number(i)
         + " notes the negotiator's call, the subject's answer and the time\\par\r\n";
    e += "- Recording MP3 File: C0042_" + QByteArray::number(i) + ".mp3\\par\r\n";
    return e;
}

inline constexpr qsizetype kTenMegabytes = 10 * 1000 * 1000;

// The whole log as the server sends it; `entries` gets the number of entries.
inline QByteArray tenMegabyteRtf(int& entries)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                     "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n";
    for (entries = 0; rtf.size() < kTenMegabytes; ++entries)
        rtf += entryRtf(entries);
    rtf += "-----------\\par\r\n}\r\n";
    return rtf;
}

struct Log {
    RichTextBox box;
    int entries = 0;
    Log()
    {
        box.useLogLayout();
        box.setTextRtf(tenMegabyteRtf(entries));
    }
};

// Made on first use, after the benchmark's application object exists, and
// gone before it.
inline Log& mainLog()
{
    return keptForRun<Log>();
}

} // namespace qev::bench
