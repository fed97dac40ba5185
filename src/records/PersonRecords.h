#pragma once

#include "records/AddPersonRoad.h"
#include "records/IncidentRecordFile.h"
#include "records/MasterRecordFile.h"
#include "records/PersonTypes.h"
#include "records/RecordHandOver.h"
#include "records/RecordsList.h"
#include "records/RecordsLock.h"

#include <QString>

#include <functional>

namespace qev {

class BulkContents;
class Client;
class FeatureMessages;
class GlobalParameters;
class MainViews;
class ServerProtocol;

// The record windows the Records view and the add window open. An empty hook
// opens nothing.
struct RecordWindowHooks {
    // The record editor, modeless, on the handed-over record.
    std::function<void()> showEditor;
    // Editing access was withdrawn: the open editor closes, or freezes with
    // its unsaved text; returns what to tell the user (empty: none open).
    std::function<QString()> withdrawEditor;
    // The record sheet of the selected record, modeless; and its close.
    std::function<void()> showRecordSheet;
    std::function<void()> closeRecordSheet;
    // The raw cell viewer, modeless.
    std::function<void()> showRecView;
    // The master record display of a row, modal.
    std::function<void(int row)> showMasterRecord;
};

// The person records of a station: the event's records and the master
// records with their stores, the person type names and the history of the
// person shown last, the Records view's list, the edit lock and the road to
// a new person, and what happens when the server's files arrive.
class PersonRecords {
public:
    PersonRecords(Client& client, ServerProtocol& protocol, MainViews& views, BulkContents& contents,
                  FeatureMessages& features, GlobalParameters& globals);
    ~PersonRecords();

    PersonRecords(const PersonRecords&) = delete;
    PersonRecords& operator=(const PersonRecords&) = delete;

    clsRecord IncidentRecs;
    MasterRecord_CLS MR;
    PersonTypes types;
    RecordHistory history;
    RecordHandOver handOver;
    RecordWindowHooks windows;

    RecordsLock lock;
    RecordsList list;
    AddPersonRoad road;

    // The server's record file was stored: loads it from where the writers
    // put it, behind the progress bar, takes type 0's name from it, rebuilds
    // the list and enables "Refresh List". False when the file could not be
    // loaded whole: the table then holds part of it and the list shows it
    // damaged; it is asked for again only when the transfer itself came short.
    bool ReloadRecordFile();
    // The person type list was stored: reads its names.
    bool LoadCATyps();
    // The master record file was stored in `folder`: loads it.
    bool MasterRecordLoad(const QString& folder);

private:
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    BulkContents& contents_;
};

} // namespace qev
