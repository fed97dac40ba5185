#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace qev {

class UdpRepeater;

// The window `UDPRepFRM` from which a station on another subnet starts the UDP
// repeater by hand, or shows it once it runs. It reads the repeater's state
// when it is loaded and closes itself shortly after a start or a view.
class UDPRepFRM : public QDialog {
    Q_OBJECT
public:
    explicit UDPRepFRM(UdpRepeater& repeater, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    // 0 and 1 are captions, 2 and 3 the station's and the server's address.
    std::array<QLabel*, 4> Label4{};
    QPushButton* Command1 = nullptr; // "View UDP Repeater"
    QPushButton* Command2 = nullptr; // "Start Service Manually"
    // Closes the window; armed after a start, a view, or a load without a
    // connection.
    VbTimer UnloadTIM{50};

    // True when the station and the server share the first three octets.
    bool SameSubnet = false;

    // Reads the connection and the repeater's state into the window.
    void Form_Load();
    void Command1_Click();
    void Command2_Click();

private:
    void UnloadTIM_Timer();

    UdpRepeater& repeater_;
};

} // namespace qev
