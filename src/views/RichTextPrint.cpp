#include "views/RichTextPrint.h"

#include "views/RichTextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QVariant>

namespace qev {

namespace {

// Characters and lines of one slice, whichever comes first: a slice lays
// out and draws in a short step (a page or a few, whether its lines are long
// or short), and its height stays far within the text layout's coordinate
// range (its fixed point numbers end some 33 million device pixels down:
// about 2,400 pages at 1200 dpi).
constexpr int kSliceChars = 16 * 1024;
constexpr int kSliceLines = 16;

// A slice's copy of the text takes its pictures from the document.
class SliceDocument final : public QTextDocument {
public:
    explicit SliceDocument(const QTextDocument& source) : source_(source) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override { return source_.resource(type, name); }

private:
    const QTextDocument& source_;
};

} // namespace

struct PrintJob::State {
    State(const QTextDocument& d, QPrinter& p) : doc(d), printer(p) {}

    const QTextDocument& doc;
    QPrinter& printer;
    QPainter painter;
    PrintedJob job;
    QRectF rect;
    // The block the next slice starts with.
    int nextBlock = 0;
    // The height taken on the page being drawn, and whether a line is on it.
    qreal used = 0;
    bool pageHasLines = false;
    bool ended = false;

    void printSlice();
    void draw(QTextDocument& slice, qreal from, qreal to, qreal target);
    void finish();
};

PrintJob::PrintJob(const QTextDocument& doc, QPrinter& printer, int left, int top, int right, int bottom)
    : d_(std::make_unique<State>(doc, printer))
{
    // Whole-paper coordinates: the margins count from the paper's edges,
    // wherever the printer's printable area begins.
    printer.setFullPage(true);
    if (!d_->painter.begin(&printer)) {
        d_->ended = true;
        return;
    }
    d_->job.opened = true;
    d_->job.pageStarts.append(0);

    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const qreal perTwip = printer.resolution() / 1440.0;
    d_->rect = QRectF(left * perTwip, top * perTwip, paper.width() - (left + right) * perTwip,
                      paper.height() - (top + bottom) * perTwip);
    d_->job.textRectTwips = QRectF(d_->rect.x() / perTwip, d_->rect.y() / perTwip, d_->rect.width() / perTwip,
                                   d_->rect.height() / perTwip);
    // Margins that leave no room: the job holds one blank page.
    if (d_->rect.width() < 1 || d_->rect.height() < 1)
        d_->finish();
}

PrintJob::~PrintJob()
{
    if (d_->ended)
        return;
    // Dropped half way: nothing cut short is left as the print.
    d_->ended = true;
    d_->printer.abort();
    d_->painter.end();
    if (!d_->printer.outputFileName().isEmpty())
        QFile::remove(d_->printer.outputFileName());
}

const PrintedJob& PrintJob::result() const
{
    return d_->job;
}

bool PrintJob::step(const QDeadlineTimer& deadline)
{
    while (!d_->ended) {
        if (d_->nextBlock >= d_->doc.blockCount()) {
            d_->finish();
            break;
        }
        d_->printSlice();
        if (d_->printer.printerState() == QPrinter::Error) {
            d_->finish();
            break;
        }
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

void PrintJob::State::finish()
{
    ended = true;
    const bool closed = painter.end();
    job.finished = closed && printer.printerState() != QPrinter::Error;
    // A file that came out empty is no print.
    if (job.finished && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        job.finished = QFileInfo(printer.outputFileName()).size() > 0;
}

// Copies the next blocks into a document of their own, lays it out on the
// printer's measure with no page breaks of Qt's own, and puts its lines on
// the pages: a line that does not fit under the lines already on a page
// starts the next one, and one taller than a page gets a page of its own and
// is cut.
void PrintJob::State::printSlice()
{
    SliceDocument slice(doc);
    slice.setUndoRedoEnabled(false);
    slice.setDefaultFont(doc.defaultFont());
    slice.setDefaultTextOption(doc.defaultTextOption());
    slice.setIndentWidth(doc.indentWidth());
    slice.setDocumentMargin(0);
    slice.documentLayout()->setPaintDevice(&printer);
    slice.setTextWidth(rect.width());

    // Where each copied block starts in the document.
    QList<int> starts;
    QTextCursor at(&slice);
    int chars = 0;
    for (QTextBlock block = doc.findBlockByNumber(nextBlock); block.isValid() && (starts.isEmpty() || (chars < kSliceChars && starts.size() < kSliceLines));
         block = block.next()) {
        if (starts.isEmpty()) {
            at.setBlockFormat(block.blockFormat());
            at.setBlockCharFormat(block.charFormat());
        } else {
            at.insertBlock(block.blockFormat(), block.charFormat());
        }
        starts.append(block.position());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                for (int i = 0; i < fragment.length(); ++i)
                    at.insertImage(format.toImageFormat());
            } else {
                at.insertText(fragment.text(), format);
            }
        }
        chars += block.length();
        ++nextBlock;
    }
    QAbstractTextDocumentLayout* layout = slice.documentLayout();
    layout->documentSize(); // lays the slice out

    const qreal pageHeight = rect.height();
    // The run of lines of this slice on the page being drawn: its top and
    // bottom in the slice, and its top on the page.
    qreal runFrom = -1;
    qreal runTo = 0;
    qreal runTarget = 0;
    int b = 0;
    for (QTextBlock block = slice.begin(); block.isValid(); block = block.next(), ++b) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal top = box.top() + line.y();
            const qreal bottom = top + line.height();
            // A line fits when its letters do; the space under them may
            // fall past the page's foot.
            const qreal ink = line.ascent() + line.descent();
            const qreal wouldUse = runFrom < 0 ? used + ink : runTarget + top + ink - runFrom;
            if (pageHasLines && wouldUse > pageHeight) {
                if (runFrom >= 0)
                    draw(slice, runFrom, runTo, runTarget);
                runFrom = -1;
                printer.newPage();
                used = 0;
                pageHasLines = false;
                job.pageStarts.append(starts[b] + line.textStart());
            }
            if (runFrom < 0) {
                runFrom = top;
                runTarget = used;
            }
            runTo = bottom;
            used = runTarget + runTo - runFrom;
            pageHasLines = true;
        }
    }
    if (runFrom >= 0)
        draw(slice, runFrom, runTo, runTarget);
}

void PrintJob::State::draw(QTextDocument& slice, qreal from, qreal to, qreal target)
{
    const qreal height = qMin(to - from, rect.height() - target);
    painter.save();
    painter.translate(rect.left(), rect.top() + target - from);
    const QRectF clip(0, from, rect.width(), height);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    slice.documentLayout()->draw(&painter, context);
    painter.restore();
}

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
    PrintJob job(doc, printer, left, top, right, bottom);
    while (!job.step(QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
    return job.result();
}

} // namespace qev
