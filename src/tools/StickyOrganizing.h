#pragma once

#include "tools/StickyCollection.h"

#include <QByteArrayList>

namespace qev {

// The changes the organizer and the import window make to a collection.
// Slot numbers run from 1 to 100.

// Swaps slot `slot` with the one above (below). A blank slot, and slot 1
// (100), stay where they are. Returns the note's new slot, or 0 when
// nothing moved.
int moveNoteUp(StickySlots& slots, int slot);
int moveNoteDown(StickySlots& slots, int slot);

// The non-blank notes in slot order.
QByteArrayList notesInOrder(const StickySlots& slots);

// Sorts the notes in the locale's order, ignoring case, and closes every
// gap: the notes fill slots 1 to k and slots k + 1 to 100 hold " ".
void sortNotes(StickySlots& slots);

// Writes `note` into the first blank slot; false when there is none.
bool addNote(StickySlots& slots, const QByteArray& note);

// The organizer's "Save and Exit": every slot of `collection` takes the
// working copy's text, blanks in the form the copy holds.
void saveWorkingCopy(StickySlots& collection, const StickySlots& copy);

// The import window's merge: each note into the first blank slot of the
// collection, in order. False, with nothing changed, when there is not room
// for all of them.
bool mergeNotes(StickySlots& collection, const QByteArrayList& notes);

// The import window's replace: every slot " ", then the notes into slots 1
// to k (at most 100 of them).
void replaceNotes(StickySlots& collection, const QByteArrayList& notes);

} // namespace qev
