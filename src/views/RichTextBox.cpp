#include "views/RichTextBox.h"

#include "platform/Cp1252.h"
#include "platform/WaitScope.h"
#include "views/BlockText.h"
#include "views/LogDocumentLayout.h"
#include "views/RtfReader.h"
#include "views/RtfWriter.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QtMath>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// How long one step of queued rich text may hold the thread.
constexpr int kStepMs = 20;
// Rich text up to this many bytes with nothing queued before it goes in at
// once; larger, it begins at the next turn, so that the turn that brought
// it (copying its bytes off the network, megabytes for a long entry) ends
// first.
constexpr qsizetype kAtOnceBytes = 64 * 1024;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

QString oneBreakPerLine(const QString& text)
{
    QString t = text;
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    return t;
}

bool isBold(const QTextCharFormat& f)
{
    return f.fontWeight() >= QFont::DemiBold;
}

} // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setHideSelection(true);
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::noteChange);
    connect(this, &QTextEdit::textChanged, this, &RichTextBox::changed);
    steps_.setSingleShot(true);
    steps_.setInterval(0);
    connect(&steps_, &QTimer::timeout, this, [this] { work(QDeadlineTimer(kStepMs)); });
    settledRun_.setSingleShot(true);
    settledRun_.setInterval(0);
    connect(&settledRun_, &QTimer::timeout, this, &RichTextBox::runSettledActions);
}

RichTextBox::~RichTextBox() = default;

struct RichTextBox::QueuedRtf {
    explicit QueuedRtf(QByteArray rtf, qsizetype from = 0) : bytes(rtf.size() - from), insert(std::move(rtf), from) {}
    qsizetype bytes;
    rtf::SteppedInsert insert;
    // Set instead of the RTF: work on the box that goes on until it answers true.
    std::function<bool(RichTextBox&, const QDeadlineTimer&)> work;
    std::function<void(RichTextBox&)> place;
    std::function<void(RichTextBox&, int start, int length)> done;
    bool begun = false;
    int start = 0;
    // It replaces everything; the caret ends after it (at the end).
    bool replaces = false;
    // Work on the whole text, which a replacement does not drop.
    bool whole = false;
    // The user placed the caret (a click, a key) since it was queued: it
    // counts as in before that, so it moves neither the caret nor the view.
    bool userMoved = false;
};

void RichTextBox::replaceRtf(QByteArray rtf)
{
    dropQueue();
    auto queued = std::make_unique<QueuedRtf>(std::move(rtf));
    queued->replaces = true;
    queued->place = [](RichTextBox& box) { box.clearText(QString()); };
    enqueue(std::move(queued));
}

void RichTextBox::queueSelRtf(QByteArray rtf, std::function<void(RichTextBox&)> place,
                              std::function<void(RichTextBox&, int start, int length)> done)
{
    queueSelRtf(std::move(rtf), 0, std::move(place), std::move(done));
}

void RichTextBox::queueSelRtf(QByteArray message, qsizetype from, std::function<void(RichTextBox&)> place,
                              std::function<void(RichTextBox&, int start, int length)> done)
{
    auto queued = std::make_unique<QueuedRtf>(std::move(message), from);
    queued->place = std::move(place);
    queued->done = std::move(done);
    enqueue(std::move(queued));
}

void RichTextBox::queueWork(std::function<bool(RichTextBox&, const QDeadlineTimer&)> work)
{
    auto queued = std::make_unique<QueuedRtf>(QByteArray());
    queued->work = std::move(work);
    enqueue(std::move(queued));
}

void RichTextBox::queueSelText(QString text)
{
    queueSelText(QByteArray(), 0, 0, std::move(text));
}

void RichTextBox::queueSelText(QByteArray bytes, qsizetype from, qsizetype to, QString after)
{
    // The text is the bytes from `from` to `to` in the Windows code page,
    // then `after`; read where it stands and decoded piece by piece as it
    // goes in, line breaks (CR LF, CR or LF) made one each as they go.
    struct Going {
        QByteArray bytes;
        qsizetype from = 0;
        qsizetype byteCount = 0;
        QString after;
        qsizetype size() const { return byteCount + after.size(); }
        char16_t at(qsizetype i) const
        {
            return i < byteCount ? cp1252::toUnicode(uchar(bytes.at(from + i))) : after.at(i - byteCount).unicode();
        }
        QString read(qsizetype a, qsizetype b) const
        {
            QString piece;
            if (a < byteCount)
                piece = cp1252::decode(QByteArrayView(bytes).sliced(from + a, qMin(b, byteCount) - a));
            if (b > byteCount)
                piece += QStringView(after).sliced(qMax(a, byteCount) - byteCount, b - qMax(a, byteCount));
            if (piece.contains(u'\r')) {
                piece.replace(u"\r\n"_s, u"\n"_s);
                piece.replace(u'\r', u'\n');
            }
            return piece;
        }
        // Where the last line break starts, or -1.
        qsizetype lastBreak() const
        {
            qsizetype i = after.size() - 1;
            while (i >= 0 && after.at(i) != u'\n' && after.at(i) != u'\r')
                --i;
            if (i >= 0) {
                i += byteCount;
            } else {
                const QByteArrayView inBytes = QByteArrayView(bytes).sliced(from, byteCount);
                i = qMax(inBytes.lastIndexOf('\n'), inBytes.lastIndexOf('\r'));
            }
            if (i > 0 && at(i) == u'\n' && at(i - 1) == u'\r')
                --i;
            return i;
        }

        // What is still to go in ends at `end`; it goes in at the cursor.
        qsizetype end = 0;
        qsizetype done = 0;
        // The length it has in the box.
        qsizetype length = 0;
        QTextCursor cursor;
        QTextCharFormat format;
        int start = -1;
        unsigned userMoves = 0;
    };
    auto going = std::make_shared<Going>();
    going->bytes = std::move(bytes);
    going->from = qBound<qsizetype>(0, from, going->bytes.size());
    going->byteCount = qBound<qsizetype>(going->from, to, going->bytes.size()) - going->from;
    going->after = std::move(after);
    auto queued = std::make_unique<QueuedRtf>(QByteArray());
    // Counted as what it weighs, so that a long text begins at the next turn,
    // as long rich text does.
    queued->bytes = going->size() * qsizetype(sizeof(QChar));
    queued->work = [going](RichTextBox& box, const QDeadlineTimer& deadline) {
        Going& g = *going;
        // Each piece goes in as an edit of its own: the cursor that puts it
        // in is not placed anew after it, which for a line of megabytes has
        // Qt prepare the whole line for shaping, at every piece.
        const auto edit = [&g](const QString& piece) {
            g.cursor.beginEditBlock();
            g.cursor.insertText(piece, g.format);
            g.cursor.endEditBlock();
            g.length += piece.size();
        };
        if (g.start < 0) {
            g.userMoves = box.userMoves_;
            g.cursor = box.textCursor();
            g.format = g.cursor.charFormat();
            if (g.cursor.hasSelection()) {
                g.cursor.beginEditBlock();
                g.cursor.removeSelectedText();
                g.cursor.endEditBlock();
            }
            g.start = g.cursor.position();
            // From its last line break on it goes in first, so that the
            // box's caret, which moves on with what goes in where it stands,
            // stands past the lines that grow, as it will when all is in.
            const qsizetype lastBreak = g.lastBreak();
            g.end = lastBreak < 0 ? g.size() : lastBreak;
            if (lastBreak >= 0)
                edit(g.read(lastBreak, g.size()));
            g.cursor.setPosition(g.start);
        }
        constexpr qsizetype kPiece = 16 * 1024;
        while (g.done < g.end) {
            qsizetype next = qMin(g.done + kPiece, g.end);
            if (next < g.end && QChar::isLowSurrogate(g.at(next)))
                --next; // a pair of surrogates goes in whole
            else if (next < g.end && g.at(next - 1) == u'\r' && g.at(next) == u'\n')
                ++next; // and so does a line break
            edit(g.read(g.done, next));
            g.done = next;
            if (g.done < g.end && deadline.hasExpired())
                return false;
        }
        // A place the user gave the caret meanwhile stays.
        g.cursor.setPosition(g.start + int(g.length));
        if (box.userMoves_ == g.userMoves)
            box.setTextCursor(g.cursor);
        return true;
    };
    enqueue(std::move(queued));
}

void RichTextBox::queueWholeWork(std::function<bool(RichTextBox&, const QDeadlineTimer&)> work)
{
    auto queued = std::make_unique<QueuedRtf>(QByteArray());
    queued->work = std::move(work);
    queued->whole = true;
    enqueue(std::move(queued));
}

void RichTextBox::enqueue(std::unique_ptr<QueuedRtf> queued)
{
    const bool atOnce = queue_.empty() && !working_ && queued->bytes <= kAtOnceBytes;
    queue_.push_back(std::move(queued));
    // What is small and has nothing before it is done at once; the rest in
    // steps from the next turn.
    if (atOnce)
        work(QDeadlineTimer(kStepMs));
    else
        steps_.start();
}

void RichTextBox::settle() const
{
    // Inside a step (a slot of a change it made) the box is read as it is.
    if (!queue_.empty() && !working_ && asShown_ == 0)
        const_cast<RichTextBox*>(this)->work(QDeadlineTimer(QDeadlineTimer::Forever));
}

void RichTextBox::whenSettled(const QObject* context, std::function<void()> action) const
{
    if (queue_.empty() && !working_ && settledActions_.empty()) {
        action();
        return;
    }
    settledActions_.push_back({context, std::move(action)});
    if (queue_.empty() && !working_)
        settledRun_.start();
}

void RichTextBox::caretToEndWhenSettled(const QObject* context)
{
    whenSettled(context, [this, moves = userMoves_] {
        if (userMoves_ == moves)
            setSelStart(textLength());
    });
}

// Run from the event loop, never inside a step or a read of the box, and
// only while nothing is queued: rich text that an action queues, or that
// comes while one waits, goes in before the next action runs. One action a
// turn, so that several asked during a load do not add up in one.
void RichTextBox::runSettledActions()
{
    if (!queue_.empty() || working_ || settledActions_.empty())
        return;
    const SettledAction next = std::move(settledActions_.front());
    settledActions_.pop_front();
    if (!settledActions_.empty())
        settledRun_.start();
    if (next.context && !isClosing(next.context) && !isClosing(window()))
        next.action();
}

QString RichTextBox::textAround(int position, int before, int after, int* start) const
{
    const QTextDocument* doc = document();
    QTextCursor at(const_cast<QTextDocument*>(doc));
    at.setPosition(docPosition(position));
    const auto stretch = [&] {
        const int p = crlfPosition(at.position());
        return std::pair{docPosition(p - before), docPosition(p + after)};
    };
    // Rich text going in inside the stretch is put in, piece by piece,
    // until it goes on past the stretch's end; the cursor keeps the place.
    while (!working_ && !queue_.empty()) {
        const QueuedRtf& front = *queue_.front();
        if (front.work || !front.begun)
            break;
        const int putting = front.insert.cursor().position();
        const auto [from, to] = stretch();
        if (putting < from || putting > to)
            break;
        const_cast<RichTextBox*>(this)->work(QDeadlineTimer(0));
    }
    const auto [from, to] = stretch();
    if (start)
        *start = crlfPosition(from);
    return crlfOf(from, to);
}

void RichTextBox::dropQueue()
{
    if (queue_.empty())
        return;
    ++dropped_;
    // Work on the whole text ends on the text it began with: what replaces
    // it goes in after.
    std::erase_if(queue_, [](const std::unique_ptr<QueuedRtf>& queued) { return !queued->whole; });
    if (queue_.empty())
        steps_.stop();
    // What waited for the box to settle acts on what replaced the queue.
    if (!settledActions_.empty())
        settledRun_.start();
}

// A replacement made at once waits for the work on the whole text that is
// queued, and for what was queued before that work.
void RichTextBox::replacingNow()
{
    for (const auto& queued : queue_) {
        if (queued->whole) {
            settle();
            return;
        }
    }
}

void RichTextBox::work(const QDeadlineTimer& deadline)
{
    if (working_)
        return;
    working_ = true;
    struct Done {
        RichTextBox& box;
        ~Done()
        {
            box.working_ = false;
            if (!box.queue_.empty())
                box.steps_.start();
            else if (!box.settledActions_.empty())
                box.settledRun_.start();
        }
    } done{*this};
    while (!queue_.empty()) {
        // Held here while it goes in: a call it leads to may drop the queue.
        std::unique_ptr<QueuedRtf> queued = std::move(queue_.front());
        queue_.pop_front();
        const unsigned dropped = dropped_;
        const bool finished = step(*queued, deadline);
        if (dropped != dropped_)
            continue;
        if (!finished) {
            queue_.push_front(std::move(queued));
            break;
        }
        if (queued->done)
            queued->done(*this, queued->start, crlfPosition(queued->insert.cursor().position()) - queued->start);
        if (deadline.hasExpired())
            break;
    }
}

bool RichTextBox::step(QueuedRtf& queued, const QDeadlineTimer& deadline)
{
    if (queued.work)
        return queued.work(*this, deadline);
    if (!queued.begun) {
        if (!queued.insert.read(deadline))
            return false;
        queued.begun = true;
        // A click on the text it replaces places nothing in the new text.
        if (queued.replaces)
            queued.userMoved = false;
        // Where the user placed the caret and the view stays so.
        const QTextCursor userCaret = textCursor();
        const int shownX = horizontalScrollBar()->value();
        const int shownY = verticalScrollBar()->value();
        if (queued.place)
            queued.place(*this);
        const QTextCursor place = textCursor();
        queued.start = crlfPosition(place.selectionStart());
        queued.insert.begin(place);
        if (queued.userMoved) {
            setTextCursor(userCaret);
            horizontalScrollBar()->setValue(shownX);
            verticalScrollBar()->setValue(shownY);
        }
    }
    if (!queued.insert.put(deadline))
        return false;
    if (!queued.userMoved) {
        setTextCursor(queued.insert.cursor());
        showCaret();
    }
    return true;
}

void RichTextBox::noteUserMove()
{
    ++userMoves_;
    for (const auto& queued : queue_)
        queued->userMoved = true;
}

void RichTextBox::placedAsShown()
{
    if (asShown_ > 0)
        noteUserMove();
}

namespace {

// Room for the cached text of `length` characters and for what is added to it
// after. Made to the exact size, the next entry of a log makes it move whole
// into new memory: for a log of megabytes, tens of megabytes copied into fresh
// pages in one turn, well over a tenth of a second.
qsizetype withRoom(qsizetype length)
{
    return length + length / 8 + 4096;
}

} // namespace

void RichTextBox::noteChange(int from, int charsRemoved, int charsAdded)
{
    if (!crlfValid_)
        return;
    const QTextDocument* doc = document();
    // Qt counts the document's closing paragraph mark in a change that
    // reaches the end; it is no text, and stood there before as well.
    const int end = doc->characterCount() - 1;
    if (from + charsAdded > end) {
        const int over = from + charsAdded - end;
        charsAdded -= over;
        charsRemoved -= over;
    }
    if (from < 0 || charsAdded < 0 || charsRemoved < 0) {
        crlfValid_ = false;
        return;
    }
    if (charsRemoved == charsAdded) {
        // Formats (a highlight, bold) change nothing of the text: keep the
        // cached text when the lines in the range still read the same, so
        // marking many hits of a large log does not rebuild it for each.
        const QTextDocument* doc = document();
        bool same = true;
        for (QTextBlock b = doc->findBlock(from); same && b.isValid() && b.position() <= from + charsAdded;
             b = b.next()) {
            const int at = b.position() + b.blockNumber();
            same = at + b.length() - 1 <= crlf_.size()
                   && QStringView(crlf_).mid(at, b.length() - 1) == b.text()
                   && (!b.next().isValid() ? at + b.length() - 1 == crlf_.size()
                                           : QStringView(crlf_).mid(at + b.length() - 1, 2) == u"\r\n");
        }
        if (same)
            return;
    }
    // The cached text is kept up to date with the change: the removed
    // characters (a line break took two places) give way to the new ones.
    const qsizetype at = crlfPosition(from);
    qsizetype removedEnd = at;
    for (int n = 0; n < charsRemoved && removedEnd < crlf_.size(); ++n)
        removedEnd += crlf_[removedEnd] == u'\r' && removedEnd + 1 < crlf_.size() && crlf_[removedEnd + 1] == u'\n' ? 2 : 1;
    if (at > crlf_.size()) {
        crlfValid_ = false;
        return;
    }
    // Text added with nothing taken out (an entry at the end of a log or
    // report) goes in in place: a replace copies the whole cached text.
    const QString added = crlfOf(from, from + charsAdded);
    // Grown in place and with room to spare: an insert or replace that
    // outgrows the room copies the whole text into new memory, tens of
    // megabytes of fresh pages for a large log in one turn.
    const qsizetype grown = crlf_.size() + added.size() - (removedEnd - at);
    if (grown > crlf_.capacity())
        crlf_.reserve(withRoom(grown));
    if (removedEnd == at)
        crlf_.insert(at, added);
    else
        crlf_.replace(at, removedEnd - at, added);
    // A change the counts do not explain is read again whole when needed.
    if (crlf_.size() != doc->characterCount() - 1 + doc->blockCount() - 1)
        crlfValid_ = false;
}

QString RichTextBox::crlfOf(int docFrom, int docTo) const
{
    QString t;
    for (QTextBlock block = document()->findBlock(docFrom); block.isValid() && block.position() <= docTo;
         block = block.next()) {
        // The line break before a line is in the range when the line starts
        // past its start.
        if (block.position() > docFrom)
            t += u"\r\n"_s;
        const int from = qMax(docFrom, block.position()) - block.position();
        const int to = qMin(docTo, block.position() + block.length() - 1) - block.position();
        t += blockText(block, from, to);
    }
    return t;
}


const QString& RichTextBox::crlf() const
{
    if (!crlfValid_) {
        const QTextDocument* doc = document();
        crlf_.clear();
        crlf_.reserve(withRoom(doc->characterCount() + doc->blockCount()));
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b != doc->begin())
                crlf_ += u"\r\n"_s;
            crlf_ += b.text();
        }
        crlfValid_ = true;
    }
    return crlf_;
}

void RichTextBox::reserveText(qsizetype length)
{
    if (crlfValid_)
        crlf_.reserve(withRoom(length));
}

int RichTextBox::textLength() const
{
    settle();
    const QTextDocument* doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

int RichTextBox::toDocPosition(int position) const
{
    settle();
    return docPosition(position);
}

int RichTextBox::docPosition(int position) const
{
    const QTextDocument* doc = document();
    position = qBound(0, position, doc->characterCount() - 1 + doc->blockCount() - 1);
    // The last block whose CR LF start (its position plus its number) is not
    // past the position.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + mid <= position)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int offset = position - (block.position() + lo);
    // Between CR and LF counts as before the CR.
    return block.position() + qMin(offset, block.length() - 1);
}

int RichTextBox::fromDocPosition(int docPosition) const
{
    settle();
    return crlfPosition(docPosition);
}

int RichTextBox::crlfPosition(int docPosition) const
{
    const QTextDocument* doc = document();
    docPosition = qBound(0, docPosition, doc->characterCount() - 1);
    return docPosition + doc->findBlock(docPosition).blockNumber();
}

QTextCursor RichTextBox::rangeCursor(int start, int length) const
{
    QTextCursor c(document());
    const int a = toDocPosition(start);
    const int b = toDocPosition(start + qMax(0, length));
    c.setPosition(a);
    c.setPosition(qMax(a, b), QTextCursor::KeepAnchor);
    return c;
}

QString RichTextBox::text() const
{
    settle();
    return crlf();
}

QString RichTextBox::textOf(int start, int length) const
{
    settle();
    const QTextCursor range = rangeCursor(start, length);
    return crlfOf(range.selectionStart(), range.selectionEnd());
}

void RichTextBox::setText(const QString& text)
{
    replacingNow();
    dropQueue();
    clearText(text);
}

void RichTextBox::clearText(const QString& text)
{
    const QTextCharFormat insertion = currentCharFormat();
    document()->clear();
    rtf::setTables(*document(), rtf::Tables{});
    QTextCursor c(document());
    c.insertText(oneBreakPerLine(text), insertion);
    setTextCursor(QTextCursor(document()));
    setCurrentCharFormat(insertion);
}

QByteArray RichTextBox::textRtf() const
{
    settle();
    return rtf::write(*document());
}

void RichTextBox::setTextRtf(QByteArrayView rtf)
{
    replacingNow();
    dropQueue();
    rtf::read(rtf, *document());
    setTextCursor(QTextCursor(document())); // the caret goes to the start
}

QByteArray RichTextBox::selRtf() const
{
    settle();
    const QTextCursor c = textCursor();
    return rtf::write(*document(), c.selectionStart(), c.selectionEnd());
}

void RichTextBox::setSelRtf(QByteArrayView rtf)
{
    settle();
    QTextCursor c = textCursor();
    rtf::insert(rtf, c);
    setTextCursor(c);
    showCaret();
}

int RichTextBox::selStart() const
{
    settle();
    return fromDocPosition(textCursor().selectionStart());
}

void RichTextBox::setSelStart(int position)
{
    settle();
    placedAsShown();
    QTextCursor c = textCursor();
    c.setPosition(toDocPosition(position));
    setTextCursor(c);
    showCaret();
}

void RichTextBox::showCaret()
{
    settle();
    if (auto* log = qobject_cast<LogDocumentLayout*>(document()->documentLayout())) {
        const int position = textCursor().position();
        log->layOutUpTo(position, viewport()->height());
        if (log->inPieces(position)) {
            showDocumentRect(log->caretRect(position));
            return;
        }
    }
    ensureCursorVisible();
}

void RichTextBox::showDocumentRect(const QRectF& rect)
{
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    if (rect.bottom() > bar->value() + height)
        bar->setValue(qCeil(rect.bottom()) - height);
    if (rect.top() < bar->value())
        bar->setValue(qFloor(rect.top()));
}

void RichTextBox::keepCaretInPiecesInView(int scrolled)
{
    auto* log = qobject_cast<LogDocumentLayout*>(document()->documentLayout());
    const int position = textCursor().position();
    if (!log || !log->inPieces(position))
        return;
    verticalScrollBar()->setValue(scrolled);
    showDocumentRect(log->caretRect(position));
    // Qt repaints only where it thinks the caret and the selection are.
    viewport()->update();
}

int RichTextBox::selLength() const
{
    settle();
    const QTextCursor c = textCursor();
    return fromDocPosition(c.selectionEnd()) - fromDocPosition(c.selectionStart());
}

void RichTextBox::setSelLength(int length)
{
    select(selStart(), length);
}

void RichTextBox::select(int start, int length)
{
    settle();
    placedAsShown();
    const int scrolled = verticalScrollBar()->value();
    setTextCursor(rangeCursor(start, length));
    keepCaretInPiecesInView(scrolled);
}

QString RichTextBox::selText() const
{
    settle();
    const QTextCursor c = textCursor();
    return crlfOf(c.selectionStart(), c.selectionEnd());
}

void RichTextBox::setSelText(const QString& text)
{
    settle();
    QTextCursor c = textCursor();
    c.insertText(oneBreakPerLine(text));
    setTextCursor(c);
}

bool RichTextBox::selBold() const
{
    settle();
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return isBold(currentCharFormat());
    const int a = c.selectionStart();
    const int b = c.selectionEnd();
    bool any = false;
    for (QTextBlock block = document()->findBlock(a); block.isValid() && block.position() < b;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() <= a || f.position() >= b)
                continue;
            if (!isBold(f.charFormat()))
                return false;
            any = true;
        }
        // A line break in the range counts with the format it was written in,
        // which the next line starts with.
        const int separator = block.position() + block.length() - 1;
        if (separator >= a && separator < b && block.next().isValid()) {
            if (!isBold(block.next().charFormat()))
                return false;
            any = true;
        }
    }
    return any;
}

void RichTextBox::setSelBold(bool bold)
{
    settle();
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    mergeCurrentCharFormat(f);
}

bool RichTextBox::boldAt(int position) const
{
    settle();
    if (position < 0 || position >= textLength())
        return false;
    const int d = toDocPosition(position);
    const QTextBlock block = document()->findBlock(d);
    if (d >= block.position() + block.length() - 1)
        return false; // a line break
    QTextCursor c(document());
    c.setPosition(d + 1);
    return isBold(c.charFormat());
}

void RichTextBox::setSelColor(const QColor& color)
{
    settle();
    QTextCharFormat f;
    f.setForeground(color);
    mergeCurrentCharFormat(f);
    noteColor(color);
}

void RichTextBox::setSelFontSize(qreal points)
{
    settle();
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeCurrentCharFormat(f);
}

void RichTextBox::setSelAlignment(Qt::Alignment alignment)
{
    settle();
    setAlignment(alignment);
}

int RichTextBox::find(const QString& what, int start, int end, int flags)
{
    settle();
    const QString& t = crlf();
    if (what.isEmpty())
        return -1;
    if (end < 0 || end > t.size())
        end = int(t.size());
    qsizetype from = qBound(0, start, int(t.size()));
    while (true) {
        const qsizetype hit = t.indexOf(what, from, Qt::CaseInsensitive);
        if (hit < 0 || hit + what.size() > end)
            return -1;
        if ((flags & WholeWord)
            && ((hit > 0 && isWordChar(t[hit - 1]))
                || (hit + what.size() < t.size() && isWordChar(t[hit + what.size()])))) {
            from = hit + 1;
            continue;
        }
        select(int(hit), int(what.size()));
        return int(hit);
    }
}

QList<int> RichTextBox::findAll(const QString& what, int flags) const
{
    settle();
    QList<int> hits;
    qsizetype from = 0;
    findAllStep(what, flags, &from, &hits, QDeadlineTimer(QDeadlineTimer::Forever));
    return hits;
}

bool RichTextBox::findAllStep(const QString& what, int flags, qsizetype* from, QList<int>* hits,
                              const QDeadlineTimer& deadline) const
{
    const qsizetype n = what.size();
    if (n == 0)
        return true;
    const bool wholeWord = flags & WholeWord;
    if (what.contains(u'\r') || what.contains(u'\n')) {
        // Text over line breaks is looked for in the whole text at once.
        const QString& t = crlf();
        while (true) {
            const qsizetype hit = t.indexOf(what, *from, Qt::CaseInsensitive);
            if (hit < 0)
                return true;
            if (wholeWord
                && ((hit > 0 && isWordChar(t[hit - 1])) || (hit + n < t.size() && isWordChar(t[hit + n])))) {
                *from = hit + 1;
                continue;
            }
            hits->append(int(hit));
            *from = hit + n;
        }
    }
    // Text on one line is looked for line by line, from the line numbered
    // `*from`: a line break is no letter, so whole words end at the lines'
    // ends, and no text has to be put together first.
    int looked = 0;
    for (QTextBlock block = document()->findBlockByNumber(int(*from)); block.isValid(); block = block.next()) {
        if (++looked % 256 == 0 && deadline.hasExpired()) {
            *from = block.blockNumber();
            return false;
        }
        const QString line = block.text();
        const int start = block.position() + block.blockNumber();
        for (qsizetype at = 0;;) {
            const qsizetype hit = line.indexOf(what, at, Qt::CaseInsensitive);
            if (hit < 0)
                break;
            if (wholeWord
                && ((hit > 0 && isWordChar(line[hit - 1])) || (hit + n < line.size() && isWordChar(line[hit + n])))) {
                at = hit + 1;
                continue;
            }
            hits->append(start + int(hit));
            at = hit + n;
        }
    }
    return true;
}

void RichTextBox::noteColor(const QColor& color)
{
    rtf::Tables t = rtf::tablesOf(*document());
    const auto before = t.colors.size();
    t.addColor(color);
    if (t.colors.size() != before)
        rtf::setTables(*document(), t);
}

void RichTextBox::addHighlight(int start, int length, const QColor& color)
{
    QTextCharFormat f;
    f.setBackground(color);
    mergeColor(start, length, f, color);
}

void RichTextBox::addHighlights(const QList<int>& starts, int length, const QColor& color)
{
    settle();
    if (length <= 0 || starts.isEmpty())
        return;
    noteColor(color);
    QTextCharFormat f;
    f.setBackground(color);
    // One edit: the views, the layout and the cached text hear of it once.
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (const int start : starts)
        rangeCursor(start, length).mergeCharFormat(f);
    edit.endEditBlock();
}

void RichTextBox::setColor(int start, int length, const QColor& color)
{
    QTextCharFormat f;
    f.setForeground(color);
    mergeColor(start, length, f, color);
}

// A colour laid over a range; the colour joins the table when it is new.
void RichTextBox::mergeColor(int start, int length, const QTextCharFormat& format, const QColor& color)
{
    settle();
    if (length <= 0)
        return;
    noteColor(color);
    rangeCursor(start, length).mergeCharFormat(format);
}

void RichTextBox::removeHighlights()
{
    removeHighlights(0, textLength());
}

void RichTextBox::removeHighlights(int start, int length)
{
    settle();
    const QTextCursor range = rangeCursor(start, length);
    int from = range.selectionStart();
    clearBackgrounds(&from, range.selectionEnd(), QDeadlineTimer(QDeadlineTimer::Forever));
}

bool RichTextBox::removeHighlightsStep(int* from, const QDeadlineTimer& deadline)
{
    return clearBackgrounds(from, document()->characterCount(), deadline);
}

bool RichTextBox::clearBackgrounds(int* from, int to, const QDeadlineTimer& deadline)
{
    // Marks close together go as one change of the box: the views, the
    // layout and the cached text hear of each stretch once, and no stretch
    // is long. Taking a mark away changes no position, so where the last
    // step stopped still holds.
    constexpr int kStretch = 64 * 1024;
    constexpr std::size_t kMostPieces = 512;
    struct Piece {
        int from, to;
        QTextCharFormat format;
    };
    QTextBlock block = document()->findBlock(*from);
    while (block.isValid() && block.position() < to) {
        const int stretchStart = block.position();
        std::vector<Piece> pieces;
        for (; block.isValid() && block.position() < to && block.position() - stretchStart < kStretch
               && pieces.size() < kMostPieces;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const int a = qMax(*from, f.position());
                const int b = qMin(to, f.position() + f.length());
                if (a < b && f.charFormat().hasProperty(QTextFormat::BackgroundBrush))
                    pieces.push_back({a, b, f.charFormat()});
            }
        }
        // The colour table is left alone: removing marks changes no numbers.
        if (!pieces.empty()) {
            QTextCursor edit(document());
            edit.beginEditBlock();
            for (Piece& p : pieces) {
                QTextCursor c(document());
                c.setPosition(p.from);
                c.setPosition(p.to, QTextCursor::KeepAnchor);
                p.format.clearBackground();
                c.setCharFormat(p.format);
            }
            edit.endEditBlock();
        }
        *from = block.isValid() ? qMin(block.position(), to) : to;
        if (*from < to && deadline.hasExpired())
            return false;
    }
    *from = to;
    return true;
}

void RichTextBox::setMaxLength(int length)
{
    maxLength_ = qMax(0, length);
}

void RichTextBox::setHideSelection(bool hide)
{
    QPalette p = palette();
    if (hide) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Inactive, QPalette::Text));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

void RichTextBox::setLocked(bool locked)
{
    setReadOnly(locked);
    if (locked) {
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        document()->setUndoRedoEnabled(false);
    }
}

void RichTextBox::useLogLayout()
{
    auto* log = new LogDocumentLayout(document());
    document()->setDocumentLayout(log);
    // Qt repaints a moved caret or selection where the block's own lines put
    // it; a block in pieces has none, so the view is painted again whole.
    const auto repaint = [this, log] {
        if (document()->documentLayout() == log && log->holdsPieces())
            viewport()->update();
    };
    connect(this, &QTextEdit::cursorPositionChanged, log, repaint);
    connect(this, &QTextEdit::selectionChanged, log, repaint);
    // The caret blinks by the timer of the box's text control, which repaints
    // where the block's own lines put the caret: the caret in a block in
    // pieces is repainted where it is, at each tick of that timer.
    for (QObject* child : children()) {
        if (child->inherits("QWidgetTextControl"))
            child->installEventFilter(this);
    }
}

bool RichTextBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Timer && watched->inherits("QWidgetTextControl")) {
        auto* log = qobject_cast<LogDocumentLayout*>(document()->documentLayout());
        const int position = textCursor().position();
        if (log && log->holdsPieces() && log->inPieces(position)) {
            const QRectF caret = log->caretRect(position).translated(-horizontalScrollBar()->value(),
                                                                     -verticalScrollBar()->value());
            viewport()->update(caret.toAlignedRect().adjusted(-4, 0, 4, 0));
        }
    }
    return QTextEdit::eventFilter(watched, event);
}

void RichTextBox::insertImage(const QImage& image)
{
    settle();
    static QAtomicInt counter;
    const QString name = u"qev-picture:%1"_s.arg(counter.fetchAndAddRelaxed(1) + 1);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    QTextCursor c = textCursor();
    c.insertImage(f);
    setTextCursor(c);
}

bool RichTextBox::saveFile(const QString& path, QString* error) const
{
    settle();
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(textRtf()) >= 0 && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool RichTextBox::loadFile(const QString& path, QString* error)
{
    settle();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    setTextRtf(file.readAll());
    return true;
}

void RichTextBox::insertLimited(const QString& text)
{
    QString t = oneBreakPerLine(text);
    if (maxLength_ > 0) {
        // A line break takes two places; one that does not fit is left out whole.
        int room = maxLength_ - (textLength() - selLength());
        qsizetype keep = 0;
        for (; keep < t.size(); ++keep) {
            const int need = t[keep] == u'\n' ? 2 : 1;
            if (need > room)
                break;
            room -= need;
        }
        t.truncate(keep);
        if (t.isEmpty())
            return;
    }
    QTextCursor c = textCursor();
    c.insertText(t);
    setTextCursor(c);
    ensureCursorVisible();
}

void RichTextBox::keyPressEvent(QKeyEvent* event)
{
    noteUserMove();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && catchEnter_) {
        event->accept();
        Q_EMIT enterPressed();
        return;
    }
    if (maxLength_ > 0 && !isReadOnly()) {
        const QString typed = event->text();
        const bool printable = !typed.isEmpty() && (typed[0].isPrint() || enter);
        if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const int need = enter ? 2 : int(typed.size());
            if (textLength() - selLength() + need > maxLength_) {
                event->accept();
                return;
            }
        }
    }
    const int scrolled = verticalScrollBar()->value();
    if (auto* log = qobject_cast<LogDocumentLayout*>(document()->documentLayout());
        log && !(event->modifiers() & Qt::ControlModifier)) {
        // The lines of a block in pieces are the layout's own: moves by line
        // in it, into it and out of it go through it.
        std::optional<LogDocumentLayout::LineMove> move;
        switch (event->key()) {
        case Qt::Key_Up: move = LogDocumentLayout::kLineUp; break;
        case Qt::Key_Down: move = LogDocumentLayout::kLineDown; break;
        case Qt::Key_Home: move = LogDocumentLayout::kLineStart; break;
        case Qt::Key_End: move = LogDocumentLayout::kLineEnd; break;
        default: break;
        }
        if (move && log->movesThroughPieces(textCursor().position(), *move)) {
            QTextCursor c = textCursor();
            const bool vertical = *move == LogDocumentLayout::kLineUp || *move == LogDocumentLayout::kLineDown;
            // The cursor keeps the x a run of moves up or down started at, as
            // Qt's own moves do, and is left holding it for the next move,
            // whether that goes through the layout or through Qt.
            qreal goalX = c.verticalMovementX();
            const int to = log->moveInLines(c.position(), *move, vertical ? &goalX : nullptr);
            c.setPosition(to, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            if (vertical)
                c.setVerticalMovementX(qRound(goalX));
            setTextCursor(c);
            keepCaretInPiecesInView(scrolled);
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
    keepCaretInPiecesInView(scrolled);
}

void RichTextBox::mousePressEvent(QMouseEvent* event)
{
    // The click's place is taken before anything else, and kept.
    noteUserMove();
    const int scrolled = verticalScrollBar()->value();
    QTextEdit::mousePressEvent(event);
    keepCaretInPiecesInView(scrolled);
    Q_EMIT mousePressed(event->button(), event->position().toPoint());
}

void RichTextBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTextEdit::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

bool RichTextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText();
}

void RichTextBox::insertFromMimeData(const QMimeData* source)
{
    // Pasted text comes in plain, and only as much as the limit lets in.
    if (!isReadOnly() && source->hasText())
        insertLimited(source->text());
}

} // namespace qev

#include "moc_RichTextBox.cpp"
