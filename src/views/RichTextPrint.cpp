#include "views/RichTextPrint.h"

#include "views/RichTextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace qev {

PrintedJob PrintRTF(const RichTextBox& box, QPrinter& printer, int left, int top, int right,
                    int bottom)
{
    // What is still queued for the box is printed with it.
    box.settle();
    return PrintRTF(*box.document(), printer, left, top, right, bottom);
}

PrintedJob PrintRTF(const QTextDocument& doc, QPrinter& printer, int left, int top, int right,
                    int bottom)
{
    PrintedJob job;
    // Whole-paper coordinates: the margins count from the paper's edges,
    // wherever the printer's printable area begins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return job;
    job.opened = true;

    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const qreal perTwipX = printer.resolution() / 1440.0;
    const qreal perTwipY = printer.resolution() / 1440.0;
    const QRectF rect(left * perTwipX, top * perTwipY,
                      paper.width() - (left + right) * perTwipX,
                      paper.height() - (top + bottom) * perTwipY);
    job.textRectTwips = QRectF(rect.x() / perTwipX, rect.y() / perTwipY, rect.width() / perTwipX,
                               rect.height() / perTwipY);
    if (rect.width() < 1 || rect.height() < 1) {
        // Margins that leave no room: the job holds one blank page.
        job.pageStarts.append(0);
        painter.end();
        return job;
    }

    // Lay out a copy on the printer's own measure, cut into pages of the text
    // block's size, with no margin or page number of Qt's own.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setDocumentMargin(0);
    copy->documentLayout()->setPaintDevice(&printer);
    copy->setPageSize(rect.size());
    const int pages = qMax(1, copy->pageCount());

    // The first character of each page, from the lines' places on the pages.
    job.pageStarts.append(0);
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        const QRectF box = copy->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int page = int((box.top() + line.y()) / rect.height());
            while (job.pageStarts.size() <= page && job.pageStarts.size() < pages)
                job.pageStarts.append(block.position() + line.textStart());
        }
    }
    while (job.pageStarts.size() < pages)
        job.pageStarts.append(job.pageStarts.last());

    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer.newPage();
        painter.save();
        painter.translate(rect.left(), rect.top() - p * rect.height());
        const QRectF clip(0, p * rect.height(), rect.width(), rect.height());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        copy->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return job;
}

} // namespace qev
