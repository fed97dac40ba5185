#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QDeadlineTimer;
class QImage;

namespace qev {

// The rich text box of the logs, reports, record sheets and conversations.
//
// Every position and length in this interface counts a line break as the two
// characters CR LF, as the box's text (`text()`) spells it; the code that reads
// the logs by position relies on that. A position that falls between the CR
// and the LF of a line break counts as before the CR, so no range splits a line
// break; positions past the end mean the end, below 0 mean 0.
//
// Large rich text (a whole log, a long entry) can go in in steps of bounded
// work, so that the thread answers meanwhile (replaceRtf, queueSelRtf). What
// is queued goes in in its order; every other call of this interface first
// puts in what is still queued, so it sees the box as it will be, and a call
// that replaces everything (setText, setTextRtf, loadFile, replaceRtf) drops
// what was queued before it. So that no user's action waits on the whole
// queue in one go, what acts on what the user sees reads the box as it is
// shown (AsShown, textAround), and what acts on the whole text waits for it
// with the event loop turning (whenSettled). A click or key made while rich
// text goes in keeps its caret and view: what was queued before it counts as
// in before the click, as it would have been had it gone in at once.
class RichTextBox : public QTextEdit {
    Q_OBJECT

public:
    explicit RichTextBox(QWidget* parent = nullptr);
    ~RichTextBox() override;

    // The plain text, each line break as CR LF. Non-breaking blanks stay.
    QString text() const;
    // text().mid(start, length), read from that range alone.
    QString textOf(int start, int length) const;
    // Replaces everything with plain text (CR LF, CR or LF each a line break).
    void setText(const QString& text);
    int textLength() const;
    // Room for this many characters of text (CR LF counting two) in what
    // the box keeps of its text, for a box about to grow by megabytes: the
    // room is made once rather than by copies of the text as it grows.
    void reserveText(qsizetype length);

    // The whole document as RTF bytes, and replacing it with RTF (bytes that
    // are not RTF are taken as plain text).
    QByteArray textRtf() const;
    void setTextRtf(QByteArrayView rtf);

    // The selection as a complete RTF document; inserting a document in place
    // of the selection, the caret after it and in view. Its colours and fonts
    // join the box's tables by value.
    QByteArray selRtf() const;
    void setSelRtf(QByteArrayView rtf);

    // Everything replaced by the RTF, the caret at the end and in view: what
    // setText(QString()), setSelRtf(rtf) and setSelStart(textLength()) do.
    void replaceRtf(QByteArray rtf);
    // The RTF in place of the selection, once what was queued before it is
    // in: `place` then sets the selection it replaces, the caret goes after
    // it as setSelRtf leaves it, and `done` gets the position and length of
    // what went in.
    void queueSelRtf(QByteArray rtf, std::function<void(RichTextBox&)> place,
                     std::function<void(RichTextBox&, int start, int length)> done = {});
    // The same for the RTF that starts `from` bytes into a message (after
    // its keyword), read where it is rather than copied out first.
    void queueSelRtf(QByteArray message, qsizetype from, std::function<void(RichTextBox&)> place,
                     std::function<void(RichTextBox&, int start, int length)> done = {});
    // Work on the box's content that must see it with what was queued before
    // it in, and come before what is queued after it: called until it
    // answers true, each call to stop soon after the deadline.
    void queueWork(std::function<bool(RichTextBox&, const QDeadlineTimer&)> work);
    // Plain text in place of the selection, as setSelText puts it, once what
    // was queued before it is in: in steps, for text of megabytes (a long
    // message). The caret ends after it.
    void queueSelText(QString text);
    // The same for text in the Windows code page, the bytes from `from` to
    // `to`, followed by `after`: read where they stand and decoded piece by
    // piece as they go in, so that a message of megabytes is neither copied
    // nor decoded whole in the turn that queues it.
    void queueSelText(QByteArray bytes, qsizetype from, qsizetype to, QString after = {});
    // Work on the whole text as it stands once what was queued before it is
    // in (a print, a save, marking every hit), in the same steps: the text
    // it began on stays until it ends. A replacement queued meanwhile
    // (replaceRtf) goes in after it rather than dropping it; one made at once
    // (setText, setTextRtf) first lets what is queued go in.
    void queueWholeWork(std::function<bool(RichTextBox&, const QDeadlineTimer&)> work);
    // Whether queued rich text is still going in; putting all of it in now.
    bool settling() const { return !queue_.empty(); }
    void settle() const;
    // For what must act on the whole text (a save, a print, marking every
    // hit): runs `action` once the box is settled, that is once what is
    // queued now and whatever rich text comes meanwhile is in; at once when
    // nothing is queued. Until then the event loop keeps turning. Actions
    // run in the order asked. The work belongs to `context` (the window or
    // object whose work it is): nothing runs when it, or the box's window,
    // is gone or closing by then, nor when the box goes first.
    void whenSettled(const QObject* context, std::function<void()> action) const;
    // The caret at the end and in view once the box is settled, as
    // setSelStart(textLength()) leaves it at once; a place the user gives the
    // caret meanwhile (a click, a key, a find) came later, and stays.
    void caretToEndWhenSettled(const QObject* context);

    // While one lives, the box's calls read and select in the box as it is
    // shown, putting nothing queued in first: for what answers a user's
    // click, which must neither wait for a large log nor lose its place. A
    // caret or selection set meanwhile is the user's answer: what is queued
    // keeps it, as it keeps a click's.
    class AsShown {
    public:
        explicit AsShown(const RichTextBox& box) : box_(box) { ++box_.asShown_; }
        ~AsShown() { --box_.asShown_; }
        AsShown(const AsShown&) = delete;
        AsShown& operator=(const AsShown&) = delete;

    private:
        const RichTextBox& box_;
    };
    // The text from `before` characters before the position to `after`
    // after it, as the box shows it; *start gets its first character's
    // position. Nothing queued is put in first, but rich text going in
    // within that stretch is put in past it, so the stretch reads whole.
    QString textAround(int position, int before, int after, int* start) const;

    int selStart() const;
    // Moves the caret (nothing selected) and scrolls it into view.
    void setSelStart(int position);
    // Scrolls the caret into view, with the lines the view then shows above
    // it laid out first, so it stays in view once they are painted.
    void showCaret();
    int selLength() const;
    void setSelLength(int length);
    void select(int start, int length);

    QString selText() const;
    // Inserts plain text in place of the selection, in the insertion format.
    void setSelText(const QString& text);

    // True only when every character of the selection is bold (with nothing
    // selected: the insertion format).
    bool selBold() const;
    void setSelBold(bool bold);
    bool boldAt(int position) const;
    void setSelColor(const QColor& color);
    void setSelFontSize(qreal points);
    void setSelAlignment(Qt::Alignment alignment);

    enum FindFlag { NoFlags = 0, WholeWord = 1 };
    // Finds the text, case not significant, so that it lies within start..end
    // (end -1: the end of the text). A hit is selected and its position
    // returned; a miss returns -1 and leaves the selection alone. A whole word
    // has no letter or digit right before or after it.
    int find(const QString& what, int start = 0, int end = -1, int flags = NoFlags);
    // Every hit from the start, without overlaps; nothing is selected.
    QList<int> findAll(const QString& what, int flags = NoFlags) const;
    // findAll in steps, for work queued on the box: looks on from where the
    // last call left `*from` (0 to begin), appending hits, and stops soon
    // after the deadline; true once the end is reached. The box must not
    // change between the calls.
    bool findAllStep(const QString& what, int flags, qsizetype* from, QList<int>* hits,
                     const QDeadlineTimer& deadline) const;

    // Highlights are a background colour of the text; the colour joins the
    // colour table when it is new.
    void addHighlight(int start, int length, const QColor& color);
    // The same highlight over `length` characters from each of the starts,
    // as one change of the box (a find's every hit).
    void addHighlights(const QList<int>& starts, int length, const QColor& color);
    // The text colour of a range, as setSelColor gives it, the selection left alone.
    void setColor(int start, int length, const QColor& color);
    void removeHighlights(); // the whole box
    void removeHighlights(int start, int length);
    // removeHighlights() in steps, for work queued on the box: goes on from
    // the document position where the last call left `*from` (0 to begin),
    // and stops soon after the deadline; true once the end is reached.
    bool removeHighlightsStep(int* from, const QDeadlineTimer& deadline);

    // At most this many characters (CR LF counts two) may be typed or pasted;
    // 0 = no limit. Text the program sets is not cut.
    void setMaxLength(int length);
    int maxLength() const { return maxLength_; }

    // Whether the selection shows while the box has no focus.
    void setHideSelection(bool hide);
    // Read-only boxes still select with mouse and keyboard, and keep no undo.
    void setLocked(bool locked);
    // Return and Enter only signal enterPressed(), and type nothing.
    void setCatchEnter(bool on) { catchEnter_ = on; }

    // For the large logs: lay out only what is shown (see LogDocumentLayout).
    // Such a box shows text, colours, bold and highlights, no pictures.
    void useLogLayout();

    void insertImage(const QImage& image);

    // Saves the box's RTF to the file, replacing it. On failure returns false
    // and sets *error to the reason.
    bool saveFile(const QString& path, QString* error = nullptr) const;
    bool loadFile(const QString& path, QString* error = nullptr);

    // Positions of Qt's document model (a line break counts one) and back.
    int toDocPosition(int position) const;
    int fromDocPosition(int docPosition) const;

Q_SIGNALS:
    // Any change of the text, by the user or the program.
    void changed();
    // Return or Enter was pressed in a box that catches it.
    void enterPressed();
    void mousePressed(Qt::MouseButton button, QPoint pos);
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // A caret in a block the log layout lays out in pieces: Qt's own scroll
    // to the caret finds no lines there and goes to the block's top, so the
    // view is put back where it was (`scrolled`) and shows the caret where it is.
    void keepCaretInPiecesInView(int scrolled);
    void showDocumentRect(const QRectF& rect);

    struct QueuedRtf;
    std::deque<std::unique_ptr<QueuedRtf>> queue_;
    QTimer steps_;
    bool working_ = false;
    unsigned dropped_ = 0;

    struct SettledAction {
        QPointer<const QObject> context;
        std::function<void()> action;
    };
    mutable std::deque<SettledAction> settledActions_;
    mutable QTimer settledRun_;
    void runSettledActions();

    void enqueue(std::unique_ptr<QueuedRtf> queued);
    void work(const QDeadlineTimer& deadline);
    bool step(QueuedRtf& queued, const QDeadlineTimer& deadline);
    void dropQueue();
    void replacingNow();
    void clearText(const QString& text);

    // Counts the user's placings of the caret.
    unsigned userMoves_ = 0;
    mutable int asShown_ = 0;
    mutable QString crlf_;
    mutable bool crlfValid_ = false;
    int maxLength_ = 0;
    bool catchEnter_ = false;

    const QString& crlf() const;
    // The CR LF text of a range of Qt's positions, and positions between the
    // two countings, of the document as it stands.
    QString crlfOf(int docFrom, int docTo) const;
    int crlfPosition(int docPosition) const;
    int docPosition(int position) const;
    void noteChange(int from, int charsRemoved, int charsAdded);
    void noteUserMove();
    void placedAsShown();
    QTextCursor rangeCursor(int start, int length) const;
    void insertLimited(const QString& text);
    void noteColor(const QColor& color);
    void mergeColor(int start, int length, const QTextCharFormat& format, const QColor& color);
    // Takes the background off the document's characters from *from to `to`,
    // stretch by stretch, until the deadline; *from gets where it stopped.
    bool clearBackgrounds(int* from, int to, const QDeadlineTimer& deadline);
};

} // namespace qev
