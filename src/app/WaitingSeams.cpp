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
        // src/audio (recordings, live stream, voice chat)
        {"client.closing.hooks.closeServerVoiceChat", "src/audio"},
        {"client.closing.stationChat", "src/audio"},
        {"protocol.dispatcher.handlers.disableFile1", "src/audio"},
        {"features.hooks.CloseVC", "src/audio"},
        {"features.hooks.SetRemoteTx", "src/audio"},
        {"features.hooks.SetRemoteRx", "src/audio"},
        {"features.hooks.StartVC", "src/audio"},
        {"features.hooks.WaitingFORM_Denied", "src/audio"},
        {"features.hooks.unloadWaitingFORM", "src/audio"},
        {"features.hooks.QevQevDataArrival", "src/audio"},
        {"hooks.showDebugWindow", "src/audio"},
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
