/*
 * Drives the new intel upload notice, the blinking button and the log viewer, all sharing the
 * timers and link fields declared in the header. An announcement shows Frame8 and starts a slide
 * made of three timers: OUT steps it left, WAIT counts ticks at rest, and IN steps it back and
 * hides it. Meanwhile IntULbtn_TIM alternates the button's colour until the button is clicked. The
 * notice (through the event filter), the button and the menu item all open the intel upload
 * folder. The viewer is created on first use and reused while the pointer holds it; each opening
 * or refresh asks the server for the log. A press in the log arms TxCheckr_TIM, whose FinishCheck
 * selects a "[name]" link that a double click then opens.
 */
#include "team/IntelUploads.h"

#include "platform/Cp1252.h"
#include "platform/ShellOpen.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "team/InUpLogViewer.h"
#include "views/BracketLink.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// These are all in twips. With the list at left 5000, the notice goes out to 2635 and rests at
// 5135.
constexpr int kSlideStep = 300; // twips per tick
constexpr int kOutFromList = 2365;
constexpr int kRestFromList = 135;

} // namespace

IntelUploads::IntelUploads(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
{
    connect(&frame8tim_OUT, &VbTimer::fired, this, &IntelUploads::frame8tim_OUT_Timer);
    connect(&frame8tim_WAIT, &VbTimer::fired, this, &IntelUploads::frame8tim_WAIT_Timer);
    connect(&frame8tim_IN, &VbTimer::fired, this, &IntelUploads::frame8tim_IN_Timer);
    connect(&IntULbtn_TIM, &VbTimer::fired, this, &IntelUploads::IntULbtn_TIM_Timer);
    // The timer switches itself off before checking, so each press yields exactly one check.
    connect(&TxCheckr_TIM, &VbTimer::fired, this, [this] {
        TxCheckr_TIM.setEnabled(false);
        FinishCheck();
    });
    const RightColumn& r = views_.right;
    // All three widgets get the filter, so a release over the frame or either label counts as a
    // click on the notice.
    for (QWidget* w : {static_cast<QWidget*>(r.Frame8), static_cast<QWidget*>(r.Label2),
                       static_cast<QWidget*>(r.Label3)}) {
        w->installEventFilter(this);
        w->setCursor(Qt::PointingHandCursor);
    }
    connect(r.IntULbtn, &QPushButton::clicked, this, &IntelUploads::IntULbtn_Click);
}

IntelUploads::~IntelUploads()
{
    // The viewer's parent is the main window, not this object, so it is deleted here. If it is
    // already gone, data() is null and the delete does nothing.
    delete viewer_.data();
}

QColor IntelUploads::blinkColour()
{
    return QColor(32, 255, 195);
}

QColor IntelUploads::noticeColour()
{
    return QColor(255, 255, 0);
}

InUpLogViewer* IntelUploads::logViewer() const
{
    // After the window closes this returns null even if the widget still exists, so stored logs
    // and link checks then do nothing.
    return InUpLogViewerOpen ? viewer_.data() : nullptr;
}

bool IntelUploads::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only a left release inside the widget's own rectangle counts, so a press dragged off the
        // notice does nothing. Returning true consumes the release.
        if (mouse->button() == Qt::LeftButton && widget && widget->rect().contains(mouse->position().toPoint())) {
            noticeClicked();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- the notice and the button -------------------------------------------------

void IntelUploads::newIntelUploadNotice(const QByteArray& name)
{
    RightColumn& r = views_.right;
    r.Frame8->show();
    r.Frame8->raise();
    r.Label3->setText(cp1252::decode(name));
    // If the notice is already resting out, OUT's first tick finds it at the out position, snaps
    // there and restarts WAIT from 0 ticks, so the rest time begins again.
    startSlideOut();
    r.IntULbtn->show();
    paintButton(noticeColour());
    r.IntULbtn->setText(u"New Intel Upload"_s);
    IntULbtn_TIM.setEnabled(true);
}

// One slide at a time: a new file stops a slide back and sends the notice out
// again; a click stops it going out and brings it back. Either way the
// notice ends at rest (hidden) or fully out, never moving to and fro.
void IntelUploads::startSlideOut()
{
    frame8tim_IN.setEnabled(false);
    frame8tim_OUT.setEnabled(true);
}

void IntelUploads::startSlideIn()
{
    frame8tim_OUT.setEnabled(false);
    frame8tim_WAIT.setEnabled(false);
    frame8tim_IN.setEnabled(true);
}

int IntelUploads::listLeft() const
{
    return twips(views_.right.LV->x());
}

int IntelUploads::noticeLeft() const
{
    return twips(views_.right.Frame8->x());
}

void IntelUploads::setNoticeLeft(int twipsLeft)
{
    QFrame* f = views_.right.Frame8;
    f->move(px(twipsLeft), f->y());
}

void IntelUploads::frame8tim_OUT_Timer()
{
    // From rest at 5135 with out at 2635, eight steps bring the notice to 2735. The next step
    // would pass 2635, so it snaps there and the wait begins.
    const int out = listLeft() - kOutFromList;
    if (noticeLeft() - kSlideStep >= out) {
        setNoticeLeft(noticeLeft() - kSlideStep);
        return;
    }
    frame8tim_OUT.setEnabled(false);
    setNoticeLeft(out);
    frame8Ticks = 0;
    frame8tim_WAIT.setEnabled(true);
}

void IntelUploads::frame8tim_WAIT_Timer()
{
    // Ticks 1 to 3 only count; the fourth one starts the slide back.
    if (++frame8Ticks > 3) {
        frame8Ticks = 0;
        frame8tim_WAIT.setEnabled(false);
        frame8tim_IN.setEnabled(true);
    }
}

void IntelUploads::frame8tim_IN_Timer()
{
    const int rest = listLeft() + kRestFromList;
    // This mirrors the slide out: from 2635 it takes eight steps to 5035, then snaps to 5135 and
    // hides.
    if (rest >= noticeLeft() + kSlideStep) {
        setNoticeLeft(noticeLeft() + kSlideStep);
        return;
    }
    frame8tim_IN.setEnabled(false);
    setNoticeLeft(rest);
    views_.right.Frame8->hide();
}

void IntelUploads::IntULbtn_TIM_Timer()
{
    // Any colour other than the blink colour, including the one painted by newIntelUploadNotice,
    // turns into the blink colour on the next tick.
    paintButton(buttonColour_ == blinkColour() ? noticeColour() : blinkColour());
}

void IntelUploads::paintButton(const QColor& colour)
{
    buttonColour_ = colour;
    QPushButton* button = views_.right.IntULbtn;
    // An invalid colour clears the style sheet, which brings back the default button face, and
    // also clears the accessible description.
    button->setStyleSheet(colour.isValid() ? u"QPushButton { background-color: %1; }"_s.arg(colour.name())
                                           : QString());
    button->setAccessibleDescription(colour.isValid() ? u"New intel upload files"_s : QString());
}

// ---- the folder ------------------------------------------------------------------

void IntelUploads::openFolder()
{
    // A failure to open it is not reported.
    client_.opener().open(client_.shell.IntelUploadPath + u'/');
}

void IntelUploads::noticeClicked()
{
    // The notice heads back from any stage: while going out, while resting, or while already
    // coming in.
    frame8tim_WAIT.setEnabled(false);
    startSlideIn();
    openFolder();
}

void IntelUploads::IntULbtn_Click()
{
    // Only the button stops the blink; clicking the notice or the menu item leaves it blinking.
    IntULbtn_TIM.setEnabled(false);
    paintButton(QColor());
    views_.right.IntULbtn->setText(u"Intel Upload Files"_s);
    openFolder();
}

void IntelUploads::mnuIUF_Click()
{
    openFolder();
}

// ---- the log viewer --------------------------------------------------------------

void IntelUploads::mnuVIUL_Click()
{
    const ShellState& s = client_.shell;
    // The guards run in order, and only a failed StatCheck tells the user anything; every other
    // guard returns silently.
    if (!s.IsConnected || s.AccessLevel < 2)
        return;
    if (views_.hooks.dataLoadRunning && views_.hooks.dataLoadRunning())
        return;
    if (protocol_.state.DatREC && !protocol_.receiver.stalledTransferCheck())
        return;
    if (views_.hooks.recordsEditCheckRunning && views_.hooks.recordsEditCheckRunning())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    // A viewer that is already open is only brought forward, and no new request is sent.
    if (viewer_ && InUpLogViewerOpen) {
        viewer_->show();
        viewer_->raise();
        viewer_->activateWindow();
        return;
    }
    // Connections are made once per created viewer, so a window that is closed and reopened keeps
    // them.
    if (!viewer_) {
        viewer_ = new InUpLogViewer(&client_.Main());
        InUpLogViewer* v = viewer_;
        connect(v->Command1, &QPushButton::clicked, this, &IntelUploads::Refresh_Click);
        connect(v->rtb, &RichTextBox::mousePressed, this,
                [this](Qt::MouseButton button, QPoint) { rtbMousePressed(button); });
        connect(v->rtb, &RichTextBox::doubleClicked, this, &IntelUploads::rtbDoubleClicked);
        // Closing makes logViewer() return null and drops any pending link check.
        v->onClosed = [this] {
            InUpLogViewerOpen = false;
            TxCheckr_TIM.setEnabled(false);
        };
    }
    InUpLogViewerOpen = true;
    viewer_->show();
    // The log appears once intelUploadLogStored is called with the stored file's path.
    requestLog();
}

void IntelUploads::requestLog()
{
    // When the link is gone the request is lost; the window stays usable.
    protocol_.sender.sendRequest("GETINUPLOG@");
}

void IntelUploads::Refresh_Click()
{
    requestLog();
}

void IntelUploads::intelUploadLogStored(const QString& path)
{
    if (InUpLogViewer* v = logViewer())
        v->rtb->loadFile(path);
}

void IntelUploads::rtbMousePressed(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    InUpLogViewer* v = logViewer();
    TxtLinkFound = false;
    // The caret read at the press may still be the old one; FinishCheck reads it again 20 ms
    // later, after the click has moved it.
    TxtLinkCaret = v ? v->rtb->selStart() : 0;
    TxtLinkFile.clear();
    TxtLinkStart = 0;
    TxtLinkEnd = 0;
    TxCheckr_TIM.setEnabled(true);
}

void IntelUploads::FinishCheck()
{
    InUpLogViewer* v = logViewer();
    if (!v)
        return;
    RichTextBox* box = v->rtb;
    TxtLinkCaret = box->selStart();
    TxtLinkFound = false;
    const std::optional<BracketLink> link = findBracketLink(box->text(), TxtLinkCaret);
    // The name comes from the server's log: it may only name a file in the
    // intel upload folder.
    if (!link || !IsPlainFileName(link->file))
        return;
    TxtLinkStart = link->start;
    TxtLinkEnd = link->end;
    TxtLinkFile = link->file;
    TxtLinkFound = true;
    // The selection runs from start with length end - start; for example, start 10 and end 22
    // select 12 characters.
    box->select(TxtLinkStart, TxtLinkEnd - TxtLinkStart);
}

void IntelUploads::rtbDoubleClicked()
{
    // The second press of a double click starts a new check; the caret is
    // already in place, so the check runs now rather than after it.
    if (TxCheckr_TIM.enabled()) {
        TxCheckr_TIM.setEnabled(false);
        FinishCheck();
    }
    if (TxtLinkFound && !TxtLinkFile.isEmpty())
        client_.Examine(client_.shell.IntelUploadPath + u'/' + TxtLinkFile);
}

} // namespace qev
