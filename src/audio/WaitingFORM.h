#pragma once

#include "platform/VbTimer.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qev {

// The small window that waits for the server operator's answer: a red dot
// bouncing from side to side until the answer comes. Denied, it shows
// "DENIED" for two seconds and closes; "Cancel" tells the server and closes.
class WaitingFORM : public QWidget {
    Q_OBJECT
public:
    // The dot's left edge in twips and its step.
    static constexpr int kDotStart = 120;
    static constexpr int kDotStep = 60;

    explicit WaitingFORM(QWidget* owner);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* DeniedLabel = nullptr;
    QLabel* DT = nullptr;
    QPushButton* Command1 = nullptr;
    VbTimer Timer1{50};
    VbTimer Timer2{2000};

    // The user cancelled the request.
    std::function<void()> cancelled;
    // The window has gone (any way).
    std::function<void()> unloaded;

    void Denied();
    // The dot's left edge in twips.
    int dotLeft() const { return dotLeft_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1_Timer();

    int dotLeft_ = kDotStart;
    bool rightward_ = true;
};

} // namespace qev
