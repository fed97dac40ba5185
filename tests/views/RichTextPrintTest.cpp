#include "views/RichTextPrint.h"

#include "platform/Printers.h"
#include "support/PrintSystemLeakCheck.h"
#include "views/RichTextBox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>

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
