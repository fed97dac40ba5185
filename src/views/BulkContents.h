#pragma once

#include "platform/VbTimer.h"
#include "protocol/FileWriters.h"
#include "protocol/OpenRequests.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qev {

class Client;
class GlobalParameters;
class LogRequests;
class MainViews;
class ServerProtocol;
struct BulkContent;

// What the features that own the received files do once a file is stored,
// and what the recording fetch asks of the player. Each subsystem fills its
// own; an empty hook does nothing. Empty answering hooks: LoadCATyps counts
// as a success, MasterRecordLoad and WaveLoaded as false.
struct BulkContentsHooks {
    // Team roster and attachments.
    std::function<void()> LoadAttachmentList;      // after "ATCH.lst"
    std::function<void()> ReloadMemberData;        // after "MemberData.dat"
    std::function<void()> reloadRoleAssignments;   // after "Tasgn.dat" (its 13 lines)
    // A new intel upload file the server announced has been stored: the
    // notice panel with the name, the blinking "New Intel Upload" button.
    std::function<void(const QByteArray& InUpFileName)> newIntelUploadNotice;
    // The intel upload log was stored at `path`; the log window reloads it
    // when it is open.
    std::function<void(const QString& path)> intelUploadLogStored;

    // Person records. LoadCATyps answers whether the person types could be
    // read (false beeps); MasterRecordLoad loads "MasterREC.rmq" from the
    // folder it is given and answers whether it could.
    std::function<bool()> LoadCATyps;
    std::function<void()> ReloadRecordFile;
    std::function<bool(const QString& folder)> MasterRecordLoad;

    // Hot keys: "HOT.dat" was written (true: reload the names from it) or
    // could not be (false: fall back to the built-in names).
    std::function<void(bool written)> hotKeysStored;

    // Text conversations.
    std::function<void()> LoadTxTCol;
    std::function<void()> LoadUpTextFiles;
    // Rich text for conversation pane 0 to 3 (replaces the pane whole).
    std::function<void(int pane, const QByteArray& rtf)> conversationPane;

    // Recordings: the list file "FL.Tmp" was stored (50 ms later); the
    // decoder started on a stored recording; the player's state and seek.
    std::function<void()> LoadRecordingsList;
    std::function<void(const QString& path)> ConvertMP3;
    std::function<bool()> WaveLoaded;
    std::function<void(qint64 positionMs)> setPlayerPosition;
};

// How long after a recording was asked for it may begin to arrive before the
// request is given up and the link watchdog runs again.
inline constexpr std::chrono::seconds kRecordingAnswerStartsWithin{30};

// A master record photo asked for with "REQMPF": the name it is stored under
// in the master record folder, and the wait of the window that shows it,
// which learns there whether it was stored. A photo whose wait has ended
// (given up, or its window closed) is shown by nobody and stored nowhere.
struct RequestedMasterPhoto {
    QByteArray MasterPhotoName;
    std::weak_ptr<std::optional<bool>> acquired;
};

// Flags the requesting windows clear before a request and wait for, and the
// names of the files they asked for, each answer stored under its own.
struct BulkContentsFlags {
    // The requests' limits count on `clock` (null: the steady clock).
    explicit BulkContentsFlags(const AnswerClock* clock = nullptr);

    bool StationListIn = false;
    bool SBDataReceived = false;
    bool RecPicArrived = false;
    bool RecPicSaveFailed = false;
    // LRecS.MasterPhotoAcquired: the result of storing a master record photo.
    bool MasterPhotoAcquired = false;
    bool MRLoaded = false;
    // Master record files that have arrived, loaded or not: a request for
    // one waits for this to move, not for any transfer to end.
    int MasterFilesArrived = 0;
    // The last record or master record file did not add up to the announced
    // length.
    bool RecDataCorrupt = false;

    // The attachments asked for with "REQATT", the record photos with
    // "REQPICT", the files of conversation links with "GETTXTPIC@", the
    // master record photos with "REQMPF" and the recordings with "REQMP3"
    // (by the name the recordings list gave when it was asked), whose
    // answers are still to come.
    OpenRequests<QByteArray> attachmentRequests;
    OpenRequests<QByteArray> photoRequests;
    OpenRequests<QByteArray> textLinkRequests;
    OpenRequests<RequestedMasterPhoto> masterPhotoRequests;
    OpenRequests<QByteArray> recordingRequests;
    // Seconds into its recording of the notation the user came from; the
    // recording's arrival seeks 10 s before it and sets it back to 0.
    int NoteAudioOffset = 0;
};

// The content steps of completed bulk transfers: for each end code the file
// it stores, the view or owner it hands the payload to, the flags the
// waiting windows get, the data load's LoadParms mark, the debug line and
// whether ReqPending is cleared. The four log views' codes stay with
// LogRequests; codes nobody takes are dropped.
class BulkContents : public QObject {
    Q_OBJECT
public:
    BulkContents(Client& client, ServerProtocol& protocol, MainViews& views, LogRequests& logs,
                 GlobalParameters& globals, QObject* parent = nullptr);
    ~BulkContents() override;

    // Takes the receiver's hand-over; the codes this does not handle go on to
    // whoever had it before (attach after LogRequests, or before: either way
    // every code reaches its step once).
    void attach();

    BulkContentsHooks hooks;
    BulkContentsFlags flags;
    FileWriters writers;

    // Fills the recordings list from "FL.Tmp" (one shot).
    VbTimer LVmp3TIM{50};

    // The content step of one completed transfer; false for codes that are
    // not this object's.
    bool takeContent(const BulkContent& content);

private:
    bool recordContent(const BulkContent& content);
    void recordPhoto(const BulkContent& content);
    void intelUpload(const BulkContent& content);
    void recordingsList(const BulkContent& content);
    void recording(const BulkContent& content);
    void recordFiles(const BulkContent& content);
    void finish(const BulkContent& content, int loadParm, const char* note);
    template <typename Visit>
    void eachRequestKind(Visit&& visit);
    void setBusy(bool busy);

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    LogRequests& logs_;
    GlobalParameters& globals_;
    bool attached_ = false;
    bool busy_ = false;
};

} // namespace qev
