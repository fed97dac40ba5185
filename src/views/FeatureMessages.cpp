#include "views/FeatureMessages.h"

#include "platform/Cp1252.h"
#include "platform/SoundPlayer.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "shell/TimerHost.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/UpdateNotices.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTreeWidget>

#include <climits>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr char kConversationSeparator = char(0xFA);

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// A window of another feature whose failure to show must not cost the
// message that asked for it anything more.
void showIgnoringErrors(const std::function<void()>& show)
{
    try {
        call(show);
    } catch (const std::exception&) {
    }
}

// Field `index` of `text` split at `separator`, if there is one.
std::optional<QByteArray> field(const QByteArray& text, char separator, int index)
{
    const QList<QByteArray> fields = text.split(separator);
    if (index >= fields.size())
        return std::nullopt;
    return fields.at(index);
}

// The count behind the keyword of a log-clearing message: its leading digits
// (after blanks); none, 0 or a count too large for the bar is no count.
std::optional<int> reloadCount(QByteArrayView rest)
{
    rest = rest.trimmed();
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 10)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = rest.first(digits).toLongLong(&ok);
    if (!ok || value < 1 || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

} // namespace

FeatureMessages::FeatureMessages(Client& client, ServerProtocol& protocol, MainViews& views, LogRequests& logs,
                                 UpdateNotices& notices, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , logs_(logs)
    , notices_(notices)
{
    MessageHandlers& h = protocol_.dispatcher.handlers;
    const auto slot = [this](void (FeatureMessages::*handler)(const QByteArray&)) {
        return [this, handler](const QByteArray& m) { (this->*handler)(m); };
    };
    h.ADDUP = slot(&FeatureMessages::ADDUP);
    h.NOCUP = slot(&FeatureMessages::NOCUP);
    h.NPPUP = slot(&FeatureMessages::NPPUP);
    h.NPPDone = slot(&FeatureMessages::NPPDone);
    h.ClearLogScreen = slot(&FeatureMessages::ClearLogScreen);
    h.ClearNPPScreen = slot(&FeatureMessages::ClearNPPScreen);
    h.IsEditing = slot(&FeatureMessages::IsEditing);
    h.NEALL = slot(&FeatureMessages::NEALL);
    h.OKEALL = slot(&FeatureMessages::OKEALL);
    h.AREEDITING = slot(&FeatureMessages::AREEDITING);
    h.RHBU = slot(&FeatureMessages::RHBU);
    h.VCClosedUp = slot(&FeatureMessages::VCClosedUp);
    h.SSTxing = slot(&FeatureMessages::SSTxing);
    h.SSRxing = slot(&FeatureMessages::SSRxing);
    h.RecordingSTAT = slot(&FeatureMessages::RecordingSTAT);
    h.VCDenied = slot(&FeatureMessages::VCDenied);
    h.VCACCEPTED = slot(&FeatureMessages::VCACCEPTED);
    h.StartVoiceChat = slot(&FeatureMessages::StartVoiceChat);
    h.EATRR = slot(&FeatureMessages::EATRR);
    h.EACCC = slot(&FeatureMessages::EACCC);
    h.TEXTUPDATE = slot(&FeatureMessages::TEXTUPDATE);
    h.TEXT_RE_UP_ALL = slot(&FeatureMessages::TEXT_RE_UP_ALL);
    h.NewIUF = slot(&FeatureMessages::NewIUF);
    h.SyncNAME = slot(&FeatureMessages::SyncNAME);
    h.AttachmentUpdate = slot(&FeatureMessages::AttachmentUpdate);
    h.AttachmentSaved = slot(&FeatureMessages::AttachmentSaved);
    h.REFLST = slot(&FeatureMessages::REFLST);
    h.SNOCUP = slot(&FeatureMessages::SNOCUP);
    h.QevQevDataArrival = [this](const QByteArray& m) {
        if (hooks.QevQevDataArrival)
            hooks.QevQevDataArrival(m);
    };
    h.NETACHK = [this](const QByteArray& m) {
        if (hooks.NETACHK)
            hooks.NETACHK(m);
    };
    h.SavingRecords = [this] { return state.SavingRecords; };

    views_.hooks.recordsLocked = [this] { return state.RecordsLocked; };
    views_.hooks.recordingOn = [this] { return state.VC.RecordingOn; };
}

FeatureMessages::~FeatureMessages()
{
    // The slots point here; the dispatcher may outlive this object.
    MessageHandlers& h = protocol_.dispatcher.handlers;
    for (MessageHandlers::Handler* slot :
         {&h.ADDUP, &h.NOCUP, &h.NPPUP, &h.NPPDone, &h.ClearLogScreen, &h.ClearNPPScreen, &h.IsEditing, &h.NEALL,
          &h.OKEALL, &h.AREEDITING, &h.RHBU, &h.VCClosedUp, &h.SSTxing, &h.SSRxing, &h.RecordingSTAT, &h.VCDenied,
          &h.VCACCEPTED, &h.StartVoiceChat, &h.EATRR, &h.EACCC, &h.TEXTUPDATE, &h.TEXT_RE_UP_ALL, &h.NewIUF,
          &h.SyncNAME, &h.AttachmentUpdate, &h.AttachmentSaved, &h.REFLST, &h.SNOCUP, &h.QevQevDataArrival,
          &h.NETACHK})
        *slot = {};
    h.SavingRecords = {};
    views_.hooks.recordsLocked = {};
    views_.hooks.recordingOn = {};
}

QByteArray FeatureMessages::CutAtLGUP(const QByteArray& text)
{
    const qsizetype at = text.indexOf("LGUP");
    return at >= 0 ? text.left(at) : text.left(50);
}

void FeatureMessages::playAlertWhenAllowed()
{
    if (hooks.playerStatus && hooks.playerStatus() == 2)
        return;
    if (views_.centre.Check1->isChecked())
        client_.sounds().playAsync(Client::programFile(u"WXPIB.wav"_s));
}

void FeatureMessages::PlayTextSound()
{
    // A sound that cannot be played is still heard: the beep stands in, as the
    // system's default sound did.
    if (!client_.sounds().playAsync(Client::programFile(u"TM.wav"_s)))
        client_.boxes().beep();
}

// ---- live message logs -------------------------------------------------------

void FeatureMessages::appendToMessageLog(RichTextBox* box, const QByteArray& message, qsizetype from)
{
    // At the end, once what arrived before it is in; a large one in steps.
    // The caret ends after it, unless the user placed it meanwhile.
    box->queueSelRtf(message, from, [](RichTextBox& log) { log.setSelStart(log.textLength()); });
}

void FeatureMessages::ADDUP(const QByteArray& message)
{
    if (client_.shell.AccessLevel < 2)
        return;
    appendToMessageLog(views_.centre.RTBC1, message, 5);
    if (client_.shell.CurrentTab != 3) {
        notices_.blinkAdminButton();
        playAlertWhenAllowed();
    }
}

void FeatureMessages::NOCUP(const QByteArray& message)
{
    if (client_.shell.AccessLevel != 4)
        return;
    appendToMessageLog(views_.centre.RTBNOC, message, 5);
    if (client_.shell.CurrentTab != 4 && !views_.buttons.Command24->isHidden() && !client_.shell.NOCMode) {
        notices_.blinkNocButton();
        playAlertWhenAllowed();
    }
}

// ---- the NPP Report ----------------------------------------------------------

void FeatureMessages::NPPUP(const QByteArray&)
{
    // A request that fails to go out is not reported: while the report is
    // awaited it is asked for again every second, and the user can refresh
    // a report on screen.
    const auto requestReport = [this] {
        if (!client_.shell.IsConnected)
            return;
        protocol_.sender.sendRequest("REQNPP", RequestLine::Send);
        doEvents();
    };
    if (client_.shell.CurrentTab != 2) {
        notices_.blinkNppButton();
        requestReport();
        protocol_.state.NPPDoneWait = true;
        logs_.ReqFullNPPtim.setEnabled(true);
        return;
    }
    // On screen the change is always heard, whatever the player does.
    client_.sounds().playAsync(Client::programFile(u"WXPIB.wav"_s));
    notices_.showNppUpdated();
    requestReport();
}

void FeatureMessages::NPPDone(const QByteArray&)
{
    if (!protocol_.state.NPPDoneWait)
        return;
    QProgressBar* bar = views_.buttons.PB1;
    bar->setValue(0);
    bar->hide();
    logs_.ReqFullNPPtim.setEnabled(false);
    client_.Main().unsetCursor();
    protocol_.state.NPPDoneWait = false;
    CentrePanel& c = views_.centre;
    // The report's end, once the report that came with it is in.
    c.RTB2->caretToEndWhenSettled(this);
    for (RichTextBox* box : {c.RTB1, c.RTB2, c.RTBC1})
        box->viewport()->update();
}

void FeatureMessages::clearForReload(RichTextBox* box, const QByteArray& message)
{
    const std::optional<int> count = reloadCount(QByteArrayView(message).sliced(14));
    if (!count)
        return;
    QProgressBar* bar = views_.buttons.PB1;
    bar->setValue(0);
    bar->setMaximum(*count);
    bar->show();
    box->setText(QString());
}

void FeatureMessages::ClearLogScreen(const QByteArray& message) { clearForReload(views_.centre.RTB1, message); }
void FeatureMessages::ClearNPPScreen(const QByteArray& message) { clearForReload(views_.centre.RTB2, message); }

// ---- the records' edit lock --------------------------------------------------

void FeatureMessages::IsEditing(const QByteArray& message)
{
    const QString name = cp1252::decode(QByteArrayView(message).sliced(9));
    CentrePanel& c = views_.centre;
    c.Label6->setText(u"Record File being edited by "_s + name);
    state.RecordsLocked = true;
    c.Command17->setEnabled(false);
    c.Command16->setEnabled(false);
    c.mnuPopEdit->setEnabled(false);
    state.EditingUser = name;
}

void FeatureMessages::NEALL(const QByteArray&)
{
    CentrePanel& c = views_.centre;
    state.RecordsLocked = true;
    c.Command17->setEnabled(false);
    c.Command16->setEnabled(false);
    c.mnuPopEdit->setEnabled(false);
}

void FeatureMessages::OKEALL(const QByteArray&)
{
    CentrePanel& c = views_.centre;
    state.RecordsLocked = false;
    c.Label6->clear();
    if (client_.shell.AccessLevel >= 3) {
        c.Command17->setEnabled(true);
        c.Command16->setEnabled(true);
        c.mnuPopEdit->setEnabled(true);
        c.mnuPopRSR->setEnabled(true);
    }
}

void FeatureMessages::AREEDITING(const QByteArray&)
{
    if (state.DataEnterFormOpen || !client_.shell.IsConnected)
        return;
    if (state.EditingUser.compare(client_.shell.UserName, Qt::CaseInsensitive) == 0) {
        state.ClearEditCNT = 2;
        call(hooks.UnLockEditTIM);
    } else {
        call(hooks.RepYesEditTIM);
    }
}

void FeatureMessages::RHBU(const QByteArray&)
{
    // Counted also while this station saves: the notice may be another
    // station's, and the list's refresh waits until the editor is closed.
    // A random delay spreads the stations' refreshes.
    const int interval = 50 + int(QRandomGenerator::global()->bounded(50));
    if (hooks.GetUpdatedRecordsTIM)
        hooks.GetUpdatedRecordsTIM(interval);
}

// ---- the voice chat with the operator ----------------------------------------

void FeatureMessages::VCClosedUp(const QByteArray&)
{
    if (state.VC.wOPEN || state.VC.starting)
        call(hooks.CloseVC);
}

void FeatureMessages::SSTxing(const QByteArray&)
{
    if (state.VC.wOPEN)
        call(hooks.SetRemoteTx);
}

void FeatureMessages::SSRxing(const QByteArray&)
{
    if (state.VC.wOPEN)
        call(hooks.SetRemoteRx);
}

void FeatureMessages::RecordingSTAT(const QByteArray& message)
{
    QPushButton* request = views_.centre.VoiceChatREQ_Button;
    if (message.size() > 13 && message.at(13) == '1') {
        state.VC.RecordingOn = true;
        request->setEnabled(false);
        if (state.VC.wOPEN || state.VC.starting)
            call(hooks.CloseVC);
        return;
    }
    state.VC.RecordingOn = false;
    request->setEnabled(true);
}

void FeatureMessages::VCDenied(const QByteArray&)
{
    if (!state.WaitingForVC)
        return;
    call(hooks.WaitingFORM_Denied);
    if (views_.centre.Command22->isEnabled())
        views_.centre.VoiceChatREQ_Button->setEnabled(true);
}

void FeatureMessages::VCACCEPTED(const QByteArray&)
{
    if (!state.WaitingForVC)
        return;
    call(hooks.StartAcceptedVC);
}

void FeatureMessages::StartVoiceChat(const QByteArray&)
{
    if (state.VC.wOPEN || !client_.shell.IsConnected)
        return;
    if (state.WaitingForVC)
        call(hooks.unloadWaitingFORM);
    call(hooks.StartVC);
}

// ---- alerts ------------------------------------------------------------------

void FeatureMessages::EATRR(const QByteArray&)
{
    showIgnoringErrors(hooks.showEmergencyAlert);
}

void FeatureMessages::EACCC(const QByteArray& message)
{
    if (message.size() <= 5)
        return;
    state.GeneralAlertText = cp1252::decode(CutAtLGUP(message.mid(5)));
    showIgnoringErrors(hooks.showGeneralAlert);
}

// ---- text conversations ------------------------------------------------------

void FeatureMessages::textConversationNews()
{
    client_.TF().TxtButtonTIM.setEnabled(true);
    PlayTextSound();
}

void FeatureMessages::TEXTUPDATE(const QByteArray& message)
{
    if (!state.TextConvViewerOpen) {
        textConversationNews();
        return;
    }
    // An update without its record has nothing to show. The record runs to
    // the end less the one closing separator: the separator's byte is also a
    // letter ("\xFA") that a message may hold, so it cannot end the record.
    const qsizetype at = message.indexOf(kConversationSeparator);
    if (at < 0)
        return;
    QByteArray record = message.sliced(at + 1);
    if (record.endsWith(kConversationSeparator))
        record.chop(1);
    if (hooks.InsertText)
        hooks.InsertText(record);
}

void FeatureMessages::TEXT_RE_UP_ALL(const QByteArray&)
{
    if (state.TextConvViewerOpen)
        call(hooks.ReUpAll);
    else
        textConversationNews();
}

// ---- intel upload files ------------------------------------------------------

void FeatureMessages::NewIUF(const QByteArray& message)
{
    const std::optional<QByteArray> name = field(message, '@', 1);
    // Only a plain name is asked for: it becomes a file in the intel folder.
    if (!name || !IsPlainFileName(*name))
        return;
    OpenRequests<IntelFileRequest>& expected = protocol_.state.intelFiles;
    const auto ticket = expected.asked({*name, true, false});
    if (!protocol_.sender.sendRequest("GETINUPFILE@" + *name + "@"))
        expected.withdraw(ticket);
}

void FeatureMessages::SyncNAME(const QByteArray& message)
{
    const std::optional<QByteArray> name = field(message, '@', 1);
    if (!name)
        return;
    // Whatever the name, the answer that moves the sync on is still owed; the
    // file's writer refuses a name that is not a plain one.
    protocol_.state.intelFiles.asked({*name, false, true});
}

// ---- attachments, recordings and sticky notes --------------------------------

void FeatureMessages::AttachmentUpdate(const QByteArray&)
{
    if (state.AttachFormOpen)
        call(hooks.AttachUpdateTIM);
}

void FeatureMessages::AttachmentSaved(const QByteArray&)
{
    call(hooks.ATUDTIM);
}

void FeatureMessages::REFLST(const QByteArray&)
{
    QTreeWidget* list = views_.right.LV;
    if (list->isEnabled())
        list->viewport()->update();
}

void FeatureMessages::SNOCUP(const QByteArray& message)
{
    if (!views_.centre.Check2->isChecked() || views_.buttons.Command24->isHidden())
        return;
    if (hooks.ShowStickyPopup)
        hooks.ShowStickyPopup(message.mid(6));
}

} // namespace qev
