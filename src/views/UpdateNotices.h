#pragma once

#include "platform/VbTimer.h"

#include <QColor>
#include <QObject>

#include <cstdint>

namespace qev {

class Client;
class MainViews;
class ViewButton;

// The small animations that tell the user something happened outside the
// view on screen, or that a send went out:
// - a view button whose log received news while another view is shown
//   blinks red for 13 ticks and stays red (and bold) until the view is opened;
// - "NPP Updated" blinks while the NPP Report changes on screen;
// - the sticky note strip's bar runs once after a message or note was sent;
// - the "Text Conversations" button blinks when a conversation changes while
//   its viewer is closed.
class UpdateNotices : public QObject {
    Q_OBJECT
public:
    UpdateNotices(Client& client, MainViews& views, QObject* parent = nullptr);
    ~UpdateNotices() override;

    // Blink of the "ADMIN", "NPP Report" and "NOC" view buttons.
    VbTimer TabTimer{250};
    VbTimer TabNPPtim{250};
    VbTimer NOCtabTIM{250};
    // The send animation on PB2.
    VbTimer SendPBtim{25};
    // "NPP Updated": the views own the timer, since every view button but the
    // NPP Report's stops it; its ticks are run here.
    VbTimer& Lab9TIM;

    // The blink counters. The ADMIN and NPP counters go back to 0 only when a
    // blink ends, so a blink cut short by opening the view leaves the next one
    // shorter; the NOC counter starts from 0 every time.
    std::uint8_t TabTimerCount = 0;
    std::uint8_t TabNPPtimCount = 0;
    std::uint8_t NOCtabTIMCount = 0;
    std::int16_t Lab9Count = 0;
    std::int16_t TxtButtonCount = 0;

    // Collapse the ADMIN COMM log's selection when the send animation ends.
    bool DeselectAfterSend = false;

    // Starts the send animation. `deselectAfter` (text sent from the ADMIN
    // COMM log's selection) also drops that selection when it ends; the
    // caller sets the busy pointer, if it wants one, and the last tick sets
    // it back to normal.
    void startSendAnimation(bool deselectAfter);

    // News for a view that is not on screen: its button turns bold and blinks.
    void blinkAdminButton();
    void blinkNppButton();
    void blinkNocButton();
    // The NPP Report changed while it is on screen.
    void showNppUpdated();

    // One tick of each timer.
    void TabTimer_Timer();
    void TabNPPtim_Timer();
    void NOCtabTIM_Timer();
    void Lab9TIM_Timer();
    void SendPBtim_Timer();
    void TxtButtonTIM_Timer();
    // The "Text Conversations" button back in the button face, as its press
    // leaves it; a blink that runs goes on from there.
    void clearTextButton();

    // The colour of the "Text Conversations" button while it tells of news;
    // the other colour of its blink is the button face.
    static QColor textButtonColor();
    bool textButtonLit() const { return textButtonLit_; }

private:
    void paintTextButton(bool lit);
    void blinkTick(VbTimer& timer, ViewButton* button, std::uint8_t& count, int view);

    Client& client_;
    MainViews& views_;
    bool textButtonLit_ = false;
};

} // namespace qev
