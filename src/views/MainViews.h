#pragma once

#include "platform/VbTimer.h"
#include "views/CentrePanel.h"
#include "views/MainLayout.h"
#include "views/SidePanels.h"
#include "views/ViewButtons.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace qev {

class Client;
class ServerProtocol;
class TransferView;
struct ShellState;

// Work of neighbouring features that switching views starts or asks about.
// An empty hook does nothing and answers false.
struct ViewsHooks {
    // The start-up data load runs (its timer `GetGlobalParmsTIM`).
    std::function<bool()> dataLoadRunning;
    // Another station holds the records' edit lock (`RecordsLocked`).
    std::function<bool()> recordsLocked;
    // The server reports a recording in progress (`VC.RecordingOn`).
    std::function<bool()> recordingOn;
    // The records' edit status check `QCTIM` runs.
    std::function<bool()> recordsEditCheckRunning;

    // "Refresh Main Log", "Refresh NPP Report" and the reload button of the
    // ADMIN COMM and NOC views (which log by NOCMode).
    std::function<void()> refreshMainLog;
    std::function<void()> refreshNppReport;
    std::function<void()> reloadMessageLog;
    // The Records view: the record store's file, the list refresh
    // ("Refresh List") and the edit status probe `CheckEditStatusTIM`.
    std::function<void(const QString& path)> setRecordPath;
    std::function<void()> refreshRecordsList;
    std::function<void()> startEditStatusProbe;
};

// The five views of the main window's centre (1 Main Log, 2 NPP Report,
// 3 ADMIN COMM, 4 NOC, 5 Records), the view buttons that switch between
// them, and the enabling of the controls that need the server.
//
// It builds the window's regions into the client's main window, takes the
// client's start-state and disabling hooks, and gives the bulk receiver the
// window's progress bar. `CurrentTab` and `NOCMode`
// are the shell's (ShellState), since start-up, the link watchdog and the
// connection set them too.
class MainViews : public QObject {
    Q_OBJECT
public:
    MainViews(Client& client, ServerProtocol& protocol, QObject* parent = nullptr);
    ~MainViews() override;

    ViewsHooks hooks;

    ViewButtons buttons;
    CentrePanel centre;
    RightColumn right;
    PlayerStrip player;

    // The next Find starts a new search from the top when false.
    bool FindActive = false;
    // The blink timer of the "NPP Updated" notice.
    VbTimer Lab9TIM{100};

    // The view buttons' click handlers.
    void Command11_Click(); // Main Log
    void Command12_Click(); // NPP Report
    void Command13_Click(); // ADMIN
    void Command24_Click(); // NOC
    void Command14_Click(); // Records

    // Arranges the centre panel for CurrentTab and NOCMode, then lays the
    // window out. Does nothing before the first connection and at access
    // level 1.
    void ShowCurrentView();
    // Repaints the view buttons other than the current one with the button
    // face and plain text; a red one keeps its colour and boldness.
    void ClearThemUp();

    // Switch the controls that need a usable connection on (access granted)
    // or off (no connection or no access) as one set.
    void EnableCTLS();
    void DisableCTLS();

    // The not-connected start state of the views, in start-up's groups
    // 'A' to 'D'.
    void startState(char group);

    // One layout pass over the window's current size: every control placed
    // by the arithmetic of MainLayout, each setting on its own. It ends by
    // starting TimerRS and restarting TF's CleanerTIM, which place the player
    // strip 20 ms and 150 ms later.
    void FixScreen();
    // The window was resized: a pass, and the waveform redrawn once, 500 ms
    // after the last resize, unless the data load is still early.
    void Form_Resize();
    // Lays out the player strip (CleanerTIM's work); "Catch Up" stays hidden
    // while "Listen to Live Stream" is not ticked.
    void CleanUpPlayer();
    // The first placement of the player strip, 20 ms after a pass.
    VbTimer TimerRS{20};

    // The places of the controls the layout knows, as they stand, in twips.
    LayoutModel currentLayout() const;
    // Moves the controls whose place the model changed.
    void applyLayout(const LayoutModel& model);
    // The window's outer size in twips, and the status bar's top in the
    // centre's coordinates.
    int outerW() const;
    int outerH() const;
    int statusBarTop() const;

    QWidget* pane() const { return pane_; }

private:
    bool viewButtonMayAct() const;
    void hideNppNotice();
    void placeMessageInput();
    QWidget* control(const QString& name) const;
    ShellState& shell();

    Client& client_;
    ServerProtocol& protocol_;
    std::unique_ptr<TransferView> transferView_;
    QWidget* pane_ = nullptr;
};

} // namespace qev
