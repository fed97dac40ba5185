/*
 * Reads the conversation index and colour files of the work folder into ConversationTables.
 * readFile loads a whole file, then readConversationIndex or readConversationColours takes its
 * items one at a time through SequentialItemReader and writes each value into the tables as soon
 * as it passes its checks. Numbers go through wholeNumber, which wants at least one digit before
 * itemToInt16 sees the text, and flags go through booleanText. A failed check stops the walk with
 * false, but what was written before it stays.
 */
#include "tools/ConversationFiles.h"

#include "platform/Cp1252.h"
#include "shell/GlobalParams.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

int component(std::int16_t value)
{
    // The stored value keeps its whole 16-bit range and is only clamped for display, so -5 shows
    // as 0 and 300 as 255.
    return std::clamp<int>(value, 0, 255);
}

bool hasDigit(const QByteArray& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number as the files write it; nothing for a text without digits or
// a value outside the 16-bit range.
std::optional<std::int16_t> wholeNumber(const QByteArray& item)
{
    // Text with no digit at all, such as an empty field, gives nothing here and never reaches
    // itemToInt16.
    if (!hasDigit(item))
        return std::nullopt;
    return itemToInt16(item);
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read error after a successful open also counts as failure, so a partly read file never
    // reaches the parsers.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

QColor TxtColour::color() const
{
    return QColor(component(red), component(green), component(blue));
}

std::optional<bool> booleanText(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    // The text is trimmed first, so " TRUE " and "false" both match.
    if (t.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare("false", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Numeric text decides by value: "-1" gives true and "0.0" gives false.
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value != 0.0;
}

bool readConversationIndex(const QByteArray& bytes, ConversationTables& tables)
{
    // A file this short returns false before anything in the tables is touched.
    if (bytes.size() < 7)
        return false;
    SequentialItemReader reader(bytes);
    for (int i = 0; i < 4; ++i) {
        const std::optional<QByteArray> item = reader.next();
        if (!item)
            return false;
        const QList<QByteArray> fields = item->split('|');
        const std::optional<std::int16_t> n = wholeNumber(fields[0]);
        // The number is checked before anything is stored, so it is always a valid index. An item
        // that fails later may still have stored part of itself: "2|True|Desk" sets TxtActive[2]
        // and TxtTitle[2], then fails for want of a phone.
        if (!n || *n < 0 || *n >= ConversationTables::kConversations)
            return false;
        if (fields.size() < 2)
            return false;
        const std::optional<bool> active = booleanText(fields[1]);
        if (!active)
            return false;
        tables.TxtActive[*n] = *active;
        if (fields.size() < 3)
            return false;
        tables.TxtTitle[*n] = cp1252::decode(fields[2]);
        if (fields.size() < 4)
            return false;
        tables.TxtPhone[*n] = cp1252::decode(fields[3]);
    }
    return true;
}

bool readConversationColours(const QByteArray& bytes, ConversationTables& tables)
{
    // The order of these pointers is the order of the numbers in the file. Each value is stored
    // unclamped, and only color() clamps it.
    std::int16_t* const targets[] = {
        &tables.TxtBackColor.red,   &tables.TxtBackColor.green,   &tables.TxtBackColor.blue,
        &tables.TxtHeaderColor.red, &tables.TxtHeaderColor.green, &tables.TxtHeaderColor.blue,
        &tables.TxtOutColor.red,    &tables.TxtOutColor.green,    &tables.TxtOutColor.blue,
        &tables.TxtInColor.red,     &tables.TxtInColor.green,     &tables.TxtInColor.blue,
    };
    SequentialItemReader reader(bytes);
    for (std::int16_t* target : targets) {
        const std::optional<QByteArray> item = reader.next();
        if (!item)
            return false;
        const std::optional<std::int16_t> value = wholeNumber(*item);
        if (!value)
            return false;
        *target = *value;
    }
    return true;
}

bool LoadUpTextFiles(const QString& appDataPath, ConversationTables& tables)
{
    const std::optional<QByteArray> bytes = readFile(appDataPath + u"/TxT.dat"_s);
    return bytes && readConversationIndex(*bytes, tables);
}

bool LoadTxTCol(const QString& appDataPath, ConversationTables& tables)
{
    const std::optional<QByteArray> bytes = readFile(appDataPath + u"/TxTCol.dat"_s);
    return bytes && readConversationColours(*bytes, tables);
}

} // namespace qev
