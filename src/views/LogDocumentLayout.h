#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>

#include <deque>
#include <map>
#include <memory>

class QTextBlock;

namespace qev {

// A document layout for the large logs: one block after the other, each laid
// out only when it is painted, hit or measured. Until then a block counts as
// one line high, so loading a large log or scrolling to its end does not lay
// out the whole of it. The logs hold text, colours, bold and highlights; this
// layout shows those (no tables, frames or floating pictures).
//
// A block too long to shape in one go (a pasted megabyte of data, a message
// with no blank) is laid out in pieces of some thousands of characters, each
// in a text layout of its own and only when it is painted, hit or measured;
// until then a piece counts with an estimated height. Such a block's own text
// layout holds no lines: what asks where a position in it shows goes through
// caretRect.
class LogDocumentLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    explicit LogDocumentLayout(QTextDocument* doc);
    ~LogDocumentLayout() override;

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

    // Whether `position` is in a block laid out in pieces, and whether any is.
    bool inPieces(int position) const;
    bool holdsPieces() const { return !pieces_.empty(); }
    // Where the caret at `position` shows, in the document: the piece or the
    // line that holds it laid out, and the view told the new size at once.
    QRectF caretRect(int position);
    // The position one line up (-1) or down (1) from `position` at the same
    // x, or the start (kLineStart) or end (kLineEnd) of its line; for the
    // blocks laid out in pieces, whose lines the caret's own moves do not see.
    // A run of moves up or down keeps the x it started at, across short lines
    // on the way: `goalX`, when given and not negative, is that x; when
    // negative, it is set to the x of the caret at `position`.
    enum LineMove { kLineUp, kLineDown, kLineStart, kLineEnd };
    int moveInLines(int position, LineMove move, qreal* goalX = nullptr);
    // Whether the move goes through the layout's own lines: from a block in
    // pieces, or up or down from a block next to one.
    bool movesThroughPieces(int position, LineMove move) const;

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
    // The document's length at its last change notice.
    int characters_ = 0;
    // What every line's layout depends on besides its text and the width,
    // as it stood at the last change notice. The box sets these and the
    // width again on each resize and each alignment it is given, even
    // unchanged, and the document tells that as a change of the whole of
    // it: on a log of some megabytes, a whole-log step for nothing.
    struct Settings {
        QFont font;
        qreal margin = 0;
        int wrapMode = 0;
        int flags = 0;
        qreal tabStop = 0;
        int direction = 0;
        bool operator==(const Settings&) const = default;
    };
    Settings settings_;
    Settings settings() const;

    struct Pieces;
    // The blocks laid out in pieces, by block number.
    mutable std::map<int, std::unique_ptr<Pieces>> pieces_;

    qreal estimate() const;
    qreal availableWidth() const;
    void rebuildTree() const;
    void addToTree(size_t index, qreal delta) const;
    qreal top(int blockNumber) const;   // sum of the heights before it
    int blockAt(qreal y) const;         // the block whose span holds y
    qreal total() const;
    void layoutBlock(const QTextBlock& block) const;
    QTextOption textOption(const QTextBlock& block) const;
    Pieces* piecesOf(int blockNumber) const;
    void layOutPiece(const QTextBlock& block, Pieces& pieces, size_t index) const;
    void changeHeight(int blockNumber, qreal delta) const;
    void forgetPieces(int first, long oldLast, long delta);
    // The position at x on the last or first line of `block`; `otherwise`
    // when there is no such block.
    int lineAtX(const QTextBlock& block, bool lastLine, qreal x, int otherwise);
    // Where piece `index` of `block` starts and ends in its text, found when
    // first asked.
    int pieceStart(const QTextBlock& block, Pieces& pieces, size_t index) const;
    int pieceStop(const QTextBlock& block, Pieces& pieces, size_t index) const;
    // The piece holding the caret at `relative` in the block's text.
    size_t pieceHolding(const QTextBlock& block, Pieces& pieces, int relative) const;
    // The piece at `y` below the block's top, and that piece's top.
    static size_t pieceAt(const Pieces& pieces, qreal y, qreal* pieceTop);
    void tellSizeNow();
    // Every block measured again; `sameText` when only the width or the font
    // changed.
    void resetAll(bool sameText);
    void noteSize() const;
};

} // namespace qev
