#include "notations/LogLinks.h"

#include "notations/NotationEntry.h"
#include "platform/Cp1252.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/ReceivedFiles.h"
#include "shell/TimerHost.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QFileInfo>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

LogLinks::LogLinks(Client& client, ServerProtocol& protocol, MainViews& views, int& noteAudioOffset,
                   QObject* parent)
    : QObject(parent), client_(client), protocol_(protocol), views_(views), noteAudioOffset_(noteAudioOffset)
{
    RichTextBox* RTB1 = views_.centre.RTB1;
    connect(RTB1, &RichTextBox::mousePressed, this, [this](Qt::MouseButton button) { RTB1_MouseDown(button); });
    connect(RTB1, &RichTextBox::doubleClicked, this, &LogLinks::RTB1_DblClick);
    connect(&MP3LOCLOG_TIM, &VbTimer::fired, this, [this] {
        MP3LOCLOG_TIM.setEnabled(false);
        ContinueMP3Check();
    });
    connect(&ATT_Chk_Timer, &VbTimer::fired, this, [this] {
        ATT_Chk_Timer.setEnabled(false);
        ContinueATTCheck();
    });
    connect(&NoteAC_Tim, &VbTimer::fired, this, [this] {
        NoteAC_Tim.setEnabled(false);
        ContinueNoteAudioCheck();
    });
}

LogLinks::~LogLinks() = default;

void LogLinks::RTB1_MouseDown(Qt::MouseButton button)
{
    // The right button opens the Main Log's popup.
    if (button == Qt::RightButton || client_.shell.AccessLevel < 2)
        return;
    MP3LOCLOG_TIM.setEnabled(true);
    AttLinkFound = false;
    AttLinkName.clear();
    ATT_Chk_Timer.setEnabled(true);
}

// The checks act on the click: they read the log as the user saw it where
// they clicked, and never wait for a large log or entry still going in.
// Links and notations are found within fixed reaches of the click, so only
// the text that far around it is read.
namespace {

constexpr int kLinkReach = 64;
// A notation's scan goes back over at most 501 header windows, 36
// characters of the header and 5000 windows of the recording reference.
constexpr int kNotationReachBack = 501 + 36 + 5000 + 19 + 64;

} // namespace

void LogLinks::ContinueMP3Check()
{
    const RichTextBox::AsShown asShown(*views_.centre.RTB1);
    MP3ClickPos = views_.centre.RTB1->selStart();
    MP3LinkFound = false;
    MP3LinkName.clear();
    MP3LinkStart = 0;
    MP3LinkEnd = 0;
    if (LandedMP3())
        views_.centre.RTB1->select(MP3LinkStart, MP3LinkEnd - MP3LinkStart);
}

void LogLinks::ContinueATTCheck()
{
    const RichTextBox::AsShown asShown(*views_.centre.RTB1);
    AttClickPos = views_.centre.RTB1->selStart();
    AttLinkFound = false;
    AttLinkName.clear();
    AttLinkStart = 0;
    AttLinkEnd = 0;
    if (LandedATT())
        views_.centre.RTB1->select(AttLinkStart, AttLinkEnd - AttLinkStart);
}

bool LogLinks::LandedMP3()
{
    MP3LinkFound = false;
    int start = 0;
    const QString near = views_.centre.RTB1->textAround(MP3ClickPos, kLinkReach, kLinkReach, &start);
    const auto link = NotationEntry::recordingLinkAt(near, MP3ClickPos - start, client_.shell.CaseNumber);
    if (!link)
        return false;
    MP3LinkStart = start + link->start;
    MP3LinkEnd = start + link->end;
    MP3LinkName = link->name;
    MP3LinkFound = true;
    return true;
}

bool LogLinks::LandedATT()
{
    AttLinkFound = false;
    int start = 0;
    const QString near = views_.centre.RTB1->textAround(AttClickPos, kLinkReach, kLinkReach, &start);
    const auto link = NotationEntry::attachmentLinkAt(near, AttClickPos - start);
    if (!link)
        return false;
    AttLinkStart = start + link->start;
    AttLinkEnd = start + link->end;
    AttLinkName = link->name;
    AttLinkFound = true;
    return true;
}

void LogLinks::RTB1_DblClick()
{
    if (!AttLinkName.isEmpty() && AttLinkFound && seams.openAttachment)
        seams.openAttachment(AttLinkName);

    if (MP3LinkName.isEmpty() || !MP3LinkFound) {
        const RichTextBox::AsShown asShown(*views_.centre.RTB1);
        NoteScanPos = views_.centre.RTB1->selStart();
        NoteMP3Found = false;
        AttLinkFound = false;
        NoteAC_Tim.setEnabled(true);
        return;
    }
    if (seams.setPlayOnLoad)
        seams.setPlayOnLoad(true);
    if (!selectRow(MP3LinkName.chopped(4)))
        return;
    const int row = requestChecks();
    if (row == 0)
        return;
    if (loadOrRequest(row, MP3LinkName) == Fetch::OnStation && seams.setPlayOnLoad)
        seams.setPlayOnLoad(true);
}

void LogLinks::ContinueNoteAudioCheck()
{
    NoteMP3Found = false;
    NoteMP3Name.clear();
    NoteTimeText.clear();
    bool landed = false;
    {
        const RichTextBox::AsShown asShown(*views_.centre.RTB1);
        landed = LandedNOTE();
    }
    if (landed)
        play(Jump::MainLog);
}

void LogLinks::HKNoteAudioCheck(const QString& header, const QObject* report)
{
    views_.centre.RTB1->whenSettled(report, [this, header] {
        NoteMP3Found = false;
        NoteMP3Name.clear();
        NoteTimeText.clear();
        if (FindNoteByHeader(header) && LandedNOTE())
            play(Jump::HotKeyReport);
    });
}

bool LogLinks::FindNoteByHeader(const QString& header)
{
    NoteMP3Found = false;
    if (header.isEmpty())
        return false;
    const qsizetype hit = views_.centre.RTB1->text().indexOf(header, 1, Qt::CaseInsensitive);
    if (hit <= 5)
        return false;
    NoteScanPos = int(hit + header.size() + 5);
    return true;
}

bool LogLinks::LandedNOTE()
{
    NoteMP3Found = false;
    // Only from far enough back does a window of text start below position
    // 50, where the scans give up: read from there, they find what they
    // would in the whole log.
    int start = 0;
    const QString near = views_.centre.RTB1->textAround(NoteScanPos, kNotationReachBack, kLinkReach, &start);
    const auto found = NotationEntry::recordingOfNotation(near, NoteScanPos - start);
    // A name that is no plain file name is no recording of this station's:
    // it is neither loaded nor asked for.
    if (!found || !IsPlainFileName(QStringView(found->fileName))) {
        noteAudioOffset_ = 0;
        return false;
    }
    NoteTimeText = found->timeText;
    NoteMP3Name = found->fileName;
    NoteMP3Found = true;
    noteAudioOffset_ = found->offsetSeconds;
    return true;
}

bool LogLinks::selectRow(const QString& rowText)
{
    QTreeWidget* LV = views_.right.LV;
    for (int i = 0; i < LV->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = LV->topLevelItem(i);
        if (item->text(0) == rowText) {
            LV->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

int LogLinks::requestChecks()
{
    ShellState& shell = client_.shell;
    if (shell.AccessLevel < 2 || !shell.IsConnected)
        return 0;
    if (protocol_.receiver.view().barShown() || (seams.recordingOnItsWay && seams.recordingOnItsWay()))
        return 0;
    if (!protocol_.receiver.stalledTransferCheck())
        return 0;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return 0;
    }
    QTreeWidget* LV = views_.right.LV;
    if (LV->topLevelItemCount() == 0 || !LV->currentItem())
        return 0;
    const int row = LV->indexOfTopLevelItem(LV->currentItem()) + 1;
    if (seams.setRequestIndex)
        seams.setRequestIndex(row);
    return row;
}

QString LogLinks::workFile(const QString& name) const
{
    return IsPlainFileName(QStringView(name)) ? client_.shell.AppDataPath + u'/' + name : QString();
}

LogLinks::Fetch LogLinks::loadOrRequest(int row, const QString& name)
{
    const QByteArray listed = seams.recordingName ? seams.recordingName(row) : QByteArray();
    const QString listedFile = workFile(cp1252::decode(listed));
    const QString path = workFile(name);
    if (listedFile.isEmpty() || path.isEmpty())
        return Fetch::NotMade;
    if (QFileInfo(listedFile).isFile()) {
        if (seams.ConvertMP3)
            seams.ConvertMP3(path);
        return Fetch::OnStation;
    }
    if (!seams.requestRecording)
        return Fetch::NotMade;
    seams.requestRecording(row);
    return Fetch::Requested;
}

void LogLinks::play(Jump jump)
{
    const QString recording = NoteMP3Name.chopped(4);
    const QByteArray chosen = cp1252::encode(recording);
    const bool fromLog = jump == Jump::MainLog;
    const auto seekBefore = [this] {
        if (noteAudioOffset_ <= 10 || !seams.setPosition)
            return false;
        seams.setPosition(qint64(noteAudioOffset_ - 10) * 1000);
        return true;
    };
    // Whether the player was last given this recording, and has loaded it.
    const auto inPlayer = [&] {
        return seams.recordingInPlayer && QFileInfo(seams.recordingInPlayer()).completeBaseName() == recording;
    };
    const auto loaded = [&] { return inPlayer() && seams.WaveLoaded && seams.WaveLoaded(); };

    // The recording the last jump chose is in the player: only seek. A
    // recording picked since then has taken its place and is not sought.
    if (seams.selMP3 && seams.selMP3() == chosen && inPlayer()) {
        if (seams.setPlayOnLoad)
            seams.setPlayOnLoad(false);
        if (seams.setPosition)
            seams.setPosition(0);
        const bool sought = seekBefore();
        if (seams.PlaceCur)
            seams.PlaceCur();
        if (seams.setSelMP3)
            seams.setSelMP3(chosen);
        if (seams.PlaybackStart)
            seams.PlaybackStart();
        if (fromLog || sought)
            noteAudioOffset_ = 0;
        return;
    }

    if (!selectRow(recording))
        return;
    const int row = requestChecks();
    if (row == 0)
        return;
    if (seams.setPlayOnLoad)
        seams.setPlayOnLoad(true);
    switch (loadOrRequest(row, NoteMP3Name)) {
    case Fetch::NotMade:
        return;
    case Fetch::OnStation: {
        VbTimer& safety = client_.TF().mp3SafetyTimer;
        safety.setEnabled(true);
        waitUntil([&] { return client_.hasEnded() || loaded() || !inPlayer() || !safety.enabled(); });
        // Another recording was picked meanwhile: what loads is that one,
        // whose own pick decides what plays; this jump gives up quietly.
        if (!inPlayer())
            return;
        bool sought = false;
        if (loaded()) {
            sought = seekBefore();
            safety.setEnabled(false);
        }
        if (fromLog || sought)
            noteAudioOffset_ = 0;
        if (seams.setSelMP3)
            seams.setSelMP3(chosen);
        return;
    }
    case Fetch::Requested:
        // The arrival seeks and clears the offset.
        if (fromLog && seams.setSelMP3)
            seams.setSelMP3(chosen);
        return;
    }
}

} // namespace qev
