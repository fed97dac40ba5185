#include "ViewsFixture.h"

#include "platform/Wait.h"
#include "support/Sanitized.h"
#include "support/StallMeter.h"
#include "support/ThreadCpuClock.h"
#include "views/LogSearch.h"

#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <functional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A Main Log with the text that trips up highlighting done on the RTF text:
// the two marker characters (raw and as escapes), an escaped backslash in
// front of a highlight word, and a non-ASCII byte.
const QByteArray kTrickyLog = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}}\r\n"
                              "\\pard\\f0\\fs20 Alpha at gate \\'9dcar\\'81 one\\par\r\n"
                              "C:\\\\highlight3 path caf\\'e9 alpha\\par\r\n"
                              "alphabet ALPHA \x81\x9d end}\r\n";
const QString kTrickyText = u"Alpha at gate \u009Dcar\u0081 one\r\n"
                            u"C:\\highlight3 path caf\u00E9 alpha\r\n"
                            u"alphabet ALPHA \u0081\u009D end"_s;

class LogSearchTest : public ViewsFixture {
protected:
    std::unique_ptr<LogSearch> search;
    bool loading = false;

    void SetUp() override
    {
        ViewsFixture::SetUp();
        views->hooks.dataLoadRunning = [this] { return loading; };
        search = std::make_unique<LogSearch>(*views, *client);
        connectAt(4);
    }

    void TearDown() override
    {
        search.reset();
        ViewsFixture::TearDown();
    }

    RichTextBox& log() { return *centre().RTB1; }
    QPushButton* findButton() { return right().Command4; }
    QString result() { return centre().SearchResultText->text(); }

    // The highlighted stretches of a box as (position, length, colour), in
    // the box's CR LF positions.
    struct Mark {
        int start, length;
        QColor color;
        bool operator==(const Mark&) const = default;
    };
    static std::vector<Mark> marks(const RichTextBox& box)
    {
        std::vector<Mark> out;
        for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.charFormat().hasProperty(QTextFormat::BackgroundBrush))
                    continue;
                const int at = box.fromDocPosition(f.position());
                const int len = box.fromDocPosition(f.position() + f.length()) - at;
                const QColor c = f.charFormat().background().color();
                if (!out.empty() && out.back().start + out.back().length == at && out.back().color == c)
                    out.back().length += len;
                else
                    out.push_back({at, len, c});
            }
        return out;
    }

    void rightClickMainLog()
    {
        QTest::mousePress(log().viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(log().viewport(), Qt::RightButton, {}, QPoint(5, 5));
        search->mnuMLPop->close();
    }
};

TEST_F(LogSearchTest, FindStepsThroughTheOccurrencesOneClickAtATime)
{
    log().setText(u"Unit alpha on scene\r\nALPHAbet soup\r\nend"_s);
    right().Text1->setText(u"alpha"_s);
    centre().SearchResultText->setText(u"3 Located"_s);

    struct Step {
        QString caption;
        int selStart; // -1: the selection is left as it was
        int beeps;
    };
    // Case does not count and a hit may sit inside a longer word; after END
    // the next click starts again from the top while SearchTim still runs,
    // which first turns the caption back, and a continued hit leaves it.
    const std::vector<Step> steps = {
        {u"Next"_s, 5, 0}, {u"Next"_s, 21, 0}, {u"END"_s, -1, 1}, {u"Find"_s, 5, 1}, {u"Find"_s, 21, 1}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        click(findButton());
        EXPECT_EQ(findButton()->text(), steps[i].caption);
        EXPECT_EQ(boxes.beeps, steps[i].beeps);
        if (steps[i].selStart >= 0) {
            EXPECT_EQ(log().selStart(), steps[i].selStart);
            EXPECT_EQ(log().selText().toLower(), u"alpha"_s);
        }
        EXPECT_TRUE(result().isEmpty());
        EXPECT_TRUE(views->FindActive);
    }
}

TEST_F(LogSearchTest, AMissBeepsAndTheCaptionReturnsAfterASecond)
{
    log().setText(u"one\r\ntwo"_s);
    right().Text1->setText(u"three"_s);
    click(findButton());
    EXPECT_EQ(findButton()->text(), u"UTL"_s);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return findButton()->text() == u"Find"_s; }, 10000));
    EXPECT_FALSE(search->SearchTim.enabled());
    click(findButton());
    EXPECT_EQ(findButton()->text(), u"END"_s);
    EXPECT_EQ(boxes.beeps, 2);

    // A box reloaded shorter than where the search stood just finds nothing
    // further.
    log().setText(u"three\r\nx"_s);
    right().Text1->setText(u"x"_s);
    click(findButton());
    ASSERT_EQ(log().selStart(), 7);
    log().setText(u"x"_s);
    click(findButton());
    EXPECT_EQ(findButton()->text(), u"END"_s);
    click(findButton());
    EXPECT_EQ(log().selStart(), 0);
}

TEST_F(LogSearchTest, NewSearchAfterTypingOrChangingTheView)
{
    log().setText(u"a beacon\r\nbeacon b"_s);
    centre().RTB2->setText(u"report\r\nno such word\r\nbeacon here"_s);
    right().Text1->setText(u"beacon"_s);
    click(findButton());
    click(findButton());
    EXPECT_EQ(log().selStart(), 10);

    // Typing ends the search: the next click starts again from the top.
    QTest::keyClick(right().Text1, Qt::Key_Backspace);
    EXPECT_EQ(findButton()->text(), u"Find"_s);
    EXPECT_FALSE(views->FindActive);
    click(findButton());
    EXPECT_EQ(findButton()->text(), u"Next"_s);
    EXPECT_EQ(log().selStart(), 2);

    // So does the NPP Report's button, and the search goes on in its box.
    click(buttons().Command12);
    ASSERT_EQ(shell().CurrentTab, 2);
    EXPECT_FALSE(views->FindActive);
    click(findButton());
    EXPECT_EQ(centre().RTB2->selStart(), 22);
    EXPECT_EQ(centre().RTB2->selText(), u"beaco"_s);
}

TEST_F(LogSearchTest, FindDoesNothingBeforeAccessOrDuringTheDataLoadAndOnlyClearsWithNoText)
{
    log().setText(u"alpha"_s);
    right().Text1->setText(u"alpha"_s);
    centre().SearchResultText->setText(u"Found 2"_s);
    for (int level : {0, 1}) {
        shell().AccessLevel = level;
        search->Command4_Click();
    }
    shell().AccessLevel = 4;
    loading = true;
    search->Command4_Click();
    EXPECT_EQ(result(), u"Found 2"_s);
    EXPECT_FALSE(views->FindActive);

    loading = false;
    right().Text1->clear();
    search->Command4_Click();
    EXPECT_TRUE(result().isEmpty());
    EXPECT_EQ(findButton()->text(), u"Find"_s);
    EXPECT_FALSE(views->FindActive);
    EXPECT_EQ(boxes.beeps, 0);
}

TEST_F(LogSearchTest, FindAndHighlightMarksWholeWordsAndKeepsTrickyTextIntact)
{
    log().setTextRtf(kTrickyLog);
    ASSERT_EQ(log().text(), kTrickyText);
    log().setSelStart(7);
    right().Text1->setText(u"alpha"_s);
    click(right().Command8);

    EXPECT_EQ(right().Command8->text(), u"3 Located"_s);
    EXPECT_EQ(result(), u"3 Located"_s);
    const QColor y = LogSearch::yellow();
    EXPECT_EQ(marks(log()), (std::vector<Mark>{{0, 5, y}, {49, 5, y}, {65, 5, y}}));
    EXPECT_EQ(log().selStart(), 7);
    EXPECT_EQ(log().selLength(), 0);
    EXPECT_TRUE(log().hasFocus());

    // The markup and nothing else went into the RTF: the marker characters and
    // the escaped backslash are still text, also once the RTF is read back.
    const QByteArray rtf = log().textRtf();
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red255\\green255\\blue0;}"));
    EXPECT_EQ(rtf.count("\\highlight1 "), 3);
    EXPECT_EQ(rtf.count("\\highlight0 "), 3);
    EXPECT_TRUE(rtf.contains("\\'9dcar\\'81"));
    EXPECT_TRUE(rtf.contains("C:\\\\highlight3 path caf\\'e9 \\highlight1 alpha\\highlight0 "));
    RichTextBox copy;
    copy.setTextRtf(rtf);
    EXPECT_EQ(copy.text(), kTrickyText);
    EXPECT_EQ(marks(copy), marks(log()));

    // The text between the markers is a whole word and can be marked alone.
    right().Text1->setText(u"car"_s);
    click(right().Command8);
    EXPECT_EQ(right().Command8->text(), u"1 Located"_s);
    EXPECT_EQ(log().text(), kTrickyText);

    // The caption gives way to "Find and Highlight All".
    EXPECT_EQ(search->HFTim.interval(), 2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return right().Command8->text() == u"Find and Highlight All"_s; }, 10000));
}

TEST_F(LogSearchTest, FindAndHighlightWithoutHitsOrText)
{
    log().setText(u"alphabet\r\nsoup"_s);
    right().Text1->setText(u"alpha"_s);
    centre().SearchResultText->setText(u"Found 1"_s);
    click(right().Command8);
    EXPECT_EQ(right().Command8->text(), u"Not Found"_s);
    EXPECT_TRUE(result().isEmpty());
    EXPECT_EQ(search->HFTim.interval(), 1000);
    EXPECT_TRUE(marks(log()).empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return right().Command8->text() == u"Find and Highlight All"_s; }, 10000));

    right().Text1->clear();
    centre().SearchResultText->setText(u"Found 1"_s);
    right().Command8->setFocus();
    click(right().Command8);
    EXPECT_TRUE(result().isEmpty());
    EXPECT_EQ(right().Command8->text(), u"Find and Highlight All"_s);
    EXPECT_TRUE(log().hasFocus());
}

TEST_F(LogSearchTest, HighlightSelectedTextUsesTheButtonsColourAndLeavesTheCaretBehind)
{
    log().setText(u"first line\r\nsecond line"_s);
    centre().SearchResultText->setText(u"2 Located"_s);

    // Nothing selected: nothing changes.
    log().setSelStart(3);
    click(right().Command6);
    EXPECT_TRUE(marks(log()).empty());

    QTest::mousePress(right().Command6, Qt::RightButton);
    ASSERT_TRUE(search->mnuHBgoodie->isVisible());
    search->mnuHBgoodie->actions().at(2)->trigger(); // "Blue"
    search->mnuHBgoodie->close();

    log().select(6, 10); // across the line break, which itself shows no mark
    click(right().Command6);
    EXPECT_EQ(marks(log()), (std::vector<Mark>{{6, 4, LogSearch::blue()}, {12, 4, LogSearch::blue()}}));
    EXPECT_EQ(log().selStart(), 16);
    EXPECT_EQ(log().selLength(), 0);
    EXPECT_TRUE(log().textRtf().contains("{\\colortbl ;\\red0\\green255\\blue255;}"));
    EXPECT_EQ(result(), u"2 Located"_s);

    // Below access level 2 the button does nothing.
    shell().AccessLevel = 1;
    log().select(0, 5);
    search->Command6_Click();
    EXPECT_EQ(marks(log()).size(), 2u);
}

TEST_F(LogSearchTest, ColourPopupsOpenOnTheRightButtonAndChooseTheColours)
{
    struct Row {
        QPushButton* button;
        QMenu* menu;
        QStringList captions;
        std::function<QColor()> chosen;
    };
    const std::vector<Row> rows = {
        {right().Command6, search->mnuHBgoodie, {u"Yellow"_s, u"Green"_s, u"Blue"_s, u"Red"_s},
         [this] { return search->highlightColor(); }},
        {right().Command8, search->mnuHighLight2, {u"Green"_s, u"Yellow"_s, u"Blue"_s, u"Red"_s},
         [this] { return search->findHighlightColor(); }},
    };
    const std::vector<QColor> colours = {LogSearch::yellow(), LogSearch::green(), LogSearch::blue(),
                                         LogSearch::red()};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.menu->objectName().toStdString());
        EXPECT_EQ(r.chosen(), LogSearch::yellow());
        QTest::mousePress(r.button, Qt::RightButton);
        EXPECT_TRUE(r.menu->isVisible());
        r.menu->close();
        QStringList captions;
        for (QAction* a : r.menu->actions())
            captions << a->text();
        EXPECT_EQ(captions, r.captions);
        for (QAction* a : r.menu->actions()) {
            a->trigger();
            const QColor want = colours[std::size_t(QStringList{u"Yellow"_s, u"Green"_s, u"Blue"_s, u"Red"_s}
                                                        .indexOf(a->text()))];
            EXPECT_EQ(r.chosen(), want) << a->text().toStdString();
        }
    }

    // "Find and Highlight" marks in its button's colour: red after the last
    // item above.
    log().setText(u"door\r\nthe door"_s);
    right().Text1->setText(u"door"_s);
    click(right().Command8);
    EXPECT_EQ(marks(log()), (std::vector<Mark>{{0, 4, LogSearch::red()}, {10, 4, LogSearch::red()}}));
}

TEST_F(LogSearchTest, MainLogPopupHighlightsFindsAndRemoves)
{
    log().setTextRtf(kTrickyLog);
    right().Text1->setText(u"gate"_s);
    click(findButton());
    ASSERT_TRUE(views->FindActive);

    // The structure of the submenu.
    QStringList rows;
    for (QAction* a : search->mnuHighLight->actions())
        rows << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(rows, (QStringList{u"Highlight Selected Text"_s, u"Find Selected Text and Highlight"_s, u"-"_s,
                                 u"Remove All Highlights"_s, u"Remove Selected Highlights"_s}));

    // With nothing selected only the removal of all highlights is offered.
    log().setSelStart(0);
    rightClickMainLog();
    EXPECT_TRUE(search->FHLText.isEmpty());
    for (QAction* a : search->selectionItems)
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(search->mnuRemoveAllHighlights->isEnabled());

    log().select(0, 5); // "Alpha"
    rightClickMainLog();
    EXPECT_EQ(search->FHLText, u"Alpha"_s);
    for (QAction* a : search->selectionItems)
        EXPECT_TRUE(a->isEnabled());
    search->mnuFHLGreen->trigger();
    ASSERT_TRUE(waitUntil([&] { return !log().settling(); }, 10000));
    EXPECT_EQ(search->FHLCount, 3);
    EXPECT_EQ(result(), u"Found 3"_s);
    EXPECT_EQ(log().selLength(), 0);

    log().select(14, 5); // the marker characters around "car"
    search->mnuHLRed->trigger();
    EXPECT_TRUE(result().isEmpty());
    const QColor g = LogSearch::green();
    EXPECT_EQ(marks(log()), (std::vector<Mark>{{0, 5, g}, {14, 5, LogSearch::red()}, {49, 5, g}, {65, 5, g}}));

    // Removing the selection's highlights takes only those inside it.
    centre().SearchResultText->setText(u"Found 3"_s);
    log().select(3, 14);
    search->mnuRemoveSelHighlights->trigger();
    EXPECT_EQ(marks(log()), (std::vector<Mark>{{0, 3, g}, {17, 2, LogSearch::red()}, {49, 5, g}, {65, 5, g}}));
    EXPECT_TRUE(result().isEmpty());

    // Removing all leaves the text, its escapes and the colour table, and
    // empties the search box so that the next Find starts afresh.
    search->mnuRemoveAllHighlights->trigger();
    EXPECT_TRUE(marks(log()).empty());
    EXPECT_EQ(log().text(), kTrickyText);
    const QByteArray rtf = log().textRtf();
    EXPECT_FALSE(QString::fromLatin1(rtf).contains(QRegularExpression(u"(?<!\\\\)\\\\highlight\\d"_s)));
    EXPECT_TRUE(rtf.contains("C:\\\\highlight3 path"));
    EXPECT_TRUE(rtf.contains("\\red0\\green255\\blue0;\\red255\\green0\\blue0;"));
    EXPECT_TRUE(right().Text1->text().isEmpty());
    EXPECT_FALSE(views->FindActive);
}

TEST_F(LogSearchTest, PanelRemovalButtons)
{
    log().setText(u"red green\r\nblue cyan"_s);
    log().addHighlight(0, 3, LogSearch::red());
    log().addHighlight(4, 5, LogSearch::green());
    log().addHighlight(11, 9, LogSearch::blue());
    right().Text1->setText(u"keep"_s);

    log().select(2, 10);
    click(right().Command7);
    EXPECT_EQ(marks(log()), (std::vector<Mark>{{0, 2, LogSearch::red()}, {12, 8, LogSearch::blue()}}));
    EXPECT_EQ(log().selStart(), 12);

    log().setSelStart(5);
    search->Command5_Click();
    EXPECT_TRUE(marks(log()).empty());
    EXPECT_EQ(log().selStart(), 5);
    EXPECT_EQ(right().Text1->text(), u"keep"_s);
    EXPECT_TRUE(log().hasFocus());
}

TEST_F(LogSearchTest, HighlightAllOverALargeLog)
{
    // About 10 MB of log lines, one in fifty naming the unit that is marked.
    QString text;
    const QString plain = u"12:00:01 Negotiator reports the line is quiet, no change at the door\r\n"_s;
    const QString named = u"12:00:02 Unit BRAVO moves to the rear of the building as ordered\r\n"_s;
    int lines = 0;
    while (text.size() < 10'000'000) {
        text += lines % 50 == 0 ? named : plain;
        ++lines;
    }
    log().setText(text);
    // Some text in bold across hits, whose format taking the marks off keeps.
    for (const qsizetype from : {0, 100000, 5000000}) {
        log().select(int(text.indexOf(u"BRAVO"_s, from)) - 4, 7);
        log().setSelBold(true);
    }
    const QByteArray before = log().textRtf();
    right().Text1->setText(u"bravo"_s);

    // The work done, on the processor: a loaded machine stretches the wall
    // clock, not that. It goes in steps, the station answering between them.
    ThreadCpuClock clock;
    StallMeter stalls;
    click(right().Command8);
    const int expected = (lines + 49) / 50;
    const QString located = QString::number(expected) + u" Located"_s;
    EXPECT_NE(right().Command8->text(), located) << "marked in steps";
    ASSERT_TRUE(waitUntil([&] { return right().Command8->text() == located; }, 120000));
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(marks(log()).size(), std::size_t(expected));
    std::printf("highlight-all: %lld ms, %s\n", static_cast<long long>(ms), stalls.figures().c_str());
    // The goal is a second; a sanitized build runs several times slower, where
    // the looser bound still catches work that grows with hits times size.
    EXPECT_LT(ms, kSanitized ? 5000 : 1000);
    // No step holds the thread for long.
    EXPECT_LT(stalls.busiest(), kSanitized ? 500 : 100) << stalls.figures();

    // Removing them all goes in steps too, and leaves the log as it was
    // before it was marked, but for the colour the table has gained.
    const auto withoutColours = [](QByteArray rtf) {
        return QString::fromLatin1(rtf).remove(QRegularExpression(u"\\{\\\\colortbl[^}]*\\}(\r\n)?"_s));
    };
    const QString unmarked = withoutColours(before);
    log().setSelStart(12);
    StallMeter removing;
    search->Command5_Click();
    EXPECT_TRUE(log().settling()) << "removed in steps";
    ASSERT_TRUE(waitUntil([&] { return !log().settling(); }, 120000));
    std::printf("remove-all: %s\n", removing.figures().c_str());
    EXPECT_LT(removing.busiest(), kSanitized ? 500 : 100) << removing.figures();
    EXPECT_TRUE(marks(log()).empty());
    EXPECT_EQ(log().selStart(), 12);
    EXPECT_TRUE(withoutColours(log().textRtf()) == unmarked);
}

} // namespace
