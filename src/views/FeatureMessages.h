#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace qev {

class Client;
class LogRequests;
class MainViews;
class RichTextBox;
class ServerProtocol;
class UpdateNotices;

// State of the features the server's messages reach. The handlers here write
// it as the server reports; the features that own it (the record windows,
// the voice chat with the operator, the alert and conversation windows, the
// attachment window) read it, and set the flags that say whether their
// windows are open.
struct FeatureState {
    // The records' edit lock as the server sees it: another station holds
    // it, and the user name that came with the last "IsEditing".
    bool RecordsLocked = false;
    QString EditingUser;
    // Tick count of the records' UnLockEditTIM; preset to 2 so that one tick
    // releases the lock.
    int ClearEditCNT = 0;
    // A record entry window is open; this station saves and uploads its records.
    bool DataEnterFormOpen = false;
    bool SavingRecords = false;

    // The voice chat with the server operator.
    struct VoiceChat {
        // Its engine runs.
        bool wOPEN = false;
        // Its engine is being started: the server's close, which would
        // close a chat that is up, stops the start instead.
        bool starting = false;
        // The server records, so no chat may start.
        bool RecordingOn = false;
    } VC;
    // The small window that waits for the operator's answer is loaded.
    bool WaitingForVC = false;

    // The text the general alert window shows.
    QString GeneralAlertText;

    // The attachment window and the text conversation viewer are open.
    bool AttachFormOpen = false;
    bool TextConvViewerOpen = false;
};

// The windows and timers of later features that the server's messages drive.
// Each feature fills its own hooks; an empty hook does nothing (and a query
// answers "not playing").
struct FeatureHooks {
    // Records: the list refresh `interval` ms from now (GetUpdatedRecordsTIM),
    // the lock release (UnLockEditTIM, ClearEditCNT already preset), and the
    // answer that this station does not edit (RepYesEditTIM).
    std::function<void(int intervalMs)> GetUpdatedRecordsTIM;
    std::function<void()> UnLockEditTIM;
    std::function<void()> RepYesEditTIM;

    // The voice chat with the server operator: its engine's operations, and
    // the window that waits for the operator's answer.
    std::function<void()> CloseVC;
    std::function<void()> SetRemoteTx;
    std::function<void()> SetRemoteRx;
    std::function<void()> StartVC;
    std::function<void()> StartAcceptedVC;
    std::function<void()> WaitingFORM_Denied;
    std::function<void()> unloadWaitingFORM;
    // The station-to-station chat relay, the whole "qevqevcom" message.
    std::function<void(const QByteArray& message)> QevQevDataArrival;
    // The recordings player's state: 0 stopped, 1 paused, 2 playing.
    std::function<int()> playerStatus;

    // Alerts: the windows shown; the general one shows GeneralAlertText.
    std::function<void()> showEmergencyAlert;
    std::function<void()> showGeneralAlert;

    // The open text conversation viewer: one conversation record (fields
    // separated by byte 254), and the reload of every conversation.
    std::function<void(const QByteArray& record)> InsertText;
    std::function<void()> ReUpAll;

    // The attachment window: its list refresh (UpdateTIM) and, after a stored
    // attachment, the list upload (ATUDTIM).
    std::function<void()> AttachUpdateTIM;
    std::function<void()> ATUDTIM;

    // Another station changed a notation's hot key: the whole "ADDCHANGEHK" message.
    std::function<void(const QByteArray& message)> NETACHK;

    // A sticky note for this NOC station, its text as received.
    std::function<void(const QByteArray& text)> ShowStickyPopup;
};

// The handlers of the server's feature messages: the live ADMIN COMM, NOC and
// NPP updates, the records' edit lock, the voice chat with the operator, the
// alerts, the text conversations, the intel upload files, the attachment and
// recordings lists and the sticky notes. The constructor fills the
// dispatcher's slots for them (the Main Log's live update and the deadline
// and proof of life are filled by their own owners).
class FeatureMessages : public QObject {
    Q_OBJECT
public:
    FeatureMessages(Client& client, ServerProtocol& protocol, MainViews& views, LogRequests& logs,
                    UpdateNotices& notices, QObject* parent = nullptr);
    ~FeatureMessages() override;

    FeatureState state;
    FeatureHooks hooks;

    // The text in front of a live log update glued behind a short message,
    // or the first 50 bytes when there is none.
    static QByteArray CutAtLGUP(const QByteArray& text);

    // Plays the alert sound unless the recordings player plays, and only
    // while "Audible Alert" is ticked.
    void playAlertWhenAllowed();
    void PlayTextSound();

    // One handler per message kind, each taking the whole message.
    void ADDUP(const QByteArray& message);
    void NOCUP(const QByteArray& message);
    void NPPUP(const QByteArray& message);
    void NPPDone(const QByteArray& message);
    void ClearLogScreen(const QByteArray& message);
    void ClearNPPScreen(const QByteArray& message);
    void IsEditing(const QByteArray& message);
    void NEALL(const QByteArray& message);
    void OKEALL(const QByteArray& message);
    void AREEDITING(const QByteArray& message);
    void RHBU(const QByteArray& message);
    void VCClosedUp(const QByteArray& message);
    void SSTxing(const QByteArray& message);
    void SSRxing(const QByteArray& message);
    void RecordingSTAT(const QByteArray& message);
    void VCDenied(const QByteArray& message);
    void VCACCEPTED(const QByteArray& message);
    void StartVoiceChat(const QByteArray& message);
    void EATRR(const QByteArray& message);
    void EACCC(const QByteArray& message);
    void TEXTUPDATE(const QByteArray& message);
    void TEXT_RE_UP_ALL(const QByteArray& message);
    void NewIUF(const QByteArray& message);
    void SyncNAME(const QByteArray& message);
    void AttachmentUpdate(const QByteArray& message);
    void AttachmentSaved(const QByteArray& message);
    void REFLST(const QByteArray& message);
    void SNOCUP(const QByteArray& message);

private:
    // The RTF of the message from `from` on (after its keyword).
    void appendToMessageLog(RichTextBox* box, const QByteArray& message, qsizetype from);
    void clearForReload(RichTextBox* box, const QByteArray& message);
    void textConversationNews();

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    LogRequests& logs_;
    UpdateNotices& notices_;
};

} // namespace qev
