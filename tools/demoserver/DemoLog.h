#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <vector>

namespace qev::demo {

// One entry of a log as the server composes it: the header line, an optional
// bold label line (a hot key's name) and the entry's own lines.
struct LogEntry {
    QByteArray header; // e.g. "12/14/2026 16:02:11 - Notation By Demo User:"
    QByteArray label;
    QList<QByteArray> lines;
};

// A log the server keeps and sends whole or entry by entry: a title line,
// then entries, each closed by a rule of hyphens (the layout the stations'
// log readers look for).
class DemoLog {
public:
    // Where a station puts a live entry: before the log's last line break
    // (the Main Log) or after its end (the message logs).
    enum class Appended { BeforeTheLastLine, AtTheEnd };

    explicit DemoLog(QByteArray title, Appended appended = Appended::BeforeTheLastLine);

    void add(LogEntry entry);
    // Gives the entry whose header is `header` the label (a hot key change);
    // false when no entry has that header.
    bool setLabel(const QByteArray& header, const QByteArray& label);

    // The whole log as rich text, for a full download.
    QByteArray rtf() const;
    // One entry as the rich-text fragment of a live update.
    static QByteArray fragment(const LogEntry& entry);

    const std::vector<LogEntry>& entries() const { return entries_; }

private:
    QByteArray title_;
    Appended appended_;
    std::vector<LogEntry> entries_;
};

// The server's time stamp at the start of a header.
QByteArray stamp(const QDateTime& at);

// Text (code-page bytes) as rich text: control words' characters escaped,
// bytes above 127 as hexadecimal escapes, line breaks as paragraph marks.
QByteArray rtfText(const QByteArray& text);

} // namespace qev::demo
