#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace qev {

// The about box `frmAbout`: the product artwork with the version and this
// station's address. Start-up shows it as a two-second splash; the File menu
// shows it until the user clicks it. A click on the box, on any of its labels
// or on its "X" closes it.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `localAddress` is the server socket's local address; empty when it
    // cannot be read.
    AboutBox(const QString& version, const QString& localAddress, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    VbTimer setawayFocusTIMER{100};

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qev
