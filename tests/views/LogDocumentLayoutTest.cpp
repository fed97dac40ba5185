#include "views/LogDocumentLayout.h"
#include "views/RichTextBox.h"

#include "QtPrinters.h"
#include "support/ThreadCpuClock.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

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

    // A run of a megabyte lays out in a fraction of the time its square took
    // (half a minute in a Release build); the bound is loose for a sanitized
    // build on a loaded machine.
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
    EXPECT_LT(ms, 15000);
    EXPECT_GT(box.document()->findBlockByNumber(1).layout()->lineCount(), 1000);
}
