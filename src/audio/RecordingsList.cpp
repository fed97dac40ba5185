/*
 * Reads the recordings list file the server stores, fills the main window's recordings tree from
 * it, and turns a row pick into either local playback or a server request. readRecordingsList
 * parses the file, and LVmp3TIM_Timer copies its name and duration pairs into names_ and
 * durations_ before rebuilding the rows. Click, double click and the "ReAcquire MP3" menu each run
 * the stalled-transfer step and check the selected row. They then hand a local copy to the player
 * or call requestRecording. requestRecording registers the awaited name, sends "REQMP3", turns off
 * StatusTIM and starts downloadWatch. watchDownload polls that watch until nothing is awaited, and
 * downloadOver then restores the bar, the list and StatusTIM.
 */
#include "audio/RecordingsList.h"

#include "audio/RecordingPlayer.h"
#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "shell/StatusPanels.h"
#include "views/MainViews.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

RecordingsListFile readRecordingsList(const QByteArray& bytes)
{
    RecordingsListFile list;
    SequentialItemReader items(bytes);
    // The two leading items are skipped; if either is missing, the result has count 0 and whole
    // false.
    if (!items.next() || !items.next())
        return list;
    const std::optional<QByteArray> countItem = items.next();
    if (!countItem)
        return list;
    // A count item that is no 16-bit integer gives an empty list that is not whole; a negative
    // count runs no pairs and the list is whole.
    const std::optional<std::int16_t> count = itemToInt16(*countItem);
    if (!count)
        return list;
    list.count = *count;
    // Counting from 1 lets the limit test fire on the first pair past it: with a count of 10001,
    // pairs 1 to 10000 are kept and the 10001st returns with whole false.
    for (int i = 1; i <= list.count; ++i) {
        if (i > RecordingsList::kMaxRecordings)
            return list;
        const std::optional<QByteArray> name = items.next();
        // The duration is read only after a name came, so a name without its duration is never
        // appended and both lists stay the same length.
        const std::optional<QByteArray> duration = name ? items.next() : std::nullopt;
        if (!duration)
            return list;
        list.names.append(*name);
        list.durations.append(*duration);
    }
    list.whole = true;
    return list;
}

RecordingsList::RecordingsList(Client& client, ServerProtocol& protocol, MainViews& views, RecordingPlayer& player,
                               OpenRequests<QByteArray>& requested, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , player_(player)
    , requested_(requested)
    , mnump3_(new QMenu(views.right.LV))
{
    QTreeWidget* LV = views_.right.LV;
    mnump3_->setObjectName(u"mnump3"_s);
    QAction* reGet = mnump3_->addAction(u"ReAcquire MP3"_s);
    reGet->setObjectName(u"mnuReGetMP3"_s);
    connect(reGet, &QAction::triggered, this, &RecordingsList::mnuReGetMP3_Click);

    LV->setContextMenuPolicy(Qt::CustomContextMenu);
    LV->header()->setSectionsClickable(true);
    // A click on any header section asks the server for a fresh list.
    connect(LV->header(), &QHeaderView::sectionClicked, this, [this](int) { LV_ColumnClick(); });
    connect(LV, &QTreeWidget::customContextMenuRequested, this,
            [this, LV](const QPoint& at) { LV_MouseDown(LV->viewport()->mapToGlobal(at)); });
    connect(LV, &QTreeWidget::itemClicked, this, [this] { LV_Click(); });
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { LV_DblClick(); });
    connect(&downloadWatch, &VbTimer::fired, this, &RecordingsList::watchDownload);
}

RecordingsList::~RecordingsList() = default;

QByteArray RecordingsList::MP3List(int i) const
{
    // Indexes are 1-based; anything outside 1 to size gives an empty array.
    return i >= 1 && i <= names_.size() ? names_.at(i - 1) : QByteArray();
}

QByteArray RecordingsList::MP3Dur(int i) const
{
    return i >= 1 && i <= durations_.size() ? durations_.at(i - 1) : QByteArray();
}

QByteArray RecordingsList::indexBytes(int index)
{
    const auto hex2 = [](int v) { return QByteArray::number(v, 16).toUpper().rightJustified(2, '0'); };
    // For example, index 300 gives 300/256 = 1 as "01" and 300%256 = 44 as "2C", so "012C";
    // kMaxRecordings, 10000, gives "2710".
    return hex2((index / 256) & 0xFF) + hex2(index % 256);
}

void RecordingsList::clear()
{
    MP3Count = 0;
    names_.clear();
    durations_.clear();
    views_.right.LV->clear();
}

void RecordingsList::LVmp3TIM_Timer()
{
    // The file is read from the work folder; if it cannot be opened, the stored pairs and the rows
    // stay as they were.
    QFile file(client_.shell.AppDataPath + u"/FL.Tmp"_s);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const RecordingsListFile list = readRecordingsList(file.readAll());
    file.close();
    // What was read stands, even when the reading failed part-way.
    MP3Count = list.count;
    // Entries are overwritten in place and appended beyond the old length, so older entries past
    // the new length survive an incomplete read.
    for (qsizetype i = 0; i < list.names.size(); ++i) {
        if (i < names_.size()) {
            names_[i] = list.names.at(i);
            durations_[i] = list.durations.at(i);
        } else {
            names_.append(list.names.at(i));
            durations_.append(list.durations.at(i));
        }
    }
    if (!list.whole)
        return;
    // Only a whole read trims to the new length: 5 stored entries and a whole list of 3 leave 3.
    names_.resize(list.names.size());
    durations_.resize(list.durations.size());

    QTreeWidget* LV = views_.right.LV;
    LV->clear();
    for (int i = 1; i <= MP3Count; ++i) {
        const QByteArray name = MP3List(i);
        // A name too short to lose its extension ends the filling here.
        if (name.size() < 4)
            return;
        // Each row shows the name minus its last four characters and the duration, both decoded
        // from cp1252, so "talk.mp3" shows as "talk". The row is parented to the tree, which owns
        // it.
        auto* row = new QTreeWidgetItem(
            LV, {cp1252::decode(name.left(name.size() - 4)), cp1252::decode(MP3Dur(i))});
        Q_UNUSED(row);
    }
}

void RecordingsList::LV_ColumnClick()
{
    if (client_.shell.AccessLevel < 2 || !client_.shell.IsConnected)
        return;
    protocol_.sender.sendRequest("REQLUD", RequestLine::Send);
}

void RecordingsList::LV_MouseDown(const QPoint& globalPos)
{
    // The menu opens only for access level 2 or more, and only while status panel 3 does not read
    // "Access Denied".
    if (client_.shell.AccessLevel < 2 || client_.Main().StBar1->panelText(3) == u"Access Denied"_s)
        return;
    mnump3_->popup(globalPos);
}

bool RecordingsList::stalledTransferStep()
{
    // DatREC is captured before the check, because the check can drop the transfer.
    const bool receiving = protocol_.state.DatREC;
    if (!protocol_.receiver.stalledTransferCheck())
        return false;
    // A stalled recording was dropped and will not come now: the watchdog
    // that its request stopped runs again.
    if (receiving && downloadWatch.enabled())
        downloadOver();
    return true;
}

int RecordingsList::selectedRow() const
{
    const QTreeWidget* LV = views_.right.LV;
    QTreeWidgetItem* item = LV->currentItem();
    // The row is reported 1-based to match MP3List; 0 means nothing is current.
    return item ? LV->indexOfTopLevelItem(item) + 1 : 0;
}

QString RecordingsList::rowText(int row) const
{
    const QTreeWidgetItem* item = views_.right.LV->topLevelItem(row - 1);
    return item ? item->text(0) : QString();
}

QString RecordingsList::localFile(const QByteArray& name) const
{
    // Every caller treats the empty result as a load error.
    if (!IsPlainFileName(QByteArrayView(name)))
        return QString();
    return client_.shell.AppDataPath + u'/' + cp1252::decode(name);
}

void RecordingsList::loadError()
{
    client_.boxes().show(u"Load ERROR"_s, u"Error! Cannot Load the Requested Sound File!   "_s, BoxIcon::Critical);
}

bool RecordingsList::downloading() const
{
    return requested_.anyAwaited();
}

void RecordingsList::LV_Click()
{
    // A pick is refused without a message below access level 2, when offline, while the progress
    // bar shows, or while a requested recording is still awaited.
    if (client_.shell.AccessLevel <= 1 || !client_.shell.IsConnected || protocol_.receiver.view().barShown() ||
        downloading())
        return;
    if (!stalledTransferStep())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    QTreeWidget* LV = views_.right.LV;
    if (LV->topLevelItemCount() == 0)
        return;
    const int index = selectedRow();
    if (index < 1 || index > kMaxRecordings) {
        loadError();
        return;
    }
    MP3ReqIndex = index;
    // The picked name is rebuilt from the row text, so it ends in ".mp3" whatever the listed
    // extension was: a listed "a.wav" shows "a" and picks "a.mp3".
    const QByteArray rowName = cp1252::encode(rowText(index)) + ".mp3";
    SelMP3 = rowName;
    // Names from the server that are not plain file names open, write and
    // ask for nothing.
    const QString listed = localFile(MP3List(index));
    const QString picked = localFile(rowName);
    if (listed.isEmpty() || picked.isEmpty()) {
        loadError();
        return;
    }
    // A click tests whether the listed name exists locally but passes the picked name to the
    // player.
    if (QFileInfo(listed).isFile()) {
        player_.ConvertMP3(picked);
        player_.PlayOnLoad = false;
        return;
    }
    requestRecording(index);
}

void RecordingsList::LV_DblClick()
{
    if (client_.shell.AccessLevel <= 1)
        return;
    // SelMP3 is cleared first, so a refused double click leaves no recording selected.
    SelMP3.clear();
    if (!stalledTransferStep())
        return;
    QTreeWidget* LV = views_.right.LV;
    if (!client_.shell.IsConnected || LV->topLevelItemCount() == 0 || protocol_.receiver.view().barShown() ||
        downloading())
        return;
    const int index = selectedRow();
    if (index < 1 || index > kMaxRecordings) {
        loadError();
        return;
    }
    MP3ReqIndex = index;
    const QByteArray rowName = cp1252::encode(rowText(index)) + ".mp3";
    SelMP3 = rowName;
    const QString picked = localFile(rowName);
    if (picked.isEmpty() || localFile(MP3List(index)).isEmpty()) {
        loadError();
        return;
    }
    // Unlike a click, a double click tests the picked name itself, then loads it with PlayOnLoad
    // true.
    if (QFileInfo(picked).isFile()) {
        player_.ConvertMP3(picked);
        player_.PlayOnLoad = true;
        return;
    }
    requestRecording(index);
}

// This asks the server again even when a local copy exists. Unlike a click, it does not refuse
// while another request is awaited.
void RecordingsList::mnuReGetMP3_Click()
{
    if (!stalledTransferStep())
        return;
    if (!client_.shell.IsConnected)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    if (views_.right.LV->topLevelItemCount() == 0)
        return;
    const int index = selectedRow();
    if (index < 1 || index > kMaxRecordings || localFile(MP3List(index)).isEmpty()) {
        loadError();
        return;
    }
    MP3ReqIndex = index;
    requestRecording(index);
}

void RecordingsList::requestRecording(int index)
{
    // Asked before the send: the answer can come inside the send's own wait.
    const OpenRequests<QByteArray>::Ticket ticket = requested_.asked(MP3List(index));
    // If the send fails, the ticket is taken back, so the name is no longer awaited.
    if (!protocol_.sender.SocSNDLogged("REQMP3" + protocol_.sender.GetReqID() + indexBytes(index)))
        requested_.withdraw(ticket);
    protocol_.receiver.view().setBarShown(true);
    client_.StatusTIM.setEnabled(false);
    // The watch is switched off before it is switched on.
    downloadWatch.setEnabled(false);
    downloadWatch.setEnabled(true);
}

void RecordingsList::watchDownload()
{
    if (client_.hasEnded()) {
        downloadWatch.setEnabled(false);
        return;
    }
    // A transfer on its way has its own stall watchdog; the recording's
    // arrival starts the link watchdog again itself.
    if (protocol_.state.DatREC || downloading())
        return;
    // Arrived, lost as stalled, or never answered within the limit.
    if (client_.StatusTIM.enabled())
        downloadWatch.setEnabled(false);
    else
        downloadOver();
}

void RecordingsList::downloadOver()
{
    downloadWatch.setEnabled(false);
    protocol_.receiver.view().setBarShown(false);
    views_.right.LV->setEnabled(true);
    client_.StatusTIM.setEnabled(true);
}

} // namespace qev

#include "moc_RecordingsList.cpp"
