#include "app/RecordsWiring.h"

#include "app/Station.h"

namespace qev {

void wireRecords(Station& station)
{
    PersonRecords& records = station.records;
    BulkContents& contents = station.bulkContents;
    contents.hooks.LoadCATyps = [&records] { return records.LoadCATyps(); };
    // A record file that cannot be loaded whole is a damaged transfer, like
    // one that did not add up to its announced length.
    contents.hooks.ReloadRecordFile = [&records, &contents] {
        if (!records.ReloadRecordFile())
            contents.flags.RecDataCorrupt = true;
    };
    contents.hooks.MasterRecordLoad = [&records](const QString& folder) { return records.MasterRecordLoad(folder); };
    station.views.hooks.setRecordPath = [&records](const QString& path) { records.IncidentRecs.RecordPath = path; };
}

} // namespace qev
