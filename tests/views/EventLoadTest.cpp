#include "protocol/JoinFixture.h"

#include "fakeserver/BulkTransfer.h"
#include "protocol/DataLoad.h"
#include "shell/GlobalParams.h"
#include "shell/StandBy.h"
#include "views/BulkContents.h"
#include "views/LogRequests.h"
#include "views/MainViews.h"
#include "views/ProofOfLife.h"
#include "views/RichTextBox.h"
#include "views/ViewsJoin.h"

#include <QFrame>
#include <QLabel>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A small event as the server holds it: what each request of the load is
// answered with, and the files the station must end up with.
struct SmallEvent {
    QByteArray globalIni = "\"CII Number\"\r\nCoach Ames\r\n1\r\nDOC Number\r\nFBI Number\r\nPrimary Lee\r\n"
                           "Scribe Kim\r\nSocial Security Number\r\nSubject\r\n1\r\nMetro Police\r\nHNT Blue\r\n2\r\n"
                           "1\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0";
    QByteArray members = "Dana Ames,Team Leader,1\r\nLee Park,Primary,1\r\nKim Roe,Scribe,0";
    QByteArray hotKeys = "Demands\r\nThreats\r\nWeapons\r\nDeadlines\r\nTimelines\r\nVictims\r\nSuspects\r\n"
                         "Hostages\r\nInjuries\r\nSWAT\r\nProof Of Life";
    QByteArray personTypes = "Subject\r\nHostage\r\nVictim\r\nWitness";
    // Record files are binary.
    QByteArray masterRecords = QByteArray("MR\x00\x01\xFE\xFF record data \x80\x9F", 22);
    QByteArray caseNumber = "2026-0042";
    QByteArray proofOfLife = "12/14/2026 09:15:00 - voice, via Primary";
    QByteArray mainLog = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 12/14/2026 09:00:00 - Event opened by "
                         "Dana Ames\\par Hostage taker on the phone\\par}";
    QByteArray recordings = "Call_0001.mp3,00:02:10\r\n";
    QByteArray textColours = "16711680,65280,255,0,16777215,8421504,128,32768,8388608,32896,8388736,12632256";

    // A transfer as the server sends it: in pieces of at most 40 bytes, the
    // last one ending with the whole end marker.
    static QList<QByteArray> transfer(const QByteArray& payload, const QByteArray& code)
    {
        const QByteArray whole = bulkTransfer(payload, code);
        QList<QByteArray> pieces = splitEvery(whole.chopped(6), 40);
        pieces.last() += whole.last(6);
        return pieces;
    }
};

// The whole load against the fake server, from CONNECT to the last check,
// with the parts of the client that store what arrives.
class EventLoad : public JoinFixture {
protected:
    QTemporaryDir data;
    SmallEvent event;
    std::unique_ptr<MainViews> views;
    std::unique_ptr<LogRequests> logs;
    std::unique_ptr<ProofOfLife> pol;
    std::unique_ptr<GlobalParameters> globals;
    std::unique_ptr<BulkContents> contents;
    std::unique_ptr<DataLoad> load;
    // What the load asked of the UDP repeater at its state 7.
    std::vector<bool> repeaterAsked;

    void SetUp() override
    {
        JoinFixture::SetUp();
        ASSERT_TRUE(data.isValid());
        ShellState& shell = client->shell;
        shell.AppDataPath = data.filePath(u"Qevarin"_s);
        shell.IntelUploadPath = data.filePath(u"IntelUploads"_s);
        shell.TextDataPath = data.filePath(u"TextData"_s);
        shell.MasterRecFolder = data.filePath(u"MasterRecords"_s) + u'/';
        for (const QString& folder : {shell.AppDataPath, shell.IntelUploadPath, shell.TextDataPath,
                                      shell.MasterRecFolder})
            ASSERT_TRUE(QDir().mkpath(folder));

        views = std::make_unique<MainViews>(*client, *protocol);
        attachViewsToJoin(*views, join->hooks);
        for (char group : {'A', 'B', 'C', 'D'})
            views->startState(group);
        views->DisableCTLS();
        logs = std::make_unique<LogRequests>(*client, *protocol, *views);
        logs->attach(join->hooks);
        pol = std::make_unique<ProofOfLife>(*client, *protocol, *views);
        globals = std::make_unique<GlobalParameters>(client->shell, client->debugLog, boxes);
        contents = std::make_unique<BulkContents>(*client, *protocol, *views, *logs, *globals);
        contents->attach();
        load = std::make_unique<DataLoad>(*client, *protocol);
        load->attach(join->hooks);
        load->hooks.usesProofOfLife = [this] { return globals->GlobalP.UsePOL == u"1"_s; };
        load->hooks.startRepeater = [this](bool useRepeater) {
            repeaterAsked.push_back(useRepeater);
            return false;
        };
        views->hooks.dataLoadRunning = [this] { return load->running(); };
        client->Main().show();
    }

    void TearDown() override
    {
        load.reset();
        contents.reset();
        globals.reset();
        pol.reset();
        logs.reset();
        views.reset();
        JoinFixture::TearDown();
    }

    // CONNECT, the grant, the version handshake and "DATAREQ"; the load
    // follows on the same connection.
    Script& joined(FakeServer& server, const QByteArray& grant = "FULL")
    {
        return greetedAndRedirected(server)
            .send(grant)
            .expectMatch(kVersionGreetingPattern())
            .send("QEVVEROK")
            .expect("DATAREQ066");
    }

    static QString request(const char* keyword) { return QString::fromLatin1(keyword) + u"[0-9A-F]{3}"_s; }

    QByteArray fileBytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // The load's connection: the one the server redirected the station to.
    const FakeServer::Connection& loadLink(const FakeServer& server) const
    {
        return server.connection(server.connectionCount() - 1);
    }

    // When the station handed bytes to the socket: on each connection, the
    // running count of bytes written and the moment the count was reached.
    // The pace of the requests is the station's own, so it is taken where the
    // station writes, not where a busy server happens to read.
    struct Written {
        qint64 upTo;
        qint64 atMs;
    };
    QList<Written> written;
    QElapsedTimer writeClock;
    // A beat of the event loop every few ms: where beats are far apart, the
    // loop was held (by the station's own work between requests, or by a
    // busy machine not running the process), and the load's timers fired
    // that much later than their interval.
    static constexpr qint64 kBeatMs = 5;
    QTimer beat;
    QList<qint64> beats;

    void recordWrites()
    {
        writeClock.start();
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [this] { beats.append(writeClock.elapsed()); });
        beat.start(int(kBeatMs));
        QObject::connect(&client->WS1, &QTcpSocket::connected, &client->WS1, [this] { written.clear(); });
        QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, &client->WS1, [this](qint64 bytes) {
            written.append({(written.isEmpty() ? 0 : written.last().upTo) + bytes, writeClock.elapsed()});
        });
    }

    // How long the event loop was held between two moments, over what a
    // loop that runs freely shows between its beats.
    qint64 heldBetween(qint64 from, qint64 to) const
    {
        qint64 held = 0;
        for (qsizetype i = 1; i < beats.size(); ++i) {
            const qint64 start = std::max(beats[i - 1], from);
            const qint64 end = std::min(beats[i], to);
            if (end > start)
                held += std::max<qint64>(0, end - start - 4 * kBeatMs);
        }
        return held;
    }

    // The requests the station sent on the load's connection after
    // "DATAREQ", keyword only, with when the station wrote each. The stream is
    // taken apart by the keywords expected, whatever reads it came in: a
    // keyword that is not the one expected ends the list.
    QList<std::pair<QByteArray, qint64>> requests(const FakeServer::Connection& link,
                                                  const QList<QByteArray>& keywords) const
    {
        QList<std::pair<QByteArray, qint64>> seen;
        const QByteArray& stream = link.received;
        qsizetype at = stream.indexOf("DATAREQ");
        if (at < 0)
            return seen;
        at += qsizetype(std::strlen("DATAREQ")) + 3;
        static const QRegularExpression number(u"\\A[0-9A-F]{3}"_s);
        for (const QByteArray& keyword : keywords) {
            if (!stream.sliced(at).startsWith(keyword)) {
                seen.append({stream.sliced(at), -1});
                return seen;
            }
            at += keyword.size();
            if (!number.match(QString::fromLatin1(stream.sliced(at, std::min<qsizetype>(3, stream.size() - at))))
                     .hasMatch())
                break;
            at += 3;
            const auto write = std::ranges::find_if(written, [&](const Written& w) { return w.upTo >= at; });
            seen.append({keyword, write == written.end() ? -1 : write->atMs});
        }
        if (at < stream.size())
            seen.append({stream.sliced(at), -1});
        return seen;
    }

    void runUntilLoaded(FakeServer& server, int limitMs = 30000)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        typeAndConnect(u"Dana"_s);
        openDialog();
        ASSERT_TRUE(server.waitFinished(limitMs)) << server.failure().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !load->running(); }, 10000));
    }
};

// The load asks for each part of the event in its order and at its pace, and
// the station ends up with every file byte for byte and the views filled.
TEST_F(EventLoad, LoadsAWholeSmallEvent)
{
    FakeServer server;
    // The grant asks for the UDP repeater too.
    joined(server, "1FULL")
        .expectMatch(request("REQGLOBALS"), 4000)
        .sendEach(SmallEvent::transfer(event.globalIni, "GLO"))
        .expectMatch(request("REQTEAMLST"))
        .sendEach(SmallEvent::transfer(event.members, "MLS"))
        .expectMatch(request("UPDATEREQLPOL"))
        .send("NPOLUPDATE" + event.proofOfLife)
        .expectMatch(request("REQHOTKEYS"))
        .sendEach(SmallEvent::transfer(event.hotKeys, "HOT"))
        .expectMatch(request("REQCATLST"))
        .sendEach(SmallEvent::transfer(event.personTypes, "CAT"))
        .expectMatch(request("REQMRF"))
        .sendEach(SmallEvent::transfer(event.masterRecords, "MRF"))
        .expectMatch(request("NeedCaseNumber"))
        .send("CaseNumber" + event.caseNumber)
        .expectMatch(request("DEADLINEUP"))
        .expectMatch(request("REQLOG"))
        .sendEach(SmallEvent::transfer(event.mainLog, "LOG"))
        // The recordings list follows the Main Log by itself.
        .expectMatch(request("REQLUD"))
        .sendEach(SmallEvent::transfer(event.recordings, "LUD"))
        .expectMatch(request("REQTXTPREFS"))
        .sendEach(SmallEvent::transfer(event.textColours, "TXP"))
        .expectMatch(request("SyncInUpFldr"))
        .send("SyncComplete");
    // The grant opens the stand-by window; it shows a square for every state
    // the load passes.
    int squaresSeen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (StandBy* window = client->standBy(); window && client->shell.StandByShown)
            squaresSeen = std::max<int>(squaresSeen, int(std::ranges::count_if(window->Shape1, [&](QFrame* square) {
                                                        return square && square->isVisibleTo(window);
                                                    })));
    });
    watch.start(20);
    recordWrites();
    runUntilLoaded(server);
    watch.stop();
    EXPECT_EQ(squaresSeen, 12);

    // Order, and the pace the timer sets between the requests.
    const struct {
        QByteArray keyword;
        int afterMs; // since the request before it; -1: not timed by the load
    } expected[] = {
        {"REQGLOBALS", -1}, {"REQTEAMLST", 500}, {"UPDATEREQLPOL", 1000}, {"REQHOTKEYS", 500},
        {"REQCATLST", 500}, {"REQMRF", 500},     {"NeedCaseNumber", 1000}, {"DEADLINEUP", 1000},
        {"REQLOG", 300},    {"REQLUD", -1},      {"REQTXTPREFS", 1000},   {"SyncInUpFldr", 500},
    };
    QList<QByteArray> keywords;
    for (const auto& request : expected)
        keywords.append(request.keyword);
    const QList<std::pair<QByteArray, qint64>> seen = requests(loadLink(server), keywords);
    ASSERT_EQ(seen.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].keyword.toStdString());
        EXPECT_EQ(seen[i].first, expected[i].keyword);
        ASSERT_GE(seen[i].second, 0) << "no write of the station holds it";
        if (expected[i].afterMs < 0)
            continue;
        // REQTXTPREFS is timed from REQLOG, past the list request between them.
        const qint64 before = seen[expected[i].keyword == "REQTXTPREFS" ? i - 2 : i - 1].second;
        const qint64 since = seen[i].second - before;
        EXPECT_GE(since, expected[i].afterMs - 50);
        // The next timer starts after the step's own events ran, and a
        // loaded machine runs it late: time the loop was held is no fault
        // of the pace.
        EXPECT_LE(since, expected[i].afterMs + 400 + heldBetween(before, seen[i].second));
    }

    // The files, as the server sent them.
    const QString app = client->shell.AppDataPath + u'/';
    EXPECT_EQ(fileBytes(app + u"Global.ini"_s), event.globalIni + "\r\n");
    EXPECT_EQ(fileBytes(app + u"MemberData.dat"_s), event.members);
    EXPECT_EQ(fileBytes(app + u"HOT.dat"_s), event.hotKeys);
    EXPECT_EQ(fileBytes(app + u"CATyps.dat"_s), event.personTypes);
    EXPECT_EQ(fileBytes(client->shell.MasterRecFolder + u"MasterREC.rmq"_s), event.masterRecords);
    EXPECT_EQ(fileBytes(app + u"FL.Tmp"_s), event.recordings);
    EXPECT_EQ(fileBytes(app + u"TxTCol.dat"_s), event.textColours + "\r\n");

    // What the station shows and knows.
    EXPECT_EQ(globals->GlobalP.AgencyText, u"Metro Police"_s);
    EXPECT_EQ(client->shell.CaseNumber, u"2026-0042"_s);
    EXPECT_TRUE(client->Main().windowTitle().contains(u"2026-0042"_s));
    EXPECT_TRUE(views->centre.RTB1->toPlainText().contains(u"Hostage taker on the phone"_s));
    EXPECT_EQ(views->right.Label8->text(), QString::fromLatin1(event.proofOfLife));
    for (int index : {0, 1, 2, 3, 4, 5, 6, 9, 11})
        EXPECT_TRUE(state().LoadParms[size_t(index)]) << index;
    EXPECT_EQ(client->shell.AccessLevel, 3);
    EXPECT_EQ(repeaterAsked, std::vector<bool>{true});

    // Done: the timer stopped at state 11, the stand-by window gone, no box.
    EXPECT_EQ(client->shell.GlobParmsTimInteger, 11);
    EXPECT_FALSE(client->shell.StandByShown);
    EXPECT_EQ(load->LEC, 0);
    EXPECT_EQ(boxTitles(), QStringList());
}

// A reply that does not come is asked for again at the check. The case
// number is the event's whatever it holds: one with "/" in it completes the
// load, and no file lands outside the station's folders because of it.
TEST_F(EventLoad, AsksAgainForWhatDidNotComeAndTakesAnyCaseNumber)
{
    FakeServer server;
    joined(server)
        .expectMatch(request("REQGLOBALS"), 4000)
        .sendEach(SmallEvent::transfer(event.globalIni, "GLO"))
        .expectMatch(request("REQTEAMLST"))
        .sendEach(SmallEvent::transfer(event.members, "MLS"))
        .expectMatch(request("UPDATEREQLPOL"))
        .send("NPOLUPDATE" + event.proofOfLife)
        // No answer to the hot keys.
        .expectMatch(request("REQHOTKEYS"))
        .expectMatch(request("REQCATLST"))
        .sendEach(SmallEvent::transfer(event.personTypes, "CAT"))
        .expectMatch(request("REQMRF"))
        .sendEach(SmallEvent::transfer(event.masterRecords, "MRF"))
        .expectMatch(request("NeedCaseNumber"))
        .send("CaseNumber../../.config/autostart/x")
        .expectMatch(request("DEADLINEUP"))
        .expectMatch(request("REQLOG"))
        .sendEach(SmallEvent::transfer(event.mainLog, "LOG"))
        .expectMatch(request("REQLUD"))
        .sendEach(SmallEvent::transfer(event.recordings, "LUD"))
        .expectMatch(request("REQTXTPREFS"))
        .sendEach(SmallEvent::transfer(event.textColours, "TXP"))
        .expectMatch(request("SyncInUpFldr"))
        .send("SyncComplete")
        // The one check: the hot keys.
        .expectMatch(request("REQHOTKEYS"), 3000)
        .sendEach(SmallEvent::transfer(event.hotKeys, "HOT"))
        .expectMatch(request("REQTXTPREFS"), 4000)
        .sendEach(SmallEvent::transfer(event.textColours, "TXP"))
        .expectMatch(request("SyncInUpFldr"))
        .send("SyncComplete");
    logToDesktop();
    runUntilLoaded(server, 40000);

    EXPECT_EQ(load->LEC, 1);
    EXPECT_EQ(repeaterAsked, std::vector<bool>{false});
    EXPECT_EQ(client->shell.CaseNumber, u"../../.config/autostart/x"_s);
    EXPECT_TRUE(client->Main().windowTitle().contains(u"Incident #:../../.config/autostart/x"_s));
    EXPECT_TRUE(state().LoadParms[6]);
    EXPECT_EQ(fileBytes(client->shell.AppDataPath + u"/HOT.dat"_s), event.hotKeys);
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + u"/.config/autostart/x"_s));
    EXPECT_EQ(boxTitles(), QStringList());

    // The re-sent request carries a RESEND line.
    int resent = 0;
    for (const QByteArray& record : logRecords())
        if (record.startsWith(" -:- RESEND: [REQHOTKEYS ") || record.startsWith(" -:- RESEND: [NeedCaseNumber "))
            ++resent;
    EXPECT_EQ(resent, 1);
}

// A station denied at first loads nothing; the grant that follows starts
// the whole load from its first state, without the stand-by window.
TEST_F(EventLoad, AGrantAfterADenialStartsTheLoad)
{
    FakeServer server;
    greetedAndRedirected(server)
        .send("DENIED")
        .expectMatch(kVersionGreetingPattern())
        .send("QEVVEROK")
        .expect("DATAREQ066");
    ASSERT_TRUE(server.listen()) << server.failure().toStdString();
    typeAndConnect(u"Dana"_s);
    openDialog();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(client->shell.AccessLevel, 1);
    EXPECT_FALSE(load->running());
    EXPECT_FALSE(client->shell.StandByShown);

    dispatch("PERMCHNG1");
    EXPECT_EQ(client->shell.AccessLevel, 3);
    EXPECT_TRUE(load->running());
    EXPECT_EQ(client->shell.GlobParmsTimInteger, 0);
    EXPECT_EQ(load->GetGlobalParmsTIM.interval(), 1900);
    EXPECT_FALSE(client->shell.StandByShown);
}

} // namespace
