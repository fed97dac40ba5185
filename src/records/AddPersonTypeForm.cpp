/*
 * Holds the edit lock while the user picks how a person joins the incident, then reserves that
 * person's record and hands over to the editor. The constructor lays out widgets from twip
 * coordinates, wires them and ends with load(), which fills the type list, resets the arrow
 * animation, disables the search area and starts PauseTIM to log the lock. Choosing a type turns
 * the window yellow and enables the lookup, which lists master rows whose cell 0 is "1". "Create
 * New Record", "Use Selected Record" and LoadItTIM all go through reserve(), which writes the next
 * number for the type and starts the road's OpenEditorTIM before accept(). done() stops every
 * timer once and starts the lock release unless HandedToEditor says the editor takes the lock
 * over.
 */
#include "records/AddPersonTypeForm.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "records/AddPersonRoad.h"
#include "records/FixedRecordFile.h"
#include "records/PersonRecords.h"
#include "records/RecordUpdate.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "views/FeatureMessages.h"
#include "views/WindowFont.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Layout values are in twips and px() divides by this, so the 13965 by 6540 window becomes 931 by
// 436 pixels.
constexpr int TwipsPerPixel = 15;
// The arrow's left edge in twips: it starts at ArrowStart and moveArrow stops it at ArrowStop.
constexpr int ArrowStart = 13000;
constexpr int ArrowStop = 10200;
// The lookup column holding the master row number as text; selectedIndex parses it back.
constexpr int RecordIdColumn = 7;
const QColor ArrowRed(0xFF, 0x00, 0x00);

// Integer division truncates: 13000 twips gives 866 pixels, not 866.67.
int px(int twips)
{
    return twips / TwipsPerPixel;
}

// Names and places a widget in one expression and returns it typed, so the constructor can keep
// the pointer it just created.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(px(left), px(top), px(width), px(height));
    return widget;
}

// An empty cell shows as one space rather than an empty string; other cells are decoded from
// CP1252.
QString shown(const QByteArray& cell)
{
    return cell.isEmpty() ? u" "_s : cp1252::decode(cell);
}

// The lookup list sorts its text without regard to case.
class LookupItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares the text of the tree's current sort column without regard to case, so "de Silva"
    // sorts among the D names; an item not yet in a tree compares column 0.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

// Every widget must exist before load() runs at the end, since load() writes to the combo, the
// labels and the buttons.
AddPersonTypeForm::AddPersonTypeForm(PersonRecords& records, Client& client, ServerProtocol& protocol,
                                     MainViews& views, FeatureState& features, const GlobalParms& globals,
                                     AddPersonRoad& road, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , records_(records)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , features_(features)
    , globals_(globals)
    , road_(road)
{
    setObjectName(u"AddPersonTypeForm"_s);
    setWindowTitle(u"Add Person to the  Incident Record"_s);
    setFixedSize(px(13965), px(6540));
    setModal(true);
    setAutoFillBackground(true);

    const QFont big = tahoma(14.25);
    Label3 = place(new QLabel(u"To add a person, first select the person's involvement code:"_s, this), "Label3", 120,
                   60, 7700, 900);
    Label3->setFont(big);
    // Wider fonts than the design's take a second line rather than lose the end.
    Label3->setWordWrap(true);
    Label3->setAutoFillBackground(true);
    Combo1 = place(new QComboBox(this), "Combo1", 7900, 150, 2200, 420);
    Combo1->setAccessibleName(u"Involvement Type"_s);
    // The arrow starts hidden at ArrowStart; StartITtim shows it and MovArrowTIM moves it left
    // toward the type list.
    Label7 = place(new QLabel(QString(QChar(0x21E6)), this), "Label7", ArrowStart, 60, 700, 600);
    QFont arrow(u"DejaVu Sans"_s);
    arrow.setPointSizeF(21.75);
    Label7->setFont(arrow);
    Label7->setAccessibleDescription(u"Arrow"_s);
    Label7->hide();
    Label4 = place(new QLabel(u"Start Here"_s, this), "Label4", 11000, 150, 2000, 450);
    Label4->setFont(big);
    Label4->hide();
    Label2 = place(new QLabel(this), "Label2", 10300, 700, 3500, 350);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->setAccessibleDescription(u"Master record count"_s);
    // The master record count is drawn in olive through its palette, not a style sheet.
    QPalette olive = Label2->palette();
    olive.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0x00));
    Label2->setPalette(olive);

    SearchFrame = place(new QFrame(this), "SearchFrame", 120, 1000, 13700, 4650);
    SearchFrame->setFrameShape(QFrame::NoFrame);
    SearchFrame->setAutoFillBackground(true);
    QPalette grey = SearchFrame->palette();
    grey.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    SearchFrame->setPalette(grey);
    place(new QLabel(u"Seach for Last Name"_s, SearchFrame), "Label1_0", 120, 60, 3000, 260);
    Text1 = place(new QLineEdit(SearchFrame), "Text1", 120, 330, 3000, 360);
    Text1->setAccessibleName(u"Seach for Last Name"_s);
    auto* comma = place(new QLabel(u","_s, SearchFrame), "Label5", 3180, 330, 150, 360);
    QFont bold = comma->font();
    bold.setBold(true);
    comma->setFont(bold);
    place(new QLabel(u"Seach for First Name"_s, SearchFrame), "Label1_1", 3360, 60, 3000, 260);
    Text2 = place(new QLineEdit(SearchFrame), "Text2", 3360, 330, 3000, 360);
    Text2->setAccessibleName(u"Seach for First Name"_s);
    ClearItAllUp = place(new QPushButton(u"Clear"_s, SearchFrame), "ClearItAllUp", 6500, 310, 1100, 400);
    ShowAll_Button = place(new QPushButton(u"Show All Records"_s, SearchFrame), "ShowAll_Button", 7700, 310, 2000, 400);
    LV1 = place(new QTreeWidget(SearchFrame), "LV1", 120, 800, 13460, 3750);
    LV1->setAccessibleName(u"Master Records"_s);
    LV1->setRootIsDecorated(false);
    LV1->setHeaderLabels({u"Last"_s, u"First"_s, u"Middle"_s, u"DOB"_s, u"Address"_s, u"Sex"_s, u"Race"_s,
                          u"Record ID"_s});
    int column = 0;
    // Column widths are given in twips and converted, e.g. Last is 2580 twips, 172 pixels.
    for (int width : {2580, 1965, 1320, 1020, 4501, 630, 1080, 2540})
        LV1->setColumnWidth(column++, px(width));
    // Qt's own header-click sorting stays off so that sortBy decides the column; sortItems still
    // sorts once through LookupItem's comparison.
    LV1->setSortingEnabled(false);
    LV1->header()->setSectionsClickable(true);
    // Sets the starting sort column, which DoTheSearch and showAll re-sort by after each refill.
    LV1->sortItems(0, Qt::AscendingOrder);

    Command4 = place(new QPushButton(u"View Selected Record"_s, this), "Command4", 120, 5820, 2400, 500);
    Command4->hide();
    Command2 = place(new QPushButton(u"Cancel"_s, this), "Command2", 6500, 5820, 2200, 500);
    Command3 = place(new QPushButton(u"Use Selected Record"_s, this), "Command3", 8850, 5820, 2400, 500);
    Command1 = place(new QPushButton(u"Create New Record"_s, this), "Command1", 11400, 5820, 2400, 500);
    // With auto-default off, pressing Enter in a search box triggers none of these buttons.
    for (QPushButton* b : {Command4, Command2, Command3, Command1})
        b->setAutoDefault(false);
    // The window opens with the focus on "Cancel", not on the type list.
    setTabOrder(Command2, Combo1);
    // The tab chain starts at Cancel, the button showEvent gives the focus to.
    setTabOrder(Combo1, Text1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, ClearItAllUp);
    setTabOrder(ClearItAllUp, ShowAll_Button);
    setTabOrder(ShowAll_Button, LV1);
    setTabOrder(LV1, Command3);
    setTabOrder(Command3, Command1);
    setTabOrder(Command1, Command4);

    // activated fires only when the user picks an entry, so the index -1 that load() sets does not
    // enable anything.
    connect(Combo1, &QComboBox::activated, this, &AddPersonTypeForm::chooseType);
    Combo1->installEventFilter(this);
    // Master column 3 is the last name and column 1 the first name, as AddRecord lays them out;
    // ClearingSearch keeps clearSearch's own clear() calls from starting a search.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!ClearingSearch)
            DoTheSearch(t, 3);
    });
    connect(Text2, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!ClearingSearch)
            DoTheSearch(t, 1);
    });
    connect(ClearItAllUp, &QPushButton::clicked, this, &AddPersonTypeForm::clearSearch);
    connect(ShowAll_Button, &QPushButton::clicked, this, &AddPersonTypeForm::showAll);
    connect(LV1->header(), &QHeaderView::sectionClicked, this, &AddPersonTypeForm::sortBy);
    connect(LV1, &QTreeWidget::itemClicked, this, &AddPersonTypeForm::rowSelected);
    // Any change of the current row forgets the row last opened in the master display.
    connect(LV1, &QTreeWidget::currentItemChanged, this, [this] { ViewedMRI = 0; });
    connect(LV1, &QTreeWidget::itemDoubleClicked, this, &AddPersonTypeForm::viewSelected);
    connect(Command4, &QPushButton::clicked, this, &AddPersonTypeForm::viewSelected);
    connect(Command2, &QPushButton::clicked, this, &AddPersonTypeForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &AddPersonTypeForm::Command3_Click);
    connect(Command1, &QPushButton::clicked, this, &AddPersonTypeForm::Command1_Click);

    // Fires once: the flag is cleared first, then the lock is logged and events run; the window
    // can close during them.
    connect(&PauseTIM, &VbTimer::fired, this, [this] {
        PauseTIM.setEnabled(false);
        records_.lock.sendNoEditLogged();
        doEvents();
        // Closed meanwhile: its release gives the lock back, so it is not held.
        if (unloaded_)
            return;
        records_.handOver.EditLockHeld = true;
    });
    // "Load This Person" takes the row in the hand-over's MRI, whatever row the lookup has
    // selected, along the same path as "Use Selected Record".
    connect(&LoadItTIM, &VbTimer::fired, this, [this] {
        LoadItTIM.setEnabled(false);
        ViewedMRI = records_.handOver.MRI;
        useRecord(ViewedMRI);
    });
    // After 1.5 s the arrow appears and starts moving; this timer turns itself off so it runs once
    // per load.
    connect(&StartITtim, &VbTimer::fired, this, [this] {
        MovArrowTIM.setEnabled(true);
        StartITtim.setEnabled(false);
        Label7->show();
    });
    connect(&MovArrowTIM, &VbTimer::fired, this, &AddPersonTypeForm::moveArrow);
    connect(&FlashTIM, &VbTimer::fired, this, &AddPersonTypeForm::flash);
    // Two seconds after "Start Here" shows, it and the arrow hide, which ends the animation.
    connect(&GoAwayTIM, &VbTimer::fired, this, [this] {
        GoAwayTIM.setEnabled(false);
        Label4->hide();
        Label7->hide();
    });

    load();
}

// Label3 fills its own background, so it is recoloured together with the window to stay the same
// colour.
void AddPersonTypeForm::setBackColour(const QColor& colour)
{
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Label3)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, colour);
        w->setPalette(p);
    }
}

// Runs once from the constructor and prepares both the lock and the widgets before the window is
// shown.
void AddPersonTypeForm::load()
{
    RecordHandOver& h = records_.handOver;
    features_.DataEnterFormOpen = true;
    // The lock is held from here on; every way out other than a handover to the editor releases it
    // in done().
    records_.lock.UnLockTIM.setEnabled(true);
    records_.lock.holdForEditing();
    HandedToEditor = false;
    h.UseExistingMR = false;

    // Puts the arrow back at its start in case an earlier animation moved it.
    Label7->move(px(ArrowStart), Label7->y());
    Label7->hide();
    FlashCount = 0;
    Label4->hide();
    MovArrowTIM.setEnabled(false);
    StartITtim.setEnabled(true);

    h.MRI = 0;
    // A first type name under 5 bytes is replaced by TargText, or by "Subject" when TargText is
    // shorter than 2 characters; e.g. an empty name and an empty TargText give "Subject".
    std::array<QByteArray, 8>& names = records_.types.RecTypeNames;
    if (names[0].size() < 5)
        names[0] = globals_.TargText.size() < 2 ? QByteArray("Subject") : cp1252::encode(globals_.TargText);
    for (const QByteArray& name : names)
        Combo1->addItem(cp1252::decode(name));
    // No type is chosen until the user picks one, so "Create New Record" and the search stay
    // disabled.
    Combo1->setCurrentIndex(-1);

    h.EditLockHeld = true;
    // The button colour marks "no type yet"; chooseType turns it yellow.
    setBackColour(palette().color(QPalette::Button));
    Text1->clear();
    Text2->clear();
    QPalette black = Label7->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label7->setPalette(black);
    // These stay disabled until chooseType; Command4 and "Use Selected Record" depend on a
    // selected row instead.
    for (QWidget* w : {static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command3),
                       static_cast<QWidget*>(ClearItAllUp), static_cast<QWidget*>(ShowAll_Button),
                       static_cast<QWidget*>(LV1), static_cast<QWidget*>(SearchFrame)})
        w->setEnabled(false);

    const int count = records_.MR.RecordCount();
    // 1 gives "1 Record"; 0 or 2 give "0 Records" and "2 Records".
    Label2->setText(QString::number(count) + (count == 1 ? u" Record"_s : u" Records"_s));
    records_.MR.RecordSave();
    PauseTIM.setEnabled(true);
}

// Each time the window is shown the focus goes to Cancel, not to the type list.
void AddPersonTypeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Command2->setFocus();
}

bool AddPersonTypeForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus reaching the type list while the arrow still waits or moves stops it; once flashing
    // has begun, the timers are off and focus changes nothing.
    if (watched == Combo1 && event->type() == QEvent::FocusIn && (StartITtim.enabled() || MovArrowTIM.enabled()))
        stopArrow();
    return QDialog::eventFilter(watched, event);
}

// ---- the arrow -------------------------------------------------------------------

void AddPersonTypeForm::stopArrow()
{
    StartITtim.setEnabled(false);
    MovArrowTIM.setEnabled(false);
    Label7->hide();
}

void AddPersonTypeForm::moveArrow()
{
    // Each tick computes 15·x − 200 twips and truncates back, moving the arrow 14 pixels: 866,
    // 852, 838 … 684; from 684 the value 10060 is at or past ArrowStop, so on the 14th tick it
    // snaps to 680 pixels and flashing starts.
    const int left = Label7->x() * TwipsPerPixel - 200;
    Label7->move(px(left), Label7->y());
    if (left > ArrowStop)
        return;
    MovArrowTIM.setEnabled(false);
    Label7->move(px(ArrowStop), Label7->y());
    FlashTIM.setInterval(50);
    FlashTIM.setEnabled(true);
}

void AddPersonTypeForm::flash()
{
    QPalette p = Label7->palette();
    // FlashCount is reset only in load(), so ticks 1 to 5 toggle black and red and the 6th leaves
    // the arrow black, shows "Start Here" and starts GoAwayTIM.
    if (++FlashCount < 6) {
        const bool black = p.color(QPalette::WindowText) == QColor(Qt::black);
        p.setColor(QPalette::WindowText, black ? ArrowRed : QColor(Qt::black));
        Label7->setPalette(p);
        return;
    }
    p.setColor(QPalette::WindowText, Qt::black);
    Label7->setPalette(p);
    FlashTIM.setEnabled(false);
    Label4->show();
    GoAwayTIM.setEnabled(true);
}

// ---- type, search and lookup -----------------------------------------------------

void AddPersonTypeForm::chooseType(int)
{
    // A chosen type is never unchosen; picking another type only changes the index reserve()
    // reads.
    Command1->setEnabled(true);
    typeChosen_ = true;
    setBackColour(Qt::yellow);
    for (QWidget* w : {static_cast<QWidget*>(ShowAll_Button), static_cast<QWidget*>(SearchFrame),
                       static_cast<QWidget*>(ClearItAllUp), static_cast<QWidget*>(LV1)})
        w->setEnabled(true);
}

// Rows outside 1..LastRow add nothing and return false, which showAll does not count.
bool AddPersonTypeForm::AddRecord(int index)
{
    const MasterTable& m = records_.MR.MasterREC;
    if (index < 1 || index > MasterTable::LastRow)
        return false;
    QString address = u" "_s;
    // The address is cell 14, followed by ", " and cell 15 only when both are filled; e.g. "12 Oak
    // St" and "Springfield" give "12 Oak St, Springfield", and an empty cell 14 gives " ".
    if (!m.cell(index, 14).isEmpty()) {
        address = cp1252::decode(m.cell(index, 14));
        if (!m.cell(index, 15).isEmpty())
            address += u", "_s + cp1252::decode(m.cell(index, 15));
    }
    auto* item = new LookupItem(QStringList{shown(m.cell(index, 3)), shown(m.cell(index, 1)),
                                            shown(m.cell(index, 2)), shown(m.cell(index, 5)), address,
                                            shown(m.cell(index, 6)), shown(m.cell(index, 30)),
                                            QString::number(index)});
    LV1->addTopLevelItem(item);
    return true;
}

// Header cell (0, 1) holds the number of live rows; an empty, unreadable or non-positive count, or
// an empty text, returns at once and leaves the list as it was.
void AddPersonTypeForm::DoTheSearch(const QString& text, int column)
{
    const MasterTable& m = records_.MR.MasterREC;
    const std::optional<qint32> count = recordfile::wholeNumber(m.cell(0, 1));
    if (m.cell(0, 1).isEmpty() || !count || *count <= 0 || text.isEmpty())
        return;
    // Matching ignores case and the spaces around both sides: "sm" finds "Smith" and "SMALL" but
    // not "Ashmore"; spaces alone trim to nothing and match every live row.
    const QString wanted = text.trimmed().toLower();
    LV1->clear();
    int counted = 0;
    // Only rows marked "1" count toward the header's number, and the scan stops once that many
    // have been seen.
    for (int i = 1; i <= MasterTable::LastRow && counted < *count; ++i) {
        if (m.cell(i, 0) != "1")
            continue;
        ++counted;
        if (cp1252::decode(m.cell(i, column)).trimmed().toLower().startsWith(wanted))
            AddRecord(i);
    }
    LV1->sortItems(LV1->sortColumn(), Qt::AscendingOrder);
}

// Unlike DoTheSearch, the list is cleared before the count is checked, so an unreadable count
// leaves it empty.
void AddPersonTypeForm::showAll()
{
    const MasterTable& m = records_.MR.MasterREC;
    LV1->clear();
    const std::optional<qint32> count = recordfile::wholeNumber(m.cell(0, 1));
    if (!count || *count <= 0)
        return;
    int added = 0;
    // A row counts only when it is live and AddRecord accepted it.
    for (int i = 1; i <= MasterTable::LastRow && added < *count; ++i)
        if (m.cell(i, 0) == "1" && AddRecord(i))
            ++added;
    LV1->sortItems(LV1->sortColumn(), Qt::AscendingOrder);
}

// The flag is raised around the clear() calls so the textChanged handlers do not search for the
// empty text.
void AddPersonTypeForm::clearSearch()
{
    ClearingSearch = true;
    Text1->clear();
    Text2->clear();
    LV1->clear();
    LV1->update();
    ClearingSearch = false;
    // Pending repaints run before the focus moves to the last-name box.
    doEvents();
    Text1->setFocus();
}

void AddPersonTypeForm::sortBy(int column)
{
    // A click on Record ID sorts by Last instead: the IDs are text to LookupItem, which would put
    // "10" before "9".
    LV1->sortItems(column == RecordIdColumn ? 0 : column, Qt::AscendingOrder);
}

// Returns 0 unless the current row is also selected and its Record ID parses to a row in
// 1..LastRow.
int AddPersonTypeForm::selectedIndex() const
{
    const QTreeWidgetItem* item = LV1->currentItem();
    if (!item || !item->isSelected())
        return 0;
    bool ok = false;
    const int index = item->text(RecordIdColumn).toInt(&ok);
    return ok && index >= 1 && index <= MasterTable::LastRow ? index : 0;
}

// "Use Selected Record" is enabled and "View Selected Record" shown only for a row with a valid
// ID.
void AddPersonTypeForm::rowSelected()
{
    const bool known = selectedIndex() > 0;
    Command3->setEnabled(known);
    Command4->setVisible(known);
}

// The row goes into the hand-over's MRI, which LoadItTIM later reads, before the display opens;
// with no display callback set, only the row is recorded.
void AddPersonTypeForm::viewSelected()
{
    const int index = selectedIndex();
    if (index < 1)
        return;
    records_.handOver.MRI = index;
    ViewedMRI = index;
    if (records_.windows.showMasterRecord)
        records_.windows.showMasterRecord(index);
}

// ---- the choices -----------------------------------------------------------------

// Reserves the next record of the chosen type for the editor. False when the
// type is full (the window then closes) or its quantity is unreadable.
bool AddPersonTypeForm::reserve()
{
    RecordHandOver& h = records_.handOver;
    RecordTable& t = records_.IncidentRecs.RecordDATA;
    const int type = Combo1->currentIndex();
    // currentIndex is −1 until a type is picked and must also fall within the person types.
    if (type < 0 || type >= RecordTable::PersonTypes)
        return false;
    h.SelectedRecTyp = type;
    // The type's quantity is kept as decimal text in reg(type + 1); text that is not a whole
    // number, or is negative, gives an error box and no reservation.
    const std::optional<qint32> q = recordfile::wholeNumber(t.reg(type + 1));
    if (!q || *q < 0) {
        client_.boxes().show(u"Data Error"_s, u"Error processing record type:\r\nError# 13 - Type mismatch"_s,
                             BoxIcon::Critical);
        return false;
    }
    h.RecTypeQty = *q;
    // A full type also clears the hand-over and closes the window; HandedToEditor is cleared
    // first, so done() releases the lock.
    if (*q >= RecordTable::MaxPersons) {
        client_.boxes().show(
            u"Array is full"_s,
            u"There are 100 of this type record already in this incident. You cannot enter more than 100."_s,
            BoxIcon::Information);
        h.UseExistingMR = false;
        h.MRI = 0;
        h.NewLastName.clear();
        h.NewFirstName.clear();
        HandedToEditor = false;
        reject();
        return false;
    }
    // E.g. a quantity of 4 writes "5" both into the record's cell and into reg, and the editor is
    // told record 5.
    const QByteArray next = QByteArray::number(*q + 1);
    h.RecTypeQty = *q + 1;
    t.cell(type, 0, 1, 2) = next;
    t.reg(type + 1) = next;
    h.SelectedRecNum = *q + 1;
    h.NewRecord = true;
    // The road opens the editor from this timer once the window has closed.
    road_.OpenEditorTIM.setEnabled(true);
    return true;
}

void AddPersonTypeForm::Command1_Click()
{
    // "Create New Record": a free master row is needed first, then the reservation, then the typed
    // names for the editor.
    RecordHandOver& h = records_.handOver;
    // A full master table has no row for a new person; the header row is
    // never one, nor a row a person of this event already names.
    const int free = FreeMasterRow(records_.MR, records_.IncidentRecs.RecordDATA);
    if (free < 1) {
        client_.boxes().show(u"Master Records Full"_s,
                             u"There is no free master record left. A new person cannot be created."_s,
                             BoxIcon::Information);
        return;
    }
    // Set before reserve() and cleared again when it refuses, so a later close still releases the
    // lock.
    HandedToEditor = true;
    if (!reserve()) {
        HandedToEditor = false;
        return;
    }
    h.UseExistingMR = false;
    h.MRI = free;
    // The typed names travel as CP1252 bytes and prefill the editor's last and first name boxes.
    h.NewLastName = cp1252::encode(Text1->text().trimmed());
    h.NewFirstName = cp1252::encode(Text2->text().trimmed());
    accept();
}

// Rows outside 1..LastRow are ignored; a valid row is handed on as an existing person with no
// typed names.
void AddPersonTypeForm::useRecord(int index)
{
    RecordHandOver& h = records_.handOver;
    if (index < 1 || index > MasterTable::LastRow)
        return;
    h.UseExistingMR = true;
    h.MRI = index;
    HandedToEditor = true;
    h.NewLastName.clear();
    h.NewFirstName.clear();
    if (!reserve()) {
        HandedToEditor = false;
        return;
    }
    accept();
}

void AddPersonTypeForm::Command3_Click()
{
    useRecord(selectedIndex());
}

void AddPersonTypeForm::Command2_Click()
{
    // Cancel clears the hand-over flags and sends "OKEDIT", letting it go out through doEvents
    // before closing; done() then starts the release because HandedToEditor is false.
    RecordHandOver& h = records_.handOver;
    h.NewRecord = false;
    h.EditorOpen = false;
    features_.DataEnterFormOpen = false;
    protocol_.sender.SocSND("OKEDIT");
    doEvents();
    h.EditLockHeld = false;
    reject();
}

void AddPersonTypeForm::withdrawEditing()
{
    // Clearing the flag first means done() releases the lock even when a choice was already under
    // way.
    HandedToEditor = false;
    reject();
}

void AddPersonTypeForm::done(int result)
{
    // unloaded_ makes the cleanup run once even when done() is called again, and tells PauseTIM's
    // handler that the window has gone.
    if (!unloaded_) {
        unloaded_ = true;
        for (VbTimer* timer : {&PauseTIM, &LoadItTIM, &StartITtim, &MovArrowTIM, &FlashTIM, &GoAwayTIM})
            timer->setEnabled(false);
        // Handed to the editor, the records stay held through the moment
        // between this window and the editor: a release tick then must
        // neither give the lock up nor the reserved number back.
        if (!HandedToEditor) {
            records_.lock.startRelease();
            features_.DataEnterFormOpen = false;
        }
    }
    QDialog::done(result);
}

} // namespace qev
