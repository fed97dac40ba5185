/*
 * Builds the non-modal import window, which shows the notes read from a collection file as a check
 * list with a free-space label. Its buttons tick or clear every entry, or put the ticked notes
 * into the collection. The rows and notes_ are filled side by side in load, so row i stands for
 * notes_[i]. Merge and Replace both refuse an empty selection, change the collection in place, ask
 * for the deferred save and close the window.
 */
#include "tools/StickyImport.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "tools/StickyOrganizing.h"
#include "views/Named.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

ImportNotes::ImportNotes(StickySlots& presetNotes, const StickySlots& importedNotes, MessageBoxes& boxes,
                         std::function<void()> saveLater, QWidget* parent)
    : QDialog(parent)
    , presetNotes_(presetNotes)
    , boxes_(boxes)
    , saveLater_(std::move(saveLater))
{
    setObjectName(u"ImportNotes"_s);
    setWindowTitle(u"Import Sticky Notes"_s);
    // Not modal, so the main window stays usable, and a later import can refill this window
    // through load.
    setModal(false);

    List1 = named(new QListWidget(this), "List1");
    List1->setAccessibleName(u"Sticky Notes to Import"_s);
    Label1 = named(new QLabel(this), "Label1");
    Label1->setTextFormat(Qt::PlainText);
    SelectAll = named(new QPushButton(u"Select All"_s, this), "SelectAll");
    UnSelectAll = named(new QPushButton(u"Un-Select All"_s, this), "UnSelectAll");
    Merge = named(new QPushButton(u"Merge the Selected Sticky Notes into my Collection"_s, this), "Merge");
    Replace = named(new QPushButton(u"Replace my Collection with the selected Sticky Notes"_s, this), "Replace");
    CancelExit = named(new QPushButton(u"Cancel and Exit"_s, this), "CancelExit");

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {SelectAll, UnSelectAll, Merge, Replace})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(CancelExit);
    auto* layout = new QGridLayout(this);
    layout->addWidget(List1, 0, 0);
    layout->addWidget(Label1, 1, 0);
    // The button column spans both rows of column 1, and its stretch pushes Cancel and Exit to the
    // bottom.
    layout->addLayout(side, 0, 1, 2, 1);
    List1->setMinimumSize(420, 320);

    connect(SelectAll, &QPushButton::clicked, this, &ImportNotes::SelectAll_Click);
    connect(UnSelectAll, &QPushButton::clicked, this, &ImportNotes::UnSelectAll_Click);
    connect(Merge, &QPushButton::clicked, this, &ImportNotes::Merge_Click);
    connect(Replace, &QPushButton::clicked, this, &ImportNotes::Replace_Click);
    // Cancel only closes: nothing is stored and no save is asked for.
    connect(CancelExit, &QPushButton::clicked, this, &QDialog::close);

    load(importedNotes);
}

void ImportNotes::load(const StickySlots& importedNotes)
{
    List1->clear();
    // Rebuilt in the same order as the rows are added below, which tickedNotes relies on to map a
    // row index to its note.
    notes_ = notesInOrder(importedNotes);
    for (const QByteArray& note : notes_) {
        auto* entry = new QListWidgetItem(noteRowText(note), List1);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        entry->setCheckState(Qt::Unchecked);
    }
    // The free count is taken from the collection only when the notes are loaded. Ticking entries
    // does not change it.
    Label1->setText(QString::number(kStickySlots - countNotes(presetNotes_)) + u" Free Spaces Left"_s);
}

void ImportNotes::SelectAll_Click()
{
    for (int i = 0; i < List1->count(); ++i)
        List1->item(i)->setCheckState(Qt::Checked);
}

void ImportNotes::UnSelectAll_Click()
{
    for (int i = 0; i < List1->count(); ++i)
        List1->item(i)->setCheckState(Qt::Unchecked);
}

QByteArrayList ImportNotes::tickedNotes() const
{
    QByteArrayList ticked;
    // Bounded by both counts so that a row index never goes past the end of notes_.
    for (int i = 0; i < List1->count() && i < notes_.size(); ++i) {
        if (List1->item(i)->checkState() == Qt::Checked)
            ticked.append(notes_[i]);
    }
    return ticked;
}

bool ImportNotes::tellToSelectFirst(qsizetype ticked)
{
    // Returns true when the caller must stop, after telling the user that nothing is ticked.
    if (ticked > 0)
        return false;
    boxes_.show(u"Select Notes First"_s,
                u"You need to first select the notes you wish to add by  \r\n"
                u"placing a check in the box next to the Note."_s,
                BoxIcon::Information);
    return true;
}

void ImportNotes::Merge_Click()
{
    const QByteArrayList ticked = tickedNotes();
    if (tellToSelectFirst(ticked.size()))
        return;
    // Counted before the merge because the message reports the free slots as they stood when the
    // merge was attempted.
    const int total = countNotes(presetNotes_);
    // A false result is shown as a lack of space, and the window stays open so the user can tick
    // fewer notes.
    if (!mergeNotes(presetNotes_, ticked)) {
        boxes_.show(u"Not Enough Space"_s,
                    u"You have only "_s + QString::number(kStickySlots - total)
                        + u" free Note Spaces left in your Collection.\r\nYou have requested to add "_s
                        + QString::number(ticked.size())
                        + u" Notes. \r\nUse the Sticky Note Organizer to free up space in your Collection or select "
                          u"less Notes."_s,
                    BoxIcon::Exclamation);
        return;
    }
    // An empty std::function would throw bad_function_call if it were called, so it is tested
    // first.
    if (saveLater_)
        saveLater_();
    close();
}

void ImportNotes::Replace_Click()
{
    const QByteArrayList ticked = tickedNotes();
    if (tellToSelectFirst(ticked.size()))
        return;
    // No result is checked here, so once something is ticked, Replace goes on to the save request
    // and the close.
    replaceNotes(presetNotes_, ticked);
    if (saveLater_)
        saveLater_();
    close();
}

} // namespace qev

#include "moc_StickyImport.cpp"
