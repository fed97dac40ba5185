/*
 * Checks the PDF printer used in place of a real print dialog. choose answers with the accept
 * flag, and each call is counted and its title kept. The pages painted on printer() land in the
 * PDF file at the given path, which pdfPageCount counts from the raw bytes.
 */
#include "platform/Printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

using namespace qev;
using namespace Qt::StringLiterals;

TEST(Printers, PdfPrinterAnswersTheDialogAndCountsItsPages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"job.pdf"_s);
    PdfPrinters printers(path);
    EXPECT_TRUE(printers.choose(nullptr, u"Print Main Log"_s));
    printers.accept = false;
    EXPECT_FALSE(printers.choose(nullptr, u"Print Report"_s));
    EXPECT_EQ(printers.dialogs, 2);
    EXPECT_EQ(printers.lastTitle, u"Print Report"_s);

    // Each pass paints over the same file, first with one page and then with three; painter.end()
    // finishes the job before the file is read.
    for (int pages : {1, 3}) {
        QPainter painter(&printers.printer());
        for (int p = 1; p < pages; ++p)
            printers.printer().newPage();
        painter.end();
        QFile pdf(path);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_EQ(pdfPageCount(pdf.readAll()), pages);
    }
    EXPECT_EQ(pdfPageCount("not a pdf"), 0);
}
