/*
 * Keeps the Records view's list in step with the event's record table. UpdateListCTL rebuilds the
 * rows and RecListMap from the table; refresh sends "REQREC", and the answer comes back through
 * reloaded, which rebuilds the list again. Counters compare the change notices heard with the ones
 * the last requested and loaded files cover, so behindServer and masterBehindServer can tell a
 * save whether the tables may be stale. GetUpdatedRecordsTIM runs a refresh owed to a notice, and
 * LV1TIM asks again after a damaged transfer. The double click, the view button, the pop-up menu
 * and the 6 key open record windows through the records_.windows callbacks.
 */
#include "records/RecordsList.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "records/FixedRecordFile.h"
#include "records/PersonRecords.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "views/BulkContents.h"
#include "views/MainViews.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Row 0 of RecListMap is unused, so 7001 entries hold list rows 1 to 7000.
constexpr int ListMapRows = 7001;
// How soon a refresh that could not run is tried again.
constexpr int OwedRefreshRetryMs = 500;
// The list's background while the record data is flagged as damaged.
const QColor DamagedColour(0xFF, 0xC0, 0xC0);

// Cells hold Windows-1252 bytes; this turns one into display text.
QString text(const QByteArray& cell)
{
    return cp1252::decode(cell);
}

} // namespace

RecordsList::RecordsList(PersonRecords& records, Client& client, ServerProtocol& protocol, MainViews& views,
                         BulkContentsFlags& flags, const GlobalParms& globals, QObject* parent)
    : QObject(parent)
    , RecListMap(ListMapRows, {0, 0})
    , records_(records)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , flags_(flags)
    , globals_(globals)
{
    CentrePanel& c = views_.centre;
    // The timer is one-shot because it disables itself. No refresh runs while status panel 3 reads
    // "Access Denied". Command20_Click also resets the damaged-retry count.
    connect(&GetUpdatedRecordsTIM, &VbTimer::fired, this, [this] {
        GetUpdatedRecordsTIM.setEnabled(false);
        if (client_.Main().StBar1->panelText(3) != u"Access Denied"_s)
            Command20_Click();
    });
    // This timer calls refresh directly, not Command20_Click, so damagedRetries_ keeps growing
    // until UpdateListCTL stops re-enabling it at MaxDamagedRetries.
    connect(&LV1TIM, &VbTimer::fired, this, [this] {
        LV1TIM.setEnabled(false);
        if (client_.shell.IsConnected) {
            ++damagedRetries_;
            refresh();
        }
    });
    // What another station saved while the link was down came with no
    // notice here: no local photo copy counts as the server's after that.
    connect(&client_.WS1, &QAbstractSocket::disconnected, this, [this] {
        // Bumping linksEnded_ makes every recorded copy differ from the current count, so
        // photoCopyStillCurrent rejects it.
        ++linksEnded_;
        photoCopies_.clear();
    });
    connect(c.Command20, &QPushButton::clicked, this, &RecordsList::Command20_Click);
    connect(c.Command18, &QPushButton::clicked, this, &RecordsList::Command18_Click);
    connect(c.LV1, &QTreeWidget::itemDoubleClicked, this, [this] { LV1_DblClick(); });
    c.LV1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c.LV1, &QWidget::customContextMenuRequested, this, &RecordsList::showPopup);
    connect(c.mnuPopRSR, &QAction::triggered, this, [this] {
        if (!records_.handOver.EditorOpen)
            Command18_Click();
    });
    connect(c.mnuPopEdit, &QAction::triggered, this, [this] {
        if (!globals_.RecordsReadOnly && !records_.handOver.EditorOpen)
            records_.road.Command17_Click();
    });
    c.LV1->installEventFilter(this);
}

void RecordsList::ClearRecordData()
{
    records_.IncidentRecs.RecordDATA.clear();
}

void RecordsList::addRow(int type, int record)
{
    const RecordTable& t = records_.IncidentRecs.RecordDATA;
    // The name is cell (1,1), followed by each non-empty cell of (3,7), (3,9) and (3,10) after one
    // space, so an empty cell adds no doubled space.
    QString name = text(t.cell(type, record, 1, 1));
    for (const auto& [fs, f] : {std::pair{3, 7}, std::pair{3, 9}, std::pair{3, 10}})
        if (!t.cell(type, record, fs, f).isEmpty())
            name += u' ' + text(t.cell(type, record, fs, f));
    // There are eleven columns. The photo column reads "Yes" whenever cell (3,0) holds any bytes;
    // it is tested raw, without decoding.
    const QStringList columns{text(records_.types.RecTypeName(type)),
                              name,
                              text(t.cell(type, record, 1, 6)),
                              text(t.cell(type, record, 1, 4)),
                              text(t.cell(type, record, 1, 5)),
                              text(t.cell(type, record, 1, 7)),
                              text(t.cell(type, record, 1, 8)),
                              text(t.cell(type, record, 1, 9)),
                              text(t.cell(type, record, 1, 10)),
                              t.cell(type, record, 3, 0).isEmpty() ? u"No"_s : u"Yes"_s,
                              text(t.cell(type, record, 1, 0))};
    views_.centre.LV1->addTopLevelItem(new QTreeWidgetItem(columns));
}

void RecordsList::UpdateListCTL()
{
    QTreeWidget* list = views_.centre.LV1;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    list->clear();
    // Any pending damaged retry stops here; it is re-enabled below only for a damaged table.
    LV1TIM.setEnabled(false);

    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, flags_.RecDataCorrupt ? DamagedColour : QColor(Qt::white));
    list->setPalette(palette);
    // ReqPending is cleared so the next request can go out. Another try is armed only if reloaded
    // said the file came damaged on the way and fewer than 3 tries ran in a row.
    if (flags_.RecDataCorrupt && client_.shell.IsConnected) {
        if (retryMayHelp_ && damagedRetries_ < MaxDamagedRetries)
            LV1TIM.setEnabled(true);
        protocol_.state.ReqPending = false;
    }

    const RecordTable& t = records_.IncidentRecs.RecordDATA;
    int n = 1;
    bool failed = false;
    for (int type = 0; type < RecordTable::PersonTypes && !failed; ++type) {
        // Register type+1 holds that type's record count. An unreadable register ends the whole
        // rebuild with the error box, and the rows added so far stay.
        const std::optional<qint32> q = recordfile::wholeNumber(t.reg(type + 1));
        if (!q) {
            failed = true;
            break;
        }
        for (int r = 1; r <= *q; ++r) {
            // The table holds 100 persons of a type, the map 7000 rows.
            if (r > RecordTable::MaxPersons || n >= ListMapRows) {
                failed = true;
                break;
            }
            addRow(type, r);
            // Map row n matches the n-th top-level item, which selectedRecord relies on through
            // index + 1.
            RecListMap[size_t(n)] = {type, r};
            ++n;
        }
    }
    protocol_.receiver.view().setBarShown(false);
    // The wait cursor is restored on the failure path too, because failure only breaks out of the
    // loops.
    QGuiApplication::restoreOverrideCursor();
    if (failed)
        client_.boxes().show(u"Data Error"_s, u"Failed to read Data File!"_s, BoxIcon::Exclamation);
}

void RecordsList::reloaded(bool damagedOnTheWay)
{
    ++recordFilesArrived_;
    // A damaged file leaves loadedUpTo_ unchanged, so a change still owed keeps behindServer true.
    retryMayHelp_ = damagedOnTheWay;
    if (!damagedOnTheWay) {
        damagedRetries_ = 0;
        // loadedUpTo_ takes the count as of the request, not of arrival. For example, 5 notices at
        // request and 6 at arrival gives loadedUpTo_ = 5, so behindServer stays true.
        loadedUpTo_ = requestedUpTo_;
    }
    UpdateListCTL();
}

void RecordsList::changedElsewhere(int intervalMs)
{
    ++noticesHeard_;
    owe(intervalMs);
}

void RecordsList::ownFileStored(const RecordTable& file)
{
    ++ownFilesStored_;
    lastStoredHere_ = file;
}

bool RecordsList::holdsOwnFileStoredLast() const
{
    // This is false before this station has stored any file, whatever the tables hold.
    return ownFilesStored_ > 0 && SameFileContents(records_.IncidentRecs.RecordDATA, lastStoredHere_);
}

void RecordsList::owe(int intervalMs)
{
    ++changesHeard_;
    // Each notice restarts the timer with the new interval, so only the last delay counts.
    GetUpdatedRecordsTIM.setInterval(intervalMs);
    GetUpdatedRecordsTIM.setEnabled(true);
}

void RecordsList::askForRecords()
{
    requestedUpTo_ = changesHeard_;
    protocol_.state.ReqPending = true;
    protocol_.sender.sendRequest("REQREC", RequestLine::Send);
}

void RecordsList::askForMaster()
{
    masterRequestedUpTo_ = changesHeard_;
    // Pending before the request goes out: an answer handled while the send
    // lets events run must find it set.
    protocol_.state.ReqPending = true;
    protocol_.sender.sendRequest("REQMRF", RequestLine::Send);
}

void RecordsList::masterReloaded(bool loaded)
{
    // A failed load keeps the old mark, so masterBehindServer stays true.
    if (loaded)
        masterLoadedUpTo_ = masterRequestedUpTo_;
}

void RecordsList::serverMayHaveChanged()
{
    // Without the link there is nothing to read now; the count alone keeps
    // a later save from trusting the tables.
    if (client_.WS1.state() != QAbstractSocket::ConnectedState) {
        // No timer is started without a link; the raised count alone marks both tables as behind.
        ++changesHeard_;
        return;
    }
    owe(OwedRefreshRetryMs);
}

void RecordsList::Command20_Click()
{
    // Asked for by the user or by a change elsewhere: a damaged answer may
    // again be asked for a few times.
    damagedRetries_ = 0;
    refresh();
}

void RecordsList::refresh()
{
    ShellState& shell = client_.shell;
    if (shell.AccessLevel < 2)
        return;
    // The list is busy when a transfer is stalled, the editor is open or QCTIM runs. A retry is
    // scheduled only if a told-of change is still unloaded.
    if (!protocol_.receiver.stalledTransferCheck() || records_.handOver.EditorOpen
        || records_.lock.QCTIM.enabled()) {
        // A change told of by the server waits for its turn rather than be
        // lost: a refresh already under way may have been asked before it.
        if (behindServer()) {
            GetUpdatedRecordsTIM.setInterval(OwedRefreshRetryMs);
            GetUpdatedRecordsTIM.setEnabled(true);
        }
        return;
    }
    if (!client_.StatCheck()) {
        LV1TIM.setEnabled(false);
        client_.NoConnectionNotice();
        return;
    }
    views_.centre.LV1->clear();
    // The list is emptied before the answer arrives; reloaded refills it. The edit lock is given
    // up.
    records_.handOver.EditLockHeld = false;
    protocol_.state.ReqPending = true;
    // Without a connection no request is sent, yet ReqPending and QCTIM are still set.
    if (shell.IsConnected) {
        requestedUpTo_ = changesHeard_;
        protocol_.sender.sendRequest("REQREC", RequestLine::Send);
    }
    records_.lock.QCTIM.setEnabled(true);
    // NOCMode is left alone: the list is also refreshed when another station
    // saves its records, and a NOC view left on screen must keep sending to
    // the NOC log. The view buttons set the mode for the view they show.
}

std::pair<int, int> RecordsList::selectedRecord() const
{
    QTreeWidget* list = views_.centre.LV1;
    QTreeWidgetItem* item = list->currentItem();
    // A current item that is not selected counts as nothing selected.
    if (!item || !item->isSelected())
        return {-1, -1};
    // Top-level index 0 is list row 1.
    const int row = list->indexOfTopLevelItem(item) + 1;
    if (row < 1 || row >= ListMapRows)
        return {-1, -1};
    return RecListMap[size_t(row)];
}

void RecordsList::Command18_Click()
{
    if (client_.shell.AccessLevel > 1 && !flags_.RecDataCorrupt)
        LV1_DblClick();
}

void RecordsList::LV1_DblClick()
{
    ShellState& shell = client_.shell;
    RecordHandOver& h = records_.handOver;
    if (shell.AccessLevel < 2)
        return;
    flags_.RecPicArrived = false;
    if (!shell.IsConnected)
        return;
    QTreeWidgetItem* item = views_.centre.LV1->currentItem();
    if (!item || item->text(0).isEmpty() || flags_.RecDataCorrupt || h.EditorOpen)
        return;
    if (!protocol_.receiver.stalledTransferCheck() || protocol_.receiver.view().barShown())
        return;
    const auto [type, record] = selectedRecord();
    if (type < 0)
        return;
    // An open viewer is closed, and events run so it is gone before the new sheet opens.
    if (h.RecViewerOpen && records_.windows.closeRecordSheet) {
        records_.windows.closeRecordSheet();
        doEvents();
    }
    // The record sheet reads which record to show from these hand-over fields.
    h.NewRecord = false;
    h.SelectedRecTyp = type;
    h.SelectedRecNum = record;
    doEvents();
    if (records_.windows.showRecordSheet)
        records_.windows.showRecordSheet();
}

void RecordsList::showPopup(const QPoint& at)
{
    // The menu needs access level 3 or higher, while viewing needs only 2.
    if (records_.handOver.EditorOpen || flags_.RecDataCorrupt || client_.shell.AccessLevel <= 2)
        return;
    QTreeWidget* list = views_.centre.LV1;
    views_.centre.mnuPop->popup(list->viewport()->mapToGlobal(at));
}

namespace {

// The key of the main keyboard's 6 (X11 key code), which reports its shifted
// symbol instead of Key_6 while a shift key is down.
constexpr quint32 MainSixScanCode = 15;

bool isMainSixKey(const QKeyEvent& key)
{
    // The keypad 6 never opens the view. The scan code also catches the main 6 while shift turns
    // it into another symbol.
    if (key.modifiers() & Qt::KeypadModifier)
        return false;
    return key.key() == Qt::Key_6 || key.nativeScanCode() == MainSixScanCode;
}

} // namespace

bool RecordsList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == views_.centre.LV1 && event->type() == QEvent::KeyPress &&
        isMainSixKey(*static_cast<QKeyEvent*>(event)) && records_.windows.showRecView)
        records_.windows.showRecView();
    // The key still reaches the list; the filter never consumes it.
    return QObject::eventFilter(watched, event);
}

void RecordsList::photoCopyCurrent(const QByteArray& name)
{
    // The counts as of now are stored; any later change to either count makes the copy stale.
    photoCopies_[name] = {linksEnded_, othersNotices()};
}

bool RecordsList::photoCopyStillCurrent(const QByteArray& name) const
{
    const auto it = photoCopies_.find(name);
    if (it == photoCopies_.end())
        return linksEnded_ == 0 && othersNotices() <= 0;
    // For example, a copy taken at 0 links ended and 2 notices stops being current when a third
    // notice from another station arrives.
    return it->second.linksEnded == linksEnded_ && it->second.notices == othersNotices();
}

} // namespace qev
