/*
 * Connects the notations to the station's hooks: the server's hot key changes, the stored hot key
 * list, the closing of the notation window, and the way out's check for unsent text. It then
 * starts the spell checker.
 */
#include "app/NotationsWiring.h"

#include "app/Station.h"
#include "notations/AddNote.h"
#include "views/RichTextBox.h"

using namespace Qt::StringLiterals;

namespace qev {

void attachNotations(Station& station)
{
    // The lambdas keep a pointer to the station, whose members hold them, so the pointer stays
    // valid for as long as they do.
    Station* s = &station;
    s->features.hooks.NETACHK = [s](const QByteArray& message) { s->notations.changes.NETACHK(message); };
    s->bulkContents.hooks.hotKeysStored = [s](bool written) {
        s->notations.hotKeyListStored(written, s->bulkContents.writers.appDataFile(u"HOT.dat"_s));
    };
    s->join.hooks.closeNotationWindow = [s] { s->notations.closeAddNote(); };
    s->client.closing.windowClosers[u"AddNote"_s] = [s] { s->notations.closeAddNote(); };
    // What the user wrote and the station kept for sending again.
    s->client.closing.hooks.unsentText = [s] {
        // Each non-empty box adds one phrase, so the list is empty only when all three boxes are
        // empty.
        QStringList places;
        if (s->views.centre.RTBC2->textLength() > 0)
            places.append(u"the message for the ADMIN COMM or NOC log"_s);
        // The notation window's box is read only while that window is open.
        if (s->notations.addNoteOpen() && s->notations.addNote()->RTB2->textLength() > 0)
            places.append(u"the notation in the notation window"_s);
        if (s->views.centre.InText->textLength() > 0)
            places.append(u"the sticky note"_s);
        return places;
    };
    Notations::InitSpellChecker(s->client.shell.SpellCheckOn);
}

} // namespace qev
