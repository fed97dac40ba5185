#include "views/RichTextPrint.h"

#include "platform/Printers.h"
#include "support/PrintSystemLeakCheck.h"
#include "views/RichTextBox.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

struct Job {
    PrintedJob job;
    int pdfPages = 0;
};

Job print(const RichTextBox& box)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"job.pdf"_s);
    PdfPrinters printers(path);
    Job result;
    result.job = PrintRTF(box, printers.printer(), 1000, 1000, 1000, 1000);
    QFile pdf(path);
    if (pdf.open(QIODevice::ReadOnly))
        result.pdfPages = pdfPageCount(pdf.readAll());
    return result;
}

QString lines(int count)
{
    QStringList l;
    for (int i = 0; i < count; ++i)
        l.append(u"Line %1 of the log"_s.arg(i));
    return l.join(u"\r\n"_s);
}

} // namespace

TEST(RichTextPrint, TextBlockSitsInsideTheMarginsOfTheSheet)
{
    RichTextBox box;
    box.setText(u"short\r\ntext"_s);
    const Job j = print(box);
    ASSERT_TRUE(j.job.opened);
    // Letter paper is 12240 by 15840 twips.
    EXPECT_NEAR(j.job.textRectTwips.left(), 1000, 1);
    EXPECT_NEAR(j.job.textRectTwips.top(), 1000, 1);
    EXPECT_NEAR(j.job.textRectTwips.width(), 10240, 1);
    EXPECT_NEAR(j.job.textRectTwips.height(), 13840, 1);
    EXPECT_EQ(j.job.pageStarts, QList<int>{0});
    EXPECT_EQ(j.pdfPages, 1);
}

TEST(RichTextPrint, AnEmptyBoxPrintsOneBlankPage)
{
    RichTextBox box;
    const Job j = print(box);
    EXPECT_TRUE(j.job.opened);
    EXPECT_EQ(j.job.pageStarts, QList<int>{0});
    EXPECT_EQ(j.pdfPages, 1);
}

TEST(RichTextPrint, EachPageStartsWhereTheLastStopped)
{
    RichTextBox box;
    box.setFont(QFont(u"Tahoma"_s, 10));
    box.setText(lines(300));
    const Job j = print(box);
    ASSERT_GE(j.job.pageStarts.size(), 3);
    EXPECT_EQ(j.pdfPages, j.job.pageStarts.size());
    const QTextDocument* doc = box.document();
    for (qsizetype p = 1; p < j.job.pageStarts.size(); ++p) {
        // Pages start on whole lines, later each time, with nothing left out.
        const int start = j.job.pageStarts[p];
        EXPECT_GT(start, j.job.pageStarts[p - 1]);
        EXPECT_EQ(doc->findBlock(start).position(), start);
        // Full pages take the same number of lines, give or take the one that a
        // page height in fractions of a line lets in or not.
        const int linesBefore = doc->findBlock(start).blockNumber()
                                - doc->findBlock(j.job.pageStarts[p - 1]).blockNumber();
        EXPECT_NEAR(linesBefore, doc->findBlock(j.job.pageStarts[1]).blockNumber(), 1);
    }
    EXPECT_LT(doc->findBlock(j.job.pageStarts.last()).blockNumber(), doc->blockCount());
    // A bigger font takes more pages.
    box.selectAll();
    box.setSelFontSize(20);
    EXPECT_GT(print(box).job.pageStarts.size(), j.job.pageStarts.size());
}

TEST(RichTextPrint, APictureTallerThanThePageStillEnds)
{
    RichTextBox box;
    box.setText(u"before\r\n"_s);
    box.setSelStart(box.textLength());
    QImage tall(50, 4000, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    box.insertImage(tall);
    box.setSelText(u"\r\nafter"_s);
    const Job j = print(box);
    ASSERT_TRUE(j.job.opened);
    EXPECT_GE(j.job.pageStarts.size(), 2);
    EXPECT_LE(j.job.pageStarts.size(), 10);
    EXPECT_EQ(j.pdfPages, j.job.pageStarts.size());
}

TEST(RichTextPrint, APrinterThatCannotOpenTheJobIsReported)
{
    QTemporaryDir dir;
    PdfPrinters printers(dir.filePath(u"missing/folder/job.pdf"_s));
    RichTextBox box;
    box.setText(u"text"_s);
    const PrintedJob job = PrintRTF(box, printers.printer(), 1000, 1000, 1000, 1000);
    EXPECT_FALSE(job.opened);
    EXPECT_TRUE(job.pageStarts.isEmpty());
}

namespace {

// The first character of each page as Qt paginates one layout of the whole
// document: the reference for a document well within the layout's range.
QList<int> oneLayoutPageStarts(const QTextDocument& doc, QPrinter& printer)
{
    printer.setFullPage(true);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const qreal perTwip = printer.resolution() / 1440.0;
    const QSizeF page(paper.width() - 2000 * perTwip, paper.height() - 2000 * perTwip);
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setDocumentMargin(0);
    copy->documentLayout()->setPaintDevice(&printer);
    copy->setPageSize(page);
    QList<int> starts{0};
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        const QRectF box = copy->documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            const int p = int((box.top() + line.y()) / page.height());
            while (starts.size() <= p)
                starts.append(block.position() + line.textStart());
        }
    }
    return starts;
}

} // namespace

// A log is laid out and drawn a slice at a time; its pages run on across the
// slices as one layout of the whole would cut them: lines of every length,
// some wrapping over several lines, bold and larger ones among them.
TEST(RichTextPrint, PagesOfALogPrintedInSlicesAreThoseOfOneLayout)
{
    RichTextBox box;
    box.setFont(QFont(u"Tahoma"_s, 10));
    QStringList lines;
    for (int i = 0; i < 9000; ++i)
        lines.append(u"%1 entry %2 "_s.arg(i % 7 == 0 ? u"-----------"_s : u"12:00:01"_s).arg(i)
                     + QString(u"the subject repeats his demand "_s).repeated(i % 11));
    box.setText(lines.join(u"\r\n"_s));
    for (int i = 0; i < 9000; i += 97) {
        const int at = box.document()->findBlockByNumber(i).position();
        QTextCursor c(box.document());
        c.setPosition(at);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        f.setFontPointSize(i % 2 ? 14 : 10);
        c.mergeCharFormat(f);
    }
    ASSERT_GT(box.document()->characterCount(), 400'000) << "many slices";

    QTemporaryDir dir;
    PdfPrinters reference(dir.filePath(u"reference.pdf"_s));
    const QList<int> expected = oneLayoutPageStarts(*box.document(), reference.printer());
    ASSERT_GT(expected.size(), 50);

    const Job j = print(box);
    EXPECT_TRUE(j.job.finished);
    EXPECT_EQ(j.pdfPages, j.job.pageStarts.size());
    // Laid out in one piece, Qt fits a line more or less on some pages; the
    // count stays the same within a few pages in a hundred.
    EXPECT_NEAR(double(j.job.pageStarts.size()), double(expected.size()), expected.size() * 0.02);
    // Every page starts later than the last, and the last page holds the end: nothing is left out at the slices' edges.
    const QTextDocument& doc = *box.document();
    int charsPerPage = 0;
    for (qsizetype p = 1; p < j.job.pageStarts.size(); ++p) {
        const int start = j.job.pageStarts[p];
        const int before = j.job.pageStarts[p - 1];
        ASSERT_GT(start, before);
        charsPerPage = qMax(charsPerPage, start - before);
    }
    EXPECT_LT(doc.characterCount() - j.job.pageStarts.last(), charsPerPage);
}

// Printed in steps, the job stops at each deadline and gives the same pages
// as in one go; one dropped half way leaves no cut file behind.
TEST(RichTextPrint, AJobInStepsPrintsTheSameAndADroppedOneLeavesNoFile)
{
    RichTextBox box;
    box.setText(lines(5000));
    const Job whole = print(box);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"stepped.pdf"_s);
    {
        PdfPrinters printers(path);
        PrintJob job(*box.document(), printers.printer(), 1000, 1000, 1000, 1000);
        int steps = 1;
        while (!job.step(QDeadlineTimer(0)))
            ++steps;
        EXPECT_GT(steps, 5);
        EXPECT_TRUE(job.result().finished);
        EXPECT_EQ(job.result().pageStarts, whole.job.pageStarts);
    }
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(pdf.readAll()), whole.pdfPages);
    pdf.close();

    const QString dropped = dir.filePath(u"dropped.pdf"_s);
    {
        PdfPrinters printers(dropped);
        PrintJob job(*box.document(), printers.printer(), 1000, 1000, 1000, 1000);
        ASSERT_FALSE(job.step(QDeadlineTimer(0)));
    }
    EXPECT_FALSE(QFile::exists(dropped));
}
