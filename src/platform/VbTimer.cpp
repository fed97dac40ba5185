#include "platform/VbTimer.h"

#include <algorithm>

namespace qev {

VbTimer::VbTimer(int intervalMs, QObject* parent)
    : QObject(parent)
    , interval_(std::max(0, intervalMs))
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VbTimer::onTimeout);
}

void VbTimer::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    restart();
}

void VbTimer::setInterval(int ms)
{
    interval_ = std::max(0, ms);
    restart();
}

void VbTimer::restart()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void VbTimer::onTimeout()
{
    // A tick can already be due when a handler of another timer, run in the
    // same pass, disables this one.
    if (!enabled_ || interval_ <= 0)
        return;
    Q_EMIT fired();
}

} // namespace qev
