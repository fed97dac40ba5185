#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <cstdint>

namespace qev {

// One colour of the conversation viewer as TxTCol.dat gives it: three
// components that are shown clamped to 0..255.
struct TxtColour {
    std::int16_t red = 0;
    std::int16_t green = 0;
    std::int16_t blue = 0;

    QColor color() const;
};

// What the server last told this station about its text conversations:
// conversations 1 to 4 (0 is read but never shown) and the viewer's colours.
// Values stay until a later read replaces them; a read that fails half-way
// keeps what it had assigned before the failure.
struct ConversationTables {
    static constexpr int kConversations = 5;

    std::array<bool, kConversations> TxtActive{};
    std::array<QString, kConversations> TxtTitle;
    std::array<QString, kConversations> TxtPhone;

    TxtColour TxtBackColor;
    TxtColour TxtHeaderColor;
    TxtColour TxtOutColor;
    TxtColour TxtInColor;
};

// The conversation index (TxT.dat): four comma-separated items of
// "number|active|title|phone". True when all four were read; a file below
// 7 bytes has no conversations and changes nothing. A number outside 0..4,
// an item with fewer than four fields, a flag that is no Boolean text or a
// missing item ends the read with false.
bool readConversationIndex(const QByteArray& bytes, ConversationTables& tables);
// The colours (TxTCol.dat): twelve whole numbers, red, green and blue of the
// background, header, outgoing and incoming colours. True when all twelve
// were read; each is stored as it is read.
bool readConversationColours(const QByteArray& bytes, ConversationTables& tables);

// The same from the files in the work folder; a file that cannot be read
// gives false and changes nothing.
bool LoadUpTextFiles(const QString& appDataPath, ConversationTables& tables);
bool LoadTxTCol(const QString& appDataPath, ConversationTables& tables);

// The text's value as a Boolean: "True" or "False" in any letter case, or a
// number (0 false, any other true); nothing for any other text.
std::optional<bool> booleanText(const QByteArray& text);

} // namespace qev
