/*
 * Joins the person records to the station: the bulk transfers' loaders, the Records view's path
 * and lock timers, the server's feature timers and the join's clearing all call into the records.
 * Shared pointers captured by the lambdas keep the open record editor, the single analyzer window
 * and the record sheet opener, so several hooks reach the same window. The QPointer inside each
 * one goes null when its window is destroyed. The way out's closers and its save hold reach these
 * windows by name.
 */
#include "app/RecordsWiring.h"

#include "app/Station.h"
#include "platform/WaitScope.h"
#include "records/AddPersonTypeForm.h"
#include "records/DataEntryForm.h"
#include "records/MasterRecordDisplay.h"
#include "records/RecordAnalyzer.h"
#include "records/RecordSheetWindow.h"
#include "shell/MainWindow.h"

#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace qev {

void wireRecords(Station& station, Printers& printers, FileDialogs& dialogs)
{
    PersonRecords& records = station.records;
    BulkContents& contents = station.bulkContents;
    contents.hooks.LoadCATyps = [&records] { return records.LoadCATyps(); };
    contents.hooks.ReloadRecordFile = [&records] { records.ReloadRecordFile(); };
    contents.hooks.MasterRecordLoad = [&records](const QString& folder) { return records.MasterRecordLoad(folder); };

    ViewsHooks& views = station.views.hooks;
    views.setRecordPath = [&records](const QString& path) { records.IncidentRecs.RecordPath = path; };
    views.refreshRecordsList = [&records] { records.list.Command20_Click(); };
    // The edit check counts as running exactly while the lock's QCTIM is enabled.
    views.recordsEditCheckRunning = [&records] { return records.lock.QCTIM.enabled(); };
    views.startEditStatusProbe = [&records] { records.lock.CheckEditStatusTIM.setEnabled(true); };

    FeatureHooks& features = station.features.hooks;
    features.GetUpdatedRecordsTIM = [&records](int intervalMs) { records.list.changedElsewhere(intervalMs); };
    features.UnLockEditTIM = [&records] { records.lock.UnLockEditTIM.setEnabled(true); };
    features.RepYesEditTIM = [&records] { records.lock.RepYesEditTIM.setEnabled(true); };

    JoinHooks& join = station.join.hooks;
    join.ClearRecordData = [&records] { records.list.ClearRecordData(); };
    join.startEditStatusCheck = [&records] { records.lock.CheckEditStatusTIM.setEnabled(true); };
    // A new connection starts without the earlier event's persons (the file
    // trailer stays) and without this station's lock.
    station.hooks.clearEarlierRecords = [&records] {
        // Dropping EditLockHeld also makes the next edit-lock answer NOTEDIT, because
        // holdsRecordsEditLock reads this flag.
        records.IncidentRecs.RecordDATA.clearPersonTypes();
        records.handOver.EditLockHeld = false;
    };
    // The editor open now, if any.
    auto editor = std::make_shared<QPointer<DataEntryForm>>();
    // Each call makes a new editor parented to the main window and points the shared QPointer at
    // it, so the hooks below reach only the latest editor.
    records.windows.showEditor = [&station, &dialogs, editor] {
        *editor = new DataEntryForm(station.records, station.client, station.protocol, station.bulkContents,
                                    station.features.state, station.globals.GlobalP, dialogs,
                                    &station.client.Main());
        (*editor)->show();
    };
    records.windows.withdrawEditor = [editor] {
        // With no live editor, an empty string is returned.
        DataEntryForm* open = liveWindow(*editor);
        return open ? open->withdrawEditing() : QString();
    };
    // The end of any simple upload lets a window whose photo upload never
    // ended close again; no save of the editor is running then.
    station.protocol.upload.uploadEnded = [&records, editor] {
        // With no editor open, the busy flag is cleared here instead, because no window is left to
        // clear it.
        if (DataEntryForm* open = liveWindow(*editor))
            open->uploadEnded();
        else
            records.handOver.RecUploadBusy = false;
    };
    auto& closers = station.client.closing.windowClosers;
    closers[u"DataEntryForm"_s] = [editor] {
        // A QPointer tests false once its window is gone, so a destroyed editor is skipped.
        if (*editor)
            (*editor)->unload();
    };
    // The way out waits for a running save's end: it finishes past its
    // record file, or stops at its next step.
    station.client.closing.hooks.holdForSaves = [editor](std::function<void()> resume) {
        // With no editor, this returns false and resume is not kept.
        DataEntryForm* open = editor->data();
        return open && open->holdWayOut(std::move(resume));
    };
    closers[u"SaveWarning"_s] = [editor] {
        if (*editor)
            (*editor)->dismissWarning();
    };
    // The int argument is ignored. The display is parented to the road's add window when there is
    // one, and otherwise to the main window. It deletes itself on close after its modal run.
    records.windows.showMasterRecord = [&station](int) {
        PersonRecords& records = station.records;
        QWidget* over = records.road.addWindow();
        auto* display = new MasterRecordDisplay(records, station.client, station.protocol,
                                                station.bulkContents.flags, station.globals.GlobalP,
                                                over ? over : &station.client.Main());
        display->setAttribute(Qt::WA_DeleteOnClose);
        execModal(*display);
    };
    // One analyzer at a time; closing it unloads it, so the next one starts
    // again at the first cell.
    auto analyzer = std::make_shared<QPointer<RecView>>();
    // A new analyzer is made only when none is live, so a second call raises and activates the
    // existing one.
    records.windows.showRecView = [&station, analyzer] {
        if (!liveWindow(*analyzer))
            *analyzer = new RecView(station.records, station.features.state, &station.client.Main());
        (*analyzer)->show();
        (*analyzer)->raise();
        (*analyzer)->activateWindow();
    };
    station.client.closing.windowClosers[u"RecView"_s] = [analyzer] {
        if (*analyzer)
            (*analyzer)->close();
    };
    station.hooks.holdsRecordsEditLock = [&records] { return records.handOver.EditLockHeld; };

    // One opener is shared by the show hook, the close hook and the way-out closer, so all three
    // act on the same sheet.
    auto sheets = std::make_shared<RecordSheetOpener>(RecordSheetContext{
        records, station.client, station.protocol, station.bulkContents, station.globals.GlobalP, printers, dialogs});
    records.windows.showRecordSheet = [sheets] { sheets->show(); };
    records.windows.closeRecordSheet = [sheets] { sheets->close(); };
    station.client.closing.windowClosers[QStringLiteral("RCEV")] = [sheets] { sheets->close(); };
}

} // namespace qev
