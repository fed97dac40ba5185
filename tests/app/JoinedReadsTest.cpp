// Reads in which the network joined two of the server's messages, through the
// station main() builds: each message still does what it does alone, and no
// file takes another's bytes or is stored from part of a transfer.
#include "records/RecordsStationFixture.h"

#include "protocol/GivenUpRest.h"
#include "support/ThreadCpuClock.h"

#include "tools/AlertWindows.h"
#include "views/RichTextBox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>


using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A Main Log as the server sends it, with `text` as its one line.
QByteArray mainLog(const QByteArray& text)
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "\\par}";
}

struct JoinedCase {
    const char* name;
    // Each entry is one write of the server, read by the station alone.
    QList<QByteArray> writes;
    // Files of the work folder and what they must hold; an empty text: the
    // file must not be there.
    QList<std::pair<QString, QByteArray>> files;
    // The case number the rows' messages leave.
    QString caseNumber;
    // The deadline's seconds a countdown message of the row leaves; -1: none.
    int deadlineSeconds = -1;
};

class JoinedReadsTest : public RecordsStationFixture {
protected:
    int reads = 0;

    void SetUp() override
    {
        RecordsStationFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(start());
        QObject::connect(&client->WS1, &QIODevice::readyRead, &client->WS1, [this] { ++reads; });
    }

    // One write of the server, once the station has read the one before: the
    // joins are the ones a row makes, never one a busy machine adds.
    void deliver(const QByteArray& write)
    {
        const int before = reads;
        server.sendNow(0, write);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reads > before; }, 10000));
    }

    // A Main Log whose text is `mark`, delivered and shown: where a case
    // starts from.
    void showLogOf(const QByteArray& mark)
    {
        ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer(mainLog(mark), "LOG")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return station->views.centre.RTB1->toPlainText().contains(QString::fromLatin1(mark)); }, 10000));
    }

    QString workFile(const QString& name) const { return work + u'/' + name; }

    // Where a case of a hot key file given up starts from: no log asked for
    // is outstanding, the Main Log numbered `n` is shown, no hot key file is
    // stored.
    void startHotKeyCase(const QByteArray& n)
    {
        ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer("{\\rtf1 admin " + n + "}", "ADM")));
        ASSERT_NO_FATAL_FAILURE(showLogOf("the log as it stood " + n));
        QFile::remove(workFile(u"HOT.dat"_s));
    }

    // A stream the server writes as `writes`, and the cuttings a case
    // delivers it in: each write alone, in one read, cut before every word.
    struct CutStream {
        QByteArray stream;
        QList<std::pair<const char*, QList<qsizetype>>> cuttings;
    };
    static CutStream cutStream(const QList<QByteArray>& writes)
    {
        CutStream cut;
        QList<qsizetype> eachWrite;
        for (const QByteArray& write : writes) {
            cut.stream += write;
            eachWrite.append(cut.stream.size());
        }
        eachWrite.removeLast();
        QList<qsizetype> words;
        for (qsizetype at = 1; at < cut.stream.size(); ++at)
            if (cut.stream[at] >= 'A' && cut.stream[at] <= 'Z')
                words.append(at);
        cut.cuttings = {{"each write alone", eachWrite}, {"in one read", {}}, {"cut before every word", words}};
        return cut;
    }

    // What the station had heard, sent and shown before a case's stream.
    struct Before {
        int notices;
        qsizetype sent;
        QString shown;
    };
    Before before() const
    {
        return {station->records.list.changesHeard(), sent().size(), station->views.centre.RTB1->toPlainText()};
    }

    // Delivers a stream that ends with a notice and the deadline 55, cut at
    // `cuts`, then the case number `n`, and waits until it is read: the
    // traffic behind the file acted once, and no word in the file did.
    void deliverEndingWithTraffic(const QByteArray& stream, const QList<qsizetype>& cuts, const QString& n,
                                  const Before& was)
    {
        ASSERT_NO_FATAL_FAILURE(deliverCut(stream, cuts));
        ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberQ-" + n.toLatin1()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"Q-"_s + n; }, 10000))
            << client->shell.CaseNumber.toStdString();
        EXPECT_EQ(client->shell.AccessLevel, 4) << "a word in the file acted";
        EXPECT_FALSE(station->protocol.state.DatREC);
        EXPECT_EQ(station->deadline.DeadlineSeconds, 55);
        EXPECT_EQ(station->records.list.changesHeard() - was.notices, 1) << "the notice";
    }

    // Sends `stream` in the given writes, each read by the station alone.
    void deliverCut(const QByteArray& stream, const QList<qsizetype>& cuts)
    {
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            ASSERT_NO_FATAL_FAILURE(deliver(stream.sliced(from, cut - from)));
            from = cut;
        }
        ASSERT_NO_FATAL_FAILURE(deliver(stream.sliced(from)));
    }
};

// A live entry; `lineEnd` is what its writer puts behind the closing brace
// (the rich text control a line break, some writers a NUL too).
QByteArray liveEntry(QByteArrayView keyword, const QByteArray& text, const QByteArray& lineEnd = {})
{
    return keyword.toByteArray() + "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + " \\{ok\\}\\par}" + lineEnd;
}

// What writers put behind a live entry's closing brace.
const QList<QByteArray> kLineEnds{{}, "\r\n", QByteArray("\r\n\0", 3)};

int occurrences(const QString& text, const QString& what)
{
    return int(text.count(what));
}

TEST_F(JoinedReadsTest, EachMessageOfAJoinedReadActsAsItDoesAlone)
{
    const QByteArray board = "board line\r\n";
    const QList<JoinedCase> rows{
        {"a transfer's end and a message",
         {"STARTDAT0210abcde", "fghijENDHOTCaseNumberC-77"},
         {{u"HOT.dat"_s, "abcdefghij"}},
         u"C-77"_s},
        {"a whole transfer and a message",
         {"STARTDAT0210abcdefghijENDHOTCaseNumberC-78"},
         {{u"HOT.dat"_s, "abcdefghij"}},
         u"C-78"_s},
        {"a transfer's end and the next transfer",
         {"STARTDAT0210abcde", "fghijENDHOTSTARTDAT0203xyzENDSCNCaseNumberC-79"},
         {{u"HOT.dat"_s, "abcdefghij"}, {u"SLIST.lst"_s, "xyz"}},
         u"C-79"_s},
        {"a short message and a transfer header",
         {"CDTIME0010203STARTDAT0210abcde", "fghijENDHOT", "CaseNumberC-80"},
         {{u"HOT.dat"_s, "abcdefghij"}},
         u"C-80"_s,
         3},
        {"a short message and a whole transfer",
         {"CDTIME0010204STARTDAT0203xyzENDSCN", "CaseNumberC-81"},
         {{u"SLIST.lst"_s, "xyz"}},
         u"C-81"_s,
         4},
        {"a keyword alone and a whole transfer",
         {"NPPUPSTARTDAT0203xyzENDSCN", "CaseNumberC-90"},
         {{u"SLIST.lst"_s, "xyz"}},
         u"C-90"_s},
        // Within a transfer's length a keyword's read is its payload.
        {"a live keyword inside a transfer's length",
         {"STARTDAT0216abcde", "LGUPxx", "fghijENDHOT", "CaseNumberC-82"},
         {{u"HOT.dat"_s, "abcdeLGUPxxfghij"}},
         u"C-82"_s},
        // The board's end marker comes twice; the second is not a message.
        {"the board's doubled end marker",
         {"STARTDAT0212" + board + "ENDSBDENDSBD", "CaseNumberC-83"},
         {{u"SB.dat"_s, "board line\r\n"}},
         u"C-83"_s},
        {"the board's doubled end marker cut between its copies",
         {"STARTDAT0212" + board + "ENDSBD", "ENDSBDCaseNumberC-93"},
         {{u"SB.dat"_s, "board line\r\n"}},
         u"C-93"_s},
        {"the board's doubled end marker and a message",
         {"STARTDAT0212" + board + "ENDSBDENDSBDCaseNumberC-86"},
         {{u"SB.dat"_s, "board line\r\n"}},
         u"C-86"_s},
        {"the board's doubled end marker and the next transfer",
         {"STARTDAT0212" + board + "ENDSBDENDSBDSTARTDAT0203xyzENDSCN", "CaseNumberC-87"},
         {{u"SB.dat"_s, "board line\r\n"}, {u"SLIST.lst"_s, "xyz"}},
         u"C-87"_s},
        // Free text ends at a transfer joined behind it, and at the deadline
        // that stands right before it.
        {"a case number, a deadline and a transfer",
         {"CaseNumberC-96CDTIME0010205STARTDAT0203xyzENDSCN"},
         {{u"SLIST.lst"_s, "xyz"}},
         u"C-96"_s,
         5},
        // Within a transfer's length its bytes are payload, whatever a read
        // starts with: a quoted header, a keyword, a deadline.
        {"a transfer whose reads start with a quoted header and keywords",
         splitAt(bulkTransfer("note: STARTDAT0599999 TIMEOUT called; CDTIME1010203 set", "HOT"), {18, 21, 8, 15}) +
             QList<QByteArray>{"CaseNumberC-97"},
         {{u"HOT.dat"_s, "note: STARTDAT0599999 TIMEOUT called; CDTIME1010203 set"}},
         u"C-97"_s},
        // The transfer's header was lost: its end is no whole file.
        {"an end that no header announced",
         {"fghijENDHOT", "CaseNumberC-84"},
         {{u"HOT.dat"_s, ""}},
         u"C-84"_s},
        // The header cut by a read, and the transfer with a notice slipped
        // in past its length before its marker has come: the name ends
        // where the transfer starts.
        {"a name and a transfer whose marker comes late",
         {"IsEditingEve WardSTART", "DAT0210abcdeRHBUfghij", "ENDHOTCaseNumberC-92"},
         {{u"HOT.dat"_s, "abcdefghij"}},
         u"C-92"_s},
        // A message that carries text ends nowhere the reader could know:
        // what looks like a header in it is part of the text.
        {"a message whose text quotes a header",
         {"CaseNumberC-85 STARTDAT0203 is a header"},
         {{u"SLIST.lst"_s, ""}},
         u"C-85 STARTDAT0203 is a header"_s},
    };
    for (const JoinedCase& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [name, bytes] : row.files)
            QFile::remove(workFile(name));
        for (const QByteArray& write : row.writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == row.caseNumber; }, 10000))
            << client->shell.CaseNumber.toStdString();
        for (const auto& [name, bytes] : row.files) {
            const QString path = workFile(name);
            if (bytes.isEmpty()) {
                EXPECT_FALSE(QFile::exists(path)) << name.toStdString();
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 10000)) << name.toStdString();
                EXPECT_EQ(readFile(path), bytes) << name.toStdString();
            }
        }
        if (row.deadlineSeconds >= 0)
            EXPECT_EQ(station->deadline.DeadlineSeconds, row.deadlineSeconds);
        EXPECT_FALSE(station->protocol.state.DatREC);
    }
    EXPECT_EQ(boxes.beeps, 0);
}

// A live entry that quotes a header, the way a technician's note may, is one
// message: the Main Log shows it whole and the next message is not taken as
// the rest of a transfer.
TEST_F(JoinedReadsTest, ALiveEntryQuotingAHeaderIsOneEntry)
{
    const QByteArray entry = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 12:01 Tech note: the string "
                             "STARTDAT0599999 shows in the log\\par}";
    ASSERT_NO_FATAL_FAILURE(deliver("LGUP" + entry));
    ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberC-88"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-88"_s; }, 10000))
        << client->shell.CaseNumber.toStdString();
    EXPECT_TRUE(station->views.centre.RTB1->toPlainText().contains(
        u"12:01 Tech note: the string STARTDAT0599999 shows in the log"_s))
        << station->views.centre.RTB1->toPlainText().toStdString();
    EXPECT_FALSE(station->protocol.state.DatREC);
    EXPECT_EQ(boxes.beeps, 0);
}

// The server slips its live messages between a transfer's writes. The
// header's length says which bytes are the transfer's: the file is stored
// with exactly its bytes, and each slipped message acts once, after it.
TEST_F(JoinedReadsTest, MessagesSlippedIntoATransferAreTakenOut)
{
    QByteArray payload;
    for (int line = 0; payload.size() < 700; ++line)
        payload += "hot key " + QByteArray::number(line) + " = STARTDAT0599999 TIMEOUT RHBU\r\n";
    QList<QByteArray> writes = splitEvery(bulkTransfer(payload, "HOT"), 100);
    const QByteArray entry = liveEntry("LGUP", "slipped 1", "\r\n");
    writes.insert(3, entry);
    writes.insert(6, "RHBU");
    writes.insert(8, "CDTIME0000042");
    writes.insert(9, liveEntry("ADDUP", "slipped 2", QByteArray("\r\n\0", 3)) + "OKEALL");
    int refreshes = 0;
    QObject::connect(&station->records.list.GetUpdatedRecordsTIM, &VbTimer::fired, [&] { ++refreshes; });
    ASSERT_NO_FATAL_FAILURE(deliver("IsEditingBob"));
    QFile::remove(workFile(u"HOT.dat"_s));
    // The file is the answer to the station's request: its header ends the
    // name in front of it before its bytes have all come.
    ASSERT_TRUE(station->protocol.sender.sendRequest("REQHOTKEYS"));
    for (const QByteArray& write : writes)
        ASSERT_NO_FATAL_FAILURE(deliver(write));
    ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberC-98"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-98"_s; }, 10000));
    EXPECT_EQ(readFile(workFile(u"HOT.dat"_s)), payload);
    EXPECT_EQ(occurrences(station->views.centre.RTB1->toPlainText(), u"slipped 1 {ok}"_s), 1);
    EXPECT_EQ(occurrences(station->views.centre.RTBC1->toPlainText(), u"slipped 2 {ok}"_s), 1);
    EXPECT_EQ(station->deadline.DeadlineSeconds, 42);
    EXPECT_TRUE(station->views.centre.Label6->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, 10000));
    EXPECT_FALSE(station->protocol.state.DatREC);
    EXPECT_EQ(boxes.beeps, 0);
}

// A Main Log reload during which the server pushes a whole transfer of
// another kind between two of the log's writes, and live entries: the log
// is set whole, the other file stored, the entries follow the log.
TEST_F(JoinedReadsTest, ATransferSlippedIntoTheMainLogIsTakenOut)
{
    const QByteArray log = mainLog(QByteArray("the reloaded log line \\par ").repeated(30) + "its last line");
    QList<QByteArray> writes = splitEvery(bulkTransfer(log, "LOG"), 256);
    writes.insert(2, bulkTransfer("Dana 10.0.0.7\r\n", "SCN"));
    writes.insert(3, liveEntry("LGUP", "after the reload", "\r\n"));
    QFile::remove(workFile(u"SLIST.lst"_s));
    for (const QByteArray& write : writes)
        ASSERT_NO_FATAL_FAILURE(deliver(write));
    ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberC-99"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-99"_s; }, 10000));
    const QString shown = station->views.centre.RTB1->toPlainText();
    EXPECT_EQ(occurrences(shown, u"the reloaded log line"_s), 30);
    EXPECT_TRUE(shown.contains(u"its last line"_s));
    EXPECT_FALSE(shown.contains(u"rtf1"_s) || shown.contains(u"Dana"_s)) << shown.toStdString();
    EXPECT_GT(shown.indexOf(u"after the reload {ok}"_s), shown.indexOf(u"its last line"_s));
    EXPECT_EQ(readFile(workFile(u"SLIST.lst"_s)), "Dana 10.0.0.7\r\n");
    EXPECT_EQ(boxes.beeps, 0);
}

// A Main Log reload that stalls past the watchdog is given up; the rest of
// it that arrives later ends nothing and replaces nothing: the log keeps
// what it showed.
TEST_F(JoinedReadsTest, ATransferGivenUpLeavesTheLogAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(showLogOf("the log as it stood"));
    const QByteArray reload = bulkTransfer(mainLog(QByteArray("a reloaded line \\par ").repeated(20)), "LOG");
    ASSERT_NO_FATAL_FAILURE(deliver(reload.first(200)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
    // The server pauses past the watchdog's second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
    ASSERT_NO_FATAL_FAILURE(deliver(reload.sliced(200, 100)));
    ASSERT_NO_FATAL_FAILURE(deliver(reload.sliced(300) + liveEntry("LGUP", "behind it", "\r\n")));
    ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberC-94"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-94"_s; }, 10000));
    const QString shown = station->views.centre.RTB1->toPlainText();
    EXPECT_TRUE(shown.contains(u"the log as it stood"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"rtf1"_s) || shown.contains(u"a reloaded line"_s)) << shown.toStdString();
    EXPECT_EQ(occurrences(shown, u"behind it {ok}"_s), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

// A 600-line reload stalls past the watchdog's second and is given up. Its
// rest, in which a technician's note quotes a header, may still come (in
// several reads, with an entry slipped between them) or never come; either
// way the live traffic behind it (an entry, a notice, a deadline, a lock, a
// file) acts once, the quoted header starts no transfer, and the log keeps
// what it showed until the next reload, which shows whole.
TEST_F(JoinedReadsTest, AGivenUpReloadsRestIsDroppedAndWhatFollowsActsOnce)
{
    QByteArray lines;
    for (int line = 0; line < 600; ++line)
        lines += line == 400 ? "Tech note: the string STARTDAT0599999 shows in the log \\par "
                             : "reloaded line " + QByteArray::number(line) + " \\par ";
    const QByteArray reload = bulkTransfer(mainLog(lines), "LOG");
    const qsizetype quote = reload.indexOf("STARTDAT0599999");
    const qsizetype head = reload.size() / 3;
    ASSERT_GT(quote, head + 100);
    const QByteArray rest = reload.sliced(head);
    const qsizetype atQuote = quote - head;
    ASSERT_GT(atQuote, 2000);
    struct Row {
        const char* name;
        // What comes of the reload's rest, if anything, before the traffic.
        QList<QByteArray> rest;
        QString slippedEntry;
    };
    const QByteArray slipped = liveEntry("LGUP", "slipped into the rest");
    const QList<Row> rows{
        {"its rest in three reads, the quote in the second", splitAt(rest, {atQuote - 2000, 2100}), {}},
        {"its rest with an entry slipped between two of its reads, the quote behind it",
         {rest.first(atQuote - 50), slipped, rest.sliced(atQuote - 50)},
         u"slipped into the rest {ok}"_s},
        {"its rest never comes", {}, {}},
    };
    const RecordsList& records = station->records.list;
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString n = QString::number(++number);
        const QByteArray stood = "the log as it stood " + n.toLatin1();
        ASSERT_NO_FATAL_FAILURE(showLogOf(stood));
        ASSERT_NO_FATAL_FAILURE(deliver("OKEALL"));
        QFile::remove(workFile(u"HOT.dat"_s));
        const int noticesBefore = records.changesHeard();
        const int beepsBefore = boxes.beeps;
        ASSERT_NO_FATAL_FAILURE(deliver(reload.first(head)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
        // The server pauses past the watchdog's second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
        QList<QByteArray> writes = row.rest;
        const QByteArray behind = liveEntry("LGUP", "behind it " + n.toLatin1());
        if (writes.isEmpty())
            writes.append(behind);
        else
            writes.back() += behind;
        writes += QList<QByteArray>{"RHBU", "CDTIME00000" + QByteArray::number(40 + number), "IsEditingBob",
                                    bulkTransfer("hot keys " + n.toLatin1(), "HOT"), "CaseNumberG-" + n.toLatin1()};
        for (const QByteArray& write : writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"G-"_s + n; }, 10000))
            << client->shell.CaseNumber.toStdString();
        const QString shown = station->views.centre.RTB1->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(stood))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u"rtf1"_s) || shown.contains(u"reloaded line"_s) || shown.contains(u"Tech note"_s))
            << shown.toStdString();
        EXPECT_EQ(occurrences(shown, u"behind it "_s + n + u" {ok}"_s), 1);
        if (!row.slippedEntry.isEmpty())
            EXPECT_EQ(occurrences(shown, row.slippedEntry), 1);
        EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice";
        EXPECT_EQ(station->deadline.DeadlineSeconds, 40 + number);
        EXPECT_TRUE(station->views.centre.Label6->text().endsWith(u"Bob"_s))
            << station->views.centre.Label6->text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(workFile(u"HOT.dat"_s)); }, 10000));
        EXPECT_EQ(readFile(workFile(u"HOT.dat"_s)), "hot keys " + n.toLatin1());
        EXPECT_FALSE(station->protocol.state.DatREC);
        EXPECT_EQ(boxes.beeps - beepsBefore, 1) << "the give-up's beep, and no other";
    }
    // The next reload shows whole.
    for (const QByteArray& write : splitEvery(reload, 1400))
        ASSERT_NO_FATAL_FAILURE(deliver(write));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return station->views.centre.RTB1->toPlainText().contains(u"reloaded line 599"_s); }, 20000));
    const QString shown = station->views.centre.RTB1->toPlainText();
    EXPECT_EQ(occurrences(shown, u"reloaded line "_s), 599);
    EXPECT_EQ(occurrences(shown, u"Tech note: the string STARTDAT0599999 shows in the log"_s), 1);
    EXPECT_FALSE(shown.contains(u"the log as it stood"_s) || shown.contains(u"rtf1"_s));
    EXPECT_FALSE(station->protocol.state.DatREC);
}

// A transfer stalls past the watchdog's second and is given up, with a live
// entry the server slipped between its writes before the stall; its rest
// then comes, quoting a header (at its very start, or further in), with the
// live traffic behind it. However the reads cut that rest and the traffic,
// the rest is the transfer's own and acts on nothing (the quoted header
// starts no transfer that would swallow what follows), the entry slipped
// before the stall shows once, and the traffic acts once.
TEST_F(JoinedReadsTest, AGivenUpTransfersRestIsItsOwnHoweverTheReadsCutIt)
{
    const QByteArray quote = "STARTDAT0599999ENDHOT is what the server sends\r\n";
    const QByteArray hot = "key one\r\nkey two\r\n" + quote + "key three\r\n";
    QByteArray lines;
    for (int line = 0; line < 60; ++line)
        lines += line == 40 ? "Tech note: " + quote.chopped(2) + " \\par "
                            : "reloaded line " + QByteArray::number(line) + " \\par ";
    const QByteArray log = mainLog(lines);
    struct Row {
        const char* name;
        QByteArray payload;
        QByteArray code;
        // Where the entry is slipped in, and where the transfer stalls.
        qsizetype slippedAt;
        qsizetype stallAt;
    };
    const QList<Row> rows{
        {"a hot key file whose rest starts with its quoted header", hot, "HOT", 9, hot.indexOf(quote)},
        {"a reload whose rest quotes a header further in", log, "LOG", 300, log.indexOf("Tech note") - 200},
    };
    const QByteArray slipped = liveEntry("LGUP", "slipped before the stall", "\r\n");
    const RecordsList& records = station->records.list;
    int number = 0;
    for (const Row& row : rows) {
        const QByteArray header = bulkTransfer(row.payload, row.code).chopped(row.payload.size() + 6);
        QByteArray restAndTraffic = row.payload.sliced(row.stallAt) + "END" + row.code;
        QList<qsizetype> eachWrite{restAndTraffic.size()};
        for (const QByteArray& message : {QByteArray("RHBU"), liveEntry("LGUP", "behind it", "\r\n"),
                                          QByteArray("CDTIME0000077")}) {
            restAndTraffic += message;
            eachWrite.append(restAndTraffic.size());
        }
        eachWrite.removeLast();
        QList<qsizetype> words;
        for (qsizetype at = 1; at < restAndTraffic.size(); ++at)
            if (restAndTraffic[at] >= 'A' && restAndTraffic[at] <= 'Z')
                words.append(at);
        QList<qsizetype> bytes;
        for (qsizetype at = 1; at < restAndTraffic.size(); ++at)
            bytes.append(at);
        const qsizetype inQuote = restAndTraffic.indexOf("STARTDAT") + 10;
        struct Cutting {
            const char* name;
            QList<qsizetype> cuts;
            // Where the server pauses long enough for the reads to settle,
            // short of the watchdog's second.
            qsizetype pausedAt = -1;
        };
        const QList<Cutting> cuttings{
            {"each write alone", eachWrite},
            {"in one read", {}},
            {"cut before every word", words},
            {"cut inside the quoted header", {inQuote, inQuote + 3}},
            {"byte by byte", bytes},
            {"paused inside the quoted header", {}, inQuote},
            {"paused before the rest's end", {}, restAndTraffic.indexOf("END" + row.code) - 5},
        };
        for (const auto& [cutting, cuts, pausedAt] : cuttings) {
            SCOPED_TRACE(std::string(row.name) + ", " + cutting);
            const QString n = QString::number(++number);
            const QByteArray stood = "the log as it stood " + n.toLatin1();
        ASSERT_NO_FATAL_FAILURE(showLogOf(stood));
            ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000001"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 1; }, 10000));
            QFile::remove(workFile(u"HOT.dat"_s));
            const int noticesBefore = records.changesHeard();
            const int beepsBefore = boxes.beeps;
            ASSERT_NO_FATAL_FAILURE(deliver(header));
            ASSERT_NO_FATAL_FAILURE(deliver(row.payload.first(row.slippedAt)));
            ASSERT_NO_FATAL_FAILURE(deliver(slipped));
            ASSERT_NO_FATAL_FAILURE(deliver(row.payload.sliced(row.slippedAt, row.stallAt - row.slippedAt)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
            // The server pauses past the watchdog's second.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
            if (pausedAt < 0) {
                ASSERT_NO_FATAL_FAILURE(deliverCut(restAndTraffic, cuts));
            } else {
                ASSERT_NO_FATAL_FAILURE(deliver(restAndTraffic.first(pausedAt)));
                QTest::qWait(500);
                ASSERT_NO_FATAL_FAILURE(deliver(restAndTraffic.sliced(pausedAt)));
            }
            ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberR-" + n.toLatin1()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"R-"_s + n; }, 10000))
                << client->shell.CaseNumber.toStdString();
            const QString shown = station->views.centre.RTB1->toPlainText();
            EXPECT_TRUE(shown.contains(QString::fromLatin1(stood))) << shown.toStdString();
            EXPECT_FALSE(shown.contains(u"reloaded line"_s) || shown.contains(u"Tech note"_s)) << shown.toStdString();
            EXPECT_EQ(occurrences(shown, u"slipped before the stall {ok}"_s), 1);
            EXPECT_EQ(occurrences(shown, u"behind it {ok}"_s), 1);
            EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice";
            EXPECT_EQ(station->deadline.DeadlineSeconds, 77);
            EXPECT_FALSE(QFile::exists(workFile(u"HOT.dat"_s)));
            EXPECT_FALSE(station->protocol.state.DatREC);
            EXPECT_EQ(client->shell.AccessLevel, 4);
            EXPECT_EQ(boxes.beeps - beepsBefore, 1) << "the give-up's beep, and no other";
        }
    }
}

// A hot key file stalls past the watchdog's second with entries for two logs
// and a notice slipped in before the stall, and its rest never comes: which
// of its bytes were slipped in cannot be told, so none acts, and what they
// would have changed is asked for: each log once however many of its
// entries stood there, the notice's list once. While a log asked for has
// not come, another doubt of it asks nothing more; once it has, it does.
TEST_F(JoinedReadsTest, WhatStoodInATransferWhoseRestNeverComesIsAskedFor)
{
    const QByteArray hot = "key one\r\nkey two\r\nkey three\r\nkey four\r\n";
    const QByteArray header = bulkTransfer(hot, "HOT").chopped(hot.size() + 6);
    const QByteArray main = liveEntry("LGUP", "for the Main Log", "\r\n");
    const QByteArray admin = liveEntry("ADDUP", "for the ADMIN log", "\r\n");
    const QByteArray other = liveEntry("ADDUP", "for it too", "\r\n");
    const RecordsList& records = station->records.list;
    // Up to the stall, with what the server slipped in.
    const QList<std::pair<const char*, QList<QByteArray>>> cuttings{
        {"each alone", {header, hot.first(9), main, hot.sliced(9, 9), admin, "RHBU", other, hot.sliced(18, 10)}},
        {"joined into the file's reads",
         {header + hot.first(9) + main, hot.sliced(9, 9) + admin + "RHBU" + other + hot.sliced(18, 10)}},
    };
    const auto stall = [&](const QList<QByteArray>& writes, const QByteArray& caseNumber) {
        for (const QByteArray& write : writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
        // The server pauses past the watchdog's second, and its rest never
        // comes: its next traffic does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
        ASSERT_NO_FATAL_FAILURE(deliver("CaseNumber" + caseNumber));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == QString::fromLatin1(caseNumber); },
                                    10000));
    };
    int number = 0;
    for (const auto& [cutting, writes] : cuttings) {
        SCOPED_TRACE(cutting);
        const QByteArray n = QByteArray::number(++number);
        ASSERT_NO_FATAL_FAILURE(startHotKeyCase(n));
        const qsizetype sentBefore = sent().size();
        const int noticesBefore = records.changesHeard();
        ASSERT_NO_FATAL_FAILURE(stall(writes, "W-" + n));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(sentBefore).contains("REQADCOM"); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return records.changesHeard() > noticesBefore; }, 10000));
        QTest::qWait(300);
        EXPECT_EQ(sent().mid(sentBefore).count("REQLOG"), 1);
        EXPECT_EQ(sent().mid(sentBefore).count("REQADCOM"), 1);
        EXPECT_FALSE(sent().mid(sentBefore).contains("REQNOC"));
        EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice, once";
        EXPECT_FALSE(QFile::exists(workFile(u"HOT.dat"_s)));
        const QString shown = station->views.centre.RTB1->toPlainText();
        EXPECT_FALSE(shown.contains(u"for the Main Log"_s)) << "an entry in doubt acted";

        // Again, while the logs asked for have not come.
        ASSERT_NO_FATAL_FAILURE(stall(writes, "X-" + n));
        QTest::qWait(300);
        EXPECT_EQ(sent().mid(sentBefore).count("REQLOG"), 1);
        EXPECT_EQ(sent().mid(sentBefore).count("REQADCOM"), 1);

        // The Main Log's answer came; its next doubt asks for it again.
        ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer(mainLog("the log answered " + n), "LOG")));
        ASSERT_NO_FATAL_FAILURE(stall(writes, "Y-" + n));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(sentBefore).count("REQLOG") == 2; }, 10000));
        QTest::qWait(300);
        EXPECT_EQ(sent().mid(sentBefore).count("REQLOG"), 2);
        EXPECT_EQ(sent().mid(sentBefore).count("REQADCOM"), 1);
        EXPECT_EQ(client->shell.AccessLevel, 4);
    }
}

// The same stall on a quiet link: nothing comes behind it, neither its rest
// nor other traffic. What stood in it is asked for all the same, once the
// rest has had the hold to come: nothing waits for the server's next
// traffic. When the rest does come later, it is still the file's: the file is
// not stored, and what was asked for is not handled again.
TEST_F(JoinedReadsTest, WhatStoodInATransferGivenUpOnAQuietLinkIsAskedForWithinTheHold)
{
    const QByteArray hot = "key one\r\nkey two\r\nkey three\r\nkey four\r\n";
    const QByteArray header = bulkTransfer(hot, "HOT").chopped(hot.size() + 6);
    const QByteArray main = liveEntry("LGUP", "for the Main Log", "\r\n");
    const QByteArray admin = liveEntry("ADDUP", "for the ADMIN log", "\r\n");
    const RecordsList& records = station->records.list;
    const QList<std::pair<const char*, QList<QByteArray>>> cuttings{
        {"each alone", {header, hot.first(9), main, hot.sliced(9, 9), admin, "RHBU", hot.sliced(18, 10)}},
        {"joined into the file's reads", {header + hot.first(9) + main, hot.sliced(9, 9) + admin + "RHBU" + hot.sliced(18, 10)}},
    };
    const auto hold = std::chrono::duration_cast<std::chrono::milliseconds>(GivenUpRest::kHold).count();
    int number = 0;
    for (const auto& [cutting, writes] : cuttings) {
        SCOPED_TRACE(cutting);
        const QByteArray n = QByteArray::number(++number);
        ASSERT_NO_FATAL_FAILURE(startHotKeyCase(n));
        const qsizetype sentBefore = sent().size();
        const int noticesBefore = records.changesHeard();
        for (const QByteArray& write : writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
        // The server pauses past the watchdog's second, and sends nothing more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
        QElapsedTimer sinceGiveUp;
        sinceGiveUp.start();
        const auto asked = [&] {
            const QByteArray since = sent().mid(sentBefore);
            return since.contains("REQLOG") && since.contains("REQADCOM") && records.changesHeard() > noticesBefore;
        };
        ASSERT_TRUE(QTest::qWaitFor(asked, 10000));
        const qint64 took = sinceGiveUp.elapsed();
        EXPECT_GE(took, hold - 200) << "the rest had the hold to come";
        EXPECT_LE(took, hold + 1500) << "the re-asks waited for traffic";
        QTest::qWait(300);
        EXPECT_EQ(sent().mid(sentBefore).count("REQLOG"), 1);
        EXPECT_EQ(sent().mid(sentBefore).count("REQADCOM"), 1);
        EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice, once";

        // The rest comes after all, with traffic behind it.
        ASSERT_NO_FATAL_FAILURE(deliver(hot.sliced(28) + "ENDHOT" + "CaseNumberQ-" + n));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"Q-"_s + QString::fromLatin1(n); },
                                    10000));
        QTest::qWait(300);
        EXPECT_FALSE(QFile::exists(workFile(u"HOT.dat"_s)));
        EXPECT_FALSE(station->views.centre.RTB1->toPlainText().contains(u"for the Main Log"_s));
        EXPECT_FALSE(station->views.centre.RTBC1->toPlainText().contains(u"for the ADMIN log"_s));
        EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice, once";
        EXPECT_EQ(sent().mid(sentBefore).count("REQLOG"), 1);
        EXPECT_EQ(sent().mid(sentBefore).count("REQADCOM"), 1);
        EXPECT_EQ(client->shell.AccessLevel, 4);
        EXPECT_FALSE(station->protocol.state.DatREC);
    }
}

// A hot key file whose bytes no set of slipped messages makes its length
// (the server counted it three bytes long), holding an entry and a notice
// the server may have slipped in: which are the file's cannot be told, so
// none acts, and what they would have changed is asked for once each, with
// the file. Where the bytes behind its marker stall as its rest would, with
// an entry for another log in them, that log is asked for too.
TEST_F(JoinedReadsTest, WhatStoodInATransferNoExplanationSortsOutIsAskedFor)
{
    const QByteArray hot = "key one\r\nkey two\r\n";
    const QByteArray header = "STARTDAT02" + QByteArray::number(hot.size() + 3);
    const QByteArray main = liveEntry("LGUP", "in a miscounted file", "\r\n");
    const QByteArray admin = liveEntry("ADDUP", "behind a marker in doubt", "\r\n");
    const QByteArray rest = "key three\r\n" + admin;
    const RecordsList& records = station->records.list;
    struct Row {
        const char* name;
        QList<QByteArray> writes;
        // Written after the file, then the server pauses past a second.
        QByteArray stalled = {};
    };
    const QList<Row> rows{
        {"each alone", {header + hot.first(9), main, "RHBU", hot.sliced(9) + "ENDHOT"}},
        {"joined into one read", {header + hot.first(9) + main + "RHBU" + hot.sliced(9) + "ENDHOT"}},
        {"its bytes behind the marker stalling", {header + hot.first(9), main, "RHBU", hot.sliced(9) + "ENDHOT"},
         rest},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray n = QByteArray::number(++number);
        ASSERT_NO_FATAL_FAILURE(startHotKeyCase(n));
        const qsizetype sentBefore = sent().size();
        const int noticesBefore = records.changesHeard();
        for (const QByteArray& write : row.writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        if (!row.stalled.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(deliver(row.stalled));
            QTest::qWait(1500);
        }
        ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberU-" + n));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"U-"_s + QString::fromLatin1(n); },
                                    10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(sentBefore).contains("REQLOG"); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return records.changesHeard() > noticesBefore; }, 10000));
        QTest::qWait(300);
        EXPECT_EQ(sent().mid(sentBefore).count("REQHOTKEYS"), 1);
        EXPECT_EQ(sent().mid(sentBefore).count("REQLOG"), 1);
        EXPECT_EQ(sent().mid(sentBefore).count("REQADCOM"), row.stalled.isEmpty() ? 0 : 1);
        EXPECT_FALSE(sent().mid(sentBefore).contains("REQNOC"));
        EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice, once";
        EXPECT_FALSE(QFile::exists(workFile(u"HOT.dat"_s)));
        EXPECT_FALSE(station->views.centre.RTB1->toPlainText().contains(u"in a miscounted file"_s))
            << "an entry in doubt acted";
        EXPECT_EQ(client->shell.AccessLevel, 4);
        EXPECT_FALSE(station->protocol.state.DatREC);
    }
}

// A hot key file quotes its own end marker near its end; an entry the server
// slipped in before it pushes that quote past the file's length, where it
// explains nothing. The file's text behind the quote (a level word, a quoted
// header) acts on nothing, however the reads cut it: it is the file's, up
// to the marker that does explain it. The file, in doubt, is asked again;
// the entry shows once and the traffic behind acts once.
TEST_F(JoinedReadsTest, AMarkerQuotedPastTheLengthEndsNothing)
{
    const QByteArray hot = "key one\r\nthe server ends with ENDHOT\r\nkey: PARTIAL STARTDAT0599999\r\n";
    const QByteArray slipped = liveEntry("LGUP", "slipped into the keys", "\r\n");
    const CutStream cut = cutStream({bulkTransfer(hot, "HOT").chopped(hot.size() + 6), hot.first(9), slipped,
                                     hot.sliced(9) + "ENDHOT", "RHBU", "CDTIME0000055"});
    const QByteArray& stream = cut.stream;
    ASSERT_GT(stream.indexOf("ENDHOT"), 12 + hot.size()) << "the quote stands past the length";
    int number = 0;
    for (const auto& [cutting, cuts] : cut.cuttings) {
        SCOPED_TRACE(cutting);
        const QString n = QString::number(++number);
        ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000001"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 1; }, 10000));
        QFile::remove(workFile(u"HOT.dat"_s));
        const Before was = before();
        ASSERT_NO_FATAL_FAILURE(deliverEndingWithTraffic(stream, cuts, n, was));
        const QString shown = station->views.centre.RTB1->toPlainText();
        EXPECT_EQ(occurrences(shown, u"slipped into the keys {ok}"_s) - occurrences(was.shown, u"slipped into the keys {ok}"_s),
                  1);
        EXPECT_FALSE(QFile::exists(workFile(u"HOT.dat"_s)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(was.sent).contains("REQHOTKEYS"); }, 10000));
    }
}

// A file quotes its own end marker, and the server slips entries in ahead
// of the quote: one pushes it exactly where the file's length and the other
// put the end, or the quote lands at exactly the announced length. The
// file's own marker behind it explains the transfer too: the file is not
// stored and is asked again, the entry both readings take out shows once,
// the other's log is asked for, a word the file quotes behind the quote acts
// on nothing, and the traffic behind the file acts once; in one read, each
// write alone, and cut before every word.
TEST_F(JoinedReadsTest, AQuotedMarkerThatExplainsTheTransferLeavesItInDoubt)
{
    const QByteArray first = liveEntry("LGUP", "slipped ahead of the quote");
    const QByteArray behind = liveEntry("NOCUP", "slipped where the quote would stand");
    struct Row {
        const char* name;
        QByteArray code;
        QString file;
        QByteArray askedAgain;
        // The first entry comes too (the quote lands past the length).
        bool pushed;
    };
    const QList<Row> rows{
        {"a hot key file, the quote pushed past the length", "HOT", u"HOT.dat"_s, "REQHOTKEYS", true},
        {"a hot key file, the quote at the length", "HOT", u"HOT.dat"_s, "REQHOTKEYS", false},
        {"a board, the quote pushed past the length", "SBD", u"SB.dat"_s, "REQSBD", true},
        {"a board, the quote at the length", "SBD", u"SB.dat"_s, "REQSBD", false},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray marker = "END" + row.code;
        const QByteArray head = "key one\r\nkey two: the server ends with ";
        // From the quote on, the file is as long as the entry behind.
        const QByteArray tail = marker + QByteArray(" then PARTIAL and the keys go on").leftJustified(behind.size() - 6, '.');
        ASSERT_EQ(tail.size(), behind.size());
        const QByteArray file = head + tail;
        const QByteArray ownMarker = row.code == "SBD" ? marker + marker : marker;
        const QByteArray length = QByteArray::number(file.size());
        QList<QByteArray> writes{"STARTDAT0" + QByteArray::number(length.size()) + length, head.first(9)};
        if (row.pushed)
            writes += first;
        writes += {head.sliced(9), behind, tail + ownMarker, "RHBU", "CDTIME0000055"};
        const CutStream cut = cutStream(writes);
        const QByteArray& stream = cut.stream;
        for (const auto& [cutting, cuts] : cut.cuttings) {
            SCOPED_TRACE(cutting);
            const QString n = QString::number(++number);
            ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000001"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 1; }, 10000));
            // The answers that end the requests asked last: each row asks afresh.
            ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer("{\\rtf1 the NOC log}", "NOC")));
            ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer("k\r\n", "HOT")));
            ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer("b\r\n", "SBD") + "ENDSBD"));
            QTest::qWait(300);
            QFile::remove(workFile(row.file));
            const Before was = before();
            ASSERT_NO_FATAL_FAILURE(deliverEndingWithTraffic(stream, cuts, n, was));
            const QString shown = station->views.centre.RTB1->toPlainText();
            const QString firstShown = u"slipped ahead of the quote {ok}"_s;
            EXPECT_EQ(occurrences(shown, firstShown) - occurrences(was.shown, firstShown), row.pushed ? 1 : 0);
            EXPECT_FALSE(QFile::exists(workFile(row.file)));
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(was.sent).contains(row.askedAgain); }, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(was.sent).contains("REQNOC"); }, 10000))
                << "the entry in doubt's log";
            QTest::qWait(300);
            EXPECT_EQ(sent().mid(was.sent).count(row.askedAgain), 1);
        }
    }
}

// A station list and a live entry the server slipped side by side into a
// reload, in one read or each alone, explain the reload's surplus one way
// only: the log shows whole, the list is stored, the entry shows once, and
// the log is not asked again.
TEST_F(JoinedReadsTest, AListAndAnEntrySlippedSideBySideAreCertain)
{
    QByteArray lines;
    for (int line = 0; line < 40; ++line)
        lines += "reloaded line " + QByteArray::number(line) + " \\par ";
    const QByteArray log = mainLog(lines);
    const QByteArray list = bulkTransfer("Alpha\r\nBravo\r\n", "SCN");
    const QByteArray entry = liveEntry("LGUP", "slipped beside the list", "\r\n");
    const QByteArray header = bulkTransfer(log, "LOG").chopped(log.size() + 6);
    const qsizetype at = log.size() / 2;
    const QList<std::pair<const char*, QList<QByteArray>>> rows{
        {"side by side in one read", {header, log.first(at), list + entry, log.sliced(at) + "ENDLOG"}},
        {"each alone", {header, log.first(at), list, entry, log.sliced(at) + "ENDLOG"}},
        {"joined with the log's bytes", {header, log.first(at) + list + entry + log.sliced(at), "ENDLOG"}},
        {"the entry first", {header, log.first(at), entry + list, log.sliced(at) + "ENDLOG"}},
    };
    for (const auto& [name, writes] : rows) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(deliver(bulkTransfer(mainLog("the log as it stood"), "LOG")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return station->views.centre.RTB1->toPlainText().contains(u"the log as it stood"_s); }, 10000));
        QFile::remove(workFile(u"SLIST.lst"_s));
        const qsizetype sentBefore = sent().size();
        const int beepsBefore = boxes.beeps;
        for (const QByteArray& write : writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return station->views.centre.RTB1->toPlainText().contains(u"reloaded line 39"_s); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(workFile(u"SLIST.lst"_s)); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return station->views.centre.RTB1->toPlainText().contains(u"slipped beside the list {ok}"_s);
        }, 10000));
        EXPECT_EQ(readFile(workFile(u"SLIST.lst"_s)), "Alpha\r\nBravo\r\n");
        const QString shown = station->views.centre.RTB1->toPlainText();
        EXPECT_EQ(occurrences(shown, u"reloaded line "_s), 40);
        EXPECT_EQ(occurrences(shown, u"slipped beside the list {ok}"_s), 1);
        EXPECT_FALSE(sentWithin(300, sentBefore).contains("REQLOG"));
        EXPECT_EQ(boxes.beeps - beepsBefore, 0);
    }
}

// A reload cut short by the server, then the answer to the station's next
// request (the conversation colours, a record file) right behind its bytes
// before the watchdog's second is up, or right after: that answer is stored
// whole as its own file, never with the cut reload's bytes in front of it,
// and the log keeps what it showed.
TEST_F(JoinedReadsTest, ACutTransferFollowedByTheNextAnswerLeavesThatAnswerWhole)
{
    QByteArray lines;
    for (int line = 0; line < 400; ++line)
        lines += "reloaded line " + QByteArray::number(line) + " \\par ";
    const QByteArray reload = bulkTransfer(mainLog(lines), "LOG");
    const QByteArray colours = "0,0,0\r\n255,255,255\r\n0,0,255\r\n123456";
    ASSERT_EQ(colours.size(), 35);
    QList<QByteArray> cells{"150", "1", "0", "0", "0", "0", "0", "0", "0", "", "Subject", "Kim Lee"};
    cells.resize(11 + 33);
    cells.append("END OF FILE");
    const QByteArray records = fixedRecords(150, cells);
    struct Row {
        const char* name;
        QByteArray answer;
        // Where the station's reads cut the cut reload's last part and the
        // answer behind it.
        QList<qsizetype> cuts;
        // The answer comes once the watchdog gave the reload up.
        bool afterTheWatchdog = false;
        // The reload is cut 20 bytes short of its end, not halfway.
        bool nearItsEnd = false;
    };
    const QByteArray txp = bulkTransfer(colours, "TXP");
    const QByteArray rec = bulkTransfer(records, "REC");
    const qsizetype tail = 300;
    const QList<Row> rows{
        {"the colours in a read of their own", txp, {tail}},
        {"the colours joined with the reload's last bytes", txp, {}},
        {"the colours' header alone, their bytes cut", txp, {tail, tail + 12, tail + 30}},
        {"the colours once the watchdog fired", txp, {tail}, true},
        {"a record file in a read of its own", rec, {tail}},
        {"a record file cut in its records", rec, {tail + 20, tail + 3000}},
        // Behind a reload cut short of its last bytes, the answer runs past
        // the reload's length: its marker is its own, and ends nothing else.
        {"the colours behind a reload cut near its end", txp, {tail}, false, true},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray stood = "the log as it stood " + QByteArray::number(++number);
        ASSERT_NO_FATAL_FAILURE(showLogOf(stood));
        const QString file = row.answer == txp ? u"TxTCol.dat"_s : client->shell.CaseNumber + u"_Records.rmq"_s;
        QFile::remove(workFile(file));
        const int beepsBefore = boxes.beeps;
        const QByteArray cut = reload.first(row.nearItsEnd ? reload.size() - 20 : reload.size() / 2);
        ASSERT_NO_FATAL_FAILURE(deliver(cut.first(cut.size() - tail)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
        if (row.afterTheWatchdog) {
            ASSERT_NO_FATAL_FAILURE(deliver(cut.last(tail)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
            ASSERT_NO_FATAL_FAILURE(deliver(row.answer));
        } else {
            ASSERT_NO_FATAL_FAILURE(deliverCut(cut.last(tail) + row.answer, row.cuts));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(workFile(file)); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.state.DatREC; }, 10000));
        // The colours are stored as one line.
        EXPECT_EQ(readFile(workFile(file)), row.answer == txp ? colours + "\r\n" : records);
        const QString shown = station->views.centre.RTB1->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(stood))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u"reloaded line"_s));
        EXPECT_EQ(boxes.beeps - beepsBefore, 1) << "the give-up's beep, and no other";
        // The next message acts.
        ASSERT_NO_FATAL_FAILURE(deliver("CaseNumberW-" + QByteArray::number(number)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client->shell.CaseNumber == u"W-"_s + QString::number(number); }, 10000));
    }
}

// The server slips its messages between a transfer's writes, and a late
// read joins them with the transfer's bytes anywhere. Each row's file holds
// exactly the server's bytes, each slipped message acts once, and a word in
// a file acts never; where the bytes allow more than one explanation the
// file is not stored damaged but asked for again.
TEST_F(JoinedReadsTest, WhatTheServerSlipsIntoATransferIsTakenOutExactly)
{
    struct Row {
        const char* name;
        QList<QByteArray> writes;
        // Empty: the case's record file.
        QString file;
        // Empty: the file is not stored.
        QByteArray bytes;
        // Notices of a records change handled: each owes the list a refresh.
        int refreshes = 0;
        QString editor;
        QByteArray stations;
        int deadlineSeconds = -1;
        QString mainLogEntry;
        // The requests that ask again for the file, when it is not stored,
        // and for what a message in doubt would have changed; each once.
        QList<QByteArray> askedAgain;
    };
    const QByteArray nuls(6, '\0');
    const QByteArray entry = liveEntry("LGUP", "slipped entry", QByteArray("\r\n\0", 3));
    const QByteArray crlfEntry = liveEntry("LGUP", "slipped before a line end", "\r\n");
    // Three entries of one size.
    const QByteArray sameSize[] = {liveEntry("ADDUP", "quoted by a file.", "\r\n"),
                                   liveEntry("LGUP", "entry in doubt one", "\r\n"),
                                   liveEntry("NOCUP", "entry in doubt 2.", "\r\n")};
    const QByteArray quotingLength = QByteArray::number(18 + sameSize[0].size());
    // A person's record file, with entries slipped into the NUL filler of
    // four records, each with a line end that may take a NUL of the filler
    // too, and a notice alone in the filler of another; each joined to the
    // file's bytes before it in one read.
    QList<QByteArray> cells{"150", "1", "0", "0", "0", "0", "0", "0", "0", "", "Subject", "Kim Lee"};
    cells.resize(11 + 33);
    cells.append("END OF FILE");
    const QByteArray records = fixedRecords(150, cells);
    QList<QByteArray> recordWrites{"STARTDAT04" + QByteArray::number(records.size())};
    qsizetype from = 0;
    for (const auto& [record, message] : QList<std::pair<int, QByteArray>>{
             {2, liveEntry("LGUP", "slipped first", "\r\n")}, {5, liveEntry("NOCUP", "slipped second", "\r\n")},
             {12, "RHBU"}, {15, liveEntry("LGUP", "slipped third", "\r\n")},
             {19, liveEntry("LGUP", "slipped fourth", "\r\n")}}) {
        const qsizetype at = 150 * (record - 1) + 40;
        recordWrites.back() += records.sliced(from, at - from) + message;
        recordWrites += QByteArray();
        from = at;
    }
    recordWrites.back() += records.sliced(from) + "ENDREC";
    // A NUL-padded hot key file with four entries joined into its reads, each
    // with a line end that may take a NUL of the file's too, and a notice
    // alone in the NULs: the entries' NULs add up to the notice.
    const QByteArray padded = "keys" + nuls.repeated(6) + "end";
    QList<QByteArray> paddedWrites{"STARTDAT02" + QByteArray::number(padded.size()) + "keys" + nuls};
    for (int i = 0; i < 4; ++i) {
        paddedWrites.back() += liveEntry("LGUP", "slipped among NULs " + QByteArray::number(i), "\r\n");
        paddedWrites.append(nuls + (i == 1 ? "RHBU" + nuls : QByteArray()));
    }
    paddedWrites.back() += "end" + QByteArray("ENDHOT");
    const QList<Row> rows{
        {.name = "a notice joined into a read",
         .writes = {"STARTDAT0229hot one\r\n", "hot twoRHBU\r\nhot three\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot one\r\nhot two\r\nhot three\r\n",
         .refreshes = 1},
        {.name = "a name joined into a read",
         .writes = {"STARTDAT0229hot one\r\n", "hot twoIsEditingCarol\r\nhot three\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot one\r\nhot two\r\nhot three\r\n",
         .editor = u"Carol"_s},
        {.name = "a deadline and a whole transfer joined into a read",
         .writes = {"STARTDAT0229hot one\r\n",
                    "hot twoCDTIME0000042STARTDAT0203xyzENDSCN\r\nhot three\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot one\r\nhot two\r\nhot three\r\n",
         .stations = "xyz",
         .deadlineSeconds = 42},
        // Its header in one read and its marker, past the outer transfer's
        // length, in the next: that marker ends only the slipped transfer.
        {.name = "a whole transfer slipped across two reads, its marker past the length",
         .writes = {"STARTDAT0229hot one\r\n", "hot twoSTARTDAT0203x", "yzENDSCN\r\nhot three\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot one\r\nhot two\r\nhot three\r\n",
         .stations = "xyz"},
        {.name = "an entry before a NUL-padded read",
         .writes = {"STARTDAT0217hot" + nuls, entry, nuls + "xyENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot" + nuls + nuls + "xy",
         .mainLogEntry = u"slipped entry {ok}"_s},
        {.name = "an entry before a read that starts with a line end",
         .writes = {"STARTDAT0218hot one", crlfEntry, "\r\nhot two\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot one\r\nhot two\r\n",
         .mainLogEntry = u"slipped before a line end {ok}"_s},
        // The board's marker comes twice; a read of its text that starts
        // with a word of the protocol is its text.
        // Past the length, the file's "END" and a slipped "NOCUP…" spell
        // "ENDNOC": no end marker, as a message starts at its code.
        {.name = "the file's END with an entry for the NOC log slipped behind it",
         .writes = {"STARTDAT0224hot one\r\n", liveEntry("LGUP", "slipped first", "\r\n") + "the END",
                    liveEntry("NOCUP", "slipped second") + " of it\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "hot one\r\nthe END of it\r\n",
         .mainLogEntry = u"slipped first {ok}"_s},
        {.name = "a board whose read starts with a refusal",
         .writes = {"STARTDAT0224Access ", "DENIED to press\r\n", "ENDSBDENDSBD"},
         .file = u"SB.dat"_s,
         .bytes = "Access DENIED to press\r\n"},
        {.name = "a board with a notice slipped in",
         .writes = {"STARTDAT0216line 1\r\n", "RHBU", "line 2\r\nENDSBDENDSBD"},
         .file = u"SB.dat"_s,
         .bytes = "line 1\r\nline 2\r\n",
         .refreshes = 1},
        // "FULL" at a read's start or the joined notice: the four bytes
        // over the length may be either. The notice's list is asked for.
        {.name = "a level word and a notice joined into a read",
         .writes = {"STARTDAT0223keys: ", "FULL list\r\nmoreRHBU\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .refreshes = 1,
         .askedAgain = {"REQHOTKEYS"}},
        // The file quotes an entry, which came as a read of its own as two
        // slipped entries of the same size did: any two of the three may be
        // the slipped ones. Each entry's log is asked for, and the file.
        {.name = "a quoted entry and two slipped ones of one size, each a read of its own",
         .writes = {"STARTDAT0" + QByteArray::number(quotingLength.size()) + quotingLength + "key one\r\n", sameSize[0],
                    sameSize[1], sameSize[2], "key two\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .askedAgain = {"REQHOTKEYS", "REQADCOM", "REQLOG", "REQNOC"}},
        // A file stored whole between the rows that ask for it again: a
        // station asks a few times in a row, not for ever.
        {.name = "a file whose read starts with a level",
         .writes = {"STARTDAT0217keys: ", "FULL list\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .bytes = "keys: FULL list\r\n"},
        // An alert may say nothing: its five bytes or the level the file
        // quotes may be what the server slipped in.
        {.name = "an empty alert joined into a file that quotes a level",
         .writes = {"STARTDAT0224keys: ", "FULL7 list\r\nmoreEACCC\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .askedAgain = {"REQHOTKEYS"}},
        // A refusal the file quotes right against a slipped entry, and a
        // notice of its size joined further on: either may be the server's.
        {.name = "a refusal the file quotes against an entry, a notice elsewhere",
         .writes = {"STARTDAT0225keys: DENIED", liveEntry("LGUP", "slipped beside a refusal", "\r\n"),
                    " list\r\nmoreOKEALL\r\nENDHOT"},
         .file = u"HOT.dat"_s,
         .mainLogEntry = u"slipped beside a refusal {ok}"_s,
         .askedAgain = {"REQHOTKEYS"}},
        // The entries act; the notice may be the server's or the file's
        // bytes, and the file is not stored with either reading: the
        // notice's list is asked for, and the file.
        {.name = "a notice alone in a NUL-padded file, beside entries whose NULs add up to it",
         .writes = paddedWrites,
         .file = u"HOT.dat"_s,
         .refreshes = 1,
         .mainLogEntry = u"slipped among NULs 2 {ok}"_s,
         .askedAgain = {"REQHOTKEYS"}},
        // Last: the refresh the notice owes waits behind the request the
        // record file arms, its timer firing again meanwhile.
        {.name = "a notice alone in a record file's NUL filler among entries",
         .writes = recordWrites,
         .bytes = records,
         .refreshes = 1,
         .mainLogEntry = u"slipped fourth {ok}"_s},
    };
    // Counted as heard, not as the refresh timer's firings, which repeat
    // while a refresh asked waits for its answer.
    const RecordsList& list = station->records.list;
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No name: the case's record file.
        const QString file = row.file.isEmpty() ? client->shell.CaseNumber + u"_Records.rmq"_s : row.file;
        QFile::remove(workFile(file));
        QFile::remove(workFile(u"SLIST.lst"_s));
        ASSERT_NO_FATAL_FAILURE(deliver("OKEALL"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->views.centre.Label6->text().isEmpty(); }, 10000));
        const int refreshesBefore = list.changesHeard();
        const int beepsBefore = boxes.beeps;
        const qsizetype sentBefore = sent().size();
        for (const QByteArray& write : row.writes)
            ASSERT_NO_FATAL_FAILURE(deliver(write));
        const QString caseNumber = u"T-"_s + QString::number(++number);
        ASSERT_NO_FATAL_FAILURE(deliver("CaseNumber" + caseNumber.toLatin1()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == caseNumber; }, 10000));
        if (row.bytes.isEmpty()) {
            EXPECT_FALSE(QFile::exists(workFile(file)));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(workFile(file)); }, 10000));
            EXPECT_EQ(readFile(workFile(file)), row.bytes);
        }
        if (row.refreshes > 0)
            EXPECT_TRUE(QTest::qWaitFor([&] { return list.changesHeard() - refreshesBefore == row.refreshes; }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(list.changesHeard() - refreshesBefore, row.refreshes);
        if (row.editor.isEmpty())
            EXPECT_TRUE(station->views.centre.Label6->text().isEmpty()) << station->views.centre.Label6->text().toStdString();
        else
            EXPECT_TRUE(station->views.centre.Label6->text().endsWith(row.editor))
                << station->views.centre.Label6->text().toStdString();
        if (!row.stations.isEmpty())
            EXPECT_EQ(readFile(workFile(u"SLIST.lst"_s)), row.stations);
        if (row.deadlineSeconds >= 0)
            EXPECT_EQ(station->deadline.DeadlineSeconds, row.deadlineSeconds);
        if (!row.mainLogEntry.isEmpty())
            EXPECT_EQ(occurrences(station->views.centre.RTB1->toPlainText(), row.mainLogEntry), 1);
        EXPECT_EQ(client->shell.AccessLevel, 4) << "a word in the file acted";
        EXPECT_EQ(boxes.beeps - beepsBefore, 0);
        for (const QByteArray& request : row.askedAgain)
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent().mid(sentBefore).count(request) == 1; }, 10000))
                << request.toStdString() << " asked " << sent().mid(sentBefore).count(request) << " times";
        // Once: the doubt that the held bytes renew is covered by the
        // request outstanding.
        QTest::qWait(row.askedAgain.isEmpty() ? 0 : 1500);
        for (const QByteArray& request : row.askedAgain)
            EXPECT_EQ(sent().mid(sentBefore).count(request), 1) << request.toStdString();
        EXPECT_FALSE(station->protocol.state.DatREC);
    }
}

// However many transfers one read holds, each is stored in turn and the
// station neither overflows its stack nor loses the message behind them.
TEST_F(JoinedReadsTest, AThousandTransfersInOneRead)
{
    QByteArray read;
    for (int i = 0; i < 1000; ++i)
        read += "STARTDAT0203" + QByteArray::number(i).rightJustified(3, '0') + (i % 2 ? "ENDHOT" : "ENDSCN");
    read += "CaseNumberC-89";
    ASSERT_NO_FATAL_FAILURE(deliver(read));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-89"_s; }, 60000))
        << client->shell.CaseNumber.toStdString();
    EXPECT_EQ(readFile(workFile(u"SLIST.lst"_s)), "998");
    EXPECT_EQ(readFile(workFile(u"HOT.dat"_s)), "999");
    EXPECT_FALSE(station->protocol.state.DatREC);
    EXPECT_EQ(boxes.beeps, 0);
}

// A long live entry the network hands over a segment at a time: the station
// looks at each byte a constant number of times while the entry waits for its
// closing brace, so the reads cost it little however many there are, and the
// entry and the message behind it act once it is whole.
TEST_F(JoinedReadsTest, ALongEntryInManySmallReadsCostsLittle)
{
    const int kSegment = 1460;
    const QByteArray text = QByteArray("line of the long entry \\par ").repeated(40'000) + "last line";
    const QByteArray entry = liveEntry("LGUP", text);
    ASSERT_GT(entry.size(), 1 << 20);
    QSignalSpy readsSpy(&client->WS1, &QIODevice::readyRead);
    // Up to the segment that closes the entry.
    const qsizetype waiting = entry.size() - 10;
    const ThreadCpuClock cpu;
    for (qsizetype from = 0; from < waiting; from += kSegment) {
        server.sendNow(0, entry.sliced(from, std::min<qsizetype>(kSegment, waiting - from)));
        ASSERT_TRUE(readsSpy.wait(10000));
    }
    // The reads' own cost, and the sockets' and the test's: well under a
    // second where each read is looked at once, minutes where all the bytes
    // waiting are looked at again at each read.
    const qint64 cpuMs = cpu.elapsed();
    EXPECT_LT(cpuMs, 3000) << "processor time for " << entry.size() / kSegment << " reads";
    server.sendNow(0, entry.sliced(waiting) + "CaseNumberC-93");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-93"_s; }, 60000));
    // Read through the box, which first puts in what is still going in.
    EXPECT_EQ(occurrences(station->views.centre.RTB1->text(), u"last line {ok}"_s), 1);
    EXPECT_EQ(boxes.beeps, 0);
}

// The joins a server's 20 ms gaps leave when the station reads late: every
// message of a read acts, whatever stands behind it.
TEST_F(JoinedReadsTest, MessagesBehindALiveEntryOrANoticeAreFound)
{
    struct Row {
        const char* name;
        QByteArray read;
        QStringList mainLog;
        bool asksForRecords;
        bool unlocks;
        QString caseNumber;
    };
    QList<Row> rows;
    for (const QByteArray& end : kLineEnds) {
        const QByteArray n = QByteArray::number(end.size());
        const QString m = QString::number(end.size());
        rows += QList<Row>{
            {"entry and entry", liveEntry("LGUP", "first 1." + n, end) + liveEntry("LGUP", "second 1." + n, end),
             {u"first 1."_s + m, u"second 1."_s + m}, false, false, {}},
            {"entry and notice", liveEntry("LGUP", "first 2." + n, end) + "RHBU", {u"first 2."_s + m}, true, false, {}},
            {"entry and unlock", liveEntry("LGUP", "first 3." + n, end) + "OKEALL", {u"first 3."_s + m}, false, true,
             {}},
            {"entry and free text", liveEntry("LGUP", "first 4." + n, end) + "CaseNumberC-91." + n,
             {u"first 4."_s + m}, false, false, u"C-91."_s + m},
            {"free text and entry", "CaseNumberC-95." + n + liveEntry("LGUP", "first 6." + n, end),
             {u"first 6."_s + m}, false, false, u"C-95."_s + m},
            {"ADMIN entry and entry", liveEntry("ADDUP", "admin 5." + n, end) + liveEntry("LGUP", "first 5." + n, end),
             {u"first 5."_s + m}, false, false, {}},
            {"NOC entry and notice", liveEntry("NOCUP", "noc 7." + n, end) + "RHBU", {}, true, false, {}},
        };
    }
    rows += QList<Row>{
        {"notice and unlock", "RHBUOKEALL", {}, true, true, {}},
        {"unlock and notice", "OKEALLRHBU", {}, true, true, {}},
        {"fixed form and free text", "OKEALLCaseNumberC-92", {}, false, true, u"C-92"_s},
    };
    // The records' refresh a notice starts, each time it starts.
    int refreshes = 0;
    QObject::connect(&station->records.list.GetUpdatedRecordsTIM, &VbTimer::fired, [&] { ++refreshes; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The name's text ends at the deadline behind it: where a read
        // began ends no text.
        ASSERT_NO_FATAL_FAILURE(deliver("IsEditingBob"));
        ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000001"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 1; }, 10000));
        ASSERT_FALSE(station->views.centre.Label6->text().isEmpty());
        const int refreshesBefore = refreshes;
        ASSERT_NO_FATAL_FAILURE(deliver(row.read));
        // A message of its own behind the row shows when the row is done.
        ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000059"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 59; }, 10000));
        const QString log = station->views.centre.RTB1->toPlainText();
        for (const QString& entry : row.mainLog)
            EXPECT_EQ(occurrences(log, entry + u" {ok}"_s), 1) << entry.toStdString();
        if (row.asksForRecords)
            EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes > refreshesBefore; }, 10000));
        EXPECT_EQ(station->views.centre.Label6->text().isEmpty(), row.unlocks);
        if (!row.caseNumber.isEmpty())
            EXPECT_EQ(client->shell.CaseNumber, row.caseNumber);
        ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000000"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 0; }, 10000));
    }
    for (const QByteArray& end : kLineEnds) {
        const QString m = QString::number(end.size());
        EXPECT_EQ(occurrences(station->views.centre.RTBC1->toPlainText(), u"admin 5."_s + m + u" {ok}"_s), 1);
        EXPECT_EQ(occurrences(station->views.centre.RTBNOC->toPlainText(), u"noc 7."_s + m + u" {ok}"_s), 1);
    }
    EXPECT_EQ(boxes.beeps, 0);
}

// The same stream of live entries, fixed forms and transfers, cut into reads
// at every position and in reads of every size: the station handles the same
// messages and stores the same files each time.
TEST_F(JoinedReadsTest, AStreamCutAnywhereGivesTheSameMessages)
{
    // The deadline's seconds the last message of a run leaves: never the
    // run before's.
    auto sentinel = [](int run) { return run % 59 + 1; };
    int run = 0;
    auto stream = [&run, &sentinel] {
        const QByteArray n = QByteArray::number(run).rightJustified(3, '0');
        // The entries end as their writers end them, and the server slips a
        // NOC entry between two writes of a transfer.
        return liveEntry("LGUP", "one " + n, "\r\n") + "OKEALL" + "STARTDAT0211hot-"
            + liveEntry("NOCUP", "noc " + n, "\r\n") + n + "-endENDHOT"
            + liveEntry("ADDUP", "admin " + n, QByteArray("\r\n\0", 3)) + "STARTDAT0204s" + n + "ENDSCN"
            + liveEntry("LGUP", "two " + n) + "CDTIME00000" + QByteArray::number(sentinel(run)).rightJustified(2, '0');
    };
    const qsizetype size = stream().size();
    auto check = [&](const QList<qsizetype>& cuts) {
        SCOPED_TRACE("run " + std::to_string(run));
        const QString n = QString::number(run).rightJustified(3, u'0');
        QFile::remove(workFile(u"HOT.dat"_s));
        QFile::remove(workFile(u"SLIST.lst"_s));
        ASSERT_NO_FATAL_FAILURE(deliver("IsEditingBob"));
        ASSERT_NO_FATAL_FAILURE(deliverCut(stream(), cuts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == sentinel(run); }, 10000))
            << "the last message was lost";
        const QString log = station->views.centre.RTB1->toPlainText();
        EXPECT_EQ(occurrences(log, u"one "_s + n + u" {ok}"_s), 1);
        EXPECT_EQ(occurrences(log, u"two "_s + n + u" {ok}"_s), 1);
        EXPECT_EQ(occurrences(station->views.centre.RTBC1->toPlainText(), u"admin "_s + n + u" {ok}"_s), 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return occurrences(station->views.centre.RTBNOC->toPlainText(), u"noc "_s + n + u" {ok}"_s) == 1; },
            10000));
        EXPECT_EQ(readFile(workFile(u"HOT.dat"_s)), "hot-" + n.toLatin1() + "-end");
        EXPECT_EQ(readFile(workFile(u"SLIST.lst"_s)), "s" + n.toLatin1());
        EXPECT_TRUE(station->views.centre.Label6->text().isEmpty());
        EXPECT_FALSE(station->protocol.state.DatREC);
        ++run;
    };
    // One cut at every position.
    for (qsizetype at = 1; at < size; ++at)
        ASSERT_NO_FATAL_FAILURE(check({at}));
    // Reads of every size.
    for (qsizetype step = 1; step < size; ++step) {
        QList<qsizetype> cuts;
        for (qsizetype at = step; at < size; at += step)
            cuts.append(at);
        ASSERT_NO_FATAL_FAILURE(check(cuts));
    }
    EXPECT_EQ(boxes.beeps, 0);
}

// Free text that a read cut before a word people write ("DENIED", "FULL",
// "GiddyUp") is the same alert as in one read: the word acts on nothing.
// Where a read began is no evidence of a message's end.
TEST_F(JoinedReadsTest, FreeTextCutBeforeALevelWordIsOneAlert)
{
    struct Row {
        const char* name;
        QByteArray stream;
        QString alert;
    };
    const QList<Row> rows{
        {"a denial", "EACCCPerimeter DENIED", u"Perimeter DENIED"_s},
        {"the full level", "EACCCCommand post FULL", u"Command post FULL"_s},
        {"the go-ahead", "EACCCSay GiddyUp", u"Say GiddyUp"_s},
        {"the time-out", "EACCCTeam 2 has called a TIMEOUT", u"Team 2 has called a TIMEOUT"_s},
    };
    for (const Row& row : rows) {
        QList<qsizetype> eachByte;
        for (qsizetype at = 1; at < row.stream.size(); ++at)
            eachByte.append(at);
        const QList<std::pair<const char*, QList<qsizetype>>> cuttings{
            {" in one read", {}}, {" cut before the word", {row.stream.lastIndexOf(' ') + 1}}, {" byte by byte", eachByte}};
        for (const auto& [cutting, cuts] : cuttings) {
            SCOPED_TRACE(std::string(row.name) + cutting);
            ASSERT_NO_FATAL_FAILURE(deliverCut(row.stream, cuts));
            ASSERT_TRUE(QTest::qWaitFor([&] { return station->tools.alerts.general() != nullptr; }, 10000));
            GeneralAlertWindow* w = station->tools.alerts.general();
            EXPECT_EQ(w->Label2->text(), row.alert);
            EXPECT_EQ(client->shell.AccessLevel, 4);
            EXPECT_FALSE(station->protocol.state.GiddyUpFlag);
            EXPECT_FALSE(station->protocol.state.XferTimeoutFlag);
            QTest::mouseClick(w->Label2, Qt::LeftButton);
            ASSERT_EQ(station->tools.alerts.general(), nullptr);
        }
    }
}

// A live entry whose closing brace never comes ends where the next entry's
// document starts: the entry behind it shows and the deadline behind that
// acts at once, however the reads cut the stream.
TEST_F(JoinedReadsTest, ALiveEntryWhoseBraceNeverComesStopsNothingBehindIt)
{
    const QByteArray broken = "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 cut sh";
    for (const int cutting : {0, 1, 2}) {
        const int seconds = 7 + cutting;
        const QString after = u"after the broken one "_s + QString::number(cutting);
        const QByteArray stream =
            broken + liveEntry("LGUP", after.toLatin1()) + "CDTIME00000" + QByteArray::number(seconds).rightJustified(2, '0');
        QList<qsizetype> cuts;
        if (cutting == 1)
            cuts = {broken.size(), stream.size() - 13};
        for (qsizetype at = 1; cutting == 2 && at < stream.size(); ++at)
            cuts.append(at);
        SCOPED_TRACE(cutting == 0 ? "in one read" : cutting == 1 ? "each message its own read" : "byte by byte");
        ASSERT_NO_FATAL_FAILURE(deliverCut(stream, cuts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == seconds; }, 10000));
        EXPECT_TRUE(station->views.centre.RTB1->toPlainText().contains(after + u" {ok}"_s))
            << station->views.centre.RTB1->toPlainText().toStdString();
    }
}

// An alert that quotes a transfer header while the station has asked for
// no transfer is one alert: the notice, entry and deadline behind it act at
// once, however the reads cut the stream, and no transfer swallows them.
TEST_F(JoinedReadsTest, AHeaderQuotedInAnAlertSwallowsNothing)
{
    const QByteArray alert = "EACCCCheck STARTDAT0599999 on the wire";
    const QByteArray entry = liveEntry("LGUP", "behind the quote", "\r\n");
    const QByteArray stream = alert + "RHBU" + entry + "CDTIME0000033";
    QList<qsizetype> bytes;
    for (qsizetype at = 1; at < stream.size(); ++at)
        bytes.append(at);
    const qsizetype inQuote = alert.indexOf("STARTDAT") + 12;
    const QList<std::pair<const char*, QList<qsizetype>>> cuttings{
        {"in one read", {}},
        {"each write alone", {alert.size(), alert.size() + 4, alert.size() + 4 + entry.size()}},
        {"cut inside the quoted header", {inQuote}},
        {"cut behind the quoted header", {alert.indexOf(" on")}},
        {"byte by byte", bytes},
    };
    const RecordsList& records = station->records.list;
    int shown = 0;
    for (const auto& [cutting, cuts] : cuttings) {
        SCOPED_TRACE(cutting);
        ASSERT_FALSE(station->protocol.state.transfersAsked.awaited());
        ASSERT_NO_FATAL_FAILURE(deliver("CDTIME0000001"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 1; }, 10000));
        const int noticesBefore = records.changesHeard();
        ASSERT_NO_FATAL_FAILURE(deliverCut(stream, cuts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->deadline.DeadlineSeconds == 33; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return station->tools.alerts.general() != nullptr; }, 10000));
        GeneralAlertWindow* w = station->tools.alerts.general();
        EXPECT_EQ(w->Label2->text(), u"Check STARTDAT0599999 on the wire"_s);
        EXPECT_EQ(occurrences(station->views.centre.RTB1->toPlainText(), u"behind the quote {ok}"_s), ++shown);
        EXPECT_EQ(records.changesHeard() - noticesBefore, 1) << "the notice";
        EXPECT_FALSE(station->protocol.state.DatREC);
        QTest::mouseClick(w->Label2, Qt::LeftButton);
        ASSERT_EQ(station->tools.alerts.general(), nullptr);
    }
}

} // namespace
