// The messages the server slipped between a transfer's writes are taken out
// only as the one explanation of the bytes it brought beyond its length.
#include "protocol/SlippedMessages.h"
#include "protocol/WireForms.h"
#include "records/RecordFixtures.h"
#include "support/Sanitized.h"
#include "support/ThreadCpuClock.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <algorithm>

using namespace qev;

namespace {

QByteArray entry(QByteArrayView keyword, const QByteArray& text)
{
    return keyword.toByteArray() + "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "\\par}";
}

const QByteArray kNuls(10, '\0');
const QByteArray kLineEnd = "\r\n";
const QByteArray kLineEndNul("\r\n\0", 3);

// The reads one after another, as the receiver keeps a transfer's bytes, and
// where each read ends in them.
template <typename Reads>
void joinReads(const Reads& reads, QByteArray& payload, std::vector<qsizetype>& ends)
{
    payload.clear();
    ends.clear();
    for (const QByteArray& read : reads) {
        payload += read;
        ends.push_back(payload.size());
    }
}

struct TakeOutRow {
    const char* name;
    // The reads of the transfer's bytes, as they came.
    QList<QByteArray> reads;
    // The transfer's own bytes; empty: not known (no single explanation),
    // and only `messages`, those every explanation holds, are taken.
    QByteArray kept;
    QList<QByteArray> messages;
    // What some explanation holds and another does not: asked for again.
    QList<QByteArray> doubted = {};
    // The bytes beyond the announced length; 0: those of `messages`, or a
    // notice's where nothing is taken.
    qint64 surplus = 0;
};

QList<QByteArray> listOf(const std::vector<QByteArray>& messages)
{
    return {messages.begin(), messages.end()};
}

// Messages without the line ends and NULs behind them, which may be theirs
// or the transfer's.
QList<QByteArray> bareList(const QList<QByteArray>& messages)
{
    QList<QByteArray> bare;
    for (QByteArray m : messages) {
        while (m.endsWith('\r') || m.endsWith('\n') || m.endsWith('\0'))
            m.chop(1);
        bare.append(m);
    }
    return bare;
}

} // namespace

TEST(SlippedMessages, TakenOutOnlyAsTheOneExplanation)
{
    const QByteArray lgup = entry("LGUP", "12:01 slipped");
    const QByteArray fourEntries[] = {entry("LGUP", "entry 0"), entry("NOCUP", "entry 1"), entry("ADDUP", "entry 2"),
                                      entry("LGUP", "entry 3")};
    qint64 fourEntriesSize = 0;
    for (const QByteArray& e : fourEntries)
        fourEntriesSize += e.size();
    const QList<TakeOutRow> rows{
        {"an entry with its line end and NUL before a NUL-padded read",
         {"record" + kNuls, lgup + kLineEndNul, kNuls},
         "record" + kNuls + kNuls,
         {lgup + kLineEndNul}},
        {"an entry with its line end before a read that starts with a line end",
         {"line one", lgup + kLineEnd, "\r\nline two\r\n"},
         "line one\r\nline two\r\n",
         {lgup + kLineEnd}},
        {"an entry without a line end joined before the file's own line end",
         {"line one" + lgup + "\r\nline two"},
         "line one\r\nline two",
         {lgup}},
        {"a notice joined into a read", {"abcdefRHBUghi"}, "abcdefghi", {"RHBU"}},
        {"a deadline joined into a read", {"abcCDTIME0000042def"}, "abcdef", {"CDTIME0000042"}},
        {"a name joined into a NUL-padded read", {"abc" + kNuls.first(3), "xyIsEditingCarol" + kNuls},
         "abc" + kNuls.first(3) + "xy" + kNuls,
         {"IsEditingCarol"}},
        {"a whole transfer joined into a read", {"abcSTARTDAT0203xyzENDSCNdef"}, "abcdef",
         {"STARTDAT0203xyzENDSCN"}},
        {"a read of messages beside a read that starts with a word", {"FULL access list\r\n", "RHBU", "end"},
         "FULL access list\r\nend",
         {"RHBU"}},
        {"a read holding an entry and a form", {"abc", entry("ADDUP", "x") + kLineEndNul + "OKEALL", "def"},
         "abcdef",
         {entry("ADDUP", "x") + kLineEndNul, "OKEALL"}},
        {"a name written with its line end joined into a read", {"keys\r\n", "moreIsEditingBob\r\nlast"},
         "keys\r\nmorelast",
         {"IsEditingBob\r\n"}},
        {"an empty alert joined into a read", {"keys: list\r\n", "moreEACCC\r\nlast"}, "keys: list\r\nmore\r\nlast",
         {"EACCC"}},
        // The same four bytes may be the file's word or the server's notice.
        {"a word and a joined notice of the same size", {"FULL access\r\n", "listRHBU\r\n"}, {}, {}, {"FULL", "RHBU"}},
        {"nothing of the surplus's size", {"abcdefRHBxyz"}, {}, {}},
        // Four entries, each joined into a read of the NUL-padded file with
        // its line end, may each take a NUL of the file's: then a notice
        // alone in the NULs is the server's, or else the file's. The entries
        // are in every explanation; the notice is in doubt.
        {"entries whose NULs add up to a notice alone in the NUL filler",
         {"cell" + kNuls + fourEntries[0] + kLineEnd, kNuls + fourEntries[1] + kLineEnd,
          kNuls + "RHBU" + kNuls + fourEntries[2] + kLineEnd, kNuls + fourEntries[3] + kLineEnd, kNuls + "last"},
         {},
         {fourEntries[0], fourEntries[1], fourEntries[2], fourEntries[3]},
         {"RHBU"},
         fourEntriesSize + 4 * kLineEnd.size() + 4},
        // The same with each entry a read of its own: the reads show that the
        // line ends are the entries', so the notice is the file's word. (Which
        // NULs are the file's is still beyond telling.)
        {"entries in reads of their own and a word in the NUL filler",
         {"cell" + kNuls, fourEntries[0] + kLineEnd, kNuls, fourEntries[1] + kLineEnd,
          kNuls + "RHBU" + kNuls, fourEntries[2] + kLineEnd, kNuls, fourEntries[3] + kLineEnd, kNuls + "last"},
         {},
         {fourEntries[0], fourEntries[1], fourEntries[2], fourEntries[3]},
         {},
         fourEntriesSize + 4 * kLineEnd.size()},
    };
    for (const TakeOutRow& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray payload;
        std::vector<qsizetype> ends;
        joinReads(row.reads, payload, ends);
        qsizetype slippedSize = 0;
        for (const QByteArray& m : row.messages)
            slippedSize += m.size();
        // Where no explanation is expected, the surplus is one notice's.
        const qint64 surplus = row.surplus ? row.surplus : row.kept.isEmpty() ? 4 : payload.size() - row.kept.size();
        if (!row.surplus)
            ASSERT_EQ(row.kept.isEmpty() ? 4 : slippedSize, surplus);
        const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus);
        // The places counted as the reads came, as the receiver counts
        // them, give the same take-out.
        SlippedStarts counted;
        QByteArray soFar;
        for (const QByteArray& read : row.reads)
            counted.extend(soFar += read);
        const std::optional<SlippedTakeOut> fromCounted = takeOutSlipped(payload, ends, surplus, {}, &counted);
        ASSERT_EQ(fromCounted.has_value(), out.has_value());
        if (out) {
            EXPECT_EQ(fromCounted->kept, out->kept);
            EXPECT_EQ(fromCounted->messages, out->messages);
            EXPECT_EQ(fromCounted->places, out->places);
            EXPECT_EQ(fromCounted->doubted, out->doubted);
            EXPECT_EQ(fromCounted->bytesKnown, out->bytesKnown);
        }
        if (row.kept.isEmpty()) {
            // Only what every explanation holds is taken; where they
            // disagree, what any of them holds is doubted.
            EXPECT_EQ(out.has_value(), !row.messages.isEmpty() || !row.doubted.isEmpty());
            if (out) {
                EXPECT_FALSE(out->bytesKnown);
                EXPECT_EQ(out->nothingCertain, row.messages.isEmpty());
                EXPECT_EQ(bareList(listOf(out->messages)), bareList(row.messages));
                EXPECT_EQ(listOf(out->doubted), row.doubted);
            }
            continue;
        }
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->kept, row.kept);
        EXPECT_EQ(listOf(out->messages), row.messages);
        EXPECT_TRUE(out->doubted.empty());
        ASSERT_EQ(out->pieceEnds.size(), ends.size());
        EXPECT_EQ(out->pieceEnds.back(), row.kept.size());
    }
}

// A large file full of the words the server's messages are made of: the
// search stays quick, and a message slipped as a read of its own still comes
// out.
TEST(SlippedMessages, ManyWordsInALargeFileCostLittle)
{
    const QByteArray line = "FULL DENIED RHBU OKEALL PARTIAL newline CDTIME0000001 IsEditing Bob\r\n";
    QByteArray file;
    std::vector<QByteArray> reads;
    for (int i = 0; i < 4000; ++i)
        reads.push_back(line);
    const QByteArray lgup = entry("LGUP", "late entry") + kLineEnd;
    reads.insert(reads.begin() + 2000, lgup);
    QByteArray payload;
    std::vector<qsizetype> ends;
    joinReads(reads, payload, ends);
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, lgup.size());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->kept, line.repeated(4000));
    ASSERT_EQ(out->messages.size(), 1u);
    EXPECT_EQ(out->messages[0], lgup);

    // A notice joined into one of the lines is one of thousands of words of
    // its size: no single explanation, and the search gives up soon.
    reads.erase(reads.begin() + 2000);
    reads[1000] = "FULL DENIED RHBU OKEALLRHBU PARTIAL newline CDTIME0000001 IsEditing Bob\r\n";
    joinReads(reads, payload, ends);
    // Its work, not the wall's time, which a loaded machine stretches. It
    // runs on the user-interface thread at a transfer's end; the sanitizer
    // makes it some times slower.
    test::ThreadCpuClock clock;
    const std::optional<SlippedTakeOut> doubt = takeOutSlipped(payload, ends, 4);
    EXPECT_TRUE(!doubt || doubt->messages.empty()) << "a word acted";
    EXPECT_LT(clock.elapsed(), test::kSanitized ? 5000 : 400);
}

// Two entries slipped into a NUL-padded file, one written with a line end,
// the other with a line end and a NUL: which NUL is the file's cannot be
// told, but the entries are the same either way. They are handed on, and
// the file's bytes are not given as known.
TEST(SlippedMessages, EntriesWhoseLineEndsAreBeyondTellingAreStillTakenOut)
{
    const QByteArray first = entry("LGUP", "first");
    const QByteArray second = entry("NOCUP", "second");
    const QList<QByteArray> reads{"cell" + kNuls, first + kLineEnd, kNuls + "next" + kNuls, second + kLineEndNul,
                                  kNuls + "last"};
    QByteArray payload;
    std::vector<qsizetype> ends;
    joinReads(reads, payload, ends);
    const qint64 surplus = first.size() + kLineEnd.size() + second.size() + kLineEndNul.size();
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->bytesKnown);
    EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()), (QList<QByteArray>{first, second}));
}

// Four entries slipped into a NUL-padded file with a line end each, and
// notices standing alone in its NULs. Each entry may take one NUL more, so
// leaving "RHBU" in the file explains the bytes as well as taking it out:
// the notice may be the file's and does not act. The entries and the notice
// no such choice can stand for are in every explanation and are handed on.
TEST(SlippedMessages, WhereExplanationsDifferOnlyTheMessagesInEveryOneAreTaken)
{
    QList<QByteArray> reads{"cell" + kNuls};
    QList<QByteArray> entries;
    for (int i = 0; i < 4; ++i) {
        entries.append(entry(i % 2 ? "NOCUP" : "LGUP", "entry " + QByteArray::number(i)));
        reads.append(entries.back() + kLineEnd);
        reads.append(kNuls + (i == 1 ? "RHBU" : i == 2 ? "AttachmentUpdate" : "") + kNuls);
    }
    QByteArray payload;
    std::vector<qsizetype> ends;
    joinReads(reads, payload, ends);
    qint64 surplus = 4 + 16;
    for (const QByteArray& e : entries)
        surplus += e.size() + kLineEnd.size();
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->bytesKnown);
    EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()),
              (QList<QByteArray>{entries[0], entries[1], entries[2], "AttachmentUpdate", entries[3]}));
    // Whichever explanation was found first, the notice it may hold or leave
    // is asked for again.
    EXPECT_EQ(listOf(out->doubted), QList<QByteArray>{"RHBU"});
}

// Bytes that two sets of messages explain alike: which is the server's and
// which the file's cannot be told, so the file's bytes are not given as
// known and only the messages every set holds are handed on.
TEST(SlippedMessages, WhereTwoSetsExplainTheBytesOnlyWhatBothHoldIsTaken)
{
    const QByteArray lgup = entry("LGUP", "12:01 slipped");
    const struct {
        const char* name;
        QList<QByteArray> reads;
        qint64 surplus;
        // Empty: nothing is taken out.
        QList<QByteArray> certain;
    } rows[]{
        // An alert may say nothing: five bytes, as many as the level the
        // file quotes.
        {"an empty alert beside a level the file quotes", {"keys: FULL7 list\r\n", "moreEACCC\r\nlast"}, 5, {}},
        {"an empty alert and a level in one read", {"abcFULL7defEACCCghi"}, 5, {}},
        // Free text written with its line end: its size with the line end,
        // or a word of the file and a shorter text, add up alike.
        {"a name with its line end behind a refusal the file quotes", {"DENIEDIsEditingDENIED\r\n"}, 17, {}},
        // A word standing right against a slipped entry is no likelier the
        // server's than a notice of its size elsewhere.
        {"a notice slipped right before an entry, beside a word of the same size",
         {"FULL access" + kNuls, "RHBU" + lgup + kLineEnd + "more"},
         lgup.size() + 2 + 4,
         {lgup}},
        {"a word the file quotes right before an entry, a notice joined further on",
         {"keys: DENIED", lgup, " list\r\nmoreOKEALL\r\n"},
         lgup.size() + 6,
         {lgup}},
        {"a word the file quotes right behind an entry, a notice joined further on",
         {"keys:", lgup + "DENIED list\r\n", "moreOKEALL\r\n"},
         lgup.size() + 6,
         {lgup}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray payload;
        std::vector<qsizetype> ends;
        joinReads(row.reads, payload, ends);
        const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, row.surplus);
        if (row.certain.isEmpty()) {
            EXPECT_TRUE(!out || out->nothingCertain);
            if (out)
                EXPECT_TRUE(out->messages.empty());
            continue;
        }
        ASSERT_TRUE(out.has_value());
        EXPECT_FALSE(out->bytesKnown);
        EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()), row.certain);
    }
}

// Free text slipped right behind an entry may end at any of its bytes, so
// any size given to it makes the sizes add up: here it could take the file's
// bytes behind it instead of a notice slipped elsewhere. Its size proves
// nothing: the notice and the name are not certain and do not act, and the
// file's bytes are not given as known, where before the name was taken with
// the file's text behind it and the notice left in the file.
TEST(SlippedMessages, FreeTextBehindAnEntryIsNoExplanationByItsSize)
{
    const QByteArray adder = entry("ADDUP", "added");
    const QList<QByteArray> reads{"line one: he stands", adder + "IsEditingBob", "e: by the window\\par\r\n",
                                  "line twoRHBU at the door\\par\r\n"};
    QByteArray payload;
    std::vector<qsizetype> ends;
    joinReads(reads, payload, ends);
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, adder.size() + 12 + 4);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->bytesKnown);
    EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()), QList<QByteArray>{adder});
    // The notice, which not every explanation holds, is asked for again.
    EXPECT_TRUE(std::find(out->doubted.begin(), out->doubted.end(), "RHBU") != out->doubted.end())
        << listOf(out->doubted).join('|').toStdString();
}

namespace {

constexpr RecordFileShape kPersonRecords{150, 1050};
constexpr RecordFileShape kMasterRecords{55, 55};

struct RecordSlipRow {
    const char* name;
    RecordFileShape shape;
    QByteArray file;
    // Where the server slipped what, in the file's bytes, in order.
    QList<std::pair<qsizetype, QByteArray>> slipped;
    // What comes out: the messages handed on, and whether the file's bytes
    // are known (then they are the file's, byte for byte).
    QList<QByteArray> messages;
    bool bytesKnown;
};

} // namespace

// Entries slipped into a record file's NUL filler may take one NUL more or
// less, and those NULs add up to a notice's size: by sizes alone, a notice
// alone in the filler may be the file's bytes. The record file's layout tells
// them apart: left in, the notice would stand in the filler, which the
// stations write as NULs; taken out of a text, a word leaves NULs in it. A
// file whose filler is not NULs is judged by sizes alone.
TEST(SlippedMessages, ARecordFilesLayoutTellsANoticeInItsFillerFromItsBytes)
{
    const QList<QByteArray> texts{"150", "2", "0", "0", "0", "0", "0", "0", "0", "", "Subject", "Person 1.0", "",
                                  "RHBU", "", "Person 1.3", "", "", "Person 1.5", "END OF FILE"};
    const QByteArray persons = test::fixedRecords(150, texts);
    const QByteArray e[] = {entry("LGUP", "entry 0") + kLineEnd, entry("NOCUP", "entry 1") + kLineEnd,
                            entry("LGUP", "entry 2") + kLineEnd, entry("ADDUP", "entry 3") + kLineEnd,
                            entry("LGUP", "entry 4") + kLineEndNul};
    const auto bare = [](QByteArray m) {
        while (m.endsWith('\r') || m.endsWith('\n') || m.endsWith('\0'))
            m.chop(1);
        return m;
    };
    // Record n starts at 150·(n − 1); its filler a little after.
    const auto filler = [](int record, int into = 40) { return qsizetype(150 * (record - 1) + into); };
    const QList<RecordSlipRow> rows{
        {"a notice alone in the filler among four entries with a line end each",
         kPersonRecords,
         persons,
         {{filler(2), e[0]}, {filler(5), e[1]}, {filler(12), "RHBU"}, {filler(15), e[2]}, {filler(19), e[3]}},
         {e[0], e[1], "RHBU", e[2], e[3]},
         true},
        {"notices of five and six bytes, and an entry with its NUL",
         kPersonRecords,
         persons,
         {{filler(3), e[0]}, {filler(4), "NEALL"}, {filler(6), e[1]}, {filler(8), e[4]}, {filler(9), e[2]},
          {filler(13), "OKEALL"}, {filler(16), e[3]}},
         {e[0], "NEALL", e[1], e[4], e[2], "OKEALL", e[3]},
         true},
        {"an entry between the two bytes of a record's length, another at the filler right behind a text",
         kPersonRecords,
         persons,
         {{filler(2), e[0]}, {filler(7, 1), e[1]}, {filler(12, 12), e[2]}, {filler(16, 2 + 10), e[4]}},
         {e[0], e[1], e[2], e[4]},
         true},
        {"a notice cut into a cell's text",
         kPersonRecords,
         persons,
         {{filler(2), e[0]}, {filler(5), e[1]}, {filler(12, 6), "RHBU"}, {filler(15), e[2]}, {filler(19), e[3]}},
         {e[0], e[1], "RHBU", e[2], e[3]},
         true},
        // Taking the cell's own "RHBU" out while entries take NULs of the
        // file's adds up as well; it would leave NULs in the cell's text.
        {"the file's own word beside entries whose NULs add up to it",
         kPersonRecords,
         persons,
         {{filler(3), e[0]}, {filler(9), e[1]}, {filler(16), e[2]}, {filler(17), e[3]}},
         {e[0], e[1], e[2], e[3]},
         true},
        {"a master record file", kMasterRecords, test::fixedRecords(55, {"55", "3", "RHBU", "", "Kim Lee", "", ""}),
         {{60, e[0]}, {120, e[1]}, {130, "OKEALL"}, {225, e[2]}, {290, e[3]}},
         {e[0], e[1], "OKEALL", e[2], e[3]},
         true},
        {"a file whose filler is not NULs, judged by sizes alone",
         kPersonRecords,
         test::fixedRecords(150, texts, 'x'),
         {{filler(2), e[0]}, {filler(5), e[1]}, {filler(12), "RHBU"}, {filler(15), e[2]}, {filler(19), e[3]}},
         {e[0], e[1], "RHBU", e[2], e[3]},
         true},
    };
    for (const RecordSlipRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each slipped message is a read of its own, and so is the file's
        // bytes between them.
        QByteArray payload;
        std::vector<qsizetype> ends;
        qsizetype from = 0;
        qint64 surplus = 0;
        for (const auto& [at, message] : row.slipped) {
            payload += row.file.sliced(from, at - from);
            ends.push_back(payload.size());
            payload += message;
            ends.push_back(payload.size());
            surplus += message.size();
            from = at;
        }
        payload += row.file.sliced(from);
        ends.push_back(payload.size());
        const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus, row.shape);
        ASSERT_TRUE(out.has_value());
        QList<QByteArray> messages;
        for (const QByteArray& m : out->messages)
            messages.append(bare(m));
        QList<QByteArray> expected;
        for (const QByteArray& m : row.messages)
            expected.append(bare(m));
        EXPECT_EQ(messages, expected);
        ASSERT_EQ(out->bytesKnown, row.bytesKnown);
        if (row.bytesKnown) {
            EXPECT_EQ(out->kept, row.file);
            EXPECT_EQ(out->pieceEnds.back(), row.file.size());
        }
    }
}

// The layout is followed along every way at once: a record file of hundreds
// of persons with dozens of messages slipped into it is searched in one go.
TEST(SlippedMessages, ALargeRecordFileWithManyMessagesSlippedInCostsLittle)
{
    QList<QByteArray> texts{"150", "100", "100", "100", "0", "0", "0", "0", "0", "", "Subject"};
    for (int i = 0; i < 33 * 300; ++i)
        texts.append(i % 5 ? QByteArray() : "Person " + QByteArray::number(i));
    texts.append("END OF FILE");
    const QByteArray file = test::fixedRecords(150, texts);
    QByteArray payload;
    std::vector<qsizetype> ends;
    qint64 surplus = 0;
    QList<QByteArray> slipped;
    // Slipped at places spread over the file, in its filler and its texts.
    for (qsizetype from = 0, at = 1000; at < file.size(); from = at, at += 37'003) {
        payload += file.sliced(from, at - from);
        ends.push_back(payload.size());
        slipped.append(slipped.size() % 3 ? entry("LGUP", "entry " + QByteArray::number(slipped.size())) + kLineEnd
                                          : QByteArray("RHBU"));
        payload += slipped.back();
        ends.push_back(payload.size());
        surplus += slipped.back().size();
        if (at + 37'003 >= file.size())
            payload += file.sliced(at);
    }
    ends.push_back(payload.size());
    test::ThreadCpuClock clock;
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus, kPersonRecords);
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->bytesKnown);
    EXPECT_EQ(out->kept, file);
    EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()), slipped);
}

// A transfer and a live entry slipped side by side in one read are the one
// explanation, whether counted as the read or as its two messages: the
// transfer's bytes are known and kept exactly.
TEST(SlippedMessages, MessagesSideBySideInOneReadAreOneExplanation)
{
    QByteArray log = "{\\rtf1\\ansi ";
    for (int line = 0; line < 40; ++line)
        log += "reloaded line " + QByteArray::number(line) + " \\par ";
    log += "}";
    const QByteArray list = "STARTDAT0214Alpha\r\nBravo\r\nENDSCN";
    const QByteArray entry = "LGUP{\\rtf1\\ansi slipped beside the list\\par}\r\n";
    const qsizetype at = log.size() / 2;
    for (const QByteArray& read : {list + entry, entry + list}) {
        SCOPED_TRACE(read.first(4).toStdString());
        const QByteArray payload = log.first(at) + read + log.sliced(at);
        const std::vector<qsizetype> ends{at, at + read.size(), payload.size()};
        const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, read.size());
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(out->bytesKnown);
        EXPECT_EQ(out->kept, log);
        ASSERT_EQ(out->messages.size(), 2u);
        EXPECT_EQ(out->messages[0] + out->messages[1], read);
    }
}

// Where a slipped message may start is counted as a transfer's bytes come,
// and its end looks there only: every keyword of the server's messages is a
// place wherever it stands (a relay message's in any case), and the places
// counted over any cutting of the bytes, and the bytes then cut shorter, are
// those a look at all of them finds.
TEST(SlippedMessages, ThePlacesCountedAsTheBytesComeAreThoseOfAllTheBytes)
{
    std::vector<QByteArray> keywords{"STARTDAT", "QEVQEVCOM|", "qEvQeVcOm|"};
    for (const MessageForm& form : messageForms())
        keywords.push_back(form.keyword.toByteArray());
    QByteArray all;
    for (const QByteArray& keyword : keywords) {
        SCOPED_TRACE(keyword.toStdString());
        for (const QByteArray& around : {QByteArray(), QByteArray("ab "), QByteArray("\\par\r\n")}) {
            // (Keywords that hold others, "1FULL7", have more places.)
            const std::vector<qsizetype> places = SlippedStarts().in(around + keyword + around);
            ASSERT_FALSE(places.empty());
            EXPECT_TRUE(std::find(places.begin(), places.end(), around.size()) != places.end());
            EXPECT_GE(places.front(), around.size());
        }
        all += "text " + keyword.toLower() + ' ' + keyword;
    }
    all += entry("LGUP", "an entry") + "FULL7" + entry("NOCUP", "FULL") + "STARTDAT0205abcdeENDLOGNew";

    const std::vector<qsizetype> expected = SlippedStarts().in(all);
    ASSERT_GE(expected.size(), keywords.size());
    for (const qsizetype cut : {1, 2, 7, 64, 1000}) {
        SCOPED_TRACE("reads of " + std::to_string(cut));
        SlippedStarts counted;
        for (qsizetype size = std::min(cut, all.size());; size = std::min(size + cut, all.size())) {
            const QByteArrayView soFar = QByteArrayView(all).first(size);
            counted.extend(soFar);
            ASSERT_EQ(counted.in(soFar), SlippedStarts().in(soFar)) << size;
            if (size == all.size())
                break;
        }
        EXPECT_EQ(counted.in(all), expected);
        for (qsizetype shorter = 1; shorter <= 12; ++shorter)
            EXPECT_EQ(counted.in(QByteArrayView(all).chopped(shorter)), SlippedStarts().in(QByteArrayView(all).chopped(shorter)))
                << shorter;
    }
}
