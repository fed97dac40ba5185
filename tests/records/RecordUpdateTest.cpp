#include "records/RecordFixtures.h"

#include "records/DatesOfBirth.h"
#include "records/FixedRecordFile.h"
#include "records/RecordPhotos.h"
#include "records/RecordUpdate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

RecordForm typedForm()
{
    RecordForm form;
    form.first = u"  Anne "_s;
    form.middle = u"Marie "_s;
    form.last = u" O'Neil"_s;
    form.suffix = u"Jr "_s;
    form.id = u"  0042  "_s;
    form.sex = u"Female"_s;
    form.race = u"Other: O"_s;
    form.dob = u"03151980"_s;
    form.height = u"507"_s;
    form.weight = u"130"_s;
    form.hair = u"RED"_s;
    form.eyes = u"GRN"_s;
    form.phone = u"(555) 123-4567"_s;
    form.cellPhone = u"5559876543"_s;
    form.address = u"1 Main St"_s;
    form.city = u"Springfield"_s;
    form.state = u"Ontario -ON"_s;
    form.zip = u"12345"_s;
    form.driversLicense = u"D123"_s;
    form.idNumber1 = u"111-22-3333"_s;
    form.cii = u"C9"_s;
    form.fbi = u"F8"_s;
    form.doc = u"D7"_s;
    form.scars = u"scar left arm"_s;
    form.mentalHealth = u"none"_s;
    form.medications = u"aspirin"_s;
    form.weapons = u"rifle"_s;
    form.gang = u"-"_s;
    form.priorContacts = u"2019 traffic stop"_s;
    form.involvement = u"On the roof"_s;
    return form;
}

struct UpdateFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordUpdateContext context;
    MasterRecord_CLS MR;
    RecordTable table;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context.CaseNumber = u"A12"_s;
        context.MasterRecFolder = dir.path() + u'/';
        context.DateFormat = MonthFirst;
        context.PhoneStyle = u"1"_s;
        context.today = QDate(2026, 12, 13);
        MR.RecordPath = context.MasterRecFolder;
        MR.ClientVersion = [] { return u"6.61"_s; };
    }

    QString picture(const QString& name, Qt::GlobalColor colour)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
};

TEST_F(UpdateFixture, EditorBoxesGoIntoTheirRecordCells)
{
    EditorPhotoState photo;
    SaveDataSUB2(table, 2, 7, 9, 31, typedForm(), photo, context);

    EXPECT_EQ(table.reg(3), "9");
    EXPECT_EQ(table.value(2, 0, 1, 2), "9");
    struct Cell {
        int fs, f;
        QByteArray value;
    };
    const Cell cells[] = {
        {1, 0, "0042"}, {1, 1, "  Anne "}, {1, 2, "31"}, {1, 3, "On the roof"}, {1, 4, "Female"},
        {1, 5, "Other: O"}, {1, 6, "03/15/1980"}, {1, 7, "507"}, {1, 8, "130"}, {1, 9, "RED"}, {1, 10, "GRN"},
        {2, 0, "(555) 123-4567"}, {2, 1, "(555) 987-6543"}, {2, 2, "1 Main St"}, {2, 3, "Springfield"},
        {2, 4, "Ontario -ON"}, {2, 5, "12345"}, {2, 6, "D123"}, {2, 7, "111-22-3333"}, {2, 8, "C9"},
        {2, 9, "F8"}, {2, 10, "D7"}, {3, 0, ""}, {3, 1, "scar left arm"}, {3, 2, "none"}, {3, 3, "aspirin"},
        {3, 4, "rifle"}, {3, 5, "-"}, {3, 6, "2019 traffic stop"}, {3, 7, "Marie "}, {3, 8, "FALSE"},
        {3, 9, " O'Neil"}, {3, 10, "Jr "},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(table.value(2, 7, c.fs, c.f), c.value) << c.fs << "," << c.f;
    // Another record is untouched.
    EXPECT_EQ(table.value(2, 6, 1, 1), "");

    // An unlinked record names no master row; an address outside the
    // person types changes nothing.
    SaveDataSUB2(table, 0, 1, 1, 0, typedForm(), photo, context);
    EXPECT_EQ(table.value(0, 1, 1, 2), "0");
    RecordTable untouched;
    SaveDataSUB2(untouched, 8, 1, 1, 3, typedForm(), photo, context);
    SaveDataSUB2(untouched, 0, 101, 1, 3, typedForm(), photo, context);
    EXPECT_EQ(untouched.reg(1), "");
    EXPECT_EQ(untouched.value(8, 1, 1, 1), "");
}

TEST_F(UpdateFixture, PhotoRulesKeepThePictureAndItsFlag)
{
    const QString chosen = picture(u"picked.jpg"_s, Qt::red);
    const QString stored = dir.filePath(u"A12_07.jpg"_s);
    const RecordForm form = typedForm();

    // A new picture for a linked person: named, copied, flagged, to be sent.
    EditorPhotoState photo{true, true, true, chosen, false};
    SaveDataSUB2(table, 0, 7, 7, 5, form, photo, context);
    EXPECT_EQ(table.value(0, 7, 3, 0), "A12_07.jpg");
    EXPECT_EQ(table.value(0, 7, 3, 8), "TRUE");
    EXPECT_TRUE(photo.NeedToSendPic);
    EXPECT_EQ(readFile(stored), readFile(chosen));

    // A later save without a new picture flips the flag and copies nothing.
    EditorPhotoState again{true, false, false, QString(), false};
    SaveDataSUB2(table, 0, 7, 7, 5, form, again, context);
    EXPECT_EQ(table.value(0, 7, 3, 8), "");
    EXPECT_FALSE(again.NeedToSendPic);
    EXPECT_TRUE(QFileInfo::exists(stored));

    // Picking the stored photo itself neither deletes nor damages it.
    const QByteArray before = readFile(stored);
    EditorPhotoState same{true, true, true, stored, false};
    SaveDataSUB2(table, 0, 7, 7, 5, form, same, context);
    EXPECT_EQ(readFile(stored), before);
    EXPECT_EQ(table.value(0, 7, 3, 8), "TRUE");
    EXPECT_TRUE(same.NeedToSendPic);

    // A new picture replaces the older photo of that name.
    const QString blue = picture(u"blue.jpg"_s, Qt::blue);
    EditorPhotoState replaced{true, true, false, blue, false};
    SaveDataSUB2(table, 0, 7, 7, 5, form, replaced, context);
    EXPECT_EQ(readFile(stored), readFile(blue));
    EXPECT_FALSE(replaced.NeedToSendPic); // not the master's picture

    // A failed copy keeps the flag and asks for no upload.
    EditorPhotoState missing{true, true, true, dir.filePath(u"gone.jpg"_s), false};
    SaveDataSUB2(table, 0, 7, 7, 5, form, missing, context);
    EXPECT_EQ(table.value(0, 7, 3, 8), "TRUE");
    EXPECT_FALSE(missing.NeedToSendPic);

    // A photo the box does not show (not arrived yet) stays linked.
    EditorPhotoState unshown{false, false, false, QString(), false};
    SaveDataSUB2(table, 0, 7, 7, 5, form, unshown, context);
    EXPECT_EQ(table.value(0, 7, 3, 0), "A12_07.jpg");
    EXPECT_EQ(table.value(0, 7, 3, 8), "TRUE");

    // The picture cleared: no name, flag "FALSE".
    EditorPhotoState cleared{false, false, false, QString(), false, true};
    SaveDataSUB2(table, 0, 7, 7, 5, form, cleared, context);
    EXPECT_EQ(table.value(0, 7, 3, 0), "");
    EXPECT_EQ(table.value(0, 7, 3, 8), "FALSE");
}

TEST_F(UpdateFixture, MasterRowTakesTheEditorAndIsWritten)
{
    MR.MasterREC.set(4, 0, "1");
    MR.MasterREC.set(4, 1, "Old");
    MR.MasterREC.set(4, 32, "B7#earlier involvement");
    MR.MasterREC.set(4, 26, "PIC.jpg");
    RecordForm form = typedForm();
    form.involvement.clear();
    const EditorPhotoState photo{true, false, true, QString(), false};

    ASSERT_TRUE(SaveMasterRecordDude(MR, 4, 3, 12, form, photo, context));
    EXPECT_EQ(form.phone, u"(555) 123-4567"_s);
    EXPECT_EQ(form.cellPhone, u"(555) 987-6543"_s);
    const QList<QByteArray> expected = {
        "1", "Anne", "Marie", "O'Neil", "Jr", "03/15/1980", "Female", "507", "130", "RED", "GRN",
        "(555) 123-4567", "(555) 987-6543", "1 Main St", "Springfield", "Ontario -ON", "12345", "D123",
        "111-22-3333", "C9", "F8", "D7", "0042", "scar left arm", "none", "aspirin", "PIC.jpg", "rifle", "-",
        "2019 traffic stop", "Other: O", "", "B7#earlier involvement", "YES", "A12_312.jpg",
    };
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(MR.MasterREC.value(4, c), expected[c]) << "column " << c;

    // Written to the file: a fresh store reads the row back.
    MasterRecord_CLS reread;
    reread.RecordPath = MR.RecordPath;
    ASSERT_NE(reread.RECORDLOAD(), 0);
    EXPECT_EQ(reread.MasterREC.value(1, 3), "O'Neil");

    // Involvement text given: column 32 names this event; a short photo
    // column gets the person's photo name; no picture empties it.
    form.involvement = u"Negotiator's contact"_s;
    MR.MasterREC.set(4, 26, "PIC1.j");
    ASSERT_TRUE(SaveMasterRecordDude(MR, 4, 3, 12, form, photo, context));
    EXPECT_EQ(MR.MasterREC.value(4, 32), "A12#Negotiator's contact");
    EXPECT_EQ(MR.MasterREC.value(4, 26), "PICAnneONeil03151980.jpg");
    // A photo not shown stays the person's; only one cleared leaves the row.
    const EditorPhotoState unshown{false, false, false, QString(), false};
    ASSERT_TRUE(SaveMasterRecordDude(MR, 4, 3, 12, form, unshown, context));
    EXPECT_EQ(MR.MasterREC.value(4, 26), "PICAnneONeil03151980.jpg");
    const EditorPhotoState none{false, false, false, QString(), false, true};
    ASSERT_TRUE(SaveMasterRecordDude(MR, 4, 3, 12, form, none, context));
    EXPECT_EQ(MR.MasterREC.value(4, 26), "");
}

TEST_F(UpdateFixture, NoRowOutsideThePersonsIsEverWritten)
{
    RecordForm form = typedForm();
    const EditorPhotoState photo;
    for (int row : {0, -1, 1001}) {
        EXPECT_FALSE(SaveMasterRecordDude(MR, row, 0, 1, form, photo, context)) << row;
        EXPECT_FALSE(ProcessCaseAddition(MR, row, context)) << row;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"MasterREC.rmq"_s)));

    // A linked record keeps its row; an unlinked one gets a free row and
    // never another person's; a full table gives none.
    // A row that a record of the event names is taken too, though the
    // master file does not hold that person (its save never got there).
    MR.MasterREC.set(1, 0, "1");
    MR.MasterREC.set(1, 1, "Taken");
    RecordTable records;
    EXPECT_EQ(MasterRowForSave(MR, records, 1), 1);
    EXPECT_EQ(MasterRowForSave(MR, records, 0), 2);
    EXPECT_EQ(MasterRowForSave(MR, records, -3), 2);
    records.cell(3, 7, 1, 2) = "2";
    records.cell(0, 1, 1, 2) = "0";
    EXPECT_EQ(MasterRowForSave(MR, records, 0), 3);
    EXPECT_EQ(FreeMasterRow(MR, records), 3);
    EXPECT_EQ(MasterRowForSave(MR, records, 2), 2);
    for (int row = 3; row <= MasterTable::LastRow; ++row)
        MR.MasterREC.set(row, 0, "1");
    EXPECT_EQ(MasterRowForSave(MR, records, 0), 0);
}

// Persons the records name but the master table lacks are placed where a
// load of the saved file finds them: a person named beyond the rows in use
// moves down to the first empty row with every record naming it, so the
// file read back holds each person once, under the number the records name.
TEST_F(UpdateFixture, LinkedPersonsArePlacedWhereTheFileKeepsThem)
{
    MR.RecordPath = dir.path() + u'/';
    for (int row : {1, 2}) {
        MR.MasterREC.set(row, 0, "1");
        MR.MasterREC.set(row, 1, "Held" + QByteArray::number(row));
    }
    RecordTable records;
    const auto person = [&](int t, int r, const QByteArray& first, const QByteArray& row) {
        records.cell(t, r, 1, 1) = first;
        records.cell(t, r, 1, 2) = row;
    };
    person(0, 1, "Kim", "9");
    person(3, 4, "Kim", "9"); // the same person in a second role
    person(0, 2, "Max", "4");
    // Max's record names a photo the save sent; Kim's a photo never sent.
    records.cell(0, 2, 3, 0) = "A7_02.jpg";
    records.cell(0, 2, 3, 8) = "TRUE";
    records.cell(0, 1, 3, 0) = "A7_01.jpg";
    records.cell(0, 1, 3, 8) = "FALSE";
    person(1, 1, "Anne", "1");
    person(1, 2, "Nobody", "0");
    context.CaseNumber = u"A7"_s;
    EXPECT_EQ(PlaceLinkedMasterRows(MR.MasterREC, records, context), 2);
    EXPECT_EQ(records.value(0, 2, 1, 2), "3");
    EXPECT_EQ(records.value(0, 1, 1, 2), "4");
    EXPECT_EQ(records.value(3, 4, 1, 2), "4");
    EXPECT_EQ(records.value(1, 1, 1, 2), "1");
    EXPECT_EQ(records.value(1, 2, 1, 2), "0");
    ASSERT_EQ(MR.RecordSave(), recordfile::Success);
    MasterRecord_CLS loaded;
    loaded.RecordPath = MR.RecordPath;
    ASSERT_EQ(loaded.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(loaded.RecordCount(), 4);
    EXPECT_EQ(loaded.MasterREC.value(1, 1), "Held1");
    EXPECT_EQ(loaded.MasterREC.value(3, 1), "Max");
    EXPECT_EQ(loaded.MasterREC.value(4, 1), "Kim");
    EXPECT_EQ(loaded.MasterREC.value(4, 31).left(3), "A7#");
    // The record's photo is linked as the new master photo, as its save links it.
    EXPECT_EQ(loaded.MasterREC.value(3, 33), "YES");
    EXPECT_EQ(loaded.MasterREC.value(3, 34), "A7_02.jpg");
    EXPECT_EQ(loaded.MasterREC.value(4, 33), "");
    EXPECT_EQ(loaded.MasterREC.value(4, 34), "");
    // Placed once, nothing moves again.
    EXPECT_EQ(PlaceLinkedMasterRows(MR.MasterREC, records, context), 0);

    // A new person's row is taken once the table holds a person there or
    // another record names it; the record's own link does not take it.
    EXPECT_TRUE(MasterRowTaken(MR.MasterREC, records, 3, 0, 9));
    EXPECT_FALSE(MasterRowTaken(MR.MasterREC, records, 5, 0, 9));
    records.cell(0, 9, 1, 2) = "5";
    EXPECT_FALSE(MasterRowTaken(MR.MasterREC, records, 5, 0, 9));
    EXPECT_TRUE(MasterRowTaken(MR.MasterREC, records, 5, 0, 8));
    EXPECT_TRUE(MasterRowTaken(MR.MasterREC, records, 0, 0, 9));
    // The person this save wrote onto a row does not take it from
    // themselves; another record naming it still does.
    EXPECT_FALSE(MasterRowTaken(MR.MasterREC, records, 3, 0, 2, true));
    EXPECT_TRUE(MasterRowTaken(MR.MasterREC, records, 3, 0, 9, true));

    // A row this save wrote Max onto, now named by another record, is
    // emptied for that record's person; one naming someone else, or named
    // by no other record, stays.
    RecordForm max;
    max.first = u"Max"_s;
    max.last = u"Roe"_s;
    MR.MasterREC.set(3, 3, "Roe");
    EXPECT_FALSE(GiveRowBack(MR.MasterREC, records, 3, 0, 2, max));
    records.cell(1, 7, 1, 1) = "Sue";
    records.cell(1, 7, 1, 2) = "3";
    RecordForm kim = max;
    kim.first = u"Kim"_s;
    EXPECT_FALSE(GiveRowBack(MR.MasterREC, records, 3, 0, 2, kim));
    EXPECT_TRUE(GiveRowBack(MR.MasterREC, records, 3, 0, 2, max));
    EXPECT_EQ(MR.MasterREC.value(3, 0), "");
    EXPECT_EQ(MR.MasterREC.value(3, 1), "");
}

// What other stations changed in the event's records goes onto the master
// rows those records link, and only there: a row another person holds now,
// a record linked elsewhere, the record being saved and unchanged persons
// keep their rows as the master table holds them.
TEST_F(UpdateFixture, OtherStationsRecordChangesReachTheirMasterRows)
{
    context.CaseNumber = u"A7"_s;
    MasterTable& m = MR.MasterREC;
    const auto row = [&](int r, const QByteArray& first, const QByteArray& city) {
        m.set(r, 0, "1");
        m.set(r, 1, first);
        m.set(r, 3, "Lee");
        m.set(r, 14, city);
        m.set(r, 31, "B2#02/01/2025");
    };
    RecordTable before;
    const auto person = [&](int r, const QByteArray& first, const QByteArray& link) {
        before.cell(0, r, 1, 1) = first;
        before.cell(0, r, 3, 9) = "Lee";
        before.cell(0, r, 1, 2) = link;
    };
    person(1, "Kim", "1"); // changed elsewhere: carried
    person(2, "Max", "2"); // unchanged, its master row newer
    person(3, "Zed", "3"); // its row holds another person now
    person(4, "Bo", "4");  // relinked elsewhere
    person(5, "Ann", "5"); // the record being saved
    for (int r = 1; r <= 5; ++r)
        row(r, before.value(0, r, 1, 1), "Oldtown");
    m.set(2, 14, "Newtown");
    m.set(3, 1, "Sue");
    RecordTable now = before;
    for (int r = 1; r <= 5; ++r)
        now.cell(0, r, 2, 3) = "Springfield";
    now.cell(0, 1, 3, 7) = "Jo";
    now.cell(0, 2, 2, 3) = "";
    before.cell(0, 2, 2, 3) = "";
    now.cell(0, 4, 1, 2) = "6";

    // Linked since from the master records, with a city: every field the
    // record fills goes onto the row, which lists the event.
    row(6, "Ivy", "");
    now.cell(0, 6, 1, 1) = "Ivy";
    now.cell(0, 6, 3, 9) = "Lee";
    now.cell(0, 6, 1, 2) = "6";
    now.cell(0, 6, 2, 3) = "Springfield";
    // A first photo saved elsewhere for Kim; Max's taken away.
    now.cell(0, 1, 3, 0) = "A7_01.jpg";
    before.cell(0, 2, 3, 0) = "A7_02.jpg";
    now.cell(0, 2, 3, 0) = "";
    m.set(2, 26, "PICMaxLee.jpg");

    EXPECT_EQ(CarryRecordChanges(m, now, before, 0, 5, context), 3);
    EXPECT_EQ(m.value(6, 14), "Springfield");
    EXPECT_EQ(m.value(6, 31).left(3), "A7#");
    EXPECT_TRUE(m.value(6, 31).endsWith(",B2#02/01/2025"));
    EXPECT_EQ(m.value(1, 33), "YES");
    EXPECT_EQ(m.value(1, 34), "A7_01.jpg");
    EXPECT_EQ(m.value(1, 26), "PICKimLee.jpg");
    EXPECT_EQ(m.value(2, 26), "");
    EXPECT_EQ(m.value(1, 14), "Springfield");
    EXPECT_EQ(m.value(1, 2), "Jo");
    EXPECT_EQ(m.value(1, 1), "Kim");
    EXPECT_TRUE(m.value(1, 31).startsWith("A7#"));
    EXPECT_EQ(m.value(2, 14), "Newtown");
    EXPECT_EQ(m.value(3, 14), "Oldtown");
    EXPECT_EQ(m.value(3, 1), "Sue");
    EXPECT_EQ(m.value(4, 14), "Oldtown");
    EXPECT_EQ(m.value(5, 14), "Oldtown");
    // Carried once, nothing more to carry.
    EXPECT_EQ(CarryRecordChanges(m, now, now, 0, 5, context), 0);
}

TEST_F(UpdateFixture, TheEventJoinsThePersonsHistoryOnce)
{
    struct Case {
        QByteArray before;
        QByteArray after;
        bool added;
    };
    const Case cases[] = {
        {"", "A12#12/13/2026", true},
        {"A1#01/05/2023", "A12#12/13/2026,A1#01/05/2023", true},
        {"B7#03/02/2024,A12#03/02/2024", "B7#03/02/2024,A12#03/02/2024", false},
        {"a12#03/02/2024", "A12#12/13/2026,a12#03/02/2024", true}, // case-sensitive
    };
    for (const Case& c : cases) {
        QFile::remove(dir.filePath(u"MasterREC.rmq"_s));
        MR.MasterREC.set(9, 0, "1");
        MR.MasterREC.set(9, 31, c.before);
        EXPECT_EQ(ProcessCaseAddition(MR, 9, context), c.added) << c.before.toStdString();
        EXPECT_EQ(MR.MasterREC.value(9, 31), c.after);
        EXPECT_EQ(QFileInfo::exists(dir.filePath(u"MasterREC.rmq"_s)), c.added);
    }
}

} // namespace
