#include "views/CentrePanel.h"
#include "platform/PlainText.h"

#include "views/Named.h"
#include "views/RichTextBox.h"
#include "views/WrapButton.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    return named(new WrapButton(caption, parent), name);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QCheckBox(caption, parent), name);
}

// Controls without a caption of their own get an accessible name, so a
// screen reader can tell them apart.
RichTextBox* box(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* b = named(new RichTextBox(parent), name);
    b->setAccessibleName(accessibleName);
    return b;
}

RichTextBox* logBox(QWidget* parent, const char* name, const QString& accessibleName)
{
    RichTextBox* b = box(parent, name, accessibleName);
    // The log is the server's: the user reads, selects and searches it, and
    // the program writes it. The selection stays visible for Find.
    b->setLocked(true);
    b->setHideSelection(false);
    return b;
}

QFrame* strip(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* f = named(new QFrame(parent), name);
    f->setAccessibleName(accessibleName);
    return f;
}

QTreeWidget* list(QWidget* parent, const char* name, const QString& accessibleName, const QStringList& columns)
{
    auto* l = named(new QTreeWidget(parent), name);
    l->setAccessibleName(accessibleName);
    l->setRootIsDecorated(false);
    l->setColumnCount(int(columns.size()));
    l->setHeaderLabels(columns);
    return l;
}

} // namespace

void CentrePanel::build(QWidget* parent)
{
    Frame6 = strip(parent, "Frame6", u"Views"_s);

    RTB1 = logBox(Frame6, "RTB1", u"Main Log"_s);
    RTB2 = logBox(Frame6, "RTB2", u"NPP Report"_s);
    // The two large logs lay out only what is on screen.
    RTB1->useLogLayout();
    RTB2->useLogLayout();
    RTBC1 = logBox(Frame6, "RTBC1", u"ADMIN COMM Log"_s);
    RTBNOC = logBox(Frame6, "RTBNOC", u"NOC Log"_s);
    RTBC2 = box(Frame6, "RTBC2", u"Message"_s);

    LV1 = list(Frame6, "LV1", u"Records"_s,
               {u"Type"_s, u"Name"_s, u"DOB"_s, u"Sex"_s, u"Race"_s, u"HT"_s, u"WT"_s, u"Hair"_s, u"Eyes"_s,
                u"Photo"_s, u"ID Number"_s});
    mnuPop = named(new QMenu(Frame6), "mnuPop");
    mnuPopRSR = named(mnuPop->addAction(u"View Selected Record"_s), "mnuPopRSR");
    mnuPopEdit = named(mnuPop->addAction(u"Edit Selected Record"_s), "mnuPopEdit");

    SV1 = list(Frame6, "SV1", u"Preset Sticky Notes"_s, {QString(), u"Preset Sticky Notes"_s});
    InText = box(Frame6, "InText", u"Sticky Note"_s);
    Command22 = button(Frame6, "Command22", u"Send Note"_s);
    PB2 = named(new QProgressBar(Frame6), "PB2");
    PB2->setAccessibleName(u"Sending"_s);
    PB2->setRange(0, 10);
    PB2->setValue(0);
    PB2->setTextVisible(false);
    // The NOC and Records views' own controls stay hidden until a view
    // button shows them; before access the Main Log is the only view.
    for (QWidget* w : std::initializer_list<QWidget*>{LV1, SV1, InText, Command22, PB2})
        w->hide();

    Frame1 = strip(Frame6, "Frame1", u"Log Buttons"_s);
    // Ticked in the design, before anything listens to it: live Main Log
    // entries are taken from the first grant on without the user touching
    // it. Access enables it.
    Check3 = checkBox(Frame1, "Check3", u"Auto Update and Scroll"_s);
    Check3->setChecked(true);
    Check3->setEnabled(false);
    Command1 = button(Frame1, "Command1", u"Refresh Main Log"_s);
    Command3 = button(Frame1, "Command3", u"Refresh NPP Report"_s);
    Command3->setEnabled(false);
    Command2 = button(Frame1, "Command2", u"Add Notation"_s);
    SearchResultText = named(plainLabel(QString(), Frame1, u"Search Result"_s), "SearchResultText");
    SearchResultText->setStyleSheet(u"QLabel { color: rgb(0, 128, 0); }"_s);
    Label9 = named(plainLabel(u"NPP Updated"_s, Frame1), "Label9");
    Label9->hide();

    Frame7 = strip(Frame6, "Frame7", u"Record Buttons"_s);
    Command16 = button(Frame7, "Command16", u"Add New"_s);
    Command17 = button(Frame7, "Command17", u"Edit Selected"_s);
    Command18 = button(Frame7, "Command18", u"View Selected Record"_s);
    Command20 = button(Frame7, "Command20", u"Refresh List"_s);
    // Who holds the records' edit lock, as the server names them: centred and bold.
    Label6 = named(plainLabel(QString(), Frame7, u"Edit Lock"_s), "Label6");
    Label6->setAlignment(Qt::AlignCenter);
    QFont lockFont = Label6->font();
    lockFont.setBold(true);
    Label6->setFont(lockFont);
    Label6->setWordWrap(true);
    Frame7->hide();

    Frame2 = strip(Frame6, "Frame2", u"Message Buttons"_s);
    Check1 = checkBox(Frame2, "Check1", u"Audible Alert"_s);
    Check1->setChecked(true);
    Check2 = checkBox(Frame2, "Check2", u"Receive Sticky Notes"_s);
    VoiceChatREQ_Button = button(Frame2, "VoiceChatREQ_Button", u"Request Voice Chat"_s);
    SitBrd_Button = button(Frame2, "SitBrd_Button", u"Situation Board"_s);
    Command10 = button(Frame2, "Command10", u"Send Message"_s);
    Command9 = button(Frame2, "Command9", u"Reload the Full ADMIN COMM Log File"_s);
    // A small red button without a caption, shown only in test mode.
    Command15 = named(new QPushButton(Frame2), "Command15");
    Command15->setAccessibleName(u"Debug Window"_s);
    Command15->setStyleSheet(u"QPushButton { background-color: rgb(255, 0, 0); }"_s);
    Command15->hide();
}

} // namespace qev
