#pragma once

#include "platform/VbTimer.h"
#include "records/RecordTable.h"

#include <QObject>

#include <map>
#include <utility>
#include <vector>

class QTreeWidgetItem;

namespace qev {

class Client;
class MainViews;
class PersonRecords;
class ServerProtocol;
struct BulkContentsFlags;
struct GlobalParms;

// The Records view's list `LV1`: one row per person of the event, rebuilt
// from the record table; its refresh from the server ("REQREC") and the
// retries after a changed or damaged file; the entry points that view a
// record, edit one or add a person; its pop-up menu and keys.
class RecordsList : public QObject {
    Q_OBJECT
public:
    RecordsList(PersonRecords& records, Client& client, ServerProtocol& protocol, MainViews& views,
                BulkContentsFlags& flags, const GlobalParms& globals, QObject* parent = nullptr);

    // Another station changed the records: a refresh after a random delay
    // that the dispatcher sets before each use.
    VbTimer GetUpdatedRecordsTIM{100};
    // Asks again 2 s after a rebuild that found a damaged transfer, at most
    // MaxDamagedRetries times in a row.
    VbTimer LV1TIM{2000};
    static constexpr int MaxDamagedRetries = 3;

    // For list row n (from 1, in the order of the rebuild): person type and
    // record number. Row 0 is never used.
    std::vector<std::pair<int, int>> RecListMap;

    // Rebuilds the list and RecListMap from the record table.
    void UpdateListCTL();
    // The server's record file was loaded: rebuilds the list. A file that
    // came short on the way may come whole when asked again; one that came
    // whole is never asked for again by the list itself.
    void reloaded(bool damagedOnTheWay);
    // "Refresh List".
    void Command20_Click();
    // The server says another station changed the records ("RHBU"): the
    // list refreshes `intervalMs` from now, or as soon after as it can run.
    void changedElsewhere(int intervalMs);
    // A change the server told of is not in the record table yet: no record
    // file asked for since has arrived whole.
    bool behindServer() const { return loadedUpTo_ < changesHeard_; }
    // The same for the master table: a save elsewhere changes both files.
    bool masterBehindServer() const { return masterLoadedUpTo_ < changesHeard_; }
    // Asks the server for the record file without touching the list, for a
    // save that must not upload a table older than the last change.
    void askForRecords();
    // Asks the server for the master record file.
    void askForMaster();
    // A master record file arrived and was loaded, whole or not.
    void masterReloaded(bool loaded);
    // Changes told of by the server since the program started.
    int changesHeard() const { return changesHeard_; }
    // This station stored `file` as the server's record file; the server
    // tells of it as of any other ("RHBU").
    void ownFileStored(const RecordTable& file);
    // The notices of record files other stations stored, as far as this
    // station's own are counted already.
    int othersNotices() const { return noticesHeard_ - ownFilesStored_; }
    // The record table as last read is the file this station stored last.
    bool holdsOwnFileStoredLast() const;
    // The station's local copy of event photo `name` is as the server held
    // it now; it stays so until another station stores a record file, which
    // may bring another picture under the same name, or until the link it
    // came over ends: notices sent while the station was away never reach
    // it. A copy kept from before counts as the server's until then.
    void photoCopyCurrent(const QByteArray& name);
    bool photoCopyStillCurrent(const QByteArray& name) const;
    // Record files that arrived, whole or not, since the program started.
    int recordFilesArrived() const { return recordFilesArrived_; }
    // The station cannot tell what the server now holds (its own upload went
    // out, and no answer came): it counts as a change told of, so the list
    // and the next save read the files again.
    void serverMayHaveChanged();
    // Empties every cell of the record table.
    void ClearRecordData();

    // "View Selected Record" and the list's double click.
    void Command18_Click();
    void LV1_DblClick();

    // The type and record of the selected row; nothing selected gives (-1, -1).
    std::pair<int, int> selectedRecord() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void addRow(int type, int record);
    void showPopup(const QPoint& at);

    PersonRecords& records_;
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    BulkContentsFlags& flags_;
    const GlobalParms& globals_;
    // Whether asking again can mend the damage the last rebuild found, and
    // how often the list has asked again in a row.
    bool retryMayHelp_ = true;
    int damagedRetries_ = 0;
    // Changes told of by the server, and how many of them the record file
    // asked for last, and the one loaded last, follow.
    int changesHeard_ = 0;
    int requestedUpTo_ = 0;
    int loadedUpTo_ = 0;
    int masterRequestedUpTo_ = 0;
    int masterLoadedUpTo_ = 0;
    int recordFilesArrived_ = 0;
    // The notices the server sent, and this station's own stored files.
    int noticesHeard_ = 0;
    int ownFilesStored_ = 0;
    RecordTable lastStoredHere_;
    // The local photo copies known to be the server's: the links ended and
    // the other stations' notices heard when each was taken.
    struct PhotoCopy {
        int linksEnded = 0;
        int notices = 0;
    };
    std::map<QByteArray, PhotoCopy> photoCopies_;
    int linksEnded_ = 0;
    void owe(int intervalMs);
};

} // namespace qev
