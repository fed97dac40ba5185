#pragma once

#include "platform/VbTimer.h"
#include "tools/StickyCollection.h"
#include "tools/StickyHandler.h"
#include "tools/StickyPopups.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QTreeWidgetItem;

namespace qev {

class Client;
class FileDialogs;
class ImportNotes;
class MainViews;
class SNOrganizer;
class ServerProtocol;
class StickyEditor;
class UpdateNotices;

// The station's preset sticky notes and the notes it receives:
// - the collection of 100 slots (`PresetNotes`) and its settings file
//   StickyNotes.ini in the Stickies folder, with its defaults;
// - the NOC view's preset list `SV1` and the three ways of sending a note
//   ("Send Note", a double click on the list, Enter in the input box);
// - the list's popup menu and the File menu's entries that lead to the
//   single-note editor, the organizer, export and import;
// - the popups of the notes other stations send.
class StickyNotes : public QObject {
    Q_OBJECT
public:
    StickyNotes(Client& client, ServerProtocol& protocol, MainViews& views, UpdateNotices& notices,
                FileDialogs& dialogs, QObject* parent = nullptr);
    ~StickyNotes() override;

    StickySlots PresetNotes;
    // The organizer's working copy, also the buffer of an import.
    StickySlots StickyWorkNotes;
    StickyHandler handler;
    StickyPopups popups;
    // The file chosen in the import dialog.
    QString ImportFilePath;

    // The deferred save after an editor or an import changed the collection:
    // refills the list and rewrites the settings file.
    VbTimer StickySaveTIM{100};
    // Gives the focus back to the input box after a send by Enter.
    VbTimer ResetFocTIM{200};

    // The preset list's popup menu (editing access and above).
    QMenu* mnuPop2 = nullptr;
    QAction* mnuEdSticky = nullptr;      // "Edit This Sticky Note"
    QAction* mnuImportSticky = nullptr;  // "Import Sticky Notes"
    QAction* mnuExportSticky = nullptr;  // "Export My Sticky Notes"
    QAction* mnuOrganizeSticky = nullptr; // "Sticky Note Organizer"

    // StickyNotes.ini in the Stickies folder.
    QString settingsFilePath() const;

    // Reads the settings file, or installs the defaults and writes them.
    void LoadStickyNotes();
    // Refills the preset list from the collection.
    void PopulateStickies();
    void StickySaveTIM_Timer();

    // The three ways of sending.
    void Command22_Click();
    void SV1_DblClick();
    void InText_Enter();
    void ResetFocTIM_Timer();

    // The right button went down on the preset list at `pos` (its viewport's).
    void SV1_MouseDown(Qt::MouseButton button, QPoint pos);
    void mnuEdSticky_Click();
    void mnuStickyOrganizer_Click();
    void mnuSAVESTICKY_Click();
    void mnuLOADSTICKY_Click();

    // The windows while they are open, else null.
    SNOrganizer* organizer() const;
    StickyEditor* editor() const;
    ImportNotes* importWindow() const;
    // Closes the open editors and the import window (the client's end).
    void closeWindows();

private:
    bool accessDenied() const;
    // The slot of the preset list's selected row; 0 when none is selected,
    // -1 when the row's text names no slot.
    int selectedRowSlot() const;
    // Steps 3 to 5 of a preset send; false on a run-time failure (no row).
    bool sendSelectedPreset();
    void saveLater();

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    UpdateNotices& notices_;
    FileDialogs& dialogs_;
    QPointer<SNOrganizer> organizer_;
    QPointer<StickyEditor> editor_;
    QPointer<ImportNotes> import_;
    QPointer<QMenu> menuGuard_;
};

} // namespace qev
