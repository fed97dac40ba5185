#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace qev {

// A collection of preset sticky notes: slots 1 to 100 in the order of
// importance the user gives them (slot 0 is never used). Notes are kept as
// the bytes the settings file and the collection files hold, in the
// system's single-byte code page; they are decoded only to be shown or edited.
inline constexpr int kStickySlots = 100;
using StickySlots = std::array<QByteArray, kStickySlots + 1>;

// A slot is blank when it holds nothing or a single space; both forms occur
// and both are kept as they are.
bool isBlankNote(const QByteArray& note);

// The number of non-blank slots 1 to 100.
int countNotes(const StickySlots& slots);

// The first blank slot from slot 1 on, or 0 when every slot holds a note.
int firstBlankSlot(const StickySlots& slots);

// A note as it may enter the collection: line breaks and NUL bytes become
// blanks, so a note always stays one line of the settings file and can never
// shift the slots after it.
QByteArray plainNote(QByteArray note);

// A note as a list row shows it: its start, decoded, with "..." after it
// when the note is longer. A row cut to its width at every paint would
// measure the whole note each time; the note itself is kept whole.
QString noteRowText(const QByteArray& note);

// The collection a station starts with: six notes, then " " in slots 7 to 100.
StickySlots defaultStickyNotes();

} // namespace qev
