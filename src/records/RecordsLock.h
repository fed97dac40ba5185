#pragma once

#include "platform/VbTimer.h"

#include <QObject>

#include <functional>

namespace qev {

class Client;
class MainViews;
class ServerProtocol;
struct FeatureState;
struct RecordHandOver;

// This station's side of the station-wide edit lock of the event's records.
// The server keeps the lock; the station asks for it ("NOEDIT") before a
// record form opens, keeps it alive while one is loaded, gives it back
// ("OKEDIT") after the last one closed, and answers the server's checks. The
// other stations' lock (RecordsLocked, EditingUser) is the dispatcher's, in
// FeatureState. Every lock word goes out without a request id; a word sent
// while the link is down is dropped, and the timers send it again.
class RecordsLock : public QObject {
    Q_OBJECT
public:
    RecordsLock(Client& client, ServerProtocol& protocol, MainViews& views, FeatureState& features,
                RecordHandOver& handOver, QObject* parent = nullptr);

    // The release run: every 500 ms, stopping on the tick on which
    // ClearEditCNT passes 2 (three ticks from 0, one from 2).
    VbTimer UnLockEditTIM{500};
    // A second release run 3000 ms after the editor closed.
    VbTimer LongReleaseTIM{3000};
    // The keep-alive while a record form is loaded.
    VbTimer UnLockTIM{3000};
    // "NEWAREEDITING" 100 ms after the Records view opens or the first access.
    VbTimer CheckEditStatusTIM{100};
    // After "Refresh List": waits for the list, then sends "QuickCheck".
    VbTimer QCTIM{850};
    // 30 ms after another station's "AREEDITING": asks for the proof of life.
    VbTimer RepYesEditTIM{30};

    // The event uses proof of life (GlobalP.UsePOL is "1").
    std::function<bool()> usesProofOfLife;
    // A release finds a record reserved for a new person that no editor
    // took: gives the number back.
    std::function<void()> abandonReservation;

    // "NOEDIT", with or without its debug line. Asking for the lock or
    // keeping it is editing work: it stops when editing access is withdrawn.
    void sendNoEdit();
    void sendNoEditLogged();
    // A record form or the road to one holds the lock: should editing
    // access be withdrawn, the forms stop and the lock goes back.
    void holdForEditing();
    // Closes or freezes the record forms and the road to them (filled by the
    // station); returns what to tell the user.
    std::function<QString()> stopForms;
    // Gives the lock back at once ("OKEDIT", again on the release ticks),
    // with the keep-alive stopped and a reserved record given back.
    void giveBack();
    // Starts a release run (a running one goes on as it is).
    void startRelease();

    void releaseTick();
    void keepAliveTick();
    void quickCheckTick();

private:
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    FeatureState& features_;
    RecordHandOver& handOver_;
    // The writer's number of the last keep-alive sent.
    quint64 keepAliveNumber_ = 0;
};

} // namespace qev
