// "SAVE RECORD" through the composed station, with the fake server playing
// the server's side of the exchange over the real connection.
#include "records/RecordsStationFixture.h"

#include "fakeserver/SimpleUploadFrame.h"
#include "records/AddPersonTypeForm.h"
#include "records/DataEntryForm.h"
#include "records/FixedRecordFile.h"
#include "records/RecordFormFill.h"
#include "records/RecordPhotos.h"
#include "team/AttachmentFeature.h"
#include "shell/MainWindow.h"
#include "shell/Crc32.h"
#include "shell/Stuff324.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <string_view>

#include <zlib.h>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray jpeg(Qt::GlobalColor colour)
{
    return jpegPicture(60, 40, colour);
}

// The CRC text of bytes: the value from zlib, in the server's pair layout.
QByteArray crcTextOf(const QByteArray& bytes)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    return CrcPairText(quint32(crc)).toLatin1();
}

// A master file with one full person in row 1 and a bare one in row 2.
QByteArray twoPersonMasterFile()
{
    QList<QByteArray> texts(36);
    texts[0] = "80";
    texts[1] = "2";
    QList<QByteArray> row(36);
    row[0] = "1";
    row[1] = "Anne";
    row[3] = "ONeil";
    row[5] = "03/15/1980";
    row[26] = "PICAnneONeil03151980.jpg";
    row[31] = "B2#02/01/2025";
    texts += row;
    QList<QByteArray> bare(36);
    bare[0] = "1";
    bare[1] = "Bo";
    bare[3] = "Ray";
    texts += bare;
    return fixedRecords(80, texts);
}

// What the server holds, shared by the connections of several stations: it
// keeps every upload it takes, answers "REQREC" and "REQMRF" with the files
// it holds, and tells every station of a stored record file with "RHBU".
struct ServerFiles {
    QByteArray record;
    QByteArray master;
    // The record photos, by the name each went up under.
    std::map<QByteArray, QByteArray> photos;
};

// The steps of the exchange at which a case makes the server drop the link
// or keep silent.
enum class Step { None, Confirm, RecordUpload, PhotoAnnounce, PhotoBody, PhotoEnd, MasterCrc, MasterAnnounce, MasterBody, MasterEnd };

// The server's side of a record save: reads what the station sends as one
// stream, keeps each upload, and answers each step unless the case says
// otherwise. Lock words the station sends meanwhile are passed over.
class SaveServer {
public:
    // Reads what the station sends from `from` on (an earlier save's bytes are not this one's).
    // `connection` is the station's connection to the server (the first by default).
    // With `files`, the server holds what it takes and answers from it. One
    // server plays each connection; those of other connections go on.
    explicit SaveServer(FakeServer& server, qsizetype from = 0, int connection = 0, ServerFiles* files = nullptr)
        : server_(server), at_(from), connection_(connection), files_(files)
    {
        playing()[connection_] = this;
        held_.setSingleShot(true);
        held_.setInterval(10);
        QObject::connect(&held_, &QTimer::timeout, [this] { parse(); });
        server_.received = [](int c) {
            const auto it = playing().find(c);
            if (it != playing().end())
                it->second->parse();
        };
    }
    ~SaveServer()
    {
        const auto it = playing().find(connection_);
        if (it != playing().end() && it->second == this)
            playing().erase(it);
        if (playing().empty())
            server_.received = nullptr;
    }

    // What the case asks of the server.
    Step dropAt = Step::None;
    // The server answers the step of dropAt and closes its end right behind
    // the answer.
    bool closeBehindAnswer = false;
    Step silentAt = Step::None;
    int badRecordAnswers = 0;
    int badMasterAnswers = 0;
    bool recordConfirmed = true; // "GotFILE" after the record file, else silence
    int recordConfirmDelayMs = 0; // how long after the file is stored "GotFILE" comes
    bool masterConfirmed = true; // "MRFSaved" after the master file, else silence
    int confirmDelayMs = 0;
    // How long the server takes to acknowledge each line of a body.
    int bodyAnswerMs = 0;
    // The record file the server holds: the answer to "REQREC".
    QByteArray recordFileHeld;
    int recordRequests = 0;
    int masterRequests = 0;
    // Another station saves just before the server answers "REQREC": its
    // notice comes first, this many times.
    int noticesBeforeRecordAnswer = 0;
    // While this says so, a record file that arrived whole is not stored yet
    // (its upload is still on its way to the server's disk): it and
    // everything the connection sent after it wait.
    std::function<bool()> holdRecordUpload;
    bool recordHeld = false;

    // What arrived, in order: each message of the save, the uploads whole.
    QList<QByteArray> messages;
    QList<QByteArray> recordUploads;
    QList<QByteArray> masterUploads;
    QByteArray photo;
    int confirms = 0;

private:
    enum class Mode { Lines, Blocks, Rest };

    // The server of each connection; a test has one fake server.
    static std::map<int, SaveServer*>& playing()
    {
        static std::map<int, SaveServer*> servers;
        return servers;
    }
    void reply(const QByteArray& message) { server_.sendNow(connection_, message); }
    void bodyReply(const QByteArray& message)
    {
        if (bodyAnswerMs > 0)
            later(bodyAnswerMs, message);
        else
            reply(message);
    }
    // A stored record file: every station hears of it, as from the real server.
    void recordStored(const QByteArray& file)
    {
        if (!files_)
            return;
        files_->record = file;
        for (int c = 0; c < server_.connectionCount(); ++c)
            if (server_.connection(c).open)
                server_.sendNow(c, "RHBU");
    }
    void later(int ms, const QByteArray& message)
    {
        QTimer::singleShot(ms, &server_, [this, message] {
            if (server_.connection(connection_).open)
                reply(message);
        });
    }
    // False when the case drops the link or keeps silent here.
    bool answers(Step step)
    {
        if (step == dropAt && closeBehindAnswer) {
            QTimer::singleShot(0, &server_, [this] { server_.closeAfterWrites(connection_); });
            return true;
        }
        if (step == dropAt) {
            QTimer::singleShot(0, &server_, [this] { server_.drop(connection_); });
            return false;
        }
        return step != silentAt;
    }

    void parse()
    {
        const QByteArray& all = server_.connection(connection_).received;
        for (;;) {
            const QByteArray rest = all.mid(at_);
            if (rest.isEmpty())
                return;
            const qsizetype used = mode_ == Mode::Lines ? line(rest) : mode_ == Mode::Blocks ? block(rest) : shortRest(rest);
            if (used == 0)
                return;
            at_ += used;
        }
    }

    qsizetype line(const QByteArray& rest)
    {
        for (const QByteArray word : {"NEWAREEDITING", "UPDATEREQLPOL", "NOEDIT", "OKEDIT", "QuickCheck", "YESEDIT",
                                      "NOTEDIT"})
            if (rest.startsWith(word))
                return word.size();
        // The recordings list, asked for after a record file arrives, is not the save's.
        if (rest.startsWith("REQLUD"))
            return rest.size() < 9 ? 0 : 9;
        if (rest.startsWith("REQREC")) {
            if (rest.size() < 9)
                return 0;
            messages << "REQREC";
            ++recordRequests;
            const QByteArray held = files_ ? files_->record : recordFileHeld;
            if (noticesBeforeRecordAnswer > 0) {
                --noticesBeforeRecordAnswer;
                reply("RHBU");
            }
            if (!held.isEmpty())
                reply(bulkTransfer(held, "REC"));
            return 9;
        }
        if (rest.startsWith("REQMRF") && files_) {
            if (rest.size() < 9)
                return 0;
            messages << "REQMRF";
            ++masterRequests;
            reply(bulkTransfer(files_->master, "MRF"));
            return 9;
        }
        // An editor's photo the server holds is sent to it.
        if (rest.startsWith("REQPICT") && files_) {
            const qsizetype end = rest.indexOf(".jpg");
            if (end < 0)
                return 0;
            const auto held = files_->photos.find(rest.mid(10, end + 4 - 10));
            if (held != files_->photos.end()) {
                messages << rest.left(end + 4);
                reply(bulkTransfer(Stuff324::Encode(held->second), "PIC"));
                return end + 4;
            }
        }
        // What the editor sent as it opened is not the save's.
        if (confirms == 0 && !rest.startsWith("CONFIRMSTAT") && !(files_ && rest.startsWith("REQMRF"))) {
            qsizetype next = rest.size();
            for (const char* word : {"CONFIRMSTAT", "REQREC", "REQMRF"}) {
                const qsizetype at = rest.indexOf(word, 1);
                if (at > 0)
                    next = std::min(next, at);
            }
            return next;
        }
        if (rest.startsWith("CONFIRMSTAT")) {
            messages << "CONFIRMSTAT";
            ++confirms;
            if (answers(Step::Confirm))
                later(confirmDelayMs, "ComGud");
            return 11;
        }
        if (rest.startsWith("rCRCVAL") || rest.startsWith("CRCVAL")) {
            const qsizetype length = rest.startsWith("r") ? 7 + 11 : 6 + 11;
            if (rest.size() < length)
                return 0;
            messages << rest.left(length);
            if (rest.startsWith("CRCVAL") && answers(Step::MasterCrc))
                reply("GiddyUp");
            return length;
        }
        if (rest.startsWith("SDAT")) {
            const SimpleUploadFrame upload = simpleUploadFrameAt(rest);
            if (upload.size == 0)
                return 0;
            if (holdRecordUpload && holdRecordUpload()) {
                recordHeld = true;
                held_.start();
                return 0;
            }
            recordHeld = false;
            const QByteArray& payload = upload.payload;
            messages << upload.header << "(record file)" << upload.endWord;
            recordUploads << payload;
            if (answers(Step::RecordUpload)) {
                if (badRecordAnswers > 0) {
                    --badRecordAnswers;
                    reply("BADCRC" + crcTextOf(payload));
                } else {
                    if (recordConfirmed && recordConfirmDelayMs > 0)
                        later(recordConfirmDelayMs, "GotFILE");
                    else if (recordConfirmed)
                        reply("GotFILE");
                    recordStored(payload);
                }
            } else if (dropAt != Step::RecordUpload) {
                // Silent: the server stored the file and said nothing.
                recordStored(payload);
            }
            return upload.size;
        }
        if (rest.startsWith("RECIVEPIC")) {
            const qsizetype comma = rest.indexOf(',');
            if (comma < 0)
                return 0;
            messages << rest.left(comma + 1);
            photoName_ = rest.mid(9, comma - 9);
            photo.clear();
            body_ = &photo;
            if (answers(Step::PhotoAnnounce))
                reply("Msg_Rec");
            return comma + 1;
        }
        if (rest.startsWith("RECIVEMRF")) {
            messages << "RECIVEMRF";
            masterUploads << QByteArray();
            body_ = &masterUploads.last();
            if (answers(Step::MasterAnnounce))
                reply("Msg_Rec");
            return 9;
        }
        if (rest.startsWith("4096QB")) {
            messages << "4096QB";
            mode_ = Mode::Blocks;
            if (answers(body_ == &photo ? Step::PhotoBody : Step::MasterBody))
                reply("Msg_Rec");
            return 6;
        }
        ADD_FAILURE() << "the server cannot read " << rest.left(40).toStdString();
        return rest.size();
    }

    qsizetype block(const QByteArray& rest)
    {
        if (rest.size() == 6 && (rest == "ENDPIC" || rest == "ENDMRF")) {
            messages << rest;
            mode_ = Mode::Lines;
            const bool master = rest == "ENDMRF";
            if (!answers(master ? Step::MasterEnd : Step::PhotoEnd))
                return 6;
            if (!master && files_)
                files_->photos[photoName_] = photo;
            reply("Msg_Rec");
            if (master && badMasterAnswers > 0) {
                --badMasterAnswers;
                later(30, "BADCRC" + crcTextOf(masterUploads.last()));
            } else if (master) {
                if (files_)
                    files_->master = masterUploads.last();
                if (masterConfirmed)
                    later(30, "MRFSaved");
            }
            return 6;
        }
        if (rest.size() == 6 && QRegularExpression(u"^[0-9]{4}QB$"_s).match(QString::fromLatin1(rest)).hasMatch()) {
            messages << rest;
            restLength_ = rest.left(4).toInt();
            mode_ = Mode::Rest;
            bodyReply("Msg_Rec");
            return 6;
        }
        if (rest.size() < 4096)
            return 0;
        messages << "(block)";
        *body_ += rest.left(4096);
        bodyReply("Msg_Rec4096");
        return 4096;
    }

    qsizetype shortRest(const QByteArray& rest)
    {
        if (rest.size() < restLength_)
            return 0;
        messages << "(rest)";
        *body_ += rest.left(restLength_);
        mode_ = Mode::Blocks;
        bodyReply("Msg_Rec4096");
        return restLength_;
    }

    FakeServer& server_;
    qsizetype at_;
    int connection_;
    ServerFiles* files_;
    Mode mode_ = Mode::Lines;
    qsizetype restLength_ = 0;
    QByteArray* body_ = nullptr;
    QByteArray photoName_;
    QTimer held_;
};

class RecordSaveTest : public RecordsStationFixture {
protected:
    void loadMaster() { fromServer(bulkTransfer(twoPersonMasterFile(), "MRF")); }

    // An event with Kim Lee, unlinked, as record 1 of type 0 (and `others`
    // after Kim); the master
    // file with two persons; the editor open on Kim Lee, as "Edit Selected"
    // opens it.
    DataEntryForm* openExistingPerson(const QList<Person>& others = {})
    {
        loadRecords(recordFile(QList<Person>{{0, "Kim", "", "Lee", "", ""}} + others));
        loadMaster();
        RecordHandOver& h = records().handOver;
        h.SelectedRecTyp = 0;
        h.SelectedRecNum = 1;
        h.MRI = 0;
        start();
        DataEntryForm* w = openEditor();
        if (w)
            w->Text1[1]->setText(u"Jo"_s);
        return w;
    }

    // A new person of type 0 typed in, record 1 reserved, master row 3 named
    // for it, and a picture loaded from the user's folder.
    DataEntryForm* openNewPersonWithPicture(const QByteArray& picture)
    {
        loadRecords(recordFile({}));
        loadMaster();
        RecordHandOver& h = records().handOver;
        records().IncidentRecs.RecordDATA.reg(1) = "1";
        h.SelectedRecTyp = 0;
        h.SelectedRecNum = 1;
        h.NewRecord = true;
        h.MRI = 3;
        h.NewFirstName = "Kim";
        h.NewLastName = "Lee";
        h.EditLockHeld = true;
        start();
        DataEntryForm* w = openEditor();
        const QString chosen = home.filePath(u"chosen.jpg"_s);
        EXPECT_TRUE(writeFile(chosen, picture));
        outside.fileDialogs.answers.push_back(chosen);
        if (w)
            w->OpenPIC->click();
        return w;
    }

    // The last box shown, as "title|text".
    QString lastBox() const
    {
        return boxes.shown.empty() ? QString() : boxes.shown.back().title + u'|' + boxes.shown.back().text;
    }

    // Whatever way the save ended, the window is the user's again.
    void expectWindowGivenBack(DataEntryForm* w)
    {
        EXPECT_FALSE(w->saving());
        EXPECT_FALSE(station->features.state.SavingRecords);
        EXPECT_FALSE(records().handOver.RecUploadBusy);
        EXPECT_FALSE(station->protocol.state.BigXfer);
        for (QProgressBar* bar : w->PB) {
            EXPECT_TRUE(bar->isHidden());
            EXPECT_EQ(bar->value(), 0);
        }
        EXPECT_NE(w->cursor().shape(), Qt::WaitCursor);
        for (int i : {2, 5, 8, 9})
            EXPECT_TRUE(w->Command1[i]->isEnabled()) << i;
        EXPECT_TRUE(w->OpenPIC->isEnabled());
        EXPECT_TRUE(w->Command2->isEnabled());
    }

    void expectSaved(DataEntryForm* w)
    {
        expectWindowGivenBack(w);
        EXPECT_FALSE(w->changed());
        for (int i : {0, 1, 3, 4, 6, 7, 10, 11})
            EXPECT_FALSE(w->Command1[i]->isEnabled()) << i;
    }

    void expectNotSaved(DataEntryForm* w)
    {
        expectWindowGivenBack(w);
        EXPECT_TRUE(w->changed());
        EXPECT_TRUE(w->Command1[0]->isEnabled());
    }

public:
    // The station's way out closes the record windows in its order.
    void closeAsTheProgramDoes()
    {
        client->closing.windowClosers.at(u"DataEntryForm"_s)();
        client->closing.windowClosers.at(u"SaveWarning"_s)();
    }

protected:
    void expectFlagsClear()
    {
        EXPECT_FALSE(station->features.state.SavingRecords);
        EXPECT_FALSE(records().handOver.RecUploadBusy);
        EXPECT_FALSE(station->protocol.state.BigXfer);
    }

    QString masterPath() const { return records().MR.RecordPath + u"MasterREC.rmq"_s; }

    // A second station of the event, built as main() builds it, on the
    // server's second connection.
    void connectOtherStation(StationRecorders& outside, QTemporaryDir& home, std::unique_ptr<Station>& other,
                             int connections = 2)
    {
        ASSERT_TRUE(home.isValid());
        other = std::make_unique<Station>(outside.seams());
        ShellState& o = other->client.shell;
        o.AppDataPath = home.path();
        o.MasterRecFolder = home.path() + u'/';
        o.CaseNumber = u"A7"_s;
        o.UserName = u"Bob"_s;
        o.AccessLevel = 4;
        o.HasConnected = true;
        other->client.WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == connections; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->client.WS1.state() == QAbstractSocket::ConnectedState; }));
        o.IsConnected = true;
    }
    PersonRecords& records() const { return station->records; }

    static DataEntryForm* editorOf(Station& on) { return on.client.Main().findChild<DataEntryForm*>(); }

    // On station `on`: "Add New", type 0 chosen and the search boxes filled
    // once the add window shows, then `choose` there; the editor once
    // `filled` holds and it has finished its load.
    static DataEntryForm* addPersonOn(Station& on, const QString& last, const QString& first,
                                      const std::function<void(AddPersonTypeForm&)>& choose,
                                      const std::function<bool(const DataEntryForm&)>& filled)
    {
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            AddPersonTypeForm* add = on.records.road.addWindow();
            if (!add || !add->isVisible())
                return;
            poll.stop();
            add->Combo1->setCurrentIndex(0);
            add->chooseType(0);
            add->Text1->setText(last);
            add->Text2->setText(first);
            choose(*add);
        });
        poll.start();
        on.records.road.Command16_Click();
        DataEntryForm* w = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            w = editorOf(on);
            return w && filled(*w) && !w->FinishLoadTim.enabled();
        }, 10000));
        return w;
    }

    // "Create New Record" for a person named in the search boxes.
    static DataEntryForm* addNewPersonOn(Station& on, const QString& last, const QString& first)
    {
        return addPersonOn(
            on, last, first, [](AddPersonTypeForm& add) { add.Command1->click(); },
            [](const DataEntryForm& w) { return w.Label5->text().startsWith(u"Creating Master Record #"_s); });
    }

    // "Use Selected Record" on the first master row found by last name.
    static DataEntryForm* usePersonFromMasterOn(Station& on, const QString& last)
    {
        return addPersonOn(
            on, last, {},
            [](AddPersonTypeForm& add) {
                if (add.LV1->topLevelItemCount() == 0)
                    return;
                add.LV1->setCurrentItem(add.LV1->topLevelItem(0));
                add.LV1->topLevelItem(0)->setSelected(true);
                add.rowSelected();
                add.Command3->click();
            },
            [last](const DataEntryForm& w) {
                return w.Label5->text().startsWith(u"MRI = "_s) && w.Text1[2]->text() == last;
            });
    }
};

// The exact exchange of a whole save: the announcements, the uploads as the
// local files hold them, and the CRC texts of the bytes that went out.
QList<QByteArray> expectedExchange(const SaveServer& s, bool photo, qsizetype masterLength)
{
    QList<QByteArray> steps{"CONFIRMSTAT", "rCRCVAL" + crcTextOf(s.recordUploads.value(0)),
                            qev::SimpleUpload::SdatHeader(s.recordUploads.value(0).size()), "(record file)", "EREC"};
    if (photo) {
        steps << "RECIVEPIC" + QByteArray("A7_01.jpg,") << "4096QB"
              << QByteArray::number(s.photo.size()).rightJustified(4, '0') + "QB" << "(rest)" << "ENDPIC";
    }
    steps << "CRCVAL" + crcTextOf(s.masterUploads.value(0)) << "RECIVEMRF" << "4096QB";
    for (qsizetype left = masterLength; left >= 4096; left -= 4096)
        steps << "(block)";
    if (masterLength % 4096)
        steps << QByteArray::number(masterLength % 4096).rightJustified(4, '0') + "QB" << "(rest)";
    steps << "ENDMRF";
    return steps;
}

TEST_F(RecordSaveTest, ExistingUnlinkedPersonGetsANewMasterRow)
{
    SaveServer server(this->server);
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->changed());
    w->Command1[0]->click();

    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectSaved(w);
    const QByteArray localRecords = readFile(records().IncidentRecs.RecordPath);
    const QByteArray localMaster = readFile(masterPath());
    ASSERT_EQ(server.recordUploads.size(), 1);
    EXPECT_EQ(server.recordUploads[0], localRecords);
    ASSERT_EQ(server.masterUploads.size(), 1);
    EXPECT_EQ(server.masterUploads[0], localMaster);
    EXPECT_EQ(server.messages, expectedExchange(server, false, localMaster.size()));

    // Row 3, the first free one: never Anne's or Bo's.
    const RecordTable& data = records().IncidentRecs.RecordDATA;
    EXPECT_EQ(data.value(0, 1, 1, 2), "3");
    EXPECT_EQ(data.value(0, 1, 3, 7), "Jo");
    const MasterTable& master = records().MR.MasterREC;
    EXPECT_EQ(master.value(3, 1), "Kim");
    EXPECT_EQ(master.value(3, 3), "Lee");
    EXPECT_EQ(master.value(1, 1), "Anne");
    EXPECT_EQ(master.value(2, 1), "Bo");
    // The fresh row lists the event it was made in.
    EXPECT_EQ(master.value(3, 31), "A7#" + QDate::currentDate().toString(u"MM/dd/yyyy"_s).toLatin1());
    EXPECT_EQ(records().handOver.MRI, 3);
    EXPECT_EQ(w->Label5->text(), u"MRI = 3"_s);
    EXPECT_EQ(w->Label8->text(), u"SendBody5 Completed"_s);

    // Saved and grey, it closes without a question.
    w->Command1[2]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

// The editor's keep-alive falls due while the record file of a large event is
// going up: it waits behind the upload's end marker, and the server stores
// the file byte for byte and confirms it.
TEST_F(RecordSaveTest, AKeepAliveDuringTheRecordUploadWaitsBehindIt)
{
    QList<Person> others;
    for (int i = 0; i < 240; ++i)
        others.append({i % 8, "First" + QByteArray::number(i), "", "Last" + QByteArray::number(i), "", ""});
    SaveServer save(this->server);
    DataEntryForm* w = openExistingPerson(others);
    ASSERT_TRUE(w);
    ASSERT_GT(QFileInfo(records().IncidentRecs.RecordPath).size(), 1'000'000);
    // The keep-alive ticks each time another fifth of the file has left.
    qint64 uploaded = 0;
    int ticksDuringUpload = 0;
    const QMetaObject::Connection watch =
        QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, [&](qint64 bytes) {
            if (!station->protocol.upload.busy())
                return;
            uploaded += bytes;
            if (ticksDuringUpload < 3 && uploaded > (ticksDuringUpload + 1) * 200'000) {
                ++ticksDuringUpload;
                Q_EMIT records().lock.UnLockTIM.fired();
            }
        });

    w->Command1[0]->click();

    QObject::disconnect(watch);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectSaved(w);
    EXPECT_EQ(ticksDuringUpload, 3);
    ASSERT_EQ(save.recordUploads.size(), 1);
    EXPECT_EQ(save.recordUploads[0], readFile(records().IncidentRecs.RecordPath));
    EXPECT_EQ(save.messages.mid(0, 5), expectedExchange(save, false, 0).mid(0, 5));
    // One keep-alive follows the upload, however many ticks fell inside it.
    const QByteArray& all = server.connection(0).received;
    const qsizetype uploadEnd = all.indexOf("EREC");
    EXPECT_GT(all.indexOf("NOEDIT", uploadEnd), 0);
    EXPECT_EQ(all.sliced(uploadEnd).count("NOEDIT"), 1);
}

TEST_F(RecordSaveTest, NewPersonWithPictureUploadsRecordPhotoAndMasterRecord)
{
    SaveServer server(this->server);
    const QByteArray picture = jpeg(Qt::green);
    DataEntryForm* w = openNewPersonWithPicture(picture);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->photo.NewPicLoaded);
    // The photo upload takes the way out away while it runs.
    bool wayOutDuringPhoto = true;
    QMetaObject::Connection watch = QObject::connect(w->PB[0], &QProgressBar::valueChanged, [&](int value) {
        if (value != 75)
            return;
        if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
            w->grab().save(artefacts + u"/DataEntryForm-saving.png"_s);
        wayOutDuringPhoto = w->Command1[2]->isEnabled() || w->OpenPIC->isEnabled() || w->Command2->isEnabled()
                || !records().handOver.RecUploadBusy;
    });
    w->Command1[3]->click();
    QObject::disconnect(watch);

    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString() << server.messages.join('|').left(300).toStdString();
    EXPECT_FALSE(wayOutDuringPhoto);
    expectSaved(w);
    EXPECT_EQ(server.photo, picture);
    EXPECT_EQ(readFile(work + u"/A7_01.jpg"_s), picture);
    const QByteArray localMaster = readFile(masterPath());
    ASSERT_EQ(server.masterUploads.size(), 1);
    EXPECT_EQ(server.masterUploads[0], localMaster);
    EXPECT_EQ(server.recordUploads.value(0), readFile(records().IncidentRecs.RecordPath));
    EXPECT_EQ(server.messages, expectedExchange(server, true, localMaster.size()));
    EXPECT_TRUE(w->Label8->text().startsWith(u"SendBody5 Completed"_s));

    // The server holds the person: the number is no longer a reservation.
    RecordHandOver& h = records().handOver;
    EXPECT_FALSE(h.NewRecord);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), "1");
    EXPECT_EQ(records().MR.MasterREC.value(3, 1), "Kim");
    EXPECT_EQ(records().MR.MasterREC.value(3, 34), "A7_01.jpg");
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    w->Command1[2]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), "1");
}

TEST_F(RecordSaveTest, PersonFromAMasterRecordSendsTheFetchedPhoto)
{
    SaveServer server(this->server);
    loadRecords(recordFile({}));
    loadMaster();
    RecordHandOver& h = records().handOver;
    records().IncidentRecs.RecordDATA.reg(3) = "1";
    h.SelectedRecTyp = 2;
    h.SelectedRecNum = 1;
    h.NewRecord = true;
    h.UseExistingMR = true;
    h.MRI = 1;
    h.EditLockHeld = true;
    const QByteArray picture = jpeg(Qt::blue);
    // The master photo the editor asks for as it opens.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (sent().contains("REQMPF")) {
            answer.stop();
            fromServer(bulkTransfer(picture, "MPF"));
        }
    });
    answer.start();
    start();
    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->photo.PicForMaster);
    w->Command1[6]->click();

    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectSaved(w);
    EXPECT_EQ(server.photo, picture);
    ASSERT_GE(server.messages.size(), 6);
    EXPECT_EQ(server.messages[5], "RECIVEPICA7_21.jpg,");
    const QByteArray localMaster = readFile(masterPath());
    ASSERT_EQ(server.masterUploads.size(), 1);
    EXPECT_EQ(server.masterUploads[0], localMaster);
    EXPECT_EQ(server.recordUploads.value(0), readFile(records().IncidentRecs.RecordPath));
    QList<QByteArray> expected = expectedExchange(server, true, localMaster.size());
    expected[5] = "RECIVEPICA7_21.jpg,";
    EXPECT_EQ(server.messages, expected);
    // Anne's own row took the event and the photo; no other row was made.
    const MasterTable& master = records().MR.MasterREC;
    EXPECT_EQ(master.value(1, 1), "Anne");
    EXPECT_EQ(master.value(1, 33), "YES");
    EXPECT_EQ(master.value(1, 34), "A7_21.jpg");
    EXPECT_TRUE(master.value(1, 31).startsWith("A7#"));
    EXPECT_EQ(master.value(3, 1), "");
    EXPECT_EQ(records().IncidentRecs.RecordDATA.value(2, 1, 1, 2), "1");
}

// Bad CRC answers are resent with the same bytes and the same CRC text, at
// most six sends of each file; silence after an upload counts as stored.
struct AnswerCase {
    const char* name;
    int badRecord, badMaster;
    bool recordConfirmed, masterConfirmed;
    int recordSends, masterSends;
    const char* box; // empty: saved
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
const AnswerCase kAnswerCases[] = {
    {"two bad record answers, one bad master answer", 2, 1, true, true, 3, 2, ""},
    {"silence after both uploads", 0, 0, false, false, 1, 1, ""},
    {"five bad record answers, then stored", 5, 0, true, true, 6, 1, ""},
    {"six bad record answers", 6, 0, true, true, 6, 0, "Connection Error|Data arrived at server in Corrupt State."},
    {"six bad master answers", 0, 6, true, true, 1, 6, "Connection Error|Data arrived at server in Corrupt State."},
};

class RecordSaveAnswerTest : public RecordSaveTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RecordSaveAnswerTest, BadCrcIsResentAndSilenceIsStored)
{
    const AnswerCase& c = GetParam();
    SaveServer server(this->server);
    server.badRecordAnswers = c.badRecord;
    server.badMasterAnswers = c.badMaster;
    server.recordConfirmed = c.recordConfirmed;
    server.masterConfirmed = c.masterConfirmed;
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    w->Command1[0]->click();
    EXPECT_EQ(server.recordUploads.size(), c.recordSends);
    EXPECT_EQ(server.masterUploads.size(), c.masterSends);
    QList<QByteArray> recordCrcs, masterCrcs;
    for (const QByteArray& m : server.messages) {
        if (m.startsWith("rCRCVAL"))
            recordCrcs << m;
        else if (m.startsWith("CRCVAL"))
            masterCrcs << m;
    }
    EXPECT_EQ(recordCrcs, QList<QByteArray>(c.recordSends, "rCRCVAL" + crcTextOf(server.recordUploads.value(0))));
    for (const QByteArray& upload : server.recordUploads)
        EXPECT_EQ(upload, server.recordUploads.value(0));
    if (c.masterSends > 0)
        EXPECT_EQ(masterCrcs, QList<QByteArray>(c.masterSends, "CRCVAL" + crcTextOf(server.masterUploads.value(0))));
    for (const QByteArray& upload : server.masterUploads)
        EXPECT_EQ(upload, server.masterUploads.value(0));
    if (*c.box == 0) {
        EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
        expectSaved(w);
    } else {
        EXPECT_EQ(lastBox().toStdString(), std::string(c.box));
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown.back().icon, BoxIcon::Critical);
        expectNotSaved(w);
    }
    EXPECT_EQ(server.confirms, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, RecordSaveAnswerTest, ::testing::ValuesIn(kAnswerCases));

// The record file "GotFILE" and "BADCRC" both before the wait is looked at:
// the file goes again.
TEST_F(RecordSaveTest, StoredAndBadCrcTogetherResend)
{
    SaveServer server(this->server);
    server.recordConfirmed = false;
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    bool doubled = false;
    station->protocol.upload.uploadEnded = [&, previous = station->protocol.upload.uploadEnded] {
        if (!doubled) {
            doubled = true;
            fromServer("GotFILE");
            fromServer("BADCRC" + QByteArray(11, '0'));
        }
        previous();
    };
    w->Command1[0]->click();
    EXPECT_EQ(server.recordUploads.size(), 2);
    expectSaved(w);
}

// The record editor is not modal: the user may start an attachment add while
// the save waits for the server's word on the record file. The add's upload
// would wait for, and clear, the same acknowledgements, so it is refused with
// a beep; the save sees every "BADCRC" for the record and fails.
TEST_F(RecordSaveTest, AnAttachmentAddDuringTheSaveIsRefusedAndTheSaveSeesItsBadCrc)
{
    SaveServer server(this->server);
    server.badRecordAnswers = 6;
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    const QString file = home.filePath(u"map.txt"_s);
    ASSERT_TRUE(writeFile(file, "north entrance"));
    AttachmentFeature& attachments = station->attachments;
    // An add that went ahead would wait for its description for good.
    QTimer::singleShot(10000, &station->client, [&attachments] {
        if (attachments.adding())
            attachments.unloadWindow(u"AttachDESC"_s);
    });
    int tried = 0;
    bool refused = false;
    station->protocol.upload.uploadEnded = [&, previous = station->protocol.upload.uploadEnded] {
        if (++tried == 1) {
            const int beeps = boxes.beeps;
            attachments.AddAttachmentFile(file);
            refused = boxes.beeps == beeps + 1 && boxes.shown.empty();
        }
        previous();
    };
    w->Command1[0]->click();
    EXPECT_TRUE(refused);
    EXPECT_EQ(server.recordUploads.size(), 6);
    EXPECT_EQ(lastBox().toStdString(), "Connection Error|Data arrived at server in Corrupt State.");
    expectNotSaved(w);
    // Nothing of the add went to the server: not even its list request.
    EXPECT_FALSE(sent().contains("REQLAT"));
}

// The link dropped at each step of the exchange: one box says what was not
// saved, the window stays changed and is the user's again with what was
// typed, and the files on this station hold only what the server took.
// Where a file went out whole before the link dropped, the server may hold
// it: the box says so, and the record stays as it went out. Once the server
// has stored the record file, the box says so too.
struct DropCase {
    Step at;
    const char* step;
    bool recordStored;
    bool mayHoldIt;
    const char* outcome;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << "step " << int(c.at); }
constexpr char kNotSaved[] = "It was not saved on the server.";
constexpr char kRecordOnly[] = "The record is saved on the server, but its master record is not.";
const DropCase kDropCases[] = {
    {Step::Confirm, "asking whether it is ready", false, false, kNotSaved},
    {Step::RecordUpload, "sending the record file", false, true, "It is not known whether the server saved it."},
    {Step::PhotoAnnounce, "sending the photo", true, false, kRecordOnly},
    {Step::PhotoBody, "sending the photo", true, false, kRecordOnly},
    {Step::MasterCrc, "sending the master record", true, false, kRecordOnly},
    {Step::MasterAnnounce, "sending the master record", true, false, kRecordOnly},
    {Step::MasterBody, "sending the master record", true, false, kRecordOnly},
    {Step::MasterEnd, "sending the master record", true, true,
     "The record is saved on the server; it is not known whether the server saved its master record."},
};

class RecordSaveDropTest : public RecordSaveTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(RecordSaveDropTest, DroppedLinkIsReportedAndNothingIsLost)
{
    const DropCase& c = GetParam();
    SaveServer server(this->server);
    server.dropAt = c.at;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::red));
    ASSERT_TRUE(w);
    w->Command1[0]->click();

    const QString expected = u"Connection Error|Connection with the server was lost while "_s
        + QString::fromLatin1(c.step) + u". "_s + QString::fromLatin1(c.outcome);
    int told = 0;
    for (const auto& box : boxes.shown)
        told += (box.title + u'|' + box.text) == expected;
    EXPECT_EQ(told, 1) << lastBox().toStdString();
    expectNotSaved(w);
    // Surely not on the server: the number stays a reservation to give back.
    const bool kept = c.recordStored || c.mayHoldIt;
    EXPECT_EQ(records().handOver.NewRecord, !kept);
    EXPECT_EQ(w->Text1[0]->text(), u"Kim"_s);
    if (c.at != Step::Confirm) {
        clsRecord local;
        local.RecordPath = records().IncidentRecs.RecordPath;
        ASSERT_EQ(local.RECORDLOAD(), recordfile::Success);
        EXPECT_EQ(local.RecordDATA.value(0, 1, 1, 1), kept ? "Kim" : "");
        EXPECT_EQ(local.RecordDATA.value(0, 1, 3, 0), kept ? "A7_01.jpg" : "");
    }
    // Nothing the server may hold is trusted: the next save reads it first.
    EXPECT_EQ(records().list.behindServer(), c.mayHoldIt);
    if (c.at >= Step::MasterCrc) {
        MasterRecord_CLS local;
        local.RecordPath = records().MR.RecordPath;
        ASSERT_EQ(local.RECORDLOAD(), recordfile::Success);
        EXPECT_NE(local.MasterREC.value(3, 1), "Kim");
    }
    w->unload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordSaveDropTest, ::testing::ValuesIn(kDropCases));

// "GotFILE" for the record file, and the server closes its end right behind
// it: the confirmation came before the close, so the record counts as
// stored and the user hears that its master record is not.
TEST_F(RecordSaveTest, AConfirmationJoinedToTheServersCloseCounts)
{
    SaveServer server(this->server);
    server.dropAt = Step::RecordUpload;
    server.closeBehindAnswer = true;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::red));
    ASSERT_TRUE(w);
    w->Command1[0]->click();
    const QString expected = u"Connection Error|Connection with the server was lost while sending the photo. "_s
        + QString::fromLatin1(kRecordOnly);
    EXPECT_EQ(lastBox(), expected);
    EXPECT_FALSE(records().handOver.NewRecord);
    EXPECT_FALSE(records().list.behindServer());
    w->unload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

// Answers that never come, and the server's "TIMEOUT".
struct SilenceCase {
    Step silentAt;
    const char* fromServer; // sent instead of the answer, when not empty
    const char* box;
    bool masterSent;
};
void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.box; }
const SilenceCase kSilenceCases[] = {
    {Step::Confirm, "", "Server Busy|The Server appears to be busy. Wait a moment then retry.", false},
    {Step::PhotoAnnounce, "", "ERROR|The server did not acknowledge RECIVEPIC", false},
    {Step::PhotoAnnounce, "TIMEOUT", "ERROR|The server did not acknowledge RECIVEPIC", false},
    // A photo or master body given up once the record file is stored says
    // so, as a lost link at the same point does.
    {Step::PhotoBody, "", "ERROR|SENDBODY 5 FAILED!!!\r\nThe record is saved on the server, but its master record is not.", false},
    {Step::MasterCrc, "", "ERROR|TimeOut after sending Master Record CRC Value", false},
    {Step::MasterAnnounce, "", "ERROR|TimeOut after sending RECIVEMRF", true},
    {Step::MasterAnnounce, "TIMEOUT", "ERROR|The server refused RECIVEMRF (TIMEOUT)", true},
    // A failed master upload is never reported as saved.
    {Step::MasterBody, "", "ERROR|SendBody5 Failed to send the Master Record File\r\nThe record is saved on the server, but its master record is not.", true},
};

class RecordSaveSilenceTest : public RecordSaveTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(RecordSaveSilenceTest, UnansweredStepEndsTheSave)
{
    const SilenceCase& c = GetParam();
    SaveServer server(this->server);
    server.silentAt = c.silentAt;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::yellow));
    ASSERT_TRUE(w);
    QTimer timeout;
    if (*c.fromServer != 0) {
        timeout.setInterval(20);
        QObject::connect(&timeout, &QTimer::timeout, [&] {
            const QByteArray announcement = c.silentAt == Step::PhotoAnnounce ? "RECIVEPICA7_01.jpg," : "RECIVEMRF";
            if (server.messages.contains(announcement)) {
                timeout.stop();
                this->server.sendNow(0, c.fromServer);
            }
        });
        timeout.start();
    }
    w->Command1[0]->click();
    EXPECT_EQ(lastBox().toStdString(), std::string(c.box));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(server.masterUploads.size(), c.masterSent ? 1 : 0);
    expectNotSaved(w);
    if (c.silentAt == Step::Confirm)
        EXPECT_TRUE(records().handOver.NewRecord);
    // Nothing keeps the window from closing.
    w->setUnchanged();
    w->Command1[5]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordSaveSilenceTest, ::testing::ValuesIn(kSilenceCases));

// A second click while a save runs does nothing; nor does one while the
// record photo is still being fetched.
TEST_F(RecordSaveTest, SecondClickWhileSavingDoesNothing)
{
    SaveServer server(this->server);
    server.confirmDelayMs = 400;
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    int clicks = 0;
    QTimer again;
    again.setInterval(50);
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (!w->saving())
            return;
        ++clicks;
        w->Command1[3]->click();
        w->Command1[11]->click();
        // Nor does CANCEL: the boxes keep what is being saved.
        w->Command1[1]->click();
    });
    again.start();
    w->Command1[0]->click();
    again.stop();
    EXPECT_GE(clicks, 2);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    EXPECT_EQ(server.confirms, 1);
    EXPECT_EQ(server.recordUploads.size(), 1);
    EXPECT_EQ(server.masterUploads.size(), 1);
    expectSaved(w);
    EXPECT_EQ(w->Text1[1]->text(), u"Jo"_s);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.value(0, 1, 3, 7), "Jo");

    // While the record photo is fetched the click is ignored.
    w->Text1[1]->setText(u"Jay"_s);
    w->GetThePicTIM.setEnabled(true);
    w->Command1[0]->click();
    EXPECT_EQ(server.confirms, 1);
    EXPECT_FALSE(w->saving());
    w->GetThePicTIM.setEnabled(false);
}

// The way out of the program closes the editor in the middle of a save: the
// save ends without waiting out its limit, without a box, and leaves the
// flags clear.
void exitDuringSave(RecordSaveTest& test, SaveServer& server, DataEntryForm* w, const QByteArray& waitingFor,
                    qint64* sinceExitMs)
{
    QElapsedTimer clock;
    QTimer exit;
    exit.setInterval(20);
    QObject::connect(&exit, &QTimer::timeout, [&] {
        for (const QByteArray& m : server.messages)
            if (m.startsWith(waitingFor)) {
                exit.stop();
                clock.start();
                test.closeAsTheProgramDoes();
                return;
            }
    });
    exit.start();
    w->Command1[0]->click();
    *sinceExitMs = clock.isValid() ? clock.elapsed() : -1;
}

TEST_F(RecordSaveTest, ProgramExitDuringTheMasterRecordWait)
{
    SaveServer server(this->server);
    server.silentAt = Step::MasterCrc;
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    qint64 sinceExit = 0;
    exitDuringSave(*this, server, w, "CRCVAL", &sinceExit);
    EXPECT_GE(sinceExit, 0);
    EXPECT_LT(sinceExit, 4000); // the wait's own limit is 5000 ms
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectFlagsClear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

TEST_F(RecordSaveTest, ProgramExitDuringThePhotoUpload)
{
    SaveServer server(this->server);
    server.silentAt = Step::PhotoBody;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::cyan));
    ASSERT_TRUE(w);
    qint64 sinceExit = 0;
    exitDuringSave(*this, server, w, "4096QB", &sinceExit);
    EXPECT_GE(sinceExit, 0);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectFlagsClear();
    EXPECT_FALSE(station->protocol.blockUpload.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
}

// A photo upload that never ended (none does now) no longer keeps the window
// open once a simple upload of the station ends.
TEST_F(RecordSaveTest, EndOfASimpleUploadLetsTheWindowClose)
{
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    records().handOver.RecUploadBusy = true;
    for (int i : {2, 5, 8, 9})
        w->Command1[i]->setEnabled(false);
    w->OpenPIC->setEnabled(false);
    w->Command2->setEnabled(false);
    const QString list = work + u"/ATCH.lst"_s;
    ASSERT_TRUE(writeFile(list, " 0 \r\n"));
    EXPECT_EQ(station->protocol.upload.SendFile(list, "LST"), UploadResult::Sent);
    EXPECT_FALSE(records().handOver.RecUploadBusy);
    for (int i : {2, 5, 8, 9})
        EXPECT_TRUE(w->Command1[i]->isEnabled()) << i;
    EXPECT_TRUE(w->OpenPIC->isEnabled());
    EXPECT_TRUE(w->Command2->isEnabled());
}

// Checks before anything is sent.
TEST_F(RecordSaveTest, MissingNamesAndRetrievalError)
{
    SaveServer server(this->server);
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);
    w->Text1[0]->clear();
    w->Text1[2]->clear();
    w->Command1[0]->click();
    EXPECT_EQ(lastBox(), u"Missing Info|First and/or Last Name is required!"_s);
    w->Text1[2]->setText(u"Lee"_s);
    // A field the server could not store as typed: named, and kept.
    w->Text1[1]->setText(u"\u0416enya"_s);
    w->Command1[0]->click();
    EXPECT_EQ(lastBox(), u"Text Not Sent|The VORN Tessivane Server cannot take these characters as typed: \u0416\r\n"
                         u"Your text is kept: change or remove them, then send it again."_s);
    EXPECT_EQ(w->Text1[1]->text(), u"\u0416enya"_s);
    w->Text1[1]->setText(u"Zhenya"_s);
    flags().RecPicSaveFailed = true;
    w->Command1[0]->click();
    EXPECT_EQ(lastBox(), u"Data Error|There was a Data Retrieval Error!  Data cannot be saved!     "_s);
    EXPECT_EQ(server.confirms, 0);
    EXPECT_EQ(boxes.shown.size(), 3u);
}

// The user closes the editor in the middle of a save: "Exit", then "Exit
// without saving". Before the server holds the record file the save ends at
// once as cancelled, nothing is reported, the closed window is never touched
// after it is gone, and a new editor saves again. Past the record file the
// save's last steps (the master record, a body under way included) run to
// their end with the window gone: the server holds the whole save, and the
// link stays.
struct UserCloseCase {
    const char* name;
    Step silentAt;           // the server keeps silent here, so the save waits
    const char* closeAfter;  // the user closes once the server has this
    bool newPerson;          // a reserved new person instead of an existing one
    const char* reservation; // the count of type 0 after the close (new person)
    bool goesOn = false;     // past the record file: the save runs to its end
};
void PrintTo(const UserCloseCase& c, std::ostream* os) { *os << c.name; }
const UserCloseCase kUserCloseCases[] = {
    {"ready question", Step::Confirm, "CONFIRMSTAT", false, ""},
    {"record file answer", Step::RecordUpload, "EREC", false, ""},
    {"master record CRC", Step::None, "CRCVAL", false, "", true},
    {"master record announcement", Step::None, "RECIVEMRF", false, "", true},
    {"master record body", Step::None, "4096QB", false, "", true},
    {"master record confirmation", Step::None, "ENDMRF", false, "", true},
    // Before the server holds the person the reserved number goes back; after, it stays.
    {"new person, ready question", Step::Confirm, "CONFIRMSTAT", true, "0"},
    {"new person, master record CRC", Step::None, "CRCVAL", true, "1", true},
    {"new person, master record body", Step::None, "4096QB", true, "1", true},
};

class RecordSaveUserCloseTest : public RecordSaveTest, public ::testing::WithParamInterface<UserCloseCase> {
protected:
    // A new person typed in with no picture: the way out stays open through the save.
    DataEntryForm* openNewPersonWithoutPicture()
    {
        DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::red));
        if (w)
            w->Command2->click();
        return w;
    }
};

TEST_P(RecordSaveUserCloseTest, ClosingTheEditorDuringTheSave)
{
    const UserCloseCase& c = GetParam();
    // The server holds what it takes: a record file that went out may be
    // there, and the station reads it again before it saves.
    ServerFiles files{recordFile({{0, "Kim", "", "Lee", "", ""}}), twoPersonMasterFile(), {}};
    std::optional<SaveServer> server(std::in_place, this->server, 0, 0, &files);
    server->silentAt = c.silentAt;
    // A body that takes a while, so the close comes while it runs.
    if (c.goesOn)
        server->bodyAnswerMs = 150;
    DataEntryForm* w = c.newPerson ? openNewPersonWithoutPicture() : openExistingPerson();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->changed());

    QElapsedTimer sinceClose;
    qsizetype messagesAtClose = -1;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (std::none_of(server->messages.begin(), server->messages.end(),
                         [&](const QByteArray& m) { return m.startsWith(c.closeAfter); }))
            return;
        user.stop();
        // The warning is modal: its answer comes from inside it.
        QTimer::singleShot(50, [&] {
            auto* warning = w->findChild<QDialog*>(u"SaveWarning"_s);
            ASSERT_TRUE(warning);
            warning->findChild<QPushButton*>(u"ExitWithoutSaving"_s)->click();
            sinceClose.start();
            messagesAtClose = server->messages.size();
        });
        w->Command1[2]->click();
        // An acknowledgement that was on its way arrives after the close.
        if (!c.goesOn)
            QTimer::singleShot(100, &this->server, [this] { this->server.sendNow(0, "Msg_Rec"); });
    });
    user.start();
    w->Command1[0]->click();

    ASSERT_GE(messagesAtClose, 0) << "the user never closed the window";
    if (c.goesOn) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 15000));
        EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
        expectFlagsClear();
        EXPECT_FALSE(station->protocol.blockUpload.busy());
        // The master record went up whole and was confirmed.
        EXPECT_TRUE(server->messages.contains("ENDMRF")) << server->messages.join('|').toStdString();
        EXPECT_FALSE(server->messages.contains("ENDKIL"));
        // The window closed before the master file had gone whole.
        if (std::string_view(c.closeAfter) != "ENDMRF")
            EXPECT_GE(server->messages.indexOf("ENDMRF"), messagesAtClose);
        ASSERT_EQ(server->masterUploads.size(), 1);
        EXPECT_EQ(files.master, server->masterUploads.last());
        EXPECT_EQ(station->client.WS1.state(), QAbstractSocket::ConnectedState);
        EXPECT_FALSE(records().handOver.EditorOpen);
        EXPECT_FALSE(records().handOver.RecUploadBusy);
        if (c.newPerson)
            EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), QByteArray(c.reservation));
        return;
    }
    EXPECT_LT(sinceClose.elapsed(), 4000); // every wait of the save has a limit of at least 5000 ms
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectFlagsClear();
    EXPECT_FALSE(station->protocol.blockUpload.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    // Nothing more of the cancelled save went out, the late acknowledgement
    // notwithstanding; the list may read the records again.
    QTest::qWait(200);
    const QList<QByteArray> after = server->messages.mid(messagesAtClose);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](const QByteArray& m) { return m == "REQREC"; }))
        << server->messages.join('|').toStdString();
    EXPECT_FALSE(records().handOver.EditorOpen);
    EXPECT_FALSE(records().handOver.RecUploadBusy);
    EXPECT_EQ(station->client.WS1.state(), QAbstractSocket::ConnectedState);
    if (c.newPerson) {
        EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), QByteArray(c.reservation));
        EXPECT_FALSE(records().handOver.NewRecord);
        return;
    }

    // The same save from a new editor goes through.
    server.reset();
    server.emplace(this->server, sent().size(), 0, &files);
    DataEntryForm* again = openEditor();
    ASSERT_TRUE(again);
    again->Text1[1]->setText(u"Jay"_s);
    again->Command1[0]->click();
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectSaved(again);
    EXPECT_EQ(server->masterUploads.size(), 1);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.value(0, 1, 3, 7), "Jay");
}

INSTANTIATE_TEST_SUITE_P(Stages, RecordSaveUserCloseTest, ::testing::ValuesIn(kUserCloseCases));

// File > Exit during a new person's save, "Yes" to the exit question. Past
// the record file the master record goes up whole before the station ends;
// before it the save stops at its next step and the user is told the
// record was not saved. No body is cut in its middle, and the work folder
// keeps only DVRIP.dat.
struct WayOutCase {
    const char* name;
    const char* exitAfter; // the user leaves once the server has this
    int exitDelayMs;
    bool finishes;         // the save was past its record file
};
void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class RecordSaveWayOutTest : public RecordSaveTest, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(RecordSaveWayOutTest, FinishesOrStopsTheSaveBeforeTheStationEnds)
{
    const WayOutCase& c = GetParam();
    ServerFiles files{recordFile({{0, "Kim", "", "Lee", "", ""}}), twoPersonMasterFile(), {}};
    SaveServer server(this->server, 0, 0, &files);
    // Each answer comes late, as from a busy server.
    server.bodyAnswerMs = 150;
    server.confirmDelayMs = 1500;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::red));
    ASSERT_TRUE(w);
    w->Command2->click();
    qsizetype messagesAtExit = -1;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!server.messages.contains(c.exitAfter))
            return;
        user.stop();
        QTimer::singleShot(c.exitDelayMs, [&] {
            boxes.answers.push_back(BoxAnswer::Yes); // "Are you sure you want to exit?"
            messagesAtExit = server.messages.size();
            client->shutdown();
        });
    });
    user.start();
    w->Command1[0]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 20000));
    ASSERT_GE(messagesAtExit, 0);

    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().title, u"Disconnect from Server"_s);
    EXPECT_FALSE(server.messages.contains("ENDKIL")) << server.messages.join('|').toStdString();
    if (c.finishes) {
        EXPECT_EQ(boxes.shown.size(), 1u) << lastBox().toStdString();
        EXPECT_GE(server.messages.indexOf("ENDMRF"), messagesAtExit) << server.messages.join('|').toStdString();
        ASSERT_EQ(server.masterUploads.size(), 1);
        EXPECT_EQ(files.master, server.masterUploads.last());
    } else {
        EXPECT_EQ(lastBox(), u"Record Not Saved|The program is closing: the record was not saved on the server."_s);
        EXPECT_FALSE(server.messages.contains("RECIVEMRF"));
        EXPECT_TRUE(server.recordUploads.isEmpty());
    }
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{u"DVRIP.dat"_s});
}

INSTANTIATE_TEST_SUITE_P(Moments, RecordSaveWayOutTest,
                         ::testing::Values(WayOutCase{"ReadyQuestion", "CONFIRMSTAT", 300, false},
                                           WayOutCase{"MasterAnnouncementSoon", "RECIVEMRF", 0, true},
                                           WayOutCase{"MasterAnnouncementLater", "RECIVEMRF", 300, true}),
                         [](const ::testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

// The files a save uploaded, read back as a station that fetches them reads
// them.
class UploadedFiles {
public:
    explicit UploadedFiles(const QString& folder)
    {
        records.RecordPath = folder + u"/uploaded_Records.rmq"_s;
        master.RecordPath = folder + u"/uploaded/"_s;
        QDir().mkpath(master.RecordPath);
    }
    bool read(const QByteArray& recordFile, const QByteArray& masterFile)
    {
        return writeFile(records.RecordPath, recordFile) && records.RECORDLOAD() == recordfile::Success
            && writeFile(master.RecordPath + u"MasterREC.rmq"_s, masterFile)
            && master.RECORDLOAD() == recordfile::Success;
    }
    clsRecord records;
    MasterRecord_CLS master;
};

// An event file and a master file made by the stores themselves: Kim Lee as
// record 1 of type 0, linked to Anne's master row 1 when `linked`.
class RoundTripTest : public RecordSaveTest {
protected:
    static constexpr char kMasterPhoto[] = "PICAnneONeil03151980.jpg";

    void loadEvent(const QByteArray& dob, bool linked, const QByteArray& photo = {})
    {
        clsRecord made;
        made.RecordPath = home.filePath(u"made_Records.rmq"_s);
        RecordTable& t = made.RecordDATA;
        t.reg(1) = "1";
        t.reg(10) = "Subject";
        t.cell(0, 1, 1, 1) = "Kim";
        t.cell(0, 1, 3, 9) = "Lee";
        t.cell(0, 1, 1, 6) = dob;
        t.cell(0, 1, 1, 2) = linked ? "1" : "0";
        t.cell(0, 1, 3, 0) = photo;
        t.cell(0, 1, 3, 8) = photo.isEmpty() ? "FALSE" : "TRUE";
        ASSERT_EQ(made.RecordSave(), recordfile::Success);
        loadRecords(readFile(made.RecordPath));
    }
    void loadMasterWith(const QByteArray& dob, const QByteArray& photo = {})
    {
        MasterRecord_CLS made;
        made.RecordPath = home.path() + u'/';
        MasterTable& m = made.MasterREC;
        m.set(1, 0, "1");
        m.set(1, 1, "Anne");
        m.set(1, 3, "ONeil");
        m.set(1, 5, dob);
        m.set(1, 26, photo);
        m.set(1, 31, "B2#02/01/2025");
        ASSERT_EQ(made.RecordSave(), recordfile::Success);
        fromServer(bulkTransfer(readFile(made.RecordPath + u"MasterREC.rmq"_s), "MRF"));
        ASSERT_TRUE(flags().MRLoaded);
    }
    // Edit Selected on record 1 of type 0.
    DataEntryForm* openRecord()
    {
        RecordHandOver& h = records().handOver;
        h.SelectedRecTyp = 0;
        h.SelectedRecNum = 1;
        h.MRI = 0;
        h.NewRecord = false;
        start();
        return openEditor();
    }
    // "Use Selected Record" on Anne: record 1 of type 0 reserved for her.
    DataEntryForm* openFromMaster()
    {
        loadRecords(recordFile({}));
        handOverFromMaster(0, 1, 1);
        start();
        return openEditor();
    }
    // What the next save of any person would upload, as it stands now.
    bool readWhatWouldBeUploaded(UploadedFiles& files)
    {
        return records().IncidentRecs.RecordSave() == recordfile::Success
            && records().MR.RecordSave() == recordfile::Success
            && files.read(readFile(records().IncidentRecs.RecordPath), readFile(masterPath()));
    }
    // "Exit", then "Exit without saving" in the warning.
    static void leaveWithoutSaving(DataEntryForm* w)
    {
        QTimer::singleShot(50, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"SaveWarning"_s && top->isVisible())
                    top->findChild<QPushButton*>(u"ExitWithoutSaving"_s)->click();
        });
        w->Command1[2]->click();
    }
    void exitWithoutSaving(DataEntryForm* w)
    {
        leaveWithoutSaving(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
    }
};

// A date of birth read into the box, from the record or from the master
// row, in either date order, is saved back as it was stored, in the record
// and in the master row, whatever other change is saved; one the user types
// is saved as typed.
struct DobCase {
    const char* name;
    int dateFormat;
    bool fromMaster;
    const char* stored;
    const char* typed = nullptr; // typed into the box before the save
    const char* saved = nullptr; // when not as stored
};
void PrintTo(const DobCase& c, std::ostream* os) { *os << c.name; }
const DobCase kDobCases[] = {
    {"month first, from the record", 1, false, "03/15/1980"},
    {"year first, from the record", 2, false, "1980/03/15"},
    {"month first, from the master row", 1, true, "03/15/1980"},
    {"year first, from the master row", 2, true, "1980/03/15"},
    {"a 19th, from the record", 1, false, "09/19/2006"},
    {"a 20th, from the master row", 1, true, "02/20/2001"},
    {"the 2010s year first, from the record", 2, false, "2019/05/22"},
    {"the 2010s year first, from the master row", 2, true, "2012/11/20"},
    {"1919, month first", 1, false, "05/03/1919"},
    {"an uncertain date", 1, false, "?05/01/1229"},
    {"the other order", 2, true, "09/19/2006"},
    {"typed with separators", 1, false, "03/15/1980", "5/19/2003", "05/19/2003"},
    {"typed year first", 2, true, "1980/03/15", "2001/2/20", "2001/02/20"},
    {"typed as digits", 1, true, "03/15/1980", "09192006", "09/19/2006"},
};

class DateOfBirthRoundTrip : public RoundTripTest, public ::testing::WithParamInterface<DobCase> {};

TEST_P(DateOfBirthRoundTrip, SavedAsStored)
{
    const DobCase& c = GetParam();
    const QByteArray stored = c.stored;
    const QByteArray saved = c.saved ? QByteArray(c.saved) : stored;
    station->globals.GlobalP.DateFormat = c.dateFormat;
    SaveServer server(this->server);
    loadMasterWith(stored);
    DataEntryForm* w = nullptr;
    if (c.fromMaster) {
        w = openFromMaster();
    } else {
        loadEvent(stored, true);
        w = openRecord();
    }
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->Text5->property("dobError").toBool());
    const QByteArray shown = stored.startsWith('?') ? stored.mid(1) : stored;
    EXPECT_EQ(w->Text5->text(), QString::fromLatin1(shown));
    EXPECT_TRUE(w->Label4->text().contains(u" Years Old"_s)) << w->Label4->text().toStdString();
    if (c.typed)
        w->Text5->setText(QString::fromLatin1(c.typed));
    w->Text1[1]->setText(u"Jo"_s);
    w->Command1[0]->click();
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    ASSERT_EQ(server.recordUploads.size(), 1);
    ASSERT_EQ(server.masterUploads.size(), 1);
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(server.recordUploads[0], server.masterUploads[0]));
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 1, 6), saved);
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 1, 2), "1");
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 5), saved);
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 2), "Jo");
}

INSTANTIATE_TEST_SUITE_P(Dates, DateOfBirthRoundTrip, ::testing::ValuesIn(kDobCases));

// A photo that arrives after the editor stopped waiting for it is still the
// person's: a save of other changes keeps it in the record and the master row.
TEST_F(RoundTripTest, PhotoArrivingLateStaysLinked)
{
    SaveServer server(this->server);
    loadMasterWith("03/15/1980", kMasterPhoto);
    loadEvent("03/15/1980", true, "A7_01.jpg");
    DataEntryForm* w = openRecord();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 5000));
    EXPECT_EQ(lastBox(), u"Communications Error|Unable to retrieve Photo from Server."_s);
    fromServer(bulkTransfer(Stuff324::Encode(jpeg(Qt::red)), "PIC"));
    EXPECT_FALSE(w->photo.pictureShown);

    w->Text1[1]->setText(u"Jo"_s);
    w->Command1[0]->click();
    EXPECT_EQ(boxes.shown.size(), 1u) << lastBox().toStdString();
    ASSERT_EQ(server.recordUploads.size(), 1);
    ASSERT_EQ(server.masterUploads.size(), 1);
    EXPECT_TRUE(server.photo.isEmpty());
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(server.recordUploads[0], server.masterUploads[0]));
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 0), "A7_01.jpg");
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 8), "TRUE");
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 26), kMasterPhoto);
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 2), "Jo");
}

// "Clear" takes the photo away only when the record is saved: CANCEL brings
// it back, leaving unsaved keeps it, and a save after "Clear" removes it.
TEST_F(RoundTripTest, ClearRemovesThePhotoOnlyWhenSaved)
{
    SaveServer server(this->server);
    ASSERT_TRUE(writeFile(work + u"/A7_01.jpg"_s, jpeg(Qt::red)));
    loadMasterWith("03/15/1980", kMasterPhoto);
    loadEvent("03/15/1980", true, "A7_01.jpg");
    DataEntryForm* w = openRecord();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->photo.pictureShown);
    const RecordTable& shared = records().IncidentRecs.RecordDATA;

    // Clear, then CANCEL.
    w->Command2->click();
    EXPECT_FALSE(w->photo.pictureShown);
    EXPECT_EQ(shared.value(0, 1, 3, 0), "A7_01.jpg");
    w->Command1[1]->click();
    EXPECT_TRUE(w->photo.pictureShown);
    w->Text1[1]->setText(u"Jo"_s);
    w->Command1[0]->click();
    ASSERT_EQ(server.recordUploads.size(), 1);
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(server.recordUploads[0], server.masterUploads.value(0)));
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 0), "A7_01.jpg");
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 26), kMasterPhoto);

    // Clear, then "Exit without saving": what the next save of anyone
    // uploads still has the photo.
    w->Command2->click();
    ASSERT_NO_FATAL_FAILURE(exitWithoutSaving(w));
    UploadedFiles wouldBe(home.path());
    ASSERT_TRUE(readWhatWouldBeUploaded(wouldBe));
    EXPECT_EQ(wouldBe.records.RecordDATA.value(0, 1, 3, 0), "A7_01.jpg");
    EXPECT_EQ(wouldBe.master.MasterREC.value(1, 26), kMasterPhoto);

    // Clear, then SAVE: the user said "remove".
    w = openEditor();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->photo.pictureShown);
    w->Command2->click();
    w->Command1[0]->click();
    ASSERT_EQ(server.recordUploads.size(), 2);
    ASSERT_TRUE(uploaded.read(server.recordUploads[1], server.masterUploads.value(1)));
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 0), "");
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 8), "FALSE");
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 26), "");
}

// A picture loaded and then taken back with CANCEL is no edit any more: a
// later save of other changes stores, uploads and deletes no picture, with
// or without a photo already on file.
class CancelledPictureTest : public RoundTripTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelledPictureTest, LaterSaveKeepsThePhotoOnFile)
{
    const bool photoOnFile = GetParam();
    SaveServer server(this->server);
    const QString stored = work + u"/A7_01.jpg"_s;
    const QByteArray red = jpeg(Qt::red);
    if (photoOnFile)
        ASSERT_TRUE(writeFile(stored, red));
    loadMasterWith("03/15/1980", kMasterPhoto);
    loadEvent("03/15/1980", true, photoOnFile ? "A7_01.jpg" : "");
    DataEntryForm* w = openRecord();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->photo.pictureShown, photoOnFile);

    const QString chosen = home.filePath(u"chosen.jpg"_s);
    ASSERT_TRUE(writeFile(chosen, jpeg(Qt::blue)));
    outside.fileDialogs.answers.push_back(chosen);
    w->OpenPIC->click();
    ASSERT_TRUE(w->changed());
    w->Command1[1]->click();
    EXPECT_FALSE(w->changed());
    EXPECT_EQ(w->photo.pictureShown, photoOnFile);
    EXPECT_EQ(!w->Pic1->pixmap().isNull(), photoOnFile);

    w->Text1[1]->setText(u"Jo"_s);
    w->Command1[0]->click();
    ASSERT_EQ(server.recordUploads.size(), 1) << lastBox().toStdString();
    EXPECT_TRUE(server.photo.isEmpty());
    if (photoOnFile)
        EXPECT_EQ(readFile(stored), red);
    else
        EXPECT_FALSE(QFileInfo::exists(stored));
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(server.recordUploads[0], server.masterUploads.value(0)));
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 0), photoOnFile ? "A7_01.jpg" : "");
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 1, 2), "1");
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 26), kMasterPhoto);
    EXPECT_NE(uploaded.master.MasterREC.value(1, 33), "YES");
    EXPECT_EQ(uploaded.master.MasterREC.value(1, 2), "Jo");
}

INSTANTIATE_TEST_SUITE_P(PhotoOnFile, CancelledPictureTest, ::testing::Bool());

// A record reserved for a person taken from the master records and left
// with "Exit without saving" goes back: no blank person is uploaded later.
TEST_F(RoundTripTest, MasterRoadLeftUnsavedGivesTheRecordBack)
{
    loadMasterWith("03/15/1980");
    DataEntryForm* w = openFromMaster();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->changed());
    EXPECT_EQ(w->Text1[0]->text(), u"Anne"_s);
    ASSERT_NO_FATAL_FAILURE(exitWithoutSaving(w));
    EXPECT_FALSE(records().handOver.NewRecord);
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), "0");
    UploadedFiles wouldBe(home.path());
    ASSERT_TRUE(readWhatWouldBeUploaded(wouldBe));
    EXPECT_EQ(wouldBe.records.RecordDATA.quantity(0), 0);
    EXPECT_EQ(wouldBe.master.RecordCount(), 1);
    EXPECT_EQ(wouldBe.master.MasterREC.value(1, 1), "Anne");
}

// A save anywhere costs another station one download: a second station,
// built as main() builds it, that never opened the Records view, hears the
// server's notice, asks once and shows the person.
TEST_F(RecordSaveTest, AnotherStationFollowsASaveWithOneRequest)
{
    SaveServer saves(this->server);
    DataEntryForm* w = openExistingPerson();
    ASSERT_TRUE(w);

    StationRecorders otherOutside;
    QTemporaryDir otherHome;
    std::unique_ptr<Station> other;
    ASSERT_NO_FATAL_FAILURE(connectOtherStation(otherOutside, otherHome, other));
    EXPECT_TRUE(other->records.IncidentRecs.RecordPath.isEmpty());

    w->Command1[0]->click();
    expectSaved(w);
    ASSERT_EQ(saves.recordUploads.size(), 1);
    const auto asked = [&] { return server.connection(1).received.count("REQREC"); };
    server.sendNow(1, "RHBU");
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() == 1; }, 5000));
    server.sendNow(1, bulkTransfer(saves.recordUploads[0], "REC"));
    QTreeWidget& list = *other->views.centre.LV1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.topLevelItemCount() == 1; }, 5000));
    EXPECT_EQ(list.topLevelItem(0)->text(1), u"Kim Jo Lee"_s);
    // Long enough for several of the damaged-file retries, had it counted as one.
    QTest::qWait(6000);
    EXPECT_EQ(asked(), 1) << server.connection(1).received.toStdString();
    EXPECT_FALSE(other->bulkContents.flags.RecDataCorrupt);
    EXPECT_TRUE(otherOutside.boxes.shown.empty());
    EXPECT_EQ(other->records.IncidentRecs.RecordPath, otherHome.path() + u"/A7_Records.rmq"_s);
    other->logs.FileListReqTim.setEnabled(false);
}

// A save that fails at any stage, then the editor left and another person
// added: the next upload holds only what the server was given before (the
// failed person only when the server holds the record, with the master row
// that record names), and the new person gets a master row of their own.
struct FailedStageCase {
    const char* name;
    Step silentAt;
    int badRecordAnswers;
    const char* box;
    bool recordStored;
};
void PrintTo(const FailedStageCase& c, std::ostream* os) { *os << c.name; }
const FailedStageCase kFailedStages[] = {
    {"record file corrupt six times", Step::None, 6, "Connection Error|Data arrived at server in Corrupt State.", false},
    {"photo not acknowledged", Step::PhotoAnnounce, 0, "ERROR|The server did not acknowledge RECIVEPIC", true},
    {"master record CRC not acknowledged", Step::MasterCrc, 0, "ERROR|TimeOut after sending Master Record CRC Value",
     true},
    // A master body given up in its middle ends the link: the next save
    // is on another link.
    {"master record announcement not acknowledged", Step::MasterAnnounce, 0, "ERROR|TimeOut after sending RECIVEMRF",
     true},
};

class FailedSaveTest : public RoundTripTest, public ::testing::WithParamInterface<FailedStageCase> {
protected:
    DataEntryForm* addNewPerson(const QString& last, const QString& first)
    {
        return addNewPersonOn(*station, last, first);
    }
};

TEST_P(FailedSaveTest, LaterSaveUploadsOnlyWhatWasSaved)
{
    const FailedStageCase& c = GetParam();
    std::optional<SaveServer> saves(std::in_place, this->server);
    saves->silentAt = c.silentAt;
    saves->badRecordAnswers = c.badRecordAnswers;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::red));
    ASSERT_TRUE(w);
    w->Command1[0]->click();
    ASSERT_EQ(lastBox().toStdString(), std::string(c.box));
    const RecordTable& table = records().IncidentRecs.RecordDATA;
    EXPECT_EQ(table.value(0, 1, 1, 1), c.recordStored ? "Kim" : "");
    EXPECT_EQ(QFileInfo::exists(work + u"/A7_01.jpg"_s), c.recordStored);
    EXPECT_NE(records().MR.MasterREC.value(3, 1), "Kim");
    ASSERT_NO_FATAL_FAILURE(exitWithoutSaving(w));
    EXPECT_EQ(table.reg(1), c.recordStored ? "1" : "0");

    // The lock's release runs after the close are over before the next road.
    RecordsLock& lock = records().lock;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lock.UnLockEditTIM.enabled() && !lock.LongReleaseTIM.enabled(); },
                                10000));
    // The server never got Kim's master row: the add road brings the file without it.
    answerMasterRequests(twoPersonMasterFile());
    saves.emplace(this->server, sent().size());
    DataEntryForm* next = addNewPerson(u"Roe"_s, u"Max"_s);
    ASSERT_TRUE(next);
    next->Command1[0]->click();
    EXPECT_EQ(boxes.shown.size(), 1u) << lastBox().toStdString();
    expectSaved(next);
    ASSERT_EQ(saves->recordUploads.size(), 1);
    ASSERT_EQ(saves->masterUploads.size(), 1);
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(saves->recordUploads[0], saves->masterUploads[0]));
    const RecordTable& up = uploaded.records.RecordDATA;
    const int max = c.recordStored ? 2 : 1;
    EXPECT_EQ(up.quantity(0), max);
    EXPECT_EQ(up.value(0, max, 1, 1), "Max");
    EXPECT_EQ(up.value(0, 1, 1, 1), c.recordStored ? "Kim" : "Max");
    if (c.recordStored) {
        EXPECT_EQ(up.value(0, 1, 1, 2), "3");
        EXPECT_EQ(up.value(0, 1, 3, 0), "A7_01.jpg");
    }
    const int maxRow = up.value(0, max, 1, 2).toInt();
    EXPECT_EQ(maxRow, c.recordStored ? 4 : 3);
    EXPECT_EQ(uploaded.master.MasterREC.value(maxRow, 1), "Max");
    // Kim's master row is on the server only as her record there gives it.
    EXPECT_EQ(uploaded.master.MasterREC.value(3, 1), c.recordStored ? "Kim" : "Max");
    EXPECT_EQ(uploaded.master.RecordCount(), c.recordStored ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(Stages, FailedSaveTest, ::testing::ValuesIn(kFailedStages));

// CANCEL on a person taken from the master records brings the person back
// as the window was filled; a save then keeps the master row.
TEST_F(RoundTripTest, CancelKeepsTheMasterPerson)
{
    SaveServer server(this->server);
    loadMasterWith("03/15/1980");
    DataEntryForm* w = openFromMaster();
    ASSERT_TRUE(w);
    w->Text1[0]->setText(u"Annie"_s);
    w->Text1[2]->clear();
    w->Text5->setText(u"1/1/1990"_s);
    w->Command1[1]->click();
    EXPECT_EQ(w->Text1[0]->text(), u"Anne"_s);
    EXPECT_EQ(w->Text1[2]->text(), u"ONeil"_s);
    EXPECT_EQ(w->Text5->text(), u"03/15/1980"_s);
    EXPECT_EQ(w->Label5->text(), u"MRI = 1"_s);
    EXPECT_FALSE(w->changed());

    w->Text1[1]->setText(u"Jo"_s);
    w->Command1[0]->click();
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    ASSERT_EQ(server.masterUploads.size(), 1);
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(server.recordUploads.value(0), server.masterUploads[0]));
    const MasterTable& m = uploaded.master.MasterREC;
    EXPECT_EQ(m.value(1, 1), "Anne");
    EXPECT_EQ(m.value(1, 2), "Jo");
    EXPECT_EQ(m.value(1, 3), "ONeil");
    EXPECT_EQ(m.value(1, 5), "03/15/1980");
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 9), "ONeil");
}

// The photo stage goes unanswered after the server took the record naming
// the photo. CANCEL keeps the photo to send: the window stays changed, and
// the next SAVE uploads the photo the record and the master row name.
TEST_F(RecordSaveTest, CancelAfterAnUnansweredPhotoKeepsItToSend)
{
    std::optional<SaveServer> saves(std::in_place, this->server);
    saves->silentAt = Step::PhotoAnnounce;
    const QByteArray picture = jpeg(Qt::magenta);
    DataEntryForm* w = openNewPersonWithPicture(picture);
    ASSERT_TRUE(w);
    w->Command1[0]->click();
    ASSERT_EQ(lastBox(), u"ERROR|The server did not acknowledge RECIVEPIC"_s);
    w->Command1[1]->click();
    EXPECT_TRUE(w->changed());
    EXPECT_TRUE(w->Command1[0]->isEnabled());
    EXPECT_TRUE(w->photo.pictureShown);
    EXPECT_EQ(w->Text1[0]->text(), u"Kim"_s);

    saves.emplace(this->server, sent().size());
    w->Command1[0]->click();
    EXPECT_EQ(boxes.shown.size(), 1u) << lastBox().toStdString();
    expectSaved(w);
    EXPECT_FALSE(saves->photo.isEmpty());
    EXPECT_TRUE(saves->messages.contains("RECIVEPICA7_01.jpg,"));
    ASSERT_EQ(saves->masterUploads.size(), 1);
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(saves->recordUploads.value(0), saves->masterUploads[0]));
    EXPECT_EQ(uploaded.records.RecordDATA.value(0, 1, 3, 0), "A7_01.jpg");
    EXPECT_EQ(uploaded.master.MasterREC.value(3, 34), "A7_01.jpg");
    EXPECT_FALSE(uploaded.master.MasterREC.value(3, 26).isEmpty());
}

// The title-bar close during the photo upload is refused as the disabled
// Exit buttons refuse it: no warning, no grey window.
TEST_F(RecordSaveTest, CloseBoxDuringThePhotoUploadIsRefused)
{
    SaveServer server(this->server);
    server.silentAt = Step::PhotoBody;
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::green));
    ASSERT_TRUE(w);
    bool tried = false;
    bool warned = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!records().handOver.RecUploadBusy)
            return;
        user.stop();
        tried = true;
        QTimer::singleShot(100, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"SaveWarning"_s && top->isVisible()) {
                    warned = true;
                    top->findChild<QPushButton*>(u"ExitWithoutSaving"_s)->click();
                }
        });
        w->close();
    });
    user.start();
    w->Command1[0]->click();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(warned);
    ASSERT_TRUE(editor());
    EXPECT_EQ(lastBox(), u"ERROR|SENDBODY 5 FAILED!!!\r\nThe record is saved on the server, but its master record is not."_s);
    expectNotSaved(w);
}

// Another station saves a new person while this station's list refresh is
// pending, or while its editor is open: the server's notice is followed, not
// dropped, and this station's save puts its person beside the other one.
class TwoStationsTest : public RecordSaveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoStationsTest, BothPersonsReachTheServer)
{
    const bool editorOpen = GetParam();
    // This station, connection 0: Kim, saved first.
    std::optional<SaveServer> here(std::in_place, this->server);
    DataEntryForm* w = openNewPersonWithPicture(jpeg(Qt::red));
    ASSERT_TRUE(w);
    w->Command2->click();

    // The other station, connection 1, with the event's records as they were.
    StationRecorders otherOutside;
    QTemporaryDir otherHome;
    std::unique_ptr<Station> other;
    ASSERT_NO_FATAL_FAILURE(connectOtherStation(otherOutside, otherHome, other));
    // The recordings list the Main Log asks for after each record file is
    // not wanted here.
    other->logs.FileListReqTim.setInterval(3600 * 1000);
    other->protocol.dispatcher.WS1_DataArrival(bulkTransfer(recordFile({}), "REC"));
    other->protocol.dispatcher.WS1_DataArrival(bulkTransfer(twoPersonMasterFile(), "MRF"));
    const auto asked = [&] { return server.connection(1).received.count("REQREC"); };

    std::optional<SaveServer> there;
    DataEntryForm* otherEditor = nullptr;
    const auto openOtherEditor = [&] {
        RecordHandOver& h = other->records.handOver;
        RecordTable& t = other->records.IncidentRecs.RecordDATA;
        const int next = t.quantity(0).value_or(0) + 1;
        t.reg(1) = QByteArray::number(next);
        t.cell(0, 0, 1, 2) = QByteArray::number(next);
        h.SelectedRecTyp = 0;
        h.SelectedRecNum = next;
        h.NewRecord = true;
        // The row "Create New Record" picks from the tables this station holds.
        h.MRI = FreeMasterRow(other->records.MR, t);
        h.NewFirstName = "Max";
        h.NewLastName = "Roe";
        h.EditLockHeld = true;
        h.EditorOpen = true;
        other->records.windows.showEditor();
        otherEditor = other->client.Main().findChild<DataEntryForm*>();
        ASSERT_TRUE(otherEditor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return otherEditor->Text1[0]->text() == u"Max"_s
                                                 && !otherEditor->FinishLoadTim.enabled(); }, 5000));
    };

    if (editorOpen) {
        ASSERT_NO_FATAL_FAILURE(openOtherEditor());
    } else {
        // The other station's refresh is asked for, and answered late.
        other->records.list.Command20_Click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked() == 1; }, 5000));
    }

    w->Command1[0]->click();
    expectSaved(w);
    ASSERT_EQ(here->recordUploads.size(), 1);
    ServerFiles files{here->recordUploads[0], here->masterUploads.value(0), {}};
    here.reset();
    there.emplace(this->server, server.connection(1).received.size(), 1, &files);
    server.sendNow(1, "RHBU");
    QTest::qWait(400);

    if (!editorOpen) {
        // The answer to the earlier request, from before Kim was saved.
        server.sendNow(1, bulkTransfer(recordFile({}), "REC"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return there->recordRequests == 1; }, 10000))
            << server.connection(1).received.toStdString();
        QTreeWidget& list = *other->views.centre.LV1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.topLevelItemCount() == 1; }, 5000));
        ASSERT_NO_FATAL_FAILURE(openOtherEditor());
    }
    otherEditor->Command1[0]->click();
    EXPECT_TRUE(otherOutside.boxes.shown.empty());
    ASSERT_EQ(there->recordUploads.size(), 1) << there->messages.join("|").toStdString();
    UploadedFiles uploaded(home.path());
    ASSERT_TRUE(uploaded.read(there->recordUploads[0], there->masterUploads.value(0)));
    const RecordTable& up = uploaded.records.RecordDATA;
    EXPECT_EQ(up.quantity(0), 2);
    EXPECT_EQ(up.value(0, 1, 1, 1), "Kim");
    EXPECT_EQ(up.value(0, 2, 1, 1), "Max");
    EXPECT_EQ(other->records.handOver.SelectedRecNum, 2);
    // Each person on a master row of their own, where the records say.
    const MasterTable& m = uploaded.master.MasterREC;
    EXPECT_EQ(up.value(0, 1, 1, 2), "3");
    EXPECT_EQ(up.value(0, 2, 1, 2), "4");
    EXPECT_EQ(m.value(3, 1), "Kim");
    EXPECT_EQ(m.value(4, 1), "Max");
    EXPECT_EQ(uploaded.master.RecordCount(), 4);
    there.reset();
    otherEditor->unload();
    other->logs.FileListReqTim.setEnabled(false);
}

INSTANTIATE_TEST_SUITE_P(RefreshPendingOrEditorOpen, TwoStationsTest, ::testing::Bool());

// Stations of one event saving on one server that keeps what it takes.
class SharedServerTest : public RoundTripTest {
protected:
    ServerFiles files{recordFile({}), twoPersonMasterFile(), {}};
    std::optional<SaveServer> here;
    StationRecorders otherOutside;
    QTemporaryDir otherHome;
    std::unique_ptr<Station> other;
    std::optional<SaveServer> there;

    // This station on connection 0 with the event's records; with `second`,
    // another station on connection 1 with the same.
    void startStations(bool second)
    {
        here.emplace(this->server, 0, 0, &files);
        // The recordings list the Main Log asks for after each record file
        // is not wanted here.
        station->logs.FileListReqTim.setInterval(3600 * 1000);
        loadRecords(files.record);
        ASSERT_NO_FATAL_FAILURE(start());
        if (!second)
            return;
        ASSERT_NO_FATAL_FAILURE(connectOtherStation(otherOutside, otherHome, other));
        other->logs.FileListReqTim.setInterval(3600 * 1000);
        other->protocol.dispatcher.WS1_DataArrival(bulkTransfer(files.record, "REC"));
        there.emplace(this->server, server.connection(1).received.size(), 1, &files);
    }

    void TearDown() override
    {
        if (other) {
            if (DataEntryForm* w = editorOf(*other))
                w->unload();
            other->logs.FileListReqTim.setEnabled(false);
        }
        there.reset();
        here.reset();
        other.reset();
        RoundTripTest::TearDown();
    }

    // The server's record file holds one person of type 0, linked to master
    // row `row`, as the station's own store writes it.
    void holdOnePerson(const QByteArray& first, const QByteArray& last, const QByteArray& row,
                       const QByteArray& photo = {})
    {
        clsRecord made;
        made.RecordPath = home.filePath(u"made_Records.rmq"_s);
        RecordTable& t = made.RecordDATA;
        t.reg(1) = "1";
        t.reg(10) = "Subject";
        t.cell(0, 0, 1, 2) = "1";
        t.cell(0, 1, 1, 1) = first;
        t.cell(0, 1, 3, 9) = last;
        t.cell(0, 1, 1, 2) = row;
        t.cell(0, 1, 3, 0) = photo;
        t.cell(0, 1, 3, 8) = photo.isEmpty() ? "FALSE" : "TRUE";
        ASSERT_EQ(made.RecordSave(), recordfile::Success);
        files.record = readFile(made.RecordPath);
    }

    // The files the server holds, read back.
    void readHeld(UploadedFiles& held)
    {
        ASSERT_TRUE(held.read(files.record, files.master));
    }

    // The editor closed, its lock given back, and the list as the server
    // holds it: the next road starts from there.
    void waitUntilSettled()
    {
        RecordsLock& lock = records().lock;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !editor() && !lock.UnLockEditTIM.enabled() && !lock.LongReleaseTIM.enabled()
                && !records().list.behindServer() && !station->protocol.state.ReqPending
                && !records().lock.QCTIM.enabled() && list()->topLevelItemCount() > 0;
        }, 15000));
    }

    // Runs `act` once, as soon as `from` has taken `word`: a moment inside a
    // save that waits.
    static void whenServerHas(QTimer& poll, const SaveServer& from, const QByteArray& word,
                              const std::function<void()>& act)
    {
        whenTrue(poll, [&from, word] {
            return std::any_of(from.messages.cbegin(), from.messages.cend(),
                               [&word](const QByteArray& m) { return m.startsWith(word); });
        }, act);
    }
    static void whenTrue(QTimer& poll, const std::function<bool()>& ready, const std::function<void()>& act)
    {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&poll, ready, act] {
            if (!ready())
                return;
            poll.stop();
            act();
        });
        poll.start();
    }

    // The station no longer waits to see whether another station stores its
    // change again onto a record file this one replaced.
    static void waitUntilNothingIsAwaited(Station& on)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !on.records.list.findChild<QTimer*>(u"RecordFileReplacedWatch"_s);
        }, 30000));
    }

    // This station saves `mine`; once its record file is held at the
    // server, the other station saves `theirs`. Both saves settle, and
    // neither station shows a box.
    void saveBothOnceThisFileIsHeld(DataEntryForm* mine, DataEntryForm* theirs)
    {
        bool otherSaved = false;
        QTimer otherStation;
        whenTrue(otherStation, [this] { return here->recordHeld; }, [&] {
            theirs->Command1[0]->click();
            otherSaved = !theirs->changed();
        });
        mine->Command1[0]->click();
        ASSERT_TRUE(otherSaved);
        expectSaved(mine);
        ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*station));
        ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*other));
        EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
        EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
    }

    // Every person of the server's record file links a master row that
    // names them.
    static void expectEveryRecordLinksItsPerson(const UploadedFiles& held)
    {
        const RecordTable& up = held.records.RecordDATA;
        const MasterTable& m = held.master.MasterREC;
        for (int t = 0; t < RecordTable::PersonTypes; ++t)
            for (int r = 1; r <= up.quantity(t).value_or(0); ++r) {
                const int row = up.value(t, r, 1, 2).toInt();
                SCOPED_TRACE(up.value(t, r, 1, 1).toStdString() + " links row " + std::to_string(row));
                EXPECT_EQ(m.value(row, 0), "1");
                EXPECT_EQ(m.value(row, 1), up.value(t, r, 1, 1));
                EXPECT_EQ(m.value(row, 3), up.value(t, r, 3, 9));
            }
    }

    // Load Picture in editor `w` of a station whose file dialog is `dialogs`.
    void loadPicture(DataEntryForm* w, ScriptedFileDialogs& dialogs, const QString& file, const QByteArray& bytes)
    {
        const QString picture = home.filePath(file);
        ASSERT_TRUE(writeFile(picture, bytes));
        dialogs.answers.push_back(picture);
        w->OpenPIC->click();
        ASSERT_TRUE(w->photo.pictureShown);
    }

    // Every person of type 0 in the server's record file with a picture of
    // `pictures` names a photo that the server holds as that picture, and
    // each station's local copy under that name, where it keeps one, is it
    // too: no one's face on another's record.
    void expectPhotosFollowTheirPersons(const UploadedFiles& held, const std::map<QByteArray, QByteArray>& pictures)
    {
        const RecordTable& up = held.records.RecordDATA;
        for (int r = 1; r <= up.quantity(0).value_or(0); ++r) {
            const QByteArray person = up.value(0, r, 1, 1);
            const QByteArray name = up.value(0, r, 3, 0);
            SCOPED_TRACE(person.toStdString() + " as " + name.toStdString());
            const auto picture = pictures.find(person);
            if (picture == pictures.end()) {
                EXPECT_TRUE(name.isEmpty());
                continue;
            }
            ASSERT_FALSE(name.isEmpty());
            ASSERT_TRUE(files.photos.count(name));
            EXPECT_TRUE(files.photos[name] == picture->second) << "the server's photo is another's";
            for (Station* on : {station.get(), other.get()}) {
                const QString local = on ? PhotoFile(on->client.shell.MasterRecFolder, name) : QString();
                if (!local.isEmpty() && QFileInfo::exists(local))
                    EXPECT_TRUE(readFile(local) == picture->second) << "a local copy is another's";
            }
        }
    }

    // Both stations edit the one person, Kim Lee: this user changes a name
    // box ("Jo"), the other user the city.
    void bothEditKim(DataEntryForm*& mine, DataEntryForm*& theirs)
    {
        files.record = recordFile({{0, "Kim", "", "Lee", "", ""}});
        ASSERT_NO_FATAL_FAILURE(startStations(true));
        mine = editFirstRow();
        ASSERT_TRUE(mine);
        theirs = editFirstRowOn(*other);
        ASSERT_TRUE(theirs);
        theirs->Text11->setText(u"Springfield"_s);
        mine->Text1[1]->setText(u"Jo"_s);
    }

    // This station's record file replaces the other station's whole save,
    // which went by while it was on its way: their city is lost, and the
    // watch for a second round of theirs runs, with nothing told yet.
    void thisFileReplacesTheirWholeSave(DataEntryForm*& mine, DataEntryForm*& theirs)
    {
        ASSERT_NO_FATAL_FAILURE(bothEditKim(mine, theirs));
        bool otherSaved = false;
        here->holdRecordUpload = [&otherSaved] { return !otherSaved; };
        QTimer otherStation;
        whenTrue(otherStation, [this] { return here->recordHeld; }, [&] {
            theirs->Command1[0]->click();
            otherSaved = true;
        });
        mine->Command1[0]->click();
        ASSERT_TRUE(otherSaved);
        expectSaved(mine);
        ASSERT_TRUE(records().list.findChild<QTimer*>(u"RecordFileReplacedWatch"_s));
        EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    }

    // "Edit Selected" on the first row of the list.
    DataEntryForm* editFirstRow() { return editFirstRowOn(*station); }
    static DataEntryForm* editFirstRowOn(Station& on)
    {
        QTreeWidget* list = on.views.centre.LV1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() > 0; }, 10000));
        if (list->topLevelItemCount() == 0)
            return nullptr;
        list->setCurrentItem(list->topLevelItem(0));
        list->topLevelItem(0)->setSelected(true);
        on.records.road.Command17_Click();
        DataEntryForm* w = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            w = editorOf(on);
            return w && w->windowTitle().startsWith(u"Edit Record Data for: "_s) && !w->FinishLoadTim.enabled()
                && !w->PauseTIM.enabled();
        }, 10000));
        return w;
    }
};

// Both stations open "Create New Record" on the same master file, so both
// take the same free master row, and both save, one after the other: each
// person ends on a row of their own, as each record names it, whether or not
// the first station's master file reached the server.
class TwoNewPersonsTest : public SharedServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoNewPersonsTest, EachOnAMasterRowOfTheirOwn)
{
    const bool firstMasterStored = GetParam();
    ASSERT_NO_FATAL_FAILURE(startStations(true));
    DataEntryForm* kim = addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(kim);
    DataEntryForm* max = addNewPersonOn(*other, u"Roe"_s, u"Max"_s);
    ASSERT_TRUE(max);
    EXPECT_EQ(kim->Label5->text(), u"Creating Master Record #3"_s);
    EXPECT_EQ(max->Label5->text(), u"Creating Master Record #3"_s);

    if (!firstMasterStored)
        here->silentAt = Step::MasterCrc;
    kim->Command1[0]->click();
    if (firstMasterStored)
        expectSaved(kim);
    ASSERT_EQ(here->recordUploads.size(), 1);
    // The other station hears of it while its editor is open, and saves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->records.list.behindServer(); }, 5000));
    max->Command1[0]->click();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
    EXPECT_EQ(there->recordRequests, 1);
    // The add road's, the save's as it starts, and its master stage's: the
    // first station's master file may have reached the server since.
    EXPECT_EQ(there->masterRequests, 3);
    ASSERT_EQ(there->masterUploads.size(), 1);

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    const MasterTable& m = held.master.MasterREC;
    EXPECT_EQ(up.quantity(0), 2);
    EXPECT_EQ(up.value(0, 1, 1, 1), "Kim");
    EXPECT_EQ(up.value(0, 2, 1, 1), "Max");
    EXPECT_EQ(up.value(0, 1, 1, 2), "3");
    EXPECT_EQ(up.value(0, 2, 1, 2), "4");
    EXPECT_EQ(held.master.RecordCount(), 4);
    EXPECT_EQ(m.value(1, 1), "Anne");
    EXPECT_EQ(m.value(2, 1), "Bo");
    EXPECT_EQ(m.value(3, 1), "Kim");
    EXPECT_EQ(m.value(4, 1), "Max");
    EXPECT_EQ(max->Label5->text(), u"MRI = 4"_s);
}

INSTANTIATE_TEST_SUITE_P(FirstMasterStoredOrNot, TwoNewPersonsTest, ::testing::Bool());

// The other station saves its new person while this station's save is in
// its master stage. The server's notice of it comes during that stage: the
// save does not end before the server's master file holds both persons, and
// this station's next save reads the files first and keeps them too.
TEST_F(SharedServerTest, NoticeDuringTheMasterStageKeepsBothPersons)
{
    ASSERT_NO_FATAL_FAILURE(startStations(true));
    DataEntryForm* kim = addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(kim);
    DataEntryForm* zed = addNewPersonOn(*other, u"Fox"_s, u"Zed"_s);
    ASSERT_TRUE(zed);

    bool otherSaved = false;
    QTimer otherStation;
    whenServerHas(otherStation, *here, "RECIVEMRF", [&] {
        zed->Command1[0]->click();
        otherSaved = there->masterUploads.size() == 1;
    });
    kim->Command1[0]->click();
    ASSERT_TRUE(otherSaved);
    expectSaved(kim);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    // This station's master file came last, and still holds Zed's row.
    UploadedFiles before(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(before));
    EXPECT_EQ(before.master.RecordCount(), 4);
    EXPECT_EQ(before.master.MasterREC.value(3, 1), "Kim");
    EXPECT_EQ(before.master.MasterREC.value(4, 1), "Zed");

    here.reset();
    here.emplace(this->server, sent().size(), 0, &files);
    kim->Text1[1]->setText(u"Jo"_s);
    kim->Command1[0]->click();
    expectSaved(kim);
    EXPECT_EQ(here->recordRequests, 1);
    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    EXPECT_EQ(up.quantity(0), 2);
    EXPECT_EQ(up.value(0, 1, 3, 7), "Jo");
    EXPECT_EQ(up.value(0, 2, 1, 1), "Zed");
    const int zedRow = up.value(0, 2, 1, 2).toInt();
    EXPECT_EQ(zedRow, 4);
    EXPECT_EQ(held.master.MasterREC.value(zedRow, 1), "Zed");
    EXPECT_EQ(held.master.MasterREC.value(3, 1), "Kim");
    EXPECT_EQ(held.master.RecordCount(), 4);
}

// Notices that come while the save reads the files again: each is one more
// question within the limit, not a wait to its end and "Server Busy".
TEST_F(SharedServerTest, NoticeDuringTheCatchUpAsksAgain)
{
    files.record = recordFile({{0, "Kim", "", "Lee", "", ""}});
    ASSERT_NO_FATAL_FAILURE(startStations(false));
    DataEntryForm* w = editFirstRow();
    ASSERT_TRUE(w);
    files.record = recordFile({{0, "Kim", "", "Lee", "", ""}, {0, "Zed", "", "Fox", "", ""}});
    fromServer("RHBU");
    here->noticesBeforeRecordAnswer = 2;
    w->Text1[1]->setText(u"Jo"_s);
    w->Command1[0]->click();
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    expectSaved(w);
    EXPECT_EQ(here->recordRequests, 3);
    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    EXPECT_EQ(held.records.RecordDATA.value(0, 1, 3, 7), "Jo");
    EXPECT_EQ(held.records.RecordDATA.value(0, 2, 1, 1), "Zed");
}

// The record file went out whole and the server kept silent, which counts
// as stored; the user left with "Exit without saving" before the silence was
// over. Kim's number and master row stay hers: the next person added goes
// beside her.
TEST_F(SharedServerTest, RecordThatMayHaveBeenStoredIsNeverGivenBack)
{
    ASSERT_NO_FATAL_FAILURE(startStations(false));
    DataEntryForm* kim = addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(kim);
    here->silentAt = Step::RecordUpload;
    bool left = false;
    QTimer user;
    whenServerHas(user, *here, "EREC", [&] {
        left = true;
        leaveWithoutSaving(kim);
    });
    kim->Command1[0]->click();
    ASSERT_TRUE(left);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled());
    EXPECT_EQ(records().IncidentRecs.RecordDATA.reg(1), "1");

    here.reset();
    here.emplace(this->server, sent().size(), 0, &files);
    DataEntryForm* max = addNewPersonOn(*station, u"Roe"_s, u"Max"_s);
    ASSERT_TRUE(max);
    max->Command1[0]->click();
    expectSaved(max);
    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    EXPECT_EQ(up.quantity(0), 2);
    EXPECT_EQ(up.value(0, 1, 1, 1), "Kim");
    EXPECT_EQ(up.value(0, 1, 1, 2), "3");
    EXPECT_EQ(up.value(0, 2, 1, 1), "Max");
    EXPECT_EQ(up.value(0, 2, 1, 2), "4");
    EXPECT_EQ(held.master.MasterREC.value(3, 1), "Kim");
    EXPECT_EQ(held.master.MasterREC.value(4, 1), "Max");
    EXPECT_EQ(held.master.RecordCount(), 4);
}

// A record names master row 5 of a two-row master file (its row never
// reached the server). Three edits of the person, each from a fresh master
// file as "Edit Selected" fetches it: the person is on one row, the one the
// record names.
TEST_F(SharedServerTest, PersonBeyondTheMasterRowsIsStoredOnce)
{
    ASSERT_NO_FATAL_FAILURE(holdOnePerson("Kim", "Lee", "5"));
    ASSERT_NO_FATAL_FAILURE(startStations(false));

    for (const char* middle : {"A", "B", "C"}) {
        SCOPED_TRACE(middle);
        ASSERT_NO_FATAL_FAILURE(waitUntilSettled());
        here.reset();
        here.emplace(this->server, sent().size(), 0, &files);
        DataEntryForm* w = editFirstRow();
        ASSERT_TRUE(w);
        w->Text1[1]->setText(QString::fromLatin1(middle));
        w->Command1[0]->click();
        expectSaved(w);
        EXPECT_EQ(w->Label5->text(), u"MRI = 3"_s);
        w->Command1[2]->click();
    }
    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    EXPECT_EQ(held.records.RecordDATA.value(0, 1, 1, 2), "3");
    EXPECT_EQ(held.master.RecordCount(), 3);
    const MasterTable& m = held.master.MasterREC;
    EXPECT_EQ(m.value(3, 1), "Kim");
    EXPECT_EQ(m.value(3, 2), "C");
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
}

// One person, Kim, edited at two stations: the other station changes the
// city and saves, this one changes the middle name and saves. Whenever the
// other save lands (before this save, or after this save made its record
// file), the server's record and master row end with both changes.
// How long the server keeps this station's record file, arrived whole,
// from its disk while the other station saves: their notice reaches this
// station before its own file is stored, and their file is stored first.
enum class Held { No, UntilTheirRecordIsStored, UntilTheirSaveHasEnded };

struct OverlapCase {
    const char* name;
    // The message of this station's save at which the other station saves;
    // none: before this save starts (or as soon as this record file is held).
    const char* otherSavesAt;
    Held held = Held::No;
};

class OverlapTest : public SharedServerTest, public ::testing::WithParamInterface<OverlapCase> {
protected:
    QTimer otherStation;
    bool otherSaved = false;

    // The other station's save, at the moment the case names.
    void otherSavesDuringThisSave(const std::function<void()>& otherSaves)
    {
        const OverlapCase& c = GetParam();
        const auto saves = [this, otherSaves] {
            otherSaves();
            otherSaved = true;
        };
        if (c.held != Held::No) {
            here->holdRecordUpload = [this, held = c.held] {
                return held == Held::UntilTheirSaveHasEnded ? !otherSaved : there->recordUploads.isEmpty();
            };
            whenTrue(otherStation, [this] { return here->recordHeld; }, saves);
        } else if (c.otherSavesAt) {
            whenServerHas(otherStation, *here, c.otherSavesAt, saves);
        } else {
            saves();
        }
    }

    // This station saves `mine`, the other station `theirs` at the case's
    // moment; `held` gets the files the server holds after both.
    void saveBoth(DataEntryForm* mine, DataEntryForm* theirs, UploadedFiles& held)
    {
        otherSavesDuringThisSave([theirs] {
            theirs->Command1[0]->click();
            EXPECT_FALSE(theirs->changed());
        });
        mine->Command1[0]->click();
        ASSERT_TRUE(otherSaved);
        expectSaved(mine);
        EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
        ASSERT_NO_FATAL_FAILURE(readHeld(held));
    }

    // The other station's whole save, record and master stage, went by
    // while this station's record file was on its way: the server stored
    // this file after theirs, and nothing of theirs can be read back.
    bool theirsKept() const { return GetParam().held != Held::UntilTheirSaveHasEnded; }

    // No box where both changes are kept; else this station's user is told.
    // The box comes once the other station had its time to store its
    // change again.
    void expectTheirsKeptOrThisUserTold()
    {
        ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*station));
        if (theirsKept()) {
            EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
            return;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"Record File Replaced"_s);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(u"Another station saved the records while this station's "_s));
    }
};

class OnePersonAtTwoStationsTest : public OverlapTest {};

TEST_P(OnePersonAtTwoStationsTest, BothChangesReachTheServer)
{
    DataEntryForm* mine = nullptr;
    DataEntryForm* theirs = nullptr;
    ASSERT_NO_FATAL_FAILURE(bothEditKim(mine, theirs));

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(saveBoth(mine, theirs, held));
    const RecordTable& up = held.records.RecordDATA;
    EXPECT_EQ(up.quantity(0), 1);
    EXPECT_EQ(up.value(0, 1, 1, 1), "Kim");
    EXPECT_EQ(up.value(0, 1, 3, 7), "Jo");
    ASSERT_NO_FATAL_FAILURE(expectTheirsKeptOrThisUserTold());
    if (!theirsKept())
        return;
    EXPECT_EQ(up.value(0, 1, 2, 3), "Springfield");
    // One master row for Kim, holding both changes.
    const int row = up.value(0, 1, 1, 2).toInt();
    EXPECT_EQ(row, 3);
    EXPECT_EQ(held.master.RecordCount(), 3);
    const MasterTable& m = held.master.MasterREC;
    EXPECT_EQ(m.value(row, 1), "Kim");
    EXPECT_EQ(m.value(row, 2), "Jo");
    EXPECT_EQ(m.value(row, 14), "Springfield");
}

const OverlapCase kOverlaps[] = {
    {"BeforeThisSave", nullptr},
    {"AfterThisSaveMadeItsRecordFile", "rCRCVAL"},
    {"WhileThisRecordFileIsOnItsWay", nullptr, Held::UntilTheirRecordIsStored},
    {"WholeSaveWhileThisRecordFileIsOnItsWay", nullptr, Held::UntilTheirSaveHasEnded},
    {"BetweenThisRecordAndMasterStage", "EREC"},
    {"DuringThisMasterStage", "RECIVEMRF"},
};

const auto kOverlapName = [](const ::testing::TestParamInfo<OverlapCase>& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(OtherSave, OnePersonAtTwoStationsTest, ::testing::ValuesIn(kOverlaps), kOverlapName);

// This station's record file replaced the other station's, whose whole
// save went by while it was on its way; then this user saves again before
// the watch ends. That file is this station's own, no second round of
// theirs: the user is still told that their change may be missing.
TEST_F(SharedServerTest, OwnSaveInsideTheWatchIsNoSecondRoundOfTheirs)
{
    DataEntryForm* mine = nullptr;
    DataEntryForm* theirs = nullptr;
    ASSERT_NO_FATAL_FAILURE(thisFileReplacesTheirWholeSave(mine, theirs));

    here.reset();
    here.emplace(this->server, sent().size(), 0, &files);
    mine->Text1[1]->setText(u"Al"_s);
    mine->Command1[0]->click();
    expectSaved(mine);
    ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*station));
    ASSERT_EQ(boxes.shown.size(), 1u) << lastBox().toStdString();
    EXPECT_EQ(boxes.shown[0].title, u"Record File Replaced"_s);
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
}

// This station's record file replaced the other station's whole save (their
// city lost), and the watch is cut short: by this station's link ending,
// when the user is told at once; or by the other user saving again with
// their editor still open, which does not settle what their first save
// lost: that save writes the city onto the server's file again, with its
// new change, and no one needs telling.
class WatchCutShortTest : public SharedServerTest {};

TEST_F(WatchCutShortTest, ByTheLinkEndingTellsAtOnce)
{
    DataEntryForm* mine = nullptr;
    DataEntryForm* theirs = nullptr;
    ASSERT_NO_FATAL_FAILURE(thisFileReplacesTheirWholeSave(mine, theirs));
    client->WS1.abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !records().list.findChild<QTimer*>(u"RecordFileReplacedWatch"_s); },
                                3000));
    ASSERT_EQ(boxes.shown.size(), 1u) << lastBox().toStdString();
    EXPECT_EQ(boxes.shown[0].title, u"Record File Replaced"_s);
}

TEST_F(WatchCutShortTest, ByTheirSecondSaveKeepsWhatTheirFirstLost)
{
    DataEntryForm* mine = nullptr;
    DataEntryForm* theirs = nullptr;
    ASSERT_NO_FATAL_FAILURE(thisFileReplacesTheirWholeSave(mine, theirs));
    there.reset();
    there.emplace(this->server, server.connection(1).received.size(), 1, &files);
    theirs->Text8->setText(u"555-0100"_s);
    theirs->Command1[0]->click();
    expectSaved(theirs);
    ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*station));

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    EXPECT_EQ(up.value(0, 1, 3, 7), "Jo");
    EXPECT_EQ(up.value(0, 1, 2, 3), "Springfield");
    EXPECT_EQ(FormFromRecord(up, 0, 1).phone, u"555-0100"_s);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
}

// Each station adds a new person, and the other station's save lands at
// each moment of this one: the server's record file and master file end
// with both persons, each on a master row of their own, as the records link
// them.
class NewPersonAtEachStationTest : public OverlapTest {};

TEST_P(NewPersonAtEachStationTest, BothPersonsReachTheServer)
{
    ASSERT_NO_FATAL_FAILURE(startStations(true));
    DataEntryForm* kim = addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(kim);
    DataEntryForm* zed = addNewPersonOn(*other, u"Fox"_s, u"Zed"_s);
    ASSERT_TRUE(zed);

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(saveBoth(kim, zed, held));
    const RecordTable& up = held.records.RecordDATA;
    const MasterTable& m = held.master.MasterREC;
    EXPECT_TRUE(up.value(0, 1, 1, 1) == "Kim" || up.value(0, 2, 1, 1) == "Kim");
    ASSERT_NO_FATAL_FAILURE(expectTheirsKeptOrThisUserTold());
    if (!theirsKept())
        return;
    ASSERT_EQ(up.quantity(0), 2) << "the server's record file lost a person";
    std::map<QByteArray, int> rows;
    for (int r = 1; r <= 2; ++r)
        rows[up.value(0, r, 1, 1)] = up.value(0, r, 1, 2).toInt();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(m.value(rows["Kim"], 1), "Kim");
    EXPECT_EQ(m.value(rows["Zed"], 1), "Zed");
    EXPECT_NE(rows["Kim"], rows["Zed"]);
    EXPECT_EQ(held.master.RecordCount(), 4);
    EXPECT_EQ(m.value(1, 1), "Anne");
    EXPECT_EQ(m.value(2, 1), "Bo");
}

INSTANTIATE_TEST_SUITE_P(OtherSave, NewPersonAtEachStationTest, ::testing::ValuesIn(kOverlaps), kOverlapName);

// Each station adds a new person, and both editors offer master row 3. This
// station's record file is stored first; the other station's, made before
// it heard of this one, right after it, and replaces it. The other station
// keeps row 3 as its record names it; this station's person goes under the
// next number, onto a row of their own ("Create New Record": the next free
// row; "Use Selected Record": the master row they came with, no copy), and
// no master row names a person other than the records linking it. The other
// station, whose file replaced this one, is told nothing: this station's
// next round puts its person back.
class MirrorOrderTest : public SharedServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MirrorOrderTest, EachPersonOnTheRowTheirRecordLinks)
{
    const bool fromMaster = GetParam();
    ASSERT_NO_FATAL_FAILURE(startStations(true));
    DataEntryForm* mine =
        fromMaster ? usePersonFromMasterOn(*station, u"Ray"_s) : addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(mine);
    // A new person comes with a picture, which goes up under the number
    // they end with.
    if (!fromMaster)
        ASSERT_NO_FATAL_FAILURE(loadPicture(mine, outside.fileDialogs, u"kim.jpg"_s, jpeg(Qt::red)));
    const QByteArray myFirst = fromMaster ? "Bo" : "Kim";
    DataEntryForm* zed = addNewPersonOn(*other, u"Fox"_s, u"Zed"_s);
    ASSERT_TRUE(zed);
    EXPECT_EQ(zed->Label5->text(), u"Creating Master Record #3"_s);
    // Zed comes with a picture of his own under the same number; the other
    // station's file is stored before this one hears that its own was.
    if (!fromMaster) {
        ASSERT_NO_FATAL_FAILURE(loadPicture(zed, otherOutside.fileDialogs, u"zed.jpg"_s, jpeg(Qt::green)));
        here->recordConfirmDelayMs = 500;
    }

    // This file waits at the server until theirs has arrived; theirs until
    // this one is stored.
    here->holdRecordUpload = [this] { return !there->recordHeld && there->recordUploads.isEmpty(); };
    there->holdRecordUpload = [this] { return here->recordUploads.isEmpty(); };
    ASSERT_NO_FATAL_FAILURE(saveBothOnceThisFileIsHeld(mine, zed));
    // The order this case is about.
    ASSERT_GE(here->recordUploads.size(), 2);
    ASSERT_GE(there->recordUploads.size(), 1);

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    const MasterTable& m = held.master.MasterREC;
    ASSERT_EQ(up.quantity(0), 2);
    EXPECT_EQ(up.value(0, 1, 1, 1), "Zed");
    EXPECT_EQ(up.value(0, 1, 1, 2), "3");
    EXPECT_EQ(up.value(0, 2, 1, 1), myFirst);
    EXPECT_EQ(up.value(0, 2, 1, 2), fromMaster ? "2" : "4");
    ASSERT_NO_FATAL_FAILURE(expectEveryRecordLinksItsPerson(held));
    EXPECT_EQ(held.master.RecordCount(), fromMaster ? 3 : 4);
    EXPECT_EQ(m.value(1, 1), "Anne");
    EXPECT_EQ(m.value(2, 1), "Bo");
    if (fromMaster)
        EXPECT_TRUE(m.value(2, 31).startsWith("A7#")) << m.value(2, 31).toStdString();
    EXPECT_EQ(mine->Label5->text(), fromMaster ? u"MRI = 2"_s : u"MRI = 4"_s);
    if (!fromMaster) {
        EXPECT_EQ(up.value(0, 2, 3, 0), "A7_02.jpg");
        EXPECT_EQ(up.value(0, 1, 3, 0), "A7_01.jpg");
        EXPECT_EQ(m.value(4, 34), "A7_02.jpg");
        EXPECT_EQ(m.value(3, 34), "A7_01.jpg");
        EXPECT_TRUE(here->messages.contains("RECIVEPICA7_02.jpg,")) << here->messages.join("|").toStdString();
        EXPECT_FALSE(here->messages.contains("RECIVEPICA7_01.jpg,")) << here->messages.join("|").toStdString();
        ASSERT_NO_FATAL_FAILURE(expectPhotosFollowTheirPersons(held, {{"Kim", jpeg(Qt::red)}, {"Zed", jpeg(Qt::green)}}));
    }
}

INSTANTIATE_TEST_SUITE_P(ThisFileStoredFirst, MirrorOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UseSelectedRecord" : "CreateNewRecord";
                         });

// A person with a photo, opened at this station (which keeps the photo as
// its local copy) and closed; the other station loads a new picture for them
// and saves. Opened again here, the editor fetches the photo anew and shows
// the new one.
class PhotoReplacedTest : public SharedServerTest {
protected:
    QString local;

    // The person with their red photo, opened here and closed again.
    void openAndCloseHere()
    {
        ASSERT_NO_FATAL_FAILURE(holdOnePerson("Kim", "Lee", "3", "A7_01.jpg"));
        files.photos["A7_01.jpg"] = jpeg(Qt::red);
        ASSERT_NO_FATAL_FAILURE(startStations(true));
        local = PhotoFile(station->client.shell.MasterRecFolder, "A7_01.jpg");
        DataEntryForm* mine = editFirstRow();
        ASSERT_TRUE(mine);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mine->GetThePicTIM.enabled() && mine->photo.pictureShown; }, 10000));
        EXPECT_TRUE(readFile(local) == jpeg(Qt::red));
        mine->Command1[2]->click();
        ASSERT_NO_FATAL_FAILURE(waitUntilSettled());
    }

    // The other station gives the person a green photo and saves.
    void replaceOnOther()
    {
        DataEntryForm* theirs = editFirstRowOn(*other);
        ASSERT_TRUE(theirs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !theirs->GetThePicTIM.enabled(); }, 10000));
        ASSERT_NO_FATAL_FAILURE(loadPicture(theirs, otherOutside.fileDialogs, u"new.jpg"_s, jpeg(Qt::green)));
        theirs->Command1[0]->click();
        expectSaved(theirs);
        EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
        ASSERT_TRUE(files.photos["A7_01.jpg"] == jpeg(Qt::green)) << there->messages.join("|").toStdString();
    }

    // Opened here again, the editor asks for the photo and shows the green one.
    void expectFetchedAnewHere()
    {
        const qsizetype asked = here->messages.count();
        DataEntryForm* mine = editFirstRow();
        ASSERT_TRUE(mine);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mine->GetThePicTIM.enabled() && mine->photo.pictureShown; }, 10000));
        EXPECT_TRUE(here->messages.mid(asked).join().contains("REQPICT")) << here->messages.join("|").toStdString();
        EXPECT_TRUE(readFile(local) == jpeg(Qt::green)) << "the editor shows the old picture";
        EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    }
};

TEST_F(PhotoReplacedTest, ElsewhereIsFetchedAgain)
{
    ASSERT_NO_FATAL_FAILURE(openAndCloseHere());
    ASSERT_NO_FATAL_FAILURE(replaceOnOther());
    ASSERT_TRUE(QTest::qWaitFor([&] { return records().list.othersNotices() > 0; }, 5000));
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled());
    expectFetchedAnewHere();
}

// The same, but this station's link ends before the other station saves, so
// no notice of that save reaches it: after it connects again, the editor
// still fetches the photo anew, as a copy fetched over an earlier link says
// nothing of what the server holds now.
TEST_F(PhotoReplacedTest, WhileAwayIsFetchedAgain)
{
    ASSERT_NO_FATAL_FAILURE(openAndCloseHere());
    client->WS1.abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connection(0).open; }, 5000));
    ASSERT_NO_FATAL_FAILURE(replaceOnOther());
    EXPECT_EQ(records().list.othersNotices(), 0);

    // Connected again, as the station first connected.
    here.emplace(this->server, 0, 2, &files);
    client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->WS1.state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 3; }));
    client->shell.IsConnected = true;
    boxes.shown.clear();
    expectFetchedAnewHere();
}

// Both stations add an unidentified person under the same placeholder
// names, each with a city of their own, and both reserve record 1; one
// station's record file is stored just before the other's, which replaces
// it. The server ends with two persons, each with their own city and master
// row: a save knows its person by what it stored, not by the names.
class SameNamesTest : public SharedServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SameNamesTest, TwoPersonsStayTwo)
{
    const bool thisFileFirst = GetParam();
    ASSERT_NO_FATAL_FAILURE(startStations(true));
    DataEntryForm* mine = addNewPersonOn(*station, u"Unknown"_s, u"Male"_s);
    ASSERT_TRUE(mine);
    DataEntryForm* theirs = addNewPersonOn(*other, u"Unknown"_s, u"Male"_s);
    ASSERT_TRUE(theirs);
    mine->Text11->setText(u"Springfield"_s);
    theirs->Text11->setText(u"Shelbyville"_s);

    // This file waits at the server until theirs has arrived; with
    // `thisFileFirst` theirs then waits until this one is stored.
    here->holdRecordUpload = [this] { return !there->recordHeld && there->recordUploads.isEmpty(); };
    if (thisFileFirst)
        there->holdRecordUpload = [this] { return here->recordUploads.isEmpty(); };
    ASSERT_NO_FATAL_FAILURE(saveBothOnceThisFileIsHeld(mine, theirs));

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    ASSERT_EQ(up.quantity(0), 2) << "the two persons became one";
    std::set<QByteArray> cities;
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(up.value(0, r, 1, 1), "Male");
        cities.insert(up.value(0, r, 2, 3));
    }
    EXPECT_EQ(cities, (std::set<QByteArray>{"Shelbyville", "Springfield"}));
    EXPECT_NE(up.value(0, 1, 1, 2), up.value(0, 2, 1, 2));
    ASSERT_NO_FATAL_FAILURE(expectEveryRecordLinksItsPerson(held));
    EXPECT_EQ(held.master.RecordCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Order, SameNamesTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ThisFileStoredFirst" : "TheirFileStoredFirst";
});

// What the other station saves while this station saves: a change that
// reaches the master file with that station's own master upload alone.
enum class TheirChange {
    PhotoLoaded,        // a first photo for Bo (master columns 33, 34, the link in 26)
    PhotoCleared,       // Bo's photo taken away (record photo cell and master column 26)
    FromMasterWithCity, // Anne added with "Use Selected Record", with a city (column 14, this event in 31)
};

struct MasterOnlyCase {
    const char* name;
    TheirChange change;
    // This station edits Bo's middle name; else it adds a new person, Kim.
    bool thisEditsBo;
    // The message of this station's save at which the other station saves;
    // none: just before this save starts.
    const char* otherSavesAt;
};

// The event holds Bo, on master row 2; the master file Anne (row 1) and Bo.
// Whenever the other station's save lands, the server's files end with both
// stations' changes, and every record links a master row naming its person.
class MasterOnlyChangeTest : public SharedServerTest, public ::testing::WithParamInterface<MasterOnlyCase> {
protected:
    QByteArray annAndBo(bool boPhoto)
    {
        MasterRecord_CLS made;
        made.RecordPath = home.filePath(u"made/"_s);
        EXPECT_TRUE(QDir().mkpath(made.RecordPath));
        MasterTable& m = made.MasterREC;
        m.set(1, 0, "1");
        m.set(1, 1, "Anne");
        m.set(1, 3, "ONeil");
        m.set(1, 31, "B2#02/01/2025");
        m.set(2, 0, "1");
        m.set(2, 1, "Bo");
        m.set(2, 3, "Ray");
        if (boPhoto)
            m.set(2, 26, "PICBoRay.jpg");
        EXPECT_EQ(made.RecordSave(), recordfile::Success);
        return readFile(made.RecordPath + u"MasterREC.rmq"_s);
    }
    static int recordOf(const RecordTable& up, const QByteArray& first)
    {
        for (int r = 1; r <= up.quantity(0).value_or(0); ++r)
            if (up.value(0, r, 1, 1) == first)
                return r;
        return 0;
    }
};

TEST_P(MasterOnlyChangeTest, BothStationsChangesReachTheServer)
{
    const MasterOnlyCase& c = GetParam();
    const bool photo = c.change == TheirChange::PhotoCleared;
    files.master = annAndBo(photo);
    ASSERT_NO_FATAL_FAILURE(holdOnePerson("Bo", "Ray", "2", photo ? "A7_01.jpg" : ""));
    if (photo) {
        ASSERT_TRUE(writeFile(work + u"/A7_01.jpg"_s, jpeg(Qt::red)));
        ASSERT_TRUE(writeFile(otherHome.filePath(u"A7_01.jpg"_s), jpeg(Qt::red)));
    }
    ASSERT_NO_FATAL_FAILURE(startStations(true));

    DataEntryForm* mine = c.thisEditsBo ? editFirstRow() : addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(mine);
    if (c.thisEditsBo)
        mine->Text1[1]->setText(u"Jo"_s);
    DataEntryForm* theirs = nullptr;
    switch (c.change) {
    case TheirChange::PhotoLoaded: {
        theirs = editFirstRowOn(*other);
        ASSERT_TRUE(theirs);
        const QString picture = otherHome.filePath(u"bo.jpg"_s);
        ASSERT_TRUE(writeFile(picture, jpeg(Qt::green)));
        otherOutside.fileDialogs.answers.push_back(picture);
        theirs->OpenPIC->click();
        ASSERT_TRUE(theirs->photo.pictureShown);
        break;
    }
    case TheirChange::PhotoCleared:
        theirs = editFirstRowOn(*other);
        ASSERT_TRUE(theirs);
        ASSERT_TRUE(theirs->photo.pictureShown);
        ASSERT_TRUE(mine->photo.pictureShown);
        theirs->Command2->click();
        break;
    case TheirChange::FromMasterWithCity:
        theirs = usePersonFromMasterOn(*other, u"ONeil"_s);
        ASSERT_TRUE(theirs);
        theirs->Text11->setText(u"Springfield"_s);
        break;
    }

    bool otherSaved = false;
    const auto otherSaves = [&] {
        theirs->Command1[0]->click();
        otherSaved = !theirs->changed();
    };
    QTimer otherStation;
    if (c.otherSavesAt)
        whenServerHas(otherStation, *here, c.otherSavesAt, otherSaves);
    else
        otherSaves();
    mine->Command1[0]->click();
    ASSERT_TRUE(otherSaved);
    expectSaved(mine);
    ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*station));
    ASSERT_NO_FATAL_FAILURE(waitUntilNothingIsAwaited(*other));
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    const MasterTable& m = held.master.MasterREC;
    ASSERT_NO_FATAL_FAILURE(expectEveryRecordLinksItsPerson(held));
    const int bo = recordOf(up, "Bo");
    ASSERT_NE(bo, 0);
    EXPECT_EQ(up.value(0, bo, 1, 2), "2");
    // Theirs.
    switch (c.change) {
    case TheirChange::PhotoLoaded:
        EXPECT_EQ(up.value(0, bo, 3, 0), "A7_01.jpg");
        EXPECT_EQ(m.value(2, 33), "YES");
        EXPECT_EQ(m.value(2, 34), "A7_01.jpg");
        EXPECT_EQ(m.value(2, 26), "PICBoRay.jpg");
        break;
    case TheirChange::PhotoCleared:
        EXPECT_EQ(up.value(0, bo, 3, 0), "");
        EXPECT_EQ(m.value(2, 26), "");
        break;
    case TheirChange::FromMasterWithCity: {
        const int anne = recordOf(up, "Anne");
        ASSERT_NE(anne, 0);
        EXPECT_EQ(up.value(0, anne, 1, 2), "1");
        EXPECT_EQ(up.value(0, anne, 2, 3), "Springfield");
        EXPECT_EQ(m.value(1, 14), "Springfield");
        EXPECT_TRUE(m.value(1, 31).startsWith("A7#")) << m.value(1, 31).toStdString();
        EXPECT_TRUE(m.value(1, 31).endsWith(",B2#02/01/2025")) << m.value(1, 31).toStdString();
        break;
    }
    }
    // Mine.
    if (c.thisEditsBo) {
        EXPECT_EQ(up.value(0, bo, 3, 7), "Jo");
        EXPECT_EQ(m.value(2, 2), "Jo");
    } else {
        EXPECT_NE(recordOf(up, "Kim"), 0);
    }
    EXPECT_EQ(held.master.RecordCount(), c.thisEditsBo ? 2 : 3);
    EXPECT_EQ(up.quantity(0), 1 + (c.thisEditsBo ? 0 : 1) + (c.change == TheirChange::FromMasterWithCity ? 1 : 0));
}

const MasterOnlyCase kMasterOnlyCases[] = {
    {"PhotoLoaded_ThisEditsThatPerson_Before", TheirChange::PhotoLoaded, true, nullptr},
    {"PhotoLoaded_ThisEditsThatPerson_DuringTheRecordStage", TheirChange::PhotoLoaded, true, "rCRCVAL"},
    {"PhotoLoaded_ThisEditsThatPerson_BetweenTheStages", TheirChange::PhotoLoaded, true, "EREC"},
    {"PhotoLoaded_ThisEditsThatPerson_DuringTheMasterStage", TheirChange::PhotoLoaded, true, "RECIVEMRF"},
    {"PhotoLoaded_ThisAddsAnother_Before", TheirChange::PhotoLoaded, false, nullptr},
    {"PhotoLoaded_ThisAddsAnother_DuringTheRecordStage", TheirChange::PhotoLoaded, false, "rCRCVAL"},
    {"PhotoLoaded_ThisAddsAnother_BetweenTheStages", TheirChange::PhotoLoaded, false, "EREC"},
    {"PhotoLoaded_ThisAddsAnother_DuringTheMasterStage", TheirChange::PhotoLoaded, false, "RECIVEMRF"},
    {"PhotoCleared_ThisEditsThatPerson_Before", TheirChange::PhotoCleared, true, nullptr},
    {"PhotoCleared_ThisEditsThatPerson_DuringTheRecordStage", TheirChange::PhotoCleared, true, "rCRCVAL"},
    {"PhotoCleared_ThisEditsThatPerson_BetweenTheStages", TheirChange::PhotoCleared, true, "EREC"},
    {"PhotoCleared_ThisEditsThatPerson_DuringTheMasterStage", TheirChange::PhotoCleared, true, "RECIVEMRF"},
    {"FromMasterWithCity_ThisAddsAnother_Before", TheirChange::FromMasterWithCity, false, nullptr},
    {"FromMasterWithCity_ThisAddsAnother_DuringTheRecordStage", TheirChange::FromMasterWithCity, false, "rCRCVAL"},
    {"FromMasterWithCity_ThisAddsAnother_BetweenTheStages", TheirChange::FromMasterWithCity, false, "EREC"},
    {"FromMasterWithCity_ThisAddsAnother_DuringTheMasterStage", TheirChange::FromMasterWithCity, false, "RECIVEMRF"},
};

INSTANTIATE_TEST_SUITE_P(OtherSave, MasterOnlyChangeTest, ::testing::ValuesIn(kMasterOnlyCases),
                         [](const ::testing::TestParamInfo<MasterOnlyCase>& info) { return info.param.name; });

// This station adds Kim. Once its master file is made (its record stored),
// the other station saves an edit of Anne, a person the master file already
// holds (city, middle name, and this event listed on her row); during this
// station's master upload a third station saves a new person with a photo.
// The server's master file ends with all three: Anne's row as the other
// station left it, and the third station's person with the master photo
// link to the photo it sent.
TEST_F(SharedServerTest, MasterStageKeepsWhatOthersSavedMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(holdOnePerson("Anne", "ONeil", "1"));
    ASSERT_NO_FATAL_FAILURE(startStations(true));

    StationRecorders thirdOutside;
    QTemporaryDir thirdHome;
    std::unique_ptr<Station> third;
    ASSERT_NO_FATAL_FAILURE(connectOtherStation(thirdOutside, thirdHome, third, 3));
    third->logs.FileListReqTim.setInterval(3600 * 1000);
    third->protocol.dispatcher.WS1_DataArrival(bulkTransfer(files.record, "REC"));
    std::optional<SaveServer> thirdServer(std::in_place, this->server, server.connection(2).received.size(), 2, &files);
    const auto closeThird = qScopeGuard([&] {
        if (DataEntryForm* w = editorOf(*third))
            w->unload();
        third->logs.FileListReqTim.setEnabled(false);
        thirdServer.reset();
        third.reset();
    });

    DataEntryForm* anne = editFirstRowOn(*other);
    ASSERT_TRUE(anne);
    anne->Text11->setText(u"Springfield"_s);
    anne->Text1[1]->setText(u"Jo"_s);
    DataEntryForm* kim = addNewPersonOn(*station, u"Lee"_s, u"Kim"_s);
    ASSERT_TRUE(kim);
    DataEntryForm* zed = addNewPersonOn(*third, u"Fox"_s, u"Zed"_s);
    ASSERT_TRUE(zed);
    const QString picture = thirdHome.filePath(u"zed.jpg"_s);
    ASSERT_TRUE(writeFile(picture, jpeg(Qt::green)));
    thirdOutside.fileDialogs.answers.push_back(picture);
    zed->OpenPIC->click();

    QTimer otherStation;
    QTimer thirdStation;
    bool otherSaved = false;
    bool thirdSaved = false;
    whenServerHas(otherStation, *here, "CRCVAL", [&] {
        anne->Command1[0]->click();
        otherSaved = !anne->changed();
    });
    whenServerHas(thirdStation, *here, "RECIVEMRF", [&] {
        zed->Command1[0]->click();
        thirdSaved = !zed->changed();
    });
    kim->Command1[0]->click();
    ASSERT_TRUE(otherSaved);
    ASSERT_TRUE(thirdSaved);
    expectSaved(kim);
    EXPECT_TRUE(boxes.shown.empty()) << lastBox().toStdString();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.back().text.toStdString();
    EXPECT_TRUE(thirdOutside.boxes.shown.empty()) << thirdOutside.boxes.shown.back().text.toStdString();
    EXPECT_FALSE(thirdServer->photo.isEmpty());

    UploadedFiles held(home.path());
    ASSERT_NO_FATAL_FAILURE(readHeld(held));
    const RecordTable& up = held.records.RecordDATA;
    const MasterTable& m = held.master.MasterREC;
    ASSERT_EQ(up.quantity(0), 3);
    std::map<QByteArray, int> at;
    for (int r = 1; r <= 3; ++r)
        at[up.value(0, r, 1, 1)] = r;
    ASSERT_EQ(at.size(), 3u);
    // Anne as the other station saved her.
    EXPECT_EQ(up.value(0, at["Anne"], 1, 2), "1");
    EXPECT_EQ(m.value(1, 1), "Anne");
    EXPECT_EQ(m.value(1, 2), "Jo");
    EXPECT_EQ(m.value(1, 14), "Springfield");
    EXPECT_TRUE(m.value(1, 31).startsWith("A7#")) << m.value(1, 31).toStdString();
    EXPECT_TRUE(m.value(1, 31).endsWith(",B2#02/01/2025")) << m.value(1, 31).toStdString();
    EXPECT_EQ(m.value(1, 26), "PICAnneONeil03151980.jpg");
    // Kim and Zed on rows of their own; Zed's with the photo link.
    const int kimRow = up.value(0, at["Kim"], 1, 2).toInt();
    const int zedRow = up.value(0, at["Zed"], 1, 2).toInt();
    EXPECT_EQ(m.value(kimRow, 1), "Kim");
    EXPECT_EQ(m.value(zedRow, 1), "Zed");
    EXPECT_NE(kimRow, zedRow);
    EXPECT_EQ(held.master.RecordCount(), 4);
    const QByteArray zedPhoto = up.value(0, at["Zed"], 3, 0);
    EXPECT_FALSE(zedPhoto.isEmpty());
    EXPECT_EQ(up.value(0, at["Zed"], 3, 8), "TRUE");
    EXPECT_EQ(m.value(zedRow, 33), "YES");
    EXPECT_EQ(m.value(zedRow, 34), zedPhoto);
}

} // namespace
