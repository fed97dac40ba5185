/*
 * Keeps the event's hot key names, either the built-in defaults or ten names read from a stored
 * comma-separated list. readListItems does the reading and decodes each item from the station's
 * code page. After the list is stored, listStored chooses between the two: the file when it was
 * written and reads back whole, otherwise the defaults.
 */
#include "notations/HotKeys.h"

#include "platform/Cp1252.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace qev {

const std::array<QString, 11>& HotKeyTable::defaultNames()
{
    static const std::array<QString, 11> names{
        u"Demands"_s, u"Threats"_s,  u"Weapons"_s,  u"Deadlines"_s, u"Timelines"_s,    u"Victims"_s,
        u"Suspects"_s, u"Hostages"_s, u"Injuries"_s, u"SWAT"_s,      u"Proof Of Life"_s,
    };
    return names;
}

void HotKeyTable::applyDefaults()
{
    // Entry i takes defaultNames()[i - 1], so entry 1 is "Demands" and entry 11 "Proof Of Life".
    for (int i = 1; i <= kProofOfLife; ++i)
        (*this)[i].Name = defaultNames()[std::size_t(i - 1)];
}

bool HotKeyTable::LoadHotKeys(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const ListItems read = readListItems(file.readAll(), 10);
    file.close();
    // Names read from a short file are kept, even though false is returned below.
    for (qsizetype i = 0; i < read.items.size(); ++i)
        (*this)[int(i + 1)].Name = read.items[i];
    if (!read.complete)
        return false;
    (*this)[kProofOfLife].Name = u"Proof Of Life"_s;
    (*this)[kProofOfLife].Used = true;
    return true;
}

void HotKeyTable::listStored(bool written, const QString& path)
{
    // When written is false the file is never opened; a load that fails partway still ends with
    // the defaults overwriting names 1 to 11.
    if (written && LoadHotKeys(path))
        return;
    applyDefaults();
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Past the separator at `at`: a comma, or a line end (CR LF counts once).
qsizetype pastSeparator(QByteArrayView data, qsizetype at)
{
    if (at >= data.size())
        return at;
    // A lone CR, LF or comma is passed by one byte, so "\n\r" counts as two separators with an
    // empty item between them.
    if (data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n')
        return at + 2;
    return at + 1;
}

} // namespace

ListItems readListItems(QByteArrayView data, int count)
{
    ListItems result;
    qsizetype at = 0;
    const qsizetype end = data.size();
    // With count 3, the data Demands, "Threats, x" ,Weapons followed by CR LF gives Demands, then
    // Threats, x, then Weapons, and complete is true.
    for (int n = 0; n < count; ++n) {
        while (at < end && isBlank(data[at]))
            ++at;
        // Only blanks are left, or there was no data: the list is short and complete stays false.
        if (at >= end)
            return result;
        QByteArray item;
        if (data[at] == '"') {
            const qsizetype close = data.indexOf('"', at + 1);
            // With no closing quote, the item runs to the end of the data.
            const qsizetype stop = close < 0 ? end : close;
            item = data.sliced(at + 1, stop - at - 1).toByteArray();
            at = close < 0 ? end : close + 1;
            // What stands between the closing quote and the separator is not part of the item.
            while (at < end && data[at] != ',' && !isLineEnd(data[at]))
                ++at;
        } else {
            const qsizetype from = at;
            while (at < end && data[at] != ',' && !isLineEnd(data[at]))
                ++at;
            qsizetype to = at;
            while (to > from && isBlank(data[to - 1]))
                --to;
            item = data.sliced(from, to - from).toByteArray();
        }
        at = pastSeparator(data, at);
        result.items.append(cp1252::decode(item));
    }
    result.complete = true;
    return result;
}

} // namespace qev
