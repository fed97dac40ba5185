/*
 * A modal dialog showing one row of the master table: the captioned fields of FieldTable, the
 * record number, the row's photo fetched from the server, and the person's prior events. The
 * constructor builds the widgets and starts PopTIM, so the dialog is on screen before fill() reads
 * the row named by handOver.MRI, waits for the photo and lists the events. Double-clicking the
 * event that holds the last involvement slides a panel up with its full text, and Done slides it
 * down again. done() sets closing_ and stops every timer, which the waits inside fill() check, and
 * Load This Person hands shown_ back to the add window.
 */
#include "records/MasterRecordDisplay.h"

#include "platform/Cp1252.h"
#include "platform/Wait.h"
#include "records/AddPersonTypeForm.h"
#include "records/MasterPhotoFetch.h"
#include "records/PersonRecords.h"
#include "records/RecordWindowLayout.h"
#include "records/RecordPhotos.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "views/BulkContents.h"

#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int NameField = 0;
constexpr int PhotoColumn = 26;
constexpr int EventsColumn = 31;
// Master column 32 holds "<case>#<text>" for the person's last involvement, and the list shows
// that text in its column 2.
constexpr int InvolvementColumn = 32;
constexpr int InvolvementColumnOfList = 2;
// The "#" between event name and text counts only among the first 30 characters.
constexpr int InvolvementMarkLimit = 30;

// Autofill is turned on so that the Window colour is painted.
void setBackground(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
}

struct Field {
    const char* caption;
    int column; // 0 for the name, which joins columns 1 to 4
    int top;
};

// The fields of the data panel: caption, master column and the value's top.
constexpr Field FieldTable[MasterRecordDisplay::Fields] = {
    {"Name", 0, 240},
    {"Date of Birth", 5, 480},
    {"Race", 30, 720},
    {"Sex", 6, 960},
    {"Height", 7, 1200},
    {"Weight", 8, 1440},
    {"Hair Color", 9, 1680},
    {"Eye Color", 10, 1920},
    {"Home Telephone", 11, 2400},
    {"Cellular Telephone", 12, 2640},
    {"Home Address", 13, 3120},
    {"City", 14, 3360},
    {"State", 15, 3600},
    {"ZIP", 16, 3840},
    {"Drivers License Number", 17, 4320},
    {"Social Security Number", 18, 4560},
    {"CII Number", 19, 4800},
    {"FBI Number", 20, 5040},
    {"DOC Number", 21, 5280},
    {"ID Number", 22, 5760},
};

// Master cells are bytes in code page 1252, decoded for display.
QString text(const QByteArray& cell)
{
    return cp1252::decode(cell);
}

} // namespace

MasterRecordDisplay::MasterRecordDisplay(PersonRecords& records, Client& client, ServerProtocol& protocol,
                                         BulkContentsFlags& flags, const GlobalParms& globals, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , records_(records)
    , client_(client)
    , protocol_(protocol)
    , flags_(flags)
    , globals_(globals)
{
    setObjectName(u"DataDisplayFORM"_s);
    setWindowTitle(u"Record Data"_s);
    setModal(true);
    setFixedSize(px(15030), px(6495));
    setBackground(this, QColor(0xE0, 0xE0, 0xE0));
    QFont tahoma(u"Tahoma"_s);
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);

    auto* data = placeTwips(new QFrame(this), "DataPanel", 120, 120, 10335, 6255);
    setBackground(data, Qt::white);
    for (int i = 0; i < Fields; ++i) {
        const Field& f = FieldTable[i];
        // Each field has a right-aligned caption at x 120 and its value at x 3240 on the same top.
        Label1[i] = placeTwips(new QLabel(QString::fromLatin1(f.caption), data), "", 120, f.top, 3000, 240);
        Label1[i]->setObjectName(u"Label1_"_s + QString::number(i));
        Label1[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Label2[i] = placeTwips(new QLabel(data), "", 3240, f.top, 6960, 240);
        Label2[i]->setObjectName(u"Label2_"_s + QString::number(i));
        // Plain text keeps record data from being read as rich text.
        for (QLabel* label : {Label1[i], Label2[i]})
            label->setTextFormat(Qt::PlainText);
    }
    Label3 = placeTwips(new QLabel(data), "Label3", 4200, 5880, 6000, 240);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setAccessibleDescription(u"Master record number"_s);
    QPalette grey = Label3->palette();
    grey.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    Label3->setPalette(grey);

    auto* photoFrame = placeTwips(new QFrame(this), "Pic1Frame", 10575, 120, 4335, 4095);
    photoFrame->setFrameShape(QFrame::Panel);
    photoFrame->setFrameShadow(QFrame::Sunken);
    Pic1 = new QLabel(photoFrame);
    Pic1->setObjectName(u"Pic1"_s);
    Pic1->setGeometry(photoFrame->contentsRect());
    Pic1->setAccessibleDescription(u"Photo"_s);

    LV1 = placeTwips(new QTreeWidget(this), "LV1", 10575, 4290, 4335, 1455);
    LV1->setAccessibleName(u"Prior Events"_s);
    LV1->setRootIsDecorated(false);
    LV1->setHeaderLabels({u"Case #"_s, u"Date"_s, u"Last Involvement"_s});
    int column = 0;
    for (int width : {1440, 1440, 2000})
        LV1->setColumnWidth(column++, px(width));

    const QFont big(u"Tahoma"_s, 12);
    Command2 = placeTwips(new QPushButton(u"Load This Person"_s, this), "Command2", 10575, 5850, 2550, 500);
    Command1 = placeTwips(new QPushButton(u"Exit"_s, this), "Command1", 13245, 5850, 1665, 500);

    // The slide-up panel starts at PanelDown and is raised above its sibling widgets so it covers
    // them as it moves.
    Panel = placeTwips(new QFrame(this), "Panel", 240, PanelDown, 10095, 3975);
    Panel->setFrameShape(QFrame::NoFrame);
    setBackground(Panel, QColor(0x80, 0xFF, 0xFF));
    Label4 = placeTwips(new QLabel(Panel), "Label4", 120, 120, 9855, 330);
    Label4->setTextFormat(Qt::PlainText);
    QFont label4Font(u"Tahoma"_s);
    label4Font.setPointSizeF(9.75);
    Label4->setFont(label4Font);
    RTB = placeTwips(new QTextEdit(Panel), "RTB", 120, 540, 9855, 2700);
    RTB->setReadOnly(true);
    RTB->setAcceptRichText(false);
    RTB->setAccessibleName(u"Last Involvement Text"_s);
    Command3 = placeTwips(new QPushButton(u"Done"_s, Panel), "Command3", 8100, 3330, 1875, 500);
    for (QPushButton* b : {Command1, Command2, Command3}) {
        b->setFont(big);
        // Without auto-default, Enter does not press whichever button has focus.
        b->setAutoDefault(false);
    }
    Panel->raise();

    connect(Command1, &QPushButton::clicked, this, &MasterRecordDisplay::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &MasterRecordDisplay::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &MasterRecordDisplay::Command3_Click);
    connect(LV1, &QTreeWidget::itemDoubleClicked, this, &MasterRecordDisplay::openPanel);
    // PopTIM stops itself before fill(), so each load() reads the data once.
    connect(&PopTIM, &VbTimer::fired, this, [this] {
        PopTIM.setEnabled(false);
        fill();
    });
    // The safety timer only stops itself; FetchMasterPhoto sees it disabled and ends its wait.
    connect(&SafetyTimerPIC, &VbTimer::fired, this, [this] { SafetyTimerPIC.setEnabled(false); });
    connect(&UpTIM, &VbTimer::fired, this, &MasterRecordDisplay::panelUp);
    connect(&DownTIM, &VbTimer::fired, this, &MasterRecordDisplay::panelDown);
    // The display belongs to the add window it was opened from: it goes when
    // that window goes, also on the program's way out.
    if (AddPersonTypeForm* add = records_.road.addWindow())
        connect(add, &QDialog::finished, this, &QDialog::reject);

    load();
}

MasterRecordDisplay::~MasterRecordDisplay() = default;

void MasterRecordDisplay::load()
{
    for (QLabel* value : Label2)
        value->clear();
    Label3->clear();
    // The captions of fields 15 to 18 (Social Security, CII, FBI and DOC Number) take the event's
    // own names when those settings are longer than two characters.
    const QString* settings[] = {&globals_.SocialText, &globals_.CIItext, &globals_.FBItext, &globals_.DOCtext};
    for (int i = 0; i < 4; ++i)
        if (settings[i]->size() > 2)
            Label1[15 + i]->setText(*settings[i]);
    // Each value's accessible description is its caption, set after the captions may have changed.
    for (int i = 0; i < Fields; ++i)
        Label2[i]->setAccessibleDescription(Label1[i]->text());
    // The window is on screen before the data and the photo come.
    PopTIM.setEnabled(true);
}

void MasterRecordDisplay::fill()
{
    // doEvents() and the photo wait run other events, which may close or delete the dialog, so
    // self and closing_ are checked after each.
    const QPointer<MasterRecordDisplay> self(this);
    const MasterTable& m = records_.MR.MasterREC;
    const int index = records_.handOver.MRI;
    // An index outside 1..LastRow leaves the dialog empty.
    if (index < 1 || index > MasterTable::LastRow)
        return;
    // shown_ is set before any wait, so the photo request and Load This Person use this row.
    shown_ = index;
    Label3->setText(u"Master Record #"_s + QString::number(index));

    // The name joins columns 1 to 4 with single spaces, skipping empty parts.
    QByteArray name = m.value(index, 1);
    for (int column : {2, 3, 4}) {
        const QByteArray part = m.value(index, column);
        if (part.isEmpty())
            continue;
        if (!name.isEmpty())
            name += ' ';
        name += part;
    }
    Label2[NameField]->setText(text(name));
    for (int i = 1; i < Fields; ++i)
        Label2[i]->setText(text(m.value(index, FieldTable[i].column)));

    // The wait cursor stays on an early return; done() removes it.
    setCursor(Qt::WaitCursor);
    doEvents();
    if (!self || closing_)
        return;
    flags_.MasterPhotoAcquired = false;
    const QByteArray photoFile = m.value(index, PhotoColumn);
    // A cell of two characters or fewer counts as no photo.
    if (photoFile.size() > 2) {
        showPhoto(photoFile);
        if (!self || closing_)
            return;
    }
    unsetCursor();

    lastCase_.clear();
    lastText_.clear();
    // Only a "#" within the first 30 characters splits case and text: "AB12#Seen at scene" gives
    // case AB12 and that text; otherwise both stay empty and no list row gets involvement text.
    const QByteArray last = m.value(index, InvolvementColumn);
    const qsizetype mark = last.indexOf('#');
    if (mark >= 0 && mark < InvolvementMarkLimit) {
        lastCase_ = last.left(mark);
        lastText_ = last.mid(mark + 1);
    }
    listPriorEvents(m.value(index, EventsColumn));
}

void MasterRecordDisplay::showPhoto(const QByteArray& photoFile)
{
    const QPointer<MasterRecordDisplay> self(this);
    waiting_ = true;
    // The abandoned check reads self first, so closing_ is never read after the dialog is gone.
    const QString fetched = FetchMasterPhoto(photoFile, shown_, StemLength::TwoDigits, protocol_, flags_,
                                             client_.shell, SafetyTimerPIC, [&] { return !self || closing_; });
    // A deleted dialog returns at once, touching no member.
    if (!self)
        return;
    waiting_ = false;
    if (closing_ || fetched.isEmpty())
        return;
    // A file that gives no image clears the picture and leaves photoShown_ false.
    const QImage drawn = FittedPhoto(fetched, Pic1->size(), Qt::transparent, FillPhoto);
    photoShown_ = !drawn.isNull();
    Pic1->setPixmap(QPixmap::fromImage(drawn));
}

void MasterRecordDisplay::listPriorEvents(const QByteArray& events)
{
    LV1->clear();
    RecordHistory& history = records_.history;
    // A history count of zero or less leaves the list empty.
    if (GetRecHIST(events, history) <= 0)
        return;
    // The current event is left out, compared in the same code page as the history.
    const QByteArray current = cp1252::encode(client_.shell.CaseNumber);
    // Both HistCount and the list's size bound k.
    for (int k = 0; k < history.HistCount && k < history.HistCase.size(); ++k) {
        const QByteArray& event = history.HistCase[k];
        if (event.isEmpty() || event == current)
            continue;
        auto* row = new QTreeWidgetItem(LV1, QStringList{text(event), text(history.HistDate.value(k))});
        // Every prior event gets a row; only rows whose case equals lastCase_ get the involvement
        // text.
        if (lastCase_.isEmpty() || event != lastCase_)
            continue;
        // One line in the list; the panel shows the text as written.
        QString oneLine = text(lastText_);
        // Line breaks become spaces so the text fits one list row; openPanel shows it with its
        // breaks.
        oneLine.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
        row->setText(InvolvementColumnOfList, oneLine);
        const int width = twips(LV1->columnWidth(InvolvementColumnOfList));
        if (width < lastText_.size())
            LV1->setColumnWidth(InvolvementColumnOfList, px(int(lastText_.size()) + 20));
    }
}

// ---- the buttons -----------------------------------------------------------------

void MasterRecordDisplay::Command1_Click()
{
    reject();
}

void MasterRecordDisplay::Command2_Click()
{
    // The add window takes the person shown, whatever MRI says meanwhile.
    if (shown_ > 0)
        records_.handOver.MRI = shown_;
    // The add window's timer is started before accept(), so it loads the person once control
    // returns to the event loop.
    if (AddPersonTypeForm* add = records_.road.addWindow())
        add->LoadItTIM.setEnabled(true);
    accept();
}

void MasterRecordDisplay::Command3_Click()
{
    // Stops a slide still going up, so Done reverses the panel at any point.
    UpTIM.setEnabled(false);
    DownTIM.setEnabled(true);
}

void MasterRecordDisplay::done(int result)
{
    // closing_ is set once; a second done() only reaches QDialog::done.
    if (!closing_) {
        closing_ = true;
        // Ends a photo wait that runs now: nothing waits past the window.
        for (VbTimer* timer : {&PopTIM, &SafetyTimerPIC, &UpTIM, &DownTIM})
            timer->setEnabled(false);
        unsetCursor();
    }
    QDialog::done(result);
}

// ---- the slide-up panel ----------------------------------------------------------

void MasterRecordDisplay::openPanel(QTreeWidgetItem* item)
{
    // Only a selected row with involvement text opens the panel, and not while LV1 is disabled
    // during a slide.
    if (!item || !item->isSelected() || item->text(InvolvementColumnOfList).isEmpty() || !LV1->isEnabled())
        return;
    step_ = PanelStep;
    Label4->setText(u"Last Involvement Text for "_s + Label2[NameField]->text());

    // The text is built in parts: italic 8-point "From Case ", the case in bold italic, a blank
    // line, then the involvement in 12 point with CRLF turned into single line breaks.
    RTB->clear();
    QTextCursor cursor(RTB->document());
    QTextCharFormat format;
    format.setFontItalic(true);
    format.setFontPointSize(8);
    cursor.insertText(u"From Case "_s, format);
    format.setFontWeight(QFont::Bold);
    cursor.insertText(text(lastCase_), format);
    format.setFontItalic(false);
    format.setFontWeight(QFont::Normal);
    cursor.insertText(u"\n\n"_s, format);
    format.setFontPointSize(12);
    QString involvement = text(lastText_);
    involvement.replace(u"\r\n"_s, u"\n"_s);
    cursor.insertText(involvement, format);
    // The view starts at the top of the text.
    RTB->moveCursor(QTextCursor::Start);

    UpTIM.setEnabled(true);
    // The list stays disabled until the panel is back down.
    LV1->setEnabled(false);
}

void MasterRecordDisplay::setPanelTop(int twips)
{
    panelTop_ = twips;
    Panel->move(Panel->x(), px(twips));
}

void MasterRecordDisplay::panelUp()
{
    // The panel climbs by step_ per tick and stops after the first move below PanelUpLimit, so it
    // can end up to one step past it.
    setPanelTop(panelTop_ - step_);
    if (panelTop_ < PanelUpLimit)
        UpTIM.setEnabled(false);
}

void MasterRecordDisplay::panelDown()
{
    setPanelTop(panelTop_ + step_);
    // An overshoot is clamped to PanelDown, and only then does the list take double-clicks again.
    if (panelTop_ > PanelDown) {
        setPanelTop(PanelDown);
        DownTIM.setEnabled(false);
        LV1->setEnabled(true);
    }
}

} // namespace qev
