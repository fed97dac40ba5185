#pragma once

#include <QObject>
#include <QTimer>

namespace qev {

// A timer that behaves like the old form timers the program was written for:
// - enabling an enabled timer does not restart its count; enabling a disabled
//   one starts a fresh count; disabling stops it;
// - setting the interval of an enabled timer restarts its count;
// - an interval of 0 never fires, yet the timer still reads as enabled;
// - a disabled timer never fires, not even a tick that was already due.
// It fires periodically while enabled; a handler that disables it makes it a
// one-shot. A new timer is disabled. While a handler of this timer runs (also
// in a nested wait inside it) the timer does not fire again.
class VbTimer : public QObject {
    Q_OBJECT
public:
    explicit VbTimer(int intervalMs = 0, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

    int interval() const { return interval_; }
    // A negative interval counts as 0.
    void setInterval(int ms);

Q_SIGNALS:
    void fired();

private:
    void restart();
    void onTimeout();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
};

} // namespace qev
