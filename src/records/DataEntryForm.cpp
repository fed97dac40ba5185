/*
 * Edits one person record of the incident across four tabs, each with its own SAVE, CANCEL and
 * Exit buttons. The constructor builds and wires the widgets, holds the edit lock and starts
 * PauseTIM; pauseStep makes sure the case number is known and the lock logged, and finishLoad then
 * fills the boxes from a master row, from the names typed in the add window, or from the incident
 * record. The form and photo it was filled with are kept, and CANCEL returns to them. Any edit
 * turns the window yellow and enables SAVE and CANCEL. withdrawEditing, holdWayOut and closeEvent
 * choose between closing, freezing the window read-only and hiding it while a save runs on.
 */
#include "records/DataEntryForm.h"

#include "platform/Cp1252.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "protocol/ServerProtocol.h"
#include "records/MasterPhotoFetch.h"
#include "records/PersonRecords.h"
#include "records/RecordFormFill.h"
#include "records/RecordPhotos.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/StandBy.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"
#include "views/WindowFont.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Layout sizes are in twips; the window's 12255 by 6375 becomes 817 by 425 pixels.
constexpr int TwipsPerPixel = 15;
// Grey means unchanged and yellow changed; setBackground keeps changed_ in step with the colour.
const QColor WorkspaceGrey(0xAB, 0xAB, 0xAB);
const QColor ChangedYellow(0xFF, 0xFF, 0x00);

int px(int twips)
{
    return twips / TwipsPerPixel;
}

// The order written here does not matter: list() sorts each list without regard to case.
const QStringList Sexes = {u"Female"_s, u"Male"_s};
const QStringList Races = {u"Asian: A"_s, u"Black: B"_s, u"Hispanic: H"_s, u"Mid East: I"_s, u"Other: O"_s, u"White: W"_s};
const QStringList Hairs = {u"BLK"_s, u"BLN"_s, u"BRO"_s, u"GRY"_s, u"Other"_s, u"RED"_s};
const QStringList Eyes = {u"BLK"_s, u"BLU"_s, u"BRO"_s, u"GRN"_s, u"GRY"_s, u"HAZ"_s, u"Other"_s};
const QStringList States = {
    u"Alabama - AL"_s, u"Alaska - AK"_s, u"Alberta - AB"_s, u"American Samoa - AS"_s, u"Arizona - AZ"_s,
    u"Arkansas - AR"_s, u"British Columbia - BC"_s, u"California - CA"_s, u"Colorado - CO"_s,
    u"Connecticut - CT"_s, u"Delaware - DE"_s, u"District of Columbia - DC"_s,
    u"Federated States of Micronesia* - FM"_s, u"Florida - FL"_s, u"Georgia - GA"_s, u"Guam - GU"_s,
    u"Hawaii - HI"_s, u"Idaho - ID"_s, u"Illinois - IL"_s, u"Indiana - IN"_s, u"Iowa - IA"_s, u"Kansas - KS"_s,
    u"Kentucky - KY"_s, u"Louisiana - LA"_s, u"Maine - ME"_s, u"Manitoba - MB"_s, u"Marshall Islands* - MH"_s,
    u"Maryland - MD"_s, u"Massachusetts - MA"_s, u"Michigan - MI"_s, u"Minnesota - MN"_s,
    u"Mississippi - MS"_s, u"Missouri - MO"_s, u"Montana - MT"_s, u"Nebraska - NE"_s, u"Nevada - NV"_s,
    u"New Brunswick -NB"_s, u"New Hampshire - NH"_s, u"New Jersey - NJ"_s, u"New Mexico - NM"_s,
    u"New York - NY"_s, u"Newfoundland and Labrador - NL"_s, u"North Carolina - NC"_s,
    u"North Dakota - ND"_s, u"Northern Mariana Islands - MP"_s, u"Northwest Territories - NT"_s,
    u"Nova Scotia -NS"_s, u"Nunavut - NU"_s, u"Ohio - OH"_s, u"Oklahoma - OK"_s, u"Ontario -ON"_s,
    u"Oregon - OR"_s, u"Palau* - PW"_s, u"Pennsylvania - PA"_s, u"Prince Edward Island - PE"_s,
    u"Puerto Rico - PR"_s, u"Quebec -QC"_s, u"Rhode Island - RI"_s, u"Saskatchewan - SK"_s,
    u"South Carolina - SC"_s, u"South Dakota - SD"_s, u"Tennessee - TN"_s, u"Texas - TX"_s, u"Utah - UT"_s,
    u"Vermont - VT"_s, u"Virgin Island - VI"_s, u"Virginia - VA"_s, u"Washington - WA"_s,
    u"West Virginia - WV"_s, u"Wisconsin - WI"_s, u"Wyoming - WY"_s, u"Yukon Territories - YT"_s,
};

// Starts with no entry chosen, so an empty record leaves the list blank until choose() sets a
// value.
QComboBox* list(const char* name, QStringList entries, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    std::sort(entries.begin(), entries.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    box->addItems(entries);
    box->setCurrentIndex(-1);
    return box;
}

// A stored value that is not an entry stays visible as an extra entry
// rather than being lost at the next save; an empty value keeps the choice.
void choose(QComboBox* box, const QString& value)
{
    if (value.isEmpty())
        return;
    // Only an exact match is taken; e.g. a stored hair "Blonde" is appended as the last entry and
    // chosen.
    int index = box->findText(value, Qt::MatchExactly);
    if (index < 0) {
        box->addItem(value);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// maxLength cuts text both as it is typed and when showForm sets it, e.g. a 60-character name is
// cut to 50.
QLineEdit* line(const char* name, int length, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(length);
    return box;
}

// A box of several lines that takes at most `length` characters.
QPlainTextEdit* lines(const char* name, int length, QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Cuts anything over the limit, e.g. 260 pasted characters to the first 250; the blocker stops
    // this reset from firing textChanged again, and the cursor goes to the end.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, length] {
        const QString text = box->toPlainText();
        if (text.size() > length) {
            const QSignalBlocker block(box);
            box->setPlainText(text.left(length));
            box->moveCursor(QTextCursor::End);
        }
    });
    return box;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Clicks on the hidden trace switch.
class ClickSpot : public QLabel {
public:
    // A press runs the callback and is accepted, so it does not reach the tab under the spot.
    ClickSpot(std::function<void()> clicked, QWidget* parent) : QLabel(parent), clicked_(std::move(clicked)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        clicked_();
    }

private:
    std::function<void()> clicked_;
};

} // namespace

DataEntryForm::DataEntryForm(PersonRecords& records, Client& client, ServerProtocol& protocol,
                             BulkContents& contents, FeatureState& features, const GlobalParms& globals,
                             FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , records_(records)
    , client_(client)
    , protocol_(protocol)
    , contents_(contents)
    , features_(features)
    , globals_(globals)
    , dialogs_(dialogs)
{
    setObjectName(u"DataEntryForm"_s);
    setWindowTitle(u"Edit Record Data"_s);
    // The window deletes itself once a close is accepted, so code that runs events afterwards
    // checks a QPointer before touching members.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(tahoma(8.25));
    setFixedSize(px(12255), px(6375));
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    outer->addWidget(SSTab1);

    auto* personal = new QWidget;
    auto* descriptors = new QWidget;
    auto* prior = new QWidget;
    auto* involvement = new QWidget;
    SSTab1->addTab(personal, u"Personal Information"_s);
    SSTab1->addTab(descriptors, u"Descriptors"_s);
    SSTab1->addTab(prior, u"Prior Contact History"_s);
    SSTab1->addTab(involvement, u"Involvement Info"_s);

    // The buttons of each tab, by the indices "SAVE RECORD", "CANCEL", "Exit".
    const int buttonIndex[4][3] = {{0, 1, 2}, {3, 4, 5}, {11, 10, 9}, {6, 7, 8}};
    QWidget* tabs[4] = {personal, descriptors, prior, involvement};
    QHBoxLayout* buttonRows[4];
    for (int tab = 0; tab < 4; ++tab) {
        auto* row = new QHBoxLayout;
        buttonRows[tab] = row;
        // Each tab has a hidden progress bar with stretch 1, which pushes its three buttons to the
        // right.
        PB[tab] = new QProgressBar(tabs[tab]);
        PB[tab]->setObjectName(u"PB"_s + QString::number(tab + 1));
        PB[tab]->setValue(0);
        PB[tab]->setTextVisible(false);
        PB[tab]->hide();
        row->addWidget(PB[tab], 1);
        const QString texts[3] = {u"SAVE RECORD"_s, u"CANCEL"_s, u"Exit"_s};
        for (int k = 0; k < 3; ++k) {
            // E.g. the Prior Contact History tab gets SAVE = Command1[11], CANCEL = 10, Exit = 9,
            // matching the save, cancel and exit sets wired below.
            const int index = buttonIndex[tab][k];
            auto* button = new QPushButton(texts[k], tabs[tab]);
            button->setObjectName(u"Command1_"_s + QString::number(index));
            Command1[index] = button;
            row->addWidget(button);
            // SAVE and CANCEL start disabled and EditModeSet enables them; Exit stays enabled.
            if (k < 2)
                button->setEnabled(false);
        }
    }

    // Personal information.
    auto* grid = new QGridLayout(personal);
    // Text1 is first, middle, last, suffix in that order; finishLoad writes the typed last name
    // into Text1[2].
    const char* nameObjects[4] = {"Text1_0", "Text1_1", "Text1_2", "Text1_3"};
    const QString nameCaptions[4] = {u"First"_s, u"Middle"_s, u"Last"_s, u"Suffix"_s};
    grid->addWidget(caption(u"Name:"_s, personal), 0, 0);
    for (int i = 0; i < 4; ++i) {
        Text1[i] = line(nameObjects[i], 50, personal);
        Text1[i]->setAccessibleName(nameCaptions[i]);
        // Each name box sits in row 0 with its caption beneath it in row 1.
        grid->addWidget(caption(nameCaptions[i], personal), 1, 1 + i);
        grid->addWidget(Text1[i], 0, 1 + i);
    }
    Text4 = line("Text4", 15, personal);
    Combo2 = list("Combo2", Sexes, personal);
    Combo3 = list("Combo3", Races, personal);
    Text5 = line("Text5", 10, personal);
    Text6 = line("Text6", 3, personal);
    Text7 = line("Text7", 3, personal);
    Combo4 = list("Combo4", Hairs, personal);
    Combo5 = list("Combo5", Eyes, personal);
    Text8 = line("Text8", 30, personal);
    Text9 = line("Text9", 30, personal);
    Text10 = line("Text10", 50, personal);
    Text11 = line("Text11", 30, personal);
    Combo6 = list("Combo6", States, personal);
    Text12 = line("Text12", 15, personal);
    Text13 = line("Text13", 20, personal);
    Text14 = line("Text14", 25, personal);
    Text15 = line("Text15", 30, personal);
    Text16 = line("Text16", 30, personal);
    Text17 = line("Text17", 25, personal);
    Label14 = caption(u"Social Security Number:"_s, personal);
    Label15 = caption(u"CII Number:"_s, personal);
    Label16 = caption(u"FBI Number:"_s, personal);
    Label17 = caption(u"DOC Number:"_s, personal);
    // Label4 shows the age line that dobChanged computes from the date of birth.
    Label4 = caption(QString(), personal);
    Label4->setObjectName(u"Label4"_s);
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setAccessibleDescription(u"Age"_s);
    // The record number is grey until the trace switch turns it black.
    Label5 = caption(u"No Record ID"_s, personal);
    Label5->setObjectName(u"Label5"_s);
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont courier(u"Courier New"_s);
    courier.setPointSizeF(8.25);
    Label5->setFont(courier);
    Label5->setAccessibleDescription(u"Master record number"_s);
    QPalette recordNumber = Label5->palette();
    recordNumber.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    Label5->setPalette(recordNumber);
    Label8 = caption(QString(), personal);
    Label8->setObjectName(u"Label8"_s);
    Label8->setAccessibleDescription(u"Save progress"_s);
    Label8->hide();

    struct Row {
        QString label;
        QWidget* field;
    };
    // The empty label marks Label4's row, which gets neither a caption nor an accessible name;
    // chopped(1) drops the colon, so "Sex:" names the box "Sex".
    const Row left[] = {{u"ID:"_s, Text4}, {u"Sex:"_s, Combo2}, {u"Race:"_s, Combo3}, {u"DOB:"_s, Text5},
                        {QString(), Label4}, {u"Ht:"_s, Text6}, {u"Wt:"_s, Text7}, {u"Hair:"_s, Combo4},
                        {u"Eyes:"_s, Combo5}};
    const Row right[] = {{u"Phone Number:"_s, Text8}, {u"CellPhone Number:"_s, Text9},
                         {u"Home Address:"_s, Text10}, {u"City:"_s, Text11}, {u"State:"_s, Combo6},
                         {u"ZIP:"_s, Text12}, {u"Driver's License Number:"_s, Text13}};
    // Both columns start in row 2, beneath the name boxes and their captions.
    int r = 2;
    for (const Row& row : left) {
        if (!row.label.isEmpty()) {
            grid->addWidget(caption(row.label, personal), r, 0);
            row.field->setAccessibleName(row.label.chopped(1));
        }
        grid->addWidget(row.field, r++, 1);
    }
    r = 2;
    for (const Row& row : right) {
        grid->addWidget(caption(row.label, personal), r, 2);
        row.field->setAccessibleName(row.label.chopped(1));
        grid->addWidget(row.field, r++, 3, 1, 2);
    }
    // The four ID rows follow the right column: 7 rows from row 2 bring r to 9, the IDs fill rows
    // 9 to 12, and the progress label, record number and buttons go below.
    const std::pair<QLabel*, QLineEdit*> ids[] = {{Label14, Text14}, {Label15, Text15}, {Label16, Text16}, {Label17, Text17}};
    for (const auto& [label, box] : ids) {
        grid->addWidget(label, r, 2);
        grid->addWidget(box, r++, 3, 1, 2);
    }
    grid->addWidget(Label8, r, 0, 1, 2);
    grid->addWidget(Label5, r, 3, 1, 2);
    // The hidden trace switch is a 17-pixel square at the tab's top right.
    auto* spot = new ClickSpot([this] { toggleTrace(); }, personal);
    spot->setObjectName(u"Label9"_s);
    spot->setFixedSize(px(255), px(255));
    grid->addWidget(spot, 0, 5, Qt::AlignTop | Qt::AlignRight);
    grid->addLayout(buttonRows[0], r + 1, 0, 1, 6);

    // Descriptors and the photo.
    auto* descGrid = new QGridLayout(descriptors);
    Text18 = lines("Text18", 250, descriptors);
    Text20 = lines("Text20", 250, descriptors);
    Text21 = lines("Text21", 250, descriptors);
    const Row desc[] = {{u"Scars, Marks and Tattoos:"_s, Text18}, {u"Mental Health History:"_s, Text20},
                        {u"Known Medications/Narcotic Use/Alcohol Use:"_s, Text21}};
    r = 0;
    for (const Row& row : desc) {
        descGrid->addWidget(caption(row.label, descriptors), r++, 0);
        row.field->setAccessibleName(row.label.chopped(1));
        descGrid->addWidget(row.field, r++, 0);
    }
    Pic1 = new QLabel(descriptors);
    Pic1->setObjectName(u"Pic1"_s);
    Pic1->setFixedSize(px(4335), px(4095));
    Pic1->setAutoFillBackground(true);
    QPalette white = Pic1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Pic1->setPalette(white);
    Pic1->setAccessibleDescription(u"Photo"_s);
    // The photo spans every row the three descriptor boxes took, six rows from the top.
    descGrid->addWidget(Pic1, 0, 1, r, 2);
    OpenPIC = new QPushButton(u"Load Picture"_s, descriptors);
    OpenPIC->setObjectName(u"OpenPIC"_s);
    Command2 = new QPushButton(u"Clear"_s, descriptors);
    Command2->setObjectName(u"Command2"_s);
    descGrid->addWidget(OpenPIC, r, 1);
    descGrid->addWidget(Command2, r, 2);
    descGrid->addLayout(buttonRows[1], r + 1, 0, 1, 3);

    // Prior contact history.
    auto* priorGrid = new QVBoxLayout(prior);
    Text19 = lines("Text19", 300, prior);
    Text23 = lines("Text23", 300, prior);
    Text24 = lines("Text24", 300, prior);
    const Row priors[] = {{u"Weapons Registered:"_s, Text19}, {u"Gang Affiliation:"_s, Text23},
                          {u"Prior Contact History:"_s, Text24}};
    for (const Row& row : priors) {
        priorGrid->addWidget(caption(row.label, prior));
        row.field->setAccessibleName(row.label.chopped(1));
        priorGrid->addWidget(row.field);
    }
    priorGrid->addLayout(buttonRows[2]);

    // Involvement.
    auto* invGrid = new QGridLayout(involvement);
    invGrid->addWidget(caption(u"Additional information regarding this person's involvement with this incident:"_s,
                               involvement), 0, 0);
    Text22 = lines("Text22", 1000, involvement);
    Text22->setAccessibleName(u"Text regarding involvement with this incident"_s);
    invGrid->addWidget(Text22, 1, 0);
    invGrid->addWidget(caption(u"Previous Incident Data"_s, involvement), 0, 1);
    LV1 = new QTreeWidget(involvement);
    LV1->setObjectName(u"LV1"_s);
    LV1->setRootIsDecorated(false);
    LV1->setHeaderLabels({u"Case #"_s, u"Date"_s});
    LV1->setAccessibleName(u"Previous Incident Data"_s);
    invGrid->addWidget(LV1, 1, 1);
    invGrid->addLayout(buttonRows[3], 2, 0, 1, 2);

    // The name boxes, the ID and the four descriptive lists wait for the fill.
    for (QWidget* w : {static_cast<QWidget*>(Text1[0]), static_cast<QWidget*>(Text1[1]),
                       static_cast<QWidget*>(Text1[2]), static_cast<QWidget*>(Text1[3]),
                       static_cast<QWidget*>(Text4), static_cast<QWidget*>(Combo2), static_cast<QWidget*>(Combo3),
                       static_cast<QWidget*>(Combo4), static_cast<QWidget*>(Combo5)})
        w->setEnabled(false);

    // Every change marks the window changed.
    for (QLineEdit* box : {Text1[0], Text1[1], Text1[2], Text1[3], Text4, Text6, Text7, Text8, Text9, Text10,
                           Text11, Text12, Text13, Text14, Text15, Text16, Text17})
        connect(box, &QLineEdit::textChanged, this, &DataEntryForm::EditModeSet);
    for (QPlainTextEdit* box : {Text18, Text20, Text21, Text19, Text23, Text24, Text22})
        connect(box, &QPlainTextEdit::textChanged, this, &DataEntryForm::EditModeSet);
    for (QComboBox* box : {Combo2, Combo3, Combo4, Combo5, Combo6})
        connect(box, &QComboBox::activated, this, &DataEntryForm::EditModeSet);
    // The date box is wired only to dobChanged, which marks the change itself.
    connect(Text5, &QLineEdit::textChanged, this, &DataEntryForm::dobChanged);
    connect(OpenPIC, &QPushButton::clicked, this, &DataEntryForm::loadPicture);
    connect(Command2, &QPushButton::clicked, this, &DataEntryForm::clearPicture);
    // The CANCEL, Exit and SAVE buttons of the four tabs share one handler each.
    for (int index : {1, 4, 7, 10})
        connect(Command1[index], &QPushButton::clicked, this, &DataEntryForm::cancelEdits);
    for (int index : {2, 5, 8, 9})
        connect(Command1[index], &QPushButton::clicked, this, &QWidget::close);
    for (int index : {0, 3, 6, 11})
        connect(Command1[index], &QPushButton::clicked, this, &DataEntryForm::saveClicked);

    connect(&PauseTIM, &VbTimer::fired, this, &DataEntryForm::pauseStep);
    // The timeout ends pauseStep's wait for the case number.
    connect(&TimeOutTIM, &VbTimer::fired, this, [this] {
        TimeOutTIM.setEnabled(false);
        CaseNumberTimedOut = true;
    });
    connect(&FinishLoadTim, &VbTimer::fired, this, &DataEntryForm::finishLoad);
    connect(&GetThePicTIM, &VbTimer::fired, this, &DataEntryForm::picWaitTick);
    // Turns itself off after one interval; FetchMasterPhoto is given this timer.
    connect(&SafetyTimerPIC, &VbTimer::fired, this, [this] { SafetyTimerPIC.setEnabled(false); });
    // Closes once the user has accepted leaving unsaved; the background was reset to grey, so
    // closeEvent does not ask again.
    connect(&ExitTIM, &VbTimer::fired, this, [this] {
        ExitTIM.setEnabled(false);
        close();
    });
    connect(&SaveSTAGE2TIM, &VbTimer::fired, this, [this] {
        SaveSTAGE2TIM.setEnabled(false);
        ConfirmTimedOut = true;
    });
    connect(&SndDelayTIM, &VbTimer::fired, this, [this] { SndDelayTIM.setEnabled(false); });
    connect(&SafetyTim, &VbTimer::fired, this, [this] { SafetyTim.setEnabled(false); });

    // The load.
    setBackground(false);
    features_.DataEnterFormOpen = true;
    records_.lock.UnLockTIM.setEnabled(true);
    records_.lock.holdForEditing();
    SSTab1->setCurrentIndex(0);
    PauseTIM.setEnabled(true);
}

DataEntryForm::~DataEntryForm() = default;

// The colour, changed_ and the "changed" property always change together, so closeEvent and
// withdrawEditing can go by changed_.
void DataEntryForm::setBackground(bool yellow)
{
    changed_ = yellow;
    QPalette p = palette();
    p.setColor(QPalette::Window, yellow ? ChangedYellow : WorkspaceGrey);
    setPalette(p);
    setProperty("changed", yellow);
}

// Runs once: with no connection the window closes; without a case number it asks the server and
// waits for an answer, a timeout, a close or the window's deletion.
void DataEntryForm::pauseStep()
{
    PauseTIM.setEnabled(false);
    const QPointer<DataEntryForm> self(this);
    ShellState& shell = client_.shell;
    if (!shell.IsConnected) {
        close();
        return;
    }
    if (shell.CaseNumber.isEmpty()) {
        CaseNumberTimedOut = false;
        TimeOutTIM.setEnabled(true);
        protocol_.sender.SocSND("NeedCaseNumber" + protocol_.sender.GetReqID());
        waitUntil([&] { return !self || closing_ || !shell.CaseNumber.isEmpty() || CaseNumberTimedOut; });
        // A close during the wait returns at once; after a deletion no member may be touched.
        if (!self || closing_)
            return;
        TimeOutTIM.setEnabled(false);
        // Still no number after the timeout: an error box and the window closes without loading
        // anything.
        if (shell.CaseNumber.isEmpty()) {
            client_.boxes().show(u"Data Error"_s, u"Error communicating with the VORN Tessivane Program!"_s,
                                 BoxIcon::Exclamation);
            if (self)
                close();
            return;
        }
    }
    PicWaitTicks = 0;
    contents_.flags.RecPicSaveFailed = false;
    // The lock is logged only once per hand-over; events run after the send and the window can
    // close during them.
    if (!records_.handOver.EditLockHeld) {
        records_.handOver.EditLockHeld = true;
        records_.lock.sendNoEditLogged();
        doEvents();
        if (!self || closing_)
            return;
    }
    FinishLoadTim.setEnabled(true);
}

// Three paths: a new record from a master row, a new record from typed names, or an existing
// incident record.
void DataEntryForm::finishLoad()
{
    FinishLoadTim.setEnabled(false);
    const QPointer<DataEntryForm> self(this);
    RecordHandOver& h = records_.handOver;
    MakeTopmost(true, this);
    // EnableAllCtls turns the window yellow; it is set back to grey at once and each path then
    // decides the colour.
    EnableAllCtls();
    setBackground(false);
    if (h.NewRecord) {
        // A new record counts as changed from the start, so SAVE is enabled and closing asks
        // before leaving.
        EditModeSet();
        if (h.UseExistingMR) {
            h.UseExistingMR = false;
            // The record's link to the row is written by the save: an editor
            // left unsaved leaves the reserved record empty to give back.
            Label5->setText(u"MRI = "_s + QString::number(h.MRI));
            fillFromMaster();
            fetchMasterPhoto();
            // The photo fetch runs events and may end with the window closed or deleted.
            if (!self || closing_)
                return;
            EditModeSet();
        } else {
            if (!h.NewLastName.isEmpty())
                Text1[2]->setText(cp1252::decode(h.NewLastName));
            if (!h.NewFirstName.isEmpty())
                Text1[0]->setText(cp1252::decode(h.NewFirstName));
            Label5->setText(u"Creating Master Record #"_s + QString::number(h.MRI));
            // A new person on a free master row; both flags are read by the save.
            masterRowReserved_ = true;
            freshRow_ = true;
        }
    } else {
        iPopulate();
        if (!self || closing_)
            return;
        // Filling the boxes fired EditModeSet, so the window is set back to unchanged here.
        setUnchanged();
    }
    h.EditorOpen = true;
    setWindowTitle(u"Edit Record Data for: "_s + cp1252::decode(records_.types.RecTypeName(h.SelectedRecTyp)));
    showIdLabels();
    listPriorEvents();
    RecordUpdateContext context;
    context.CaseNumber = client_.shell.CaseNumber;
    ProcessCaseAddition(records_.MR, h.MRI, context);
    // What the window was filled with, kept for CANCEL; the incident record's own form is kept
    // only for an existing record.
    photoAsFilled = photo;
    formAsFilled_ = form();
    recordAsFilled_.reset();
    if (!h.NewRecord)
        recordAsFilled_ = FormFromRecord(records_.IncidentRecs.RecordDATA, h.SelectedRecTyp, h.SelectedRecNum);
    unsetCursor();
}

void DataEntryForm::showIdLabels()
{
    // The ID captions come from the global settings with a colon; the boxes' accessible names are
    // the same text without it.
    Label14->setText(globals_.socialLabel() + u':');
    Label15->setText(globals_.ciiLabel() + u':');
    Label16->setText(globals_.fbiLabel() + u':');
    Label17->setText(globals_.docLabel() + u':');
    Text14->setAccessibleName(globals_.socialLabel());
    Text15->setAccessibleName(globals_.ciiLabel());
    Text16->setAccessibleName(globals_.fbiLabel());
    Text17->setAccessibleName(globals_.docLabel());
}

void DataEntryForm::listPriorEvents()
{
    LV1->clear();
    // A hand-over row outside 1..LastRow leaves the prior events list empty.
    const int row = records_.handOver.MRI;
    if (row < 1 || row > MasterTable::LastRow)
        return;
    GetRecHIST(records_.MR.MasterREC.value(row, 31), records_.history);
    for (const PriorEvent& event : PriorEvents(records_.MR.MasterREC.value(row, 31), client_.shell.CaseNumber))
        new QTreeWidgetItem(LV1, {event.caseNumber, event.date});
}

void DataEntryForm::EnableAllCtls()
{
    // Enables every tab and every line box, list and text box, then marks the window changed.
    for (int i = 0; i < SSTab1->count(); ++i)
        SSTab1->setTabEnabled(i, true);
    for (QWidget* w : findChildren<QLineEdit*>())
        w->setEnabled(true);
    for (QWidget* w : findChildren<QComboBox*>())
        w->setEnabled(true);
    for (QWidget* w : findChildren<QPlainTextEdit*>())
        w->setEnabled(true);
    setBackground(true);
}

void DataEntryForm::EditModeSet()
{
    // A frozen window stays as it is: nothing can be saved any more.
    if (frozen_)
        return;
    setBackground(true);
    // These are the SAVE and CANCEL buttons of all four tabs; Exit is never touched here.
    for (int index : {0, 1, 3, 4, 6, 7, 10, 11})
        Command1[index]->setEnabled(true);
}

void DataEntryForm::setUnchanged()
{
    setBackground(false);
    for (int index : {0, 1, 3, 4, 6, 7, 10, 11})
        Command1[index]->setEnabled(false);
}

void DataEntryForm::showForm(const RecordForm& f)
{
    // Every box is written, empty values included, so nothing of an earlier fill remains; the
    // involvement text is set separately by its callers.
    const std::pair<QLineEdit*, QString> boxes[] = {
        {Text1[0], f.first}, {Text1[1], f.middle}, {Text1[2], f.last}, {Text1[3], f.suffix}, {Text4, f.id},
        {Text5, f.dob}, {Text6, f.height}, {Text7, f.weight}, {Text8, f.phone}, {Text9, f.cellPhone},
        {Text10, f.address}, {Text11, f.city}, {Text12, f.zip}, {Text13, f.driversLicense},
        {Text14, f.idNumber1}, {Text15, f.cii}, {Text16, f.fbi}, {Text17, f.doc}};
    for (const auto& [box, value] : boxes)
        box->setText(value);
    // The stored date form is kept as it came and form() returns it unchanged.
    dobAsStored_ = f.dobAsStored;
    const std::pair<QPlainTextEdit*, QString> texts[] = {
        {Text18, f.scars}, {Text20, f.mentalHealth}, {Text21, f.medications},
        {Text19, f.weapons}, {Text23, f.gang}, {Text24, f.priorContacts}};
    for (const auto& [box, value] : texts)
        box->setPlainText(value);
    // An empty value leaves the list's current choice in place.
    choose(Combo2, f.sex);
    choose(Combo3, f.race);
    choose(Combo4, f.hair);
    choose(Combo5, f.eyes);
    choose(Combo6, f.state);
}

RecordForm DataEntryForm::form() const
{
    // Reads every box back, including the involvement text that showForm leaves out.
    RecordForm f;
    f.first = Text1[0]->text();
    f.middle = Text1[1]->text();
    f.last = Text1[2]->text();
    f.suffix = Text1[3]->text();
    f.id = Text4->text();
    f.sex = Combo2->currentText();
    f.race = Combo3->currentText();
    f.dob = Text5->text();
    f.dobAsStored = dobAsStored_;
    f.height = Text6->text();
    f.weight = Text7->text();
    f.hair = Combo4->currentText();
    f.eyes = Combo5->currentText();
    f.phone = Text8->text();
    f.cellPhone = Text9->text();
    f.address = Text10->text();
    f.city = Text11->text();
    f.state = Combo6->currentText();
    f.zip = Text12->text();
    f.driversLicense = Text13->text();
    f.idNumber1 = Text14->text();
    f.cii = Text15->text();
    f.fbi = Text16->text();
    f.doc = Text17->text();
    f.scars = Text18->toPlainText();
    f.mentalHealth = Text20->toPlainText();
    f.medications = Text21->toPlainText();
    f.weapons = Text19->toPlainText();
    f.gang = Text23->toPlainText();
    f.priorContacts = Text24->toPlainText();
    f.involvement = Text22->toPlainText();
    return f;
}

void DataEntryForm::fillFromMaster()
{
    // Starts from the boxes' current content and writes the master row's values over it.
    RecordForm f = form();
    FillFromMaster(f, records_.MR.MasterREC, records_.handOver.MRI);
    showForm(f);
}

void DataEntryForm::fetchMasterPhoto()
{
    const QPointer<DataEntryForm> self(this);
    RecordHandOver& h = records_.handOver;
    // Column 26 of the master row names the photo; under 3 bytes nothing is fetched.
    const QByteArray column = records_.MR.MasterREC.value(h.MRI, 26);
    QString fetched;
    if (column.size() >= 3) {
        setCursor(Qt::WaitCursor);
        // The fetch stops early once the window is closing or deleted, as the last argument tells
        // it.
        fetched = FetchMasterPhoto(column, h.MRI, StemLength::Plain, protocol_, contents_.flags, client_.shell,
                                   SafetyTimerPIC, [&] { return !self || closing_; });
        // After a deletion nothing of this window may be touched, not even the cursor.
        if (!self)
            return;
        unsetCursor();
    }
    // The record's photo cells follow from this at the save; until then
    // nothing reaches the shared table.
    if (!closing_ && !fetched.isEmpty()) {
        photo.pictureShown = DispPIC(fetched, *Pic1) != 0;
        photo.NewPicLoaded = true;
        photo.PicForMaster = true;
        // The save copies the picture from here under the record's own name.
        photo.ChosenPicPath = fetched;
    }
}

// Fills an existing incident record, then shows its photo, taking a local copy only while it is
// still current and otherwise asking the server for it.
void DataEntryForm::iPopulate()
{
    const QPointer<DataEntryForm> self(this);
    RecordHandOver& h = records_.handOver;
    const RecordTable& table = records_.IncidentRecs.RecordDATA;
    const int t = h.SelectedRecTyp;
    const int r = h.SelectedRecNum;
    bool ok = false;
    // The record's cell (1, 2) holds its master row; only a number in 1..LastRow replaces the
    // hand-over's MRI, otherwise the label keeps "No Record ID".
    const int mri = table.value(t, r, 1, 2).toInt(&ok);
    if (ok && mri > 0 && mri <= MasterTable::LastRow) {
        h.MRI = mri;
        Label5->setText(u"MRI = "_s + QString::number(mri));
    }
    showForm(FormFromRecord(table, t, r));
    Text22->setPlainText(cp1252::decode(table.value(t, r, 1, 3)));
    // Events run here, and the window may be closed or deleted before the photo step.
    doEvents();
    if (!self || closing_)
        return;
    // Cell (3, 0) holds the record's photo name; an empty name means there is no photo to show or
    // fetch.
    const QByteArray name = table.value(t, r, 3, 0);
    if (name.isEmpty())
        return;
    const QString folder = client_.shell.MasterRecFolder;
    RecordPhotoFile = PhotoFile(folder, EventPhotoName(client_.shell.CaseNumber, t, r));
    // A copy from before another station's save may show a picture that
    // save replaced: it is fetched again.
    if (!RecordPhotoFile.isEmpty() && QFileInfo::exists(RecordPhotoFile)
        && records_.list.photoCopyStillCurrent(EventPhotoName(client_.shell.CaseNumber, t, r))) {
        photo.pictureShown = DispPIC(RecordPhotoFile, *Pic1) != 0;
        return;
    }
    // The arrival flag is cleared before the request so picWaitTick waits for this photo.
    contents_.flags.RecPicArrived = false;
    // The photo is stored under this record's name whenever it comes.
    OpenRequests<QByteArray>& requested = contents_.flags.photoRequests;
    // The request is registered before it is sent and withdrawn when the send fails, so a failed
    // send leaves no open request behind.
    const auto ticket = requested.asked(EventPhotoName(client_.shell.CaseNumber, t, r));
    if (!protocol_.sender.SocSNDLogged("REQPICT" + protocol_.sender.GetReqID() + name))
        requested.withdraw(ticket);
    doEvents();
    if (!self || closing_)
        return;
    // Polled every second; picWaitTick gives up on the second tick without a photo.
    GetThePicTIM.setInterval(1000);
    GetThePicTIM.setEnabled(true);
}

void DataEntryForm::picWaitTick()
{
    // On arrival the photo shows only if the stored file exists, and "Load Picture" stays disabled
    // when saving the received photo failed.
    if (contents_.flags.RecPicArrived) {
        GetThePicTIM.setEnabled(false);
        const QByteArray name = records_.IncidentRecs.RecordDATA.value(records_.handOver.SelectedRecTyp,
                                                                       records_.handOver.SelectedRecNum, 3, 0);
        const QString stored = PhotoFile(client_.shell.MasterRecFolder, name);
        if (!stored.isEmpty() && QFileInfo::exists(stored) && !RecordPhotoFile.isEmpty()) {
            records_.list.photoCopyCurrent(EventPhotoName(client_.shell.CaseNumber, records_.handOver.SelectedRecTyp,
                                                          records_.handOver.SelectedRecNum));
            photo.pictureShown = DispPIC(RecordPhotoFile, *Pic1) != 0;
        }
        OpenPIC->setEnabled(!contents_.flags.RecPicSaveFailed);
        return;
    }
    // Two ticks without the photo, about two seconds, bring an error box and end the wait.
    if (++PicWaitTicks >= 2) {
        GetThePicTIM.setEnabled(false);
        PicWaitTicks = 0;
        client_.boxes().show(u"Communications Error"_s, u"Unable to retrieve Photo from Server."_s, BoxIcon::Critical);
    }
}

void DataEntryForm::dobChanged()
{
    // Any typing in the date marks the window changed; the box turns red with white text while the
    // date is invalid.
    EditModeSet();
    const DobBoxState state = CheckDobBox(Text5->text(), globals_.DateFormat);
    QPalette p = Text5->palette();
    p.setColor(QPalette::Base, state.error ? QColor(0xFF, 0, 0) : QColor(Qt::white));
    p.setColor(QPalette::Text, state.error ? QColor(Qt::white) : QColor(Qt::black));
    Text5->setPalette(p);
    Text5->setProperty("dobError", state.error);
    // An invalid date leaves the last good age line shown.
    if (!state.error)
        Label4->setText(state.ageLine);
}

void DataEntryForm::cancelEdits()
{
    // The save reads the boxes; they keep what it is saving.
    if (saving_)
        return;
    // A picture loaded or cleared since then is an edit like the boxes: a
    // later save must not store, upload or delete for a picture the user
    // took back.
    const EditorPhotoState filled = photoAsFilled;
    // The picture state goes back to the one it was filled with, minus any clear, and the picture
    // is blanked until it is shown again below.
    photo = filled;
    photo.PictureCleared = false;
    photo.pictureShown = false;
    Pic1->setPixmap(QPixmap());
    const QPointer<DataEntryForm> self(this);
    if (records_.handOver.NewRecord) {
        // The record is still a reservation the server does not hold: the
        // person is what the window was filled with (a master record, or the
        // names typed in the add window), not the empty record.
        showForm(formAsFilled_);
        Text22->setPlainText(formAsFilled_.involvement);
    } else {
        // An existing record is read again from the incident table; this runs events and can close
        // the window.
        iPopulate();
        if (!self || closing_)
            return;
    }
    // A person taken from the master records shows the master's picture
    // until the record is saved with it.
    const bool recordNamesPhoto = !records_.IncidentRecs.RecordDATA
                                       .value(records_.handOver.SelectedRecTyp, records_.handOver.SelectedRecNum, 3, 0)
                                       .isEmpty();
    // With no photo named by the record, the master's picture that was filled in is shown again.
    if (!recordNamesPhoto && filled.pictureShown && !filled.ChosenPicPath.isEmpty())
        photo.pictureShown = DispPIC(filled.ChosenPicPath, *Pic1) != 0;
    // A photo the server's record names but never got is still to be sent.
    if (photoDue_)
        EditModeSet();
    else
        setUnchanged();
}

void DataEntryForm::loadPicture()
{
    photo.NewPicLoaded = false;
    OpenFileRequest request;
    request.title = u"Open Picture"_s;
    request.directory = client_.shell.IntelUploadPath;
    request.filter = u"Image Files (*.jpg *.jpeg *.bmp *.gif)"_s;
    request.defaultSuffix = u"jpg"_s;
    const std::optional<QString> chosen = dialogs_.openFileName(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    photo.ChosenPicPath = *chosen;
    photo.pictureShown = DispPIC(*chosen, *Pic1) != 0;
    photo.NewPicLoaded = true;
    photo.PictureCleared = false;
    // The picture is also meant for the master row only when one is known, i.e. an MRI above 0.
    if (records_.handOver.MRI > 0)
        photo.PicForMaster = true;
    EditModeSet();
}

void DataEntryForm::clearPicture()
{
    Pic1->setPixmap(QPixmap());
    photo.pictureShown = false;
    // A cleared picture is no longer one to hand to the master row.
    photo.NewPicLoaded = false;
    photo.PicForMaster = false;
    // The record keeps its photo until SAVE: CANCEL or leaving unsaved
    // must find it still there.
    photo.PictureCleared = true;
    EditModeSet();
}

// Shows "Ready" in the hidden progress label and turns the record number black, or hides the label
// and greys the number again.
void DataEntryForm::toggleTrace()
{
    QPalette p = Label5->palette();
    if (Label8->isHidden()) {
        Label8->setText(u"Ready"_s);
        Label8->show();
        p.setColor(QPalette::WindowText, Qt::black);
    } else {
        Label8->clear();
        Label8->hide();
        p.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    }
    Label5->setPalette(p);
}

void DataEntryForm::dismissWarning()
{
    // Rejecting the open warning makes askExitWithoutSaving return false, as if "Cancel Exit" had
    // been pressed.
    if (warning_)
        warning_->reject();
}

void DataEntryForm::stopTimers()
{
    for (VbTimer* timer : {&PauseTIM, &TimeOutTIM, &FinishLoadTim, &GetThePicTIM, &SafetyTimerPIC, &ExitTIM,
                           &SaveSTAGE2TIM, &SndDelayTIM, &SafetyTim})
        timer->setEnabled(false);
}

// Returns the line to tell the user, or an empty string when there is nothing to tell now: the
// window is closed or frozen, or the save's answer will decide.
QString DataEntryForm::withdrawEditing()
{
    if (closed_ || frozen_)
        return {};
    // The master file, the save's last, has gone whole: the server's answer
    // on its way says whether the record is saved, and the save tells then.
    if (saving_ && masterMaybeOnServer_) {
        withdrawnAfterMaster_ = true;
        return {};
    }
    // Its window is gone already: the save stops at its next step.
    if (detached_) {
        abandonSave();
        const QString held = recordHeldOnServer();
        return held.isEmpty() ? u"The record was not saved."_s : held;
    }
    // Unsaved means changed boxes or a save under way; otherwise the window just closes, forced
    // past the unsaved-changes question.
    const bool unsaved = changed_ || saving_;
    dismissWarning();
    abandonSave();
    stopTimers();
    unsetCursor();
    if (!unsaved) {
        forced_ = true;
        close();
        return u"The record editor was closed."_s;
    }
    // Frozen: boxes become read-only, lists disabled, SAVE and CANCEL off, and only the way out
    // stays enabled.
    frozen_ = true;
    // Read-only, not disabled: the text can still be selected and copied.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        box->setEnabled(true);
        box->setReadOnly(true);
    }
    for (QPlainTextEdit* box : findChildren<QPlainTextEdit*>()) {
        box->setEnabled(true);
        box->setReadOnly(true);
    }
    for (QComboBox* list : findChildren<QComboBox*>())
        list->setEnabled(false);
    for (int index : {0, 1, 3, 4, 6, 7, 10, 11})
        Command1[index]->setEnabled(false);
    setWayOutEnabled(true);
    const QString held = recordHeldOnServer();
    return (held.isEmpty() ? u"The record was not saved."_s : held)
        + u" Its window stays open so you can copy what you typed."_s;
}

// Called once the server has answered a save that passed its master file during a withdrawal: a
// saved record closes the window, otherwise it is frozen like any withdrawal.
void DataEntryForm::stopAfterLastFile(bool saved)
{
    withdrawnAfterMaster_ = false;
    if (saved) {
        client_.boxes().show(u"Record Saved"_s,
                             u"The record was saved on the server. Your editing access was withdrawn since: the "
                             u"record editor was closed."_s,
                             BoxIcon::Information);
        forced_ = true;
        close();
        return;
    }
    const QString line = withdrawEditing();
    client_.boxes().show(u"Editing Stopped"_s, u"Your editing access was withdrawn.\r\n"_s + line,
                         BoxIcon::Information);
}

bool DataEntryForm::holdWayOut(std::function<void()> resume)
{
    // Refuses when no save is running or a resume is already held, so the first caller keeps it.
    if (!saving_ || wayOutResume_)
        return false;
    wayOutResume_ = std::move(resume);
    dismissWarning();
    // A record already on the server lets the save run on behind a hidden window; otherwise the
    // save is stopped.
    if (recordOnServer_ && !closing_ && !frozen_) {
        detached_ = true;
        hide();
    } else {
        stoppedForWayOut_ = true;
        abandonSave();
    }
    return true;
}

// Closes regardless of changes: the forced flag skips the question and the save ends first.
void DataEntryForm::unload()
{
    dismissWarning();
    forced_ = true;
    abandonSave();
    close();
}

bool DataEntryForm::askExitWithoutSaving()
{
    // The dialog lives on the stack; warning_ points to it while it runs so dismissWarning can
    // close it from elsewhere.
    QDialog warning(this, Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    warning_ = &warning;
    warning.setObjectName(u"SaveWarning"_s);
    warning.setWindowTitle(u" Exit without saving?"_s);
    warning.setFixedSize(px(5310), px(1710));
    auto* layout = new QVBoxLayout(&warning);
    auto* text = new QLabel(u"Exit without saving changes?"_s, &warning);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(tahoma(15.75));
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    const QFont bold = tahoma(9.75, true);
    auto* stay = new QPushButton(u"Cancel Exit"_s, &warning);
    stay->setObjectName(u"CancelExit"_s);
    auto* leave = new QPushButton(u"Exit without saving"_s, &warning);
    leave->setObjectName(u"ExitWithoutSaving"_s);
    for (QPushButton* b : {stay, leave}) {
        b->setFont(bold);
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    connect(stay, &QPushButton::clicked, &warning, &QDialog::reject);
    connect(leave, &QPushButton::clicked, &warning, &QDialog::accept);
    // Only "Exit without saving" accepts; closing the dialog any other way counts as staying.
    return execModal(warning) == QDialog::Accepted;
}

void DataEntryForm::closeEvent(QCloseEvent* event)
{
    // Once closed_ is set, later close requests pass straight through.
    if (closed_) {
        event->accept();
        return;
    }
    RecordHandOver& h = records_.handOver;
    // While the photo is being uploaded the window stays, however it is
    // asked to close, as the disabled Exit buttons say.
    if (h.RecUploadBusy && !forced_) {
        event->ignore();
        return;
    }
    // Frozen, nothing can be saved any more: asking would only hold the user.
    if (changed_ && !forced_ && !frozen_) {
        event->ignore();
        const QPointer<DataEntryForm> self(this);
        // The close is refused first and, when the user accepts, done again later by ExitTIM with
        // the background grey.
        if (askExitWithoutSaving() && self) {
            setBackground(false);
            ExitTIM.setEnabled(true);
        }
        return;
    }
    // Past its record file the server holds the record: the save's last
    // steps run to their end, detached from the window, which is gone from
    // the user's view, so the server ends with the whole save and the link
    // stays. A failure still tells what the server holds. The window closes
    // once the save has ended.
    if (saving_ && recordOnServer_ && !closing_ && !forced_ && !frozen_ && !client_.hasEnded()) {
        // The close is refused and the window hidden; the save goes on and the window closes once
        // it has ended.
        event->ignore();
        detached_ = true;
        dismissWarning();
        hide();
        return;
    }
    // From here the close goes through, so the save and every timer stop before the hand-over is
    // cleared.
    closed_ = true;
    // Whoever closes it, a running save ends here as the way out ends it.
    abandonSave();
    stopTimers();
    // Frozen, it gave the lock and any reserved record back already; an
    // editor opened since may hold them now.
    if (frozen_) {
        event->accept();
        return;
    }
    // A reserved record that was never saved goes back now, before the flag
    // that names it is cleared.
    if (h.NewRecord)
        records_.road.giveBackReservation();
    // The lock is released through these timers rather than here, and every hand-over flag is
    // cleared so the road can start again.
    features_.ClearEditCNT = 0;
    records_.lock.LongReleaseTIM.setEnabled(true);
    records_.lock.UnLockEditTIM.setEnabled(true);
    h.NewRecord = false;
    h.EditorOpen = false;
    h.EditLockHeld = false;
    features_.DataEnterFormOpen = false;
    event->accept();
}

} // namespace qev
