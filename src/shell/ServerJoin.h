#pragma once

#include "platform/VbTimer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace qev {

class Client;
class ConnectFormNEW;
class FrmReqPerm;
class ServerLink;

// The maker's web address that the version refusals point to.
inline QString MakerWebAddress()
{
    return QStringLiteral("www.corveltechnologies.example");
}

// What joining the server and the access levels change in windows of other
// features. An empty hook does nothing. The views, records, recordings and
// notation features fill them in main.
struct JoinHooks {
    // The main window's hidden test-mode button.
    std::function<void(bool visible)> setDebugButtonVisible;
    // CONNECT clears what an earlier connection left: the event's person
    // records (all but the master type), the NOC mode, the recordings list
    // and its count, and this station's record edit lock.
    std::function<void()> resetEarlierConnection;
    // The reconnection succeeded: the view buttons "Main Log", "NPP Report",
    // "ADMIN", "Records" and the View menu are enabled.
    std::function<void()> enableViewButtons;

    // The first access answer: the person records of the event are cleared
    // from memory, "Auto Update and Scroll" is enabled, the records'
    // edit-status check starts.
    std::function<void()> ClearRecordData;
    std::function<void()> enableAutoUpdate;
    std::function<void()> startEditStatusCheck;
    // Enables the start-up data load's timer; it goes on from the state it holds.
    std::function<void()> startDataLoad;
    // Stops the data load where it stands (a grant later resumes it there)
    // and closes the stand-by window.
    std::function<void()> stopDataLoad;

    // "Listen to Live Stream" enabled or disabled.
    std::function<void(bool enabled)> setLiveStreamEnabled;
    // Unticks "Listen to Live Stream" when it is ticked and ends the outside
    // stream player as the user's untick does (a refused station must not
    // keep hearing the live audio while the box says it is off).
    std::function<void()> untickLiveStream;
    std::function<void()> closeNotationWindow;
    std::function<void()> closeDvrViewer;
    std::function<void()> EnableCTLS;
    // The recordings list, "Add New" and "Edit Selected" of the records,
    // "Add Notation", and the recordings player frame.
    std::function<void(bool enabled)> setRecordingsListEnabled;
    std::function<void(bool enabled)> setRecordEditEnabled;
    std::function<void(bool enabled)> setAddNotationEnabled;
    std::function<void()> enablePlayerFrame;
    std::function<void()> ShowCurrentView;
    // "Refresh Main Log".
    std::function<void()> refreshMainLog;

    // The NOC view's tab button shown (the "ADMIN" button narrowed to make
    // room) or hidden (the "ADMIN" button widened over its place).
    std::function<void(bool shown)> showNocButton;
    // The reload button of the message panel reads "Reload the Full ADMIN
    // COMM Log File".
    std::function<void()> setAdminReloadCaption;
    // The "ADMIN" view button's click.
    std::function<void()> Command13_Click;
};

// Joining the server and the station's access: the connect dialog, the
// permission request, the access levels the operator grants and the server's
// later changes of them, refusals and the forced log-off. Made once beside
// the client; the protocol's dispatcher calls it for the messages it owns.
class ServerJoin : public QObject {
    Q_OBJECT
public:
    ServerJoin(Client& client, ServerLink& link, QObject* parent = nullptr);
    ~ServerJoin() override;

    Client& client() { return client_; }
    ServerLink& link() { return link_; }

    JoinHooks hooks;

    // Level 1 was applied and no grant has followed yet.
    bool WasDenied = false;
    // The version handshake failed and the client is ending.
    bool ExitRequested = false;

    // "DATAREQ" 200 ms after the connect dialog closed with the link up.
    VbTimer ReqDatTim{200};
    // Refreshes the Main Log 2000 ms after a grant that follows a denial.
    VbTimer WasDeniedTIM{2000};

    // The dialog and the permission window, made on first use.
    ConnectFormNEW& connectForm();
    FrmReqPerm& permissionWindow();
    // Null until made.
    ConnectFormNEW* connectFormIfMade() const;
    FrmReqPerm* permissionWindowIfMade() const;

    // Opens the connect dialog modally.
    void showConnectDialog();
    // Opens the permission request modally.
    void showPermissionWindow();
    // Closes either window when it is loaded.
    void closeConnectForm();
    void closePermissionWindow();

    // Messages of the server.
    void Redirect(int port);
    void ApplyAccessLevel(bool showMessage);
    void KILLDENIED();
    void OLDVER();
    void TERMINATE();
    void openNocView();
    void closeNocView();

    void ReqDatTim_Timer();
    void WasDeniedTIM_Timer();

    // The link went down while the permission window waits for the
    // operator: the user is told as the link watchdog tells it, and the
    // connect dialog is where the join starts again.
    void permissionWaitLinkLost();
    // The first answer's version handshake is waiting: a link lost now is
    // that wait's to report.
    bool handshaking() const { return handshaking_; }

private:
    void firstApplication(int level);
    void grantAfterDenial();
    void setSeventeenMenus(bool enabled);
    void maximiseMain();
    void versionHandshakeFailed();
    void handshakeLinkLost();
    void stopTimers();

    Client& client_;
    ServerLink& link_;
    QPointer<ConnectFormNEW> form_;
    QPointer<FrmReqPerm> perm_;
    bool handshaking_ = false;
};

} // namespace qev
