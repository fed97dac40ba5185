#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <memory>

namespace qev {

class LogText;

// How the report windows cut a snapshot of the Main Log into report entries,
// and how the hot key report finds the entry header under a double click.
// Positions are 0-based in the CR LF text; nothing limits them to 16 bits.
namespace ReportScans {

// One entry of a report: the header is written bold, the body plain.
struct Entry {
    QString header;
    QString body;
};

// The first bold occurrence of the name (case not significant, inside words
// too) from `position` on, looking at no more than 200 occurrences; after
// 200 plain ones the 200th counts. On return `position` is just after the
// last occurrence looked at. -1 for none or an empty name.
int findBoldHotKey(const LogText& log, int& position, const QString& name);

// Every notation the hot key's bold label heads, in log order. The entry
// starts just after the "--" found up to 400 positions before the label (or
// 400 before it, never before the text) and ends 2 before the next "--"
// within 9900 (or at the end of the text, less a final line break). The
// header stops one short of the label; the body starts after it.
QList<Entry> hotKeyEntries(const LogText& log, const QString& name);

// A report's entries found a piece at a time, so that events run between
// the pieces: each call of `scan` goes on where the last one stopped and
// returns soon after its deadline; in the end the entries are those of the
// scan in one piece (hotKeyEntries, notationEntries).
class EntryScan {
public:
    // The notations a hot key's bold label heads.
    static EntryScan hotKey(std::shared_ptr<const LogText> log, const QString& name);
    // The notations of an author, or of all.
    static EntryScan notations(const QString& text, const QString& author, bool all);

    // True once the whole text has been scanned.
    bool scan(const QDeadlineTimer& deadline);
    bool finished() const { return finished_; }
    const QList<Entry>& entries() const { return entries_; }
    // A hot key's scan: findBoldHotKey from the start finds the name (a bold
    // occurrence, or 200 occurrences before the first bold one).
    bool labelFound() const { return boldSeen_ || plainHits_ >= 200; }

private:
    EntryScan(std::shared_ptr<const LogText> log, QString what, bool hotKey);
    bool scanHotKey(const QDeadlineTimer& deadline);
    bool scanNotations(const QDeadlineTimer& deadline);

    std::shared_ptr<const LogText> log_;
    QString what_;
    bool hotKey_ = false;
    qsizetype next_ = 0;
    bool finished_ = false;
    bool boldSeen_ = false;
    int plainHits_ = 0;
    QList<Entry> entries_;
};

// Every notation of the author (`all`: of everyone) in log order: a search
// for "Notation By " + author + ":" (or "Notation By"), case not
// significant. The header is the entry's text before the hit (the "--" up to
// 999 positions back), the body the hit up to 2 before the next "--" within
// 9900 (or the end of the text, less a final line break). The next search
// starts at that "--", so no entry is skipped or listed twice.
QList<Entry> notationEntries(const QString& text, const QString& author, bool all);

// The start of the report entry header above the caret `p`: back to just
// after "---" CR LF, then (close to the top of the report) on past the blank
// line to the first character coded 48 or more. -1 for none.
int findHeaderStart(const QString& text, int p);
// The position of the blank after the first ": " ending 22 to 91 characters
// after the header start. -1 for none.
int findHeaderColon(const QString& text, int start);
bool isNotationHeader(const QString& header);

// The report's entry header under the caret, up to and including the
// author's ":", when it is a notation header; else empty.
QString notationHeaderAt(const QString& text, int caret);

} // namespace ReportScans

} // namespace qev
