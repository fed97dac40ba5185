/*
 * Creates the station's StickyNotes and points the client's two start-up hooks, the sticky popup
 * feature hook and five window closers at it, then hands ownership back to the caller.
 */
#include "app/StickyWiring.h"

#include "app/Station.h"
#include "shell/Client.h"
#include "tools/StickyNotes.h"

using namespace Qt::StringLiterals;

namespace qev {

std::unique_ptr<StickyNotes> attachStickyNotes(Station& station, FileDialogs& dialogs)
{
    Client& client = station.client;
    auto sticky = std::make_unique<StickyNotes>(client, station.protocol, station.views, station.notices, dialogs);
    // The hooks capture this raw pointer, so they stay valid only while the caller keeps the
    // returned unique_ptr alive.
    StickyNotes* notes = sticky.get();
    client.hooks.LoadStickyNotes = [notes] { notes->LoadStickyNotes(); };
    client.hooks.PopulateStickies = [notes] { notes->PopulateStickies(); };
    station.features.hooks.ShowStickyPopup = [notes](const QByteArray& text) { notes->popups.ShowStickyPopup(text); };

    auto& closers = client.closing.windowClosers;
    closers[u"NewWindow"_s] = [notes] { notes->popups.closeAll(); };
    // The editors and the import window close together, at the first of their names.
    for (const QString& name : {u"StickyEditor"_s, u"SNOrganizer"_s, u"ImportNotes"_s, u"NoteMOD"_s})
        closers[name] = [notes] { notes->closeWindows(); };
    return sticky;
}

} // namespace qev
