#pragma once

#include "platform/VbTimer.h"

#include <QByteArray>
#include <QObject>

#include <functional>

namespace qev {

class Client;
class ServerProtocol;
struct JoinHooks;

// What the data load reads of features that are not the protocol's. An empty
// hook counts as false.
struct DataLoadHooks {
    // The event uses proof of life: the global parameters' UsePOL is "1".
    std::function<bool()> usesProofOfLife;
    // The UDP repeater is running (its UDPREP_Running flag).
    std::function<bool()> repeaterRunning;
    // When `useRepeater` is set and the repeater does not run: starts it and
    // its service with the server's address. True when the service start was
    // made.
    std::function<bool(bool useRepeater)> startRepeater;
    // The load has ended with every reply in: work owed to the server since
    // an earlier link (an attachment entry to take back) may go now.
    std::function<void()> completed;
};

// The start-up data load. Once the station is granted access, a timer walks
// the event's requests one per tick (global parameters, members, proof of
// life, hot keys, person types, master records, case number), starts the UDP
// repeater when the server asked for it, asks for the deadline and the Main
// Log, then for the text conversation colours and the intel upload folder
// sync, waits for "SyncComplete" and checks that every reply has been marked
// in LoadParms. A missing reply is asked for again; the eleventh failed check
// ends the client with "Load Error".
//
// The state (0 to 9, 11, 12, 13) is the shell's GlobParmsTimInteger; it is
// never reset, so a start after a denial goes on from where the load stands:
// 0 for a station denied from the first answer, 11 after a completed load.
//
// A load whose link is gone, or whose station is denied, stops where it
// stands and closes the stand-by window: it asks nothing more and waits for
// no answer that cannot come.
class DataLoad : public QObject {
    Q_OBJECT
public:
    DataLoad(Client& client, ServerProtocol& protocol, QObject* parent = nullptr);
    ~DataLoad() override;

    DataLoadHooks hooks;

    // Drives the load; disabled until access is granted. Each state sets the
    // interval of the next tick.
    VbTimer GetGlobalParmsTIM{1900};
    // Failed completion checks; cleared by a tick in state 0.
    int LEC = 0;
    // Ticks spent waiting for "SyncComplete" while no transfer arrived.
    int InUpSyncTicks = 0;

    // Fills the join side's hook that starts (or resumes) the load.
    void attach(JoinHooks& join);

    // Enables the timer: the first load starts in state 0 after 1900 ms; a
    // later start goes on with the state and interval the timer holds.
    void start();
    // Stops the load where it stands and closes the stand-by window. A step
    // under way when it comes sends nothing more and arms no further tick.
    void stop();
    bool running() const { return GetGlobalParmsTIM.enabled(); }

    // One step of the load.
    void GetGlobalParmsTIM_Timer();
    // The completion check, run from state 13: true when the load may end.
    // Re-asks the first missing reply and returns false otherwise.
    bool ClearToEnd();

private:
    void restartTimer(int intervalMs);
    bool send(const QByteArray& keyword, bool logged);
    void log(const QByteArray& record);
    void logFramed(const QByteArray& text);
    void logFramedNote(const QByteArray& note);
    void completed();
    void failed();
    void syncTimedOut();

    // The link the load asks on is up: the station counts as connected and
    // the socket is.
    bool linkUp() const;
    void closeStandBy();

    Client& client_;
    ServerProtocol& protocol_;
    JoinHooks* join_ = nullptr;
    // Counts the stops: a step that let events run goes on only while it is
    // the same as when the step began.
    int stops_ = 0;
};

} // namespace qev
