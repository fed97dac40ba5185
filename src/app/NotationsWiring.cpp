#include "app/NotationsWiring.h"

#include "app/Station.h"

using namespace Qt::StringLiterals;

namespace qev {

void attachNotations(Station& station)
{
    Station* s = &station;
    s->features.hooks.NETACHK = [s](const QByteArray& message) { s->notations.changes.NETACHK(message); };
    s->bulkContents.hooks.hotKeysStored = [s](bool written) {
        s->notations.hotKeyListStored(written, s->bulkContents.writers.appDataFile(u"HOT.dat"_s));
    };
    s->join.hooks.closeNotationWindow = [s] { s->notations.closeAddNote(); };
    s->client.closing.windowClosers[u"AddNote"_s] = [s] { s->notations.closeAddNote(); };
    Notations::InitSpellChecker(s->client.shell.SpellCheckOn);
}

} // namespace qev
