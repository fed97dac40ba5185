#pragma once

#include "platform/VbTimer.h"

#include <QWidget>

namespace qev {

// The hidden window "A Place for All Timers": it only carries the one-shot
// timers that several subsystems share, so none of them depends on a window
// that may be closed. It is never shown. Each timer starts disabled; the
// subsystem that owns a timer's work connects to its fired() signal, and a
// handler disables its timer first, as every one-shot here does.
class TimerHost : public QWidget {
    Q_OBJECT
public:
    explicit TimerHost(QWidget* parent = nullptr);

    // Start-up: the delayed second try at the work folders.
    VbTimer CreateFolderTIM{2000};
    // Start-up: opens the connect dialog two seconds after the splash.
    VbTimer InitStartTIM{2000};
    // The time limit of a recording fetch: its tick only disables it, and the
    // waiting code polls whether it is still enabled.
    VbTimer mp3SafetyTimer{6000};
    // Redraws the recording panel of the player strip.
    VbTimer PlayerRefreshTIM{500};
    // Lays out the player strip once a burst of layout passes has ended.
    VbTimer CleanerTIM{150};
    // Blinks the "Text Conversations" button.
    VbTimer TxtButtonTIM{150};
};

} // namespace qev
