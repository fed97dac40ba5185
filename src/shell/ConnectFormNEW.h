#pragma once

#include "platform/VbTimer.h"

#include <QDialog>
#include <QHostAddress>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qev {

class ServerJoin;

// The typed user name that switches the hidden test mode on instead of
// connecting. Compared exactly, case and all, with the whole name box.
inline QString TestModeCode()
{
    return QStringLiteral("QEVTESTLOG");
}

// The connect dialog: the user name, the server address (located or typed)
// and CONNECT. It greets the server on its greeting port, follows the
// server's redirect from local port 5213 and, once reconnected, opens the
// permission request. The dialog exists once; closing it hides it and stops
// its timers, it is never deleted while a handler of it may be on the stack.
class ConnectFormNEW : public QDialog {
    Q_OBJECT
public:
    static constexpr quint16 kGreetingPort = 5214;
    static constexpr quint16 kRedirectLocalPort = 5213;

    explicit ConnectFormNEW(ServerJoin& join, QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    VbTimer FocusTIM{100};
    VbTimer GetIPtim{100};
    VbTimer RDTIM{200};
    VbTimer Timer1{100};
    // Bounds the wait for the server's redirect after the greeting, and then
    // the reconnection: "Failed to Connect" when either takes 5 s.
    VbTimer Timer2{5000};

    // Greeting-timer ticks that found the socket not yet connected.
    int GreetTicks = 0;

    // The dialog's start state from the shared values; runs when it opens,
    // and when a redirect needs it while it is not open.
    void load();
    bool isLoaded() const { return loaded_; }
    // Closes the dialog (hidden or shown): stops its timers and, unless the
    // client is ending, asks for the event's data when the link is up.
    void unload();

    void ConnectToServer();
    void Redirect(int port);
    void ApplyConnectMethod();
    void SaveSettings();

    void FocusTIM_Timer();
    void GetIPtim_Timer();
    void RDTIM_Timer();
    void Timer1_Timer();
    void Timer2_Timer();

    // The greeting for this station: "RD", the local address, the user name
    // and the version's digits, separated by blanks.
    QByteArray greeting() const;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLocated();
    void markChosenOption();
    void switchTestMode();
    // Connects the server socket to host:port from this station's adapter
    // address and the given local port; false with a box when the socket
    // cannot be prepared (when asked to report).
    bool connectFrom(quint16 localPort, const QString& host, quint16 port, bool reportFailure = true);
    void dropStaleDescriptor();
    void networkError(int number, const QString& text);

    ServerJoin& join_;
    bool loaded_ = false;
    // The local end the adapter choice gave the server socket, kept for the
    // greeting connection: a closed socket forgets its bind.
    QHostAddress adapterAddress_;
    quint16 adapterPort_ = 0;
    // The port the server named in its redirect.
    quint16 redirectPort_ = 0;
};

} // namespace qev
