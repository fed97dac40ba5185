#include "views/FullView.h"

#include "platform/MessageBox.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/RtfReader.h"
#include "views/Twips.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The window's frame as the old sizes count it: a 4-pixel border all round
// and a 22-pixel caption, in twips.
constexpr int kBorderTwips = 4 * kTwipsPerPixel;
constexpr int kCaptionTwips = 22 * kTwipsPerPixel;

// Outer size as designed, and the box's margins within it.
constexpr int kDesignWidth = 12210;
constexpr int kDesignHeight = 9450;
constexpr int kBoxLeft = 120;
constexpr int kBoxTop = 120;
constexpr int kWidthLess = 430;
constexpr int kHeightLess = 750;

// A whole copy goes in in pieces of this many characters, each step taking
// pieces for this long; a change of the log larger than a piece is taken by
// the copy's steps rather than made in the window at once.
constexpr int kCopyPiece = 16 * 1024;
constexpr int kCopyStepMs = 20;
constexpr int kMirrorLimit = 4 * kCopyPiece;

} // namespace

FullViewFRM::FullViewFRM(const QString& caseNumber, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FullViewFRM"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u" Full Screen Viewer  -  EVENT: "_s + caseNumber);
    FVRT = new RichTextBox(this);
    FVRT->setObjectName(u"FVRT"_s);
    FVRT->setAccessibleName(u"Full View"_s);
    // It holds the whole Main Log, so it lays out only what is on screen;
    // the copies it takes are the program's, not edits to undo.
    FVRT->useLogLayout();
    FVRT->document()->setUndoRedoEnabled(false);
    FVRT->move(px(kBoxLeft), px(kBoxTop));
    resize(px(kDesignWidth - 2 * kBorderTwips), px(kDesignHeight - kCaptionTwips - 2 * kBorderTwips));
}

void FullViewFRM::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int outerWidth = twips(width()) + 2 * kBorderTwips;
    const int outerHeight = twips(height()) + kCaptionTwips + 2 * kBorderTwips;
    // A size the box cannot take (a window made very small) is skipped.
    const int w = outerWidth - kWidthLess;
    const int h = outerHeight - kHeightLess;
    if (w >= 0)
        FVRT->resize(px(w), FVRT->height());
    if (h >= 0)
        FVRT->resize(FVRT->width(), px(h));
}

FullView::FullView(Client& client, MainViews& views, QObject* parent)
    : QObject(parent)
    , client_(client)
    , views_(views)
{
    wholeCopy_.setSingleShot(true);
    wholeCopy_.setInterval(0);
    connect(&wholeCopy_, &QTimer::timeout, this, [this] {
        if (shown())
            copyMainLog();
    });
    settle_.setSingleShot(true);
    settle_.setInterval(0);
    connect(&settle_, &QTimer::timeout, this, &FullView::settle);
    copySteps_.setSingleShot(true);
    copySteps_.setInterval(0);
    connect(&copySteps_, &QTimer::timeout, this, &FullView::copyStep);
    connect(views_.centre.RTB1->document(), &QTextDocument::contentsChange, this, &FullView::mainLogChanged);
    connect(views_.centre.RTB1, &RichTextBox::changed, this, &FullView::RTB1_Change);
    connect(client_.Main().menus.mnuFSV, &QAction::triggered, this, &FullView::mnuFSV_Click);
    client_.closing.windowClosers[u"FullViewFRM"_s] = [this] {
        if (form_)
            form_->close();
    };
}

FullView::~FullView()
{
    client_.closing.windowClosers.erase(u"FullViewFRM"_s);
    delete form_.data();
}

FullViewFRM& FullView::ensureForm()
{
    if (!liveWindow(form_)) {
        form_ = new FullViewFRM(client_.shell.CaseNumber);
        inStep_ = false;
        connect(form_->FVRT, &RichTextBox::changed, this, [this] {
            // The user typed: the window no longer holds the log as it is.
            if (!writing_)
                inStep_ = false;
        });
    }
    return *form_;
}

bool FullView::shown() const
{
    return form_ && form_->isVisible();
}

bool FullView::copying() const
{
    return inStep_ && !wholeCopy_.isActive();
}

bool FullView::inStep() const
{
    return copying() && copied_ == views_.centre.RTB1->document()->characterCount() - 1;
}

void FullView::mnuFSV_Click()
{
    if (!client_.StatCheck()) {
        client_.boxes().show(u"No Connection"_s, u"You are not connected!    "_s, BoxIcon::Information);
        return;
    }
    if (client_.shell.AccessLevel < 2)
        return;
    FullViewFRM& f = ensureForm();
    f.show();
    f.raise();
    f.activateWindow();
    copyMainLog();
}

void FullView::RTB1_Change()
{
    // Looking at the window makes it, hidden, when there is none.
    ensureForm();
    if (!shown())
        inStep_ = false;
}

void FullView::copyWholeSoon()
{
    inStep_ = false;
    wholeCopy_.start();
}

void FullView::mainLogChanged(int from, int charsRemoved, int charsAdded)
{
    if (!shown()) {
        inStep_ = false;
        return;
    }
    if (!copying()) {
        copyWholeSoon();
        return;
    }
    const QTextDocument& log = *views_.centre.RTB1->document();
    const QTextDocument& copy = *form_->FVRT->document();
    // Qt counts the document's closing paragraph mark in a change of the
    // whole; the same mark ends both documents.
    const int logEnd = log.characterCount() - 1;
    const int copyEnd = copy.characterCount() - 1;
    const int addedEnd = qMin(from + charsAdded, logEnd);
    if (copyEnd != copied_) {
        copyWholeSoon();
        return;
    }
    // A change past what the window holds is taken by the copy's steps.
    if (from <= copied_) {
        // What the change removed there, and whether it went on past it
        // (then the window holds the log up to the change's end).
        const int removedEnd = qMin(from + charsRemoved, copied_);
        const bool pastCopy = from + charsRemoved > copied_;
        if (addedEnd - from > kMirrorLimit) {
            // A large change: the window keeps what comes before it, and
            // the copy's steps take the rest.
            mirror(from, copyEnd, from);
            copied_ = from;
        } else {
            mirror(from, removedEnd, addedEnd);
            copied_ = pastCopy ? addedEnd : copied_ - (removedEnd - from) + (addedEnd - from);
            settle_.start();
        }
    }
    if (copied_ < logEnd)
        copySteps_.start();
}

void FullView::mirror(int from, int removedEnd, int addedEnd)
{
    QTextDocument& log = *views_.centre.RTB1->document();
    QTextDocument& copy = *form_->FVRT->document();
    QTextCursor changed(&log);
    changed.setPosition(from);
    changed.setPosition(addedEnd, QTextCursor::KeepAnchor);
    QTextCursor target(&copy);
    target.setPosition(from);
    target.setPosition(removedEnd, QTextCursor::KeepAnchor);

    writing_ = true;
    target.beginEditBlock();
    if (addedEnd > from)
        target.insertFragment(QTextDocumentFragment(changed));
    else
        target.removeSelectedText();
    // A fragment brings the formats of the lines it starts; the line the
    // change began in takes its own from the log.
    const QTextBlock line = log.findBlock(from);
    target.setPosition(from);
    target.setBlockFormat(line.blockFormat());
    target.setBlockCharFormat(line.charFormat());
    target.endEditBlock();
    writing_ = false;
}

void FullView::copyStep()
{
    if (!form_ || !copying())
        return;
    const QDeadlineTimer deadline(kCopyStepMs);
    const int logEnd = views_.centre.RTB1->document()->characterCount() - 1;
    while (copied_ < logEnd) {
        const int to = qMin(logEnd, copied_ + kCopyPiece);
        mirror(copied_, copied_, to);
        copied_ = to;
        if (deadline.hasExpired())
            break;
    }
    if (copied_ < logEnd)
        copySteps_.start();
    else
        settle();
}

void FullView::settle()
{
    if (!shown() || !inStep())
        return;
    settle_.stop();
    RichTextBox& box = *form_->FVRT;
    rtf::setTables(*box.document(), rtf::tablesOf(*views_.centre.RTB1->document()));
    writing_ = true;
    box.setSelStart(box.textLength());
    writing_ = false;
}

void FullView::copyMainLog()
{
    RichTextBox& box = *ensureForm().FVRT;
    wholeCopy_.stop();
    writing_ = true;
    box.setText(QString());
    writing_ = false;
    // The log as it is shown: what is still going in is taken as it comes.
    copied_ = 0;
    inStep_ = true;
    copyStep();
}

} // namespace qev

#include "moc_FullView.cpp"
