// Two stations, built as main() builds them, adding attachments to one event
// at the same time through one server that keeps the list and the files.
#include "AttachmentFixture.h"

#include "fakeserver/SimpleUploadFrame.h"
#include "team/AttachmentList.h"

#include <map>
#include <set>
#include <utility>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The server's side of the attachments for every connection: the list it
// holds answers "REQLAT"; a framed upload ("CRCVAL", "RECIVEATT" name, its
// blocks, "ENDATT") stores the file under its name and is confirmed with
// "AttachmentSaved"; a list upload ("LST") replaces the list and every
// station is told with "AttachmentUpdate".
class AttachmentServer {
public:
    explicit AttachmentServer(FakeServer& server) : server_(server)
    {
        server_.received = [this](int c) { parse(c); };
    }
    ~AttachmentServer() { server_.received = nullptr; }

    QByteArray list = " 0 \r\n";
    std::map<QByteArray, QByteArray> files;
    // Files whose body arrives corrupt: answered "BADCRC" and not stored.
    std::set<QByteArray> corrupt;
    int listUploads = 0;
    // Called with each message a connection sends, once it was answered.
    std::function<void(int connection, const QByteArray& message)> heard;
    // While this says so, a list that arrived whole on a connection is not
    // stored yet: it and what the connection sent after it wait.
    std::function<bool(int connection)> holdList;
    // The bodies given up with "ENDKIL" at a block's edge, as the server
    // had counted them: nothing of them is stored.
    std::vector<QByteArray> killedBodies;
    // From this many bytes of a body on, the server answers no more.
    qsizetype silentFrom = -1;

private:
    enum class Mode { Lines, Blocks, Rest };
    struct Link {
        qsizetype at = 0;
        Mode mode = Mode::Lines;
        QByteArray name;
        QByteArray body;
        qsizetype restLength = 0;
    };

    void reply(int c, const QByteArray& message) { server_.sendNow(c, message); }
    bool silent(const Link& link) const { return silentFrom >= 0 && link.body.size() >= silentFrom; }

    void parse(int c)
    {
        Link& link = links_[c];
        const QByteArray& all = server_.connection(c).received;
        for (;;) {
            const QByteArray rest = all.mid(link.at);
            if (rest.isEmpty())
                return;
            QByteArray message;
            const qsizetype used = take(c, link, rest, message);
            if (used == 0)
                return;
            link.at += used;
            if (heard && !message.isEmpty())
                heard(c, message);
        }
    }

    qsizetype take(int c, Link& link, const QByteArray& rest, QByteArray& message)
    {
        if (link.mode == Mode::Rest) {
            if (rest.size() < link.restLength)
                return 0;
            link.body += rest.left(link.restLength);
            link.mode = Mode::Blocks;
            message = "REST";
            if (!silent(link))
                reply(c, "Msg_Rec4096");
            return link.restLength;
        }
        if (link.mode == Mode::Blocks) {
            if (rest.startsWith("ENDATT")) {
                message = "ENDATT";
                link.mode = Mode::Lines;
                reply(c, "Msg_Rec");
                if (corrupt.erase(link.name) != 0) {
                    reply(c, "BADCRC0A 0B 0C 0D");
                    return 6;
                }
                files[link.name] = link.body;
                // A message of its own, as the server writes it a moment later.
                QTimer::singleShot(50, &server_, [this, c] {
                    if (server_.connection(c).open)
                        reply(c, "AttachmentSaved");
                });
                return 6;
            }
            if (rest.startsWith("ENDKIL")) {
                // The station gives its upload up where the next block would
                // start: the partial file is dropped.
                message = "ENDKIL";
                killedBodies.push_back(std::exchange(link.body, {}));
                link.mode = Mode::Lines;
                return 6;
            }
            if (rest.size() >= 6 && rest.mid(4, 2) == "QB") {
                link.restLength = rest.left(4).toInt();
                link.mode = Mode::Rest;
                message = rest.left(6);
                reply(c, "Msg_Rec");
                return 6;
            }
            if (rest.size() < 4096)
                return 0;
            link.body += rest.left(4096);
            message = "BLOCK";
            if (!silent(link))
                reply(c, "Msg_Rec4096");
            return 4096;
        }
        if (rest.startsWith("REQLAT")) {
            if (rest.size() < 9)
                return 0;
            message = "REQLAT";
            reply(c, bulkTransfer(list, "LST"));
            return 9;
        }
        if (rest.startsWith("CRCVAL")) {
            // The CRC text runs to the announcement that follows its answer.
            const qsizetype next = rest.indexOf("RECIVEATT");
            message = "CRCVAL";
            reply(c, "GiddyUp");
            return next < 0 ? rest.size() : next;
        }
        if (rest.startsWith("RECIVEATT")) {
            const qsizetype comma = rest.indexOf(',');
            if (comma < 0)
                return 0;
            message = rest.left(comma + 1);
            link.name = rest.mid(9, comma - 9);
            link.body.clear();
            reply(c, "Msg_Rec");
            return comma + 1;
        }
        if (rest.startsWith("ENDKIL")) {
            // The station gives up its upload: nothing of it was stored.
            message = "ENDKIL";
            return 6;
        }
        if (rest.startsWith("4096QB")) {
            link.mode = Mode::Blocks;
            reply(c, "Msg_Rec");
            return 6;
        }
        if (rest.startsWith("SDAT")) {
            const SimpleUploadFrame upload = simpleUploadFrameAt(rest);
            if (upload.size == 0)
                return 0;
            if (holdList && holdList(c)) {
                QTimer::singleShot(10, &server_, [this, c] { parse(c); });
                return 0;
            }
            message = "ELST";
            EXPECT_EQ(upload.endWord, "ELST");
            list = upload.payload;
            ++listUploads;
            for (int each = 0; each < server_.connectionCount(); ++each)
                if (server_.connection(each).open)
                    reply(each, "AttachmentUpdate");
            return upload.size;
        }
        ADD_FAILURE() << "the server cannot read " << rest.left(40).toStdString();
        return rest.size();
    }

    FakeServer& server_;
    std::map<int, Link> links_;
};

// What a moment of this station's add lets the other station do.
struct OverlapCase {
    const char* name;
    // The message of this station's add after which the other station adds
    // its file, start to end, and how often this station has sent it then.
    const char* otherAddsAfter;
    int times;
    // The number this station's file is listed under; the other's is the other one.
    int ownNumber;
    // The other station's add runs while this station's add waits for the
    // server's answer to that message, so this add goes on only once the
    // other's has ended.
    bool whileThisWaits = false;
};

class TwoStations : public AttachmentFixture {
protected:
    StationRecorders otherOutside;
    QTemporaryDir otherHome;
    std::unique_ptr<Station> other;

    void TearDown() override
    {
        other.reset();
        AttachmentFixture::TearDown();
    }

    // The second station of the event on the server's second connection.
    void connectOtherStation()
    {
        ASSERT_TRUE(otherHome.isValid());
        other = joinedStation(otherOutside, otherHome.path(), server, u"Bob"_s);
        ASSERT_TRUE(other);
    }

    // On station `on`: the attachment window from the menu, "Add Attachment",
    // the file chosen, the description typed; returns once the add has ended.
    static void addOn(Station& on, StationRecorders& outside, const QString& path, const QString& description)
    {
        AttachmentFeature& feature = on.attachments;
        if (!feature.attachForm()) {
            on.client.Main().menus.mnuAttach->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return feature.attachForm() != nullptr; }, 10000));
        }
        outside.fileDialogs.answers = {path};
        QTimer describe;
        describe.setInterval(10);
        QObject::connect(&describe, &QTimer::timeout, [&] {
            AttachDESC* d = feature.descriptionDialog();
            if (!d || !d->isVisible())
                return;
            describe.stop();
            d->Text1->setText(description);
            d->Done->click();
        });
        describe.start();
        feature.attachForm()->AddAttach->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !feature.adding(); }, 15000));
    }

    // Both stations joined with editing access, the attachment window open here.
    void joinBoth()
    {
        joinAt(3);
        station->views.EnableCTLS();
        ASSERT_NO_FATAL_FAILURE(connectOtherStation());
        other->views.EnableCTLS();
        ASSERT_TRUE(openWindow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return attachments().attachForm() != nullptr; }, 10000));
    }

    // The server's list as description -> file name.
    static std::map<QByteArray, QByteArray> listed(const AttachmentServer& held)
    {
        AttachmentTable table;
        EXPECT_TRUE(ReadAttachmentList(held.list, table));
        std::map<QByteArray, QByteArray> described;
        for (int i = 1; i <= table.AttachCount; ++i)
            described[table.Attachments[size_t(i)].Description] = table.Attachments[size_t(i)].FileName;
        return described;
    }
};

class AttachmentTwoStationsTest : public TwoStations, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(AttachmentTwoStationsTest, NoAddIsLostSilently)
{
    const OverlapCase& c = GetParam();
    AttachmentServer held(server);
    ASSERT_NO_FATAL_FAILURE(joinBoth());

    const QByteArray alpha = binary(3000, 5);
    const QByteArray bravo = binary(2000, 9);
    const QString alphaPath = userFile(u"alpha.pdf"_s, alpha);
    const QString bravoPath = userFile(u"bravo.pdf"_s, bravo);

    bool otherAdded = false;
    int seen = 0;
    held.heard = [&](int connection, const QByteArray& message) {
        if (connection != 0 || !message.startsWith(c.otherAddsAfter) || ++seen != c.times)
            return;
        const auto otherAdds = [&] {
            const int lists = held.listUploads;
            addOn(*other, otherOutside, bravoPath, u"Bravo map"_s);
            // Done once the server holds its list.
            otherAdded = QTest::qWaitFor([&] { return held.listUploads > lists; }, 10000);
        };
        if (c.whileThisWaits)
            otherAdds();
        else
            QTimer::singleShot(0, otherAdds);
    };
    addOn(*station, outside, alphaPath, u"Alpha plan"_s);
    ASSERT_TRUE(otherAdded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attachments().adding() && !other->attachments.adding(); }, 15000));
    // Each add lists its entry before its body and again after it. A list
    // upload, once sent, is on its way: the server reads it whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.listUploads == 4; }, 10000)) << held.listUploads;
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.front().text.toStdString();

    std::map<QByteArray, QByteArray> described = listed(held);
    ASSERT_EQ(described.size(), 2u) << held.list.toStdString();
    const QByteArray own = "ATCH-" + QByteArray::number(c.ownNumber) + "-C1.pdf";
    const QByteArray theirs = "ATCH-" + QByteArray::number(3 - c.ownNumber) + "-C1.pdf";
    EXPECT_EQ(described["Alpha plan"], own);
    EXPECT_EQ(described["Bravo map"], theirs);
    EXPECT_EQ(held.files[own], alpha);
    EXPECT_EQ(held.files[theirs], bravo);
    EXPECT_EQ(held.files.size(), 2u);
    // Each station's copy went with its number.
    EXPECT_EQ(readFile(workFile(QString::fromLatin1(own))), alpha);
    EXPECT_FALSE(QFile::exists(workFile(QString::fromLatin1(theirs))));
    EXPECT_EQ(readFile(otherHome.filePath(u"Qevarin/"_s + QString::fromLatin1(theirs))), bravo);
}

// This station's body arrives corrupt. While it reads the list to take its
// entry back off, the other station adds its file whole: the list that goes
// up without this station's entry still names the other's file, and this
// station's next add takes a number of its own.
TEST_F(TwoStations, AnAddTakenBackKeepsWhatAnotherAddedMeanwhile)
{
    AttachmentServer held(server);
    held.corrupt.insert("ATCH-1-C1.pdf");
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    const QByteArray bravo = binary(2000, 9);
    const QByteArray second = binary(2500, 7);
    const QString bravoPath = userFile(u"bravo.pdf"_s, bravo);

    bool killed = false;
    bool otherAdded = false;
    held.heard = [&](int connection, const QByteArray& message) {
        if (connection != 0 || otherAdded)
            return;
        killed = killed || message == "ENDKIL";
        if (!killed || message != "REQLAT")
            return;
        otherAdded = true;
        addOn(*other, otherOutside, bravoPath, u"Bravo map"_s);
    };
    addOn(*station, outside, userFile(u"alpha.pdf"_s, binary(3000, 5)), u"Alpha plan"_s);
    ASSERT_TRUE(otherAdded);
    ASSERT_EQ(boxTitles(), (std::vector<QString>{u"ERROR"_s}));
    EXPECT_EQ(boxes.shown[0].text, u"VORN Tessivane Reporting that the Data arrived Corrupt.            "_s);
    EXPECT_EQ(listed(held), (std::map<QByteArray, QByteArray>{{"Bravo map", "ATCH-2-C1.pdf"}}));

    addOn(*station, outside, userFile(u"second.pdf"_s, second), u"Alpha again"_s);
    EXPECT_EQ(listed(held), (std::map<QByteArray, QByteArray>{{"Bravo map", "ATCH-2-C1.pdf"},
                                                               {"Alpha again", "ATCH-3-C1.pdf"}}));
    EXPECT_EQ(held.files, (std::map<QByteArray, QByteArray>{{"ATCH-2-C1.pdf", bravo}, {"ATCH-3-C1.pdf", second}}));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.front().text.toStdString();
}

const OverlapCase kOverlaps[] = {
    // After this add read the list, before its entry went up: the other
    // station's lists come first and this add takes the next free number.
    {"AfterThisAddReadTheList", "REQLAT", 1, 2},
    // After this add's entry went up, before it read the list back.
    {"AfterThisAddListedItsEntry", "ELST", 1, 1},
    // During this add's body: its number is held in the server's list, so
    // the other station's add, however short, numbers its file after it.
    {"DuringThisUpload", "RECIVEATT", 1, 1},
    // Between this add's body and its list.
    {"BetweenThisBodyAndItsList", "ENDATT", 1, 1},
    // Once this add has read the list its entry goes into after the body,
    // before that list goes up: the other station's notices make it stale.
    {"WhileThisAddReadsItsLastList", "REQLAT", 3, 1, true},
};

// This station's final list, made before the other station's add began,
// reaches the server only once that add has ended, read back and all: it
// replaces the list that named the other's file. Uploading it again would
// bring nothing back; this station's user is told.
TEST_F(TwoStations, AListThatReplacedAnothersIsTold)
{
    AttachmentServer held(server);
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    const QString alphaPath = userFile(u"alpha.pdf"_s, binary(3000, 5));
    const QString bravoPath = userFile(u"bravo.pdf"_s, binary(2000, 9));

    bool otherStarted = false;
    bool otherDone = false;
    held.holdList = [&](int connection) {
        // This station's reservation is stored; its final list waits.
        if (connection != 0 || held.listUploads < 1 || otherDone)
            return false;
        if (!std::exchange(otherStarted, true))
            QTimer::singleShot(0, [&] {
                addOn(*other, otherOutside, bravoPath, u"Bravo map"_s);
                otherDone = true;
            });
        return true;
    };
    addOn(*station, outside, alphaPath, u"Alpha plan"_s);
    ASSERT_TRUE(otherDone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attachments().adding(); }, 15000));
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.front().text.toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Attachment List Replaced"_s);
    // Told, not hidden behind the same list once more.
    EXPECT_EQ(held.listUploads, 4);
}

// Where in the body the user presses "Cancel": once the server has counted
// the given message of the body that many times.
struct CancelCase {
    const char* name;
    const char* at;
    int times;
    // The bytes of the file the server holds when "ENDKIL" comes.
    qsizetype counted;
};

constexpr qsizetype kCancelledFull = 28 * 4096;
constexpr qsizetype kCancelledSize = kCancelledFull + 1000;

class CancelDuringTheBody : public TwoStations, public ::testing::WithParamInterface<CancelCase> {};

// "Cancel" stops the body at a block's edge: the block under way (a short
// rest announced included) is finished and acknowledged, then "ENDKIL" goes
// where the server expects the next step. The server drops the partial file,
// the reserved entry comes off the list at both stations, and the link
// stays: a later add goes through.
TEST_P(CancelDuringTheBody, StopsAtABlocksEdgeAndKeepsTheLink)
{
    const CancelCase& c = GetParam();
    AttachmentServer held(server);
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    const QByteArray data = binary(kCancelledSize, 5);
    int seen = 0;
    bool pressed = false;
    held.heard = [&](int connection, const QByteArray& message) {
        if (connection != 0 || message != c.at || ++seen != c.times)
            return;
        ATTSaveForm* box = attachments().uploadBox();
        ASSERT_TRUE(box);
        box->Cancel->click();
        pressed = true;
    };
    addOn(*station, outside, userFile(u"alpha.pdf"_s, data), u"Alpha plan"_s);
    ASSERT_TRUE(pressed);
    held.heard = nullptr;

    ASSERT_EQ(held.killedBodies.size(), 1u);
    EXPECT_EQ(held.killedBodies[0].size(), c.counted);
    EXPECT_TRUE(held.killedBodies[0] == data.left(c.counted));
    EXPECT_TRUE(held.files.empty());
    EXPECT_TRUE(listed(held).empty()) << held.list.toStdString();
    EXPECT_EQ(client->WS1.state(), QAbstractSocket::ConnectedState);
    // The Parts' boxes for a cancelled upload, and no lost link.
    EXPECT_EQ(boxTitles(), (std::vector<QString>{u"Failed"_s, u"ERROR"_s}));
    EXPECT_EQ(attachments().list.AttachCount, 0);
    EXPECT_FALSE(QFile::exists(workFile(u"ATCH-1-C1.pdf"_s)));
    // The other station reads the list the server holds now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->attachments.list.AttachCount == 0; }, 10000));
    other->client.Main().menus.mnuAttach->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->attachments.attachForm() != nullptr; }, 10000));
    EXPECT_EQ(other->attachments.list.AttachCount, 0);

    // The same link takes the next add whole.
    const QByteArray second = binary(5000, 9);
    boxes.shown.clear();
    addOn(*station, outside, userFile(u"second.pdf"_s, second), u"Second plan"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.listUploads >= 4; }, 10000));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_EQ(listed(held), (std::map<QByteArray, QByteArray>{{"Second plan", "ATCH-1-C1.pdf"}}));
    EXPECT_TRUE(held.files["ATCH-1-C1.pdf"] == second);
    EXPECT_EQ(held.killedBodies.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, CancelDuringTheBody,
                         ::testing::Values(CancelCase{"AtTheFirstBlock", "BLOCK", 1, 4096},
                                           CancelCase{"AtAMiddleBlock", "BLOCK", 6, 6 * 4096},
                                           CancelCase{"AtTheLastFullBlock", "BLOCK", 28, kCancelledFull},
                                           CancelCase{"AtTheRestsHeader", "1000QB", 1, kCancelledSize},
                                           CancelCase{"AtTheRest", "REST", 1, kCancelledSize}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// File > Exit, "Yes" to the exit question, while an add runs: the way out
// treats the add as Cancel does while the link is still up. Before the body
// nothing is announced; inside it the body stops at a block's edge with
// "ENDKIL"; either way the reserved entry comes off the server's list before
// the station ends and the user is told the file was not added. Once the
// whole body has gone the add runs to its end. The work folder keeps only
// DVRIP.dat.
struct WayOutCase {
    const char* name;
    const char* at;
    int times;
    // The bytes the server had counted at "ENDKIL"; 0: no body began; -1:
    // the file is stored whole.
    qsizetype counted;
};

class WayOutDuringAnAdd : public TwoStations, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(WayOutDuringAnAdd, StopsAtABlocksEdgeAndTakesTheEntryBackBeforeTheStationEnds)
{
    const WayOutCase& c = GetParam();
    AttachmentServer held(server);
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    const QByteArray data = binary(kCancelledSize, 5);
    int seen = 0;
    bool left = false;
    held.heard = [&](int connection, const QByteArray& message) {
        if (connection != 0 || message != c.at || ++seen != c.times)
            return;
        boxes.answers.push_back(BoxAnswer::Yes); // "Are you sure you want to exit?"
        left = true;
        client->shutdown();
    };
    // The add runs until the station ends.
    outside.fileDialogs.answers = {userFile(u"alpha.pdf"_s, data)};
    describeAs(u"Alpha plan"_s);
    attachments().attachForm()->AddAttach->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 20000));
    ASSERT_TRUE(left);
    held.heard = nullptr;

    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().title, u"Disconnect from Server"_s);
    if (c.counted < 0) {
        EXPECT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().text.toStdString();
        EXPECT_TRUE(held.killedBodies.empty());
        EXPECT_TRUE(held.files["ATCH-1-C1.pdf"] == data);
        EXPECT_EQ(listed(held), (std::map<QByteArray, QByteArray>{{"Alpha plan", "ATCH-1-C1.pdf"}}));
    } else {
        EXPECT_EQ(boxes.shown.back(), (BoxRequest{u"Attachment Not Added"_s,
                                                  u"The program is closing: the attachment alpha.pdf was not added."_s,
                                                  BoxIcon::Information}));
        EXPECT_EQ(boxTitles(), (std::vector<QString>{u"Disconnect from Server"_s, u"Attachment Not Added"_s}));
        if (c.counted == 0) {
            EXPECT_TRUE(held.killedBodies.empty());
            EXPECT_FALSE(server.connection(0).received.contains("RECIVEATT"));
        } else {
            ASSERT_EQ(held.killedBodies.size(), 1u);
            EXPECT_EQ(held.killedBodies[0].size(), c.counted);
            EXPECT_TRUE(held.killedBodies[0] == data.left(c.counted));
        }
        EXPECT_TRUE(held.files.empty());
        EXPECT_TRUE(listed(held).empty()) << held.list.toStdString();
        // The other station is told of the list without the entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->attachments.list.AttachCount == 0; }, 10000));
    }
    EXPECT_EQ(QDir(client->shell.AppDataPath).entryList(QDir::Files), QStringList{u"DVRIP.dat"_s});
}

INSTANTIATE_TEST_SUITE_P(Moments, WayOutDuringAnAdd,
                         ::testing::Values(WayOutCase{"BeforeTheBody", "CRCVAL", 1, 0},
                                           WayOutCase{"AtTheFirstBlock", "BLOCK", 1, 4096},
                                           WayOutCase{"AtAMiddleBlock", "BLOCK", 6, 6 * 4096},
                                           WayOutCase{"AtTheRest", "REST", 1, kCancelledSize},
                                           WayOutCase{"AfterTheWholeBody", "ENDATT", 1, -1}),
                         [](const ::testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

// A server that stops answering inside the body is the one thing that ends
// the link: the station says the server went silent and that it ended the
// link. The entry reserved before the body comes off the server's list on
// the next connection, before the next add numbers its file.
TEST_F(TwoStations, ASilentServerInsideTheBodyEndsTheLinkAndItsEntryGoesOnTheNextConnection)
{
    AttachmentServer held(server);
    held.silentFrom = 3 * 4096;
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    const QByteArray data = binary(10 * 4096, 5);
    addOn(*station, outside, userFile(u"alpha.pdf"_s, data), u"Alpha plan"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->WS1.state() != QAbstractSocket::ConnectedState; }, 10000));
    ASSERT_GE(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{u"Failed"_s, u"Send Failed\r\n"_s + BlockUpload::SilentServerText(), BoxIcon::Information}));
    EXPECT_EQ(boxes.shown[1].title, u"ERROR"_s);
    EXPECT_EQ(boxTitles(), (std::vector<QString>{u"Failed"_s, u"ERROR"_s}));
    // Reserved before the body, still listed while the station is away.
    EXPECT_EQ(listed(held), (std::map<QByteArray, QByteArray>{{"Alpha plan", "ATCH-1-C1.pdf"}}));
    EXPECT_TRUE(held.files.empty());

    held.silentFrom = -1;
    boxes.shown.clear();
    client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
    const QByteArray second = binary(5000, 9);
    addOn(*station, outside, userFile(u"second.pdf"_s, second), u"Second plan"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attachments().adding(); }, 15000));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_EQ(listed(held), (std::map<QByteArray, QByteArray>{{"Second plan", "ATCH-1-C1.pdf"}}));
    EXPECT_TRUE(held.files["ATCH-1-C1.pdf"] == second);
}

INSTANTIATE_TEST_SUITE_P(OtherAdd, AttachmentTwoStationsTest, ::testing::ValuesIn(kOverlaps),
                         [](const ::testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

} // namespace
