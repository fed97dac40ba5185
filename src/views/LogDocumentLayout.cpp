#include "views/LogDocumentLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <optional>

namespace qev {

namespace {

// A change this many lines or fewer before the end is taken as one at the
// end: what follows it is measured again, rather than the whole tree built
// again for each piece of a long entry going in there.
constexpr long kNearTheEnd = 64;

} // namespace

LogDocumentLayout::LogDocumentLayout(QTextDocument* doc) : QAbstractTextDocumentLayout(doc)
{
    resetAll();
}

qreal LogDocumentLayout::estimate() const
{
    return QFontMetricsF(document()->defaultFont()).lineSpacing();
}

qreal LogDocumentLayout::availableWidth() const
{
    const qreal w = document()->textWidth();
    return w > 0 ? w : qreal(1 << 24);
}

void LogDocumentLayout::rebuildTree() const
{
    const size_t n = heights_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += heights_[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            tree_[parent] += tree_[i];
    }
}

void LogDocumentLayout::addToTree(size_t index, qreal delta) const
{
    for (size_t i = index + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += delta;
}

qreal LogDocumentLayout::top(int blockNumber) const
{
    qreal sum = 0;
    for (size_t i = size_t(qBound(0, blockNumber, int(heights_.size()))); i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

qreal LogDocumentLayout::total() const
{
    return top(int(heights_.size()));
}

int LogDocumentLayout::blockAt(qreal y) const
{
    // The most blocks whose heights together stay at or below y.
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 < tree_.size())
        step *= 2;
    qreal rest = y;
    for (; step > 0; step /= 2) {
        if (pos + step < tree_.size() && tree_[pos + step] <= rest) {
            pos += step;
            rest -= tree_[pos];
        }
    }
    return qBound(0, int(pos), int(heights_.size()) - 1);
}

void LogDocumentLayout::resetAll()
{
    width_ = document()->textWidth();
    const size_t n = size_t(document()->blockCount());
    heights_.assign(n, estimate());
    laidOut_.assign(n, 0);
    rebuildTree();
}

void LogDocumentLayout::layoutBlock(const QTextBlock& block) const
{
    const int n = block.blockNumber();
    if (n < 0 || size_t(n) >= heights_.size() || laidOut_[size_t(n)])
        return;
    QTextLayout* tl = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(block.blockFormat().alignment());
    tl->setTextOption(option);
    // A line that starts a long run with no place to break it (a pasted
    // block of data, a message with no blank) is broken anywhere, as the
    // text layout breaks a run too long for a line: left to find that out
    // itself line by line, it took time that grew with the square of the
    // run's length (a megabyte held the thread for half a minute). A run
    // longer than this many characters never fits a line.
    constexpr int kLongRun = 4096;
    const bool breaksAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    std::optional<QTextBoundaryFinder> breaks;
    if (breaksAnywhere && block.length() > kLongRun)
        breaks.emplace(QTextBoundaryFinder::Line, block.text());
    const qreal width = availableWidth();
    qreal height = 0;
    int from = 0;
    qsizetype next = 0;
    tl->beginLayout();
    while (true) {
        if (breaks) {
            // The lines only go forward: the finder moves on with them, so
            // the text is read for its breaks once.
            while (next >= 0 && next <= from)
                next = breaks->toNextBoundary();
            option.setWrapMode(next < 0 || next - from > kLongRun ? QTextOption::WrapAnywhere
                                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
            tl->setTextOption(option);
        }
        QTextLine line = tl->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        from = line.textStart() + line.textLength();
    }
    tl->endLayout();
    if (height <= 0)
        height = estimate();
    laidOut_[size_t(n)] = 1;
    const qreal delta = height - heights_[size_t(n)];
    if (delta != 0) {
        heights_[size_t(n)] = height;
        addToTree(size_t(n), delta);
    }
}

void LogDocumentLayout::noteSize() const
{
    if (total() == lastTotal_)
        return;
    lastTotal_ = total();
    // Told later: the size changes while painting or measuring, and the view
    // must not adjust its scroll bars in the middle of that.
    auto* self = const_cast<LogDocumentLayout*>(this);
    QTimer::singleShot(0, self, [self] { Q_EMIT self->documentSizeChanged(self->documentSize()); });
}

void LogDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    QTextDocument* doc = document();
    const size_t newCount = size_t(doc->blockCount());
    if (doc->textWidth() != width_ || heights_.empty()) {
        resetAll();
    } else {
        const int first = doc->findBlock(from).blockNumber();
        // The document tells a change of the whole of it (the width set
        // again, as the box does whenever it gets a resize event, even to the
        // same width; a default font) as running one past its last character.
        // That end is in the last line: read as no line, it built every
        // height again from a guess, a whole-log step on each such event.
        const QTextBlock end = doc->findBlock(from + charsAdded);
        const int last = (end.isValid() ? end : doc->lastBlock()).blockNumber();
        const long delta = long(newCount) - long(heights_.size());
        const long oldLast = long(last) - delta;
        if (first < 0 || last < first || oldLast < long(first) - 1
            || oldLast >= long(heights_.size())) {
            resetAll();
        } else if (delta == 0) {
            // Text or formats changed within the same lines: they are laid out
            // again when next needed, and keep their height until then.
            for (int i = first; i <= last; ++i)
                laidOut_[size_t(i)] = 0;
        } else if (oldLast >= long(heights_.size()) - 1 - kNearTheEnd) {
            // A change at or near the end (an entry appended, or put in
            // before the log's last line break): the tree keeps what comes
            // before, and the few lines after it count as new.
            heights_.resize(size_t(first));
            laidOut_.resize(size_t(first));
            tree_.resize(size_t(first) + 1);
            const qreal h = estimate();
            for (size_t i = size_t(first); i < newCount; ++i) {
                heights_.push_back(h);
                laidOut_.push_back(0);
                const size_t k = i + 1;
                const size_t low = k & (~k + 1);
                tree_.push_back(h + top(int(i)) - top(int(k - low)));
            }
        } else {
            const auto a = heights_.begin() + first;
            heights_.erase(a, heights_.begin() + oldLast + 1);
            heights_.insert(heights_.begin() + first, size_t(last - first + 1), estimate());
            laidOut_.erase(laidOut_.begin() + first, laidOut_.begin() + oldLast + 1);
            laidOut_.insert(laidOut_.begin() + first, size_t(last - first + 1), 0);
            rebuildTree();
        }
    }
    if (total() != lastTotal_) {
        lastTotal_ = total();
        Q_EMIT documentSizeChanged(documentSize());
    }
    Q_EMIT update();
}

void LogDocumentLayout::draw(QPainter* painter, const PaintContext& context)
{
    if (heights_.empty())
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, availableWidth(), total());
    int n = blockAt(clip.top());
    QTextBlock block = document()->findBlockByNumber(n);
    qreal y = top(n);
    const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    while (block.isValid() && y <= clip.bottom()) {
        layoutBlock(block);
        QTextLayout* tl = block.layout();
        const int start = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& s : context.selections) {
            const int a = s.cursor.selectionStart() - start;
            const int b = s.cursor.selectionEnd() - start;
            if (a < b && a < length && b > 0) {
                QTextLayout::FormatRange r;
                r.start = qMax(a, 0);
                r.length = qMin(b, length) - r.start;
                r.format = s.format;
                selections.append(r);
            }
        }
        tl->draw(painter, QPointF(0, y), selections, clip);
        if (context.cursorPosition >= start && context.cursorPosition < start + length)
            tl->drawCursor(painter, QPointF(0, y), context.cursorPosition - start, cursorWidth);
        y += heights_[size_t(n)];
        block = block.next();
        ++n;
    }
    painter->restore();
    noteSize();
}

void LogDocumentLayout::layOutUpTo(int position, qreal height)
{
    if (heights_.empty())
        return;
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        block = document()->lastBlock();
    // The blocks shown above the position; their sum is bounded by the view,
    // so the work does not grow with the log.
    qreal filled = 0;
    for (; block.isValid() && filled < height; block = block.previous()) {
        layoutBlock(block);
        filled += heights_[size_t(block.blockNumber())];
    }
    if (total() != lastTotal_) {
        lastTotal_ = total();
        Q_EMIT documentSizeChanged(documentSize());
    }
}

int LogDocumentLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    if (heights_.empty())
        return -1;
    if (point.y() >= total()) {
        if (accuracy == Qt::ExactHit)
            return -1;
        return document()->characterCount() - 1;
    }
    const int n = blockAt(qMax<qreal>(0, point.y()));
    const QTextBlock block = document()->findBlockByNumber(n);
    layoutBlock(block);
    noteSize();
    const QTextLayout* tl = block.layout();
    const qreal y = point.y() - top(n);
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        if (y < line.y() + line.height() || i == tl->lineCount() - 1) {
            if (accuracy == Qt::ExactHit
                && (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()))
                return -1;
            return block.position() + line.xToCursor(point.x());
        }
    }
    return block.position();
}

int LogDocumentLayout::pageCount() const
{
    return 1;
}

QSizeF LogDocumentLayout::documentSize() const
{
    return QSizeF(document()->textWidth() > 0 ? document()->textWidth() : 0, total());
}

QRectF LogDocumentLayout::frameBoundingRect(QTextFrame*) const
{
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF LogDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    const int n = block.blockNumber();
    if (n < 0 || size_t(n) >= heights_.size())
        return QRectF();
    layoutBlock(block);
    noteSize();
    return QRectF(0, top(n), availableWidth(), heights_[size_t(n)]);
}

} // namespace qev

#include "moc_LogDocumentLayout.cpp"
