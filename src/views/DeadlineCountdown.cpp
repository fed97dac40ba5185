/*
 * Keeps the deadline label and the bulk progress bar in step with the server's "CDTIME" messages.
 * CDTIME reads the running flag and the three two-digit fields, makes room for the label beside
 * the bar, and starts or stops the one-second CDT timer. CDT_Timer counts the fields down with
 * borrows, redraws them through ShowCountdown, and asks for "DEADLINEUP" at chosen moments so the
 * server's answers correct the count. The constructor fills the dispatcher's CDTIME slot, and the
 * destructor empties it so no message reaches a destroyed object.
 */
#include "views/DeadlineCountdown.h"

#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "views/MainViews.h"
#include "views/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The bulk progress bar leaves this much of the centre panel's width free:
// more while the countdown stands to its right.
constexpr int kRoomWithCountdown = 9140;
constexpr int kRoomWithoutCountdown = 7680;

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

int digitsAt(const QByteArray& message, int index)
{
    // Reads the two ASCII digits at `index` as a number, so "07" gives 7.
    return QByteArrayView(message).sliced(index, 2).toInt();
}

} // namespace

DeadlineCountdown::DeadlineCountdown(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
{
    connect(&CDT, &VbTimer::fired, this, &DeadlineCountdown::CDT_Timer);
    // The lambda captures `this`, which is why the destructor clears this slot.
    protocol_.dispatcher.handlers.CDTIME = [this](const QByteArray& m) { CDTIME(m); };
}

DeadlineCountdown::~DeadlineCountdown()
{
    protocol_.dispatcher.handlers.CDTIME = {};
}

void DeadlineCountdown::setProgressBarRoom(int twipsLeftFree)
{
    QProgressBar* bar = views_.buttons.PB1;
    // Computed in twips and then turned back into pixels, with a floor of 0. A centre panel 12000
    // twips wide leaves 12000 - 9140 = 2860 twips for the bar.
    bar->resize(std::max(0, px(twips(views_.centre.Frame6->width()) - twipsLeftFree)), bar->height());
}

void DeadlineCountdown::CDTIME(const QByteArray& message)
{
    // 6 bytes of keyword, then the flag at 6, hours at 7–8, minutes at 9–10 and seconds at 11–12.
    // Any other length is ignored.
    if (message.size() != 13)
        return;
    QLabel* label = views_.buttons.CDown;
    setProgressBarRoom(kRoomWithCountdown);
    label->show();
    label->setText(u"00:00:00"_s);

    DeadlineActive = message.at(6) == '1';
    DeadlineHours = std::int16_t(digitsAt(message, 7));
    DeadlineMinutes = std::int16_t(digitsAt(message, 9));
    DeadlineSeconds = std::int16_t(digitsAt(message, 11));

    if (DeadlineActive) {
        setProgressBarRoom(kRoomWithCountdown);
        label->show();
        ShowCountdown();
        CDT.setEnabled(true);
        return;
    }
    setProgressBarRoom(kRoomWithoutCountdown);
    label->hide();
    label->setText(u"00:00:00"_s);
    CDT.setEnabled(false);
}

void DeadlineCountdown::ShowCountdown()
{
    views_.buttons.CDown->setText(twoDigits(DeadlineHours) + u":"_s + twoDigits(DeadlineMinutes) + u":"_s +
                                  twoDigits(DeadlineSeconds));
}

void DeadlineCountdown::stopAtZero()
{
    CDT.setEnabled(false);
    ShowCountdown();
    DeadlineActive = false;
}

void DeadlineCountdown::askForDeadline()
{
    // A lost request costs nothing: the count goes on and the next one follows.
    if (client_.shell.IsConnected)
        protocol_.sender.sendRequest("DEADLINEUP");
}

void DeadlineCountdown::CDT_Timer()
{
    // The server is asked at seconds 40 and 20 and at each minute rollover, so three times a
    // minute.
    if (DeadlineSeconds > 0) {
        --DeadlineSeconds;
        if (DeadlineSeconds == 40 || DeadlineSeconds == 20)
            askForDeadline();
        // At 0:00:01 this tick reaches 00:00:00 and the count stops.
        if (DeadlineSeconds == 0 && DeadlineMinutes == 0 && DeadlineHours == 0)
            stopAtZero();
        else
            ShowCountdown();
        return;
    }
    // At 0:01:00 the next tick shows 0:00:59.
    if (DeadlineMinutes > 0) {
        --DeadlineMinutes;
        DeadlineSeconds = 59;
        ShowCountdown();
        askForDeadline();
        return;
    }
    // Reached only when every field is already 0.
    if (DeadlineHours == 0) {
        stopAtZero();
        return;
    }
    // At 1:00:00 the next tick shows 0:59:59. This rollover sends no request.
    --DeadlineHours;
    DeadlineMinutes = 59;
    DeadlineSeconds = 59;
    ShowCountdown();
}

} // namespace qev
