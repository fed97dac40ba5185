#pragma once

#include "platform/MessageBox.h"
#include "platform/VbTimer.h"
#include "platform/WaitScope.h"
#include "protocol/OpenRequests.h"
#include "protocol/SendFile.h"
#include "shell/ServerLink.h"
#include "team/ATTSaveForm.h"
#include "team/AttCopySave.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"
#include "team/AttachmentList.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qev {

class Client;
class FileDialogs;
class ShellOpener;
class ServerProtocol;

// What the attachments need of the features around them, filled where the
// station is put together.
struct AttachmentSeams {
    // The attachments asked for with "REQATT" whose files are still to
    // come: each transfer is stored under the name it answers.
    OpenRequests<QByteArray>* requestedFiles = nullptr;
    // The attachment window opened (true) or closed: the server's live list
    // updates reach it only while it is open.
    std::function<void(bool open)> formOpen;
    // A record save runs. Its uploads wait for the same acknowledgements
    // ("GotFILE", "BADCRC") that an attachment's upload waits for and
    // clears, so no add starts while it runs.
    std::function<bool()> recordSaveRunning;
};

// The event's attachments: the list and its file ATCH.lst, the list and file
// requests, opening an attachment, the attachment window, and adding a file
// to the event (description, copy, framed upload, list upload).
//
// Requests wait for their answer while other events run. The list and file
// answers share one flag, so only one request is outstanding at a time: a
// live update that comes meanwhile waits its turn, and a user action that
// would start a second request is refused with a beep. Only one add runs at
// a time.
class AttachmentFeature : public QObject {
    Q_OBJECT
public:
    // Files above this cannot be attached.
    static constexpr qint64 kMaxFileSize = 310'000'000;

    AttachmentFeature(Client& client, ServerProtocol& protocol, ShellOpener& opener, FileDialogs& dialogs,
                      AttachmentSeams seams, QObject* parent = nullptr);
    ~AttachmentFeature() override;

    AttachmentTable list;

    // The end of an add (100 ms after "AttachmentSaved"); one shot, and again
    // every 100 ms while another upload holds the link.
    VbTimer ATUDTIM{100};

    // "AttachmentUpdate": arms the open window's live update (nothing when no
    // window is open).
    void armUpdate();

    // Skip the next live update: this station's own add caused it.
    bool SkipAttachUpdate = false;

    // State of an add in progress.
    QString AttachSrcPath;
    QString AttachOrigName;
    QString AttachNewName;
    QString AttachDescText;
    bool AttachDescOpen = false;
    QString AttachCopyPath;
    bool AttachCopyFailed = false;
    QString AttachExt;
    QString XferMessage;
    std::int32_t CopyErrNumber = 0;

    // The path of an attachment in the work folder.
    QString attachmentPath(const QString& name) const;

    // Reads ATCH.lst into the list (the "ENDLST" transfer has been stored).
    void LoadAttachmentList();
    void SaveAttachmentList();

    // "REQLAT" and its 3000 ms wait; true when the list arrived. The table is
    // erased first. `timeoutBox` shows the list request's failure box.
    bool RequestAttachList(bool timeoutBox = true);

    // The menu item: the list from the server, then the window.
    void mnuAttach_Click();

    // Fetches the attachment unless the station has it ("REQATT", waiting
    // fetchWaitMs). A fetch for a window (`owner`) that closes meanwhile
    // reports nothing; one whose file's transfer was given up on its way
    // stops waiting at once.
    bool FetchIfMissing(const QString& name, const QObject* owner = nullptr);
    int fetchWaitMs = 8000;
    // Opens a file with the program the desktop associates with it.
    void ExamineAttachment(const QString& path);
    // Fetch and open, for the window and the Main Log's attachment links.
    // For a window (`owner`) that closes during the fetch nothing is opened.
    void openAttachment(const QString& name, const QObject* owner = nullptr);
    // "Examine Attachment" with the selected row's file name (none selected:
    // nothing).
    void examineRow(const std::optional<QString>& name);

    // Adding: the file dialog, a dropped file, and the sequence both run.
    void AddAttach_Click();
    void GotADrop(const QString& path);
    void AddAttachmentFile(const QString& path);
    // The upload, run by the upload box once it shows.
    void SendATT();
    // An add runs, or its list upload still waits for the link.
    bool adding() const { return adding_ || listUploadDue_; }

    // The way out while an add runs: its windows close without asking, a
    // body under way stops at a block's edge with "ENDKIL" and the entry
    // reserved for it is taken back while the link is still up; an add whose
    // whole file has gone runs to its end. The user is told what was not
    // added. False when no add runs; otherwise `resume` is called once the
    // add has ended.
    bool holdWayOut(std::function<void()> resume);

    // An entry an add reserved in the server's list for a body that never
    // finished (its link ended, the station ended, or the take-back failed)
    // comes off the list: the station's join has ended, or an add is about
    // to number its file. The entry owed is kept in the station's own folder
    // across the program's end, so a later start takes it back too. True
    // when nothing is owed any more.
    bool takeBackOwedEntry();
    // Where the owed entry is kept: the event's case number, the entry's
    // file name and its description, a line each.
    QString owedEntryPath() const;

    // The way out: closes the named window ("AttachFORM", "AttachDESC",
    // "AttCopySave", "ATTSaveForm") and ends an add in progress without
    // asking anything more.
    void unloadWindow(const QString& name);

    // The windows while they are loaded (null otherwise, also while one that
    // closed during a wait waits to be deleted).
    AttachFORM* attachForm() const { return liveWindow(form_); }
    AttachDESC* descriptionDialog() const { return liveWindow(desc_); }

    // Editing access was withdrawn: the add ends at its next step; an open
    // description dialog stays, frozen, with its text to copy.
    QString withdrawEditing();
    // What the user is told of an add whose file the server holds.
    QString storedLine() const;
    AttCopySave* copyBox() const { return copyBox_; }
    ATTSaveForm* uploadBox() const { return uploadBox_; }

    // Copies `source` to `target` in blocks of 4000 bytes, letting events run
    // after each, reporting progress (value, maximum); false with
    // CopyErrNumber set when it fails. An empty source cannot be attached.
    bool CopyInBlocks(const QString& source, const QString& target,
                      const std::function<void(qint64 value, qint64 maximum)>& progress);

private:
    friend class AttachFORM;

    void FillAttachList();
    void UpdateTIM_Timer();
    void ATUDTIM_Timer();
    void KillUploadAndRefresh(bool killSent = false);
    AnswerWait requestList();
    void windowClosed(AttachFORM& form);
    void CloseUploadBoxes();
    bool beginRequest();
    void runCopy();
    int accessLevel() const;
    void processError(int number, const QString& text);
    bool linkBusy() const;
    bool recordSaveRunning() const;
    void dropLocalCopy();
    // The list as the server holds it now, for the add under way.
    bool readListAgain();
    // Every list upload: a change made on the server's latest list goes up
    // and is read back. `make` changes the list just read (`checkFailed`: the
    // list the round before put up did not hold) and saves it as ATCH.lst;
    // `holds` checks the list read back; `stopped` ends the work. A list
    // announced after the one the change was made on means it is out of
    // date: it is read again first. Once up, the change must show in the
    // list read back, and no other list may have been stored between the read
    // and this one (this one replaced it, and what it added): otherwise
    // another round, up to four, or the user is told (`placesAgain`).
    enum class Change { Made, Nothing, Failed };
    struct ListChange {
        std::function<Change(bool checkFailed)> make;
        std::function<bool()> holds;
        std::function<bool()> stopped;
        // Taking back this station's own reservation puts back what the
        // server held before the add: it is no new editing work.
        SimpleUpload::Work work = SimpleUpload::Work::New;
        // A list stored between the read and this one, which replaced it,
        // may hold the number this change placed: it is placed again. Other
        // changes tell the user that the other list's entries may be missing.
        bool placesAgain = false;
    };
    enum class ListPut { Put, ListFailed, LinkBusy, Stopped };
    ListPut putList(const ListChange& change, bool readFirst);
    // Before the body goes, the add's entry goes into the server's list
    // under a number no other entry holds, so an add at another station
    // meanwhile, however short, numbers its file after this one.
    ListPut reserveNumber();
    // Puts the add's entry at the end of the list just read, under the first
    // number past the list's count that no entry names and that is not
    // `avoid`; the local copy takes the name with it. Returns the number, 0
    // when none could be taken.
    int placeOwnEntry(int avoid);
    bool isOwnEntry(const AttachmentRec& entry) const;
    // Takes the add's entry out of the list wherever it stands; true when
    // it was there.
    bool dropOwnEntries();
    // The add's entry is the only one under its name.
    bool ownEntryListedAlone() const;
    bool ownEntryListed() const;
    // The list read last holds an entry that `before` does not.
    bool addsEntries(const AttachmentTable& before) const;
    // ATCH.lst up as "LST" once no other upload holds the link; not when
    // `stale` says by then that the list it holds is out of date.
    enum class ListUpload { Sent, Stale, LinkBusy, Failed };
    ListUpload uploadList(const std::function<bool()>& stale, SimpleUpload::Work work = SimpleUpload::Work::New);
    // The add ended without its file on the server: its entry comes off the
    // server's list again, from the list the station just read.
    void withdrawReservation(bool readFirst = false);
    // The same, reading the list first.
    void abandonReservation();
    // The entry owed (this add's, or one kept from an earlier add or an
    // earlier run) comes off the server's list; true when nothing is owed.
    bool takeBack(bool readFirst);
    // The add's entry into the list just read, unless it is listed.
    // NameTaken: the list names another file under this add's name.
    enum class Merge { Merged, ListFull, NameTaken };
    Merge mergeOwnEntry();

    Client& client_;
    ServerProtocol& protocol_;
    ShellOpener& opener_;
    FileDialogs& dialogs_;
    AttachmentSeams seams_;
    QPointer<AttachFORM> form_;
    QPointer<AttachDESC> desc_;
    QPointer<AttCopySave> copyBox_;
    QPointer<ATTSaveForm> uploadBox_;
    bool requesting_ = false;
    // "AttachmentUpdate" notices armed since the live update last ran.
    int noticesWaiting_ = 0;
    // Every notice heard, how many had come when the last list arrived, and
    // when the list the add under way read last arrived: the server
    // announces each list that goes up to every station in the order it
    // stores them, so one heard since is a list the add has not seen
    // (another station's or this station's own).
    int noticesHeard_ = 0;
    int heardAtListAnswer_ = 0;
    int heardAtList_ = 0;
    // The add's entry as it goes into the list.
    AttachmentRec ownEntry_;
    bool adding_ = false;
    bool unloading_ = false;
    // The server confirmed this station's attachment; its list has not gone up yet.
    bool listUploadDue_ = false;
    // That list is going up now.
    bool listPutting_ = false;
    // The server confirmed the upload of the add under way: its local copy stays.
    bool uploadConfirmed_ = false;
    // The server's list may name this add's entry while its file is not there.
    bool reserved_ = false;
    // Editing access was withdrawn after the add's whole file had gone: the
    // add tells the user once the server has answered.
    bool withdrawnAfterBody_ = false;
    // The add got as far as its description: a way out that stops it tells
    // the user.
    bool described_ = false;
    // The way out waits for the add's end (holdWayOut).
    std::function<void()> wayOutResume_;
    // The add has ended: a way out that waited for it tells the user what
    // was not added and goes on.
    void wayOutMayGoOn();
    // The reserved entry as owed, kept on disk until it is taken back or
    // its file is confirmed.
    void keepOwed();
    void dropOwed();
    // Reads back what keepOwed() kept for this event: the entry, or none.
    std::optional<AttachmentRec> readOwed() const;
};

} // namespace qev
