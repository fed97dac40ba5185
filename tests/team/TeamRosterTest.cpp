#include "TeamFixture.h"

#include "fakeserver/SimpleUploadFrame.h"
#include "platform/PacedSocketWriter.h"
#include "shell/ReceivedFiles.h"

#include <QThread>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kNone = "(none selected)";

// A roster whose files a save writes back unchanged: every label and flag is
// what the roles give.
const QByteArray kMembers = member("Alice", "Team Leader", true) + member("Bob", "Primary", true) +
                            member("Carol", "", false) + member("Dan", "Operator", true, true) +
                            member("Zed (Guest)", "Intel1", true, false, true);
const QByteArray kAssignments = tasgn({"Chief Ortiz", kNone, "Alice", "Bob", kNone, kNone, "Zed (Guest)", kNone, kNone,
                                       "Dan", "Sheriff Reyes", "", "Dr. Lee"});

class TeamRosterTest : public TeamFixture {};

TEST_F(TeamRosterTest, TheServersRosterOpensAndGoesBackByteForByteInThreeSteps)
{
    serveRoster(kMembers, kAssignments);
    // "Save and Exit" reads both files again and writes its changes onto them.
    serveRoster(kMembers, kAssignments);
    server.script().expectJoined(sdat(kMembers, "UML"), 3000).expectJoined(sdat(kAssignments, "UMA"), 3000);
    // Both files are read back after the last step.
    serveRoster(kMembers, kAssignments);
    joinAt(3);

    inWindow([&](MembersAssignments& w) {
        EXPECT_EQ(w.windowTitle(), u"Edit Team Member Attendance and Assignments"_s);
        // Guests never show in the list; the boxes list the members on scene.
        EXPECT_EQ(rows(w), (QStringList{u"Alice [x]"_s, u"Bob [x]"_s, u"Carol"_s, u"Dan [x]"_s}));
        const std::array<QString, 10> shown{u"Bob"_s, u"(none selected)"_s, u"(none selected)"_s, u"Zed (Guest)"_s,
                                            u"(none selected)"_s, u"(none selected)"_s, u"Alice"_s,
                                            u"Chief Ortiz"_s, u"(none selected)"_s, u"Dan"_s};
        EXPECT_EQ(w.roleTexts(), shown);
        const QComboBox* primary = w.Combo[1];
        ASSERT_EQ(primary->count(), 3);
        EXPECT_EQ(primary->itemText(2), u"Dan"_s);
        EXPECT_EQ(w.Label7->text(), u"Select who will be PRIMARY"_s);
        EXPECT_EQ(w.Label10->text(), u"Select who will be SCRIBE"_s);
        EXPECT_EQ(w.Label14->text(), u"Select NEGOTIATION COACH"_s);
        EXPECT_EQ(w.Text1[0]->text(), u"Sheriff Reyes"_s);
        EXPECT_EQ(w.Text1[2]->text(), u"Dr. Lee"_s);
        saveShot(&w, u"MembersAssignments"_s);
        w.Command1->click();
    });

    EXPECT_EQ(roster().window(), nullptr);
    EXPECT_EQ(readFile(workFile(u"MemberData.dat"_s)), kMembers);
    EXPECT_EQ(readFile(workFile(u"Tasgn.dat"_s)), kAssignments);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(roster().MemberUpdaterTIM.enabled());
}

TEST_F(TeamRosterTest, AssignmentsMadeHereReachTheServerInTheFilesForm)
{
    serveRoster(kMembers, kAssignments);
    serveRoster(kMembers, kAssignments);
    const QByteArray members = member("Alice", "", false) + member("Bob", "Primary", true) +
                               member("Carol", "Negotiation Coach", true) + member("Dan", "Operator", true, true) +
                               member("Eve  Jr (Guest)", "Scribe", true, false, true);
    const QByteArray assignments = tasgn({"Mayor  Smith", kNone, kNone, "Bob", "carol", "Eve  Jr (Guest)", kNone,
                                          kNone, kNone, "Dan", "Chief  fire dept", "", "Dr. Lee"});
    server.script().expectJoined(sdat(members, "UML"), 3000).expectJoined(sdat(assignments, "UMA"), 3000);
    serveRoster(members, assignments);
    joinAt(3);

    inWindow([&](MembersAssignments& w) {
        // Unticking a member empties every box that named them.
        tick(w, u"Alice"_s, false);
        EXPECT_EQ(boxText(w, 7), QString());
        tick(w, u"Carol"_s, true);
        EXPECT_EQ(w.Combo[3]->findText(u"Carol"_s), 1);
        // A member typed in other letter case; a new name with a comma in a
        // role that makes a guest; the Intel 1 guest given up; a free name
        // for IC that begins with a quote; a line of others with a comma.
        type(w, 3, u"carol"_s);
        type(w, 2, u"Eve, Jr"_s);
        type(w, 4, QString());
        type(w, 8, u"\"Mayor, Smith"_s);
        w.Text1[0]->setText(u"Chief, fire dept"_s);
        // A line the server could not take as typed: named and kept, and
        // nothing is asked or saved.
        const QString original = w.Text1[1]->text();
        w.Text1[1]->setText(u"Medic \u2014 on call \u2713"_s);
        w.Command1->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"Text Not Sent"_s);
        EXPECT_TRUE(boxes.shown[0].text.contains(u"as typed: \u2713\r\n"_s)) << boxes.shown[0].text.toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.Text1[1]->text(), u"Medic \u2014 on call \u2713"_s);
        boxes.shown.clear();
        w.Text1[1]->setText(original);
        w.Command1->click();
    });

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
    EXPECT_EQ(roster().TeamASS.Scribe, u"Eve  Jr (Guest)"_s);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TeamRosterTest, AnotherStationsAssignmentsShowAtTheNextOpening)
{
    serveRoster(kMembers, kAssignments);
    const QByteArray members = member("Alice", "Team Leader", true) + member("Bob", "", false) +
                               member("Carol", "Primary", true) + member("Dan", "Operator", true, true);
    const QByteArray assignments =
        tasgn({"Chief Ortiz", "Capt. Hale", "Alice", "Carol", kNone, kNone, kNone, kNone, kNone, "Dan", "", "", ""});
    serveRoster(members, assignments);
    joinAt(3);

    inWindow([&](MembersAssignments& w) {
        EXPECT_EQ(boxText(w, 1), u"Bob"_s);
        w.Command2->click();
    });
    EXPECT_EQ(roster().TeamASS.Primary, u"Bob"_s);

    inWindow([&](MembersAssignments& w) {
        EXPECT_EQ(rows(w), (QStringList{u"Alice [x]"_s, u"Bob"_s, u"Carol [x]"_s, u"Dan [x]"_s}));
        EXPECT_EQ(boxText(w, 1), u"Carol"_s);
        EXPECT_EQ(boxText(w, 9), u"Capt. Hale"_s);
        // The guest that held a role before is gone with its role.
        EXPECT_EQ(boxText(w, 4), u"(none selected)"_s);
        EXPECT_EQ(w.Text1[0]->text(), QString());
        w.Command2->click();
    });
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(roster().MemberUpdaterTIM.enabled());
}

// The roster's steps wait while another file is still going up, so the two
// uploads never mix on the link and neither is refused; once the link is
// free the save reads the server's files again before it writes.
TEST_F(TeamRosterTest, AnUploadStepWaitsForAnUploadStillUnderWay)
{
    const QByteArray list = binary(6000);
    const QString listPath = userFile(u"ATCH.lst"_s, list);
    serveRoster(kMembers, kAssignments);
    serveRoster(kMembers, kAssignments);
    server.script().expectJoined(sdat(list, "LST"), 5000);
    // Its steps waited: the save reads the server's files again before its
    // member list goes.
    serveRoster(kMembers, kAssignments);
    server.script()
        .expectJoined(sdat(kMembers, "UML"), 5000)
        .expectJoined(sdat(kAssignments, "UMA"), 5000);
    serveRoster(kMembers, kAssignments);
    joinAt(3);
    inWindow([](MembersAssignments& w) { w.Command1->click(); });
    ASSERT_TRUE(roster().MemberUpdaterTIM.enabled());

    // The other upload is held up (a busy machine) past the roster's first
    // step, which comes due while it still runs.
    bool heldUp = false;
    const QMetaObject::Connection stall =
        QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, [&] {
            if (!heldUp && station->protocol.upload.busy()) {
                heldUp = true;
                QThread::msleep(700);
            }
        });
    EXPECT_EQ(station->protocol.upload.SendFile(listPath, "LST"), UploadResult::Sent);
    QObject::disconnect(stall);
    EXPECT_TRUE(heldUp);

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
    EXPECT_EQ(outside.boxes.beeps, 0);
}

// Until a save has ended the server may hold the old roster: the user who
// opens the window again at once, while its files go up or while its read
// back waits for its answer, is not refused (no beep). The window opens once
// the save has ended, on the files its read back found, with no request of
// its own: the saved files are never fetched over.
struct ReopenCase {
    const char* name;
    QByteArray asTheServerReads; // the menu is used as the server reads this; empty: right after the save
};

class RosterReopen : public TeamFixture, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(RosterReopen, OpensOnTheSavedRosterWithoutABeep)
{
    const QByteArray saved = member("Alice", "Team Leader", true) + member("Bob", "Primary", true) +
                             member("Carol", "", true) + member("Dan", "Operator", true, true) +
                             member("Zed (Guest)", "Intel1", true, false, true);
    serveRoster(kMembers, kAssignments);
    serveRoster(kMembers, kAssignments);
    server.script().expectJoined(sdat(saved, "UML"), 3000).expectJoined(sdat(kAssignments, "UMA"), 3000);
    // The save's read back; nothing after it.
    serveRoster(saved, kAssignments);
    joinAt(3);

    inWindow([&](MembersAssignments& w) {
        tick(w, u"Carol"_s, true);
        w.Command1->click();
    });
    ASSERT_TRUE(roster().uploading());
    QStringList shown;
    bool opened = false;
    whenShown<MembersAssignments>([this] { return roster().window(); }, [&](MembersAssignments& w) {
        shown = rows(w);
        opened = true;
        w.Command2->click();
    });
    const auto reopen = [this] { client->Main().menus.mnuTeamAtt->trigger(); };
    const QByteArray word = GetParam().asTheServerReads;
    if (word.isEmpty()) {
        reopen();
    } else {
        const qsizetype from = server.connection(0).received.size();
        server.received = [this, word, from, reopen, done = false](int) mutable {
            if (!done && server.connection(0).received.mid(from).contains(word)) {
                done = true;
                QTimer::singleShot(0, client, reopen);
            }
        };
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 15000)) << server.failure().toStdString();
    server.received = nullptr;
    EXPECT_EQ(shown, (QStringList{u"Alice [x]"_s, u"Bob [x]"_s, u"Carol [x]"_s, u"Dan [x]"_s}));
    EXPECT_FALSE(roster().uploading());
    EXPECT_EQ(boxes.beeps, 0);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(server.connection(0).received.count("REQTEAMLST"), 3);
}

INSTANTIATE_TEST_SUITE_P(Roster, RosterReopen,
                         ::testing::Values(ReopenCase{"RightAfterTheSave", {}},
                                           ReopenCase{"AsTheMemberListGoesUp", "EUML"},
                                           ReopenCase{"AsTheAssignmentsGoUp", "EUMA"},
                                           ReopenCase{"WhileTheReadBackWaits", "REQTEAMASS"}),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });

// The way out right after a save sends the steps left before it closes the
// link; a link that is gone by then is reported, not passed over.
class TeamRosterWayOut : public TeamFixture {
protected:
    void exitRightAfterASave(bool linkUp)
    {
        serveRoster(kMembers, kAssignments);
        serveRoster(kMembers, kAssignments);
        if (linkUp)
            server.script().expectJoined(sdat(kMembers, "UML"), 3000).expectJoined(sdat(kAssignments, "UMA"), 3000);
        joinAt(3);
        inWindow([](MembersAssignments& w) { w.Command1->click(); });
        ASSERT_TRUE(roster().uploading());
        if (!linkUp)
            client->WS1.abort();
        boxes.answers.push_back(BoxAnswer::Yes); // "Are you sure you want to exit?"

        ASSERT_TRUE(client->shutdown());
        EXPECT_FALSE(roster().uploading());
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        const bool reported = std::ranges::any_of(boxes.shown, [](const BoxRequest& b) {
            return b == BoxRequest{u"SAVE Error"_s,
                                   u"The team roster was saved on this station but could not be sent to the "
                                   u"VORN Tessivane Server."_s,
                                   BoxIcon::Critical};
        });
        EXPECT_EQ(reported, !linkUp);
    }
};

TEST_F(TeamRosterWayOut, SendsWhatASaveHasLeft)
{
    exitRightAfterASave(true);
}

TEST_F(TeamRosterWayOut, SaysWhenTheLinkCannotTakeIt)
{
    exitRightAfterASave(false);
}

// The way out while the first of a save's files is on its way: the file goes
// whole before the link closes, and the steps left follow it, so the server
// holds the whole roster and the user is told of no failure.
TEST_F(TeamRosterWayOut, LetsAFileOnItsWayGoWholeFirst)
{
    serveRoster(kMembers, kAssignments);
    serveRoster(kMembers, kAssignments);
    server.script().expectJoined(sdat(kMembers, "UML"), 3000).expectJoined(sdat(kAssignments, "UMA"), 3000);
    joinAt(3);
    bool left = false;
    server.received = [this, &left](int) {
        if (left || !server.connection(0).received.contains("SDAT"))
            return;
        left = true;
        boxes.answers.push_back(BoxAnswer::Yes); // "Are you sure you want to exit?"
        client->shutdown();
    };
    inWindow([](MembersAssignments& w) { w.Command1->click(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->hasEnded(); }, 15000));
    server.received = nullptr;
    ASSERT_TRUE(left);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(roster().uploading());
    ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().text.toStdString();
    EXPECT_EQ(boxes.shown[0].title, u"Disconnect from Server"_s);
}

// A window that could not read the server's files opens empty: saving it
// would upload every member off scene and every role unfilled, so it cannot.
TEST_F(TeamRosterTest, AWindowThatDidNotLoadCannotSave)
{
    struct Case {
        const char* what;
        QByteArray members;
        QByteArray assignments;
    };
    const Case cases[] = {
        {"member list too short to store", "abc", kAssignments},
        {"assignments file short", kMembers, tasgn({"Chief Ortiz", kNone, "Alice"})},
    };
    for (const Case& c : cases)
        serveRoster(c.members, c.assignments);
    joinAt(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(workFile(u"MemberData.dat"_s));
        QFile::remove(workFile(u"Tasgn.dat"_s));
        boxes.shown.clear();
        bool saveOffered = true;
        inWindow([&](MembersAssignments& w) {
            saveOffered = w.Command1->isEnabled();
            w.Command1->click();
            w.Command2->click();
        });
        EXPECT_FALSE(saveOffered);
        EXPECT_FALSE(roster().uploading());
        EXPECT_FALSE(roster().MemberUpdaterTIM.enabled());
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().title, u"LOAD Error"_s);
    }
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    QTest::qWait(700);
    EXPECT_FALSE(server.connection(0).received.contains("SDAT"));
}

// The server's side of the roster for every connection: the files it holds
// answer "REQTEAMLST" and "REQTEAMASS", and a station's "UML" or "UMA"
// upload replaces them. The server tells no station of a roster upload.
class RosterServer {
public:
    explicit RosterServer(FakeServer& server) : server_(server)
    {
        server_.received = [this](int c) { parse(c); };
    }
    ~RosterServer() { server_.received = nullptr; }

    QByteArray members;
    QByteArray assignments;
    int uploads = 0;

private:
    void parse(int c)
    {
        qsizetype& at = read_[c];
        for (;;) {
            const QByteArray rest = server_.connection(c).received.mid(at);
            if (rest.isEmpty())
                return;
            const qsizetype used = take(c, rest);
            if (used == 0)
                return;
            at += used;
        }
    }

    qsizetype take(int c, const QByteArray& rest)
    {
        for (const auto& [request, file, end] : {std::tuple{"REQTEAMLST", &members, "MLS"},
                                                  std::tuple{"REQTEAMASS", &assignments, "MAS"}}) {
            if (!rest.startsWith(request))
                continue;
            if (rest.size() < 13)
                return 0;
            server_.sendNow(c, bulkTransfer(*file, end));
            return 13;
        }
        if (rest.startsWith("SDAT")) {
            const SimpleUploadFrame upload = simpleUploadFrameAt(rest);
            if (upload.size == 0)
                return 0;
            EXPECT_TRUE(upload.endWord == "EUML" || upload.endWord == "EUMA") << upload.endWord.toStdString();
            (upload.endWord == "EUML" ? members : assignments) = upload.payload;
            ++uploads;
            return upload.size;
        }
        ADD_FAILURE() << "the server cannot read " << rest.left(40).toStdString();
        return rest.size();
    }

    FakeServer& server_;
    std::map<int, qsizetype> read_;
};

// Two stations open the window on the same roster; one saves, its upload
// goes whole, then the other saves: the server ends with both stations'
// changes, whichever saved first.
class TwoRosterSaves : public TeamFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoRosterSaves, EachStationsChangeReachesTheServer)
{
    const bool otherFirst = GetParam();
    RosterServer held(server);
    held.members = member("Alice", "Team Leader", true) + member("Bob", "Primary", true) +
                   member("Carol", "", false) + member("Dan", "", true);
    held.assignments =
        tasgn({"Chief Ortiz", kNone, "Alice", "Bob", kNone, kNone, kNone, kNone, kNone, kNone, "", "", ""});
    joinAt(3);
    StationRecorders otherOutside;
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    const std::unique_ptr<Station> other = joinedStation(otherOutside, otherHome.path(), server, u"Bob"_s);
    ASSERT_TRUE(other);
    other->globals.GlobalP = station->globals.GlobalP;
    TeamRoster& otherRoster = other->roster;

    bool bothSaved = false;
    // This station names a primary.
    const auto ownChange = [&](MembersAssignments& w) { type(w, 1, u"Dan"_s); };
    // The other ticks a member on scene and names a TAC leader.
    const auto otherChange = [&](MembersAssignments& w) {
        tick(w, u"Carol"_s, true);
        type(w, 9, u"Capt. Hale"_s);
    };
    inWindow([&](MembersAssignments& own) {
        whenShown<MembersAssignments>([&] { return otherRoster.window(); }, [&](MembersAssignments& theirs) {
            // Both windows show the roster as it was before either save.
            struct Turn {
                MembersAssignments& window;
                TeamRoster& roster;
                std::function<void(MembersAssignments&)> change;
            };
            const Turn turns[] = {{own, roster(), ownChange}, {theirs, otherRoster, otherChange}};
            for (int i = 0; i < 2; ++i) {
                const Turn& turn = turns[otherFirst ? 1 - i : i];
                turn.change(turn.window);
                const int uploads = held.uploads;
                turn.window.Command1->click();
                ASSERT_TRUE(QTest::qWaitFor([&] { return held.uploads == uploads + 2 && !turn.roster.uploading(); },
                                            10000));
            }
            bothSaved = true;
        });
        other->client.Main().menus.mnuTeamAtt->trigger();
    });

    ASSERT_TRUE(bothSaved);
    EXPECT_EQ(held.members, member("Alice", "Team Leader", true) + member("Bob", "", true) +
                                member("Carol", "", true) + member("Dan", "Primary", true));
    EXPECT_EQ(held.assignments, tasgn({"Chief Ortiz", "Capt. Hale", "Alice", "Dan", kNone, kNone, kNone, kNone,
                                       kNone, kNone, "", "", ""}));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Roster, TwoRosterSaves, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OtherStationSavesFirst" : "ThisStationSavesFirst";
                         });

// Two stations with the window open on one roster, on the server's files
// as RosterServer holds them.
class TwoRosterWindows : public TeamFixture {
protected:
    RosterServer held{server};
    StationRecorders otherOutside;
    QTemporaryDir otherHome;
    std::unique_ptr<Station> other;

    void SetUp() override
    {
        TeamFixture::SetUp();
        held.members = member("Alice", "Team Leader", true) + member("Bob", "Primary", true) +
                       member("Carol", "", false) + member("Dan", "", true) + member("Eve", "", true);
        held.assignments =
            tasgn({"Chief Ortiz", kNone, "Alice", "Bob", kNone, kNone, kNone, kNone, kNone, kNone, "", "", ""});
        joinAt(3);
        ASSERT_TRUE(otherHome.isValid());
        other = joinedStation(otherOutside, otherHome.path(), server, u"Bob"_s);
        ASSERT_TRUE(other);
        other->globals.GlobalP = station->globals.GlobalP;
    }

    void TearDown() override
    {
        other.reset();
        TeamFixture::TearDown();
    }

    // Both windows open on the roster as it is now; `act` runs with both.
    void inBothWindows(const std::function<void(MembersAssignments&, MembersAssignments&)>& act)
    {
        bool ran = false;
        inWindow([&](MembersAssignments& own) {
            whenShown<MembersAssignments>([&] { return other->roster.window(); }, [&](MembersAssignments& theirs) {
                act(own, theirs);
                ran = true;
            });
            other->client.Main().menus.mnuTeamAtt->trigger();
        });
        ASSERT_TRUE(ran);
    }

    // Both stations' saves have ended, their read backs with them.
    bool bothSettled()
    {
        return QTest::qWaitFor([&] { return !roster().uploading() && !other->roster.uploading(); }, 20000);
    }

    static bool told(const RecordingMessageBoxes& boxes, const QString& title)
    {
        return std::ranges::any_of(boxes.shown, [&](const BoxRequest& b) { return b.title == title; });
    }
};

// One station names a primary and a first line of others on scene and
// saves; then the other, whose window opened before, names another primary
// and types a name into the same line, empty in its window, and saves. Both
// names are on scene, on two lines; the primary is the later save's, and its
// user is told that it replaced the other station's choice.
TEST_F(TwoRosterWindows, TheSameLineAndRoleChangedAtBoth)
{
    inBothWindows([&](MembersAssignments& own, MembersAssignments& theirs) {
        type(own, 1, u"Dan"_s);
        own.Text1[0]->setText(u"Chief Ames"_s);
        own.Command1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
        EXPECT_EQ(held.uploads, 2);
        type(theirs, 1, u"Eve"_s);
        theirs.Text1[0]->setText(u"Dr. Bell"_s);
        theirs.Command1->click();
        ASSERT_TRUE(bothSettled());
    });

    EXPECT_EQ(held.assignments, tasgn({"Chief Ortiz", kNone, "Alice", "Eve", kNone, kNone, kNone, kNone, kNone, kNone,
                                       "Chief Ames", "Dr. Bell", ""}));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    ASSERT_EQ(otherOutside.boxes.shown.size(), 1u);
    EXPECT_EQ(otherOutside.boxes.shown[0].title, u"Team Roster Changed"_s);
    EXPECT_TRUE(otherOutside.boxes.shown[0].text.contains(u": Primary."_s))
        << otherOutside.boxes.shown[0].text.toStdString();
}

// The other station saves; right after its read of the server's files an
// upload of its own holds its link, and its steps wait. Meanwhile this
// station saves a new primary and a new line of others on scene, and its
// read back finds its files intact. Then the other's files go up: read again
// at that moment, they carry both saves' changes, and no one is told of a
// loss.
TEST_F(TwoRosterWindows, ASaveThatWaitedReadsTheServersFilesAgainBeforeWriting)
{
    inBothWindows([&](MembersAssignments& own, MembersAssignments& theirs) {
        tick(theirs, u"Carol"_s, true);
        theirs.Command1->click();
        ASSERT_TRUE(other->roster.uploading());
        std::optional<PacedSocketWriter::Unit> holding = other->protocol.sender.writer().openUnit();
        ASSERT_TRUE(holding);

        type(own, 1, u"Dan"_s);
        own.Text1[0]->setText(u"Chief Ames"_s);
        own.Command1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
        EXPECT_EQ(held.uploads, 2);
        EXPECT_TRUE(other->roster.uploading());

        holding.reset();
        ASSERT_TRUE(bothSettled());
    });

    EXPECT_EQ(held.uploads, 4);
    EXPECT_EQ(held.members, member("Alice", "Team Leader", true) + member("Bob", "", true) +
                                member("Carol", "", true) + member("Dan", "Primary", true) + member("Eve", "", true));
    EXPECT_EQ(held.assignments, tasgn({"Chief Ortiz", kNone, "Alice", "Dan", kNone, kNone, kNone, kNone, kNone, kNone,
                                       "Chief Ames", "", ""}));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_TRUE(otherOutside.boxes.shown.empty()) << otherOutside.boxes.shown.front().text.toStdString();
}

// The same, but both stations set the primary: the save that waited writes
// its user's choice over the other's and its user is told.
TEST_F(TwoRosterWindows, ASaveThatWaitedTellsWhatItReplaced)
{
    inBothWindows([&](MembersAssignments& own, MembersAssignments& theirs) {
        type(theirs, 1, u"Eve"_s);
        theirs.Command1->click();
        std::optional<PacedSocketWriter::Unit> holding = other->protocol.sender.writer().openUnit();
        ASSERT_TRUE(holding);
        type(own, 1, u"Dan"_s);
        own.Command1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
        holding.reset();
        ASSERT_TRUE(bothSettled());
    });

    EXPECT_EQ(held.assignments, tasgn({"Chief Ortiz", kNone, "Alice", "Eve", kNone, kNone, kNone, kNone, kNone, kNone,
                                       "", "", ""}));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    ASSERT_EQ(otherOutside.boxes.shown.size(), 1u);
    EXPECT_EQ(otherOutside.boxes.shown[0].title, u"Team Roster Changed"_s);
    EXPECT_TRUE(otherOutside.boxes.shown[0].text.contains(u": Primary."_s))
        << otherOutside.boxes.shown[0].text.toStdString();
}

// Two saves a moment apart: each started from the files as they were, and
// the later one's upload may carry the earlier's old values back. After the
// read back each station's change is on the server, or its user is told.
class RosterSavesApart : public TwoRosterWindows, public ::testing::WithParamInterface<int> {};

TEST_P(RosterSavesApart, EachChangeKeptOrItsUserTold)
{
    inBothWindows([&](MembersAssignments& own, MembersAssignments& theirs) {
        type(own, 1, u"Dan"_s);
        own.Text1[0]->setText(u"Chief Ames"_s);
        tick(theirs, u"Carol"_s, true);
        theirs.Text1[2]->setText(u"Dr. Bell"_s);
        QTimer::singleShot(GetParam(), &theirs, [&theirs] { theirs.Command1->click(); });
        own.Command1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.uploads >= 4; }, 10000));
        ASSERT_TRUE(bothSettled());
    });

    const QList<QByteArray> lines = held.assignments.split('\n');
    ASSERT_GE(lines.size(), 13);
    const bool ownKept = lines[3].trimmed() == "Dan" && lines[10].trimmed() == "Chief Ames";
    EXPECT_TRUE(ownKept || told(boxes, u"SAVE Error"_s) || told(boxes, u"Team Roster Changed"_s))
        << held.assignments.toStdString();
    const bool theirsKept = held.members.contains(member("Carol", "", true)) && lines[12].trimmed() == "Dr. Bell";
    EXPECT_TRUE(theirsKept || told(otherOutside.boxes, u"SAVE Error"_s)
                || told(otherOutside.boxes, u"Team Roster Changed"_s))
        << held.members.toStdString() << held.assignments.toStdString();
    // As the saves are built, both are kept here.
    EXPECT_TRUE(ownKept && theirsKept) << held.members.toStdString() << held.assignments.toStdString()
                                       << (boxes.shown.empty() ? "" : boxes.shown.back().text.toStdString())
                                       << (otherOutside.boxes.shown.empty()
                                               ? ""
                                               : otherOutside.boxes.shown.back().text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Roster, RosterSavesApart, ::testing::Values(0, 300, 700, 1300),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Ms" + std::to_string(info.param);
                         });

// The save cannot read the server's files: it says so, saves and sends
// nothing, and the window stays open to try again.
TEST_F(TeamRosterTest, ASaveThatCannotReadTheServersRosterSavesNothing)
{
    serveRoster(kMembers, kAssignments);
    server.script().expectMatch(u"REQTEAMLST[0-9A-F]{3}"_s);
    serveRoster(kMembers, kAssignments);
    server.script().expectJoined(sdat(kMembers, "UML"), 5000).expectJoined(sdat(kAssignments, "UMA"), 5000);
    serveRoster(kMembers, kAssignments);
    joinAt(3);

    bool stayed = false;
    inWindow([&](MembersAssignments& w) {
        w.Command1->click();
        stayed = w.isVisible() && w.Command1->isEnabled() && !roster().uploading();
        w.Command1->click();
    });

    EXPECT_TRUE(stayed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roster().uploading(); }, 10000));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data Error"_s,
                                         u"Problem acquiring Member Data from VORN Tessivane Server!        "_s,
                                         BoxIcon::Information}));
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

TEST_F(TeamRosterTest, TheMenuNeedsAnAnswerToBothRequests)
{
    server.script().expectMatch(u"REQTEAMLST[0-9A-F]{3}"_s).send(bulkTransfer(kMembers, "MLS"));
    server.script().expectMatch(u"REQTEAMASS[0-9A-F]{3}"_s);
    joinAt(3);

    client->Main().menus.mnuTeamAtt->trigger();

    EXPECT_EQ(roster().window(), nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data Error"_s,
                                         u"Problem acquiring Member Data from VORN Tessivane Server!        "_s,
                                         BoxIcon::Information}));
    // The member list that did arrive was loaded.
    EXPECT_EQ(roster().TeamASS.MemberCount, 5);
}

TEST_F(TeamRosterTest, StampingTheLogNeedsViewRights)
{
    server.script().expectMatch(u"StampLog[0-9A-F]{3}"_s).expectMatch(u"StampLog[0-9A-F]{3}"_s);
    joinAt(1);
    roster().mnuStamp_Click();
    client->shell.AccessLevel = 2;
    roster().mnuStamp_Click();
    QTest::qWait(100);
    client->shell.AccessLevel = 4;
    roster().mnuStamp_Click();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    QTest::qWait(50);
    EXPECT_EQ(server.connection(0).received.count("StampLog"), 2);
}

TEST_F(TeamRosterTest, AMissingOrOverlongMemberFileKeepsTheCountAndSaysWhy)
{
    roster().TeamASS.MemberCount = 7;
    roster().LoadMemberData();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"LOAD Error"_s, u"ERROR Loading DATA File!    Error: #53 File not found"_s,
                                         BoxIcon::Critical}));

    QByteArray many;
    for (int i = 1; i <= 901; ++i)
        many += member("Member " + QByteArray::number(i), "", false);
    ASSERT_TRUE(ReplaceFileWhole(workFile(u"MemberData.dat"_s), many));
    roster().LoadMemberData();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, u"ERROR Loading DATA File!    Error: #9 Subscript out of range"_s);
    EXPECT_EQ(roster().TeamASS.MemberCount, 7);
    EXPECT_EQ(roster().TeamMembers[900].Name, u"Member 900"_s);
}

} // namespace
