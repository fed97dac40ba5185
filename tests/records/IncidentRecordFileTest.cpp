#include "records/RecordFixtures.h"

#include "records/FixedRecordFile.h"
#include "records/IncidentRecordFile.h"
#include "records/PersonTypes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kTrailer = "END OF FILE";

// The 33 cells of one person as the file lists them: field sets 1..3, fields
// 0..10. Texts carry bytes of the upper half of the code page.
QList<QByteArray> personCells(const QByteArray& tag)
{
    QList<QByteArray> cells;
    for (int fs = 1; fs <= 3; ++fs)
        for (int f = 0; f <= 10; ++f)
            cells.append((fs == 3 && f == 8) ? QByteArray() : tag + '.' + QByteArray::number(fs) + '.' +
                                                                  QByteArray::number(f) + "\xE9\x80");
    return cells;
}

// Registers: the length, the eight quantities, an unused cell, type 0's name.
QList<QByteArray> registers(const QByteArray& length, const QList<QByteArray>& quantities, const QByteArray& name)
{
    QList<QByteArray> r{length};
    for (int t = 0; t < 8; ++t)
        r.append(t < quantities.size() ? quantities[t] : QByteArray());
    r.append(QByteArray());
    r.append(name);
    return r;
}

class IncidentRecordFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    clsRecord store;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store.RecordPath = dir.filePath(u"A7_Records.rmq"_s);
    }

    QByteArray onDisk() const { return readFile(store.RecordPath); }
    void put(const QByteArray& bytes) { ASSERT_TRUE(writeFile(store.RecordPath, bytes)); }
};

// A file with persons of two types, one cell long enough to set the record
// length, loads into the right cells and saves back byte for byte.
TEST_F(IncidentRecordFileTest, HandBuiltFileRoundTripsByteForByte)
{
    QList<QByteArray> subject = personCells("s1");
    subject[1] = QByteArray(130, 'M'); // field set 1, field 1: makes L = 180
    QList<QByteArray> texts = registers("180", {"1", "", "2"}, "Subject");
    texts += subject;
    texts += personCells("h1");
    texts += personCells("h2");
    texts.append(kTrailer);
    const QByteArray fixture = fixedRecords(180, texts);
    put(fixture);

    ASSERT_EQ(store.RECORDLOAD(), recordfile::Success);
    const RecordTable& t = store.RecordDATA;
    EXPECT_EQ(t.cell(0, 0, 0, 1), "1");
    EXPECT_EQ(t.cell(0, 0, 0, 10), "Subject");
    EXPECT_EQ(t.cell(0, 1, 1, 1), QByteArray(130, 'M'));
    EXPECT_EQ(t.cell(2, 1, 1, 0), "h1.1.0\xE9\x80");
    EXPECT_EQ(t.cell(2, 2, 3, 10), "h2.3.10\xE9\x80");
    EXPECT_EQ(t.cell(2, 3, 1, 0), "");
    EXPECT_EQ(t.cell(8, 100, 3, 10), kTrailer);
    // The type counters are not stored: empty after a load.
    EXPECT_EQ(t.cell(2, 0, 1, 2), "");

    // Stale bytes after the old end must not survive the save.
    put(fixture + QByteArray(5000, 'Z'));
    ASSERT_EQ(store.RecordSave(), recordfile::Success);
    EXPECT_EQ(onDisk(), fixture);
}

// Filler is ignored on reading and written as zeros; a missing trailer or
// bytes after it change nothing.
TEST_F(IncidentRecordFileTest, FillerAndTailAreIgnored)
{
    QList<QByteArray> texts = registers("150", {"0", "1"}, "Target");
    texts += personCells("w1");
    put(fixedRecords(150, texts, '\xAA') + fixedRecords(150, {kTrailer}) + "tail bytes");
    ASSERT_EQ(store.RECORDLOAD(), recordfile::Success);
    ASSERT_EQ(store.RecordSave(), recordfile::Success);
    EXPECT_EQ(onDisk(), fixedRecords(150, texts + QList<QByteArray>{kTrailer}));
}

TEST_F(IncidentRecordFileTest, RecordLengthFollowsTheLongestCell)
{
    struct Case {
        int longest;
        int length;
    };
    for (const Case c : {Case{0, 150}, Case{100, 150}, Case{101, 151}, Case{130, 180}}) {
        SCOPED_TRACE(c.longest);
        store.RecordDATA.clear();
        // A cell the file does not store counts too.
        store.RecordDATA.cell(5, 100, 0, 4) = QByteArray(c.longest, 'x');
        EXPECT_EQ(store.DynamicSize(), c.length);
    }

    // An empty table: twelve records of 150 bytes, only record 1 holding text.
    store.RecordDATA.clear();
    ASSERT_EQ(store.RecordSave(), recordfile::Success);
    EXPECT_EQ(onDisk(), fixedRecords(150, registers("150", {}, "") + QList<QByteArray>{kTrailer}));
}

// The first record names the length; too small or no number at all falls
// back to the fixed lengths.
TEST_F(IncidentRecordFileTest, LoaderFallsBackOnSmallLengths)
{
    struct Case {
        QByteArray named;
        int layout;
    };
    for (const Case& c : {Case{"120", 150}, Case{"", 1050}, Case{"0", 1050}, Case{"-7", 1050}, Case{"300", 300}}) {
        SCOPED_TRACE(c.named.toStdString());
        QList<QByteArray> texts = registers(c.named, {"1"}, "Subject");
        texts += personCells("p");
        texts.append(kTrailer);
        put(fixedRecords(c.layout, texts));
        ASSERT_EQ(store.RECORDLOAD(), recordfile::Success);
        EXPECT_EQ(store.RecordDATA.cell(0, 1, 3, 10), "p.3.10\xE9\x80");
        EXPECT_EQ(store.RecordDATA.cell(8, 100, 3, 10), kTrailer);
    }

    // A missing file is an empty table.
    ASSERT_TRUE(QFile::remove(store.RecordPath));
    store.RecordDATA.cell(3, 4, 1, 1) = "left over";
    EXPECT_EQ(store.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(store.RecordDATA.cell(3, 4, 1, 1), "");
}

// Loading empties the table first: a person the server removed is gone.
TEST_F(IncidentRecordFileTest, LoadReplacesTheWholeTable)
{
    QList<QByteArray> two = registers("150", {"2"}, "S");
    two += personCells("a");
    two += personCells("b");
    put(fixedRecords(150, two + QList<QByteArray>{kTrailer}));
    ASSERT_EQ(store.RECORDLOAD(), recordfile::Success);
    store.RecordDATA.cell(0, 0, 1, 2) = "2";
    ASSERT_EQ(store.RecordDATA.cell(0, 2, 1, 1), "b.1.1\xE9\x80");

    QList<QByteArray> one = registers("150", {"1"}, "S");
    one += personCells("a");
    put(fixedRecords(150, one + QList<QByteArray>{kTrailer}));
    ASSERT_EQ(store.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(store.RecordDATA.cell(0, 2, 1, 1), "");
    EXPECT_EQ(store.RecordDATA.cell(0, 0, 1, 2), "");
}

// A damaged or hostile file fails its load without reading past it, and the
// partial table it leaves is never written back.
TEST_F(IncidentRecordFileTest, DamagedFilesFailAndBlockTheSave)
{
    QList<QByteArray> good = registers("150", {"1", "1"}, "S");
    good += personCells("a");
    good += personCells("b");
    good.append(kTrailer);
    const QByteArray whole = fixedRecords(150, good);

    QByteArray overlongCell = whole;
    overlongCell[150 * 11] = char(149); // k = 149 in a record of 150 bytes
    QByteArray hugeFirst = whole;
    hugeFirst[0] = char(0xFF);
    hugeFirst[1] = char(0xFF);

    struct Case {
        const char* name;
        QByteArray file;
    };
    const Case cases[] = {
        {"length not a number", fixedRecords(150, registers("1x0", {}, "") + QList<QByteArray>{kTrailer})},
        {"length beyond 32767", fixedRecords(150, registers("40000", {}, "") + QList<QByteArray>{kTrailer})},
        {"quantity 101", fixedRecords(150, registers("150", {"101"}, "") + QList<QByteArray>{kTrailer})},
        {"quantity not a number", fixedRecords(150, registers("150", {"two"}, "") + QList<QByteArray>{kTrailer})},
        {"negative quantity", fixedRecords(150, registers("150", {"-1"}, "") + QList<QByteArray>{kTrailer})},
        {"cell longer than its record", overlongCell},
        {"first length past the end", hugeFirst},
        {"file ends inside a person", whole.first(150 * (12 + 33 + 20))},
        {"cell runs past the end", whole.first(150 * (11 + 66) + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.file);
        EXPECT_EQ(store.RECORDLOAD(), recordfile::Failure);
        EXPECT_TRUE(store.damaged());
        EXPECT_EQ(store.RecordSave(), recordfile::Failure);
        EXPECT_EQ(onDisk(), c.file);
    }
    // The next good file makes the store whole again.
    put(whole);
    ASSERT_EQ(store.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(store.RecordDATA.cell(1, 1, 1, 0), "b.1.0\xE9\x80");
    EXPECT_EQ(store.RecordSave(), recordfile::Success);
    EXPECT_EQ(onDisk(), whole);
}

TEST_F(IncidentRecordFileTest, SaveRefusesWhatTheFileCannotHold)
{
    put("old");
    for (const QByteArray q : {"101", "abc", "-2"}) {
        SCOPED_TRACE(q.toStdString());
        store.RecordDATA.clear();
        store.RecordDATA.cell(0, 0, 0, 4) = q;
        EXPECT_EQ(store.RecordSave(), recordfile::Failure);
    }
    store.RecordDATA.clear();
    store.RecordDATA.cell(1, 1, 2, 3) = QByteArray(32720, 'a');
    EXPECT_EQ(store.RecordSave(), recordfile::Failure);
    EXPECT_EQ(onDisk(), "old");
}

TEST(PersonTypesTest, NamesComeFromTheListAndTheRecordFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"CATyps.dat"_s);
    PersonTypes types;
    types.RecTargText = "Target";
    EXPECT_EQ(types.RecTypeName(0), "Target");
    EXPECT_EQ(types.RecTypeName(8), "UNK");
    EXPECT_EQ(types.RecTypeName(-1), "UNK");

    EXPECT_EQ(types.LoadCATyps(path), recordfile::Failure);
    ASSERT_TRUE(writeFile(path, "\"Hostage\",\"Victim, adult\",Witness\r\nFamily\r\nOther, Suspect\r\nOfficer\r\n"));
    ASSERT_EQ(types.LoadCATyps(path), recordfile::Success);
    const QByteArray expected[] = {"Hostage", "Victim, adult", "Witness", "Family", "Other", "Suspect", "Officer"};
    for (int t = 1; t <= 7; ++t)
        EXPECT_EQ(types.RecTypeName(t), expected[t - 1]) << t;

    // A short list fails; the names it held are taken, the others stay.
    ASSERT_TRUE(writeFile(path, "One,Two"));
    EXPECT_EQ(types.LoadCATyps(path), recordfile::Failure);
    EXPECT_EQ(types.RecTypeName(2), "Two");
    EXPECT_EQ(types.RecTypeName(3), "Witness");
}

} // namespace
