/*
 * Rearranges the numbered slots of a sticky note collection in place. Moves check with movable,
 * then swap neighbours. Sorting collects the notes with notesInOrder and writes them back with
 * replaceNotes, which first sets every slot to " ".
 */
#include "tools/StickyOrganizing.h"

#include "platform/Cp1252.h"

#include <QCollator>

#include <algorithm>

namespace qev {

namespace {

bool movable(const StickySlots& slots, int slot)
{
    // A slot can move only if it lies in 1 to kStickySlots and holds a note.
    return slot >= 1 && slot <= kStickySlots && !isBlankNote(slots[slot]);
}

} // namespace

int moveNoteUp(StickySlots& slots, int slot)
{
    if (!movable(slots, slot) || slot == 1)
        return 0;
    // The neighbour may be blank, so a note can move into a gap: a note in slot 3 with slot 2
    // blank ends in slot 2.
    std::swap(slots[slot - 1], slots[slot]);
    return slot - 1;
}

int moveNoteDown(StickySlots& slots, int slot)
{
    if (!movable(slots, slot) || slot == kStickySlots)
        return 0;
    std::swap(slots[slot], slots[slot + 1]);
    return slot + 1;
}

QByteArrayList notesInOrder(const StickySlots& slots)
{
    QByteArrayList notes;
    for (int slot = 1; slot <= kStickySlots; ++slot) {
        if (!isBlankNote(slots[slot]))
            notes.append(slots[slot]);
    }
    return notes;
}

void sortNotes(StickySlots& slots)
{
    QByteArrayList notes = notesInOrder(slots);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps notes that compare equal in their slot order. The collator compares the
    // decoded text, ignoring case.
    std::stable_sort(notes.begin(), notes.end(), [&](const QByteArray& a, const QByteArray& b) {
        return collator.compare(cp1252::decode(a), cp1252::decode(b)) < 0;
    });
    replaceNotes(slots, notes);
}

bool addNote(StickySlots& slots, const QByteArray& note)
{
    const int slot = firstBlankSlot(slots);
    // Slot 0 from firstBlankSlot means no blank slot is left.
    if (slot == 0)
        return false;
    slots[slot] = note;
    return true;
}

void saveWorkingCopy(StickySlots& collection, const StickySlots& copy)
{
    for (int slot = 1; slot <= kStickySlots; ++slot)
        collection[slot] = copy[slot];
}

bool mergeNotes(StickySlots& collection, const QByteArrayList& notes)
{
    // Room is checked before any note is added, so a refusal changes nothing: 95 notes plus 6 new
    // ones make 101, which returns false.
    if (countNotes(collection) + notes.size() > kStickySlots)
        return false;
    for (const QByteArray& note : notes)
        addNote(collection, note);
    return true;
}

void replaceNotes(StickySlots& collection, const QByteArrayList& notes)
{
    for (int slot = 1; slot <= kStickySlots; ++slot)
        collection[slot] = " ";
    // Notes beyond the slot count are dropped.
    for (int k = 0; k < notes.size() && k < kStickySlots; ++k)
        collection[k + 1] = notes[k];
}

} // namespace qev
