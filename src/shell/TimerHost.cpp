/*
 * Names the hidden timer window and makes the recording-fetch time limit disable itself when it
 * fires.
 */
#include "shell/TimerHost.h"

using namespace Qt::StringLiterals;

namespace qev {

TimerHost::TimerHost(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TF"_s);
    setWindowTitle(u"A Place for All Timers"_s);
    connect(&mp3SafetyTimer, &VbTimer::fired, this, [this] { mp3SafetyTimer.setEnabled(false); });
}

} // namespace qev
