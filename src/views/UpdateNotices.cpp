/*
 * Runs the notice animations one timer tick at a time. The constructor connects every timer's
 * fired signal to its tick handler, including two timers owned elsewhere: the views' Lab9TIM and
 * the client's TxtButtonTIM. The blink and show methods set a button bold or show a label and
 * enable a timer. Each tick toggles a colour or visibility and advances a counter kept on this
 * object, and the last tick stops its own timer and leaves a fixed end state.
 */
#include "views/UpdateNotices.h"

#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/TimerHost.h"
#include "views/ButtonColors.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Ticks in one view-button blink; at the 250 ms interval set in the header that is about 3.25 s.
constexpr int kBlinkTicks = 13;
// Ticks in one "Text Conversations" blink, after which the button is left lit.
constexpr int kTextButtonTicks = 7;

} // namespace

UpdateNotices::UpdateNotices(Client& client, MainViews& views, QObject* parent)
    : QObject(parent)
    , Lab9TIM(views.Lab9TIM)
    , client_(client)
    , views_(views)
{
    connect(&TabTimer, &VbTimer::fired, this, &UpdateNotices::TabTimer_Timer);
    connect(&TabNPPtim, &VbTimer::fired, this, &UpdateNotices::TabNPPtim_Timer);
    connect(&NOCtabTIM, &VbTimer::fired, this, &UpdateNotices::NOCtabTIM_Timer);
    connect(&Lab9TIM, &VbTimer::fired, this, &UpdateNotices::Lab9TIM_Timer);
    connect(&SendPBtim, &VbTimer::fired, this, &UpdateNotices::SendPBtim_Timer);
    // The client owns this timer; only its ticks are handled here.
    connect(&client_.TF().TxtButtonTIM, &VbTimer::fired, this, &UpdateNotices::TxtButtonTIM_Timer);
}

UpdateNotices::~UpdateNotices() = default;

QColor UpdateNotices::textButtonColor()
{
    return QColor(0x20, 0xFF, 0xC3);
}

// The flag is only ever set here, so a later call with false does not cancel a deselect that is
// still pending.
void UpdateNotices::startSendAnimation(bool deselectAfter)
{
    if (deselectAfter)
        DeselectAfterSend = true;
    // With the bar at 0, ticks step it from 1 to 10 and the eleventh tick ends the animation,
    // which takes about 275 ms at 25 ms a tick. A restart while the animation runs goes on from
    // the bar's current value.
    SendPBtim.setEnabled(true);
}

void UpdateNotices::blinkAdminButton()
{
    TabTimer.setEnabled(true);
    views_.buttons.Command13->setBold(true);
}

void UpdateNotices::blinkNppButton()
{
    views_.buttons.Command12->setBold(true);
    TabNPPtim.setEnabled(true);
}

void UpdateNotices::blinkNocButton()
{
    NOCtabTIMCount = 0;
    NOCtabTIM.setEnabled(true);
    views_.buttons.Command24->setBold(true);
}

void UpdateNotices::showNppUpdated()
{
    // Resetting the count and the interval is needed because the previous notice's long last tick
    // left the interval at 1200 ms.
    Lab9Count = 0;
    Lab9TIM.setInterval(100);
    views_.centre.Label9->show();
    Lab9TIM.setEnabled(true);
}

// Shared by the three view-button timers; `view` is the view number that forView maps to the same
// button.
void UpdateNotices::blinkTick(VbTimer& timer, ViewButton* button, std::uint8_t& count, int view)
{
    // Once the view is current, ShowCurrentView repaints its button, so the count is left as it
    // stands.
    if (client_.shell.CurrentTab == view) {
        // The user opened the view: it paints its own button.
        timer.setEnabled(false);
        views_.ShowCurrentView();
        return;
    }
    // Red or green goes to the face, and the face goes to red, so each tick alternates the two.
    if (button->backColor().isValid())
        button->setFaceColor();
    else
        button->setBackColor(ViewButton::red());
    // The thirteenth tick resets the count and leaves the button red whatever the last toggle
    // gave.
    if (++count == kBlinkTicks) {
        count = 0;
        button->setBackColor(ViewButton::red());
        timer.setEnabled(false);
    }
}

void UpdateNotices::TabTimer_Timer() { blinkTick(TabTimer, views_.buttons.Command13, TabTimerCount, 3); }
void UpdateNotices::TabNPPtim_Timer() { blinkTick(TabNPPtim, views_.buttons.Command12, TabNPPtimCount, 2); }
void UpdateNotices::NOCtabTIM_Timer() { blinkTick(NOCtabTIM, views_.buttons.Command24, NOCtabTIMCount, 4); }

void UpdateNotices::Lab9TIM_Timer()
{
    QLabel* label = views_.centre.Label9;
    // Each 100 ms tick flips the label between shown and hidden.
    label->setVisible(label->isHidden());
    // Count 7 is reached on the eighth tick. The label is then forced visible, and the next tick
    // comes 1200 ms later with the count at 8.
    if (Lab9Count == 7) {
        // The last blink: the notice stays up a little longer, then goes.
        Lab9TIM.setEnabled(false);
        Lab9TIM.setInterval(1200);
        label->show();
        Lab9TIM.setEnabled(true);
        Lab9Count = 8;
        return;
    }
    // Only the long tick finds 8 here, and the increment to 9 ends the notice. Counts 0 to 6 just
    // go on blinking.
    if (++Lab9Count > 8) {
        Lab9TIM.setEnabled(false);
        label->hide();
        Lab9Count = 0;
    }
}

void UpdateNotices::SendPBtim_Timer()
{
    QProgressBar* bar = views_.centre.PB2;
    const int v = bar->value();
    // Value 10 is the end of the run. The bar is emptied, the busy pointer set by the caller is
    // cleared, and any flagged ADMIN COMM selection is collapsed.
    if (v + 1 > 10) {
        bar->setValue(0);
        SendPBtim.setEnabled(false);
        client_.Main().unsetCursor();
        if (DeselectAfterSend) {
            DeselectAfterSend = false;
            views_.centre.RTBC1->setSelLength(0);
        }
        return;
    }
    bar->setValue(v + 1);
}

void UpdateNotices::paintTextButton(bool lit)
{
    // The lit state is recorded so that each tick can flip it.
    textButtonLit_ = lit;
    QPushButton* button = views_.right.Text_Button;
    // An empty style sheet returns the button to the system's button face.
    button->setStyleSheet(lit ? colouredButtonStyle(textButtonColor()) : QString());
    button->setAccessibleDescription(lit ? u"New messages"_s : QString());
}

void UpdateNotices::clearTextButton()
{
    paintTextButton(false);
}

void UpdateNotices::TxtButtonTIM_Timer()
{
    paintTextButton(!textButtonLit_);
    // The counter is reset only here, when a blink ends; clearTextButton leaves it as it is.
    if (++TxtButtonCount >= kTextButtonTicks) {
        TxtButtonCount = 0;
        client_.TF().TxtButtonTIM.setEnabled(false);
        paintTextButton(true);
    }
}

} // namespace qev
