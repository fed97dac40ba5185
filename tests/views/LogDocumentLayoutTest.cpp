#include "views/LogDocumentLayout.h"
#include "views/RichTextBox.h"

#include "QtPrinters.h"
#include "support/Sanitized.h"
#include "support/ThreadCpuClock.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QStyleHints>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

QString lines(int count)
{
    QStringList l;
    for (int i = 0; i < count; ++i)
        l.append(u"Entry %1 of the log"_s.arg(i));
    return l.join(u"\r\n"_s);
}

// Every block sits right below the one before, and the document ends with the last.
void expectContiguous(const QTextDocument& doc)
{
    const QAbstractTextDocumentLayout* layout = doc.documentLayout();
    qreal y = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        ASSERT_DOUBLE_EQ(r.top(), y) << "block " << b.blockNumber();
        ASSERT_GT(r.height(), 0);
        y = r.bottom();
    }
    EXPECT_DOUBLE_EQ(layout->documentSize().height(), y);
}

} // namespace

TEST(LogDocumentLayout, BlocksStayContiguousThroughEdits)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.setText(lines(50));
    expectContiguous(*box.document());

    box.setSelStart(box.textLength());
    box.setSelRtf("{\\rtf1\\par appended\\par and more}"); // at the end
    EXPECT_EQ(box.document()->blockCount(), 52);
    expectContiguous(*box.document());

    box.select(30, 40); // across lines, in the middle
    box.setSelText(u"one\r\ntwo\r\nthree"_s);
    expectContiguous(*box.document());

    box.addHighlight(5, 100, Qt::yellow); // formats only
    expectContiguous(*box.document());

    // A long line wraps and takes more than one line's height.
    box.setSelStart(0);
    box.setSelText(QString(600, u'w').replace(u"wwwww"_s, u"wwww "_s) + u"\r\n"_s);
    const QAbstractTextDocumentLayout* layout = box.document()->documentLayout();
    EXPECT_GT(layout->blockBoundingRect(box.document()->begin()).height(),
              2 * layout->blockBoundingRect(box.document()->lastBlock()).height());
    expectContiguous(*box.document());

    box.setTextRtf("{\\rtf1 fresh\\par start}");
    expectContiguous(*box.document());
    box.setText(QString());
    expectContiguous(*box.document());
}

TEST(LogDocumentLayout, PaintsTextAndHighlightsAndHitsTheRightLine)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.setText(lines(100));
    box.addHighlight(0, 5, QColor(255, 0, 0));
    const QImage shot = box.viewport()->grab().toImage();
    // The highlight's red shows on the first line.
    bool red = false;
    for (int x = 0; x < 60 && !red; ++x)
        for (int y = 0; y < 20 && !red; ++y)
            red = shot.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red);

    const QTextDocument* doc = box.document();
    const QTextBlock third = doc->findBlockByNumber(2);
    const QRectF r = doc->documentLayout()->blockBoundingRect(third);
    const int hit = doc->documentLayout()->hitTest(QPointF(2, r.center().y()), Qt::FuzzyHit);
    EXPECT_EQ(hit, third.position());
    EXPECT_EQ(doc->documentLayout()->hitTest(QPointF(2, 1e9), Qt::FuzzyHit), doc->characterCount() - 1);
}

TEST(LogDocumentLayout, ScrollingToTheEndShowsTheCaret)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.show();
    box.setText(lines(5000));
    box.setSelStart(box.textLength());
    QCoreApplication::processEvents();
    EXPECT_GT(box.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(box.viewport()->rect().intersects(box.cursorRect()));

    // A click on a shown line puts the caret on it; a double click takes the word.
    const QRect caret = box.cursorRect();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(2, caret.center().y()));
    const int lineStart = box.textLength() - int(QStringLiteral("Entry 4999 of the log").size());
    EXPECT_EQ(box.selStart(), lineStart);
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(4, caret.center().y()));
    EXPECT_EQ(box.selStart(), lineStart);
    EXPECT_EQ(box.selText(), u"Entry"_s);
}

// The box sets its width again on resize events that keep the width (a
// hidden box gets one on every paint); the document tells that as a change of
// all of it. The lines already laid out keep their heights: the view does not
// jump and the end stays where it was scrolled to.
TEST(LogDocumentLayout, TheSameWidthSetAgainKeepsWhatIsLaidOut)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.show();
    // Lines that wrap to three or four lines each.
    QStringList l;
    for (int i = 0; i < 2000; ++i)
        l.append(u"Entry %1 %2"_s.arg(i).arg(u"of the long log that wraps "_s.repeated(6)));
    box.setText(l.join(u"\r\n"_s));
    box.setSelStart(box.textLength());
    QCoreApplication::processEvents();
    const QAbstractTextDocumentLayout* layout = box.document()->documentLayout();
    const qreal height = layout->documentSize().height();
    const QRect caret = box.cursorRect();
    ASSERT_TRUE(box.viewport()->rect().intersects(caret));

    for (int again = 0; again < 3; ++again) {
        box.document()->setTextWidth(box.document()->textWidth());
        (void)box.viewport()->grab();
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(layout->documentSize().height(), height);
        EXPECT_EQ(box.cursorRect(), caret);
    }
    expectContiguous(*box.document());
}

// The box sets the width again with each alignment it is given too, and a
// conversation gives one with every message: on a log of some megabytes each
// cost a step over all its lines (a tenth of a second in the sanitized build).
// What nothing changed costs nothing.
TEST(LogDocumentLayout, AnAlignmentOrTheSameSettingsCostNothingOnALargeLog)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.show();
    box.setText(lines(100'000));
    box.setSelStart(box.textLength());
    QCoreApplication::processEvents();
    const QAbstractTextDocumentLayout* layout = box.document()->documentLayout();
    const qreal height = layout->documentSize().height();

    test::ThreadCpuClock clock;
    for (int i = 0; i < 100; ++i) {
        box.setSelAlignment(i % 2 ? Qt::AlignRight : Qt::AlignLeft);
        box.document()->setTextWidth(box.document()->textWidth());
        box.document()->setDefaultFont(box.document()->defaultFont());
    }
    EXPECT_LT(clock.elapsed(), test::kSanitized ? 400 : 100) << "ms of processor time for 100 of each";
    EXPECT_DOUBLE_EQ(layout->documentSize().height(), height);
    // The line given the alignment shows it: the caret at its end stands at
    // the right, then at the left once aligned back.
    (void)box.viewport()->grab();
    EXPECT_GT(box.cursorRect().x(), box.viewport()->width() * 3 / 4);
    box.setSelAlignment(Qt::AlignLeft);
    (void)box.viewport()->grab();
    EXPECT_LT(box.cursorRect().x(), box.viewport()->width() / 2);
    box.setSelAlignment(Qt::AlignRight);

    // A setting that does change still reaches every line.
    QFont bigger = box.document()->defaultFont();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    box.document()->setDefaultFont(bigger);
    (void)box.viewport()->grab();
    EXPECT_GT(layout->blockBoundingRect(box.document()->firstBlock()).height(),
              1.5 * QFontMetricsF(box.font()).lineSpacing());
    EXPECT_EQ(box.document()->lastBlock().blockFormat().alignment(), Qt::AlignRight);
    expectContiguous(*box.document());
}

// A line with a long run that has no place to break (data pasted whole, a
// message without a blank) breaks where the text layout breaks it, in time
// that grows with its length, not with its square: a megabyte in such a run
// held the thread for half a minute.
TEST(LogDocumentLayout, ALongRunWithoutBreaksWrapsAsQtWrapsItInLinearTime)
{
    QString run;
    for (int i = 0; i < 9000; ++i)
        run += QChar(u'a' + i % 26);
    const QString text = u"Them 10:02 "_s.repeated(40) + run + u" and then some words "_s.repeated(30) + run.left(5000)
                         + u" end"_s;
    RichTextBox box;
    box.useLogLayout();
    box.resize(300, 200);
    box.show();
    box.setText(text);
    QCoreApplication::processEvents();
    const QTextDocument& doc = *box.document();
    ASSERT_GT(doc.textWidth(), 100);
    const QTextBlock block = doc.firstBlock();
    test::ThreadCpuClock clock;
    (void)doc.documentLayout()->blockBoundingRect(block);
    // Some fifteen thousand characters took most of a minute (sanitized).
    EXPECT_LT(clock.elapsed(), 5000);

    // Qt's own layout of the same text, line by line.
    QTextLayout reference(text, doc.defaultFont());
    reference.setTextOption(doc.defaultTextOption());
    ASSERT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    reference.beginLayout();
    for (QTextLine line = reference.createLine(); line.isValid(); line = reference.createLine())
        line.setLineWidth(doc.textWidth());
    reference.endLayout();

    const QTextLayout& laidOut = *block.layout();
    ASSERT_GT(reference.lineCount(), 300);
    ASSERT_EQ(laidOut.lineCount(), reference.lineCount());
    for (int i = 0; i < reference.lineCount(); ++i) {
        ASSERT_EQ(laidOut.lineAt(i).textStart(), reference.lineAt(i).textStart()) << "line " << i;
        ASSERT_EQ(laidOut.lineAt(i).textLength(), reference.lineAt(i).textLength()) << "line " << i;
    }

    // A run of a megabyte shows its end without being laid out whole: only
    // the part of it shown is (the whole took some tenths of a second in a
    // Release build, half a minute before that).
    QString megabyte;
    megabyte.reserve(1 << 20);
    for (int i = 0; i < (1 << 20); ++i)
        megabyte += i % 7 ? u'x' : QChar(u'a' + i % 26);
    box.setText(u"Them 10:02\r\n"_s + megabyte + u"\r\n\r\n"_s);
    clock.start();
    box.setSelStart(box.textLength());
    (void)box.viewport()->grab();
    const qint64 ms = clock.elapsed();
    std::printf("a line of a megabyte without a break: laid out and painted in %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, test::kSanitized ? 250 : 60);
    const QTextBlock line = box.document()->findBlockByNumber(1);
    EXPECT_GT(doc.documentLayout()->blockBoundingRect(line).height(), 1000 * QFontMetricsF(doc.defaultFont()).lineSpacing())
        << "wrapped";
}

namespace {

// A box showing "Them 10:02", then one line of a quarter of a million words
// and a quarter of a million characters with no blank, highlighted red from
// kRed to kRed + kRedLength and selected from kSelected on; a line after.
constexpr int kWords = 250'000;
constexpr int kLineLength = 2 * kWords;
constexpr int kLineStart = 12; // after "Them 10:02" and its line break
constexpr int kRed = kLineStart + kWords - 70'000;
constexpr int kRedLength = 140'000;
constexpr int kSelected = kRed + kRedLength + 20'000;

struct LongLineBox {
    RichTextBox box;
    QString line;

    LongLineBox()
    {
        line = u"word "_s.repeated(kWords / 5);
        line.reserve(kLineLength);
        for (int i = 0; i < kWords; ++i)
            line += i % 7 ? u'x' : QChar(u'a' + i % 26);
        box.useLogLayout();
        box.resize(400, 300);
        box.show();
        box.setText(u"Them 10:02\r\n"_s + line + u"\r\nafter"_s);
        box.addHighlight(kRed, kRedLength, QColor(255, 0, 0));
        box.select(kSelected, kLineStart + kLineLength - kSelected);
    }

    LogDocumentLayout& layout() { return *qobject_cast<LogDocumentLayout*>(box.document()->documentLayout()); }
    // Positions here are the document's: a line break counts one.
    int doc(int position) const { return box.toDocPosition(position); }
    QRectF caret(int position) { return layout().caretRect(doc(position)); }

    // Whether `colour` shows just right of the caret at `position` (between
    // the strokes of the letters), once it is scrolled into view.
    bool shows(int position, const QColor& colour)
    {
        box.setSelStart(position);
        QCoreApplication::processEvents();
        return showsAsScrolled(position, colour);
    }
    bool showsAsScrolled(int position, const QColor& colour)
    {
        const QRectF r = caret(position).translated(0, -box.verticalScrollBar()->value());
        EXPECT_TRUE(QRectF(box.viewport()->rect()).contains(r.center())) << "position " << position;
        const QImage shot = box.viewport()->grab().toImage();
        for (int x = int(r.left()) + 1; x < int(r.left()) + 8; ++x)
            for (int y = int(r.top()) + 1; y < int(r.bottom()) - 1; ++y)
                if (shot.valid(x, y) && shot.pixelColor(x, y) == colour)
                    return true;
        return false;
    }
};

} // namespace

// A line of megabytes is laid out in pieces. Across their edges the caret
// shows, hits and moves as along any wrapped line, a line of words still
// breaks only between words, and highlights and the selection paint where
// they are.
TEST(LogDocumentLayout, ALongLineIsLaidOutInPiecesThatJoinAsOneLine)
{
    LongLineBox f;
    LogDocumentLayout& layout = f.layout();
    ASSERT_TRUE(layout.inPieces(f.doc(kLineStart + 10)));
    ASSERT_FALSE(layout.inPieces(f.doc(2)));
    const QTextDocument& doc = *f.box.document();
    const QTextBlock block = doc.findBlockByNumber(1);
    const int first = block.position();

    // Every line, one after the other, down the whole line: each starts where
    // the one above ended, one line lower; none splits a word.
    int lines = 0;
    int start = first;
    qreal y = layout.caretRect(start).top();
    while (true) {
        ASSERT_EQ(layout.moveInLines(start, LogDocumentLayout::kLineStart), start);
        const int end = layout.moveInLines(start, LogDocumentLayout::kLineEnd);
        const int next = layout.moveInLines(start, LogDocumentLayout::kLineDown);
        if (next >= first + block.length() - 1) {
            EXPECT_EQ(end, first + block.length() - 1);
            break;
        }
        ++lines;
        ASSERT_GT(next, start) << "line " << lines;
        ASSERT_EQ(layout.moveInLines(next, LogDocumentLayout::kLineStart), next) << "line " << lines;
        ASSERT_LE(end, next);
        const qreal top = layout.caretRect(next).top();
        ASSERT_GT(top, y) << "line " << lines;
        y = top;
        if (next - first < kWords)
            ASSERT_EQ(f.line.at(next - first - 1), u' ') << "a word split at " << next - first;
        start = next;
    }
    EXPECT_GT(lines, 5000);
    EXPECT_NEAR(layout.caretRect(first + block.length() - 1).bottom(), layout.blockBoundingRect(block).bottom(), 0.5);
    expectContiguous(doc);

    // Every place a caret shows is hit again at that place, and a line up
    // and down again lands on the same line.
    for (int p = first; p < first + block.length(); p += 4999) {
        const QRectF r = layout.caretRect(p);
        ASSERT_EQ(layout.hitTest(QPointF(r.left(), r.center().y()), Qt::FuzzyHit), p);
        const int down = layout.moveInLines(p, LogDocumentLayout::kLineDown);
        if (down < first + block.length() - 1)
            ASSERT_EQ(layout.caretRect(layout.moveInLines(down, LogDocumentLayout::kLineUp)).top(), r.top());
    }

    // Highlight and selection, on both sides of the edges of the pieces.
    for (int p = kRed; p < kRed + kRedLength; p += 9973)
        EXPECT_TRUE(f.shows(p, QColor(255, 0, 0))) << p;
    EXPECT_FALSE(f.shows(kRed - 40, QColor(255, 0, 0)));
    f.box.select(kSelected, kLineStart + kLineLength - kSelected);
    f.box.setFocus();
    const QColor selected = f.box.palette().color(QPalette::Active, QPalette::Highlight);
    for (int p = kSelected + 5; p < kLineStart + kLineLength; p += 9973) {
        f.box.verticalScrollBar()->setValue(int(f.caret(p).top()) - 100);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.showsAsScrolled(p, selected)) << p;
    }
}

// The keys move the caret along the lines of a line laid out in pieces, and
// the view follows it there, not to the line's top; Find's selection shows.
TEST(LogDocumentLayout, TheCaretMovesAndShowsInALineLaidOutInPieces)
{
    LongLineBox f;
    LogDocumentLayout& layout = f.layout();
    const auto inView = [&f](int position) {
        const QRectF r = f.caret(position).translated(0, -f.box.verticalScrollBar()->value());
        return QRectF(f.box.viewport()->rect()).contains(r.center());
    };

    // A hit far into the line, as Find selects it.
    const int hit = kLineStart + kWords + 123'456;
    f.box.select(hit, 5);
    EXPECT_TRUE(inView(hit + 5));
    f.box.setSelStart(kLineStart + 77'777);
    EXPECT_TRUE(inView(kLineStart + 77'777));

    // Down and up by lines, a hundred lines down and back: the caret stays in
    // view and comes back to its line.
    const int from = f.box.selStart();
    const qreal top = f.caret(from).top();
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(&f.box, Qt::Key_Down);
    EXPECT_GT(f.caret(f.box.selStart()).top(), top + 50 * QFontMetricsF(f.box.document()->defaultFont()).lineSpacing());
    EXPECT_TRUE(inView(f.box.selStart()));
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(&f.box, Qt::Key_Up);
    EXPECT_EQ(f.caret(f.box.selStart()).top(), top);
    EXPECT_TRUE(inView(f.box.selStart()));

    // Shift with End selects to the line's end; Right moves on by one.
    QTest::keyClick(&f.box, Qt::Key_Home);
    const int lineStart = f.box.selStart();
    EXPECT_EQ(layout.moveInLines(f.doc(lineStart), LogDocumentLayout::kLineStart), f.doc(lineStart));
    QTest::keyClick(&f.box, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_GT(f.box.selLength(), 10);
    EXPECT_EQ(f.box.selText(), f.box.textOf(lineStart, f.box.selLength()));
    QTest::keyClick(&f.box, Qt::Key_Right);
    EXPECT_TRUE(inView(f.box.selStart()));

    // A click on a shown place puts the caret there, and the view stays.
    const int target = kLineStart + kWords + 200'001;
    f.box.setSelStart(target);
    QCoreApplication::processEvents();
    const int scrolled = f.box.verticalScrollBar()->value();
    const QRectF r = f.caret(target + 3).translated(0, -scrolled);
    QTest::mouseClick(f.box.viewport(), Qt::LeftButton, {}, QPoint(int(r.left()), int(r.center().y())));
    EXPECT_EQ(f.box.selStart(), target + 3);
    EXPECT_EQ(f.box.verticalScrollBar()->value(), scrolled);
}

// A line in pieces stays cut where it was when only the width changes, and
// is laid out again for the new width; a change of its text, even one that
// keeps its length, is laid out anew.
TEST(LogDocumentLayout, ALineInPiecesFollowsANewWidthAndANewText)
{
    LongLineBox f;
    LogDocumentLayout& layout = f.layout();
    // A line inside the run with no blank: its length in characters.
    const int inRun = kLineStart + kWords + 150'000;
    const auto lineLength = [&](int position) {
        const int start = layout.moveInLines(f.doc(position), LogDocumentLayout::kLineStart);
        return layout.moveInLines(start, LogDocumentLayout::kLineEnd) - start;
    };
    const int wide = lineLength(inRun);
    ASSERT_GT(wide, 20);
    f.box.resize(250, 300);
    QCoreApplication::processEvents();
    const int narrow = lineLength(inRun);
    EXPECT_LT(narrow, wide * 3 / 4);
    EXPECT_GT(narrow, 5);
    expectContiguous(*f.box.document());

    // Wider letters in place of as many narrow ones: the lines there hold
    // fewer of them, and the line grows.
    const QTextBlock block = f.box.document()->findBlockByNumber(1);
    const qreal before = layout.caretRect(block.position() + block.length() - 1).bottom();
    f.box.select(inRun, 2000);
    f.box.setSelText(QString(2000, u'W'));
    ASSERT_EQ(f.box.textLength(), kLineStart + kLineLength + 7);
    EXPECT_LT(lineLength(inRun + 500), narrow);
    EXPECT_GT(layout.caretRect(block.position() + block.length() - 1).bottom(), before);
    expectContiguous(*f.box.document());
}

// Up and Down across the edges of a line laid out in pieces keep the caret's
// x, as they do between any two lines: out of its first and last lines, and
// into them from the lines before and after.
TEST(LogDocumentLayout, UpAndDownKeepTheCaretsXAcrossALineInPieces)
{
    LongLineBox f;
    LogDocumentLayout& layout = f.layout();
    const QTextDocument& doc = *f.box.document();
    const QTextBlock before = doc.findBlockByNumber(0);
    const QTextBlock line = doc.findBlockByNumber(1);
    const QTextBlock after = doc.findBlockByNumber(2);
    const int lastLineStart = layout.moveInLines(line.position() + line.length() - 1, LogDocumentLayout::kLineStart);
    const qreal charWidth = QFontMetricsF(doc.defaultFont()).averageCharWidth();
    const struct {
        const char* name;
        int from; // the document's positions
        Qt::Key key;
        QTextBlock to;
    } cases[] = {
        {"up out of its first line", line.position() + 4, Qt::Key_Up, before},
        {"down into its first line", before.position() + 4, Qt::Key_Down, line},
        {"down out of its last line", lastLineStart + 3, Qt::Key_Down, after},
        {"up into its last line", after.position() + 3, Qt::Key_Up, line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.box.setSelStart(f.box.fromDocPosition(c.from));
        const qreal x = layout.caretRect(c.from).left();
        ASSERT_GT(x, 2 * charWidth);
        QTest::keyClick(&f.box, c.key);
        const int to = f.box.toDocPosition(f.box.selStart());
        EXPECT_EQ(doc.findBlock(to).blockNumber(), c.to.blockNumber());
        EXPECT_NEAR(layout.caretRect(to).left(), x, charWidth);
        const int lineStart = layout.moveInLines(to, LogDocumentLayout::kLineStart);
        if (c.to == line)
            EXPECT_EQ(lineStart, c.key == Qt::Key_Down ? line.position() : lastLineStart);
    }
}

// A run of Down presses, and then of Up presses, keeps the x the run started
// at, as Qt's own moves do: through a short line next to a line laid out in
// pieces and through the short last lines of its pieces, each line after a
// short one is met at that x again, not at the short line's end. At the end
// of a piece's last line the caret shows on that line, and the next press
// goes to the line below it.
TEST(LogDocumentLayout, ARunOfUpOrDownKeepsItsColumnThroughShortLinesInAndBesidePieces)
{
    RichTextBox box;
    box.useLogLayout();
    box.resize(400, 300);
    box.show();
    // Words of a few lengths, so that the lines end at a ragged edge and each
    // piece's last line is as long as what is left of it.
    QString pieced;
    for (int i = 0; pieced.size() < 100'000; ++i)
        pieced += u"w"_s.repeated(2 + i % 9) + u' ';
    const QString wide = u"word "_s.repeated(40);
    box.setText(wide + u"\r\nab\r\n"_s + pieced + u"\r\ncd\r\n"_s + wide);
    auto& layout = *qobject_cast<LogDocumentLayout*>(box.document()->documentLayout());
    const QTextDocument& doc = *box.document();
    ASSERT_EQ(doc.blockCount(), 5);
    ASSERT_TRUE(layout.inPieces(doc.findBlockByNumber(2).position()));
    const qreal charWidth = QFontMetricsF(doc.defaultFont()).maxWidth();
    // The start or end of the line that holds `position`: through the layout
    // in the block in pieces, through Qt's own lines elsewhere.
    const auto lineEdge = [&](int position, LogDocumentLayout::LineMove edge) {
        if (layout.inPieces(position))
            return layout.moveInLines(position, edge);
        QTextCursor c(box.document());
        c.setPosition(position);
        c.movePosition(edge == LogDocumentLayout::kLineStart ? QTextCursor::StartOfLine : QTextCursor::EndOfLine);
        return c.position();
    };

    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        SCOPED_TRACE(key == Qt::Key_Down ? "down" : "up");
        const QTextBlock first = doc.findBlockByNumber(key == Qt::Key_Down ? 0 : 4);
        // Near the right end of a full line, so that a line that ends short
        // of it is met often.
        const int start = lineEdge(first.position(), LogDocumentLayout::kLineEnd) - 3;
        box.setSelStart(box.fromDocPosition(start));
        const qreal column = layout.caretRect(start).left();
        ASSERT_GT(column, 0.6 * box.viewport()->width());
        int at = start;
        int shortLinesInPieces = 0;
        int metAgain = 0;
        bool afterShort = false;
        for (;;) {
            QTest::keyClick(&box, key);
            const int to = box.toDocPosition(box.selStart());
            if (to == at)
                break;
            ASSERT_EQ(to > at, key == Qt::Key_Down) << "from " << at;
            ASSERT_NE(lineEdge(to, LogDocumentLayout::kLineStart), lineEdge(at, LogDocumentLayout::kLineStart));
            at = to;
            const qreal x = layout.caretRect(at).left();
            const int lineEnd = lineEdge(at, LogDocumentLayout::kLineEnd);
            const qreal lineEndX = layout.caretRect(lineEnd).left();
            if (lineEndX < column - charWidth) {
                // A short line: the caret stands at its end.
                ASSERT_GE(x, lineEndX - 1) << "at " << at;
                afterShort = true;
                const QTextBlock block = doc.findBlock(at);
                if (block.blockNumber() == 2 && lineEnd != block.position() + block.length() - 1)
                    ++shortLinesInPieces;
                continue;
            }
            ASSERT_NEAR(x, column, charWidth) << "at " << at << " in block " << doc.findBlock(at).blockNumber();
            if (afterShort)
                ++metAgain;
            afterShort = false;
        }
        EXPECT_EQ(doc.findBlock(at).blockNumber(), key == Qt::Key_Down ? 4 : 0);
        EXPECT_GT(shortLinesInPieces, 0);
        // After "ab" or "cd", and after short lines inside.
        EXPECT_GE(metAgain, 2);
    }
}

// The caret blinks in a line laid out in pieces: each tick of the blink
// repaints the place where it shows, not the top of the line.
TEST(LogDocumentLayout, TheCaretBlinksInALineLaidOutInPieces)
{
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(200);
    LongLineBox f;
    f.box.activateWindow();
    f.box.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.box));
    const int at = kLineStart + kWords + 100'000;
    f.box.setSelStart(at);
    QTest::qWait(50);

    struct Painted : QObject {
        QList<QRegion> regions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions.append(static_cast<QPaintEvent*>(event)->region());
            return false;
        }
    } painted;
    f.box.viewport()->installEventFilter(&painted);
    QTest::qWait(800);
    f.box.viewport()->removeEventFilter(&painted);
    hints->setCursorFlashTime(flashTime);
    const QPoint caret = f.caret(at).translated(0, -f.box.verticalScrollBar()->value()).center().toPoint();
    ASSERT_TRUE(f.box.viewport()->rect().contains(caret));
    const auto repainted = std::count_if(painted.regions.begin(), painted.regions.end(),
                                         [&](const QRegion& r) { return r.contains(caret); });
    EXPECT_GE(repainted, 3) << "of " << painted.regions.size() << " paints";
}
