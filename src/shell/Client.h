#pragma once

#include "platform/FolderClaim.h"
#include "platform/PortClaim.h"
#include "platform/VbTimer.h"
#include "shell/DebugLog.h"
#include "shell/ShellState.h"
#include "shell/Shutdown.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace qev {

class AboutBox;
class AdapterLister;
class MainWindow;
class MessageBoxes;
class NetworkSelector;
class ShellOpener;
class SoundPlayer;
class StandBy;
class TimerHost;

// The platform services the client talks to, chosen once in main (tests pass
// their doubles).
struct ClientSeams {
    MessageBoxes& boxes;
    AdapterLister& adapterLister;
    ShellOpener& shell;
    // Notification sounds; none plays when left empty.
    SoundPlayer* sounds = nullptr;
};

// Work of later features that start-up, the frame and the link watchdog call
// at their place in the sequence. An empty hook does nothing.
struct ClientHooks {
    // Puts the views' controls into their not-connected start state; start-up
    // calls it once per group, 'A' to 'D', at the group's place in the sequence.
    std::function<void(char group)> viewsStartState;
    // Disables every control that needs the server.
    std::function<void()> DisableCTLS;
    // Draws the first request id, which is never sent.
    std::function<void()> discardFirstRequestId;
    std::function<void()> LoadStickyNotes;
    std::function<void()> PopulateStickies;
    // Shows the connect dialog modally.
    std::function<void()> showConnectDialog;
    // The server locator's probe, when its first timer fires.
    std::function<void()> locatorProbe;
    // Stop the locator's cycle and close its socket (the permission window's
    // Cancel); pause also stops the panel timer (a window that needs the
    // locator's port while it is open). Arming UPDTIM1 starts it again.
    std::function<void()> stopLocator;
    std::function<void()> pauseLocator;
    // The link watchdog's part in the views: the recordings list disabled,
    // the live stream box unticked (its player ended) and disabled, the DVR
    // viewer closed.
    std::function<void()> disableRecordingsList;
    std::function<void()> dropLiveStream;
    std::function<void()> closeLegacyDvrViewer;
};

// The one object the client is made of: it owns the shell's state, the
// server socket, the main window, the timer window and the seams, and runs
// start-up, the frame's menu items, the link watchdog and shutdown.
class Client : public QObject {
    Q_OBJECT
public:
    explicit Client(ClientSeams seams, QObject* parent = nullptr);
    ~Client() override;

    ShellState shell;
    ClientHooks hooks;
    DebugLog debugLog;
    // The way out, with its hooks and seams.
    Shutdown closing{*this};
    // The server socket.
    QTcpSocket WS1;

    // Timers of the main window.
    VbTimer StatusTIM{100};
    VbTimer SplashTim{2000};
    VbTimer UPDTIM1{200};
    VbTimer HuntTIM{500};

    MessageBoxes& boxes() { return seams_.boxes; }
    // Opens documents, folders and web pages with the desktop's programs.
    ShellOpener& opener() { return seams_.shell; }
    SoundPlayer& sounds();
    // A file in the program's own folder (the sounds and documents it ships).
    static QString programFile(const QString& fileName);
    MainWindow& Main();
    // The hidden timer window, made on first use.
    TimerHost& TF();
    // The about box while it is loaded, else null.
    AboutBox* frmAbout() const;
    // The adapter choice window while it is open, else null.
    NetworkSelector* networkSelector() const;
    // The stand-by window while it is loaded, else null.
    StandBy* standBy() const;
    // Shows the stand-by window without blocking.
    void showStandBy();

    // Start-up. Returns false when the client ended during it; otherwise the
    // main window is shown and the client runs.
    bool start();
    // The one way out (see Shutdown): false when the client goes on running
    // (the user chose to stay, or a way out is already under way).
    bool shutdown();
    bool hasEnded() const { return ended_; }
    // Closes the main window, which ends the client through the way out: for
    // the client's own reasons to end (a refusal, a failed load). While a way
    // out already runs, the request goes to it.
    void closeMain();

    // True while the server socket is connected.
    bool StatCheck() const;
    // The shared reaction of a handler that finds the connection gone.
    void NoConnectionNotice();

    QString localAddress() const;
    // The chosen adapter's address, which outlives the link; the socket's
    // local address while no adapter has been chosen.
    QString adapterAddress() const;
    // The caption's start form: product title, version and "My IP: ".
    QString startCaption() const;
    // The caption once the event's case number is known.
    void CaptUpdate();
    void setPanel(int panel, const QString& text);

    // Binds the server socket to `address`:`port` (dropping any earlier bind),
    // with address reuse so the port binds again beside what a closed link
    // (of this run or of an earlier one) left behind. `refuseHeldPort` first
    // makes sure no other running copy of the client and no live socket holds
    // the port, which address reuse alone would let pass, and then claims the
    // port for this copy for the rest of its run; a reconnection of this
    // client's own link leaves it false. On failure gives the system's error
    // as a number and a text.
    bool bindServerSocket(const QString& address, quint16 port, bool refuseHeldPort, int& errorNumber,
                          QString& errorText);

    // Opens a file with the program the desktop associates with it, and
    // reports a failure in a box.
    void Examine(const QString& path);

    // File menu items.
    void mnuAbout_Click();
    void mnuConnect_Click();
    void mnuNetIP_Click();
    void mnuExit_Click();

    // One tick of the 100 ms link watchdog.
    void StatusTIM_Timer();
    // What the watchdog does when it finds the link gone: controls off,
    // not connected, and the user told.
    void reportLostLink();
    // The station ends its server link itself, for the reason given: the
    // watchdog's box then tells that reason, not a lost connection.
    void linkEndedByStation(const QString& why) { linkEndReason_ = why; }

    // Shows the adapter choice window modally; `startUpMode` makes its exit
    // button end the client.
    void showNetworkSelector();

Q_SIGNALS:
    void ended();
    // The link to the server is gone and the user is about to be told:
    // work that needs the link stops here, before the box lets events run.
    void linkLost();

private:
    QString linkEndReason_;
    friend class Shutdown;

    bool claimWorkFolders();
    bool adapterStep();
    void viewsStartState(char group);
    void readSettingsStep();
    void MakeTempFolders();
    void FolderTEST();

    ClientSeams seams_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<TimerHost> tf_;
    QPointer<AboutBox> about_;
    QPointer<NetworkSelector> selector_;
    QPointer<StandBy> standBy_;
    bool ended_ = false;
    bool shuttingDown_ = false;
    bool linkClosedByWayOut_ = false;
    // Held from the first bind of the chosen adapter's port to the end of the
    // run, whether the link is up or not.
    PortClaim portClaim_;
    // Held from start-up to the end of the run: the user's work folders are
    // this copy's, whichever adapter it or another copy uses.
    FolderClaim workClaim_;
};

// Why the shell could not open a file, from its result code: "File not found",
// "No association for file extension", ... ("Unknown error" for other codes).
QString ShellOpenFailureText(int result);

// The socket error as the number the old socket layer gave it, for boxes.
int socketErrorNumber(QAbstractSocket::SocketError error);

} // namespace qev
