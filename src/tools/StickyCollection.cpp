/*
 * Helpers over the fixed array of note slots. Every loop runs from slot 1 to kStickySlots
 * inclusive and never reads slot 0, which is why the array holds one entry more than there are
 * slots.
 */
#include "tools/StickyCollection.h"

#include "platform/Cp1252.h"

namespace qev {

bool isBlankNote(const QByteArray& note)
{
    // Only these two forms are blank: two spaces, for example, count as a note.
    return note.isEmpty() || note == " ";
}

int countNotes(const StickySlots& slots)
{
    int count = 0;
    for (int slot = 1; slot <= kStickySlots; ++slot)
        count += isBlankNote(slots[slot]) ? 0 : 1;
    return count;
}

int firstBlankSlot(const StickySlots& slots)
{
    for (int slot = 1; slot <= kStickySlots; ++slot) {
        if (isBlankNote(slots[slot]))
            return slot;
    }
    // 0 can mean "none free" because slot 0 is never a real slot.
    return 0;
}

QByteArray plainNote(QByteArray note)
{
    for (char& c : note) {
        // Each byte is replaced in place, so the length is kept: "a\r\nb" becomes "a  b".
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return note;
}

StickySlots defaultStickyNotes()
{
    StickySlots slots;
    slots[1] = "Stay Calm";
    slots[2] = "Relax";
    slots[3] = "Listen";
    slots[4] = "Active Listening";
    slots[5] = "Empathy";
    slots[6] = "Come Out";
    for (int slot = 7; slot <= kStickySlots; ++slot)
        slots[slot] = " ";
    return slots;
}

QString noteRowText(const QByteArray& note)
{
    // Far more than a row of any list window shows.
    constexpr qsizetype kShown = 300;
    // The cut is made on bytes before decoding, which in a single-byte code page never splits a
    // character: a 400-byte note shows 300 characters and "...".
    if (note.size() <= kShown)
        return cp1252::decode(note);
    return cp1252::decode(note.first(kShown)) + QStringLiteral("...");
}

} // namespace qev
