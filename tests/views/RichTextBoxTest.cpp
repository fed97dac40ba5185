#include "views/RichTextBox.h"
#include "platform/Cp1252.h"
#include "views/RtfReader.h"

#include "QtPrinters.h"
#include "support/Sanitized.h"
#include "support/ThreadCpuClock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kMainLog =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
    "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n-----------\\par\r\n"
    "12:00:01 - (02:05) Notation By Alice: \\par\r\n\\b Weapons\\b0\\par\r\n"
    "He has a rifle.\\par\r\n-----------\\par\r\n}\r\n";

const QString kMainLogText = u"Event log\r\n-----------\r\n12:00:01 - (02:05) Notation By Alice: \r\n"
                             u"Weapons\r\nHe has a rifle.\r\n-----------\r\n"_s;

// Two boxes holding the Main Log as the station's log view does: one that
// takes text at once and one that takes it in steps, compared afterwards.
void openAsLogs(RichTextBox& once, RichTextBox& stepped)
{
    for (RichTextBox* box : {&once, &stepped}) {
        box->useLogLayout();
        box->resize(500, 300);
        box->setTextRtf(kMainLog);
    }
}

} // namespace

TEST(RichTextBox, PositionsCountALineBreakAsTwo)
{
    RichTextBox box;
    box.setText(u"ab\r\ncd\n\ref"_s);
    ASSERT_EQ(box.text(), u"ab\r\ncd\r\n\r\nef"_s);
    EXPECT_EQ(box.textLength(), 12);
    // Text position -> Qt's position; the LF of a break snaps back to its CR.
    const int cases[][2] = {{0, 0}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 5},
                            {8, 6}, {9, 6}, {10, 7}, {12, 9}, {99, 9}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(box.toDocPosition(c[0]), c[1]) << c[0];
    for (int text : {0, 2, 4, 8, 10, 12})
        EXPECT_EQ(box.fromDocPosition(box.toDocPosition(text)), text) << text;

    box.select(1, 4);
    EXPECT_EQ(box.selStart(), 1);
    EXPECT_EQ(box.selLength(), 4);
    EXPECT_EQ(box.selText(), u"b\r\nc"_s);
    // A range never splits a line break.
    box.select(3, 3);
    EXPECT_EQ(box.selStart(), 2);
    EXPECT_EQ(box.selText(), u"\r\ncd"_s);
    box.setSelStart(10);
    EXPECT_EQ(box.selStart(), 10);
    EXPECT_EQ(box.selLength(), 0);
    box.setSelLength(100);
    EXPECT_EQ(box.selText(), u"ef"_s);
    box.select(0, box.textLength());
    EXPECT_EQ(box.selText(), box.text());
}

TEST(RichTextBox, TextKeepsNonBreakingBlanksAndSelTextInsertsLineBreaks)
{
    RichTextBox box;
    box.setTextRtf("{\\rtf1 a\\~b\\par c}");
    EXPECT_EQ(box.text(), u"a\u00a0b\r\nc"_s);
    box.setSelStart(box.textLength());
    box.setSelText(u"1\r\n2\r3\n4"_s);
    EXPECT_EQ(box.text(), u"a\u00a0b\r\nc1\r\n2\r\n3\r\n4"_s);
    EXPECT_EQ(box.selStart(), box.textLength());
    // Deleting is setting the selection to nothing.
    box.select(1, 5);
    box.setSelText(QString());
    EXPECT_EQ(box.text(), u"a1\r\n2\r\n3\r\n4"_s);
}

TEST(RichTextBox, ShowsTheServersMainLog)
{
    RichTextBox box;
    box.setTextRtf(kMainLog);
    EXPECT_EQ(box.text(), kMainLogText);
    const int label = int(kMainLogText.indexOf(u"Weapons"_s));
    const int colon = int(kMainLogText.indexOf(u"Alice:"_s)) + 5;
    // The label starts four places after the header's ":" and is bold.
    EXPECT_EQ(label, colon + 4);
    EXPECT_TRUE(box.boldAt(label));
    EXPECT_TRUE(box.boldAt(label + 6));
    EXPECT_FALSE(box.boldAt(label + 7)); // the CR after it
    EXPECT_FALSE(box.boldAt(label - 1));
    EXPECT_FALSE(box.boldAt(colon));
    box.select(label, 7);
    EXPECT_TRUE(box.selBold());
    box.select(label, 9);
    EXPECT_FALSE(box.selBold()); // the line break after the label is not bold
    box.select(label - 3, 2);
    EXPECT_FALSE(box.selBold());
}

TEST(RichTextBox, SelectionRtfCopiesAndInsertsAtTheCaret)
{
    RichTextBox log;
    log.setTextRtf(kMainLog);
    log.addHighlight(0, 5, QColor(255, 255, 0));

    // A copy: the whole RTF into an empty box.
    RichTextBox copy;
    copy.setSelRtf(log.textRtf());
    EXPECT_EQ(copy.text(), log.text());
    EXPECT_EQ(copy.textRtf(), log.textRtf());

    // Writing a range back over itself changes nothing.
    const QByteArray before = log.textRtf();
    log.select(3, 21);
    log.setSelRtf(log.selRtf());
    EXPECT_EQ(log.text(), kMainLogText);
    EXPECT_EQ(log.textRtf(), before);
    EXPECT_EQ(log.selStart(), 24);

    // A fragment with a new colour goes in at the caret; its colour is appended.
    log.setSelStart(log.textLength());
    log.setSelRtf("{\\rtf1{\\colortbl ;\\red0\\green0\\blue255;}\\par\\cf1 New entry}");
    EXPECT_TRUE(log.text().endsWith(u"-----------\r\n\r\nNew entry"_s));
    EXPECT_EQ(log.selStart(), log.textLength());
    EXPECT_TRUE(log.textRtf().contains(
        "{\\colortbl ;\\red255\\green255\\blue0;\\red0\\green0\\blue255;}\r\n"));
    // It names no font or size: RTF's defaults, the box's font at 12 points.
    EXPECT_TRUE(log.textRtf().endsWith("\\par\r\n\\cf2\\f1\\fs24 New entry}\r\n"));
}

TEST(RichTextBox, FormatsOfTheSelectionAndOfTheInsertionPoint)
{
    RichTextBox box;
    box.setFont(QFont(u"Tahoma"_s, 10));
    box.setText(u"one\r\ntwo"_s);
    box.select(5, 3);
    box.setSelBold(true);
    box.setSelColor(QColor(0, 0, 255));
    box.setSelFontSize(8.5);
    box.setSelAlignment(Qt::AlignHCenter);
    EXPECT_EQ(box.textRtf(),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
              "{\\colortbl ;\\red0\\green0\\blue255;}\r\n"
              "\\viewkind4\\uc1\\pard\\f0\\fs20 one\\par\r\n\\qc\\cf1\\b\\fs17 two}\r\n");

    // With nothing selected the format applies to what is typed next.
    box.setSelStart(box.textLength());
    box.setSelBold(false);
    EXPECT_FALSE(box.selBold());
    box.setFocus();
    QTest::keyClicks(&box, u"xy"_s);
    EXPECT_EQ(box.text(), u"one\r\ntwoxy"_s);
    EXPECT_FALSE(box.boldAt(8));
    EXPECT_TRUE(box.boldAt(7));
}

TEST(RichTextBox, FindIgnoresCaseAndCountsLineBreaksAsTwo)
{
    RichTextBox box;
    box.setText(u"Alpha beta\r\nBETA betamax\r\nalphabet beta"_s);
    struct Case {
        QString what;
        int start, end, flags, expected;
    };
    const Case cases[] = {
        {u"beta"_s, 0, -1, 0, 6},
        {u"beta"_s, 7, -1, 0, 12},
        {u"beta"_s, 13, -1, 0, 17},
        {u"beta"_s, 13, -1, RichTextBox::WholeWord, 35},
        {u"alpha"_s, 1, -1, RichTextBox::WholeWord, -1},
        {u"alpha"_s, 1, -1, 0, 26},
        {u"beta"_s, 13, 38, 0, 17},
        {u"beta"_s, 18, 38, 0, -1}, // "beta" at 35 would end at 39
        {u"a\r\nb"_s, 0, -1, 0, 9},
        {QString(), 0, -1, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.find(c.what, c.start, c.end, c.flags), c.expected) << c.what.toStdString();

    // A hit is selected; a miss leaves the selection as it was.
    ASSERT_EQ(box.find(u"betamax"_s), 17);
    EXPECT_EQ(box.selStart(), 17);
    EXPECT_EQ(box.selLength(), 7);
    box.setSelStart(3);
    EXPECT_EQ(box.find(u"gamma"_s), -1);
    EXPECT_EQ(box.selStart(), 3);
    EXPECT_EQ(box.selLength(), 0);

    EXPECT_EQ(box.findAll(u"beta"_s), (QList<int>{6, 12, 17, 35}));
    EXPECT_EQ(box.findAll(u"beta"_s, RichTextBox::WholeWord), (QList<int>{6, 12, 35}));
    EXPECT_EQ(box.findAll(u"aa"_s), QList<int>{});
}

TEST(RichTextBox, HighlightsAreAddedAndRemovedOnTheText)
{
    RichTextBox box;
    box.setFont(QFont(u"Tahoma"_s, 10));
    box.setText(u"one two\r\nthree four"_s);
    const QColor yellow(255, 255, 0), green(0, 255, 0);
    box.addHighlight(4, 3, yellow);
    EXPECT_EQ(box.textRtf(),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
              "{\\colortbl ;\\red255\\green255\\blue0;}\r\n"
              "\\viewkind4\\uc1\\pard\\f0\\fs20 one \\highlight1 two\\highlight0 \\par\r\nthree four}\r\n");
    // A highlight inside an older one colours exactly its own range.
    box.addHighlight(9, 10, yellow);
    box.addHighlight(15, 2, green);
    EXPECT_TRUE(box.textRtf().contains(
        "\\par\r\n\\highlight1 three \\highlight0 \\highlight2 fo\\highlight0 \\highlight1 ur"
        "\\highlight0 }\r\n"));

    // Removing over a range takes only the marks in it; the table stays.
    box.removeHighlights(14, 3);
    EXPECT_TRUE(box.textRtf().contains("\\highlight1 three\\highlight0  fo\\highlight1 ur"));
    box.removeHighlights();
    EXPECT_EQ(box.textRtf(),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
              "{\\colortbl ;\\red255\\green255\\blue0;\\red0\\green255\\blue0;}\r\n"
              "\\viewkind4\\uc1\\pard\\f0\\fs20 one two\\par\r\nthree four}\r\n");
    EXPECT_EQ(box.text(), u"one two\r\nthree four"_s);
}

TEST(RichTextBox, LockedBoxSelectsButTakesNoTyping)
{
    RichTextBox box;
    box.setLocked(true);
    box.setText(u"abc\r\ndef"_s);
    box.setFocus();
    box.setSelStart(0);
    QTest::keyClicks(&box, u"zz"_s);
    EXPECT_EQ(box.text(), u"abc\r\ndef"_s);
    QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(box.selText(), u"ab"_s);
    // The program still writes.
    box.setSelText(u"X"_s);
    EXPECT_EQ(box.text(), u"Xc\r\ndef"_s);
}

TEST(RichTextBox, TheLimitHoldsForTypingAndPasting)
{
    RichTextBox box;
    box.setMaxLength(10);
    box.setText(u"123\r\n45"_s); // 7 of 10
    box.setSelStart(box.textLength());
    box.setFocus();
    QTest::keyClicks(&box, u"abcd"_s);
    EXPECT_EQ(box.text(), u"123\r\n45abc"_s);

    // Pasting takes what fits, and never half a line break.
    box.select(0, 3); // replacing three characters frees three places
    QApplication::clipboard()->setText(u"x\r\ny\r\nz"_s);
    box.paste();
    EXPECT_EQ(box.text(), u"x\r\n\r\n45abc"_s);
    box.select(0, 1);
    QApplication::clipboard()->setText(u"\r\nq"_s);
    box.paste();
    EXPECT_EQ(box.text(), u"x\r\n\r\n45abc"_s);
    // Text the program sets is not cut.
    box.setText(u"0123456789abc"_s);
    EXPECT_EQ(box.textLength(), 13);
}

TEST(RichTextBox, SignalsChangeEnterPressesAndDoubleClicks)
{
    RichTextBox box;
    box.resize(300, 200);
    box.show();
    QSignalSpy changed(&box, &RichTextBox::changed);
    QSignalSpy enter(&box, &RichTextBox::enterPressed);
    QSignalSpy pressed(&box, &RichTextBox::mousePressed);
    QSignalSpy doubled(&box, &RichTextBox::doubleClicked);

    box.setText(u"word one\r\nline two"_s);
    EXPECT_GE(changed.count(), 1);
    box.setTextRtf("{\\rtf1 other}");
    box.setSelRtf("{\\rtf1 more}");
    EXPECT_GE(changed.count(), 3);

    box.setCatchEnter(true);
    box.setFocus();
    box.setSelStart(2);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Enter);
    EXPECT_EQ(enter.count(), 2);
    EXPECT_EQ(box.text(), u"moreother"_s);

    QTest::mousePress(box.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].value<Qt::MouseButton>(), Qt::RightButton);
    QTest::mouseRelease(box.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doubled.count(), 1);
}

TEST(RichTextBox, SelectionShowsWithoutFocusWhenAsked)
{
    RichTextBox box;
    const QPalette p = box.palette();
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight).alpha(), 0);
    box.setHideSelection(false);
    EXPECT_EQ(box.palette().color(QPalette::Inactive, QPalette::Highlight),
              box.palette().color(QPalette::Active, QPalette::Highlight));
}

TEST(RichTextBox, SavesItsRtfAndLoadsAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"log.rtf"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x')); // longer than what replaces it
    }
    RichTextBox box;
    box.setTextRtf(kMainLog);
    ASSERT_TRUE(box.saveFile(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), box.textRtf());

    RichTextBox other;
    ASSERT_TRUE(other.loadFile(path));
    EXPECT_EQ(other.text(), kMainLogText);

    QString error;
    EXPECT_FALSE(box.saveFile(dir.filePath(u"missing/dir/log.rtf"_s), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(other.loadFile(dir.filePath(u"absent.rtf"_s), &error));
}

TEST(RichTextBox, TextFollowsEveryKindOfChange)
{
    // The text is kept up to date with each change rather than read again
    // whole; changes that keep the length in Qt's model, and those that
    // add or take lines, are the ones it could miss.
    struct Case {
        const char* name;
        int start, length;
        QString replacement; // null: highlight the range instead
        QString expected;
    };
    const Case cases[] = {
        {"highlight", 2, 5, QString(), u"ab\r\ncd\r\nef"_s},
        {"same length", 4, 2, u"XY"_s, u"ab\r\nXY\r\nef"_s},
        {"character to line break", 4, 1, u"\n"_s, u"ab\r\n\r\nd\r\nef"_s},
        {"line break to character", 2, 2, u"-"_s, u"ab-cd\r\nef"_s},
        {"lines inserted", 4, 0, u"x\ny\r\nz"_s, u"ab\r\nx\r\ny\r\nzcd\r\nef"_s},
        {"lines removed", 1, 7, u""_s, u"aef"_s},
        {"lines replaced at the end", 5, 5, u"1\n2"_s, u"ab\r\nc1\r\n2"_s},
        {"everything replaced", 0, 10, u"new\nlog"_s, u"new\r\nlog"_s},
    };
    for (const Case& c : cases) {
        RichTextBox box;
        box.setText(u"ab\r\ncd\r\nef"_s);
        ASSERT_EQ(box.text(), u"ab\r\ncd\r\nef"_s); // cached from here on
        if (c.replacement.isNull()) {
            box.addHighlight(c.start, c.length, Qt::yellow);
        } else {
            box.select(c.start, c.length);
            box.setSelText(c.replacement);
        }
        EXPECT_EQ(box.text(), c.expected) << c.name;
        EXPECT_EQ(box.find(u"ef"_s), int(c.expected.indexOf(u"ef"_s))) << c.name;
    }
}

namespace {

// A Main Log of about `bytes` of rich text, entries with bold labels and a
// coloured word, each entry's number in it.
QByteArray largeLog(qsizetype bytes, const QByteArray& tag = "entry")
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red200\\green0\\blue0;}\r\n"
                     "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log\\par\r\n";
    for (int i = 0; rtf.size() < bytes; ++i)
        rtf += "-----------\\par\r\n\\b Weapons\\b0\\par\r\nHe has a \\cf1 rifle\\cf0 , " + tag + " "
               + QByteArray::number(i) + "\\par\r\n";
    return rtf + "-----------\\par\r\n}\r\n";
}

QByteArray liveEntry(const QByteArray& text)
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " + text + "}";
}

// Where a live Main Log entry goes: two before the end.
void beforeTheLastBreak(RichTextBox& box)
{
    const int length = box.textLength();
    box.setSelStart(length >= 3 ? length - 2 : 0);
}

} // namespace

// The text of a large log, read whole once, has room for the entries that
// follow: they go into it where it stands. Made to its exact size, the first
// entry after moved all of it into new memory, over a tenth of a second for a
// log of some megabytes.
TEST(RichTextBox, EntriesAfterALargeLogIsReadGoIntoItsTextWhereItStands)
{
    RichTextBox box;
    box.useLogLayout();
    box.setTextRtf(largeLog(2'000'000));
    // No copy of it is held here: a copy held would be kept apart by moving.
    const QChar* const at = box.text().constData();
    const qsizetype length = box.text().size();
    for (int i = 0; i < 20; ++i) {
        beforeTheLastBreak(box);
        box.setSelRtf(liveEntry("a live entry " + QByteArray::number(i)));
        EXPECT_EQ(box.text().constData(), at) << "entry " << i;
    }
    EXPECT_GT(box.text().size(), length);
    EXPECT_TRUE(box.text().contains(u"a live entry 19"_s));
}

// A large log goes in over many turns of the event loop; the entries queued
// behind it follow in their order, and the box ends as the same calls made
// at once leave it. A newer whole log drops what was still queued, and so
// does setting the text; reading the box puts in at once what is queued.
TEST(RichTextBox, LargeRichTextGoesInInStepsAndInItsOrder)
{
    const QByteArray log = largeLog(5'000'000);
    const QList<QByteArray> entries{liveEntry("first after"), liveEntry("second \\b after\\b0")};
    RichTextBox reference;
    reference.useLogLayout();
    reference.setText(QString());
    reference.setSelRtf(log);
    reference.setSelStart(reference.textLength());
    for (const QByteArray& entry : entries) {
        beforeTheLastBreak(reference);
        reference.setSelRtf(entry);
    }

    RichTextBox box;
    box.useLogLayout();
    box.setText(u"old text"_s);
    int turns = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] { ++turns; });
    counter.start(0);
    box.replaceRtf(log);
    ASSERT_TRUE(box.settling());
    QList<std::pair<int, int>> ranges;
    for (const QByteArray& entry : entries)
        box.queueSelRtf(entry, beforeTheLastBreak, [&](RichTextBox&, int start, int length) { ranges.append({start, length}); });
    EXPECT_TRUE(ranges.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.settling(); }, 120000));
    EXPECT_GT(turns, 5);
    EXPECT_EQ(box.text(), reference.text());
    EXPECT_EQ(box.textRtf(), reference.textRtf());
    EXPECT_EQ(box.selStart(), reference.selStart());
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(box.textOf(ranges[1].first, ranges[1].second), u"\r\nsecond after"_s);
    EXPECT_EQ(ranges[0].first + ranges[0].second, ranges[1].first);

    // Read while it goes in: the box as it will be.
    box.replaceRtf(log);
    for (const QByteArray& entry : entries)
        box.queueSelRtf(entry, beforeTheLastBreak);
    ASSERT_TRUE(box.settling());
    EXPECT_EQ(box.text(), reference.text());
    EXPECT_FALSE(box.settling());

    // A newer log, or a text set, replaces what is still queued.
    const QByteArray small = largeLog(100, "newer");
    for (const bool byText : {false, true}) {
        box.replaceRtf(largeLog(5'000'000, "older"));
        box.queueSelRtf(entries[0], beforeTheLastBreak);
        ASSERT_TRUE(box.settling());
        if (byText)
            box.setText(u"cleared"_s);
        else
            box.replaceRtf(small);
        EXPECT_FALSE(box.settling());
        QTest::qWait(50);
        RichTextBox alone;
        alone.setSelRtf(small);
        EXPECT_EQ(box.text(), byText ? u"cleared"_s : alone.text());
    }

    // A box closed while a log goes in takes its work with it.
    auto closing = std::make_unique<RichTextBox>();
    closing->replaceRtf(log);
    ASSERT_TRUE(closing->settling());
    closing.reset();
    QTest::qWait(50);
}

// What waits for a box to settle runs once all that was queued, and all that
// came meanwhile, is in, in the order asked; on a settled box at once. A
// whole new log that comes meanwhile goes in first; an action whose owner
// went meanwhile is dropped; the caret sent to the end stays where the user
// clicked since.
TEST(RichTextBox, WhatWaitsForTheBoxRunsOnceAllIsInInItsOrder)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QStringList ran;
    box.whenSettled(&box, [&] { ran << u"at once"_s; });
    EXPECT_EQ(ran, QStringList{u"at once"_s});

    box.replaceRtf(largeLog(500'000, "older"));
    ASSERT_TRUE(box.settling());
    auto owner = std::make_unique<QObject>();
    box.whenSettled(&box, [&] { ran << (box.text().contains(u"newer"_s) ? u"on the newer log"_s : u"on the older log"_s); });
    box.whenSettled(owner.get(), [&] { ran << u"its owner gone"_s; });
    box.caretToEndWhenSettled(&box);
    owner.reset();
    box.replaceRtf(largeLog(500'000, "newer"));
    box.whenSettled(&box, [&] { ran << u"last"_s; });
    // A click on the newer log's first lines, once they show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.document()->findBlockByNumber(3).text().contains(u"newer"_s); }, 60000));
    ASSERT_TRUE(box.settling());
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.cursorRect(QTextCursor(box.document()->findBlockByNumber(3))).center() + QPoint(40, 0));
    const int clicked = box.textCursor().position();
    EXPECT_GT(clicked, 0);
    EXPECT_TRUE(box.settling());
    EXPECT_EQ(ran.size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 60000));
    EXPECT_EQ(ran, (QStringList{u"at once"_s, u"on the newer log"_s, u"last"_s}));
    EXPECT_EQ(box.textCursor().position(), clicked);
}

// Plain text of megabytes queued for the box goes in in steps, none of them
// long, the box shown meanwhile; once in, the box is as one insert leaves it,
// byte for byte and with its caret after the text: a line with no break,
// breaks inside and text after the last one, pairs of surrogates cut across
// by where the steps would end, a selection the text replaces.
TEST(RichTextBox, QueuedPlainTextGoesInInStepsAsOneInsertPutsIt)
{
    QString run(4 << 20, u'x');
    for (qsizetype i = 0; i < run.size(); i += 7)
        run[i] = QChar(char16_t(u'a' + i % 26));
    const QString face = QString::fromUcs4(U"\U0001F600");
    const struct {
        const char* name;
        QString text;
        int selectFrom, selectLength;
    } cases[] = {
        {"a line of megabytes with no break, then two breaks", run + u"\r\n\r\n"_s, 60, 0},
        {"breaks inside, text after the last", u"first\r\nsecond "_s + run.left(100'000) + u"\r\nlast words"_s, 60, 0},
        {"pairs of surrogates", u"xy"_s + (u"a"_s + face).repeated(40'000), 20, 0},
        {"in place of a selection", u"new\r\n"_s + run.left(70'000), 5, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextBox once;
        RichTextBox stepped;
        openAsLogs(once, stepped);
        for (RichTextBox* box : {&once, &stepped}) {
            box->select(c.selectFrom, c.selectLength);
            box->setSelColor(QColor(200, 0, 0));
            box->setSelAlignment(Qt::AlignRight);
        }
        stepped.show();
        stepped.setFocus();
        once.setSelText(c.text);
        stepped.queueSelText(c.text);
        int turns = 0;
        qint64 longest = 0;
        while (stepped.settling()) {
            test::ThreadCpuClock clock;
            QCoreApplication::processEvents();
            longest = std::max(longest, clock.elapsed());
            ++turns;
        }
        if (c.text.size() > 1'000'000) {
            EXPECT_GT(turns, 3);
            // Under the sanitizers the paint after a step, which lays out
            // the piece of the line in view, costs four to five times as
            // much, and a growth of the document's buffer adds to one turn.
            EXPECT_LT(longest, test::kSanitized ? 300 : 60);
        }
        EXPECT_EQ(stepped.text(), once.text());
        EXPECT_EQ(stepped.textRtf(), once.textRtf());
        EXPECT_EQ(stepped.selStart(), once.selStart());
        EXPECT_EQ(stepped.selLength(), 0);
    }
}

// Text in the Windows code page, queued as the stretch of a message's bytes
// with text after it, goes in as its decoded text put in at once: its own
// letters (0x80 is the euro sign), and line breaks of each kind where the
// steps cut it, across the end of the bytes too.
TEST(RichTextBox, QueuedCodePageTextGoesInAsItsDecodedText)
{
    QByteArray run(100'000, 'x');
    run[16383] = char(0xE9);
    run[16384] = char(0x80);
    run.replace(32767, 2, "\r\n");
    run.replace(49151, 1, "\r");
    const struct {
        const char* name;
        QByteArray bytes;
        QString after;
    } cases[] = {
        {"a long run with breaks, then two breaks after it", run, u"\r\n\r\n"_s},
        {"a line break cut by the end of the bytes", "[" + run + "\r", u"\nlast"_s},
        {"no text after", "abc\x80\r\n" + run, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextBox once;
        RichTextBox stepped;
        openAsLogs(once, stepped);
        for (RichTextBox* box : {&once, &stepped})
            box->setSelStart(box->textLength());
        once.setSelText(cp1252::decode(c.bytes.sliced(1)) + c.after);
        // The stretch after the message's first byte.
        stepped.queueSelText(c.bytes, 1, c.bytes.size(), c.after);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stepped.settling(); }, 60000));
        EXPECT_EQ(stepped.text(), once.text());
        EXPECT_EQ(stepped.textRtf(), once.textRtf());
        EXPECT_EQ(stepped.selStart(), once.selStart());
    }
}
