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
    if (!inStep()) {
        copyWholeSoon();
        return;
    }
    QTextDocument& log = *views_.centre.RTB1->document();
    QTextDocument& copy = *form_->FVRT->document();
    // Qt counts the document's closing paragraph mark in a change of the
    // whole; the same mark ends both documents.
    const int logEnd = log.characterCount() - 1;
    const int copyEnd = copy.characterCount() - 1;
    const int addedEnd = qMin(from + charsAdded, logEnd);
    const int removedEnd = qMin(from + charsRemoved, copyEnd);
    // A new log (a load) is taken whole once it is in; so is a change that
    // does not fit what the window holds.
    const bool wholeLog = from == 0 && addedEnd == logEnd && removedEnd == copyEnd;
    if (wholeLog || from > copyEnd || copyEnd - (removedEnd - from) + (addedEnd - from) != logEnd) {
        copyWholeSoon();
        return;
    }
    QTextCursor changed(&log);
    changed.setPosition(from);
    changed.setPosition(addedEnd, QTextCursor::KeepAnchor);
    QTextCursor target(&copy);
    target.setPosition(from);
    target.setPosition(removedEnd, QTextCursor::KeepAnchor);

    writing_ = true;
    target.beginEditBlock();
    target.insertFragment(QTextDocumentFragment(changed));
    // A fragment brings the formats of the lines it starts; the line the
    // change began in takes its own from the log.
    const QTextBlock line = log.findBlock(from);
    target.setPosition(from);
    target.setBlockFormat(line.blockFormat());
    target.setBlockCharFormat(line.charFormat());
    target.endEditBlock();
    writing_ = false;
    settle_.start();
}

void FullView::settle()
{
    if (!shown() || !inStep())
        return;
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
    box.setSelRtf(views_.centre.RTB1->textRtf());
    box.setSelStart(box.textLength());
    writing_ = false;
    inStep_ = true;
}

} // namespace qev

#include "moc_FullView.cpp"
