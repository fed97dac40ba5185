#pragma once

#include "platform/VbTimer.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUdpSocket>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;

namespace qev {

class Client;

// A diagnostic window for the network: it listens on the locator's port and
// types every datagram that arrives there into its log, counts the server's
// locator datagrams and shows the address they carry. It only shows; the
// client's own locator is paused while it is open, since both need the port,
// and started again when it closes (unless access was granted meanwhile).
class UDPloc : public QDialog {
    Q_OBJECT
public:
    explicit UDPloc(Client& client, QWidget* parent = nullptr);
    ~UDPloc() override;

    // Plays a sound file of the program's folder without waiting; failures
    // are ignored. Empty: no sound.
    std::function<void(const QString& fileName)> playSound;

    // The text of animation frame k (1 to 13).
    static QString frame(int k);

    // Window state.
    QString PendingLine;
    int TypePos = 1;
    bool ErrorLine = false;
    int LineCount = 0;
    int SilenceTicks = 0;
    int PingCount = 0;
    QString LocatedIP;
    int FrameNo = 1;
    int FadeGreen = 234;
    int FadeBlue = 216;
    const QColor BackTint{234, 234, 216};

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QFrame* Frame1 = nullptr;
    QTextEdit* RTB1 = nullptr;
    QPushButton* Clear = nullptr;
    QMenu* mnuPOP = nullptr;
    QAction* mnuSound = nullptr;
    QUdpSocket WSUDP;

    VbTimer CoolTIM{25};
    VbTimer ErrTIM{500};
    VbTimer T2{10};
    VbTimer T1{10};
    VbTimer ClrTim{2500};

    // Opening: pauses the client's locator, sets the window up and probes.
    void Form_Load();
    // Closing: restarts the client's locator unless access was granted.
    void Form_Unload();
    bool isUnloaded() const { return unloaded_; }

    void SendProbe();
    void PlayClick();
    void PlayGClick();

    // The handlers, in the order the window runs them.
    void WSUDP_DataArrival();
    void datagramArrived(const QByteArray& data);
    void T2_Timer();
    void T1_Timer();
    void ErrTIM_Timer();
    void CoolTIM_Timer();
    void ClrTim_Timer();
    void Clear_Click();

    // The typing colour of the log.
    QColor typingColor() const { return typing_; }
    // Label1's text colour and Label4's background.
    QColor label1Color() const { return label1Color_; }
    QColor label4Back() const { return label4Back_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setTypingColor(const QColor& color);
    void setLabel1Color(const QColor& color);
    void setLabel4Back(const QColor& color);
    void appendText(const QString& text);
    void countLine();

    Client& client_;
    QColor typing_{0, 255, 0};
    QColor label1Color_;
    QColor label4Back_;
    bool unloaded_ = true;
};

// The File menu item that opens the tool window, modally, each time afresh.
class LocatorTool : public QObject {
    Q_OBJECT
public:
    explicit LocatorTool(Client& client, QObject* parent = nullptr);
    ~LocatorTool() override;

    // Plays the window's sounds; handed to every window it opens. Plays them
    // from the program's folder through the client's sound player.
    std::function<void(const QString& fileName)> playSound;

    void mnuUDP_Click();
    // The window while it is open, else null.
    UDPloc* window() const { return window_; }

private:
    Client& client_;
    QPointer<UDPloc> window_;
};

} // namespace qev
