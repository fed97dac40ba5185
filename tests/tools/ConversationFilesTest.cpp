/*
 * Tests the readers behind text conversations: the index file, the colours file, a missing folder,
 * a single record, and bracketed file links. The index holds items of number, flag, title and
 * phone separated by "|", decoded as Windows-1252. marked gives every entry a known old value, so
 * a test can tell what a read left alone. The case tables state the expected result next to each
 * input.
 */
#include "tools/ConversationFiles.h"
#include "tools/ConversationText.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

// Tables with a known value in every entry, so a test sees what a read left alone.
ConversationTables marked()
{
    // Entries 0 to 4 are all marked; the reads under test fill conversations 0 to 4.
    ConversationTables t;
    for (int n = 0; n < 5; ++n) {
        t.TxtActive[n] = false;
        t.TxtTitle[n] = u"old %1"_s.arg(n);
        t.TxtPhone[n] = u"old phone %1"_s.arg(n);
    }
    return t;
}

TEST(ConversationIndex, FillsTheConversationsTheFileNames)
{
    ConversationTables t = marked();
    // The flags "True", "False", "0" and "-1" read as true, false, false and true. Entry 0 appears
    // in no item, so it keeps its old title.
    const QByteArray file = "1|True|Alpha Bank|5551234567\r\n2|False|Beta|1\r\n3|0|Gamma|2\r\n4|-1|Delta \xe9t\xe9|3\r\n";
    EXPECT_TRUE(readConversationIndex(file, t));
    EXPECT_EQ(t.TxtActive[1], true);
    EXPECT_EQ(t.TxtActive[2], false);
    EXPECT_EQ(t.TxtActive[3], false);
    EXPECT_EQ(t.TxtActive[4], true);
    EXPECT_EQ(t.TxtTitle[1], u"Alpha Bank"_s);
    EXPECT_EQ(t.TxtPhone[1], u"5551234567"_s);
    EXPECT_EQ(t.TxtTitle[4], u"Delta \u00e9t\u00e9"_s) << "the file is Windows-1252";
    EXPECT_EQ(t.TxtTitle[0], u"old 0"_s);
}

TEST(ConversationIndex, AFailedReadKeepsWhatCameBeforeTheFailure)
{
    struct Case {
        const char* what;
        QByteArray file;
        bool result;
        // Title of conversations 1 to 4 after the read ("-" = unchanged).
        std::array<const char*, 4> titles;
        bool conversation0Filled = false;
    };
    // In every case here, true comes only when four items are read without a stop. A stop keeps
    // the items before it and changes no later entry. An item whose phone is missing still sets
    // its flag and title. An unquoted comma ends an item, so " Inc|1" becomes the next item, and
    // its number is not a number.
    const Case cases[] = {
        {"6 bytes count as no conversations", "1|1|A|", false, {"-", "-", "-", "-"}},
        {"an empty transfer leaves CR LF only", "\r\n", false, {"-", "-", "-", "-"}},
        {"three items fill three conversations", "1|1|A|1\r\n2|1|B|2\r\n3|1|C|3\r\n", false, {"A", "B", "C", "-"}},
        {"number 5 ends the read, earlier items stay", "1|1|A|1\r\n5|1|E|5\r\n2|1|B|2\r\n3|1|C|3\r\n", false,
         {"A", "-", "-", "-"}},
        {"a negative number ends the read", "-1|1|A|1\r\n2|1|B|2\r\n3|1|C|3\r\n4|1|D|4\r\n", false,
         {"-", "-", "-", "-"}},
        {"a number that is no number ends the read", "x|1|A|1\r\n2|1|B|2\r\n3|1|C|3\r\n4|1|D|4\r\n", false,
         {"-", "-", "-", "-"}},
        {"a flag that is no Boolean text ends the read", "1|yes|A|1\r\n2|1|B|2\r\n3|1|C|3\r\n4|1|D|4\r\n", false,
         {"-", "-", "-", "-"}},
        {"an item without its phone keeps its flag and title", "1|1|A|1\r\n2|1|B\r\n3|1|C|3\r\n4|1|D|4\r\n", false,
         {"A", "B", "-", "-"}},
        {"a comma cuts an unquoted title; the rest is the next item", "1|1|A, Inc|1\r\n2|1|B|2\r\n3|1|C|3\r\n",
         false, {"A", "-", "-", "-"}},
        {"a quoted item may hold commas", "\"1|1|A, Inc|1\"\r\n2|1|B|2\r\n3|1|C|3\r\n4|1|D|4\r\n", true,
         {"A, Inc", "B", "C", "D"}},
        {"conversation 0 is read and fills its own entry", "0|1|Zero|0\r\n2|1|B|2\r\n3|1|C|3\r\n4|1|D|4\r\n", true,
         {"-", "B", "C", "D"}, true},
        {"a later item for the same number wins", "1|1|A|1\r\n1|1|A2|1\r\n3|1|C|3\r\n4|1|D|4\r\n", true,
         {"A2", "-", "C", "D"}},
        {"fields after the fourth are ignored", "1|1|A|1|x|y\r\n2|1|B|2\r\n3|1|C|3\r\n4|1|D|4\r\n", true,
         {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        ConversationTables t = marked();
        EXPECT_EQ(readConversationIndex(c.file, t), c.result) << c.what;
        for (int n = 1; n <= 4; ++n) {
            // "-" stands for the marked value, e.g. "old 3" for conversation 3.
            const QString expected = QString::fromLatin1(c.titles[n - 1]) == u"-"_s ? u"old %1"_s.arg(n)
                                                                                      : QString::fromLatin1(c.titles[n - 1]);
            EXPECT_EQ(t.TxtTitle[n], expected) << c.what << ", conversation " << n;
        }
        // Only conversation 0's own case fills entry 0 with "Zero"; in every other case it must
        // not hold that title.
        EXPECT_EQ(t.TxtTitle[0] == u"Zero"_s, c.conversation0Filled) << c.what;
    }
}

TEST(ConversationColours, TwelveNumbersInTheOrderBackHeaderOutIn)
{
    ConversationTables t;
    // Four groups of red, green and blue, in the order back, header, out, in; line ends separate
    // them just as commas do.
    EXPECT_TRUE(readConversationColours("1,2,3\r\n4,5,6\r\n7,8,9\r\n10,11,12\r\n", t));
    EXPECT_EQ(t.TxtBackColor.color(), QColor(1, 2, 3));
    EXPECT_EQ(t.TxtHeaderColor.color(), QColor(4, 5, 6));
    EXPECT_EQ(t.TxtOutColor.color(), QColor(7, 8, 9));
    EXPECT_EQ(t.TxtInColor.color(), QColor(10, 11, 12));

    // Eleven items: eleven components set, the twelfth keeps its value.
    t.TxtInColor.blue = 99;
    // The items 20 to 28 fill back, header and out. Then 29 and 30 become In's red and green, and
    // blue keeps 99, as the read returns false.
    EXPECT_FALSE(readConversationColours("20,21,22,23,24,25,26,27,28,29,30", t));
    EXPECT_EQ(t.TxtInColor.red, 29);
    EXPECT_EQ(t.TxtInColor.green, 30);
    EXPECT_EQ(t.TxtInColor.blue, 99);

    // Out-of-range components still give a colour; outside 16 bits the read fails there.
    EXPECT_TRUE(readConversationColours("-5,300,128,0,0,0,0,0,0,0,0,0", t));
    EXPECT_EQ(t.TxtBackColor.color(), QColor(0, 255, 128));
    // The read stops at 70000. Green is already set to 2, while blue keeps 128 from the previous
    // read.
    EXPECT_FALSE(readConversationColours("1,2,70000,4,5,6,7,8,9,10,11,12", t));
    EXPECT_EQ(t.TxtBackColor.green, 2);
    EXPECT_EQ(t.TxtBackColor.blue, 128);
}

TEST(ConversationFiles, MissingFilesReadAsFalseAndChangeNothing)
{
    QTemporaryDir dir;
    ConversationTables t = marked();
    // An empty folder makes both loaders return false and leaves every entry as marked.
    EXPECT_FALSE(LoadUpTextFiles(dir.path(), t));
    EXPECT_FALSE(LoadTxTCol(dir.path(), t));
    EXPECT_EQ(t.TxtTitle[1], u"old 1"_s);
}

TEST(ConversationRecord, SplitsHeaderPaneDirectionAndBody)
{
    // Fields are joined by the byte 254.
    const auto record = [](const QByteArrayList& fields) { return fields.join(char(254)); };
    // The fields are header, pane, direction and body; a fifth field does not change the body.
    // Direction "1" means outgoing.
    const std::optional<ConversationRecord> out = parseConversationRecord(record({"Me 10:01", "2", "1", "Hello", "x"}));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->header, u"Me 10:01"_s);
    EXPECT_EQ(out->pane, 2);
    EXPECT_TRUE(out->outgoing);
    EXPECT_EQ(out->body(), u"Hello"_s);

    // Pane 4, pane -1 and a pane that is no number are refused, as is a record with no body field.
    for (const QByteArray& bad : QByteArrayList{record({"h", "4", "1", "b"}), record({"h", "-1", "1", "b"}),
                                  record({"h", "x", "1", "b"}), record({"h", "1", "1"})})
        EXPECT_FALSE(parseConversationRecord(bad)) << bad.toStdString();
    // Direction "2" parses, but as incoming.
    EXPECT_FALSE(parseConversationRecord(record({"h", "0", "2", "b"}))->outgoing);
}

TEST(ConversationLinks, FindsTheBracketedNameAroundTheCaret)
{
    struct Case {
        const char* what;
        QString text;
        int caret;
        const char* file; // nullptr: no link
    };
    const QString line = u"see [photo.jpg] now"_s; // "[" at 4, "]" at 14
    // The caret may sit anywhere from "[" to "]" inclusive. Each accepted name needs a dot with
    // something after it. In the "20 characters on" case, "]" sits at index 20 from caret 0 and is
    // found; at 21 it is not. Likewise "[" 21 characters back is not found. Names holding "/",
    // "\", "@" or ":", or starting with a dot, are refused.
    const Case cases[] = {
        {"caret on the first letter", line, 5, "photo.jpg"},
        {"caret on the dot", line, 10, "photo.jpg"},
        {"caret on the closing bracket", line, 14, "photo.jpg"},
        {"caret on the opening bracket", line, 4, "photo.jpg"},
        {"caret after the closing bracket", line, 15, nullptr},
        {"an unknown extension is a link too", u"[data.q7z]"_s, 2, "data.q7z"},
        {"no extension", u"[photo]"_s, 2, nullptr},
        {"nothing after the dot", u"[photo.]"_s, 2, nullptr},
        {"the \"]\" is 21 characters on", u"["_s + QString(18, u'a') + u".b]"_s, 0, nullptr},
        {"the \"]\" is 20 characters on", u"["_s + QString(17, u'a') + u".b]"_s, 0, "aaaaaaaaaaaaaaaaa.b"},
        {"the \"[\" is 21 characters back", u"["_s + QString(20, u'a') + u".b]"_s, 21, nullptr},
        {"a path is refused", u"[../../.profile.x]"_s, 3, nullptr},
        {"a Windows path is refused", u"[..\\evil.exe]"_s, 3, nullptr},
        {"an @ would cut the request", u"[a@b.jpg]"_s, 2, nullptr},
        {"a hidden name is refused", u"[.bashrc.x]"_s, 2, nullptr},
        {"a drive is refused", u"[c:evil.exe]"_s, 2, nullptr},
        {"a caret past the text", line, 40, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<TextLink> link = findTextLink(c.text, c.caret);
        if (!c.file) {
            EXPECT_FALSE(link) << c.what;
            continue;
        }
        ASSERT_TRUE(link) << c.what;
        EXPECT_EQ(link->file, QString::fromLatin1(c.file)) << c.what;
        // The start and end span only the name, with the brackets left out.
        EXPECT_EQ(c.text.mid(link->start, link->end - link->start), link->file) << c.what;
    }
}

} // namespace
} // namespace qev
