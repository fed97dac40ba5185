#include "notations/ReportScans.h"

#include "notations/NotationEntry.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev::ReportScans {

namespace {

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
    QList<Entry> entries;
    if (name.isEmpty())
        return entries;
    const QString& text = log.text();
    const int size = int(name.size());
    int u = 0;
    while (true) {
        const qsizetype found = text.indexOf(name, u, Qt::CaseInsensitive);
        if (found < 0)
            break;
        const int w = int(found);
        u = w + size;
        if (!log.rangeBold(w, size))
            continue;
        const int start = entryStart(text, w, kHotKeyBack);
        // The entry ends 2 before the next marker; the label is in neither part.
        const int end = start + entryLength(text, start);
        Entry e;
        e.header = text.mid(start, std::max(0, w - start - 1));
        e.body = w + size < end ? text.mid(w + size, end - w - size) : QString();
        entries.append(e);
        u = std::max(u, end);
    }
    return entries;
}

QList<Entry> notationEntries(const QString& text, const QString& author, bool all)
{
    QList<Entry> entries;
    const QString notationBy = NotationEntry::kNotationBy.toString();
    const QString what = all ? notationBy : notationBy + u' ' + author + u':';
    int next = 0;
    while (next <= text.size()) {
        const qsizetype found = text.indexOf(what, next, Qt::CaseInsensitive);
        if (found < 0)
            break;
        const int h = int(found);
        const int start = entryStart(text, h, kNotationBack);
        const int d = entryLength(text, h);
        entries.append({text.mid(start, h - start), text.mid(h, d)});
        // On from the next entry's marker.
        next = std::max(h + 1, h + d + 2);
    }
    return entries;
}

int findHeaderStart(const QString& text, int p)
{
    if (p < 11)
        return -1;
    for (int steps = p - 10; steps > 0; --steps, --p) {
        if (text.mid(p - 5, 5) != u"---\r\n"_s)
            continue;
        // Below the title block the first header follows a blank line.
        if (p >= 305)
            return p;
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
