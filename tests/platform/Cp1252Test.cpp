/*
 * Checks the cp1252 helpers: a full 256-byte round trip, single characters mapped both ways, and
 * substitution of characters the code page lacks.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using namespace qev;

TEST(Cp1252, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = cp1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1252::encode(text), all);
}

TEST(Cp1252, MapsTheCodePageCharacters)
{
    struct Case { unsigned char byte; char16_t ch; };
    const Case cases[] = {
        {0x41, u'A'}, {0x80, u'\u20AC'}, {0x85, u'\u2026'}, {0x92, u'\u2019'},
        {0x9F, u'\u0178'}, {0x81, u'\u0081'}, {0x9D, u'\u009D'}, {0xA0, u'\u00A0'},
        {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp1252::toUnicode(c.byte), c.ch) << int(c.byte);
        EXPECT_EQ(cp1252::fromUnicode(c.ch), c.byte) << int(c.byte);
    }
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // fromUnicode reports an unmappable character as an empty optional, while encode writes a
    // question mark in its place.
    EXPECT_FALSE(cp1252::fromUnicode(u'\u0080').has_value()); // a C1 control the code page spends on the euro sign
    // The literal is split so that b does not extend the \x80 hex escape.
    EXPECT_EQ(cp1252::encode(u"a\u4E2D\u20ACb"), QByteArray("a?\x80" "b"));
}
