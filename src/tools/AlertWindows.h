#pragma once

#include "platform/VbTimer.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QFrame;

namespace qev {

// The emergency alert: "EMERGENCY ALERT" in red over its shadow on pale
// yellow, framed by four edges of which one at a time is bright and the
// bright one runs round the window every 80 ms (ETim). A click anywhere on it
// closes it.
class EmergencyAlertWindow : public QWidget {
    Q_OBJECT
public:
    EmergencyAlertWindow();

    static QColor brightEdge() { return QColor(255, 255, 0); }
    static QColor dimEdge() { return QColor(176, 176, 0); }

    QLabel* Label1 = nullptr; // background
    QLabel* Label2 = nullptr; // shadow
    QLabel* Label3 = nullptr; // banner
    // Bottom, right, top, left.
    std::array<QFrame*, 4> Line1{};
    VbTimer ETim{80};

    QColor edgeColour(int edge) const { return edgeColours_[edge]; }
    void setEdgeColour(int edge, const QColor& colour);
    // One step of the running edge.
    void ETim_Timer();

    std::function<void()> onClosed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::array<QColor, 4> edgeColours_;
};

// The general alert: "***   ALERT   ***" in red over its black shadow, and
// the server's text in a box below. A click anywhere on it closes it.
class GeneralAlertWindow : public QWidget {
    Q_OBJECT
public:
    GeneralAlertWindow();

    QFrame* Frame1 = nullptr;
    QLabel* Label2 = nullptr; // the alert text
    QLabel* Label3 = nullptr; // banner
    QLabel* Label1 = nullptr; // shadow

    std::function<void()> onClosed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace qev
