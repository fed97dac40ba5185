// "SAVE RECORD": the record goes into the event's record file, which is
// uploaded under its CRC; a new record photo follows by block upload, then
// the person's master record file, again under its CRC. Every wait lets the
// station run, and ends on its answer, its limit, a dropped link or the
// window closing; every end of the save gives the window back to the user.
#include "records/DataEntryForm.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/TypedText.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "records/PersonRecords.h"
#include "records/RecordFormFill.h"
#include "records/RecordPhotos.h"
#include "shell/Client.h"
#include "shell/Crc32.h"
#include "shell/GlobalParams.h"
#include "shell/ReceivedFiles.h"
#include "shell/TextHelpers.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int kResends = 5;
constexpr int kRecordAnswerMs = 2000;
constexpr int kMasterStepMs = 5000;
// How long a save waits for the server's files when it must first catch up,
// and how often it asks for them meanwhile.
constexpr int kCatchUpMs = 10000;
constexpr int kCatchUpAsks = 6;
constexpr char kZeroCrc[] = "00 00 00 00";
// How often a save uploads again because other stations saved meanwhile.
constexpr int kSaveRounds = 3;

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
    explicit TraceView(std::function<void(const QString&)> append, std::function<void()> sent = {})
        : append_(std::move(append)), sent_(std::move(sent))
    {
    }
    void traceStep(const QString& step) override { append_(step); }
    void bodySent() override
    {
        if (sent_)
            sent_();
    }

private:
    std::function<void(const QString&)> append_;
    std::function<void()> sent_;
};

// How long another station's save, whose record file this one replaced, has
// to store its change again before this station's user is told.
constexpr int kSettleMs = 15000;
constexpr int kSettleTickMs = 100;

// Another station's record file was stored just before this one, which
// replaced it, and nothing of theirs can be read back. Their save, when it
// still runs, hears of this file and stores its change again onto it. Only
// a file another station stores after this one can be that; this station's
// own saves meanwhile are not (`saving` holds the watch while one runs, and
// their notices are counted as theirs). Once one came the record file is
// read back: still the file this station stored last, their change is
// missing. Without one within the limit the user is told too; their user is
// the one to save again. With the link gone nothing more can be heard: the
// user is told at once (not on the way out). The watch is the records
// list's, so it outlives the editor.
void tellIfTheirsStaysReplaced(RecordsList& list, Client& client, const std::function<bool()>& saving)
{
    auto* watch = new QTimer(&list);
    watch->setObjectName(u"RecordFileReplacedWatch"_s);
    watch->setInterval(kSettleTickMs);
    struct Watch {
        int othersAtEnd;
        QDeadlineTimer limit{kSettleMs};
        // The read back asked for, once another station's file was heard of.
        std::optional<int> arrivedBefore;
    };
    auto state = std::make_shared<Watch>(Watch{list.othersNotices(), QDeadlineTimer(kSettleMs), std::nullopt});
    QObject::connect(watch, &QTimer::timeout, &list, [watch, &list, &client, saving, state] {
        const auto end = [watch](bool tell, Client& c) {
            watch->stop();
            watch->deleteLater();
            if (tell)
                c.boxes().show(u"Record File Replaced"_s,
                               u"Another station saved the records while this station's record file was on its way "
                               u"to the server, which stored this file after theirs: what that station saved last "
                               u"may be missing from the records. Have it check its records and save them again."_s,
                               BoxIcon::Exclamation);
        };
        // With the link gone nothing more can be heard of their save: what
        // it may have lost is told now, not left unsaid.
        if (client.WS1.state() != QAbstractSocket::ConnectedState) {
            end(!client.hasEnded(), client);
            return;
        }
        if (saving())
            return;
        if (!state->arrivedBefore) {
            if (list.othersNotices() <= state->othersAtEnd) {
                if (state->limit.hasExpired())
                    end(true, client);
                return;
            }
            state->arrivedBefore = list.recordFilesArrived();
            state->limit.setRemainingTime(kSettleMs);
            list.askForRecords();
            return;
        }
        const bool readBack = list.recordFilesArrived() != *state->arrivedBefore && !list.behindServer();
        if (!readBack && !state->limit.hasExpired())
            return;
        end(!readBack || list.holdsOwnFileStoredLast(), client);
    });
    watch->start();
}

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
    // What cannot reach the server as typed is named, and the form keeps it.
    if (!sendableText(client_.boxes(), TypedText(form())))
        return;
    if (contents_.flags.RecPicSaveFailed) {
        client_.boxes().show(u"Data Error"_s, u"There was a Data Retrieval Error!  Data cannot be saved!     "_s,
                             BoxIcon::Information);
        return;
    }
    SaveAllData();
}

void DataEntryForm::countRecordType()
{
    RecordHandOver& h = records_.handOver;
    // A reload while the record was being added may have lowered the
    // register below the record's own number; the record must stay counted.
    const int registered = records_.IncidentRecs.RecordDATA.quantity(h.SelectedRecTyp).value_or(0);
    h.RecTypeQty = std::max({registered, h.SelectedRecNum, 1});
}

bool DataEntryForm::catchUpWithServer(bool freshMaster, bool records)
{
    const QPointer<DataEntryForm> self(this);
    RecordsList& list = records_.list;
    const int& mastersArrived = contents_.flags.MasterFilesArrived;
    bool masterDue = freshMaster;
    const auto recordsBehind = [&] { return records && list.behindServer(); };
    const auto behind = [&] { return recordsBehind() || list.masterBehindServer() || masterDue; };
    SndDelayTIM.setInterval(kCatchUpMs);
    SndDelayTIM.setEnabled(false);
    SndDelayTIM.setEnabled(true);
    // Each file is asked for until the one that came is as new as the last
    // notice: a notice that comes while the answer is on its way (another
    // station saved again) is one more question, within the same limit.
    for (int asks = 0; behind() && asks < kCatchUpAsks && SndDelayTIM.enabled() && linkUp(); ++asks) {
        if (recordsBehind()) {
            const int before = list.recordFilesArrived();
            list.askForRecords();
            saveWait([&] { return list.recordFilesArrived() != before; }, &SndDelayTIM);
        } else {
            const int before = mastersArrived;
            list.askForMaster();
            saveWait([&] { return mastersArrived != before; }, &SndDelayTIM);
            if (mastersArrived != before && contents_.flags.MRLoaded)
                masterDue = false;
        }
        if (!self || saveAbandoned())
            return false;
    }
    SndDelayTIM.setEnabled(false);
    if (behind()) {
        if (!linkUp())
            linkLostBox(u"reading the records"_s);
        else
            client_.boxes().show(u"Server Busy"_s, u"The Server appears to be busy. Wait a moment then retry."_s,
                                 BoxIcon::Information);
        return false;
    }
    return true;
}

bool DataEntryForm::placeNewRecord()
{
    RecordHandOver& h = records_.handOver;
    if (!h.NewRecord)
        return true;
    RecordTable& t = records_.IncidentRecs.RecordDATA;
    const int type = h.SelectedRecTyp;
    const int count = t.quantity(type).value_or(0);
    bool taken = false;
    for (int fs = 1; fs <= 3 && !taken; ++fs)
        for (int f = 0; f < RecordTable::Fields && !taken; ++f)
            taken = !t.value(type, h.SelectedRecNum, fs, f).isEmpty();
    // The number reserved is still this person's: empty, and next to the
    // persons the table holds.
    if (!taken && h.SelectedRecNum <= count + 1)
        return true;
    // A reload brought another station's new person under that number: this
    // one takes the next number of the table as the server holds it now.
    const int next = count + 1;
    if (next > RecordTable::MaxPersons) {
        client_.boxes().show(
            u"Array is full"_s,
            u"There are 100 of this type record already in this incident. You cannot enter more than 100."_s,
            BoxIcon::Information);
        return false;
    }
    h.SelectedRecNum = next;
    t.reg(type + 1) = QByteArray::number(next);
    t.cell(type, 0, 1, 2) = QByteArray::number(next);
    return true;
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
    undoSave();
    if (saving_ && protocol_.blockUpload.busy())
        protocol_.blockUpload.cancel();
}

void DataEntryForm::saveWait(const std::function<bool()>& done, const VbTimer* limit)
{
    // A message the server sent right before it closed its end is handled
    // before the lost link ends the wait.
    waitUntil(
        [&] { return done() || (limit && !limit->enabled()) || closing_ || protocol_.blockUpload.linkLost(); });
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
    OpenPIC->setEnabled(on && !frozen_ && !contents_.flags.RecPicSaveFailed);
    Command2->setEnabled(on && !frozen_);
}

void DataEntryForm::errorBox(const QString& text)
{
    client_.boxes().show(u"ERROR"_s, text, BoxIcon::Exclamation);
    if (!protocol_.blockUpload.busy())
        protocol_.state.BigXfer = false;
}

QString DataEntryForm::recordHeldOnServer() const
{
    if (recordOnServer_)
        return u"The record is saved on the server, but its master record is not."_s;
    if (recordMaybeOnServer_)
        return u"The record file went to the server whole, so the server may hold the record; its master record "_s
               u"is not saved."_s;
    return {};
}

QString DataEntryForm::withWhatIsHeld(const QString& failure) const
{
    const QString held = recordHeldOnServer();
    return held.isEmpty() ? failure : failure + u"\r\n"_s + held;
}

void DataEntryForm::linkLostBox(const QString& step, bool maybeSaved)
{
    QString outcome =
        maybeSaved ? u"It is not known whether the server saved it."_s : u"It was not saved on the server."_s;
    // Past the record file, the server holds the record whatever became of
    // the rest.
    if (recordOnServer_)
        outcome = maybeSaved
            ? u"The record is saved on the server; it is not known whether the server saved its master record."_s
            : recordHeldOnServer();
    client_.boxes().show(u"Connection Error"_s,
                         u"Connection with the server was lost while "_s + step + u". "_s + outcome,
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

void DataEntryForm::keepBaseline(int t, int r)
{
    SaveBaseline b;
    b.records = records_.IncidentRecs.RecordDATA;
    b.master = records_.MR.MasterREC;
    b.MRI = records_.handOver.MRI;
    b.mriLabel = Label5->text();
    b.photoFile = PhotoFile(client_.shell.MasterRecFolder, EventPhotoName(client_.shell.CaseNumber, t, r));
    QFile photoFile(b.photoFile);
    if (!b.photoFile.isEmpty() && photoFile.open(QIODevice::ReadOnly))
        b.photoBytes = photoFile.readAll();
    baseline_ = std::move(b);
    recordOnServer_ = false;
    storedCells_.reset();
    photoSentThisSave_ = false;
    masterWritten_ = false;
    recordMaybeOnServer_ = false;
    masterMaybeOnServer_ = false;
}

void DataEntryForm::undoSave()
{
    if (!baseline_)
        return;
    const SaveBaseline b = std::move(*baseline_);
    baseline_.reset();
    // The server may hold what went out: the record stays as sent, its
    // number is no reservation to give back, and the station reads the
    // server's files again before anything else of it is saved.
    if (recordMaybeOnServer_ && !recordOnServer_)
        records_.handOver.NewRecord = false;
    if ((recordMaybeOnServer_ && !recordOnServer_) || masterMaybeOnServer_)
        records_.list.serverMayHaveChanged();
    if (!recordOnServer_ && !recordMaybeOnServer_) {
        records_.IncidentRecs.RecordDATA = b.records;
        records_.IncidentRecs.RecordSave();
        records_.handOver.MRI = b.MRI;
        Label5->setText(b.mriLabel);
        photo.NeedToSendPic = false;
        if (!b.photoFile.isEmpty()) {
            if (b.photoBytes)
                ReplaceFileWhole(b.photoFile, *b.photoBytes);
            else
                QFile::remove(b.photoFile);
        }
    }
    // The master rows stay as the server held them before: this save's
    // never got there, or may not have (then the next save reads them anew).
    records_.MR.MasterREC = b.master;
    if (masterWritten_)
        records_.MR.RecordSave();
}

RecordForm DataEntryForm::changesCountedFrom(const RecordForm& latest) const
{
    // Another station's file, made before a save of this window was stored,
    // replaced it: a second save must not settle what the first lost.
    return savedChange_ ? LostChangesAgain(latest, formAsFilled_, savedChange_->first, savedChange_->second)
                        : formAsFilled_;
}

void DataEntryForm::completeSave()
{
    {
        // The local copy under the record's photo name is the one the server holds.
        const RecordHandOver& h = records_.handOver;
        const QByteArray name = records_.IncidentRecs.RecordDATA.value(h.SelectedRecTyp, h.SelectedRecNum, 3, 0);
        if (!name.isEmpty() && photoSentThisSave_)
            records_.list.photoCopyCurrent(name);
    }
    baseline_.reset();
    photoDue_ = false;
    photo.NewPicLoaded = false;
    photoAsFilled = photo;
    photoAsFilled.NeedToSendPic = false;
    // What a later save of this window counts as changed starts from here.
    RecordForm before = savedChange_ ? savedChange_->first : formAsFilled_;
    savedChange_.emplace(std::move(before), form());
    formAsFilled_ = form();
    const RecordHandOver& h = records_.handOver;
    recordAsFilled_ = FormFromRecord(records_.IncidentRecs.RecordDATA, h.SelectedRecTyp, h.SelectedRecNum);
    setUnchanged();
    endSave();
    records_.list.UpdateListCTL();
}

RecordUpdateContext DataEntryForm::updateContext() const
{
    RecordUpdateContext context;
    context.CaseNumber = client_.shell.CaseNumber;
    context.MasterRecFolder = client_.shell.MasterRecFolder;
    context.DateFormat = globals_.DateFormat;
    context.PhoneStyle = globals_.PhoneStyle;
    return context;
}

int DataEntryForm::masterRowForSave(int t, int r, const RecordForm& person)
{
    RecordHandOver& h = records_.handOver;
    MasterRecord_CLS& MR = records_.MR;
    const RecordTable& data = records_.IncidentRecs.RecordDATA;
    // A new person's row picked when the editor opened is given up when
    // another save took it meanwhile, as a taken record number is; the
    // person this save itself wrote there does not take it from them.
    int row = h.MRI;
    const bool ownWrite = std::ranges::find(rowsWritten_, row) != rowsWritten_.cend()
        && cp1252::decode(MR.MasterREC.value(row, 1)) == person.first.trimmed()
        && cp1252::decode(MR.MasterREC.value(row, 3)) == person.last.trimmed();
    if (masterRowReserved_ && MasterRowTaken(MR.MasterREC, data, row, t, r, ownWrite))
        row = 0;
    // An unlinked record gets a row of its own, never the one of the person
    // opened before it.
    row = MasterRowForSave(MR, data, row);
    if (row == 0) {
        client_.boxes().show(u"Master Record"_s,
                             u"Every master record is in use: this person's master record cannot be saved."_s,
                             BoxIcon::Exclamation);
        return 0;
    }
    if (row != h.MRI) {
        h.MRI = row;
        Label5->setText(u"MRI = "_s + QString::number(row));
    }
    // The person's row lists this event, also after a catch-up read the
    // master file again; a fresh row lists it as its first.
    ListCurrentEvent(MR.MasterREC, row, updateContext());
    return row;
}

void DataEntryForm::SaveAllData()
{
    saving_ = true;
    const QPointer<DataEntryForm> self(this);
    // A window the user closed while this save ran on closes once it ends,
    // and a way out that waited for the save goes on.
    const auto afterSave = qScopeGuard([self] {
        if (!self)
            return;
        std::function<void()> resume = std::exchange(self->wayOutResume_, {});
        if (std::exchange(self->stoppedForWayOut_, false)) {
            const QString held = self->recordHeldOnServer();
            self->client_.boxes().show(u"Record Not Saved"_s,
                                       u"The program is closing: "_s +
                                           (held.isEmpty() ? u"the record was not saved on the server."_s : held),
                                       BoxIcon::Information);
        }
        if (std::exchange(self->detached_, false)) {
            self->forced_ = true;
            self->close();
        }
        if (resume)
            resume();
    });
    ProtocolState& state = protocol_.state;
    RecordHandOver& h = records_.handOver;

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
    // From here a notice of the records is this save's business: it is
    // counted, never read as a piece of the files the catch-up fetches.
    features_.SavingRecords = true;
    // The event's records as this station held them when the user saved:
    // what differs from them later was saved by other stations, whose
    // master uploads this save's may replace.
    const RecordTable recordsAtStart = records_.IncidentRecs.RecordDATA;
    rowsWritten_.clear();
    // Another station changed the records since this station read them:
    // the save goes on from the tables as the server holds them now.
    const bool behind = records_.list.behindServer() || records_.list.masterBehindServer();
    // Another station saved since this station last read the files, or
    // while this save runs: its master file may reach the server after the
    // master table read here.
    bool othersSaved = behind;
    if ((behind && !catchUpWithServer()) || (self && !placeNewRecord())) {
        if (self)
            endSave();
        return;
    }
    countRecordType();
    // A person added in this editor is the user's whole; an existing one
    // gets only the boxes the user changed, onto the server's latest.
    const bool newPerson = h.NewRecord;
    const RecordForm typed = form();

    // Stage 2: the record and the event's record file.
    setProgress(10);
    setCursor(Qt::WaitCursor);
    keepBaseline(h.SelectedRecTyp, h.SelectedRecNum);
    const auto failed = [&] {
        if (!self)
            return;
        undoSave();
        endSave();
    };
    // A failed save leaves the tables as the server held them when they
    // were last read.
    const auto rebase = [&] {
        if (baseline_) {
            baseline_->records = records_.IncidentRecs.RecordDATA;
            baseline_->master = records_.MR.MasterREC;
        }
    };
    // Reads the server's files again and finds the person's number in them.
    const auto readAgain = [&] {
        if (!catchUpWithServer() || !self)
            return false;
        rebase();
        if (newPerson && !recordOnServer_ && !placeNewRecord())
            return false;
        if (newPerson && recordOnServer_ && !heldAsStored(h.SelectedRecTyp, h.SelectedRecNum) && !placeAgain())
            return false;
        countRecordType();
        return true;
    };
    const auto changedElsewhereBox = [&] {
        records_.list.serverMayHaveChanged();
        client_.boxes().show(u"Records Changed"_s,
                             u"Other stations kept saving the records while this record was saved. "
                             u"It may not be on the server as entered: check it and save it again."_s,
                             BoxIcon::Exclamation);
    };
    int restarts = 0;
    // The person's record as this save first uploaded it: for a person the
    // window adds, what later rounds compare the server's record with.
    std::optional<RecordForm> firstSent;
    // The records as this round's file holds them.
    RecordTable sent;
    // The name the record photo went up under.
    std::optional<QByteArray> photoSentAs;
    // Another station's file was stored before this one, which then
    // replaced it: the server's file read after their notice is this one.
    bool replacedOthers = false;
    const auto readBack = [&](const std::function<int()>& othersStored) {
        if (!SameFileContents(records_.IncidentRecs.RecordDATA, sent))
            replacedOthers = false;
        else if (othersStored() > 0)
            replacedOthers = true;
    };
    // The number whose local photo copy this save wrote last.
    std::optional<std::pair<int, int>> photoCopiedAt;
    const bool photoLoaded = photo.PicForMaster || photo.NewPicLoaded;
    const auto sendPhotoIfDue = [&](int t, int r) {
        photo.NeedToSendPic = false;
        const QByteArray photoName = records_.IncidentRecs.RecordDATA.value(t, r, 3, 0);
        if (!photoLoaded || photoName.isEmpty() || photoSentAs == photoName)
            return true;
        photo.NeedToSendPic = true;
        trace(u"Need to send pic = True"_s);
        // The server's record names the photo now; until it is sent, CANCEL
        // goes back to the record with the photo still to send.
        photoDue_ = true;
        photoAsFilled = photo;
        photoAsFilled.NeedToSendPic = false;
        if (sendPhoto(t, r) != Stage::Stored) {
            failed();
            return false;
        }
        photoSentAs = photoName;
        photoSentThisSave_ = true;
        return true;
    };
    for (int round = 1;; ++round) {
        const int t = h.SelectedRecTyp;
        const int r = h.SelectedRecNum;
        // The person moved to another number: the copy of their picture
        // kept under the number they left would show on the record of the
        // person who holds it now.
        if (photoCopiedAt && *photoCopiedAt != std::pair(t, r))
            dropLocalPhoto(photoCopiedAt->first, photoCopiedAt->second);
        heardAtRound_ = records_.list.changesHeard();
        // The server tells every station of a stored record file, this one
        // too: each notice beyond this save's own is another station's file.
        const auto othersStored = [&] { return records_.list.changesHeard() - heardAtRound_ - 1; };
        state.GotFileFlag = false;
        const RecordUpdateContext context = updateContext();
        // A new person is the user's whole until the server holds them;
        // then, as for every person, only what the user changed is written
        // onto the record as the server holds it, with its master link.
        const bool whole = newPerson && (!recordOnServer_ || !heldAsStored(t, r));
        bool linked = false;
        const int link = records_.IncidentRecs.RecordDATA.value(t, r, 1, 2).toInt(&linked);
        if (!whole && linked && link >= 1 && link <= MasterTable::LastRow && link != h.MRI) {
            h.MRI = link;
            Label5->setText(u"MRI = "_s + QString::number(link));
        }
        int row = masterRowForSave(t, r, typed);
        RecordForm written =
            whole ? typed : ChangesOnto(FormFromRecord(records_.IncidentRecs.RecordDATA, t, r), typed,
                                        changesCountedFrom(FormFromRecord(records_.IncidentRecs.RecordDATA, t, r)));
        trace(u"Calling SaveDataSub2"_s);
        SaveDataSUB2(records_.IncidentRecs.RecordDATA, t, r, h.RecTypeQty, row, written, photo, context);
        if (row != 0) {
            // Every person the records name gets a master row the file keeps
            // under that number; the record file goes up with the links so placed.
            PlaceLinkedMasterRows(records_.MR.MasterREC, records_.IncidentRecs.RecordDATA, context);
            const int placed = records_.IncidentRecs.RecordDATA.value(t, r, 1, 2).toInt();
            if (placed != row) {
                row = placed;
                h.MRI = row;
                Label5->setText(u"MRI = "_s + QString::number(row));
            }
        }
        if (!records_.IncidentRecs.RecordDATA.value(t, r, 3, 0).isEmpty())
            photoCopiedAt = std::pair(t, r);
        sent = records_.IncidentRecs.RecordDATA;
        const Stage stored = saveRecordFile();
        if (stored == Stage::Stale) {
            // Another station's file was stored while this one was being
            // made: it is made again from the server's latest.
            othersSaved = true;
            --round;
            if (++restarts > kCatchUpAsks) {
                changedElsewhereBox();
                failed();
                return;
            }
            if (!readAgain()) {
                failed();
                return;
            }
            continue;
        }
        if (stored != Stage::Stored) {
            failed();
            return;
        }
        recordOnServer_ = true;
        records_.list.ownFileStored(sent);
        storedCells_ = PersonCells(sent, t, r);
        if (!firstSent)
            firstSent = FormFromRecord(records_.IncidentRecs.RecordDATA, t, r);
        // The server's record names the row now: no other save takes it.
        masterRowReserved_ = false;

        // Stage 3: a new record photo, under the name the server's record
        // gives the person: not before a record file another station stored
        // meanwhile has been read, which may hold another person under
        // this number; again under a new name when the person moved.
        if (othersStored() <= 0 && !sendPhotoIfDue(t, r))
            return;
        photo.NeedToSendPic = false;

        // Stage 4: the person's master record, onto the master table as the
        // server holds it now. The server tells of no master file another
        // station stores; it stores one after each record file it tells of,
        // so once another station saved since this station's save began
        // (or just before it), the master file is read again here, and the
        // record file too when another station stored one meanwhile.
        // The person must first go under another number or onto another
        // row, and the record file up again, before their master row can.
        bool placeFirst = false;
        const bool recordsToRead = othersStored() > 0;
        othersSaved = othersSaved || recordsToRead;
        if (row != 0 && othersSaved) {
            if (!catchUpWithServer(true, recordsToRead)) {
                failed();
                return;
            }
            if (recordsToRead)
                readBack(othersStored);
            rebase();
            RecordTable& data = records_.IncidentRecs.RecordDATA;
            // Another station's record file, stored after this one, gave this
            // person's number to their own person: this one is placed again
            // next round, under a number and on a row the file read now
            // leaves free, and writes nothing onto the row chosen before.
            placeFirst = newPerson && !heldAsStored(t, r);
            if (!placeFirst) {
                // A row this save wrote its person onto and has left goes
                // back to the person whose record names it now.
                for (const int left : rowsWritten_)
                    if (left != row)
                        GiveRowBack(records_.MR.MasterREC, data, left, t, r, typed);
                PlaceLinkedMasterRows(records_.MR.MasterREC, data, context);
                placeFirst = data.value(t, r, 1, 2).toInt() != row;
            }
        }
        // The person is still under this number in the server's latest.
        if (!placeFirst && !sendPhotoIfDue(t, r))
            return;
        if (row != 0 && !placeFirst) {
            ListCurrentEvent(records_.MR.MasterREC, row, context);
            // Other persons whose records other stations changed during
            // this save keep those changes on their master rows, also when
            // an upload of this save replaced the master file that held them.
            CarryRecordChanges(records_.MR.MasterREC, records_.IncidentRecs.RecordDATA, recordsAtStart, t, r,
                               context);
            RecordForm forMaster = written;
            // The person, as the master table holds them, keeps what the user
            // did not change.
            const MasterTable& m = records_.MR.MasterREC;
            const auto named = [&](const RecordForm& f) {
                return cp1252::decode(m.value(row, 1)) == f.first.trimmed()
                    && cp1252::decode(m.value(row, 3)) == f.last.trimmed();
            };
            if (m.value(row, 0) == "1" && (named(formAsFilled_) || named(typed))) {
                RecordForm latest = written;
                FillFromMaster(latest, records_.MR.MasterREC, row);
                // Another station's change reaches the row with its own
                // master upload, which an earlier upload of this save may
                // have replaced since: what the event's record holds from
                // it goes onto the row again.
                const RecordForm held = FormFromRecord(records_.IncidentRecs.RecordDATA, t, r);
                const RecordForm base = recordAsFilled_.value_or(firstSent.value_or(held));
                if (held.first == written.first && held.last == written.last)
                    latest = ChangesOnto(latest, held, base);
                forMaster = ChangesOnto(latest, typed, changesCountedFrom(latest));
                // So does a photo another station linked or took away while
                // this user left the photo alone.
                if (!newPerson && !PhotoChanged(photo) && sameNames(t, r, FormFromRecord(recordsAtStart, t, r)))
                    CarryRecordPhoto(records_.MR.MasterREC, row, records_.IncidentRecs.RecordDATA.value(t, r, 3, 0),
                                     recordsAtStart.value(t, r, 3, 0));
            }
            // From its first piece on the upload may reach the server.
            if (std::ranges::find(rowsWritten_, row) == rowsWritten_.cend())
                rowsWritten_.push_back(row);
            const Stage master = saveMasterRecord(t, r, row, forMaster);
            if (withdrawnAfterMaster_ && self) {
                // Nothing more goes out: this round is what the server holds.
                if (master == Stage::Stored) {
                    completeSave();
                } else {
                    failed();
                }
                stopAfterLastFile(master == Stage::Stored);
                return;
            }
            if (master != Stage::Stored) {
                failed();
                return;
            }
        }

        // Another station's record file stored while this one was under way
        // may have replaced it, or been replaced by it: read again, and
        // write this save's changes onto what the server holds.
        if (othersStored() <= 0 && !placeFirst)
            break;
        if (round == kSaveRounds) {
            endSave();
            changedElsewhereBox();
            return;
        }
        trace(u"Records changed elsewhere - saving again"_s);
        if (!readAgain()) {
            failed();
            return;
        }
        readBack(othersStored);
    }

    // Stage 5: saved.
    completeSave();
    if (replacedOthers)
        tellIfTheirsStaysReplaced(records_.list, client_, [&features = features_] { return features.SavingRecords; });
}

bool DataEntryForm::sameNames(int t, int r, const RecordForm& typed) const
{
    const RecordForm held = FormFromRecord(records_.IncidentRecs.RecordDATA, t, r);
    return held.first == typed.first && held.last == typed.last;
}

bool DataEntryForm::heldAsStored(int t, int r) const
{
    return storedCells_ && PersonCells(records_.IncidentRecs.RecordDATA, t, r) == *storedCells_;
}

void DataEntryForm::dropLocalPhoto(int t, int r)
{
    const QString file = PhotoFile(client_.shell.MasterRecFolder, EventPhotoName(client_.shell.CaseNumber, t, r));
    if (!file.isEmpty())
        QFile::remove(file);
}

bool DataEntryForm::placeAgain()
{
    RecordHandOver& h = records_.handOver;
    const RecordTable& t = records_.IncidentRecs.RecordDATA;
    bool empty = true;
    for (int fs = 1; fs <= 3 && empty; ++fs)
        for (int f = 0; f < RecordTable::Fields && empty; ++f)
            empty = t.value(h.SelectedRecTyp, h.SelectedRecNum, fs, f).isEmpty();
    // Another station's person under this number: the person goes to the
    // next number, and its master row is checked again.
    if (!empty) {
        h.NewRecord = true;
        h.SelectedRecNum = t.quantity(h.SelectedRecTyp).value_or(0) + 2;
    }
    // A fresh row is checked again like the number; a row of the master
    // records the person came with stays theirs.
    masterRowReserved_ = freshRow_;
    const bool placed = placeNewRecord();
    h.NewRecord = false;
    return placed;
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
        // Another station's record file was stored since this one was made
        // from the server's latest: this one would replace it.
        if (records_.list.changesHeard() != heardAtRound_)
            return Stage::Stale;
        // From its first piece on the file may reach the server whole, also
        // when the window closes meanwhile: the upload itself goes on.
        recordMaybeOnServer_ = true;
        const UploadResult sent = upload.SendFile(copy->file->fileName(), "REC");
        if (!self)
            return Stage::Ended;
        if (saveAbandoned())
            return Stage::Ended;
        recordMaybeOnServer_ = sent == UploadResult::Sent;
        if (sent == UploadResult::Busy || sent == UploadResult::FileError) {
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
        ++state.UploadAnswersAwaited;
        saveWait([&] { return state.GotFileFlag || state.BadCrcFlag; }, &SndDelayTIM);
        --state.UploadAnswersAwaited;
        if (!self || saveAbandoned())
            return Stage::Ended;
        const bool got = state.GotFileFlag;
        if (state.GotFileFlag)
            state.GotFileFlag = false;
        else if (state.BadCrcFlag)
            SndDelayTIM.setEnabled(false);
        doEvents();
        if (!self || saveAbandoned())
            return Stage::Ended;
        const bool bad = state.BadCrcFlag;
        state.BadCrcFlag = false;
        // Silence counts as stored only while the link holds; without the
        // link nobody can tell. A confirmation that came is one.
        if (!bad && !got && !linkUp()) {
            linkLostBox(u"sending the record file"_s, true);
            return Stage::Ended;
        }
        // The server refused this copy: it does not hold it.
        if (bad)
            recordMaybeOnServer_ = false;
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
    // From the announcement on the upload holds the link: nothing else the
    // station sends gets inside it.
    std::optional<PacedSocketWriter::Unit> unit = protocol_.blockUpload.Announce("RECIVEPIC" + name + ',');
    if (!unit) {
        linkLostBox(u"sending the photo"_s);
        return Stage::Ended;
    }
    trace(u"Waiting for resp"_s);
    TraceView view([this](const QString& step) { traceAppend(step); });
    // The answer to the announcement and the body are one exchange: it goes
    // on under any window the user opens meanwhile.
    const BlockUpload::Announced sent =
        protocol_.blockUpload.SendAnnouncedBody(*unit, file, "PIC", SafetyTim.interval(), &view);
    if (!self || saveAbandoned())
        return Stage::Ended;
    if (sent != BlockUpload::Announced::Sent) {
        // A body the station gave up ended the link itself: the failure is
        // what the user is told of.
        if (sent == BlockUpload::Announced::BodyFailed)
            errorBox(withWhatIsHeld(u"SENDBODY 5 FAILED!!!"_s));
        else if (!linkUp())
            linkLostBox(u"sending the photo"_s);
        else
            errorBox(u"The server did not acknowledge RECIVEPIC"_s);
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
    const RecordUpdateContext context = updateContext();
    masterWritten_ = true;
    // A photo this user did not touch is linked from the row as the
    // server's record links it: one removed at another station stays removed.
    EditorPhotoState forRow = photo;
    if (!PhotoChanged(photo))
        forRow.pictureShown = !records_.IncidentRecs.RecordDATA.value(t, r, 3, 0).isEmpty();
    const bool written = SaveMasterRecordDude(records_.MR, row, t, r, typed, forRow, context);
    {
        // The boxes show their phone numbers as they are stored.
        const QSignalBlocker blockPhone(Text8);
        const QSignalBlocker blockCell(Text9);
        Text8->setText(FormatPhone(Text8->text(), context.PhoneStyle));
        Text9->setText(FormatPhone(Text9->text(), context.PhoneStyle));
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
        std::optional<PacedSocketWriter::Unit> unit = protocol_.blockUpload.Announce("RECIVEMRF");
        if (!unit) {
            linkLostBox(u"sending the master record"_s);
            return Stage::Ended;
        }
        trace(u"Calling SendBody5 to send MasterREC.rmq - "_s);
        TraceView view([this](const QString& step) { traceAppend(step); },
                       [this] { masterMaybeOnServer_ = true; });
        // The answer to the announcement and the body are one exchange: it
        // goes on under any window the user opens meanwhile.
        const BlockUpload::Announced sent =
            protocol_.blockUpload.SendAnnouncedBody(*unit, copy->file->fileName(), "MRF", kMasterStepMs, &view);
        if (!self || saveAbandoned())
            return Stage::Ended;
        if (sent != BlockUpload::Announced::Sent) {
            // Not saved: the window stays changed, so the user can save again.
            // A body the station gave up ended the link itself.
            if (sent == BlockUpload::Announced::BodyFailed)
                client_.boxes().show(u"ERROR"_s, withWhatIsHeld(u"SendBody5 Failed to send the Master Record File"_s),
                                     BoxIcon::Exclamation);
            else if (!linkUp())
                linkLostBox(u"sending the master record"_s, masterMaybeOnServer_);
            else if (sent == BlockUpload::Announced::Refused)
                errorBox(u"The server refused RECIVEMRF (TIMEOUT)"_s);
            else
                errorBox(u"TimeOut after sending RECIVEMRF"_s);
            return Stage::Ended;
        }
        SndDelayTIM.setInterval(kMasterStepMs);
        SndDelayTIM.setEnabled(true);
        ++state.UploadAnswersAwaited;
        saveWait([&] { return state.GotFileFlag || state.MsgRecFlag || state.BadCrcFlag; }, &SndDelayTIM);
        --state.UploadAnswersAwaited;
        if (!self || saveAbandoned())
            return Stage::Ended;
        SndDelayTIM.setEnabled(false);
        const bool got = state.GotFileFlag || state.MsgRecFlag;
        if (got) {
            state.GotFileFlag = false;
            state.MsgRecFlag = false;
        }
        if (!state.BadCrcFlag) {
            if (!got && !linkUp()) {
                linkLostBox(u"sending the master record"_s, true);
                return Stage::Ended;
            }
            masterMaybeOnServer_ = false;
            trace(u"SendBody5 Completed"_s);
            return Stage::Stored;
        }
        state.BadCrcFlag = false;
        masterMaybeOnServer_ = false;
        // Sent again only with editing access.
        if (withdrawnAfterMaster_)
            return Stage::Ended;
        if (j == kResends) {
            client_.boxes().show(u"Connection Error"_s, u"Data arrived at server in Corrupt State."_s,
                                 BoxIcon::Critical);
            return Stage::Ended;
        }
    }
}

} // namespace qev
