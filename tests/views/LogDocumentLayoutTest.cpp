#include "views/LogDocumentLayout.h"
#include "views/RichTextBox.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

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
