#pragma once

#include "records/IncidentRecordFile.h"
#include "records/MasterRecordFile.h"
#include "records/PersonTypes.h"

#include <QString>

#include <functional>

namespace qev {

class Client;
class MainViews;
class ServerProtocol;

// The person records of a station: the event's records and the master
// records with their stores, the person type names and the history of the
// person shown last, and what happens when the server's files arrive.
class PersonRecords {
public:
    PersonRecords(Client& client, ServerProtocol& protocol, MainViews& views);

    PersonRecords(const PersonRecords&) = delete;
    PersonRecords& operator=(const PersonRecords&) = delete;

    clsRecord IncidentRecs;
    MasterRecord_CLS MR;
    PersonTypes types;
    RecordHistory history;

    // Rebuilds the records list from the table (`UpdateListCTL`, the list's own).
    std::function<void()> UpdateListCTL;

    // The server's record file was stored: loads it behind the progress bar,
    // takes type 0's name from it, rebuilds the list and enables "Refresh
    // List". False when the file could not be loaded whole: the table then
    // holds part of it and counts as a damaged transfer.
    bool ReloadRecordFile();
    // The person type list was stored: reads its names.
    bool LoadCATyps();
    // The master record file was stored in `folder`: loads it.
    bool MasterRecordLoad(const QString& folder);

private:
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
};

} // namespace qev
