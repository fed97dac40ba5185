/*
 * GUI tests for the RecView record data analyzer, run on a RecordsStationFixture with an incident
 * record file loaded. The window opens from the 6 key in the Records list. Four spin boxes choose
 * the type, record, field set and field, and the labels and text box then show that cell.
 * WriteData stores Text1 in the table and saves the file, showing green on success and red on
 * refusal before the normal colour returns. ForceUpdate refreshes the Records list. CellLegend,
 * which names each cell, is also tested on its own.
 */
#include "records/RecordsStationFixture.h"

#include "records/FixedRecordFile.h"
#include "records/RecordAnalyzer.h"
#include "shell/ConnectFormNEW.h"
#include "shell/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class RecordAnalyzerTest : public RecordsStationFixture {
protected:
    // Found as a child of the main window, so it returns null once the analyzer has been
    // destroyed.
    RecView* analyzer() { return client->Main().findChild<RecView*>(); }

    // Opens the analyzer as the user does: the 6 key in the Records list.
    RecView* open()
    {
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_6);
        RecView* w = analyzer();
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }

    void select(RecView& w, int type, int record, int fieldSet, int field)
    {
        // UpDown1 to UpDown4 take, in order, the type, the record, the field set and the field.
        w.UpDown1->setValue(type);
        w.UpDown2->setValue(record);
        w.UpDown3->setValue(fieldSet);
        w.UpDown4->setValue(field);
    }

    static QColor buttonColour(const QPushButton* b) { return b->palette().color(QPalette::Button); }

    // Every cell of the table, in order.
    static QList<QByteArray> cells(const RecordTable& t)
    {
        // The loop nesting puts the type outermost and the field innermost, the same order that
        // at() computes.
        QList<QByteArray> all;
        for (int ty = 0; ty < RecordTable::Types; ++ty)
            for (int r = 0; r < RecordTable::Records; ++r)
                for (int fs = 0; fs < RecordTable::FieldSets; ++fs)
                    for (int f = 0; f < RecordTable::Fields; ++f)
                        all.append(t.value(ty, r, fs, f));
        return all;
    }
    static qsizetype at(int ty, int r, int fs, int f)
    {
        // A row-major flat index, for example ((1*Records+1)*FieldSets+1)*Fields+3 for type 1,
        // record 1, field set 1, field 3.
        return ((qsizetype(ty) * RecordTable::Records + r) * RecordTable::FieldSets + fs) * RecordTable::Fields + f;
    }
};

TEST_F(RecordAnalyzerTest, OpensOnTheSixKeyAtTheFirstCell)
{
    loadRecords(recordFile({{0, "Kim", "", "Lee", "", ""}}));
    records().types.RecTargText = "Subject";
    client->Main().show();

    // The keypad's 6 is another key.
    list()->setFocus();
    // The keypad's 6 carries KeypadModifier and must not open the analyzer, so only the main-row 6
    // key counts.
    QTest::keyClick(list(), Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(analyzer(), nullptr);

    RecView* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), u"  Record Data Analyzer"_s);
    EXPECT_FALSE(w->windowTitle().contains(TestModeCode()));
    QStringList numbers;
    for (QLabel* n : w->Number)
        numbers << n->text();
    // The four number labels are zero-padded to widths 1, 3, 1 and 2 for the type, record, field
    // set and field.
    EXPECT_EQ(numbers, (QStringList{u"0"_s, u"000"_s, u"0"_s, u"00"_s}));
    EXPECT_EQ(w->FieldLine->text(), u"Dynamic Array Length Register"_s);
    // The record number is shown from 0, with the 1-based position in parentheses.
    EXPECT_EQ(w->RecordLine->text(), u" Record #0 (1)"_s);
    EXPECT_EQ(w->FieldSetLine->text(), u" Data Field Selector = 0"_s);
    EXPECT_EQ(w->TypeLine->text(), u"Subject"_s);
    // Cell (0,0,0,0) is the length register. "150" has three characters, which matches the length
    // line below.
    EXPECT_EQ(w->RTB->toPlainText(), u"150"_s);
    EXPECT_EQ(w->LengthLine->text(), u"DATA String Length = 3"_s);
    EXPECT_EQ(w->PathLine->text(), work + u"/A7_Records.rmq"_s);

    select(*w, 0, 1, 1, 1);
    EXPECT_EQ(w->Number[1]->text(), u"1"_s);
    EXPECT_EQ(w->RTB->toPlainText(), u"Kim"_s);
    EXPECT_EQ(w->FieldLine->text(), u"Name"_s);
    EXPECT_EQ(w->RecordLine->text(), u" Record #1 (2)"_s);
    EXPECT_EQ(w->UpDown1->maximum(), 7); // the trailer's type 8 cannot be chosen
    if (const QString artefacts = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !artefacts.isEmpty())
        w->grab().save(artefacts + u"/RecView.png"_s);

    // Open once: the key again keeps the selection; the way out closes it,
    // and the next one starts again at the first cell.
    open();
    EXPECT_EQ(client->Main().findChildren<RecView*>().size(), 1);
    EXPECT_EQ(w->record(), 1);
    // The window is closed through the closers registered under "RecView". Its removal is
    // deferred, so the test waits until findChild no longer returns it.
    client->closing.windowClosers.at(u"RecView"_s)();
    ASSERT_TRUE(QTest::qWaitFor([&] { return analyzer() == nullptr; }, 10000));
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->record(), 0);
    EXPECT_EQ(w->Number[1]->text(), u"000"_s);
}

// A write changes the cell edited and nothing else, and the store saves the
// file with it; a value the file cannot hold is refused and changes nothing.
TEST_F(RecordAnalyzerTest, WriteChangesExactlyTheEditedCell)
{
    loadRecords(recordFile({{0, "Kim", "", "Lee", "", ""}, {1, "Bo", "", "Ray", "", ""}}));
    const QString path = records().IncidentRecs.RecordPath;
    RecordTable& table = records().IncidentRecs.RecordDATA;
    client->Main().show();
    RecView* w = open();
    ASSERT_TRUE(w);
    const QColor normal = buttonColour(w->WriteData);

    select(*w, 1, 1, 1, 3);
    EXPECT_EQ(w->FieldLine->text(), u"Involvement Field"_s);
    const QList<QByteArray> before = cells(table);
    // é goes into the table as the single byte 0xE9, so the 13 characters also give a length of
    // 13.
    w->Text1->setText(u"On the roof \u00e9"_s);
    w->WriteData->click();
    EXPECT_EQ(buttonColour(w->WriteData), QColor(0, 255, 0));
    QList<QByteArray> expected = before;
    expected[at(1, 1, 1, 3)] = "On the roof \xe9";
    EXPECT_EQ(cells(table), expected);
    EXPECT_EQ(w->RTB->toPlainText(), u"On the roof \u00e9"_s);
    EXPECT_EQ(w->LengthLine->text(), u"DATA String Length = 13"_s);
    // The file holds the table as it now is.
    clsRecord reread;
    reread.RecordPath = path;
    ASSERT_EQ(reread.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(cells(reread.RecordDATA), expected);
    // The green fades back to the normal button colour by itself. Waiting for it keeps the
    // refusals below from seeing a leftover colour.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonColour(w->WriteData) == normal; }, 10000));

    // Refused: an empty text; a quantity that is no number or above 100;
    // anything while a record save uploads the file.
    const QByteArray file = readFile(path);
    struct Refusal {
        int type, record, fieldSet, field;
        QString text;
        bool saving;
    };
    const Refusal refusals[] = {
        {1, 1, 1, 1, u""_s, false},
        {0, 0, 0, 2, u"abc"_s, false},
        {0, 0, 0, 3, u"101"_s, false},
        {1, 1, 1, 1, u"Robert"_s, true},
    };
    for (const Refusal& r : refusals) {
        select(*w, r.type, r.record, r.fieldSet, r.field);
        // SavingRecords stands for a record save in progress. Even valid text is refused while it
        // is set.
        station->features.state.SavingRecords = r.saving;
        w->Text1->setText(r.text);
        w->WriteData->click();
        EXPECT_EQ(buttonColour(w->WriteData), QColor(255, 0, 0)) << r.text.toStdString();
        EXPECT_EQ(cells(table), expected) << r.text.toStdString();
        EXPECT_EQ(readFile(path), file) << r.text.toStdString();
    }
    // Cleared so the fixture does not keep a save marked as running after the test.
    station->features.state.SavingRecords = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonColour(w->WriteData) == normal; }, 10000));
}

TEST_F(RecordAnalyzerTest, ForceListUpdateShowsAWrittenQuantity)
{
    loadRecords(recordFile({{1, "Bo", "", "Ray", "", ""}}));
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    client->Main().show();
    RecView* w = open();
    ASSERT_TRUE(w);
    select(*w, 0, 0, 0, 2);
    EXPECT_EQ(w->FieldLine->text(), u"Qnt of Family Records"_s);
    w->Text1->setText(u"3"_s);
    w->WriteData->click();
    // Writing the quantity alone does not rebuild the Records list; only ForceUpdate does.
    EXPECT_EQ(list()->topLevelItemCount(), 1); // not refreshed underneath
    w->ForceUpdate->click();
    EXPECT_EQ(buttonColour(w->ForceUpdate), QColor(0, 255, 0));
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    // After the refresh, list key 3 maps to type 1, record 3, one of the records the new quantity
    // of 3 added.
    EXPECT_EQ(records().list.RecListMap.at(3), std::make_pair(1, 3));
}

TEST(RecordAnalyzerLegendTest, NamesWhatEachCellHolds)
{
    struct Case {
        int type, record, fieldSet, field;
        QString legend;
    };
    // The header cell (record 0, field set 0) holds quantities and registers. Other records' field
    // set 0 is unused, as is type 3's. Record fields start at field set 1, and field set 1, field
    // 2 is "Type Counter" only in record 0.
    const Case cases[] = {
        {0, 0, 0, 0, u"Dynamic Array Length Register"_s},
        {0, 0, 0, 1, u"Qnt of Subject Records"_s},
        {0, 0, 0, 3, u"Qnt of Hostage Records"_s},
        {0, 0, 0, 8, u"Qnt of Witness Records"_s},
        {0, 0, 0, 9, u"Unused"_s},
        {0, 0, 0, 10, u"TargText Register Value"_s},
        {0, 1, 0, 0, u"Unused"_s},
        {3, 0, 0, 1, u"Unused"_s},
        {0, 0, 1, 2, u"Type Counter"_s},
        {0, 5, 1, 2, u"Unused"_s},
        {2, 7, 1, 6, u"DOB"_s},
        {2, 7, 2, 7, u"SSN"_s},
        {2, 7, 2, 10, u"DOC Number"_s},
        {2, 7, 3, 0, u"Picture Filename"_s},
        {2, 7, 3, 8, u"TRUE when Server has Picture"_s},
        {2, 7, 3, 9, u"Unused"_s},
    };
    // "Subject" is the target text passed in, and it becomes the legend of header field 1.
    for (const Case& c : cases)
        EXPECT_EQ(CellLegend(c.type, c.record, c.fieldSet, c.field, u"Subject"_s), c.legend)
            << c.type << c.record << c.fieldSet << c.field;
}

} // namespace
