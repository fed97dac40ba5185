// A record save's uploads through the composed station, with a server slow to
// answer each upload's announcement while the editor's keep-alive and a
// user's message fall due: every upload reaches the server as one unit, its
// own bytes from its first word to its end, and the save completes.
#include "records/RecordsStationFixture.h"

#include "fakeserver/SimpleUploadFrame.h"
#include "platform/Cp1252.h"
#include "protocol/SendFile.h"
#include "records/DataEntryForm.h"
#include "records/RecordsLock.h"
#include "views/RichTextBox.h"

#include <QPushButton>
#include <QRegularExpression>

#include <array>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView kUserMessage = "ADCOMMPerimeter is set";

// The server's side of a save, read from the whole stream the station sends.
// It answers every step, each upload's announcement only after `answerMs`,
// and tells the test of the announcement first.
class SlowAnnouncements {
public:
    // Hooks the server's received callback so each arrival re-reads connection 0's whole buffer
    // from where the last parse stopped. The destructor clears the hook so a later arrival cannot
    // call into a destroyed object.
    explicit SlowAnnouncements(FakeServer& server)
        : server_(server)
    {
        server_.received = [this](int) { parse(); };
    }
    ~SlowAnnouncements() { server_.received = nullptr; }

    // Delay in milliseconds before each upload's acknowledgement. The station has that long to let
    // other sends fall due mid-upload.
    int answerMs = 400;
    // Called on each announcement, before the delayed answer is scheduled. The test uses it to
    // fire the keep-alive and send a message while the upload waits.
    std::function<void()> announced;
    // Bytes gathered from the framed photo and master uploads. master is cleared at each
    // RECIVEMRF, while photo only grows.
    QByteArray photo, master;

private:
    // Lines reads keywords. Blocks expects a 4096-byte chunk, a length header or an end keyword.
    // Rest expects the short last chunk whose length the header gave.
    enum class Mode { Lines, Blocks, Rest };

    void reply(const QByteArray& message) { server_.sendNow(0, message); }
    // Answers after answerMs, but drops the reply if connection 0 has closed meanwhile. The timer
    // is parented to the server, so it cannot outlive it.
    void later(const QByteArray& message)
    {
        QTimer::singleShot(answerMs, &server_, [this, message] {
            if (server_.connection(0).open)
                reply(message);
        });
    }
    void announce()
    {
        if (announced)
            announced();
    }

    // Consumes the stream from at_ onward one unit per pass, choosing the handler by mode. A
    // handler returns 0 while its unit is incomplete. Parsing then stops with at_ unchanged and
    // resumes on the next arrival.
    void parse()
    {
        const QByteArray& all = server_.connection(0).received;
        for (;;) {
            const QByteArray rest = all.mid(at_);
            if (rest.isEmpty())
                return;
            const qsizetype used = mode_ == Mode::Lines ? line(rest) : mode_ == Mode::Blocks ? block(rest) : tail(rest);
            if (used == 0)
                return;
            at_ += used;
        }
    }

    qsizetype line(const QByteArray& rest)
    {
        // Keywords accepted without an answer and consumed by their length alone. The user message
        // is among them so that messages sent mid-save are skipped wherever they fall between
        // units.
        static constexpr std::array<QByteArrayView, 8> kPassedOver{
            "NOEDIT", "NEWAREEDITING", "OKEDIT", "YESEDIT", "QuickCheck", "NOTEDIT", "UPDATEREQLPOL", kUserMessage};
        for (const QByteArrayView word : kPassedOver)
            if (rest.startsWith(word))
                return word.size();
        if (rest.startsWith("REQLUD") || rest.startsWith("REQREC"))
            return rest.size() < 9 ? 0 : 9;
        if (rest.startsWith("CONFIRMSTAT")) {
            reply("ComGud");
            return 11;
        }
        // Fixed-length units: 18 bytes are passed over silently, and 17 bytes are answered with
        // GiddyUp.
        if (rest.startsWith("rCRCVAL"))
            return rest.size() < 18 ? 0 : 18;
        if (rest.startsWith("CRCVAL")) {
            if (rest.size() < 17)
                return 0;
            reply("GiddyUp");
            return 17;
        }
        if (rest.startsWith("SDAT")) {
            if (rest.size() < 6)
                return 0;
            // sdatSeen_ makes the announcement fire once per upload, although SDAT is re-examined
            // on each arrival until its whole frame is in. It is reset once the frame is complete.
            if (!sdatSeen_) {
                sdatSeen_ = true;
                announce();
            }
            const SimpleUploadFrame upload = simpleUploadFrameAt(rest);
            // A zero size is treated as an incomplete frame, so the parser waits for more bytes.
            if (upload.size == 0)
                return 0;
            sdatSeen_ = false;
            later("GotFILE");
            return upload.size;
        }
        if (rest.startsWith("RECIVEPIC")) {
            // The announcement runs through the first comma. RECIVEPICA7_01.jpg, has its comma at
            // index 18, so 19 bytes are consumed.
            const qsizetype comma = rest.indexOf(',');
            if (comma < 0)
                return 0;
            body_ = &photo;
            announce();
            later("Msg_Rec");
            return comma + 1;
        }
        if (rest.startsWith("RECIVEMRF")) {
            body_ = &master;
            master.clear();
            announce();
            later("Msg_Rec");
            return 9;
        }
        // The framing start switches to Blocks and is answered at once, not after answerMs.
        if (rest.startsWith("4096QB")) {
            mode_ = Mode::Blocks;
            reply("Msg_Rec");
            return 6;
        }
        // Anything unrecognised fails the test and consumes the rest of the buffer, so parsing
        // cannot loop on it.
        ADD_FAILURE() << "the server cannot read " << printable(rest.left(40)).toStdString();
        return rest.size();
    }

    qsizetype block(const QByteArray& rest)
    {
        // An end keyword returns to Lines. After the master's end, MRFSaved follows 30 ms after
        // Msg_Rec.
        if (rest.startsWith("ENDPIC") || rest.startsWith("ENDMRF")) {
            mode_ = Mode::Lines;
            reply("Msg_Rec");
            if (body_ == &master)
                QTimer::singleShot(30, &server_, [this] { reply("MRFSaved"); });
            return 6;
        }
        // Four digits and QB, such as 0123QB, announce a last chunk of 123 bytes. With fewer than
        // six bytes present, the check falls through to the wait below.
        if (rest.size() >= 6 && QRegularExpression(u"^[0-9]{4}QB"_s).match(QString::fromLatin1(rest.left(6))).hasMatch()) {
            tailLength_ = rest.left(4).toInt();
            mode_ = Mode::Rest;
            reply("Msg_Rec");
            return 6;
        }
        if (rest.size() < 4096)
            return 0;
        *body_ += rest.left(4096);
        reply("Msg_Rec4096");
        return 4096;
    }

    qsizetype tail(const QByteArray& rest)
    {
        if (rest.size() < tailLength_)
            return 0;
        *body_ += rest.left(tailLength_);
        mode_ = Mode::Blocks;
        reply("Msg_Rec4096");
        return tailLength_;
    }

    FakeServer& server_;
    qsizetype at_ = 0;
    Mode mode_ = Mode::Lines;
    qsizetype tailLength_ = 0;
    QByteArray* body_ = nullptr;
    bool sdatSeen_ = false;
};

// A framed upload on the wire, from its announcement to its end keyword.
QByteArray framedUpload(const QByteArray& announcement, const QByteArray& file, const QByteArray& endType)
{
    // Builds the framing that block() reads: whole 4096-byte chunks, then the remainder behind its
    // zero-padded four-digit length and QB. A 5000-byte file gives 4096QB, 4096 bytes, 0904QB, 904
    // bytes, then ENDPIC.
    QByteArray bytes = announcement + "4096QB";
    qsizetype at = 0;
    for (; file.size() - at >= 4096; at += 4096)
        bytes += file.mid(at, 4096);
    if (at < file.size())
        bytes += QByteArray::number(file.size() - at).rightJustified(4, '0') + "QB" + file.mid(at);
    return bytes + "END" + endType;
}

class RecordSaveUploadUnit : public RecordsStationFixture {};

TEST_F(RecordSaveUploadUnit, EachUploadIsOneUnitWhateverFallsDueMeanwhile)
{
    // Constructed before any traffic so every byte the station sends passes through its parser.
    SlowAnnouncements save(server);
    // A new person with a picture: the record file, the photo and the master
    // record go up.
    loadRecords(recordFile({}));
    fromServer(bulkTransfer(masterFile({{"ONeil", "Anne"}}), "MRF"));
    RecordHandOver& h = records().handOver;
    records().IncidentRecs.RecordDATA.reg(1) = "1";
    h.SelectedRecTyp = 0;
    h.SelectedRecNum = 1;
    h.NewRecord = true;
    h.MRI = 2;
    h.NewFirstName = "Kim";
    h.NewLastName = "Lee";
    h.EditLockHeld = true;
    start();
    station->views.EnableCTLS();
    DataEntryForm* w = openEditor();
    ASSERT_TRUE(w);
    const QByteArray picture = jpegPicture(60, 40, Qt::green);
    const QString chosen = home.filePath(u"chosen.jpg"_s);
    ASSERT_TRUE(writeFile(chosen, picture));
    // The stubbed file dialog returns the picture written above when OpenPIC asks for a file.
    outside.fileDialogs.answers.push_back(chosen);
    w->OpenPIC->click();
    ASSERT_TRUE(w->photo.NewPicLoaded);
    // At each announcement the keep-alive ticks and the user sends a message.
    int announcements = 0;
    // Runs inside the server's parse, so the keep-alive and the message are raised while the
    // upload still waits for its delayed answer.
    save.announced = [&] {
        ++announcements;
        Q_EMIT records().lock.UnLockTIM.fired();
        // The box receives only the text after kUserMessage's first six bytes. The wait below
        // counts the full kUserMessage on the wire, so those six bytes must be added back when it
        // is sent.
        centre().RTBC2->setText(cp1252::decode(kUserMessage.sliced(6).toByteArray()));
        centre().Command10->click();
        EXPECT_TRUE(centre().RTBC2->text().isEmpty()) << "the message is accepted";
    };

    // The checks right after the click expect the save to have finished once the click returns.
    w->Command1[0]->click();

    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString() << ": "
                                     << boxes.shown.front().text.toStdString();
    EXPECT_FALSE(w->saving());
    EXPECT_FALSE(w->changed());
    // One announcement each for the record file, the photo and the master record.
    EXPECT_EQ(announcements, 3);
    EXPECT_EQ(save.photo, picture);
    const QByteArray localMaster = readFile(records().MR.RecordPath + u"MasterREC.rmq"_s);
    EXPECT_EQ(save.master, localMaster);
    // Messages may go out after the save ends, so this waits up to 10 s for all three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent().count(kUserMessage) == 3; }, 10000)) << "none is lost";

    const QByteArray all = sent();
    const QByteArray localRecords = readFile(records().IncidentRecs.RecordPath);
    const QList<QByteArray> units{
        SimpleUpload::SdatHeader(localRecords.size()) + localRecords + "EREC",
        framedUpload("RECIVEPICA7_01.jpg,", picture, "PIC"),
        framedUpload("RECIVEMRF", localMaster, "MRF"),
    };
    for (const QByteArray& unit : units) {
        // Each unit is located by its first nine bytes, then must match byte for byte over its
        // whole length.
        const qsizetype from = all.indexOf(unit.left(9));
        ASSERT_GE(from, 0) << printable(unit.left(20)).toStdString();
        EXPECT_EQ(printable(all.mid(from, unit.size())), printable(unit)) << "nothing but the upload's own bytes";
        // What fell due meanwhile follows the unit's end.
        EXPECT_GT(all.indexOf(kUserMessage, from), from + unit.size() - 1);
    }
}

} // namespace
