#pragma once

#include <QAbstractTextDocumentLayout>

#include <deque>

class QTextBlock;

namespace qev {

// A document layout for the large logs: one block after the other, each laid
// out only when it is painted, hit or measured. Until then a block counts as
// one line high, so loading a large log or scrolling to its end does not lay
// out the whole of it. The logs hold text, colours, bold and highlights; this
// layout shows those (no tables, frames or floating pictures).
class LogDocumentLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    explicit LogDocumentLayout(QTextDocument* doc);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Lays out the block holding `position` and the blocks before it until
    // they fill `height`, and tells the view the new size at once: what a
    // view scrolled to show that position will paint, so scrolling there
    // lands on the real heights and not on the one-line guesses.
    void layOutUpTo(int position, qreal height);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Heights per block number, with a Fenwick tree for the tops. Held in
    // pieces of their own (a deque), so that a log growing by a few lines
    // never copies them whole into new memory, as a vector does when it
    // outgrows its room: that copy was a long step of a large load.
    mutable std::deque<qreal> heights_;
    mutable std::deque<qreal> tree_;
    mutable std::deque<char> laidOut_;
    qreal width_ = 0;
    mutable qreal lastTotal_ = 0;

    qreal estimate() const;
    qreal availableWidth() const;
    void rebuildTree() const;
    void addToTree(size_t index, qreal delta) const;
    qreal top(int blockNumber) const;   // sum of the heights before it
    int blockAt(qreal y) const;         // the block whose span holds y
    qreal total() const;
    void layoutBlock(const QTextBlock& block) const;
    void resetAll();
    void noteSize() const;
};

} // namespace qev
