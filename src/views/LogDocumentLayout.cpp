#include "views/LogDocumentLayout.h"

#include "views/BlockText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qev {

namespace {

// A change this many lines or fewer before the end is taken as one at the
// end: what follows it is measured again, rather than the whole tree built
// again for each piece of a long entry going in there.
constexpr long kNearTheEnd = 64;

// A run longer than this many characters with no place to break never fits
// a line.
constexpr int kLongRun = 4096;

// A block longer than two pieces is laid out in pieces of about kPiece
// characters: a piece is read, shaped and broken into lines in a few
// milliseconds, where a block of megabytes took tenths of a second in one go,
// and each paint shaped it again. A piece is small enough that the one a
// view scrolls to is laid out within a turn of the event loop that also puts
// text in, and large enough to fill a screen.
constexpr int kPiece = 8192;
constexpr int kPiecedBlock = 2 * kPiece;
// How far before its end a piece looks for a blank to end after: a few
// lines' worth.
constexpr int kBlankSearch = 1024;

// Breaks `tl`, which holds `text`, into lines of `width`, one under the other, and gives their
// height. A line that starts a long run with no place to break it is broken
// anywhere, as the text layout breaks a run too long for a line: left to
// find that out itself line by line, it took time that grew with the square
// of the run's length (a megabyte held the thread for half a minute).
qreal breakIntoLines(QTextLayout& tl, const QString& text, QTextOption option, qreal width)
{
    tl.setTextOption(option);
    const bool breaksAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    std::optional<QTextBoundaryFinder> breaks;
    if (breaksAnywhere && text.size() > kLongRun)
        breaks.emplace(QTextBoundaryFinder::Line, text);
    qreal height = 0;
    int from = 0;
    qsizetype next = 0;
    tl.beginLayout();
    while (true) {
        if (breaks) {
            // The lines only go forward: the finder moves on with them, so
            // the text is read for its breaks once.
            while (next >= 0 && next <= from)
                next = breaks->toNextBoundary();
            option.setWrapMode(next < 0 || next - from > kLongRun ? QTextOption::WrapAnywhere
                                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
            tl.setTextOption(option);
        }
        QTextLine line = tl.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        from = line.textStart() + line.textLength();
    }
    tl.endLayout();
    return height;
}

// Where a piece of the block meant to end at `near` ends: after the last
// blank in the stretch before, so that the line it ends looks like any
// wrapped line; in a run with no blank, between two characters.
int pieceEnd(const QTextBlock& block, int near)
{
    const int low = near - kBlankSearch;
    // The characters from low - 1 to near: the stretch and the one after it.
    const QString window = blockText(block, low - 1, near + 1);
    const auto at = [&window, low](int i) { return window.at(i - low + 1); };
    for (int i = near; i > low; --i) {
        const QChar c = at(i - 1);
        if (c == u' ' || c == u'\t')
            return i;
    }
    int i = near;
    while (i > low && (at(i).isLowSurrogate() || at(i).isMark()))
        --i;
    return i;
}

// The position in `tl` at `point`, or -1 for none with an exact hit.
int hitLines(const QTextLayout& tl, QPointF point, Qt::HitTestAccuracy accuracy)
{
    for (int i = 0; i < tl.lineCount(); ++i) {
        const QTextLine line = tl.lineAt(i);
        if (point.y() < line.y() + line.height() || i == tl.lineCount() - 1) {
            if (accuracy == Qt::ExactHit
                && (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()))
                return -1;
            return line.xToCursor(point.x());
        }
    }
    return 0;
}

// A piece that is not its block's last ends where the next one begins, after
// the blank it was cut at. A caret placed at the end of its last line goes
// before that blank, as at the end of any wrapped line: at the piece's end it
// would show at the start of the next line, and the next move down would pass
// over that line.
int beforeCutBlank(const QTextLayout& tl, int at, bool lastPiece)
{
    const QString& text = tl.text();
    if (!lastPiece && at == text.size() && at > 0 && text.at(at - 1).isSpace())
        return at - 1;
    return at;
}

} // namespace

// A block laid out in pieces: piece i holds the block's text from its start
// to the next one's (the last to the text's end), in a text layout of its
// own once it is laid out; until then its height is an estimate. Piece i
// after the first starts near i * kPiece, after the last blank before it:
// where a piece starts depends only on the text just before that point, so
// it is found when the piece is first needed, and a change of the text
// leaves the pieces before it as they were.
struct LogDocumentLayout::Pieces {
    int length = 0;
    // From this offset in the block on, its text or formats may have changed
    // since it was cut (a change notice that was not only the width or the
    // font told again); kUnchanged when nothing has.
    static constexpr int kUnchanged = std::numeric_limits<int>::max();
    int changedFrom = kUnchanged;
    QList<QTextLayout::FormatRange> formats;
    Qt::Alignment alignment;
    // Where each piece starts; -1 until it is found.
    std::vector<int> starts;
    std::vector<qreal> heights;
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    bool anyLaidOut = false;

    size_t count() const { return starts.size(); }
    // How many pieces a block of `length` characters has: the last holds
    // more than half a piece and less than two.
    static size_t countFor(int length) { return 1 + size_t(qMax(0, (length - kPiece / 2 - 1) / kPiece)); }
    // About how many characters piece i holds, before it is cut.
    int nominal(size_t i) const { return i + 1 < count() ? kPiece : length - int(i) * kPiece; }
    qreal height() const
    {
        qreal sum = 0;
        for (qreal h : heights)
            sum += h;
        return sum;
    }
};

LogDocumentLayout::LogDocumentLayout(QTextDocument* doc) : QAbstractTextDocumentLayout(doc)
{
    characters_ = doc->characterCount();
    settings_ = settings();
    resetAll(false);
}

LogDocumentLayout::Settings LogDocumentLayout::settings() const
{
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    return {doc->defaultFont(), doc->documentMargin(), int(option.wrapMode()), int(option.flags()),
            option.tabStopDistance(), int(option.textDirection())};
}

LogDocumentLayout::~LogDocumentLayout() = default;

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

void LogDocumentLayout::resetAll(bool sameText)
{
    const qreal oldWidth = width_;
    width_ = document()->textWidth();
    const size_t n = size_t(document()->blockCount());
    // A block in pieces keeps a height in scale with the new width until it
    // is measured again. At one line's guess the document would shrink to
    // nothing, the view's scroll bar would go, and with it the width just set.
    // Its pieces stay cut where they were (where they are cut does not
    // depend on the width), to be laid out again as they are shown.
    std::map<int, std::unique_ptr<Pieces>> kept;
    if (n == heights_.size() && oldWidth > 0 && width_ > 0) {
        for (auto& [block, pieces] : pieces_) {
            for (qreal& height : pieces->heights)
                height *= oldWidth / width_;
            for (std::unique_ptr<QTextLayout>& layout : pieces->layouts)
                layout.reset();
            if (!sameText)
                pieces->changedFrom = 0;
            kept.emplace(block, std::move(pieces));
        }
    }
    heights_.assign(n, estimate());
    laidOut_.assign(n, 0);
    for (const auto& [block, pieces] : kept)
        heights_[size_t(block)] = pieces->height();
    pieces_.swap(kept);
    rebuildTree();
}

QTextOption LogDocumentLayout::textOption(const QTextBlock& block) const
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(block.blockFormat().alignment());
    return option;
}

void LogDocumentLayout::changeHeight(int blockNumber, qreal delta) const
{
    if (delta == 0)
        return;
    heights_[size_t(blockNumber)] += delta;
    addToTree(size_t(blockNumber), delta);
}

LogDocumentLayout::Pieces* LogDocumentLayout::piecesOf(int blockNumber) const
{
    const auto it = pieces_.find(blockNumber);
    return it == pieces_.end() ? nullptr : it->second.get();
}

void LogDocumentLayout::layoutBlock(const QTextBlock& block) const
{
    const int n = block.blockNumber();
    if (n < 0 || size_t(n) >= heights_.size() || laidOut_[size_t(n)])
        return;
    const qreal width = availableWidth();
    qreal height = 0;
    if (block.length() > kPiecedBlock) {
        const int length = block.length() - 1;
        QList<QTextLayout::FormatRange> formats = block.textFormats();
        const Qt::Alignment alignment = block.blockFormat().alignment();
        std::unique_ptr<Pieces> before;
        if (const auto it = pieces_.find(n); it != pieces_.end())
            before = std::move(it->second);
        if (before && before->changedFrom == Pieces::kUnchanged && before->length == length
            && before->alignment == alignment && before->formats == formats) {
            // Told of a change that left its text as it was (the width set
            // again, to the same or another): it stays cut as it was, and
            // what is laid out for this width stays.
            pieces_[n] = std::move(before);
            laidOut_[size_t(n)] = 1;
            return;
        }
        auto pieces = std::make_unique<Pieces>();
        pieces->length = length;
        pieces->formats = std::move(formats);
        pieces->alignment = alignment;
        const size_t count = Pieces::countFor(length);
        pieces->starts.assign(count, -1);
        pieces->starts[0] = 0;
        pieces->heights.assign(count, 0);
        pieces->layouts.resize(count);
        // What the change left alone stays: a piece's start when the text
        // before it that chose it is as it was, and a piece laid out when
        // all of its text is and it is still not the last. Text going in at
        // the end of a long line leaves all but its last pieces alone.
        const bool keeps = before && before->alignment == alignment;
        const auto unchangedUpTo = [&](size_t i) {
            return keeps && i < before->count() && i * size_t(kPiece) + 1 <= size_t(before->changedFrom);
        };
        qreal laidHeight = 0;
        int laidChars = 0;
        for (size_t i = 1; i < count && unchangedUpTo(i); ++i)
            pieces->starts[i] = before->starts[i];
        for (size_t i = 0; i + 1 < count && unchangedUpTo(i + 1) && i + 1 < before->count(); ++i) {
            if (before->layouts[i] && pieces->starts[i] >= 0 && pieces->starts[i + 1] >= 0) {
                pieces->heights[i] = before->heights[i];
                pieces->layouts[i] = std::move(before->layouts[i]);
                laidHeight += pieces->heights[i];
                laidChars += pieces->starts[i + 1] - pieces->starts[i];
            }
        }
        // The others count with an estimate until they are laid out: as high
        // for their characters as the pieces laid out already, or as the
        // block was before; else as many lines as their characters fill at
        // the font's average width. Of a block whose length stayed (formats
        // changed, or as many characters in place of others) they keep the
        // heights they had, so that the view does not jump.
        const QFontMetricsF metrics(document()->defaultFont());
        const qreal perLine = qMax<qreal>(1, qFloor(width / qMax<qreal>(1, metrics.averageCharWidth())));
        const qreal perChar = laidChars > 0 ? laidHeight / laidChars
                              // A height kept through a change of width is a better guess.
                              : heights_[size_t(n)] > 2 * estimate() ? heights_[size_t(n)] / qMax(1, length)
                                                                     : 0;
        const bool sameLength = keeps && before->length == length;
        for (size_t i = 0; i < count; ++i) {
            if (pieces->layouts[i])
                continue;
            const int chars = pieces->nominal(i);
            pieces->heights[i] = sameLength ? before->heights[i]
                                 : perChar > 0 ? qMax(estimate(), perChar * chars)
                                               : qCeil(chars / perLine) * metrics.lineSpacing();
        }
        pieces->anyLaidOut = laidChars > 0 || (sameLength && before->anyLaidOut);
        height = pieces->height();
        pieces_[n] = std::move(pieces);
        // The block's own layout holds no lines; it is drawn and hit through
        // the pieces.
        block.layout()->clearLayout();
    } else {
        pieces_.erase(n);
        height = breakIntoLines(*block.layout(), block.text(), textOption(block), width);
    }
    if (height <= 0)
        height = estimate();
    laidOut_[size_t(n)] = 1;
    changeHeight(n, height - heights_[size_t(n)]);
}

void LogDocumentLayout::layOutPiece(const QTextBlock& block, Pieces& pieces, size_t index) const
{
    if (pieces.layouts[index])
        return;
    const int from = pieceStart(block, pieces, index);
    const int to = pieceStop(block, pieces, index);
    auto tl = std::make_unique<QTextLayout>(blockText(block, from, to), document()->defaultFont(), paintDevice());
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange& r : pieces.formats) {
        const int a = qMax(r.start, from);
        const int b = qMin(r.start + r.length, to);
        if (a < b)
            formats.append({a - from, b - a, r.format});
    }
    tl->setFormats(formats);
    qreal height = breakIntoLines(*tl, tl->text(), textOption(block), availableWidth());
    if (height <= 0)
        height = estimate();
    qreal delta = height - pieces.heights[index];
    pieces.heights[index] = height;
    pieces.layouts[index] = std::move(tl);
    if (!pieces.anyLaidOut) {
        // The first piece laid out tells how high the text runs better than
        // the font's average: the others are estimated from it.
        pieces.anyLaidOut = true;
        const qreal perChar = height / qMax(1, to - from);
        for (size_t i = 0; i < pieces.count(); ++i) {
            if (pieces.layouts[i])
                continue;
            const qreal h = qMax(estimate(), perChar * pieces.nominal(i));
            delta += h - pieces.heights[i];
            pieces.heights[i] = h;
        }
    }
    changeHeight(block.blockNumber(), delta);
}

int LogDocumentLayout::pieceStart(const QTextBlock& block, Pieces& pieces, size_t index) const
{
    int& start = pieces.starts[index];
    if (start < 0)
        start = pieceEnd(block, int(index) * kPiece);
    return start;
}

int LogDocumentLayout::pieceStop(const QTextBlock& block, Pieces& pieces, size_t index) const
{
    return index + 1 < pieces.count() ? pieceStart(block, pieces, index + 1) : pieces.length;
}

size_t LogDocumentLayout::pieceHolding(const QTextBlock& block, Pieces& pieces, int relative) const
{
    // A piece starts at or a little before its place in the grid: the one
    // there, or the next when that starts before the grid's next place.
    size_t i = qMin(pieces.count() - 1, size_t(qMax(0, relative) / kPiece));
    if (i + 1 < pieces.count() && pieceStart(block, pieces, i + 1) <= relative)
        ++i;
    return i;
}

size_t LogDocumentLayout::pieceAt(const Pieces& pieces, qreal y, qreal* pieceTop)
{
    qreal at = 0;
    size_t i = 0;
    while (i + 1 < pieces.count() && at + pieces.heights[i] <= y)
        at += pieces.heights[i++];
    *pieceTop = at;
    return i;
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
    QTextDocument* doc = document();
    const size_t newCount = size_t(doc->blockCount());
    // The document tells the width or the default font set again as a
    // change of all of it that removes nothing: the text stays as it was.
    const bool sameText = from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount()
                          && doc->characterCount() == characters_;
    characters_ = doc->characterCount();
    const Settings was = std::exchange(settings_, settings());
    if (sameText && was == settings_ && doc->textWidth() == width_ && !heights_.empty())
        return;
    if (doc->textWidth() != width_ || heights_.empty()) {
        resetAll(sameText);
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
            resetAll(false);
        } else if (delta == 0) {
            // Text or formats changed within the same lines: they are laid out
            // again when next needed, and keep their height until then (the
            // pieces of a long one too, while they are cut as before).
            QTextBlock block = doc->findBlockByNumber(first);
            for (int i = first; i <= last; ++i, block = block.next()) {
                laidOut_[size_t(i)] = 0;
                // Of a block in pieces, those before the change stay as they
                // are: text going in at the end of a long line leaves all but
                // its last piece alone.
                if (Pieces* pieces = piecesOf(i); pieces && !sameText)
                    pieces->changedFrom = qMin(pieces->changedFrom, qMax(0, from - block.position()));
            }
        } else if (oldLast >= long(heights_.size()) - 1 - kNearTheEnd) {
            forgetPieces(first, long(heights_.size()), delta);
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
            forgetPieces(first, oldLast, delta);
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

void LogDocumentLayout::forgetPieces(int first, long oldLast, long delta)
{
    // Those of the changed blocks go; those after them take their new numbers.
    std::map<int, std::unique_ptr<Pieces>> kept;
    for (auto& [n, pieces] : pieces_) {
        if (n < first)
            kept.emplace(n, std::move(pieces));
        else if (n > oldLast)
            kept.emplace(int(n + delta), std::move(pieces));
    }
    pieces_.swap(kept);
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
    // Draws `tl`, which holds the text from `start` in the document up to
    // `end`, at `at`.
    const auto drawText = [&](QTextLayout& tl, QPointF at, int start, int end, bool lastOfBlock) {
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& s : context.selections) {
            const int a = s.cursor.selectionStart() - start;
            const int b = s.cursor.selectionEnd() - start;
            if (a < b && a < end - start && b > 0) {
                QTextLayout::FormatRange r;
                r.start = qMax(a, 0);
                r.length = qMin(b, end - start) - r.start;
                r.format = s.format;
                selections.append(r);
            }
        }
        tl.draw(painter, at, selections, clip);
        const int c = context.cursorPosition;
        if (c >= start && (c < end || (lastOfBlock && c == end)))
            tl.drawCursor(painter, at, c - start, cursorWidth);
    };
    while (block.isValid() && y <= clip.bottom()) {
        layoutBlock(block);
        const int start = block.position();
        if (Pieces* pieces = piecesOf(n)) {
            // Only the pieces in the clip are laid out; one laid out now may
            // change its height, and those below it follow.
            qreal pieceTop = 0;
            for (size_t i = pieceAt(*pieces, qMax<qreal>(0, clip.top() - y), &pieceTop);
                 i < pieces->count() && y + pieceTop <= clip.bottom(); ++i) {
                layOutPiece(block, *pieces, i);
                const bool last = i + 1 == pieces->count();
                drawText(*pieces->layouts[i], QPointF(0, y + pieceTop), start + pieceStart(block, *pieces, i),
                         start + pieceStop(block, *pieces, i), last);
                pieceTop += pieces->heights[i];
            }
        } else {
            drawText(*block.layout(), QPointF(0, y), start, start + block.length() - 1, true);
        }
        y += heights_[size_t(n)];
        block = block.next();
        ++n;
    }
    painter->restore();
    noteSize();
}

void LogDocumentLayout::tellSizeNow()
{
    if (total() != lastTotal_) {
        lastTotal_ = total();
        Q_EMIT documentSizeChanged(documentSize());
    }
}

void LogDocumentLayout::layOutUpTo(int position, qreal height)
{
    if (heights_.empty())
        return;
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        block = document()->lastBlock();
    // The blocks shown above the position; their sum is bounded by the view,
    // so the work does not grow with the log. Of a block in pieces, the
    // pieces shown.
    qreal filled = 0;
    bool holdsPosition = true;
    for (; block.isValid() && filled < height; block = block.previous()) {
        layoutBlock(block);
        const int n = block.blockNumber();
        if (Pieces* pieces = piecesOf(n)) {
            size_t i = holdsPosition ? pieceHolding(block, *pieces, position - block.position()) : pieces->count() - 1;
            for (;; --i) {
                layOutPiece(block, *pieces, i);
                filled += pieces->heights[i];
                if (i == 0 || filled >= height)
                    break;
            }
        } else {
            filled += heights_[size_t(n)];
        }
        holdsPosition = false;
    }
    tellSizeNow();
}

bool LogDocumentLayout::inPieces(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || heights_.empty())
        return false;
    // Whether it is cut into pieces is known once it is measured.
    layoutBlock(block);
    return piecesOf(block.blockNumber());
}

bool LogDocumentLayout::movesThroughPieces(int position, LineMove move) const
{
    if (inPieces(position))
        return true;
    if (move != kLineUp && move != kLineDown)
        return false;
    const QTextBlock block = document()->findBlock(position);
    const QTextBlock next = move == kLineUp ? block.previous() : block.next();
    return next.isValid() && inPieces(next.position());
}

QRectF LogDocumentLayout::caretRect(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || heights_.empty())
        return {};
    layoutBlock(block);
    const int n = block.blockNumber();
    qreal y = top(n);
    int relative = position - block.position();
    const QTextLayout* tl = block.layout();
    if (Pieces* pieces = piecesOf(n)) {
        const size_t i = pieceHolding(block, *pieces, relative);
        layOutPiece(block, *pieces, i);
        for (size_t k = 0; k < i; ++k)
            y += pieces->heights[k];
        relative -= pieceStart(block, *pieces, i);
        tl = pieces->layouts[i].get();
    }
    const QTextLine line = tl->lineForTextPosition(relative);
    const QRectF rect = line.isValid() ? QRectF(line.cursorToX(relative), y + line.y(), 1, line.height())
                                       : QRectF(0, y, 1, estimate());
    // Told last: the view may change its width on it (a scroll bar comes),
    // and everything is laid out again.
    tellSizeNow();
    return rect;
}

int LogDocumentLayout::moveInLines(int position, LineMove move, qreal* goalX)
{
    // The x kept along a run of moves, or the caret's own to start one.
    const auto keptX = [goalX](qreal caretX) {
        if (!goalX)
            return caretX;
        if (*goalX < 0)
            *goalX = caretX;
        return *goalX;
    };
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || heights_.empty())
        return position;
    layoutBlock(block);
    Pieces* pieces = piecesOf(block.blockNumber());
    const int relative = position - block.position();
    if (!pieces) {
        // A line of a block of its own, next to one in pieces.
        const QTextLayout* tl = block.layout();
        const QTextLine line = tl->lineForTextPosition(relative);
        if (!line.isValid() || (move != kLineUp && move != kLineDown))
            return position;
        const qreal x = keptX(line.cursorToX(relative));
        const int k = line.lineNumber() + (move == kLineUp ? -1 : 1);
        if (k >= 0 && k < tl->lineCount())
            return block.position() + tl->lineAt(k).xToCursor(x);
        return lineAtX(move == kLineUp ? block.previous() : block.next(), move == kLineUp, x, position);
    }
    size_t i = pieceHolding(block, *pieces, relative);
    layOutPiece(block, *pieces, i);
    const QTextLayout* tl = pieces->layouts[i].get();
    const int inPiece = relative - pieceStart(block, *pieces, i);
    const QTextLine line = tl->lineForTextPosition(inPiece);
    if (!line.isValid())
        return position;
    const int base = block.position() + pieceStart(block, *pieces, i);
    switch (move) {
    case kLineStart:
        return base + line.textStart();
    case kLineEnd: {
        // Before the blank that ends a wrapped line, as the caret's own move
        // leaves it; the last line of the block ends at its end.
        int end = line.textStart() + line.textLength();
        const bool wrapped = i + 1 < pieces->count() || line.lineNumber() + 1 < tl->lineCount();
        if (wrapped && end > line.textStart() && tl->text().at(end - 1).isSpace())
            --end;
        return base + end;
    }
    case kLineUp:
    case kLineDown: {
        const qreal x = keptX(line.cursorToX(inPiece));
        int k = line.lineNumber() + (move == kLineUp ? -1 : 1);
        if (k < 0) {
            if (i == 0)
                return lineAtX(block.previous(), true, x, position);
            --i;
            layOutPiece(block, *pieces, i);
            k = pieces->layouts[i]->lineCount() - 1;
        } else if (k >= tl->lineCount()) {
            if (i + 1 == pieces->count())
                return lineAtX(block.next(), false, x, position);
            ++i;
            layOutPiece(block, *pieces, i);
            k = 0;
        }
        const QTextLayout* to = pieces->layouts[i].get();
        if (k < 0 || k >= to->lineCount())
            return position;
        const int at = beforeCutBlank(*to, to->lineAt(k).xToCursor(x), i + 1 == pieces->count());
        return block.position() + pieceStart(block, *pieces, i) + at;
    }
    }
    return position;
}

int LogDocumentLayout::lineAtX(const QTextBlock& block, bool lastLine, qreal x, int otherwise)
{
    if (!block.isValid())
        return otherwise;
    // The caret keeps its x from line to line, into the block before or after
    // as along the lines of one.
    layoutBlock(block);
    int base = block.position();
    const QTextLayout* tl = block.layout();
    bool lastPiece = true;
    if (Pieces* pieces = piecesOf(block.blockNumber())) {
        const size_t i = lastLine ? pieces->count() - 1 : 0;
        layOutPiece(block, *pieces, i);
        base += pieceStart(block, *pieces, i);
        tl = pieces->layouts[i].get();
        lastPiece = i + 1 == pieces->count();
    }
    if (tl->lineCount() == 0)
        return lastLine ? block.position() + block.length() - 1 : block.position();
    const QTextLine line = tl->lineAt(lastLine ? tl->lineCount() - 1 : 0);
    return base + (line.lineNumber() + 1 == tl->lineCount() ? beforeCutBlank(*tl, line.xToCursor(x), lastPiece)
                                                              : line.xToCursor(x));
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
    QPointF at(point.x(), point.y() - top(n));
    int offset = 0;
    const QTextLayout* tl = block.layout();
    bool lastPiece = true;
    if (Pieces* pieces = piecesOf(n)) {
        qreal pieceTop = 0;
        const size_t i = pieceAt(*pieces, at.y(), &pieceTop);
        layOutPiece(block, *pieces, i);
        // Laid out now, the piece may be higher or lower than its estimate.
        qreal before = 0;
        for (size_t k = 0; k < i; ++k)
            before += pieces->heights[k];
        at.ry() -= before;
        offset = pieceStart(block, *pieces, i);
        tl = pieces->layouts[i].get();
        lastPiece = i + 1 == pieces->count();
    }
    noteSize();
    const int hit = hitLines(*tl, at, accuracy);
    return hit < 0 ? -1 : block.position() + offset + beforeCutBlank(*tl, hit, lastPiece);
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
