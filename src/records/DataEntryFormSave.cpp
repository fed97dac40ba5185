// "SAVE RECORD": the record goes into the event's record file, which is
// uploaded under its CRC; a new record photo follows by block upload, then
// the person's master record file, again under its CRC. Every wait lets the
// station run, and ends on its answer, its limit, a dropped link or the
// window closing; every end of the save gives the window back to the user.
#include "records/DataEntryForm.h"

#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "records/PersonRecords.h"
#include "records/RecordPhotos.h"
#include "shell/Client.h"
#include "shell/Crc32.h"
#include "shell/GlobalParams.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int kResends = 5;
constexpr int kRecordAnswerMs = 2000;
constexpr int kMasterStepMs = 5000;
constexpr char kZeroCrc[] = "00 00 00 00";

// A file as it is at this moment, copied aside for its upload, so that the
// CRC announced is the CRC of the bytes that go out, on every resend, even
// when the file itself is written again meanwhile.
struct UploadCopy {
    std::unique_ptr<QTemporaryFile> file;
    QByteArray crcText;
};

std::optional<UploadCopy> copyForUpload(const QString& path, const QString& folder)
{
    QFile source(path);
    if (!QFileInfo(path).isFile() || !source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return std::nullopt;
    clsCRC crc;
    crc.AddBytes(bytes);
    const QByteArray text = CrcPairText(crc.Value()).toLatin1();
    if (text == kZeroCrc)
        return std::nullopt;
    UploadCopy copy;
    copy.file = std::make_unique<QTemporaryFile>(folder + u"/upload-XXXXXX.tmp"_s);
    if (!copy.file->open() || copy.file->write(bytes) != bytes.size() || !copy.file->flush())
        return std::nullopt;
    copy.file->close();
    copy.crcText = text;
    return copy;
}

// What the block upload of the save reports goes to the trace line.
class TraceView final : public BlockUploadView {
public:
    explicit TraceView(std::function<void(const QString&)> append) : append_(std::move(append)) {}
    void traceStep(const QString& step) override { append_(step); }

private:
    std::function<void(const QString&)> append_;
};

} // namespace

void DataEntryForm::saveClicked()
{
    // One save at a time: a second run would interleave two uploads of the
    // same files on the one connection.
    if (saving_ || GetThePicTIM.enabled())
        return;
    if (Text1[0]->text().isEmpty() && Text1[2]->text().isEmpty()) {
        client_.boxes().show(u"Missing Info"_s, u"First and/or Last Name is required!"_s, BoxIcon::Information);
        return;
    }
    if (contents_.flags.RecPicSaveFailed) {
        client_.boxes().show(u"Data Error"_s, u"There was a Data Retrieval Error!  Data cannot be saved!     "_s,
                             BoxIcon::Information);
        return;
    }
    RecordHandOver& h = records_.handOver;
    // A reload while the record was being added may have lowered the
    // register below the record's own number; the record must stay counted.
    const int registered = records_.IncidentRecs.RecordDATA.quantity(h.SelectedRecTyp).value_or(0);
    h.RecTypeQty = std::max({registered, h.SelectedRecNum, 1});
    SaveAllData();
}

bool DataEntryForm::linkUp() const
{
    return client_.WS1.state() == QAbstractSocket::ConnectedState;
}

bool DataEntryForm::saveAbandoned() const
{
    return closing_;
}

void DataEntryForm::abandonSave()
{
    closing_ = true;
    if (saving_ && protocol_.blockUpload.busy())
        protocol_.blockUpload.cancel();
}

void DataEntryForm::saveWait(const std::function<bool()>& done, const VbTimer* limit)
{
    waitUntil([&] { return done() || (limit && !limit->enabled()) || closing_ || !linkUp(); });
}

void DataEntryForm::trace(const QString& text)
{
    Label8->setText(text);
}

void DataEntryForm::traceAppend(const QString& text)
{
    Label8->setText(Label8->text() + text);
}

void DataEntryForm::setProgress(int value)
{
    for (QProgressBar* bar : PB) {
        bar->setMaximum(100);
        bar->setValue(value);
        bar->show();
    }
}

void DataEntryForm::resetProgress()
{
    for (QProgressBar* bar : PB) {
        bar->setValue(0);
        bar->hide();
    }
}

void DataEntryForm::setWayOutEnabled(bool on)
{
    for (int index : {2, 5, 8, 9})
        Command1[index]->setEnabled(on);
    OpenPIC->setEnabled(on && !contents_.flags.RecPicSaveFailed);
    Command2->setEnabled(on);
}

void DataEntryForm::errorBox(const QString& text)
{
    client_.boxes().show(u"ERROR"_s, text, BoxIcon::Exclamation);
    if (!protocol_.blockUpload.busy())
        protocol_.state.BigXfer = false;
}

void DataEntryForm::linkLostBox(const QString& step)
{
    client_.boxes().show(u"Connection Error"_s,
                         u"Connection with the server was lost while "_s + step + u". It was not saved on the server."_s,
                         BoxIcon::Critical);
}

void DataEntryForm::uploadEnded()
{
    if (saving_)
        return;
    records_.handOver.RecUploadBusy = false;
    setWayOutEnabled(true);
}

void DataEntryForm::endSave()
{
    features_.SavingRecords = false;
    records_.handOver.RecUploadBusy = false;
    for (VbTimer* timer : {&SaveSTAGE2TIM, &SndDelayTIM, &SafetyTim})
        timer->setEnabled(false);
    if (!protocol_.blockUpload.busy())
        protocol_.state.BigXfer = false;
    resetProgress();
    unsetCursor();
    setWayOutEnabled(true);
    saving_ = false;
}

void DataEntryForm::completeSave()
{
    photo.NewPicLoaded = false;
    photoAsFilled = photo;
    photoAsFilled.NeedToSendPic = false;
    setUnchanged();
    endSave();
    records_.list.UpdateListCTL();
}

void DataEntryForm::SaveAllData()
{
    saving_ = true;
    const QPointer<DataEntryForm> self(this);
    ProtocolState& state = protocol_.state;
    RecordHandOver& h = records_.handOver;
    const int t = h.SelectedRecTyp;
    const int r = h.SelectedRecNum;

    // Stage 1: is the server ready?
    trace(u"Entering SaveAllData"_s);
    photo.NeedToSendPic = false;
    ConfirmTimedOut = false;
    state.CommIsGood = false;
    // A fresh 5000 ms for every save, also when the last one's is still running.
    SaveSTAGE2TIM.setEnabled(false);
    SaveSTAGE2TIM.setEnabled(true);
    trace(u"Sending CONFIRMSTAT"_s);
    const bool asked = protocol_.sender.SocSNDLogged("CONFIRMSTAT");
    if (asked)
        saveWait([&] { return state.CommIsGood || ConfirmTimedOut; }, nullptr);
    if (!self)
        return;
    SaveSTAGE2TIM.setEnabled(false);
    const bool ready = state.CommIsGood && !ConfirmTimedOut;
    ConfirmTimedOut = false;
    state.CommIsGood = false;
    if (saveAbandoned()) {
        endSave();
        return;
    }
    if (!linkUp()) {
        linkLostBox(u"asking whether it is ready"_s);
        endSave();
        return;
    }
    // Not asked: a block upload held the connection.
    if (!asked || !ready) {
        client_.boxes().show(u"Server Busy"_s, u"The Server appears to be busy. Wait a moment then retry."_s,
                             BoxIcon::Information);
        endSave();
        return;
    }
    trace(u"Server Good - Moving On"_s);

    // Stage 2: the record and the event's record file.
    setProgress(10);
    setCursor(Qt::WaitCursor);
    features_.SavingRecords = true;
    state.GotFileFlag = false;
    // An unlinked record gets a row of its own, never the one of the person
    // opened before it.
    RecordUpdateContext context;
    context.CaseNumber = client_.shell.CaseNumber;
    context.MasterRecFolder = client_.shell.MasterRecFolder;
    context.DateFormat = globals_.DateFormat;
    context.PhoneStyle = globals_.PhoneStyle;
    const int row = MasterRowForSave(records_.MR, h.MRI);
    if (row == 0) {
        client_.boxes().show(u"Master Record"_s,
                             u"Every master record is in use: this person's master record cannot be saved."_s,
                             BoxIcon::Exclamation);
    } else if (row != h.MRI) {
        h.MRI = row;
        Label5->setText(u"MRI = "_s + QString::number(row));
        // A fresh row lists this event as its first, as a row opened from
        // the master records gets it when the editor loads.
        ListCurrentEvent(records_.MR.MasterREC, row, context);
    }
    RecordForm typed = form();
    trace(u"Calling SaveDataSub2"_s);
    SaveDataSUB2(records_.IncidentRecs.RecordDATA, t, r, h.RecTypeQty, row, typed, photo, context);
    if (saveRecordFile() != Stage::Stored) {
        if (self)
            endSave();
        return;
    }

    // Stage 3: a new record photo.
    if (photo.PicForMaster || photo.NewPicLoaded)
        photo.NeedToSendPic = true;
    trace(u"Need to send pic = "_s + (photo.NeedToSendPic ? u"True"_s : u"False"_s));
    if (photo.NeedToSendPic && sendPhoto(t, r) != Stage::Stored) {
        if (self)
            endSave();
        return;
    }

    // Stage 4: the person's master record.
    if (row != 0 && saveMasterRecord(t, r, row, typed) != Stage::Stored) {
        if (self)
            endSave();
        return;
    }

    // Stage 5: saved.
    completeSave();
}

DataEntryForm::Stage DataEntryForm::saveRecordFile()
{
    const QPointer<DataEntryForm> self(this);
    ProtocolState& state = protocol_.state;
    clsRecord& recs = records_.IncidentRecs;
    if (recs.RecordSave() == 0) {
        client_.boxes().show(u"Data Error"_s, u"Failed to Save Data File to this PC's HDD.  Try again."_s,
                             BoxIcon::Information);
        return Stage::Ended;
    }
    const std::optional<UploadCopy> copy = copyForUpload(recs.RecordPath, client_.shell.AppDataPath);
    if (!copy) {
        client_.boxes().show(u"Data Error"_s, u"Data Failed to generate proper CRC. Try again."_s, BoxIcon::Critical);
        return Stage::Ended;
    }
    FileCrcText = copy->crcText;
    SimpleUpload& upload = protocol_.upload;
    for (int i = 0;; ++i) {
        trace(u"Sending CRC"_s);
        if (!protocol_.blockUpload.SendDirect("rCRCVAL" + FileCrcText)) {
            linkLostBox(u"sending the record file"_s);
            return Stage::Ended;
        }
        doEvents();
        if (!self || saveAbandoned())
            return Stage::Ended;
        // Another simple upload of the station (the roster, the attachment
        // list) finishes first: pieces of two files would mix.
        waitUntil([&] { return !upload.busy() || closing_ || !linkUp(); }, upload.SendCompleteLimitMs);
        if (!self || saveAbandoned())
            return Stage::Ended;
        const UploadResult sent = upload.SendFile(copy->file->fileName(), "REC");
        if (!self || saveAbandoned())
            return Stage::Ended;
        if (sent == UploadResult::Busy || sent == UploadResult::Dropped || sent == UploadResult::FileError) {
            errorBox(u"The record file could not be sent"_s);
            return Stage::Ended;
        }
        if (sent != UploadResult::Sent || !linkUp()) {
            linkLostBox(u"sending the record file"_s);
            return Stage::Ended;
        }
        setProgress(45);
        SndDelayTIM.setInterval(kRecordAnswerMs);
        SndDelayTIM.setEnabled(true);
        trace(u"Waiting for reply "_s + QString::number(i));
        saveWait([&] { return state.GotFileFlag || state.BadCrcFlag; }, &SndDelayTIM);
        if (!self || saveAbandoned())
            return Stage::Ended;
        if (state.GotFileFlag)
            state.GotFileFlag = false;
        else if (state.BadCrcFlag)
            SndDelayTIM.setEnabled(false);
        doEvents();
        if (!self || saveAbandoned())
            return Stage::Ended;
        const bool bad = state.BadCrcFlag;
        state.BadCrcFlag = false;
        // Silence counts as stored only while the link holds.
        if (!bad && !linkUp()) {
            linkLostBox(u"sending the record file"_s);
            return Stage::Ended;
        }
        if (!bad)
            break;
        if (i == kResends) {
            client_.boxes().show(u"Connection Error"_s, u"Data arrived at server in Corrupt State."_s,
                                 BoxIcon::Critical);
            return Stage::Ended;
        }
    }
    SndDelayTIM.setEnabled(false);
    // The server holds the person now: the number is no longer a mere
    // reservation to give back.
    records_.handOver.NewRecord = false;
    return Stage::Stored;
}

DataEntryForm::Stage DataEntryForm::sendPhoto(int t, int r)
{
    const QPointer<DataEntryForm> self(this);
    ProtocolState& state = protocol_.state;
    photo.NeedToSendPic = false;
    const QByteArray name = records_.IncidentRecs.RecordDATA.value(t, r, 3, 0);
    const QString file = PhotoFile(client_.shell.MasterRecFolder, name);
    // No photo name (the picture was cleared): nothing to upload.
    if (file.isEmpty())
        return Stage::Stored;
    trace(u"Starting PIC send"_s);
    state.GotFileFlag = false;
    setProgress(65);
    features_.SavingRecords = true;
    records_.handOver.RecUploadBusy = true;
    setWayOutEnabled(false);
    state.BigXfer = false;
    state.GiddyUpFlag = false;
    SafetyTim.setEnabled(false);
    SafetyTim.setEnabled(true);
    state.XferTimeoutFlag = false;
    state.MsgRecFlag = false;
    if (!protocol_.blockUpload.SendDirect("RECIVEPIC" + name + ',')) {
        linkLostBox(u"sending the photo"_s);
        return Stage::Ended;
    }
    trace(u"Waiting for resp"_s);
    saveWait([&] { return state.MsgRecFlag || state.XferTimeoutFlag; }, &SafetyTim);
    if (!self || saveAbandoned())
        return Stage::Ended;
    if (!state.MsgRecFlag) {
        if (!linkUp())
            linkLostBox(u"sending the photo"_s);
        else
            errorBox(u"The server did not acknowledge RECIVEPIC"_s);
        return Stage::Ended;
    }
    state.GotFileFlag = false;
    state.BadCrcFlag = false;
    state.MsgRecFlag = false;
    state.GiddyUpFlag = false;
    trace(u"Calling Sendbody5"_s);
    TraceView view([this](const QString& step) { traceAppend(step); });
    const bool sent = protocol_.blockUpload.SendFileBody(file, "PIC", SafetyTim.interval(), &view);
    if (!self || saveAbandoned())
        return Stage::Ended;
    if (!sent) {
        if (!linkUp())
            linkLostBox(u"sending the photo"_s);
        else
            errorBox(u"SENDBODY 5 FAILED!!!"_s);
        return Stage::Ended;
    }
    state.BigXfer = false;
    state.GiddyUpFlag = false;
    SafetyTim.setEnabled(false);
    state.XferTimeoutFlag = false;
    state.MsgRecFlag = false;
    state.MsgRec4096Flag = false;
    trace(u"Sendbody5 Pic Send Completed"_s);
    doEvents();
    if (!self || saveAbandoned())
        return Stage::Ended;
    setProgress(75);
    return Stage::Stored;
}

DataEntryForm::Stage DataEntryForm::saveMasterRecord(int t, int r, int row, RecordForm& typed)
{
    const QPointer<DataEntryForm> self(this);
    ProtocolState& state = protocol_.state;
    setProgress(85);
    doEvents();
    if (!self || saveAbandoned())
        return Stage::Ended;
    trace(u"Calling SaveMasterRecordDude sub"_s);
    RecordUpdateContext context;
    context.CaseNumber = client_.shell.CaseNumber;
    context.MasterRecFolder = client_.shell.MasterRecFolder;
    context.DateFormat = globals_.DateFormat;
    context.PhoneStyle = globals_.PhoneStyle;
    const bool written = SaveMasterRecordDude(records_.MR, row, t, r, typed, photo, context);
    {
        // The boxes show the phone numbers as they were stored.
        const QSignalBlocker blockPhone(Text8);
        const QSignalBlocker blockCell(Text9);
        Text8->setText(typed.phone);
        Text9->setText(typed.cellPhone);
    }
    trace(u"Returned from SaveMasterRecordDude sub"_s);
    photo.PicForMaster = false;
    if (!written) {
        client_.boxes().show(u"Data Error"_s, u"Failed to Save Data File to this PC's HDD.  Try again."_s,
                             BoxIcon::Information);
        return Stage::Ended;
    }
    const std::optional<UploadCopy> copy =
        copyForUpload(records_.MR.RecordPath + u"MasterREC.rmq"_s, client_.shell.AppDataPath);
    if (!copy) {
        client_.boxes().show(u"Data Error"_s, u"Data Failed to generate proper CRC. Try again."_s, BoxIcon::Critical);
        return Stage::Ended;
    }
    FileCrcText = copy->crcText;
    trace(u"Acquired Master RECORD Data file CRC: = "_s + QString::fromLatin1(FileCrcText));
    state.GotFileFlag = false;
    for (int j = 0;; ++j) {
        setProgress(95);
        // From now on every acknowledgement of this window may take 5000 ms.
        SafetyTim.setInterval(kMasterStepMs);
        SafetyTim.setEnabled(false);
        SafetyTim.setEnabled(true);
        state.GiddyUpFlag = false;
        doEvents();
        if (!self || saveAbandoned())
            return Stage::Ended;
        trace(u"Sending CRC: = "_s + QString::fromLatin1(FileCrcText));
        if (!protocol_.blockUpload.SendDirect("CRCVAL" + FileCrcText)) {
            linkLostBox(u"sending the master record"_s);
            return Stage::Ended;
        }
        saveWait([&] { return state.GiddyUpFlag; }, &SafetyTim);
        if (!self || saveAbandoned())
            return Stage::Ended;
        if (!state.GiddyUpFlag) {
            if (!linkUp())
                linkLostBox(u"sending the master record"_s);
            else
                errorBox(u"TimeOut after sending Master Record CRC Value"_s);
            return Stage::Ended;
        }
        trace(u"Received CRC OK"_s);
        state.MsgRecFlag = false;
        SafetyTim.setEnabled(false);
        SafetyTim.setEnabled(true);
        state.XferTimeoutFlag = false;
        trace(u"Sending RECIVEMFR"_s);
        if (!protocol_.blockUpload.SendDirect("RECIVEMRF")) {
            linkLostBox(u"sending the master record"_s);
            return Stage::Ended;
        }
        saveWait([&] { return state.MsgRecFlag || state.XferTimeoutFlag; }, &SafetyTim);
        if (!self || saveAbandoned())
            return Stage::Ended;
        if (!state.MsgRecFlag) {
            if (!linkUp())
                linkLostBox(u"sending the master record"_s);
            else if (state.XferTimeoutFlag)
                errorBox(u"The server refused RECIVEMRF (TIMEOUT)"_s);
            else
                errorBox(u"TimeOut after sending RECIVEMRF"_s);
            return Stage::Ended;
        }
        trace(u"Received OK to RECIVEMFR"_s);
        state.MsgRecFlag = false;
        SafetyTim.setEnabled(false);
        trace(u"Calling SendBody5 to send MasterREC.rmq - "_s);
        TraceView view([this](const QString& step) { traceAppend(step); });
        const bool sent = protocol_.blockUpload.SendFileBody(copy->file->fileName(), "MRF", kMasterStepMs, &view);
        if (!self || saveAbandoned())
            return Stage::Ended;
        if (!sent) {
            // Not saved: the window stays changed, so the user can save again.
            if (!linkUp())
                linkLostBox(u"sending the master record"_s);
            else
                client_.boxes().show(u"ERROR"_s, u"SendBody5 Failed to send the Master Record File"_s,
                                     BoxIcon::Exclamation);
            return Stage::Ended;
        }
        SndDelayTIM.setInterval(kMasterStepMs);
        SndDelayTIM.setEnabled(true);
        saveWait([&] { return state.GotFileFlag || state.MsgRecFlag || state.BadCrcFlag; }, &SndDelayTIM);
        if (!self || saveAbandoned())
            return Stage::Ended;
        SndDelayTIM.setEnabled(false);
        if (state.GotFileFlag || state.MsgRecFlag) {
            state.GotFileFlag = false;
            state.MsgRecFlag = false;
        }
        if (!state.BadCrcFlag) {
            if (!linkUp()) {
                linkLostBox(u"sending the master record"_s);
                return Stage::Ended;
            }
            trace(u"SendBody5 Completed"_s);
            return Stage::Stored;
        }
        state.BadCrcFlag = false;
        if (j == kResends) {
            client_.boxes().show(u"Connection Error"_s, u"Data arrived at server in Corrupt State."_s,
                                 BoxIcon::Critical);
            return Stage::Ended;
        }
    }
}

} // namespace qev
