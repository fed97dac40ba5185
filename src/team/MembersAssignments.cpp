/*
 * Builds the modal dialog for team member attendance and roles, laid out in twips. It holds a
 * checkable member list, ten editable role boxes in Combo[1] to Combo[10], three "others" text
 * lines, and Save and Cancel buttons. It keeps no member or role data beyond its widgets: callers
 * fill it with fillMembers and setRoleBox, read it back through tickedRows and roleTexts, and
 * listen for ticksChanged. ticksChanged fires when a row's tick changes by hand or by a double
 * click, but not while fillMembers is adding rows.
 */
#include "team/MembersAssignments.h"

#include "views/Twips.h"
#include "views/WindowFont.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Twip geometry is converted to pixels here, and the widget is returned with its own type so
// callers can keep using it.
template <typename T>
T* place(T* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(px(left), px(top), px(width), px(height));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height = 255,
              Qt::Alignment align = Qt::AlignCenter)
{
    auto* l = place(new QLabel(text, parent), name, left, top, width, height);
    l->setTextFormat(Qt::PlainText);
    // Vertical centring is always added, so a caller's alignment chooses only the horizontal
    // placement. The default is a height of 255 twips, centred.
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFont(tahoma(8.25, true));
    return l;
}

} // namespace

MembersAssignments::MembersAssignments(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(u"MembersAssignments"_s);
    setWindowTitle(u"Edit Team Member Attendance and Assignments"_s);
    setFixedSize(px(9735), px(5760));
    setModal(true);
    setFont(tahoma(8.25, false));

    Frame1 = place(new QFrame(this), "Frame1", 120, 120, 9495, 4815);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);

    Label11 = label(Frame1, "Label11", u"Check Members on Scene"_s, 600, 480, 3375);
    LV1 = place(new QTreeWidget(Frame1), "LV1", 360, 720, 3615, 3615);
    LV1->setRootIsDecorated(false);
    LV1->setUniformRowHeights(true);
    LV1->setSelectionMode(QAbstractItemView::SingleSelection);
    LV1->setHeaderLabels({u"Member Name"_s});
    LV1->setAccessibleName(u"Check Members on Scene"_s);
    Label11->setBuddy(LV1);

    // Each box is stored at Combo[box], with box numbers 1 to 10; Combo[0] is never set. Its
    // height comes from sizeHint rather than twips, so the box keeps its natural height.
    const auto roleBox = [this](int box, int left, int top, int width) {
        auto* combo = new QComboBox(Frame1);
        combo->setEditable(true);
        // With NoInsert, text typed into the box stays as edit text and is never added to its
        // list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setObjectName(u"Combo"_s + QString::number(box));
        combo->setGeometry(px(left), px(top), px(width), combo->sizeHint().height());
        combo->setEditText(u"(none selected)"_s);
        Combo[size_t(box)] = combo;
        return combo;
    };

    Label17[0] = label(Frame1, "Label17_0", u"TEAM Leader"_s, 4320, 480, 2055);
    roleBox(7, 4320, 720, 2055);
    Label7 = label(Frame1, "Label7", QString(), 4200, 1080, 2415);
    roleBox(1, 4320, 1320, 2055);
    Label14 = label(Frame1, "Label14", QString(), 4200, 1680, 2295);
    roleBox(3, 4320, 1920, 2055);
    Label10 = label(Frame1, "Label10", QString(), 4200, 2280, 2295);
    roleBox(2, 4320, 2520, 2055);
    Label13 = label(Frame1, "Label13", u"Select who will work INTEL"_s, 4200, 2880, 2295);
    // Boxes 4, 5 and 6 are the intel boxes, and each gets a number label 1 to 3 to its right.
    const int intelTops[] = {3120, 3480, 3840};
    const int numberTops[] = {3160, 3500, 3860};
    for (int i = 0; i < 3; ++i) {
        roleBox(4 + i, 4320, intelTops[i], 2055);
        Label15[size_t(i)] = label(Frame1, "Label15", QString::number(i + 1), 6400, numberTops[i], 300, 255,
                                   Qt::AlignLeft);
        // This replaces the shared name the helper gave, so the three labels have distinct names.
        Label15[size_t(i)]->setObjectName(u"Label15_"_s + QString::number(i));
        Label15[size_t(i)]->setFont(tahoma(9.75, true));
    }
    Label17[1] = label(Frame1, "Label17_1", u"Incident Commander"_s, 6840, 480, 2295);
    roleBox(8, 6840, 720, 2295);
    Label17[2] = label(Frame1, "Label17_2", u"Tactical Commander"_s, 6840, 1080, 2295);
    roleBox(9, 6840, 1320, 2295);
    Label19 = label(Frame1, "Label19", u"VORN Tessivane Operator:"_s, 6600, 2280, 2535, 255, Qt::AlignRight);
    roleBox(10, 6840, 2520, 2295);

    // Each caption names its box for a screen reader.
    const std::pair<QLabel*, int> buddies[] = {{Label17[0], 7}, {Label7, 1},      {Label14, 3},     {Label10, 2},
                                               {Label13, 4},    {Label17[1], 8}, {Label17[2], 9}, {Label19, 10}};
    // Label13 is buddy only to box 4; the three intel boxes are told apart by the accessible
    // descriptions set next.
    for (const auto& [caption, box] : buddies) {
        caption->setBuddy(Combo[size_t(box)]);
        // Each caption is set again through setCaption, so its font shrinks to fit its label.
        setCaption(caption, caption->text());
    }
    for (int i = 0; i < 3; ++i)
        Combo[size_t(4 + i)]->setAccessibleDescription(u"Intel "_s + QString::number(i + 1));

    Frame2 = place(new QFrame(Frame1), "Frame2", 6720, 2940, 2535, 1790);
    Frame2->setAutoFillBackground(true);
    QPalette green = Frame2->palette();
    green.setColor(QPalette::Window, QColor(176, 255, 176));
    Frame2->setPalette(green);
    Label1 = label(Frame2, "Label1", u"Others on Scene"_s, 120, 80, 2295);
    const int lineTops[] = {320, 680, 1040};
    for (int i = 0; i < 3; ++i) {
        Text1[size_t(i)] = place(new QLineEdit(Frame2), "Text1", 120, lineTops[i], 2295, 285);
        Text1[size_t(i)]->setObjectName(u"Text1_"_s + QString::number(i));
        Text1[size_t(i)]->setAccessibleName(u"Others on Scene "_s + QString::number(i + 1));
    }
    Label1->setBuddy(Text1[0]);
    // The "?" text alone tells a screen reader nothing, hence the accessible name.
    Command4 = place(new QPushButton(u"?"_s, Frame2), "Command4", 2040, 1380, 375, 375);
    Command4->setFont(tahoma(14.25, true));
    Command4->setAccessibleName(u"Help"_s);
    Command4->setAutoDefault(false);

    Command2 = place(new QPushButton(u"Cancel"_s, this), "Command2", 5400, 5120, 2055, 495);
    Command1 = place(new QPushButton(u"Save and Exit"_s, this), "Command1", 7560, 5120, 2055, 495);
    for (QPushButton* b : {Command1, Command2}) {
        b->setFont(tahoma(9.75, true));
        // With no auto default button, pressing Enter in a box or line does not press one of
        // these.
        b->setAutoDefault(false);
    }

    connect(LV1, &QTreeWidget::itemChanged, this, &MembersAssignments::rowChanged);
    connect(LV1, &QTreeWidget::itemDoubleClicked, this, &MembersAssignments::rowDoubleClicked);
}

void MembersAssignments::fillMembers(const QList<std::pair<QString, bool>>& rows)
{
    // setFlags and setCheckState on rows already in the tree emit itemChanged; without this flag,
    // every added row would emit ticksChanged.
    filling_ = true;
    LV1->clear();
    for (const auto& [name, ticked] : rows) {
        auto* item = new QTreeWidgetItem(LV1, QStringList{name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

QStringList MembersAssignments::tickedRows() const
{
    QStringList rows;
    for (int i = 0; i < LV1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = LV1->topLevelItem(i);
        // Only fully checked rows count; a partially checked row is left out.
        if (item->checkState(0) == Qt::Checked)
            rows << item->text(0);
    }
    return rows;
}

std::array<QString, 10> MembersAssignments::roleTexts() const
{
    std::array<QString, 10> texts;
    // texts[0] is box 1 and texts[9] is box 10, so the team leader's box 7 lands in texts[6].
    for (size_t j = 0; j < texts.size(); ++j)
        texts[j] = Combo[j + 1]->currentText();
    return texts;
}

void MembersAssignments::setRoleBox(int box, const QStringList& items, const QString& text)
{
    QComboBox* combo = Combo[size_t(box)];
    // The blocker lasts for the whole function, so clearing and refilling the box emits none of
    // its signals.
    const QSignalBlocker hold(combo);
    combo->clear();
    combo->addItems(items);
    // Filling the list picks its first entry; the box shows only what it is given.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void MembersAssignments::setRoleText(int box, const QString& text)
{
    // Unlike setRoleBox, this does not block the box's signals.
    Combo[size_t(box)]->setEditText(text);
}

void MembersAssignments::setCaption(QLabel* label, const QString& text)
{
    QFont font = tahoma(8.25, true);
    // The captions were laid out for Tahoma; a wider substitute would cut
    // their ends off.
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > label->width())
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
    label->setText(text);
}

void MembersAssignments::rowChanged(QTreeWidgetItem*, int column)
{
    // itemChanged also fires for text edits, so only column 0 changes made outside fillMembers are
    // passed on.
    if (!filling_ && column == 0)
        Q_EMIT ticksChanged();
}

void MembersAssignments::rowDoubleClicked()
{
    QTreeWidgetItem* item = LV1->currentItem();
    if (item) {
        // The tick's own change refreshes the boxes.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    // With no current item, ticksChanged is emitted directly even though no tick has changed.
    Q_EMIT ticksChanged();
}

} // namespace qev
