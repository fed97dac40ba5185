#include "platform/TypedText.h"

#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include "shell/QStringPrinter.h"

using namespace qev;
using namespace Qt::StringLiterals;

// What the user typed either goes as the code page's bytes, exactly, or is
// named character by character, each once, in the order typed.
TEST(TypedText, NamesWhatCannotGoAndSendsTheRestByteForByte)
{
    struct Case {
        QString typed;
        QStringList refused;
        QByteArray bytes; // when nothing is refused
    };
    const Case cases[] = {
        {u"Door opened"_s, {}, "Door opened"},
        // Line breaks and tabs are text; the code page's own letters and signs go as its bytes.
        {u"a\r\nb\tc"_s, {}, "a\r\nb\tc"},
        {u"Caf\u00e9 \u20ac5 \u2013 \u201cok\u201d \u2122 {x}\\"_s, {}, "Caf\xe9 \x80" "5 \x96 \x93ok\x94 \x99 {x}\\"},
        {u"\u0160koda \u017d\u00fd"_s, {}, "\x8akoda \x8e\xfd"},
        {u"\u0414\u043e\u043c"_s, {u"\u0414"_s, u"\u043e"_s, u"\u043c"_s}, {}},
        {u"\u4e2d\u6587\u4e2d"_s, {u"\u4e2d"_s, u"\u6587"_s}, {}},
        // One emoji is one character, though it takes two code units.
        {u"ok \U0001F600 \U0001F600"_s, {u"\U0001F600"_s}, {}},
        {u"\u0141\u00f3d\u017a, \u0159eka"_s, {u"\u0141"_s, u"\u017a"_s, u"\u0159"_s}, {}},
        {u"\u2192 done \u2713"_s, {u"\u2192"_s, u"\u2713"_s}, {}},
        // Control characters: the field separator, a message end, and the
        // code page's undefined places.
        {u"a\u0019b"_s, {u"code 25"_s}, {}},
        {QString(u"a\0b"_s), {u"code 0"_s}, {}},
        {u"x\u001b\u0081\u009d\u007f"_s, {u"code 27"_s, u"code 129"_s, u"code 157"_s, u"code 127"_s}, {}},
        {u"\u00e9\u0019\u0416"_s, {u"code 25"_s, u"\u0416"_s}, {}},
        // A lone surrogate has no byte either.
        {QString(QChar(0xD800)) + u"x"_s, {QString::fromUcs4(U"\xD800", 1)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(unsendableCharacters(c.typed), c.refused);
        test::RecordingMessageBoxes boxes;
        const std::optional<QByteArray> bytes = sendableText(boxes, c.typed);
        if (c.refused.isEmpty()) {
            ASSERT_TRUE(bytes);
            EXPECT_EQ(*bytes, c.bytes);
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            EXPECT_FALSE(bytes);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].title, u"Text Not Sent"_s);
            EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Exclamation);
            EXPECT_EQ(boxes.shown[0].text,
                      u"The VORN Tessivane Server cannot take these characters as typed: "_s
                          + c.refused.join(u"  "_s)
                          + u"\r\nYour text is kept: change or remove them, then send it again."_s);
        }
    }
}
