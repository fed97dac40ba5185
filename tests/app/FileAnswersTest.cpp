#include "team/AttachmentFixture.h"

#include "audio/RecordingsList.h"
#include "audio/RecordingPlayer.h"
#include "records/MasterPhotoFetch.h"
#include "records/RecordPhotos.h"
#include "shell/TimerHost.h"
#include "views/BulkContents.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <algorithm>

#include <map>
#include <tuple>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The files the server sends by request, each answer bare bytes that only
// the order of requests names.
enum class Kind { IntelFile, Attachment, MasterPhoto, Recording };

// What happens between the first request and the next.
enum class Trouble {
    // The first file's transfer pauses past the stall watchdog, then its
    // rest arrives.
    StallsThenEnds,
    // A transfer longer than a request's limit arrives before the first file.
    BehindALongTransfer,
    // The first file comes after the second request went out (its waiter
    // has given up by then).
    ArrivesAfterTheNextRequest,
    // The first file never comes.
    NeverAnswered,
    // The first file's transfer stalls and its rest never comes; the next
    // file's whole transfer follows.
    StallsThenTheNextTransfer,
    // The first file's transfer stalls; its rest comes later in one write
    // with the next file's whole transfer.
    StallsThenItsTailJoinedWithTheNext,
    // The first file begins after its request's limit, no other request of
    // its kind asked meanwhile.
    AnsweredAfterTheLimit,
};

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::IntelFile: return "IntelFile";
    case Kind::Attachment: return "Attachment";
    case Kind::MasterPhoto: return "MasterPhoto";
    case Kind::Recording: return "Recording";
    }
    return "";
}

const char* troubleName(Trouble trouble)
{
    switch (trouble) {
    case Trouble::StallsThenEnds: return "StallsThenEnds";
    case Trouble::BehindALongTransfer: return "BehindALongTransfer";
    case Trouble::ArrivesAfterTheNextRequest: return "ArrivesAfterTheNextRequest";
    case Trouble::NeverAnswered: return "NeverAnswered";
    case Trouble::StallsThenTheNextTransfer: return "StallsThenTheNextTransfer";
    case Trouble::StallsThenItsTailJoinedWithTheNext: return "StallsThenItsTailJoinedWithTheNext";
    case Trouble::AnsweredAfterTheLimit: return "AnsweredAfterTheLimit";
    }
    return "";
}

// How long after its request an answer may begin, for every kind in these
// tests: long enough for the fake server's answer on a busy machine.
constexpr auto kLimit = 2000ms;

const QByteArray kFirstBytes = binary(3000, 11);
const QByteArray kSecondBytes = binary(2000, 29);

class FileAnswers : public AttachmentFixture, public ::testing::WithParamInterface<std::tuple<Kind, Trouble>> {
protected:
    Kind kind() const { return std::get<0>(GetParam()); }
    Trouble trouble() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        AttachmentFixture::SetUp();
        ShellState& s = client->shell;
        s.MasterRecFolder = s.AppDataPath + u'/';
        BulkContentsFlags& f = station->bulkContents.flags;
        for (auto* requests : {&f.attachmentRequests, &f.recordingRequests})
            requests->setLimit(kLimit);
        f.masterPhotoRequests.setLimit(kLimit);
        station->protocol.state.intelFiles.setLimit(kLimit);
        // The recordings' decoder is missing: the arrival's wait ends soon.
        client->TF().mp3SafetyTimer.setInterval(300);
        station->recordings.player.decoderName = u"qevtest-no-decoder"_s;
    }

    // The two files of the kind, by the name each is asked for under.
    QByteArray name(int which) const
    {
        switch (kind()) {
        case Kind::IntelFile: return which == 1 ? "a.png" : "b.png";
        case Kind::Attachment: return which == 1 ? "ATCH-1.pdf" : "ATCH-2.pdf";
        case Kind::MasterPhoto: return which == 1 ? "C1_TMP5.jpg" : "C1_TMP7.jpg";
        case Kind::Recording: return which == 1 ? "A.mp3" : "B.mp3";
        }
        return {};
    }
    QString file(int which) const
    {
        const QString stored = QString::fromLatin1(name(which));
        switch (kind()) {
        case Kind::IntelFile: return client->shell.IntelUploadPath + u'/' + stored;
        case Kind::MasterPhoto: return PhotoFile(client->shell.MasterRecFolder, name(which));
        default: return workFile(stored);
        }
    }
    QByteArray code() const
    {
        static const char* const codes[] = {"IUP", "ATH", "MPF", "MP3"};
        return codes[int(kind())];
    }
    static int masterRow(int which) { return which == 1 ? 5 : 7; }

    // The server's side of a request: for an intel file the announcement
    // that makes the station ask, then the request itself.
    void serverAsked(Script& script, int which, int withinMs = Script::defaultWithinMs)
    {
        switch (kind()) {
        case Kind::IntelFile:
            script.send("NewIUF@" + name(which)).awaitMatch(u"GETINUPFILE@%1@"_s.arg(which == 1 ? u"a\\.png" : u"b\\.png"));
            break;
        case Kind::Attachment:
            script.awaitMatch(u"REQATT[0-9A-F]{3}ATCH-%1\\.pdf"_s.arg(which), withinMs);
            break;
        case Kind::MasterPhoto:
            script.awaitMatch(u"REQMPF06PHOTO%1[0-9A-F]{3}"_s.arg(masterRow(which)), withinMs);
            break;
        case Kind::Recording:
            script.awaitMatch(u"REQMP3[0-9A-F]{3}000%1"_s.arg(which), withinMs);
            break;
        }
    }

    // The station's side: a user asks for the file. The attachment and the
    // master photo wait for it, up to `waitMs`; an intel file is asked for
    // by the server's announcement alone.
    void ask(int which, int waitMs)
    {
        switch (kind()) {
        case Kind::IntelFile:
            break;
        case Kind::Attachment:
            attachments().fetchWaitMs = waitMs;
            attachments().openAttachment(QString::fromLatin1(name(which)));
            break;
        case Kind::MasterPhoto: {
            // The window's safety timer: its tick only stops it.
            VbTimer safety{waitMs};
            safety.setEnabled(false);
            QObject::connect(&safety, &VbTimer::fired, [&safety] { safety.setEnabled(false); });
            const QByteArray photo = "PHOTO" + QByteArray::number(masterRow(which)) + ".jpg";
            fetched[which] = FetchMasterPhoto(photo, masterRow(which), StemLength::TwoDigits, station->protocol,
                                              station->bulkContents.flags, client->shell, safety, [] { return false; });
            break;
        }
        case Kind::Recording: {
            // "ReAcquire MP3" on the row: it asks even while another
            // recording is on its way.
            QTreeWidget* LV = station->views.right.LV;
            LV->setCurrentItem(LV->topLevelItem(which - 1));
            station->recordings.list.mnuReGetMP3_Click();
            break;
        }
        }
    }

    // Every file under the test's folders holds what its name says: the
    // first and second file under their own names (or, where `first` is
    // false, the first nowhere), and no other file holds either's bytes.
    void expectStored(bool first)
    {
        const std::map<QString, QByteArray> expected{{file(1), first ? kFirstBytes : QByteArray()},
                                                     {file(2), kSecondBytes}};
        for (const auto& [path, bytes] : expected) {
            SCOPED_TRACE(path.toStdString());
            if (bytes.isEmpty())
                EXPECT_FALSE(QFileInfo::exists(path));
            else
                EXPECT_EQ(readFile(path), bytes);
        }
        QDirIterator all(folders.path(), QDir::Files, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            if (expected.contains(path))
                continue;
            const QByteArray bytes = readFile(path);
            EXPECT_NE(bytes, kFirstBytes) << path.toStdString();
            EXPECT_NE(bytes, kSecondBytes) << path.toStdString();
        }
    }

    // No request of the kind is still open.
    bool noneOpen() const
    {
        const BulkContentsFlags& f = station->bulkContents.flags;
        switch (kind()) {
        case Kind::IntelFile: return station->protocol.state.intelFiles.empty();
        case Kind::Attachment: return f.attachmentRequests.empty();
        case Kind::MasterPhoto: return f.masterPhotoRequests.empty();
        case Kind::Recording: return f.recordingRequests.empty();
        }
        return true;
    }

    std::map<int, QString> fetched;
};

// Whatever happens to the first answer on its way, each file is stored under
// its own name or not at all, and the next request gets its own file.
TEST_P(FileAnswers, EachFileIsStoredUnderItsOwnRequestOrNowhere)
{
    if (kind() == Kind::Recording) {
        ASSERT_TRUE(QDir().mkpath(client->shell.AppDataPath));
        QFile list(workFile(u"FL.Tmp"_s));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("x,y,2\r\nA.mp3,0:01\r\nB.mp3,0:02\r\n");
        list.close();
        station->recordings.list.LVmp3TIM_Timer();
    }
    BulkReceiver& receiver = station->protocol.receiver;
    const QByteArray first = bulkTransfer(kFirstBytes, code());
    const QByteArray second = bulkTransfer(kSecondBytes, code());
    Script& script = server.script();
    // The first waiter's time, and whether the first file is stored.
    int firstWaitMs = 20000;
    bool firstStored = true;
    switch (trouble()) {
    case Trouble::StallsThenEnds:
        receiver.SensingTIM.setInterval(300);
        serverAsked(script, 1);
        script.send(first.first(1000)).pause(1500).send(first.sliced(1000));
        serverAsked(script, 2);
        script.send(second);
        firstStored = false;
        break;
    case Trouble::BehindALongTransfer: {
        // The other transfer arrives for longer than the limit, a piece at a
        // time, never pausing long enough for the stall watchdog.
        receiver.SensingTIM.setInterval(5000);
        serverAsked(script, 1);
        const QList<QByteArray> pieces = splitEvery(bulkTransfer(binary(1500, 5), "TXD"), 100);
        for (const QByteArray& piece : pieces)
            script.send(piece).pause(200);
        ASSERT_GT(pieces.size() * 200ms, kLimit);
        script.send(first);
        serverAsked(script, 2);
        script.send(second);
        break;
    }
    case Trouble::ArrivesAfterTheNextRequest:
        firstWaitMs = 300;
        serverAsked(script, 1);
        serverAsked(script, 2);
        script.send(first).send(second);
        // A master photo is only shown by the wait that asked for it.
        firstStored = kind() != Kind::MasterPhoto;
        break;
    case Trouble::NeverAnswered:
        firstWaitMs = 300;
        serverAsked(script, 1);
        if (kind() == Kind::IntelFile)
            script.pause(int((kLimit + 1000ms).count()));
        serverAsked(script, 2, 20000);
        script.send(second);
        firstStored = false;
        break;
    case Trouble::StallsThenTheNextTransfer:
        receiver.SensingTIM.setInterval(300);
        serverAsked(script, 1);
        script.send(first.first(1000)).pause(1500);
        serverAsked(script, 2);
        script.send(second);
        firstStored = false;
        break;
    case Trouble::StallsThenItsTailJoinedWithTheNext:
        receiver.SensingTIM.setInterval(300);
        serverAsked(script, 1);
        script.send(first.first(1000)).pause(1500);
        serverAsked(script, 2);
        script.send(first.sliced(1000) + second);
        firstStored = false;
        break;
    case Trouble::AnsweredAfterTheLimit:
        firstWaitMs = 300;
        serverAsked(script, 1);
        script.pause(int((kLimit + 1000ms).count())).send(first);
        serverAsked(script, 2, 20000);
        script.send(second);
        // A master photo is only shown by the wait that asked for it.
        firstStored = kind() != Kind::MasterPhoto;
        break;
    }
    joinAt(4);

    ask(1, firstWaitMs);
    if (trouble() == Trouble::NeverAnswered)
        QTest::qWait(int((kLimit + 1000ms).count()));
    // The next request only once the late answer has come.
    if (trouble() == Trouble::AnsweredAfterTheLimit)
        ASSERT_TRUE(QTest::qWaitFor([&] { return noneOpen(); }, 20000));
    ask(2, 20000);

    ASSERT_TRUE(server.waitFinished(30000)) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(file(2)) == kSecondBytes; }, 10000));
    if (firstStored)
        ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(file(1)) == kFirstBytes; }, 10000));
    expectStored(firstStored);
    if (kind() == Kind::MasterPhoto)
        EXPECT_EQ(fetched[2], file(2)) << "the second wait got its own photo";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, FileAnswers,
    ::testing::Combine(::testing::Values(Kind::IntelFile, Kind::Attachment, Kind::MasterPhoto, Kind::Recording),
                       ::testing::Values(Trouble::StallsThenEnds, Trouble::BehindALongTransfer,
                                         Trouble::ArrivesAfterTheNextRequest, Trouble::NeverAnswered,
                                         Trouble::StallsThenTheNextTransfer,
                                         Trouble::StallsThenItsTailJoinedWithTheNext,
                                         Trouble::AnsweredAfterTheLimit)),
    [](const ::testing::TestParamInfo<std::tuple<Kind, Trouble>>& info) {
        return std::string(kindName(std::get<0>(info.param))) + "_" + troubleName(std::get<1>(info.param));
    });

} // namespace

namespace {

class FileAnswersOnALink : public AttachmentFixture {};

// A link that has ended answers nothing more: a fetch that waits on it stops
// at once, and no request of any kind stays open for a later answer to take.
TEST_F(FileAnswersOnALink, ALinkThatEndsTakesItsRequestsWithIt)
{
    // The fetch is asked for only once the test has seen the intel file
    // listed, which it waits up to 10 s for.
    server.script()
        .send("NewIUF@a.png")
        .awaitMatch(u"GETINUPFILE@a\\.png@"_s)
        .awaitMatch(u"REQATT[0-9A-F]{3}ATCH-1\\.pdf"_s, 30000)
        .close();
    joinAt(4);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !station->protocol.state.intelFiles.empty(); }, 10000));
    attachments().fetchWaitMs = 600000;
    QElapsedTimer waited;
    waited.start();
    attachments().openAttachment(u"ATCH-1.pdf"_s);
    EXPECT_LT(waited.elapsed(), 300000) << "the wait ended with the link, not on its own time";
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_TRUE(std::ranges::any_of(boxes.shown, [](const BoxRequest& b) { return b.title == u"Data Error"_s; }));
    EXPECT_TRUE(station->bulkContents.flags.attachmentRequests.empty());
    EXPECT_TRUE(station->protocol.state.intelFiles.empty());
}

} // namespace
