#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace qev {

class ServerJoin;

// The small window that asks the server's operator for permission: it sends
// the request when it opens and sweeps a red circle to and fro until the
// operator's answer closes it. Closing hides it; it is never deleted while
// its exec() may be on the stack.
class FrmReqPerm : public QDialog {
    Q_OBJECT
public:
    explicit FrmReqPerm(ServerJoin& join, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QFrame* Shape1 = nullptr;
    QPushButton* Command1 = nullptr;
    // Sweeps the circle, and ends the wait when the link is gone.
    VbTimer Timer1{10};

    // Sends the permission request (before the first access answer only) and
    // puts the circle at its start.
    void load();
    void unload();
    void Timer1_Timer();
    void Command1_Click();

    // The circle's left edge in twips, and whether it moves rightwards.
    int position() const { return position_; }
    bool rightwards() const { return rightwards_; }

    void reject() override;

private:
    ServerJoin& join_;
    bool rightwards_ = true;
    int position_ = 100;
};

} // namespace qev
