#pragma once

#include "platform/VbTimer.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

namespace qev {

class Client;
class MainViews;
class ServerProtocol;

// The deadline countdown at the top of the main window: the server's
// "CDTIME" sets the time left (or stops the count), CDT counts it down once a
// second, and while connected the client asks for the server's value three
// times a minute ("DEADLINEUP"), so the server's answers keep the count true.
class DeadlineCountdown : public QObject {
    Q_OBJECT
public:
    DeadlineCountdown(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent = nullptr);
    ~DeadlineCountdown() override;

    VbTimer CDT{1000};

    bool DeadlineActive = false;
    std::int16_t DeadlineHours = 0;
    std::int16_t DeadlineMinutes = 0;
    std::int16_t DeadlineSeconds = 0;

    // "CDTIME", a running flag ("1" runs), then hours, minutes and seconds in
    // two digits each: 13 bytes in all, the digits checked by the dispatcher.
    void CDTIME(const QByteArray& message);
    // One second of the count.
    void CDT_Timer();
    // Shows the time left as HH:MM:SS.
    void ShowCountdown();

private:
    void stopAtZero();
    void askForDeadline();
    void setProgressBarRoom(int twipsLeftFree);

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
};

} // namespace qev
