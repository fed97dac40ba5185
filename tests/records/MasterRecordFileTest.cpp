/*
 * Tests the fixed-length master record file. MasterRecord_CLS reads it with RECORDLOAD and writes
 * it with RecordSave as a 36-column table. Row 0 is a header that holds the record length, the row
 * count and fixed texts. SetUp points RecordPath at a fresh temporary directory, so no test sees
 * another's file. The fixtures are built with header(), person() and fixedRecords(). The tests
 * check a byte-for-byte round trip, that saves drop free rows, that damaged files fail and then
 * block the save, and how GetRecHIST splits a history cell.
 */
#include "records/RecordFixtures.h"

#include "platform/Cp1252.h"
#include "records/FixedRecordFile.h"
#include "records/MasterRecordFile.h"
#include "shell/ConnectFormNEW.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The header row as a save writes it: the length, the count, the fixed texts.
QList<QByteArray> header(int length, int count)
{
    // Column texts come from headerText with the same client version that SetUp gives, so the rows
    // match what a save writes.
    QList<QByteArray> h;
    for (int c = 0; c < 36; ++c)
        h.append(MasterRecord_CLS::headerText(c, u"6.61"_s));
    // Columns 0 and 1 are overwritten after the texts, so the caller's length and count replace
    // whatever headerText gave for them.
    h[0] = QByteArray::number(length);
    h[1] = QByteArray::number(count);
    return h;
}

QList<QByteArray> person(const QByteArray& first, const QByteArray& last)
{
    // Row layout used throughout: column 0 "1" marks a used row, then first name, middle, last
    // name, an empty column and the date of birth.
    QList<QByteArray> row{"1", first, "Q", last, "", "03/15/1980"};
    for (int c = 6; c < 36; ++c)
        row.append(c == 31 ? "A12#01/02/2020,B7#03/04/2021" : "c" + QByteArray::number(c) + "\xFC");
    return row;
}

class MasterRecordFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MasterRecord_CLS mr;
    QString file;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mr.RecordPath = dir.path() + u'/';
        // A fixed version keeps the header texts stable against header(), which uses the same
        // "6.61".
        mr.ClientVersion = [] { return u"6.61"_s; };
        file = mr.RecordPath + u"MasterREC.rmq"_s;
    }

    QByteArray onDisk() const { return readFile(file); }
    void put(const QByteArray& bytes) { ASSERT_TRUE(writeFile(file, bytes)); }
};

TEST_F(MasterRecordFileTest, HeaderHoldsTheFixedTexts)
{
    const QList<QByteArray> h = header(55, 0);
    EXPECT_EQ(h[3], "Master Record Data File");
    EXPECT_EQ(h[5], "Software Revision 6.61");
    EXPECT_EQ(h[14], "Tech Support:");
    for (int c : {2, 4, 10, 11, 12, 15, 18, 19, 34}) {
        EXPECT_FALSE(h[c].isEmpty()) << c;
        EXPECT_LE(h[c].size(), 53) << c;
    }
    for (int c : {6, 7, 8, 9, 13, 16, 17, 20, 35})
        EXPECT_TRUE(h[c].isEmpty()) << c;
}

TEST_F(MasterRecordFileTest, HandBuiltFileRoundTripsByteForByte)
{
    QList<QByteArray> anne = person("Anne-Marie", "O'Neil");
    // The expected lengths in these tests follow the longest cell plus 5, with a floor of 55: the
    // 80-byte cell gives 85, the 70-byte cell below gives 75, and short data gives 55.
    anne[13] = QByteArray(80, 'a'); // an 80-character address: L = 85
    const QByteArray fixture = fixedRecords(85, header(85, 2) + anne + person("Bob", "Ray"));
    // Bytes past the counted rows are ignored on load. The byte-for-byte check below then shows
    // that the save rewrites the whole file without them.
    put(fixture + QByteArray(3000, '\x01'));

    ASSERT_EQ(mr.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(mr.MasterREC.cell(0, 1), "2");
    EXPECT_EQ(mr.MasterREC.cell(1, 3), "O'Neil");
    EXPECT_EQ(mr.MasterREC.cell(2, 1), "Bob");
    EXPECT_EQ(mr.MasterREC.cell(2, 35), "c35\xFC");
    EXPECT_EQ(mr.MasterREC.cell(3, 0), "");
    // The photo name joins the first and last names with non-letters dropped and the date's
    // digits, giving "Anne-Marie", "O'Neil", "03/15/1980" -> "AnneMarieONeil03151980.jpg". Row 0
    // (the header) and row 1001 (past the table) both give an empty name.
    EXPECT_EQ(mr.GetPhotoName(1), "AnneMarieONeil03151980.jpg");
    EXPECT_EQ(mr.GetPhotoName(0), "");
    EXPECT_EQ(mr.GetPhotoName(1001), "");

    ASSERT_EQ(mr.RecordSave(), recordfile::Success);
    EXPECT_EQ(onDisk(), fixture);
}

TEST_F(MasterRecordFileTest, EmptyTableSavesTheHeaderAlone)
{
    // The file is never loaded here, so the save does not depend on what was on disk and replaces
    // 10000 bytes with a header alone.
    put(QByteArray(10000, 'x'));
    ASSERT_EQ(mr.RecordSave(), recordfile::Success);
    EXPECT_EQ(onDisk(), fixedRecords(55, header(55, 0)));
    ASSERT_EQ(mr.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(mr.GetRecCount(), 0);
}

// Rows are written in order without the free ones and come back numbered
// without gaps; a row the system never writes (column 0 neither empty nor
// "1") is still counted in the header with the rows written, so the next
// load finds every row.
TEST_F(MasterRecordFileTest, SaveCompactsRowsAndCountsWhatItWrites)
{
    for (int row : {1, 2, 4})
        for (int c = 0; c < 36; ++c)
            mr.MasterREC.set(row, c, person("P" + QByteArray::number(row), "L")[c]);
    // Column 0 "2" is neither empty nor "1". RecordCount still counts the row, giving 4 with rows
    // 1, 2 and 4.
    mr.MasterREC.set(5, 0, "2");
    mr.MasterREC.set(5, 1, "Odd");
    mr.MasterREC.set(5, 13, QByteArray(70, 'z'));
    EXPECT_EQ(mr.RecordCount(), 4);

    ASSERT_EQ(mr.RecordSave(), recordfile::Success);
    EXPECT_EQ(mr.MasterREC.cell(0, 1), "4");
    // 75 is the 70-byte cell of row 5 plus 5.
    EXPECT_EQ(mr.MasterREC.cell(0, 0), "75");
    ASSERT_EQ(mr.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(mr.MasterREC.cell(1, 1), "P1");
    EXPECT_EQ(mr.MasterREC.cell(2, 1), "P2");
    EXPECT_EQ(mr.MasterREC.cell(3, 1), "P4");
    EXPECT_EQ(mr.MasterREC.cell(4, 1), "Odd");
    EXPECT_EQ(mr.MasterREC.cell(5, 1), "");
}

TEST_F(MasterRecordFileTest, FreeRowsAndAFullTable)
{
    // Column 0 empty and a one-character first name: free for a new person,
    // yet counted.
    mr.MasterREC.set(1, 0, "1");
    mr.MasterREC.set(1, 1, "Al");
    mr.MasterREC.set(2, 1, "B");
    // Row 2 has only a one-character first name and no "1" in column 0, so it is offered for a new
    // person while GetRecCount still counts it.
    EXPECT_EQ(mr.GetNewRECIndex(), 2);
    EXPECT_EQ(mr.GetRecCount(), 2);

    for (int row = 1; row <= 1000; ++row)
        mr.MasterREC.set(row, 0, "1");
    // With all 1000 rows marked used there is no free row, and the index 0 returned aims at the
    // header row, which set() refuses.
    EXPECT_EQ(mr.GetNewRECIndex(), 0);
    EXPECT_EQ(mr.RecordCount(), 1000);
    // What a full table gives never reaches the header row.
    EXPECT_FALSE(mr.MasterREC.set(mr.GetNewRECIndex(), 1, "Overwrite"));
    EXPECT_FALSE(mr.MasterREC.set(1001, 1, "x"));
    EXPECT_FALSE(mr.MasterREC.set(1, 36, "x"));
    ASSERT_EQ(mr.RecordSave(), recordfile::Success);
    EXPECT_EQ(mr.MasterREC.cell(0, 1), "1000");
    EXPECT_EQ(mr.MasterREC.cell(0, 3), "Master Record Data File");
}

TEST_F(MasterRecordFileTest, HeaderNeverHoldsTheTestModeCode)
{
    mr.MasterREC.set(1, 0, "1");
    ASSERT_EQ(mr.RecordSave(), recordfile::Success);
    // The check needs a non-empty code, since any file contains the empty byte string.
    const QByteArray code = cp1252::encode(TestModeCode());
    ASSERT_FALSE(code.isEmpty());
    EXPECT_FALSE(onDisk().contains(code));
}

TEST_F(MasterRecordFileTest, DamagedFilesFailAndBlockTheSave)
{
    const QByteArray whole = fixedRecords(60, header(60, 2) + person("A", "B") + person("C", "D"));
    QByteArray overlong = whole;
    // Byte 60*40 begins record 40, which is row 1, column 4 (row 1 starts at record 36). The case
    // name says this makes that cell longer than its record.
    overlong[60 * 40] = char(59);

    struct Case {
        const char* name;
        QByteArray file;
    };
    const Case cases[] = {
        {"missing count (empty file)", QByteArray()},
        {"count not a number", fixedRecords(55, header(55, 0)).replace(55 + 2, 1, "x")},
        {"count 1001", fixedRecords(60, [] {
             QList<QByteArray> h = header(60, 0);
             h[1] = "1001";
             return h;
         }())},
        {"negative count", fixedRecords(60, [] {
             QList<QByteArray> h = header(60, 0);
             h[1] = "-3";
             return h;
         }())},
        {"length beyond 32767", fixedRecords(60, [] {
             QList<QByteArray> h = header(60, 0);
             h[0] = "99999";
             return h;
         }())},
        {"cell longer than its record", overlong},
        {"file ends inside a row", whole.first(60 * (36 + 36 + 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.file);
        // Each damaged load must leave the object flagged, and the following save must refuse, so
        // the damaged file on disk stays byte-identical.
        EXPECT_EQ(mr.RECORDLOAD(), recordfile::Failure);
        EXPECT_TRUE(mr.damaged());
        EXPECT_EQ(mr.RecordSave(), recordfile::Failure);
        EXPECT_EQ(onDisk(), c.file);
    }
    put(whole);
    ASSERT_EQ(mr.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(mr.MasterREC.cell(2, 3), "D");
    ASSERT_EQ(mr.RecordSave(), recordfile::Success);
    // A successful reload clears the damage, and the save recomputes the length: the 60 read from
    // disk becomes 55, because no cell needs more.
    EXPECT_EQ(onDisk(), fixedRecords(55, header(55, 2) + person("A", "B") + person("C", "D")));
}

TEST(RecordHistoryTest, SplitsPriorEventsAndNeverKeepsAnotherPersons)
{
    RecordHistory h;
    struct Case {
        QByteArray text;
        int count;
        QList<QByteArray> cases;
        QList<QByteArray> dates;
    };
    const Case cases[] = {
        {"A12#01/02/2020,B7#03/04/2021", 2, {"A12", "B7"}, {"01/02/2020", "03/04/2021"}},
        {"A12", 1, {""}, {""}},
        {"C1#x#y,D2#", 2, {"C1", "D2"}, {"x#y", ""}},
        {",X#1", 0, {}, {}},
        {"", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each call starts from someone else's history.
        GetRecHIST("Z9#12/12/2012,Y8#11/11/2011,X7#10/10/2010", h);
        EXPECT_EQ(GetRecHIST(c.text, h), c.count);
        EXPECT_EQ(h.HistCount, c.count);
        EXPECT_EQ(h.HistCase, c.cases);
        EXPECT_EQ(h.HistDate, c.dates);
    }
}

} // namespace
