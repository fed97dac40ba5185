/*
 * Builds the record data analyzer window and names what each cell of the event's record table
 * holds. The four up-downs each store one coordinate in cell_ through select. select updates the
 * headline number and calls RefreshCellView, which reads the chosen cell from the record store's
 * table and fills the frame's lines, the text box and the length line. Write DATA puts the typed
 * text into the chosen cell and asks the record store to save; if the save fails, it restores the
 * cell and the two values the save touches. Both buttons flash a colour that ColorTIM clears when
 * it fires.
 */
#include "records/RecordAnalyzer.h"

#include "platform/Cp1252.h"
#include "records/FixedRecordFile.h"
#include "records/PersonRecords.h"
#include "records/RecordWindowLayout.h"
#include "views/FeatureMessages.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Blue is used for the headline numbers and the frame's values. A button flashes Written after a
// write or list update and Refused after a refused write. LengthLine is drawn in LengthGreen.
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Written(0x00, 0xFF, 0x00);
const QColor Refused(0xFF, 0x00, 0x00);
const QColor LengthGreen(0x00, 0x80, 0x00);

// Changes only the text role of a copy of the widget's palette, so every other role stays as it
// was.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// An up-down control: the two arrows only, the number shows in the headline.
class UpDown : public QSpinBox {
public:
    // The line edit is read only and hidden, so the value changes only by stepping, and the
    // headline label beside the up-down shows the number.
    UpDown(int maximum, QWidget* parent)
        : QSpinBox(parent)
    {
        setRange(0, maximum);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        lineEdit()->setReadOnly(true);
        lineEdit()->hide();
    }
};

// Field names of field sets 1 to 3, indexed directly by the field number. CellLegend looks up any
// field that passed its range test, so each table needs an entry for every such field.
const char* const SetOne[] = {"ID#", "Name", "Type Counter", "Involvement Field", "Sex", "Race",
                              "DOB", "HT",   "WT",           "Hair",              "Eyes"};
const char* const SetTwo[] = {"Home Phone #", "Cell Phone #", "Address", "City", "State",     "ZIP",
                              "DL Number",    "SSN",          "CII",     "FBI",  "DOC Number"};
const char* const SetThree[] = {"Picture Filename",
                                "Scars, Marks, Tatts",
                                "Mental Health",
                                "Meds",
                                "Weapon Registrations",
                                "Gang Info",
                                "Prior Contact History",
                                "Unused",
                                "TRUE when Server has Picture",
                                "Unused",
                                "Unused"};
// Names of the quantity registers for fields 2..8 of the register row, in field order: field 2
// reads index 0 and field 8 reads index 6.
const char* const Quantities[] = {"Qnt of Family Records",  "Qnt of Hostage Records", "Qnt of Involved Records",
                                  "Qnt of Other Records",   "Qnt of Parent Records",  "Qnt of Victim Records",
                                  "Qnt of Witness Records"};

} // namespace

// Only type 0, record 0 of field set 0 holds registers; every other cell of set 0 is Unused.
// Example: (0,0,0,1) with target name T gives "Qnt of T Records", (0,0,0,5) gives Quantities[3],
// "Qnt of Other Records", and (0,0,0,10) gives the TargText register. Field 2 of set 1 is named
// only for record 0.
QString CellLegend(int type, int record, int fieldSet, int field, const QString& targetName)
{
    // Rejects negative fields and fields past the table before any array is indexed.
    if (field < 0 || field >= RecordTable::Fields)
        return u"Unused"_s;
    if (fieldSet == 0) {
        if (type != 0 || record != 0)
            return u"Unused"_s;
        if (field == 0)
            return u"Dynamic Array Length Register"_s;
        if (field == 1)
            return u"Qnt of "_s + targetName + u" Records"_s;
        if (field <= 8)
            return QString::fromLatin1(Quantities[field - 2]);
        return field == 9 ? u"Unused"_s : u"TargText Register Value"_s;
    }
    switch (fieldSet) {
    case 1:
        if (field == 2 && record != 0)
            return u"Unused"_s;
        return QString::fromLatin1(SetOne[field]);
    case 2:
        return QString::fromLatin1(SetTwo[field]);
    case 3:
        return QString::fromLatin1(SetThree[field]);
    default:
        return u"Unused"_s;
    }
}

RecView::RecView(PersonRecords& records, const FeatureState& features, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , records_(records)
    , features_(features)
{
    setObjectName(u"RecView"_s);
    // The caption never carries the code that switches on the test mode.
    setWindowTitle(u"  Record Data Analyzer"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(px(10935), px(6060));

    const QFont headline(u"Tahoma"_s, 18);
    QFont small(u"Tahoma"_s);
    small.setPointSizeF(8.25);

    // The headline: RecordDATA(type,record,field set,field) with an up-down
    // beside each number and its caption above.
    placeTwips(new QLabel(u"RecordDATA("_s, this), "Headline", 240, 360, 2520, 600)->setFont(headline);
    // Each pass places a caption, the number label, its up-down and a separator. It moves left by
    // the number's width, then 360 for the up-down slot, then 200 for the separator. Example: the
    // type number starts at 2760, its up-down at 3060, the comma at 3420, and the record number at
    // 3620.
    const char* const captions[] = {"Type", "Rec Numb", "Feild Set", "Feild"};
    const char* const initial[] = {"0", "000", "0", "00"};
    const int maxima[] = {7, 100, 3, 10};
    const int widths[] = {300, 780, 300, 540};
    std::array<QSpinBox*, 4> updowns{};
    int left = 2760;
    for (int i = 0; i < 4; ++i) {
        QLabel* caption = placeTwips(new QLabel(QString::fromLatin1(captions[i]), this), "", left, 120, 1200, 240);
        caption->setFont(small);
        Number[i] = placeTwips(new QLabel(QString::fromLatin1(initial[i]), this), "", left, 360, widths[i], 600);
        Number[i]->setObjectName(u"Number"_s + QString::number(i));
        Number[i]->setFont(headline);
        Number[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextColour(Number[i], Blue);
        left += widths[i];
        updowns[i] = placeTwips(new UpDown(maxima[i], this), "", left, 420, 300, 480);
        updowns[i]->setObjectName(u"UpDown"_s + QString::number(i + 1));
        updowns[i]->setAccessibleName(QString::fromLatin1(captions[i]));
        left += 360;
        placeTwips(new QLabel(i < 3 ? u","_s : u")"_s, this), "", left, 360, 200, 600)->setFont(headline);
        left += 200;
    }
    UpDown1 = updowns[0];
    UpDown2 = updowns[1];
    UpDown3 = updowns[2];
    UpDown4 = updowns[3];

    auto* frame = placeTwips(new QGroupBox(u"Selected Cell Information"_s, this), "Frame1", 240, 1200, 10455, 2580);
    QFont frameFont(u"Tahoma"_s);
    frameFont.setPointSizeF(9.75);
    frameFont.setBold(true);
    frame->setFont(frameFont);
    const char* const rows[] = {"Record Type = ", "Record Number = ", "Feild Set = ", "Field DATA = "};
    std::array<QLabel*, 4> values{};
    for (int i = 0; i < 4; ++i) {
        QLabel* caption = placeTwips(new QLabel(QString::fromLatin1(rows[i]), frame), "", 120, 360 + 300 * i, 2040, 280);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values[i] = placeTwips(new QLabel(frame), "", 2160, 360 + 300 * i, 8160, 280);
        values[i]->setAccessibleDescription(QString::fromLatin1(rows[i]).trimmed());
        setTextColour(values[i], Blue);
    }
    TypeLine = values[0];
    RecordLine = values[1];
    FieldSetLine = values[2];
    FieldLine = values[3];
    TypeLine->setObjectName(u"TypeLine"_s);
    RecordLine->setObjectName(u"RecordLine"_s);
    FieldSetLine->setObjectName(u"FieldSetLine"_s);
    FieldLine->setObjectName(u"FieldLine"_s);
    LengthLine = placeTwips(new QLabel(frame), "LengthLine", 120, 1620, 10200, 280);
    setTextColour(LengthLine, LengthGreen);
    Text1 = placeTwips(new QLineEdit(frame), "Text1", 120, 2040, 5880, 380);
    Text1->setAccessibleName(u"New Value"_s);
    Text1->setFont(small);
    ForceUpdate = placeTwips(new QPushButton(u"Force List Update"_s, frame), "Command2", 6180, 2000, 2040, 440);
    WriteData = placeTwips(new QPushButton(u"Write DATA"_s, frame), "Command1", 8340, 2000, 1980, 440);
    for (QPushButton* b : {ForceUpdate, WriteData}) {
        b->setAutoDefault(false);
        b->setAutoFillBackground(true);
    }

    RTB = placeTwips(new QPlainTextEdit(this), "RTB", 240, 3900, 10455, 1380);
    RTB->setReadOnly(true);
    RTB->setAccessibleName(u"Cell Text"_s);
    PathLine = placeTwips(new QLabel(this), "PathLine", 240, 5400, 10455, 300);
    PathLine->setFont(small);
    PathLine->setAccessibleDescription(u"Record file"_s);

    // Every label shows its text literally, so names and cell data that look like markup are never
    // rendered as rich text.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);

    // The captured index i picks which coordinate select updates. valueChanged fires only on a
    // change, so the starting view comes from the RefreshCellView call below.
    for (int i = 0; i < 4; ++i)
        connect(updowns[i], &QSpinBox::valueChanged, this, [this, i](int value) { select(i, value); });
    connect(WriteData, &QPushButton::clicked, this, &RecView::writeData);
    connect(ForceUpdate, &QPushButton::clicked, this, &RecView::forceListUpdate);
    // A fired timer disables itself and gives both buttons the default palette again, which ends
    // any flash whichever button started it.
    connect(&ColorTIM, &VbTimer::fired, this, [this] {
        ColorTIM.setEnabled(false);
        for (QPushButton* b : {ForceUpdate, WriteData})
            b->setPalette(QPalette());
    });

    // cell_ starts at zeros, so the first view shows cell (0,0,0,0).
    RefreshCellView();
    PathLine->setText(records_.IncidentRecs.RecordPath);
}

void RecView::select(int which, int value)
{
    // The label shows the plain number, so the starting "000" becomes "5", not "005", after a
    // step.
    cell_[which] = value;
    Number[which]->setText(QString::number(value));
    RefreshCellView();
}

void RecView::RefreshCellView()
{
    const auto [t, r, fs, f] = cell_;
    const QByteArray cell = records_.IncidentRecs.RecordDATA.value(t, r, fs, f);
    RTB->clear();
    RTB->setPlainText(cp1252::decode(cell));
    // The length counts the stored bytes, not the decoded characters.
    LengthLine->setText(u"DATA String Length = "_s + QString::number(cell.size()));
    TypeLine->setText(cp1252::decode(records_.types.RecTypeName(t)));
    // The record is shown zero-based with the one-based number after it: r = 4 gives " Record #4
    // (5)".
    RecordLine->setText(u" Record #"_s + QString::number(r) + u" ("_s + QString::number(r + 1) + u")"_s);
    FieldSetLine->setText(u" Data Field Selector = "_s + QString::number(fs));
    FieldLine->setText(CellLegend(t, r, fs, f, cp1252::decode(records_.types.RecTargText)));
}

// Only the Button role changes; ColorTIM's firing restores the default palette.
void RecView::flash(QPushButton* button, const QColor& colour)
{
    QPalette p = button->palette();
    p.setColor(QPalette::Button, colour);
    button->setPalette(p);
    ColorTIM.setEnabled(true);
}

bool RecView::writeData()
{
    const QString typed = Text1->text();
    // An empty value cannot be written here; nor anything while a record
    // save uploads the file.
    if (typed.isEmpty() || features_.SavingRecords) {
        flash(WriteData, Refused);
        return false;
    }
    // The table's own range test guards the cell() calls below.
    const auto [t, r, fs, f] = cell_;
    clsRecord& store = records_.IncidentRecs;
    RecordTable& table = store.RecordDATA;
    if (!RecordTable::inRange(t, r, fs, f)) {
        flash(WriteData, Refused);
        return false;
    }
    // The save sets the length register and the trailer; a refused write
    // leaves every cell as it was.
    const QByteArray before = table.cell(t, r, fs, f);
    // Copies of the length register and the trailer cell are taken before the change, so a failed
    // save can put back all three values.
    const QByteArray length = table.reg(0);
    const QByteArray trailer = table.cell(8, 100, 3, 10);
    table.cell(t, r, fs, f) = cp1252::encode(typed);
    // The cell is changed before saving because RecordSave writes the table as it stands. Any
    // result other than Success counts as refused.
    if (store.RecordSave() != recordfile::Success) {
        // The view is refreshed after the restore so it shows the old text again.
        table.cell(8, 100, 3, 10) = trailer;
        table.reg(0) = length;
        table.cell(t, r, fs, f) = before;
        flash(WriteData, Refused);
        RefreshCellView();
        return false;
    }
    flash(WriteData, Written);
    RefreshCellView();
    return true;
}

void RecView::forceListUpdate()
{
    // The button flashes Written before the list is asked to update, and no result is checked.
    flash(ForceUpdate, Written);
    records_.list.UpdateListCTL();
}

} // namespace qev
