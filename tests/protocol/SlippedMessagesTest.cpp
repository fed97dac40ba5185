// The messages the server slipped between a transfer's writes are taken out
// only as the one explanation of the bytes it brought beyond its length.
#include "protocol/SlippedMessages.h"
#include "support/ThreadCpuClock.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

using namespace qev;

namespace {

QByteArray entry(QByteArrayView keyword, const QByteArray& text)
{
    return keyword.toByteArray() + "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "\\par}";
}

const QByteArray kNuls(10, '\0');
const QByteArray kLineEnd = "\r\n";
const QByteArray kLineEndNul("\r\n\0", 3);

struct TakeOutRow {
    const char* name;
    // The reads of the transfer's bytes, as they came.
    QList<QByteArray> reads;
    // The transfer's own bytes; empty: no single explanation, nothing taken.
    QByteArray kept;
    QList<QByteArray> messages;
};

} // namespace

TEST(SlippedMessages, TakenOutOnlyAsTheOneExplanation)
{
    const QByteArray lgup = entry("LGUP", "12:01 slipped");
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
        {"a notice slipped right before an entry, beside a word of the same size",
         {"FULL access" + kNuls, "RHBU" + lgup + kLineEnd + "more"},
         "FULL access" + kNuls + "more",
         {"RHBU", lgup + kLineEnd}},
        // The same four bytes may be the file's word or the server's notice.
        {"a word and a joined notice of the same size", {"FULL access\r\n", "listRHBU\r\n"}, {}, {}},
        {"nothing of the surplus's size", {"abcdefRHBxyz"}, {}, {}},
    };
    for (const TakeOutRow& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray payload;
        std::vector<qsizetype> ends;
        for (const QByteArray& read : row.reads) {
            payload += read;
            ends.push_back(payload.size());
        }
        qsizetype slippedSize = 0;
        for (const QByteArray& m : row.messages)
            slippedSize += m.size();
        // Where no explanation is expected, the surplus is one notice's.
        const qint64 surplus = row.kept.isEmpty() ? 4 : payload.size() - row.kept.size();
        ASSERT_EQ(row.kept.isEmpty() ? 4 : slippedSize, surplus);
        const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus);
        if (row.kept.isEmpty()) {
            EXPECT_FALSE(out.has_value());
            continue;
        }
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->kept, row.kept);
        EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()), row.messages);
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
    for (const QByteArray& read : reads) {
        payload += read;
        ends.push_back(payload.size());
    }
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, lgup.size());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->kept, line.repeated(4000));
    ASSERT_EQ(out->messages.size(), 1u);
    EXPECT_EQ(out->messages[0], lgup);

    // A notice joined into one of the lines is one of thousands of words of
    // its size: no single explanation, and the search gives up soon.
    reads.erase(reads.begin() + 2000);
    reads[1000] = "FULL DENIED RHBU OKEALLRHBU PARTIAL newline CDTIME0000001 IsEditing Bob\r\n";
    payload.clear();
    ends.clear();
    for (const QByteArray& read : reads) {
        payload += read;
        ends.push_back(payload.size());
    }
    // Its work, not the wall's time, which a loaded machine stretches.
    test::ThreadCpuClock clock;
    EXPECT_FALSE(takeOutSlipped(payload, ends, 4).has_value());
    EXPECT_LT(clock.elapsed(), 5000);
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
    for (const QByteArray& read : reads) {
        payload += read;
        ends.push_back(payload.size());
    }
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
    for (const QByteArray& read : reads) {
        payload += read;
        ends.push_back(payload.size());
    }
    qint64 surplus = 4 + 16;
    for (const QByteArray& e : entries)
        surplus += e.size() + kLineEnd.size();
    const std::optional<SlippedTakeOut> out = takeOutSlipped(payload, ends, surplus);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->bytesKnown);
    EXPECT_EQ(QList<QByteArray>(out->messages.begin(), out->messages.end()),
              (QList<QByteArray>{entries[0], entries[1], entries[2], "AttachmentUpdate", entries[3]}));
}
