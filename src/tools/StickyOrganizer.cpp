/*
 * Builds the sticky note organizer and its add-or-edit dialog. SNOrganizer fills its working copy
 * from the collection when it opens. Each button changes only that copy through the
 * StickyOrganizing functions, then calls PopulateStickies to rebuild the list, the free-space
 * label and the caption. NoteMOD writes into the same copy and calls its refill callback, which
 * repopulates the organizer before the edit dialog closes. Save and Exit copies the working copy
 * back and calls the deferred save; Cancel and Exit leaves the collection untouched.
 */
#include "tools/StickyOrganizer.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/TypedText.h"
#include "platform/WaitScope.h"
#include "tools/StickyOrganizing.h"
#include "views/Named.h"
#include "views/Twips.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Every dialog button is made here, as a child of `parent`, with its object name and caption.
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QPushButton(caption, parent), name);
}

} // namespace

SNOrganizer::SNOrganizer(StickySlots& presetNotes, StickySlots& workNotes, MessageBoxes& boxes,
                         std::function<void()> saveLater, QWidget* parent)
    : QDialog(parent)
    , presetNotes_(presetNotes)
    , workNotes_(workNotes)
    , boxes_(boxes)
    , saveLater_(std::move(saveLater))
{
    setObjectName(u"SNOrganizer"_s);
    setModal(true);

    SV1 = named(new QTreeWidget(this), "SV1");
    SV1->setAccessibleName(u"Sticky Notes"_s);
    SV1->setRootIsDecorated(false);
    SV1->setColumnCount(2);
    SV1->setHeaderLabels({QString(), u"Sticky Note Text"_s});
    // Column widths are design sizes in twips, converted to pixels by px.
    SV1->setColumnWidth(0, px(500));
    SV1->setColumnWidth(1, px(7000));
    SV1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The minimum width shows the number column and half the text column; the height of 320 is
    // already in pixels.
    SV1->setMinimumSize(px(500) + px(7000) / 2, 320);

    Label1 = named(new QLabel(this), "Label1");
    Label1->setTextFormat(Qt::PlainText);
    Frame1 = named(new QGroupBox(u"Order of Importance"_s, this), "Frame1");
    MoveUp = button(Frame1, "MoveUp", u"Move UP"_s);
    MoveDown = button(Frame1, "MoveDown", u"Move DOWN"_s);
    auto* order = new QVBoxLayout(Frame1);
    order->addWidget(MoveUp);
    order->addWidget(MoveDown);

    AddNew = button(this, "AddNew", u"Add New Sticky Note"_s);
    EditSelected = button(this, "EditSelected", u"Edit Selected Note"_s);
    SortNotes = button(this, "SortNotes", u"Sort Notes"_s);
    DeleteSelected = button(this, "DeleteSelected", u"Delete Selected Notes"_s);
    DeleteAll = button(this, "DeleteAll", u"Delete ALL"_s);
    CancelExit = button(this, "CancelExit", u"Cancel and Exit"_s);
    SaveExit = button(this, "SaveExit", u"Save and Exit"_s);

    auto* side = new QVBoxLayout;
    side->addWidget(Frame1);
    for (QPushButton* b : {AddNew, EditSelected, SortNotes, DeleteSelected, DeleteAll})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(CancelExit);
    side->addWidget(SaveExit);
    auto* layout = new QGridLayout(this);
    layout->addWidget(SV1, 0, 0);
    layout->addWidget(Label1, 1, 0);
    layout->addLayout(side, 0, 1, 2, 1);

    connect(AddNew, &QPushButton::clicked, this, &SNOrganizer::AddNew_Click);
    connect(EditSelected, &QPushButton::clicked, this, &SNOrganizer::EditSelected_Click);
    connect(MoveUp, &QPushButton::clicked, this, &SNOrganizer::MoveUp_Click);
    connect(MoveDown, &QPushButton::clicked, this, &SNOrganizer::MoveDown_Click);
    connect(SortNotes, &QPushButton::clicked, this, &SNOrganizer::SortNotes_Click);
    connect(DeleteSelected, &QPushButton::clicked, this, &SNOrganizer::DeleteSelected_Click);
    connect(DeleteAll, &QPushButton::clicked, this, &SNOrganizer::DeleteAll_Click);
    connect(CancelExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(SaveExit, &QPushButton::clicked, this, &SNOrganizer::SaveExit_Click);

    // The default shows NoteMOD over the working copy, with a refill that repopulates this dialog.
    // Because the member is public, a caller can replace it, so both click handlers check that it
    // is set.
    showNoteMOD = [this](const QString& mode, int slot) {
        NoteMOD dialog(workNotes_, mode, slot, boxes_, [this] { PopulateStickies(); }, this);
        execModal(dialog);
    };

    // Every slot is overwritten on each open, so edits dropped by Cancel and Exit do not reach the
    // next session.
    for (int slot = 1; slot <= kStickySlots; ++slot)
        workNotes_[slot] = presetNotes_[slot];
    currentRow = 1;
    PopulateStickies();
    // The size is fixed only after the first fill, so the size hint includes the filled list and
    // label.
    setFixedSize(sizeHint());
}

int SNOrganizer::TotalNotes() const
{
    return countNotes(workNotes_);
}

void SNOrganizer::PopulateStickies()
{
    // The whole list is rebuilt from the copy each time, which also drops the old selection.
    SV1->clear();
    QList<QTreeWidgetItem*> rows;
    for (int slot = 1; slot <= kStickySlots; ++slot)
        rows.append(new QTreeWidgetItem({QString::number(slot), cp1252::decode(workNotes_[slot])}));
    SV1->addTopLevelItems(rows);
    const int total = TotalNotes();
    // For example, 37 notes give "63 Free Spaces Left".
    Label1->setText(QString::number(kStickySlots - total) + u" Free Spaces Left"_s);
    setWindowTitle(u"Sticky Note Organizer  -  "_s + QString::number(total) + u" Notes in Collection"_s);
    // currentRow counts from 1. An out-of-range value yields a null item, and then no row is made
    // current.
    if (QTreeWidgetItem* row = SV1->topLevelItem(currentRow - 1)) {
        SV1->setCurrentItem(row);
        SV1->scrollToItem(row);
    }
}

int SNOrganizer::selectedSlot()
{
    QTreeWidgetItem* row = SV1->currentItem();
    // With extended selection, a ctrl-click can deselect the current item, so it must also be
    // selected to count.
    if (!row || !row->isSelected()) {
        reportFailure(91, u"Object variable or With block variable not set"_s);
        return 0;
    }
    return row->text(0).toInt();
}

void SNOrganizer::reportFailure(int number, const QString& description)
{
    // For example, number 91 gives "Error: #91 Object variable or With block variable not set".
    boxes_.show(u"Error"_s, u"Error: #"_s + QString::number(number) + u" "_s + description, BoxIcon::Critical);
}

void SNOrganizer::AddNew_Click()
{
    // A full collection is refused before the selection is checked, so the user sees "Collection
    // Full" rather than the selection error.
    if (TotalNotes() >= kStickySlots) {
        boxes_.show(u"Collection Full"_s, u"Your Sticky Note Collection is full.  "_s, BoxIcon::Information);
        return;
    }
    // A selected row is required even for Add, although NoteMOD's Add mode does not use this slot.
    const int slot = selectedSlot();
    if (slot == 0)
        return;
    if (showNoteMOD)
        showNoteMOD(u"Add"_s, slot);
}

void SNOrganizer::EditSelected_Click()
{
    const int slot = selectedSlot();
    if (slot == 0)
        return;
    if (showNoteMOD)
        showNoteMOD(u"Edit"_s, slot);
}

void SNOrganizer::MoveUp_Click()
{
    const int slot = selectedSlot();
    // With no selection, slot 0 reaches moveNoteUp, which rejects it and returns 0.
    const int moved = moveNoteUp(workNotes_, slot);
    if (moved == 0)
        return;
    // The selection follows the note: a note in slot 5 moves to 4, and the refill selects row
    // index 3.
    currentRow = moved;
    PopulateStickies();
}

void SNOrganizer::MoveDown_Click()
{
    const int slot = selectedSlot();
    const int moved = moveNoteDown(workNotes_, slot);
    if (moved == 0)
        return;
    currentRow = moved;
    PopulateStickies();
}

void SNOrganizer::SortNotes_Click()
{
    // currentRow is left unchanged, so the same row position stays selected after sorting.
    sortNotes(workNotes_);
    PopulateStickies();
}

void SNOrganizer::DeleteSelected_Click()
{
    // Every selected row is cleared, not just the current one, with no confirmation. Row r is slot
    // r + 1, and the slot becomes an empty array, one of the blank forms.
    for (int row = 0; row < SV1->topLevelItemCount(); ++row) {
        if (SV1->topLevelItem(row)->isSelected())
            workNotes_[row + 1] = QByteArray();
    }
    PopulateStickies();
}

void SNOrganizer::DeleteAll_Click()
{
    const BoxAnswer answer = boxes_.show(u"Delete ALL Sticky Notes"_s,
                                         u"This action will remove ALL Sticky Notes from your Collection!\r\n"
                                         u"Are you sure you want to Delete ALL?"_s,
                                         BoxIcon::None, BoxButtons::YesNo);
    // Only Yes clears the notes; any other answer leaves the copy as it was.
    if (answer != BoxAnswer::Yes)
        return;
    for (int slot = 1; slot <= kStickySlots; ++slot)
        workNotes_[slot] = QByteArray();
    PopulateStickies();
}

void SNOrganizer::SaveExit_Click()
{
    // The collection is updated before saveLater runs, so the deferred save sees the new notes.
    saveWorkingCopy(presetNotes_, workNotes_);
    if (saveLater_)
        saveLater_();
    accept();
}

NoteMOD::NoteMOD(StickySlots& workNotes, const QString& mode, int slot, MessageBoxes& boxes,
                 std::function<void()> refill, QWidget* parent)
    : QDialog(parent)
    , workNotes_(workNotes)
    , mode_(mode)
    , slot_(slot)
    , boxes_(boxes)
    , refill_(std::move(refill))
{
    setObjectName(u"NoteMOD"_s);
    setModal(true);
    Text1 = named(new QLineEdit(this), "Text1");
    Text1->setAccessibleName(u"Sticky Note"_s);
    Apply = button(this, "Apply", u"Apply"_s);
    Cancel = button(this, "Cancel", u"Cancel"_s);
    Apply->setDefault(true);
    // Pressing Return in the box applies the note, just as the Apply button does.
    connect(Text1, &QLineEdit::returnPressed, this, &NoteMOD::Apply_Click);
    connect(Apply, &QPushButton::clicked, this, &NoteMOD::Apply_Click);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Apply);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    // Only the height is fixed; the width can grow beyond 480.
    setFixedHeight(sizeHint().height());

    // Any mode other than exactly "Edit" behaves as Add.
    if (mode_ == u"Edit"_s) {
        setWindowTitle(u"Edit Sticky Note"_s);
        // A slot out of range leaves the box empty.
        if (slot_ >= 1 && slot_ <= kStickySlots)
            Text1->setText(cp1252::decode(workNotes_[slot_]));
    } else {
        setWindowTitle(u"Add New Sticky Note"_s);
    }
}

void NoteMOD::Apply_Click()
{
    // A note goes to the server as it is stored: what cannot go is named
    // now, and the box keeps it.
    const std::optional<QByteArray> typed = sendableText(boxes_, Text1->text());
    if (!typed)
        return;
    // The typed bytes are stored in the form plainNote gives, the same form the file readers
    // store.
    const QByteArray note = plainNote(*typed);
    if (mode_ == u"Edit"_s) {
        if (slot_ >= 1 && slot_ <= kStickySlots)
            workNotes_[slot_] = note;
    } else {
        // Add ignores slot_ and fills the first blank slot; AddNew_Click has already refused a
        // full collection.
        addNote(workNotes_, note);
    }
    // The organizer is refilled before this dialog closes, so its list shows the change when
    // control returns.
    if (refill_)
        refill_();
    accept();
}

} // namespace qev

#include "moc_StickyOrganizer.cpp"
