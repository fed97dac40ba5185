#include "shell/Stuff324.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// Decodes and hands back the error, or fails the test when none was raised.
CodecError decodeError(QByteArrayView text, QByteArray& output)
{
    try {
        Stuff324::Decode(text, output);
    } catch (const CodecError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for \"" << text.toByteArray().toStdString() << '"';
    return CodecError(0, {}, {});
}

void expectInvalidCharacter(const CodecError& error)
{
    EXPECT_EQ(error.number(), -2147185663);
    EXPECT_EQ(error.source(), u"Stuff324"_s);
    EXPECT_EQ(error.description(), u"Corrupt encoded text string: invalid character."_s);
}

} // namespace

TEST(Stuff324, CodesTheWorkedValuesBothWays)
{
    struct Case { QByteArray bytes; QByteArray text; };
    const Case cases[] = {
        {"abc", "86)C"},
        {"ab", "86(`"},
        {"a", "80``"},
        {QByteArray(3, '\0'), "    "},
        {QByteArray(3, '\xFF'), "____"},
        {"abca", "86)C80``"},
        {"abcab", "86)C86(`"},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QByteArray decoded("stale content that must go");
        Stuff324::Decode(c.text, decoded);
        EXPECT_EQ(decoded, c.bytes) << c.text.toStdString();
        EXPECT_EQ(Stuff324::Encode(c.bytes), c.text) << c.text.toStdString();
    }
}

TEST(Stuff324, TextTakesTheCodePageRoute)
{
    QByteArray decoded;
    Stuff324::Decode(u"86)C"_s, decoded);
    EXPECT_EQ(decoded, "abc");
    // The euro sign is the byte 0x80 in the code page, outside the coding's range.
    QByteArray output;
    try {
        Stuff324::Decode(u"86)\u20AC"_s, output);
        ADD_FAILURE() << "no error";
    } catch (const CodecError& error) {
        expectInvalidCharacter(error);
    }
}

TEST(Stuff324, RefusesALengthThatIsNotAMultipleOfFour)
{
    for (const QByteArray& text : {QByteArray("8"), QByteArray("86)"), QByteArray("86)C8"), QByteArray("86)C80`")}) {
        QByteArray output("untouched");
        const CodecError error = decodeError(text, output);
        EXPECT_EQ(error.number(), -2147185664);
        EXPECT_EQ(error.source(), u"Stuff324"_s);
        EXPECT_EQ(error.description(), u"Corrupt encoded text string: not a multiple of 4 chars."_s);
        EXPECT_EQ(output, "untouched") << text.toStdString();
    }
}

TEST(Stuff324, RefusesCharactersOutsideTheRangeWhereverTheyCarryData)
{
    const QByteArray texts[] = {
        "`6)C",             // grave accent in the first position
        "8`)C",             // ... in the second
        "86`C80``",         // ... in the third of a group that is not the last
        "86)`80``",         // ... in the fourth of a group that is not the last
        "8```",             // ... in the second of a last group with two pads
        QByteArray("86)\x1F", 4), // below blank
        QByteArray("\x00" "6)C", 4),
        "86)a",             // lower case
        "86)C8z``",
        "86)\x7F",
        "86)\xFF",
    };
    for (const QByteArray& text : texts) {
        QByteArray output;
        expectInvalidCharacter(decodeError(text, output));
    }
}

TEST(Stuff324, LeavesPaddingPositionsUnchecked)
{
    struct Case { QByteArray text; QByteArray bytes; };
    const Case cases[] = {
        {"86`X", "a"},      // third is a pad, so the fourth is not looked at
        {"86`a", "a"},
        {QByteArray("86`\x00", 4), "a"},
        {"86)C80`\xFF", "abca"},
        {"81``", "a"},      // bits below the last whole byte are dropped
    };
    for (const Case& c : cases) {
        QByteArray decoded;
        Stuff324::Decode(c.text, decoded);
        EXPECT_EQ(decoded, c.bytes) << c.text.toStdString();
    }
}

TEST(Stuff324, RoundTripsEveryLength)
{
    QRandomGenerator rng(324);
    for (int length = 0; length <= 50; ++length) {
        for (int round = 0; round < 20; ++round) {
            QByteArray bytes(length, Qt::Uninitialized);
            for (char& b : bytes)
                b = char(rng.generate());
            const QByteArray text = Stuff324::Encode(bytes);
            ASSERT_EQ(text.size(), 4 * ((length + 2) / 3));
            for (char c : text)
                ASSERT_TRUE(c >= ' ' && c <= '`') << int(c);
            QByteArray decoded;
            Stuff324::Decode(text, decoded);
            ASSERT_EQ(decoded, bytes) << "length " << length;
        }
    }

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QByteArray decoded;
    Stuff324::Decode(Stuff324::Encode(all), decoded);
    EXPECT_EQ(decoded, all);
}
