#include "app/WaitingSeams.h"

namespace qev {

// Grouped by the subsystem each waits for. Fill a seam in that subsystem's
// wiring file in src/app, then delete its line here; the station's seam test
// fails while a filled seam is still listed, or an empty one is not.
std::span<const WaitingSeam> waitingSeams()
{
    static const WaitingSeam seams[] = {
        // src/records (person records)
        {"join.hooks.ClearRecordData", "src/records"},
        {"join.hooks.startEditStatusCheck", "src/records"},
        {"views.hooks.recordsEditCheckRunning", "src/records"},
        {"views.hooks.setRecordPath", "src/records"},
        {"views.hooks.refreshRecordsList", "src/records"},
        {"views.hooks.startEditStatusProbe", "src/records"},
        {"features.hooks.GetUpdatedRecordsTIM", "src/records"},
        {"features.hooks.UnLockEditTIM", "src/records"},
        {"features.hooks.RepYesEditTIM", "src/records"},
        {"bulkContents.hooks.LoadCATyps", "src/records"},
        {"bulkContents.hooks.ReloadRecordFile", "src/records"},
        {"bulkContents.hooks.MasterRecordLoad", "src/records"},
        {"protocol.upload.uploadEnded", "src/records"},
        {"hooks.clearEarlierRecords", "src/records"},
        {"hooks.holdsRecordsEditLock", "src/records"},
        {"client.closing.windowClosers[DataEntryForm]", "src/records"},
        {"client.closing.windowClosers[RCEV]", "src/records"},
        {"client.closing.windowClosers[RecView]", "src/records"},
        {"client.closing.windowClosers[SaveWarning]", "src/records"},
        {"client.closing.windowClosers[AddPersonTypeForm]", "src/records"},
        // src/team (team roster, attachments, intel uploads)
        {"bulkContents.hooks.ReloadMemberData", "src/team"},
        {"bulkContents.hooks.reloadRoleAssignments", "src/team"},
        {"bulkContents.hooks.newIntelUploadNotice", "src/team"},
        {"bulkContents.hooks.intelUploadLogStored", "src/team"},
        {"client.closing.windowClosers[MembersAssignments]", "src/team"},
        // src/audio (recordings)
        {"protocol.dispatcher.handlers.disableFile1", "src/audio"},
        // src/tools (sticky notes, conversations, alerts, DVR)
        {"client.hooks.LoadStickyNotes", "src/tools"},
        {"client.hooks.PopulateStickies", "src/tools"},
        {"features.hooks.ShowStickyPopup", "src/tools"},
        {"client.closing.windowClosers[NewWindow]", "src/tools"},
        {"client.closing.windowClosers[StickyEditor]", "src/tools"},
        {"client.closing.windowClosers[SNOrganizer]", "src/tools"},
        {"client.closing.windowClosers[ImportNotes]", "src/tools"},
        {"client.closing.windowClosers[NoteMOD]", "src/tools"},
    };
    return seams;
}

} // namespace qev
