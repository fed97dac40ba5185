#include "app/NotationsWiring.h"

#include "app/Station.h"
#include "notations/MainLogHotKeys.h"
#include "shell/Client.h"

using namespace Qt::StringLiterals;

namespace qev {

void attachNotations(Station& station, Client& client)
{
    Station* s = &station;
    s->features.hooks.NETACHK = [s](const QByteArray& message) { s->notations.changes.NETACHK(message); };
    s->bulkContents.hooks.hotKeysStored = [s](bool written) {
        s->notations.hotKeyListStored(written, s->bulkContents.writers.appDataFile(u"HOT.dat"_s));
    };
    s->join.hooks.closeNotationWindow = [s] { s->notations.closeAddNote(); };
    client.closing.windowClosers[u"AddNote"_s] = [s] { s->notations.closeAddNote(); };
    Notations::InitSpellChecker(client.shell.SpellCheckOn);
}

std::unique_ptr<MainLogHotKeys> joinMainLogPopup(Station& station, Client& client, LogSearch& search)
{
    Notations& n = station.notations;
    return std::make_unique<MainLogHotKeys>(client, station.views, search, station.protocol.sender, n.hotKeys,
                                            n.usePOL);
}

} // namespace qev
