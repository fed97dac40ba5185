/*
 * Runs the upload box of an add: the constructor lays out the borderless modal box, Timer2 fires
 * once to call the caller's start function, and DotTIM moves the red dot on every tick. The
 * BlockUploadView overrides let the upload drive the progress bar, the status line and the wait
 * cursor while the box is open.
 */
#include "team/ATTSaveForm.h"

#include "views/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The dot moves 30 twips per tick between left edges 1440 and 2640, so one run from end to end
// takes 40 ticks.
constexpr int kDotSize = 255;
constexpr int kDotStep = 30;
constexpr int kDotLeftEnd = 1440;
constexpr int kDotRightEnd = 2640;

class RedDot final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        // Shrinking the rectangle by one pixel keeps the antialiased edge inside the widget.
        painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

ATTSaveForm::ATTSaveForm(std::function<void()> start, std::function<void()> cancel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"ATTSaveForm"_s);
    setWindowTitle(u"Sending attachment"_s);
    setFixedSize(px(4245), px(1440));
    setModal(true);
    setStyleSheet(u"ATTSaveForm { border: 1px solid palette(dark); }"_s);

    QFont small(u"Tahoma"_s);
    small.setPointSizeF(8.25);
    Cancel = new QPushButton(u"Cancel"_s, this);
    Cancel->setObjectName(u"Cancel"_s);
    Cancel->setGeometry(px(3120), px(1020), px(975), px(315));
    Cancel->setFont(small);
    Cancel->setAutoDefault(false);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setGeometry(px(240), px(720), px(3765), px(240));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    StatusLine = new QLabel(this);
    StatusLine->setObjectName(u"StatusLine"_s);
    StatusLine->setGeometry(px(120), px(420), px(4005), px(255));
    StatusLine->setAlignment(Qt::AlignCenter);
    StatusLine->setAccessibleDescription(u"Upload status"_s);

    Dot = new RedDot(this);
    Dot->setObjectName(u"Dot"_s);
    Dot->setGeometry(px(dotLeft_), px(120), px(kDotSize), px(kDotSize));

    connect(Cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
    // Timer2 turns itself off before start runs, so a start that lets events run cannot be started
    // again by the same timer.
    connect(&Timer2, &VbTimer::fired, this, [this, start = std::move(start)] {
        Timer2.setEnabled(false);
        start();
    });
    connect(&DotTIM, &VbTimer::fired, this, &ATTSaveForm::DotTIM_Timer);
    Timer2.setEnabled(true);
    DotTIM.setEnabled(true);
}

void ATTSaveForm::DotTIM_Timer()
{
    if (dotRight_) {
        dotLeft_ += kDotStep;
        // Each end clamps and turns: from 2610 a step right reaches 2640, which is kept, and the
        // next tick moves left.
        if (dotLeft_ >= kDotRightEnd) {
            dotLeft_ = kDotRightEnd;
            dotRight_ = false;
        }
    } else {
        dotLeft_ -= kDotStep;
        if (dotLeft_ <= kDotLeftEnd) {
            dotLeft_ = kDotLeftEnd;
            dotRight_ = true;
        }
    }
    // Only x changes; the dot keeps the top it was given in the constructor.
    Dot->move(px(dotLeft_), Dot->y());
}

void ATTSaveForm::setBarMaximum(int maximum) { ProgressBar1->setMaximum(maximum); }
int ATTSaveForm::barMaximum() const { return ProgressBar1->maximum(); }
void ATTSaveForm::setBarValue(int value) { ProgressBar1->setValue(value); }
int ATTSaveForm::barValue() const { return ProgressBar1->value(); }
void ATTSaveForm::setBarShown(bool shown) { ProgressBar1->setVisible(shown); }
void ATTSaveForm::setStatusLine(const QString& text) { StatusLine->setText(text); }

void ATTSaveForm::setBusy(bool busy)
{
    // The wait cursor is set on this box only, not on the whole application.
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

} // namespace qev
