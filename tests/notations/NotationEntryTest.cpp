/*
 * Unit tests of the NotationEntry functions over the shared Main Log fixture and over large
 * generated logs. The fixture's RTF is loaded into a RichTextBox, and its text(), in which CR LF
 * counts as two characters, is the string every position refers to. BoxLogText adds bold lookups
 * on that box; PlainLogText pairs a plain string with a bold predicate, so logs past 16-bit
 * positions or with many hits can be built cheaply. Covered are: finding the notation under a
 * caret, header search, marking hot keys used, recording and attachment links, the recording
 * offset of a notation and the list of authors.
 */
#include "notations/BoxLogText.h"
#include "notations/HotKeys.h"
#include "notations/NotationEntry.h"
#include "views/RichTextBox.h"

#include "MainLogFixture.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;
namespace NE = qev::NotationEntry;

namespace {

class NotationEntryTest : public ::testing::Test {
protected:
    // Holds the fixture log for the whole test, so that BoxLogText can read its formatting.
    RichTextBox box;
    QString text;

    void SetUp() override
    {
        box.setTextRtf(mainLogRtf());
        // Every expected position below comes from this string.
        text = box.text();
    }

    // The position of a marker in the log's text (CR LF counting two).
    int at(const QString& marker, int offset = 0) const
    {
        const qsizetype p = text.indexOf(marker);
        EXPECT_GE(p, 0) << marker.toStdString();
        // The offset is added even on a miss, so a missing marker gives offset - 1.
        return int(p) + offset;
    }
};

} // namespace

TEST_F(NotationEntryTest, TheTextCountsEachLineBreakAsTwo)
{
    EXPECT_TRUE(text.startsWith(u"Event log C0042 opened\r\n-----------\r\n- Recording MP3 File: "_s));
    EXPECT_TRUE(text.contains(u"The caf\u00e9 owner"_s));
    const int label = at(u"Weapons\r\nHe has"_s);
    BoxLogText log(box);
    EXPECT_TRUE(log.boldAt(label));
    // Seven characters cover "Weapons"; an eighth would take in the CR after it, which is not
    // bold.
    EXPECT_TRUE(log.rangeBold(label, 7));
    EXPECT_FALSE(log.rangeBold(label, 8)) << "the line break after the label";
    EXPECT_FALSE(log.boldAt(at(u"weapons are"_s)));
}

TEST_F(NotationEntryTest, TheNotationUnderTheCaret)
{
    struct Case {
        const char* what;
        int caret;
        // An empty header means the caret is expected to be in no notation.
        QString header; // empty: none
        bool hasLabel;
    };
    const Case cases[] = {
        {"in a labelled body", at(u"rifle"_s), u"12:00:01 - (02:05) Notation By Alice:"_s, true},
        {"on the label", at(u"Weapons\r\n"_s, 2), u"12:00:01 - (02:05) Notation By Alice:"_s, true},
        {"on the header's time", at(u"12:03:10"_s, 1), u"12:03:10 - Notation By Bob Smith:"_s, false},
        {"a remote notation", at(u"Wants"_s), u"12:05:00 - (00:07) Remote Notation By Carol:"_s, true},
        {"the last notation", at(u"Second call"_s), u"12:09:00 - (01:00) Notation By Alice:"_s, false},
        {"a recording entry", at(u"C0042_0002"_s), {}, false},
        {"an attachment entry", at(u"floorplan"_s), {}, false},
        {"within the first ten", 9, {}, false},
        {"before the first rule", at(u"opened"_s), {}, false},
    };
    BoxLogText log(box);
    for (const Case& c : cases) {
        const std::optional<NE::Notation> n = NE::notationAt(log, c.caret);
        ASSERT_EQ(n.has_value(), !c.header.isEmpty()) << c.what;
        if (!n)
            continue;
        EXPECT_EQ(n->header, c.header) << c.what;
        EXPECT_EQ(n->hasLabel, c.hasLabel) << c.what;
        // labelPos is computed even for an unlabelled notation. For Alice's 37-character header at
        // position s it is s + 40: the blank, CR and LF come after the colon.
        EXPECT_EQ(n->start, at(c.header)) << c.what;
        EXPECT_EQ(n->labelPos, n->start + int(n->header.size()) + 3) << c.what;
    }
}

TEST_F(NotationEntryTest, TheHeaderSearchGivesTheLabelLine)
{
    EXPECT_EQ(NE::labelPosOf(text, u"12:00:01 - (02:05) Notation By Alice:"_s), at(u"Weapons\r\nHe"_s));
    // Header lookup ignores case.
    EXPECT_EQ(NE::labelPosOf(text, u"12:03:10 - NOTATION BY BOB SMITH:"_s), at(u"Asked"_s))
        << "case is not significant";
    EXPECT_EQ(NE::labelPosOf(text, u"12:04:00 - Notation By Nobody:"_s), std::nullopt);
    // "Event log" matches at position 0, which counts as no match.
    EXPECT_EQ(NE::labelPosOf(text, u"Event log"_s), std::nullopt) << "a hit at 0 counts as none";
    EXPECT_EQ(NE::labelPosOf(text, QString()), std::nullopt);
}

TEST_F(NotationEntryTest, OnlyBoldNamesMarkHotKeysUsed)
{
    HotKeyTable keys;
    keys.applyDefaults();
    // markUsedHotKeys only ever sets Used, so a flag set before stays set.
    keys[4].Used = true; // set earlier on this station: never cleared here
    NE::markUsedHotKeys(BoxLogText(box), keys);
    for (int i = 1; i <= 11; ++i) {
        // In the fixture, hot keys 1 ("Demands") and 3 ("Weapons") are bold labels; key 4 stays
        // set only because it was set in advance.
        const bool expected = i == 1 || i == 3 || i == 4;
        EXPECT_EQ(keys[i].Used, expected) << keys[i].Name.toStdString();
    }
}

TEST_F(NotationEntryTest, LinksAroundAClick)
{
    struct Case {
        const char* what;
        int click;
        bool attachment;
        // An empty name means no link is expected.
        QString name; // empty: no link
    };
    const Case cases[] = {
        {"a recording, on its name", at(u"C0042_0001"_s, 3), false, u"C0042_0001.mp3"_s},
        {"a recording the jump skips is still a link", at(u"C0042_0002"_s, 12), false, u"C0042_0002.mp3"_s},
        {"on the label before a name: a blank first", at(u"Recording MP3"_s), false, {}},
        {"an attachment", at(u"floorplan"_s, 4), true, u"floorplan.pdf"_s},
        {"no attachment near", at(u"rifle"_s), true, {}},
    };
    for (const Case& c : cases) {
        const std::optional<NE::Link> link =
            c.attachment ? NE::attachmentLinkAt(text, c.click) : NE::recordingLinkAt(text, c.click, u"C0042"_s);
        ASSERT_EQ(link.has_value(), !c.name.isEmpty()) << c.what;
        if (link) {
            EXPECT_EQ(link->name, c.name) << c.what;
            EXPECT_EQ(link->start, at(c.name)) << c.what;
            EXPECT_EQ(link->end, link->start + int(c.name.size())) << c.what;
        }
    }
    // The event name prefix must match in case.
    EXPECT_EQ(NE::recordingLinkAt(text, at(u"C0042_0001"_s, 3), u"c0042"_s), std::nullopt) << "case counts";

    // The extension is read from the name's last three characters: one or two
    // letters with their dot make a link, four letters cut to three do not.
    const struct {
        QString name;
        bool link;
    } endings[] = {{u"notes.js"_s, true}, {u"clip.rm"_s, true}, {u"data.gz"_s, true}, {u"x.c"_s, true},
                   {u"plan.pdf"_s, true}, {u"report.docx"_s, false}, {u"notes.xyz"_s, false}};
    for (const auto& e : endings) {
        const QString entry = u"- Attachment Added by Eve\r\nFile Name: "_s + e.name + u"  Type: Other\r\n"_s;
        // The click lands on the name's second character.
        const std::optional<NE::Link> link = NE::attachmentLinkAt(entry, int(entry.indexOf(e.name)) + 1);
        EXPECT_EQ(link.has_value(), e.link) << e.name.toStdString();
        if (link)
            EXPECT_EQ(link->name, e.name);
    }

    const QString climbing = u"File Name: ../../etc.pdf  Type: x\r\nrec ../C1.mp3 x"_s;
    // "File Name: " is 11 characters, so position 14 falls inside "../../etc.pdf".
    EXPECT_EQ(NE::attachmentLinkAt(climbing, 14), std::nullopt) << "a name that is no plain file name is no link";
    // With ".." as the event name, the name "../C1.mp3" matches the prefix but is still refused.
    EXPECT_EQ(NE::recordingLinkAt(climbing, int(climbing.indexOf(u"C1"_s)), u".."_s), std::nullopt);
}

TEST_F(NotationEntryTest, TheRecordingOfANotation)
{
    struct Case {
        const char* what;
        int scanPos;
        // An empty time means no recording is expected.
        QString time; // empty: none
        int seconds;
        QString file;
    };
    const Case cases[] = {
        {"offset 2:05 in the recording before it", at(u"rifle"_s), u"02:05"_s, 125, u"C0042_0001.mp3"_s},
        {"a remote notation; the CM line is passed over", at(u"Wants"_s), u"00:07"_s, 7, u"C0042_0001.mp3"_s},
        {"a header without an offset", at(u"Asked"_s), {}, 0, {}},
        {"from the time in the header: the rule comes first", at(u"12:00:01"_s, 2), {}, 0, {}},
    };
    for (const Case& c : cases) {
        const std::optional<NE::NotationRecording> r = NE::recordingOfNotation(text, c.scanPos);
        ASSERT_EQ(r.has_value(), !c.time.isEmpty()) << c.what;
        if (!r)
            continue;
        EXPECT_EQ(r->timeText, c.time) << c.what;
        EXPECT_EQ(r->offsetSeconds, c.seconds) << c.what;
        EXPECT_EQ(r->fileName, c.file) << c.what;
    }
    // "Notation By" starting more than 510 positions back is out of reach.
    const int by = at(u"Notation By Alice"_s);
    QString longBody = text;
    longBody.insert(at(u"He has a rifle"_s), QString(600, u'x'));
    EXPECT_TRUE(NE::recordingOfNotation(longBody, by + 510).has_value());
    EXPECT_FALSE(NE::recordingOfNotation(longBody, by + 511).has_value());
}

TEST_F(NotationEntryTest, AuthorsInOrderEachOnce)
{
    EXPECT_EQ(NE::authorsOf(text), (QStringList{u"Alice"_s, u"Bob Smith"_s, u"Carol"_s}));
    // Three distinct authors exceed a limit of 2, which gives nullopt instead of a shortened list.
    EXPECT_EQ(NE::authorsOf(text, 2), std::nullopt) << "more distinct names than allowed";
}

TEST(NotationEntryPositions, ALogBeyondSixteenBitsIsReadToItsEnd)
{
    // About 80,000 characters of earlier entries before the notation read.
    QString t = u"Start of the log\r\n"_s;
    for (int i = 0; i < 1000; ++i)
        t += u"-----------\r\n10:00:00 - Notation By Filler%1: \r\nplain text of an earlier entry\r\n"_s.arg(i);
    // Thirteen is the length of the rule line with its CR LF, so the header starts just after it.
    const int header = int(t.size()) + 13;
    t += u"-----------\r\n11:00:00 - (01:02) Notation By Zed: \r\nWeapons\r\nThe late one.\r\n-----------\r\n"_s;
    const int label = int(t.indexOf(u"Weapons"_s));
    // Guards that the label really lies past 16-bit positions.
    ASSERT_GT(label, 65535);
    // Only the seven characters of "Weapons" read as bold.
    const PlainLogText log(t, [label](int p) { return p >= label && p < label + 7; });

    const std::optional<NE::Notation> n = NE::notationAt(log, int(t.indexOf(u"late"_s)));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->start, header);
    EXPECT_EQ(n->header, u"11:00:00 - (01:02) Notation By Zed:"_s);
    EXPECT_TRUE(n->hasLabel);
    EXPECT_EQ(NE::labelPosOf(t, n->header), label);

    HotKeyTable keys;
    keys.applyDefaults();
    NE::markUsedHotKeys(log, keys);
    EXPECT_TRUE(keys[3].Used);

    const std::optional<QStringList> authors = NE::authorsOf(t, 2000);
    ASSERT_TRUE(authors);
    // There are 1000 distinct Filler names plus Zed.
    EXPECT_EQ(authors->size(), 1001);
    EXPECT_EQ(authors->back(), u"Zed"_s);
}

TEST(NotationEntryPositions, AtMostAHundredHitsAreLookedAtPerName)
{
    QString t = u"Log start\r\n"_s;
    for (int i = 0; i < 100; ++i)
        t += u"plain weapons\r\n"_s;
    const int bold = int(t.size());
    t += u"Weapons\r\n"_s;
    const PlainLogText late(t, [bold](int p) { return p >= bold && p < bold + 7; });
    HotKeyTable keys;
    keys.applyDefaults();
    NE::markUsedHotKeys(late, keys);
    // Case-insensitive hits are looked at in order, at most 100 per name; the plain lowercase
    // lines come first.
    EXPECT_FALSE(keys[3].Used) << "the bold one is the 101st hit";

    // Each removed line is 15 characters, so the bold label moves back by 15 and becomes the 100th
    // hit.
    t.remove(t.indexOf(u"plain weapons\r\n"_s), int(u"plain weapons\r\n"_s.size()));
    const int earlier = bold - int(u"plain weapons\r\n"_s.size());
    const PlainLogText inReach(t, [earlier](int p) { return p >= earlier && p < earlier + 7; });
    NE::markUsedHotKeys(inReach, keys);
    EXPECT_TRUE(keys[3].Used) << "the 100th hit is still looked at";
}

TEST(NotationEntryPositions, BoldHitsAreFoundInsideWordsWhateverTheirCase)
{
    const QString t = u"Log start\r\nthe CAF\u00c9S are closed\r\nplain threats\r\nbold xTHREATSx\r\n"_s;
    const int cafe = int(t.indexOf(u"CAF\u00c9"_s));
    const int threats = int(t.indexOf(u"THREATS"_s));
    // Bold covers "CAFÉ" inside "CAFÉS" and "THREATS" inside "xTHREATSx"; "closed" is never bold.
    const PlainLogText log(t, [&](int p) { return (p >= cafe && p < cafe + 4) || (p >= threats && p < threats + 7); });
    HotKeyTable keys;
    keys[1].Name = u"caf\u00e9"_s;
    keys[2].Name = u"Threats"_s;
    keys[3].Name = u"closed"_s;
    NotationEntry::markUsedHotKeys(log, keys);
    EXPECT_TRUE(keys[1].Used);
    // The earlier plain "threats" is also a hit, but it does not stop the later bold one from
    // counting.
    EXPECT_TRUE(keys[2].Used);
    EXPECT_FALSE(keys[3].Used);
}
