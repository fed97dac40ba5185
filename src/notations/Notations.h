#pragma once

#include "notations/HotKeyChanges.h"
#include "notations/HotKeys.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qev {

class AddNote;
class Client;
class MainViews;
class ServerProtocol;

// The station's notations: the event's hot keys, the notation window that
// the main window's "Add Notation" button opens, and the hot key changes the
// server passes on to the Main Log.
class Notations : public QObject {
    Q_OBJECT
public:
    // `usePOL` reads the event's proof-of-life setting as the server sent it.
    Notations(Client& client, ServerProtocol& protocol, MainViews& views, std::function<QString()> usePOL,
              QObject* parent = nullptr);
    ~Notations() override;

    HotKeyTable hotKeys;
    HotKeyChanges changes;

    // The click of "Add Notation": nothing below view-only access, while the
    // start-up data load runs or while a live transfer arrives; otherwise the
    // window opens when the socket is connected, or the user is told it is not.
    void Command2_Click();

    // The notation window while it is made, else null.
    AddNote* addNote() const { return addNote_.get(); }
    bool addNoteOpen() const;
    // Closes the notation window when it is open; the note is lost.
    void closeAddNote();

    // The server's hot key list was stored in `path` (or could not be).
    void hotKeyListStored(bool written, const QString& path);

    // The spell checker is not available on this platform: checking stays off.
    static void InitSpellChecker(bool& SpellCheckOn) { SpellCheckOn = false; }

    std::function<QString()> usePOL;

private:
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    std::unique_ptr<AddNote> addNote_;
};

} // namespace qev
