/*
 * Cuts snapshot text into report entries by finding labels and the "--" markers around them, and
 * finds the notation header under a caret. EntryScan holds a position and the entries so far, so
 * scan can stop at a deadline and pick up again later. The one-piece helpers run it with no
 * deadline. A hot key scan keeps only bold hits of the name, while a notation scan keeps every
 * hit.
 */
#include "notations/ReportScans.h"

#include "notations/NotationEntry.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev::ReportScans {

namespace {

// These are the reaches in positions: the hot key hit limit, how far back each kind of entry may
// start, and how far forward its end is looked for.
constexpr int kMaxHits = 200;
constexpr int kHotKeyBack = 400;
constexpr int kNotationBack = 999;
constexpr int kForward = 9900;

bool markerAt(const QString& text, qsizetype p)
{
    return p >= 0 && p + 1 < text.size() && text.at(p) == u'-' && text.at(p + 1) == u'-';
}

// Just after the nearest "--" that starts 1 to `reach` positions before
// `from`; else `reach` before it, but never before the text.
int entryStart(const QString& text, int from, int reach)
{
    for (int j = 1; j <= reach; ++j)
        if (markerAt(text, qsizetype(from) - j))
            return from - j + 2;
    return std::max(0, from - reach);
}

// The distance from `from` to 2 before the next "--" that starts 1 to 9900
// positions after it. Without one the entry runs to the end of the text,
// less a line break that ends it.
int entryLength(const QString& text, int from)
{
    // For "--ab\r\n--" from 2, the marker at 6 lies 4 on, giving a length of 2: "ab", without the
    // line break.
    for (int k = 1; k <= kForward; ++k)
        if (markerAt(text, qsizetype(from) + k))
            return k - 2;
    int end = int(text.size());
    if (text.endsWith(u"\r\n"_s))
        end -= 2;
    return std::max(0, end - from);
}

} // namespace

int findBoldHotKey(const LogText& log, int& position, const QString& name)
{
    if (name.isEmpty())
        return -1;
    const QString& text = log.text();
    for (int hits = 1; hits <= kMaxHits; ++hits) {
        // A negative position searches from the start, and each hit moves position past itself, so
        // the same hit is not found again.
        const qsizetype hit = text.indexOf(name, std::max(0, position), Qt::CaseInsensitive);
        if (hit < 0)
            return -1;
        position = int(hit + name.size());
        if (log.rangeBold(int(hit), int(name.size())) || hits == kMaxHits)
            return int(hit);
    }
    return -1;
}

QList<Entry> hotKeyEntries(const LogText& log, const QString& name)
{
    // The scan keeps the text it reads; this one is the caller's, alive throughout.
    EntryScan scan = EntryScan::hotKey(std::shared_ptr<const LogText>(&log, [](const LogText*) {}), name);
    scan.scan(QDeadlineTimer(QDeadlineTimer::Forever));
    return scan.entries();
}

QList<Entry> notationEntries(const QString& text, const QString& author, bool all)
{
    EntryScan scan = EntryScan::notations(text, author, all);
    scan.scan(QDeadlineTimer(QDeadlineTimer::Forever));
    return scan.entries();
}

EntryScan::EntryScan(std::shared_ptr<const LogText> log, QString what, bool hotKey)
    : log_(std::move(log)), what_(std::move(what)), hotKey_(hotKey)
{
}

EntryScan EntryScan::hotKey(std::shared_ptr<const LogText> log, const QString& name)
{
    EntryScan scan(std::move(log), name, true);
    // An empty name is finished at once, with no entries.
    scan.finished_ = name.isEmpty();
    return scan;
}

EntryScan EntryScan::notations(const QString& text, const QString& author, bool all)
{
    const QString notationBy = NotationEntry::kNotationBy.toString();
    return EntryScan(std::make_shared<PlainLogText>(text), all ? notationBy : notationBy + u' ' + author + u':',
                     false);
}

bool EntryScan::scan(const QDeadlineTimer& deadline)
{
    if (!finished_)
        finished_ = hotKey_ ? scanHotKey(deadline) : scanNotations(deadline);
    return finished_;
}

bool EntryScan::scanHotKey(const QDeadlineTimer& deadline)
{
    const LogText& log = *log_;
    const QString& text = log.text();
    const int size = int(what_.size());
    while (true) {
        qsizetype found = -1;
        // findInPiece returning false ends the scan; a call that finds nothing leads only to the
        // deadline check.
        if (!NotationEntry::findInPiece(text, what_, next_, found))
            return true;
        if (found >= 0) {
            const int w = int(found);
            next_ = w + size;
            if (!log.rangeBold(w, size)) {
                // Plain hits are counted only until the first bold one, for labelFound.
                if (!boldSeen_)
                    ++plainHits_;
            } else {
                boldSeen_ = true;
                const int start = entryStart(text, w, kHotKeyBack);
                // The entry ends 2 before the next marker; the label is in neither part.
                const int end = start + entryLength(text, start);
                Entry e;
                e.header = text.mid(start, std::max(0, w - start - 1));
                e.body = w + size < end ? text.mid(w + size, end - w - size) : QString();
                entries_.append(e);
                // The search goes on from the entry's end, so the name inside a body is not taken
                // as another label.
                next_ = std::max<qsizetype>(next_, end);
            }
        }
        if (deadline.hasExpired())
            return false;
    }
}

bool EntryScan::scanNotations(const QDeadlineTimer& deadline)
{
    const QString& text = log_->text();
    while (next_ <= text.size()) {
        qsizetype found = -1;
        if (!NotationEntry::findInPiece(text, what_, next_, found))
            return true;
        if (found >= 0) {
            const int h = int(found);
            const int start = entryStart(text, h, kNotationBack);
            const int d = entryLength(text, h);
            entries_.append({text.mid(start, h - start), text.mid(h, d)});
            // On from the next entry's marker.
            next_ = std::max(h + 1, h + d + 2);
        }
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

int findHeaderStart(const QString& text, int p)
{
    if (p < 11)
        return -1;
    // Walks back from the caret one position at a time, at most p - 10 times, looking for "---" CR
    // LF ending just before p.
    for (int steps = p - 10; steps > 0; --steps, --p) {
        if (text.mid(p - 5, 5) != u"---\r\n"_s)
            continue;
        // Below the title block the first header follows a blank line.
        if (p >= 305)
            return p;
        // The first position looked at is p + 1, and with none coded 48 or more within 10, p + 10
        // is returned. From p = 100, with CR LF at 100 and 101, the header starts at 102.
        for (int m = 1; m <= 10; ++m) {
            ++p;
            if (p < text.size() && text.at(p).unicode() >= 48)
                return p;
        }
        return p;
    }
    return -1;
}

int findHeaderColon(const QString& text, int start)
{
    if (start < 1)
        return -1;
    // From start 500, with ':' at 530 and a blank at 531, this gives 531, so the header taken is
    // 31 characters ending in the colon.
    for (int p = start + 22; p <= start + 91 && p < text.size(); ++p)
        if (text.at(p - 1) == u':' && text.at(p) == u' ')
            return p;
    return -1;
}

bool isNotationHeader(const QString& header)
{
    return header.size() >= 20 && header.contains(u" - ("_s);
}

QString notationHeaderAt(const QString& text, int caret)
{
    const int b = findHeaderStart(text, caret);
    if (b <= 0)
        return {};
    const int c = findHeaderColon(text, b);
    if (c <= 0)
        return {};
    const QString header = text.mid(b, c - b);
    return isNotationHeader(header) ? header : QString();
}

} // namespace qev::ReportScans
