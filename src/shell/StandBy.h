#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

#include <array>

class QFrame;

namespace qev {

// Keeps a window above every window that is not kept on top, without moving
// or resizing it. True when the window system took the request.
bool MakeTopmost(bool topmost, QWidget* window);

// The stand-by window of the start-up data load: "Loading Event", "Please
// stand by" and a row of twelve small squares that show the load's progress.
// It closes itself 20 seconds after it opened, whether or not the load is done.
class StandBy : public QDialog {
    Q_OBJECT
public:
    explicit StandBy(QWidget* parent = nullptr);

    // The squares by step: 0 to 9, 11 and 12 (there is no square 10).
    std::array<QFrame*, 13> Shape1{};
    VbTimer T1{100};

    // Shows the square of `step`; steps without a square change nothing.
    void SetTicker(int step);
    void T1_Timer();
    int ticks() const { return ticks_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape would close a dialog; this window goes only when the load is
    // done or its own 20 seconds are up.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int ticks_ = 0;
};

} // namespace qev
