/*
 * Tests that RtfColorEntry spells a colour as red, green and blue from its low, middle and
 * remaining bits, and that RtfColorIndex finds or adds that entry in an RTF colour table. The
 * expected bytes are exact. Each document is built as kHead, then a table, then kBody. A second
 * call on the same document must find the colour and change no byte.
 */
#include "notations/RtfColorIndex.h"

#include "shell/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace qev {
namespace {

// Its trailing CRLF is where a missing colour table gets spliced in.
const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n";
const QByteArray kBody = "\\viewkind4\\uc1\\pard\\f0\\fs20 Hi\\par\r\nyou}\r\n";

TEST(RtfColorIndex, EntryTextIsRedGreenBlueWithBlueUnmasked)
{
    // 0x80FFFF gives red 0xFF=255, green 0xFF=255 and blue 0x80=128; 0x1FFFFFF and -1 show that
    // blue is everything above green, neither masked nor unsigned.
    const std::pair<std::int32_t, QByteArray> cases[] = {
        {0xFFFF, "\\red255\\green255\\blue0"},       {0xFFFF00, "\\red0\\green255\\blue255"},
        {0x80FFFF, "\\red255\\green255\\blue128"},   {0xFF, "\\red255\\green0\\blue0"},
        {0x1FFFFFF, "\\red255\\green255\\blue511"},  {-1, "\\red255\\green255\\blue-1"},
    };
    for (const auto& [colour, entry] : cases)
        EXPECT_EQ(RtfColorEntry(colour), entry) << colour;
}

TEST(RtfColorIndex, FindsAppendsOrInsertsTheTableByteForByte)
{
    struct Case {
        const char* what;
        QByteArray table; // between the font table and the body
        std::int32_t colour;
        int index;
        QByteArray after;
    };
    // An entry matches only when it is spelled exactly as RtfColorEntry builds it; otherwise the
    // colour is appended and its new position is returned.
    const Case cases[] = {
        {"present: unchanged", "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\r\n", 0xFF00, 2,
         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\r\n"},
        {"missing: appended before the closing brace", "{\\colortbl ;\\red255\\green0\\blue0;}\r\n", 0xFF00, 2,
         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\r\n"},
        {"no table: one after the font table", "", 0xFFFF, 1, "{\\colortbl ;\\red255\\green255\\blue0;}"},
        {"an entry spelled otherwise never matches", "{\\colortbl ;\\red255\\green0\\blue0\\ctint255;}\r\n", 0xFF, 2,
         "{\\colortbl ;\\red255\\green0\\blue0\\ctint255;\\red255\\green0\\blue0;}\r\n"},
        {"no blank: the first entry loses a character", "{\\colortbl;\\red255\\green0\\blue0;}\r\n", 0xFF, 2,
         "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"},
        {"beyond 24 bits: appended as built", "{\\colortbl ;\\red255\\green255\\blue255;}\r\n", 0x1FFFFFF, 2,
         "{\\colortbl ;\\red255\\green255\\blue255;\\red255\\green255\\blue511;}\r\n"},
        {"empty table", "{\\colortbl ;}\r\n", 0xFF, 1, "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray doc = kHead + c.table + kBody;
        EXPECT_EQ(RtfColorIndex(doc, c.colour), c.index);
        // With no table, the new one replaces kHead's closing CRLF, and the CRLF follows it.
        if (c.table.isEmpty())
            EXPECT_EQ(doc, kHead.chopped(2) + c.after + "\r\n" + kBody);
        else
            EXPECT_EQ(doc, kHead + c.after + kBody);
        // Asked again, the colour is found where it now stands.
        const QByteArray once = doc;
        // Must find the earlier addition rather than append a duplicate.
        EXPECT_EQ(RtfColorIndex(doc, c.colour), c.index);
        EXPECT_EQ(doc, once);
    }
}

TEST(RtfColorIndex, ADocumentWithoutTablesIsLeftAlone)
{
    QByteArray doc = "plain text";
    // With no table to anchor on, 0 comes back and nothing is written.
    EXPECT_EQ(RtfColorIndex(doc, 0xFF), 0);
    EXPECT_EQ(doc, "plain text");
}

} // namespace
} // namespace qev
