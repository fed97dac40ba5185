#include "records/AddPersonRoad.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "protocol/ServerProtocol.h"
#include "records/AddPersonTypeForm.h"
#include "records/PersonRecords.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"
#include "views/MainViews.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int TwipsPerPixel = 15;

} // namespace

GetREC::GetREC(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"GetREC"_s);
    setAccessibleName(u"Acquiring Records"_s);
    setFixedSize(5790 / TwipsPerPixel, 555 / TwipsPerPixel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xC0));
    setPalette(p);
    Label1 = new QLabel(u"Acquiring Records Data from VORN Tessivane"_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(QFont(u"Tahoma"_s, 12));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label1);
}

AddPersonRoad::AddPersonRoad(PersonRecords& records, Client& client, ServerProtocol& protocol, MainViews& views,
                             BulkContentsFlags& flags, FeatureState& features, const GlobalParms& globals,
                             QObject* parent)
    : QObject(parent)
    , records_(records)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , flags_(flags)
    , features_(features)
    , globals_(globals)
{
    connect(views_.centre.Command16, &QPushButton::clicked, this, &AddPersonRoad::Command16_Click);
    connect(views_.centre.Command17, &QPushButton::clicked, this, &AddPersonRoad::Command17_Click);
    connect(&OpenerTIM, &VbTimer::fired, this, &AddPersonRoad::opener);
    connect(&OpenEditorTIM, &VbTimer::fired, this, &AddPersonRoad::openEditor);
}

AddPersonRoad::~AddPersonRoad()
{
    delete banner_;
}

AddPersonTypeForm* AddPersonRoad::addWindow() const
{
    return addWindow_.data();
}

GetREC* AddPersonRoad::banner() const
{
    return banner_ && banner_->isVisible() ? banner_ : nullptr;
}

void AddPersonRoad::Command16_Click()
{
    const ShellState& shell = client_.shell;
    RecordHandOver& h = records_.handOver;
    if (shell.AccessLevel < 2 || globals_.RecordsReadOnly || !protocol_.receiver.stalledTransferCheck())
        return;
    if (h.EditorOpen || flags_.RecDataCorrupt || !shell.IsConnected)
        return;
    if (features_.RecordsLocked) {
        client_.boxes().show(u"Too Slow"_s, u"Can't Edit at the moment."_s, BoxIcon::Information);
        return;
    }
    records_.lock.sendNoEdit();
    h.RecOpenMode = u"ADD"_s;
    showBanner();
}

void AddPersonRoad::Command17_Click()
{
    const ShellState& shell = client_.shell;
    RecordHandOver& h = records_.handOver;
    if (globals_.RecordsReadOnly || shell.AccessLevel < 2 || !protocol_.receiver.stalledTransferCheck())
        return;
    if (features_.RecordsLocked) {
        client_.boxes().show(u"Busy"_s, u"Records are being edited by another Qevarin user."_s, BoxIcon::Information);
        return;
    }
    if (flags_.RecDataCorrupt || !shell.IsConnected || h.EditorOpen)
        return;
    QTreeWidgetItem* item = views_.centre.LV1->currentItem();
    const auto [type, record] = records_.list.selectedRecord();
    if (!item || type < 0) {
        client_.boxes().beep();
        return;
    }
    if (item->text(0).isEmpty())
        return;
    if (shell.AccessLevel < 3) {
        client_.boxes().show(u"Not Allowed"_s, u"You do not have Permission to Edit Records."_s,
                             BoxIcon::Information);
        return;
    }
    h.NewRecord = false;
    h.SelectedRecTyp = type;
    h.SelectedRecNum = record;
    // The editor finds the person's master row from the record itself; a row
    // left from an earlier person must not be taken for this one.
    h.MRI = 0;
    records_.lock.sendNoEdit();
    h.RecOpenMode = u"EDIT"_s;
    showBanner();
}

void AddPersonRoad::showBanner()
{
    if (!banner_) {
        banner_ = new GetREC(&client_.Main());
        connect(&banner_->PauseTIM, &VbTimer::fired, this, &AddPersonRoad::bannerPause);
        connect(&banner_->WaitForMasterRecordTIM, &VbTimer::fired, this, &AddPersonRoad::bannerWait);
        connect(&banner_->GiveUpTIM, &VbTimer::fired, this, [this] { banner_->GiveUpTIM.setEnabled(false); });
        connect(&banner_->KillMETim, &VbTimer::fired, this, [this] {
            banner_->KillMETim.setEnabled(false);
            banner_->hide();
        });
    }
    banner_->Label1->setText(u"Acquiring Records Data from VORN Tessivane"_s);
    QPalette p = banner_->Label1->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    banner_->Label1->setPalette(p);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        banner_->move(screen->geometry().center() - banner_->rect().center());
    banner_->show();
    banner_->raise();
    banner_->PauseTIM.setEnabled(true);
}

void AddPersonRoad::bannerPause()
{
    banner_->PauseTIM.setEnabled(false);
    if (!client_.shell.IsConnected) {
        client_.boxes().beep();
        banner_->hide();
        return;
    }
    // The answer to this request decides; an earlier load's result does not.
    flags_.MRLoaded = false;
    mastersBeforeRequest_ = flags_.MasterFilesArrived;
    // Pending before the request goes out (the list's request sets it so):
    // an answer that arrives while events run below must find it set, or
    // the wait would never end.
    records_.list.askForMaster();
    banner_->GiveUpTIM.setEnabled(false);
    banner_->GiveUpTIM.setEnabled(true);
    doEvents();
    banner_->WaitForMasterRecordTIM.setEnabled(true);
}

void AddPersonRoad::bannerWait()
{
    // Only the master file ends the wait: another transfer that ends first
    // (the attachment list, a log, a record file) is not its answer.
    if (flags_.MasterFilesArrived == mastersBeforeRequest_) {
        // The banner cannot be closed by the user: a server that never
        // answers, or a link that drops, must end the wait all the same.
        const bool linkLost = !client_.shell.IsConnected || !client_.StatCheck();
        // A transfer under way (the master file, or one the server sends
        // before it) holds the limit off; the stall watchdog ends one that stops.
        if (protocol_.state.DatREC) {
            banner_->GiveUpTIM.setEnabled(false);
            banner_->GiveUpTIM.setEnabled(true);
        }
        const bool silent = !banner_->GiveUpTIM.enabled();
        if (!linkLost && !silent)
            return;
        protocol_.state.ReqPending = false;
        bannerFailed();
        return;
    }
    banner_->WaitForMasterRecordTIM.setEnabled(false);
    banner_->GiveUpTIM.setEnabled(false);
    if (flags_.MRLoaded) {
        OpenerTIM.setEnabled(true);
        banner_->hide();
        return;
    }
    bannerFailed();
}

void AddPersonRoad::bannerFailed()
{
    banner_->WaitForMasterRecordTIM.setEnabled(false);
    banner_->GiveUpTIM.setEnabled(false);
    // Nothing opens later on its own: an answer that comes after this
    // finds no road waiting for it.
    records_.handOver.RecOpenMode.clear();
    banner_->Label1->setText(u"Failed to Aqcuire Master Record"_s);
    QPalette p = banner_->Label1->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    banner_->Label1->setPalette(p);
    banner_->KillMETim.setEnabled(true);
    records_.lock.startRelease();
}

void AddPersonRoad::opener()
{
    OpenerTIM.setEnabled(false);
    RecordHandOver& h = records_.handOver;
    if (h.RecOpenMode == u"ADD"_s) {
        auto* window = new AddPersonTypeForm(records_, client_, protocol_, views_, features_, globals_, *this,
                                             &client_.Main());
        addWindow_ = window;
        execModal(*window);
        window->deleteLater();
        h.RecOpenMode.clear();
    } else if (h.RecOpenMode == u"EDIT"_s) {
        OpenEditorTIM.setEnabled(true);
        h.RecOpenMode.clear();
    }
}

void AddPersonRoad::openEditor()
{
    OpenEditorTIM.setEnabled(false);
    QGuiApplication::restoreOverrideCursor();
    records_.handOver.EditorOpen = true;
    if (records_.windows.showEditor) {
        records_.windows.showEditor();
        return;
    }
    // No editor to take the lock over: give it back rather than leave the
    // Records view waiting for an editor that never closes.
    features_.DataEnterFormOpen = false;
    records_.lock.startRelease();
}

bool AddPersonRoad::withdrawEditing()
{
    bool open = !records_.handOver.RecOpenMode.isEmpty() || OpenerTIM.enabled() || OpenEditorTIM.enabled();
    OpenerTIM.setEnabled(false);
    OpenEditorTIM.setEnabled(false);
    records_.handOver.RecOpenMode.clear();
    if (banner_) {
        open = open || banner_->isVisible();
        for (VbTimer* timer : {&banner_->PauseTIM, &banner_->WaitForMasterRecordTIM, &banner_->GiveUpTIM,
                               &banner_->KillMETim})
            timer->setEnabled(false);
        banner_->hide();
    }
    if (addWindow_ && addWindow_->isVisible()) {
        open = true;
        addWindow_->withdrawEditing();
    }
    return open;
}

void AddPersonRoad::giveBackReservation()
{
    RecordHandOver& h = records_.handOver;
    RecordTable& t = records_.IncidentRecs.RecordDATA;
    const int type = h.SelectedRecTyp;
    const int record = h.SelectedRecNum;
    if (!h.NewRecord || type < 0 || type >= RecordTable::PersonTypes || record < 1 || record > RecordTable::MaxPersons)
        return;
    if (t.quantity(type) != record)
        return;
    for (int fs = 1; fs <= 3; ++fs)
        for (int f = 0; f < RecordTable::Fields; ++f)
            if (!t.cell(type, record, fs, f).isEmpty())
                return;
    t.reg(type + 1) = QByteArray::number(record - 1);
    t.cell(type, 0, 1, 2) = QByteArray::number(record - 1);
    h.NewRecord = false;
}

} // namespace qev
