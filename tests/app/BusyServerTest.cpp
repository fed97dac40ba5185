// The server at a busy event's pace with its transfers interleaved, as a long
// run of the real client met it: live entries, notices, lock changes and
// alerts between transfers of every kind, the server slipping what falls due
// into a transfer between its pieces (a whole station list too), and the
// network joining and cutting the writes anywhere. Every live message is
// handled once and in order, every transfer's content is exactly the
// server's bytes, and no word inside a file acts. The run is seeded and
// reproducible: QEV_BUSY_SEED picks another, QEV_BUSY_MESSAGES a longer run,
// QEV_BUSY_PACE_MS a run at the server's own pace (below), QEV_BUSY_JOIN=N
// reads of whole writes, up to N of them joined, as a paced run's reads
// mostly are, but reproducible.
#include "app/BusyServer.h"
#include "records/RecordsStationFixture.h"

#include "support/ThreadCpuClock.h"
#include "views/RichTextBox.h"
#include "views/SidePanels.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <map>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

int fromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

class BusyServerTest : public RecordsStationFixture {
protected:
    // Unset: the reads are cut at random and each is delivered once the
    // station has read the one before, which makes a run reproducible.
    const int paceMs = fromEnvironment("QEV_BUSY_PACE_MS", 0);
    int reads = 0;
    QList<QByteArray> handled;
    QList<std::pair<QByteArray, QByteArray>> contents;
    int levelChanges = 0;

    void SetUp() override
    {
        RecordsStationFixture::SetUp();
        if (paceMs > 0)
            server.script().serve(); // sendTo writes only to a station being served
        ASSERT_NO_FATAL_FAILURE(start());
        QObject::connect(&client->WS1, &QIODevice::readyRead, &client->WS1, [this] { ++reads; });
        MessageHandlers& h = station->protocol.dispatcher.handlers;
        BusyServer::noteHandled(h, handled);
        h.ApplyAccessLevel = [this, inner = std::move(h.ApplyAccessLevel)](bool showMessage) {
            ++levelChanges;
            if (inner)
                inner(showMessage);
        };
        std::function<void(BulkContent)>& taken = station->protocol.receiver.BulkContentIn;
        taken = [this, inner = std::move(taken)](BulkContent content) {
            contents.append({content.endCode, content.payload});
            if (inner)
                inner(std::move(content));
        };
    }

    // The station's requests for the transfers the server writes, where
    // each answer's header starts in the stream: the server sends none
    // unasked. Each goes out before the read that brings its header.
    QList<std::pair<qsizetype, QByteArray>> asks;
    qsizetype askedSoFar = 0;
    std::map<QByteArray, int> askedByTest;

    void planAsks(const BusyServer& busy)
    {
        qsizetype offset = 0;
        qsizetype next = 0;
        for (qsizetype i = 0; i < busy.writes.size(); offset += busy.writes[i++].size())
            for (; next < busy.answers.size() && busy.answers[next].first == i; ++next)
                asks.append({offset, busy.answers[next].second});
    }
    // Sends the requests whose answers start before `end`.
    void askBefore(qsizetype end)
    {
        for (; askedSoFar < asks.size() && asks[askedSoFar].first < end; ++askedSoFar) {
            const QByteArray& request = asks[askedSoFar].second;
            ASSERT_TRUE(station->protocol.sender.sendRequest(request));
            ++askedByTest[request];
        }
    }

    // One read of the station's, once it has read the one before.
    void deliver(const QByteArray& read)
    {
        const int before = reads;
        server.sendNow(0, read);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reads > before; }, 10000));
    }

    // The server's writes at its own pace, as a long run of the real client
    // met them: `paceMs` between its messages (200 ms: five a second), a
    // tenth of that between a transfer's pieces and what it slips between
    // them, whatever the station has read, so the network joins and cuts
    // them wherever the station reads late. Meanwhile the user marks every
    // hit of a word in the Main Log each second, and the station's thread is
    // held up for a while, as a busy machine holds it, so that it does read
    // late. Then the station reads what is left.
    void sendPaced(const QList<QByteArray>& writes)
    {
        ASSERT_TRUE(server.servedStations().contains(0));
        server.setSendPause(std::max(1, paceMs / 10));
        server.setMessageEndPause(paceMs);
        server.setKeepPace(true);
        for (const QByteArray& write : writes)
            server.sendTo(0, write);
        RightColumn& panel = station->views.right;
        QTimer user;
        user.setInterval(1000);
        int asked = 0;
        QObject::connect(&user, &QTimer::timeout, [&] {
            panel.Text1->setText(QStringList{u"ok"_s, u"lgup"_s, u"Notation"_s}[asked++ % 3]);
            panel.Command8->click();
            QThread::msleep(100 + 100 * (asked % 4));
        });
        user.start();
        const auto written = [&] { return server.connection(0).sent.size(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return written() == writes.size(); },
                                    int(std::min<qint64>(qint64(writes.size()) * paceMs + 120'000, INT_MAX))))
            << written() << " of " << writes.size() << " written";
        user.stop();
        for (int before = -1; before != reads;) {
            before = reads;
            QTest::qWait(1500);
        }
    }
};

// The first place two lists differ, for the failure message.
template <typename T>
qsizetype firstDifference(const QList<T>& a, const QList<T>& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// A live message for a report: an entry without its rich text's header.
std::string shortly(const QByteArray& message)
{
    return QByteArray(message).replace("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ", " ").left(40).toStdString();
}

// The live messages lost, and those handled that were not due there, from
// the first difference on (the longest common order of the next 2,000 of
// each), each lost one with where the server wrote it: for the failure
// message of a long run.
std::string misses(const BusyServer& busy, const QList<QByteArray>& got)
{
    const qsizetype from = firstDifference(got, busy.handled);
    const QList<QByteArray> due = busy.handled.mid(from, 2000);
    const QList<QByteArray> came = got.mid(from, 2000);
    const qsizetype n = due.size();
    const qsizetype m = came.size();
    // common[i][j]: the longest common order of due from i and came from j.
    std::vector<int> common(size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& { return common[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = due[i] == came[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::string report;
    int lost = 0;
    int extra = 0;
    for (qsizetype i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && due[i] == came[j]) {
            ++i;
            ++j;
        } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
            ++extra;
            report += "\n  not due here: " + shortly(came[j++]);
        } else {
            ++lost;
            report += "\n  lost: " + shortly(due[i]) + " (" + busy.placed[from + i].toStdString() + ")";
            ++i;
        }
    }
    return std::to_string(lost) + " lost, " + std::to_string(extra) + " not due where handled" + report;
}

TEST_F(BusyServerTest, EveryMessageOnceAndEveryTransferExactWhateverTheReads)
{
    const quint32 seed = quint32(fromEnvironment("QEV_BUSY_SEED", 74));
    const int messages = fromEnvironment("QEV_BUSY_MESSAGES", 600);
    BusyServer busy(seed);
    while (busy.writes.size() < messages)
        busy.next();
    const QByteArray stream = busy.writes.join();
    // The reads: the network joins the server's writes and cuts them
    // anywhere, in a few bytes or in thousands.
    std::mt19937 cuts(seed * 7 + 1);
    QElapsedTimer clock;
    clock.start();
    int readCount = 0;
    const int join = fromEnvironment("QEV_BUSY_JOIN", 0);
    planAsks(busy);
    if (paceMs > 0) {
        // At the server's own pace the station has asked for all of them.
        ASSERT_NO_FATAL_FAILURE(askBefore(stream.size()));
        ASSERT_NO_FATAL_FAILURE(sendPaced(busy.writes));
        readCount = reads;
    }
    for (qsizetype at = 0, offset = 0; paceMs == 0 && join > 0 && at < busy.writes.size(); ++readCount) {
        const qsizetype joined = 1 + qsizetype(cuts() % unsigned(join));
        const QByteArray read = busy.writes.mid(at, joined).join();
        ASSERT_NO_FATAL_FAILURE(askBefore(offset + read.size()));
        ASSERT_NO_FATAL_FAILURE(deliver(read));
        at += joined;
        offset += read.size();
    }
    for (qsizetype at = 0; paceMs == 0 && join == 0 && at < stream.size(); ++readCount) {
        const int size = cuts() % 2 ? 1 + int(cuts() % 40) : 40 + int(cuts() % 6000);
        ASSERT_NO_FATAL_FAILURE(askBefore(at + size));
        ASSERT_NO_FATAL_FAILURE(deliver(stream.sliced(at, std::min<qsizetype>(size, stream.size() - at))));
        at += size;
    }
    ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberZ-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"Z-1"_s; }, 60000));
    std::cout << "[ figures  ] seed " << seed << ": " << busy.handled.size() << " live messages, " << busy.transfers
              << " transfers, " << busy.slipped << " slipped in, " << stream.size() << " bytes in "
              << busy.writes.size() << " writes, " << readCount << " reads, " << clock.elapsed() << " ms\n";

    const qsizetype live = firstDifference(handled, busy.handled);
    EXPECT_EQ(handled.size(), busy.handled.size());
    EXPECT_EQ(live, busy.handled.size()) << "the first live message handled otherwise: "
                                         << busy.handled.value(live).left(60).toStdString() << " | got "
                                         << handled.value(live).left(60).toStdString();
    if (live != busy.handled.size() || handled.size() != busy.handled.size())
        std::cout << "[ misses   ] " << misses(busy, handled) << "\n";
    // Each transfer's content is the server's bytes, or it is asked for
    // again. A record file may come with more: the line ends and NULs behind
    // an entry slipped into its NUL padding may be the entry's or the file's;
    // it is taken as it came, and the records list asks for it again.
    qsizetype taken = 0;
    int damagedRecords = 0;
    std::map<QByteArray, int> askedAgain;
    for (const auto& [code, bytes] : busy.contents) {
        const std::pair<QByteArray, QByteArray> got = contents.value(taken);
        if (got.first == code && (got.second == bytes || (code == "REC" && got.second.size() > bytes.size()))) {
            damagedRecords += got.second != bytes;
            ++taken;
            continue;
        }
        const QByteArray request = bulkEndCodes()[size_t(endCodeNumber("END" + code) - 1)].askAgain.toByteArray();
        if (!request.isEmpty()) {
            ++askedAgain[request];
            std::cout << "[ asked    ] " << code.toStdString() << " of " << bytes.size() << " bytes, slipped in:";
            const QByteArray in = " of " + QByteArray::number(bytes.size()) + " bytes after ";
            for (qsizetype i = 0; i < busy.placed.size(); ++i)
                if (busy.placed[i].startsWith("in " + code) && busy.placed[i].contains(in))
                    std::cout << "\n    " << shortly(busy.handled[i]) << " after "
                              << busy.placed[i].sliced(busy.placed[i].indexOf(in) + in.size()).toStdString();
            std::cout << "\n";
            continue;
        }
        ADD_FAILURE() << "transfer " << taken << ": " << code.toStdString() << " of " << bytes.size()
                      << " bytes, got " << got.first.toStdString() << " of " << got.second.size() << " bytes";
        break;
    }
    EXPECT_EQ(taken, contents.size());
    int asked = 0;
    for (const auto& [request, times] : askedAgain) {
        EXPECT_GE(sent().count(request) - askedByTest[request], times) << request.toStdString();
        asked += times;
    }
    EXPECT_EQ(levelChanges, 0) << "a word in a file acted";
    EXPECT_EQ(client->shell.AccessLevel, 4);
    EXPECT_EQ(boxes.beeps, 0);

    // The last record file, when it came damaged, is asked again; the
    // server's answer is stored.
    const QByteArray lastRecords = std::find_if(busy.contents.rbegin(), busy.contents.rend(), [](const auto& c) {
        return c.first == "REC";
    })->second;
    if (flags().RecDataCorrupt) {
        const qsizetype from = sent().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent().mid(from).contains("REQREC"); }, 10000));
        ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer(lastRecords, "REC")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !flags().RecDataCorrupt; }, 10000));
    }
    std::cout << "[ figures  ] asked again: " << damagedRecords << " record files, " << asked << " others\n";

    // The files hold the last of each kind the station took, byte for byte:
    // one asked again, which this server does not answer, leaves the one
    // before. What it took is the server's bytes, as checked above.
    const std::pair<QByteArray, QString> files[] = {
        {"HOT", u"HOT.dat"_s}, {"SCN", u"SLIST.lst"_s}, {"REC", u"A7_Records.rmq"_s}};
    for (const auto& file : files) {
        const QByteArray& code = file.first;
        const QString& name = file.second;
        const auto last = std::find_if(contents.rbegin(), contents.rend(),
                                       [&code](const auto& c) { return c.first == code; });
        if (last != contents.rend())
            EXPECT_EQ(readFile(work + u'/' + name), last->second) << name.toStdString();
    }
    const auto board = std::find_if(contents.rbegin(), contents.rend(),
                                    [](const auto& c) { return c.first == "SBD"; });
    if (board != contents.rend())
        EXPECT_EQ(readFile(work + u"/SB.dat"_s) + "ENDSBD", board->second);
    const QString log = centre().RTB1->toPlainText();
    EXPECT_FALSE(log.contains(u"rtf1"_s) || log.contains(u"STARTDAT"_s) || log.contains(u"LGUP"_s));
    EXPECT_FALSE(station->protocol.state.DatREC);
}

// The busy server's traffic with Main Log reloads that stall past the
// watchdog and are given up: their rest comes later, starting with the
// header the log quotes or before it, with live messages slipped in before
// the stall and into the rest; or it never comes. Twice in the run the
// station joins late: the answers of its data load that carry files come,
// the join's Main Log with the live traffic that fell due slipped between
// its pieces. Every
// live message is handled once and in order, the quoted header starts no
// transfer, no reload given up is stored, and every other transfer is
// exact or asked again. QEV_BUSY_SEED and QEV_BUSY_MESSAGES make a longer
// run by hand, QEV_BUSY_JOIN_KB larger join logs.
TEST_F(BusyServerTest, GivenUpReloadsLoseNothingAndStoreNothingWrong)
{
    const quint32 seed = quint32(fromEnvironment("QEV_BUSY_SEED", 91));
    const int messages = fromEnvironment("QEV_BUSY_MESSAGES", 400);
    const qsizetype joinLog = qsizetype(fromEnvironment("QEV_BUSY_JOIN_KB", 300)) * 1000;
    BusyServer busy(seed);
    std::mt19937 rng(seed * 3 + 5);
    // The joins' writes come on top of the run's messages.
    qsizetype joinWrites = 0;
    for (int join = 1; busy.writes.size() - joinWrites < messages;) {
        if (busy.writes.size() - joinWrites >= join * messages / 3 && join <= 2) {
            const qsizetype before = busy.writes.size();
            busy.lateJoin(joinLog + qsizetype(rng() % 100'000), 1000 + int(rng() % 4000));
            joinWrites += busy.writes.size() - before;
            ++join;
        } else if (rng() % 60 == 0) {
            busy.stalledReload(rng() % 4 != 0, rng() % 2 == 0);
        } else {
            busy.next();
        }
    }
    ASSERT_FALSE(busy.stalls.isEmpty());
    ASSERT_EQ(busy.joins.size(), 2);
    planAsks(busy);
    // The reads cut the writes anywhere, and always where the server paused.
    QList<qsizetype> stallEnds;
    QList<qsizetype> joinEnds;
    QByteArray stream;
    for (qsizetype i = 0; i < busy.writes.size(); ++i) {
        stream += busy.writes[i];
        if (busy.stalls.contains(i))
            stallEnds.append(stream.size());
        if (busy.joins.contains(i + 1))
            joinEnds.append(stream.size());
    }
    std::mt19937 cuts(seed * 7 + 1);
    const int beepsBefore = boxes.beeps;
    qsizetype joinsChecked = 0;
    const auto tookColours = [&] {
        return std::count_if(contents.begin(), contents.end(), [](const auto& c) { return c.first == "TXP"; });
    };
    for (qsizetype at = 0; at < stream.size();) {
        qsizetype size = cuts() % 2 ? 1 + int(cuts() % 40) : 40 + int(cuts() % 6000);
        const auto stall = std::find_if(stallEnds.begin(), stallEnds.end(), [&](qsizetype end) { return end > at; });
        size = std::min({size, stream.size() - at, stall == stallEnds.end() ? size : *stall - at});
        ASSERT_NO_FATAL_FAILURE(askBefore(at + size));
        ASSERT_NO_FATAL_FAILURE(deliver(stream.sliced(at, size)));
        at += size;
        // A join's files are taken without a beep: one would stand for a
        // give-up below.
        if (const qsizetype joined = std::count_if(joinEnds.begin(), joinEnds.end(), [&](qsizetype end) {
                return end <= at;
            });
            joined > joinsChecked) {
            joinsChecked = joined;
            // The join's last answer; one asked again is not waited for long.
            (void)QTest::qWaitFor([&] { return tookColours() >= joined; }, 5000);
            const qsizetype stalled = std::count_if(stallEnds.begin(), stallEnds.end(), [&](qsizetype end) {
                return end <= at;
            });
            EXPECT_EQ(boxes.beeps - beepsBefore, stalled) << "a beep at late join " << joined;
        }
        // The server pauses past the watchdog's second: the station gives
        // the reload up, and beeps.
        if (stall != stallEnds.end() && at == *stall) {
            const qsizetype stalled = stall - stallEnds.begin() + 1;
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.beeps - beepsBefore == stalled; }, 20000))
                << "stall " << stalled << ": " << busy.stallNotes[stalled - 1].toStdString();
        }
    }
    ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberZ-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"Z-2"_s; }, 60000));
    std::cout << "[ figures  ] seed " << seed << ": " << busy.handled.size() << " live messages, " << busy.transfers
              << " transfers, " << busy.stalls.size() << " given up, " << busy.joins.size() << " late joins, "
              << busy.slipped << " slipped in\n";

    const qsizetype live = firstDifference(handled, busy.handled);
    EXPECT_EQ(handled.size(), busy.handled.size());
    EXPECT_EQ(live, busy.handled.size()) << "the first live message handled otherwise: "
                                         << busy.handled.value(live).left(60).toStdString() << " | got "
                                         << handled.value(live).left(60).toStdString();
    if (live != busy.handled.size() || handled.size() != busy.handled.size()) {
        std::cout << "[ misses   ] " << misses(busy, handled) << "\n";
        for (const QByteArray& note : busy.stallNotes)
            std::cout << "[ stall    ] " << note.toStdString() << "\n";
    }
    // Each content taken is the next the server wrote whole, byte for byte
    // (a record file may keep the line ends of an entry in its filler, and
    // is asked again); one asked again instead is skipped.
    qsizetype taken = 0;
    for (const auto& [code, bytes] : busy.contents) {
        if (taken == contents.size())
            break;
        const std::pair<QByteArray, QByteArray>& got = contents[taken];
        if (got.first == code && (got.second == bytes || (code == "REC" && got.second.size() > bytes.size())))
            ++taken;
        else
            EXPECT_FALSE(bulkEndCodes()[size_t(endCodeNumber("END" + code) - 1)].askAgain.isEmpty())
                << code.toStdString() << " of " << bytes.size() << " bytes, got " << got.first.toStdString()
                << " of " << got.second.size() << " bytes";
    }
    EXPECT_EQ(taken, contents.size()) << "a content taken that the server did not write so";
    EXPECT_EQ(levelChanges, 0) << "a word in a file acted";
    EXPECT_EQ(client->shell.AccessLevel, 4);
    EXPECT_EQ(boxes.beeps - beepsBefore, busy.stalls.size()) << "the give-ups' beeps, and no other";
    const QString log = centre().RTB1->toPlainText();
    EXPECT_FALSE(log.contains(u"rtf1"_s) || log.contains(u"STARTDAT"_s) || log.contains(u"LGUP"_s));
    EXPECT_FALSE(station->protocol.state.DatREC);
}

} // namespace
