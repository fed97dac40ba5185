/*
 * Ties the preset sticky collection to the main window. It loads or writes the settings file,
 * fills the SV1 list and sends a typed note or the selected preset. It also runs the popup and
 * File menu entries that open the editor, the organizer, export and import. The editor and
 * organizer run modally and change PresetNotes in place. They then call saveLater, which starts
 * StickySaveTIM; when the timer fires, it refills the list and rewrites the file. The QPointer
 * members track each open window so that a repeated request does not open a second one.
 */
#include "tools/StickyNotes.h"

#include "platform/Cp1252.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/TypedText.h"
#include "platform/WaitScope.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "tools/StickyEditor.h"
#include "tools/StickyImport.h"
#include "tools/StickyNotesFile.h"
#include "tools/StickyOrganizer.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/UpdateNotices.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Shared by the export and import dialogs. After each dialog, the chosen name must still end in
// lower-case vsn.
const QString kVsnFilter = u"Sticky Files (*.vsn)"_s;

// Passes the preset list's right-button presses and double clicks on.
class ListMouse : public QObject {
public:
    ListMouse(StickyNotes& notes, QObject* parent)
        : QObject(parent)
        , notes_(notes)
    {
    }

protected:
    // Always returns false, so the list still gets every press and does its own selection
    // handling.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only right presses are passed on; left presses reach the list alone.
            if (mouse->button() == Qt::RightButton)
                notes_.SV1_MouseDown(mouse->button(), mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The list's own handling (the row under the pointer selected)
            // comes first, then the send.
            QMetaObject::invokeMethod(&notes_, [n = &notes_] { n->SV1_DblClick(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    StickyNotes& notes_;
};

} // namespace

// The handler holds references to PresetNotes and StickyWorkNotes, which are declared before it,
// so it sees every later change to them.
StickyNotes::StickyNotes(Client& client, ServerProtocol& protocol, MainViews& views, UpdateNotices& notices,
                         FileDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , handler(PresetNotes, StickyWorkNotes, QApplication::applicationDirPath())
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , notices_(notices)
    , dialogs_(dialogs)
{
    CentrePanel& c = views_.centre;
    c.InText->setCatchEnter(true);
    // With Enter caught, the box's enterPressed signal routes to InText_Enter, which sends and
    // then restores focus.
    connect(c.InText, &RichTextBox::enterPressed, this, &StickyNotes::InText_Enter);
    connect(c.Command22, &QPushButton::clicked, this, &StickyNotes::Command22_Click);
    c.SV1->setSelectionMode(QAbstractItemView::SingleSelection);
    c.SV1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Installed on the viewport, where the mouse events arrive. It is parented to this object, so
    // it lives as long as this object does.
    c.SV1->viewport()->installEventFilter(new ListMouse(*this, this));

    connect(&StickySaveTIM, &VbTimer::fired, this, &StickyNotes::StickySaveTIM_Timer);
    connect(&ResetFocTIM, &VbTimer::fired, this, &StickyNotes::ResetFocTIM_Timer);

    mnuPop2 = new QMenu(c.SV1);
    mnuPop2->setObjectName(u"mnuPop2"_s);
    // The menu's parent is the list, so Qt may delete it first. The guard lets the destructor
    // delete it only while it still exists.
    menuGuard_ = mnuPop2;
    mnuEdSticky = mnuPop2->addAction(u"Edit This Sticky Note"_s);
    mnuEdSticky->setObjectName(u"mnuEdSticky"_s);
    mnuPop2->addSeparator();
    mnuImportSticky = mnuPop2->addAction(u"Import Sticky Notes"_s);
    mnuImportSticky->setObjectName(u"mnuImportSticky"_s);
    mnuExportSticky = mnuPop2->addAction(u"Export My Sticky Notes"_s);
    mnuExportSticky->setObjectName(u"mnuExportSticky"_s);
    mnuOrganizeSticky = mnuPop2->addAction(u"Sticky Note Organizer"_s);
    mnuOrganizeSticky->setObjectName(u"mnuOrganizeSticky"_s);
    connect(mnuEdSticky, &QAction::triggered, this, &StickyNotes::mnuEdSticky_Click);
    // The popup's import and export entries share the File menu's handlers, so both routes behave
    // alike.
    connect(mnuImportSticky, &QAction::triggered, this, &StickyNotes::mnuLOADSTICKY_Click);
    connect(mnuExportSticky, &QAction::triggered, this, &StickyNotes::mnuSAVESTICKY_Click);
    connect(mnuOrganizeSticky, &QAction::triggered, this, &StickyNotes::mnuStickyOrganizer_Click);

    MainMenus& menus = client_.Main().menus;
    connect(menus.mnuLOADSTICKY, &QAction::triggered, this, &StickyNotes::mnuLOADSTICKY_Click);
    connect(menus.mnuSAVESTICKY, &QAction::triggered, this, &StickyNotes::mnuSAVESTICKY_Click);
    connect(menus.mnuStickyOrganizer, &QAction::triggered, this, &StickyNotes::mnuStickyOrganizer_Click);
}

StickyNotes::~StickyNotes()
{
    // Ends any open note dialog, editor, organizer and import window before the menu goes.
    closeWindows();
    // The menu lives with the list, which may outlive this object (or
    // already be gone with it).
    delete menuGuard_.data();
}

QString StickyNotes::settingsFilePath() const
{
    return client_.shell.StickyPath + u"/StickyNotes.ini"_s;
}

void StickyNotes::LoadStickyNotes()
{
    // A readable file replaces the whole collection. Otherwise the defaults go in, the editor's
    // starting slot is set to 6, and the defaults are written so that the next load finds a file.
    if (const std::optional<StickySlots> read = readStickyNotesFile(settingsFilePath())) {
        PresetNotes = *read;
        return;
    }
    PresetNotes = defaultStickyNotes();
    client_.shell.StickyEditIndex = 6;
    writeStickyNotesFile(settingsFilePath(), PresetNotes);
}

void StickyNotes::PopulateStickies()
{
    QTreeWidget* list = views_.centre.SV1;
    list->clear();
    QList<QTreeWidgetItem*> rows;
    // One row per slot, blank slots included. Column 0 holds the slot number that selectedRowSlot
    // later parses back.
    rows.reserve(kStickySlots);
    for (int slot = 1; slot <= kStickySlots; ++slot)
        rows.append(new QTreeWidgetItem({QString::number(slot), cp1252::decode(PresetNotes[slot])}));
    list->addTopLevelItems(rows);
}

void StickyNotes::StickySaveTIM_Timer()
{
    // Disabled first, so one request leads to one refill and one write.
    StickySaveTIM.setEnabled(false);
    PopulateStickies();
    // A failed save is not reported: the file keeps its previous content,
    // and memory and the list keep the new collection.
    writeStickyNotesFile(settingsFilePath(), PresetNotes);
}

void StickyNotes::saveLater()
{
    StickySaveTIM.setEnabled(true);
}

bool StickyNotes::accessDenied() const
{
    // Status panel 3 reading "Access Denied" blocks sending and editing.
    return client_.Main().StBar1->panelText(3) == u"Access Denied"_s;
}

int StickyNotes::selectedRowSlot() const
{
    QTreeWidgetItem* row = views_.centre.SV1->currentItem();
    // For example, no current row, or a current row that is not selected, gives 0. A row reading
    // "7" gives 7, and "0" or "x" gives -1.
    if (!row || !row->isSelected())
        return 0;
    bool isNumber = false;
    const int slot = row->text(0).toInt(&isNumber);
    return isNumber && slot >= 1 && slot <= kStickySlots ? slot : -1;
}

bool StickyNotes::sendSelectedPreset()
{
    QTreeWidgetItem* row = views_.centre.SV1->currentItem();
    if (!row || !row->isSelected())
        return false;
    const QString rowText = row->text(0);
    // An empty or single-space number column counts as handled (true): nothing is sent and no beep
    // follows.
    if (rowText.isEmpty() || rowText == u" "_s)
        return true;
    // Below access level 2 the request is quietly treated as handled.
    if (client_.shell.AccessLevel < 2)
        return true;
    const int slot = selectedRowSlot();
    if (slot < 1)
        return false;
    // A blank note or a denied session is likewise handled without sending. isBlankNote decides
    // what counts as blank.
    if (isBlankNote(PresetNotes[slot]) || accessDenied())
        return true;
    // Only this failed send, or an unreadable slot, returns false, which makes Command22_Click
    // beep. Presets go through the logged send.
    if (!protocol_.sender.SocSNDLogged("STNOTE" + PresetNotes[slot]))
        return false;
    notices_.startSendAnimation(false);
    return true;
}

void StickyNotes::Command22_Click()
{
    // The same gate applies as for a preset: access level 2 or above and no "Access Denied"
    // status.
    if (client_.shell.AccessLevel < 2 || accessDenied())
        return;
    RichTextBox* input = views_.centre.InText;
    if (input->textLength() > 0) {
        // Typed on the spot: sent as it is, without a debug-log line. A
        // note that did not go out stays in the box.
        const QString typed = input->text();
        const std::optional<QByteArray> sendable = sendableText(client_.boxes(), typed);
        // An empty result stops here and leaves the typed text in the box.
        if (!sendable)
            return;
        if (!protocol_.sender.SocSND("STNOTE" + *sendable)) {
            client_.boxes().beep();
            return;
        }
        // Dropped with the link while it waited its turn: the note comes
        // back to the box, as one refused at once stays there.
        protocol_.sender.whenLost(this, [this, typed] {
            RichTextBox* box = views_.centre.InText;
            // Only an empty box is refilled, so text typed since the send is not overwritten.
            if (box->textLength() == 0)
                box->setText(typed);
            client_.boxes().beep();
        });
        // Cleared only after the send was accepted, so a refused send leaves the text for another
        // try.
        input->clear();
        notices_.startSendAnimation(false);
        return;
    }
    // With the box empty, the selected preset is sent instead, and a false result beeps.
    if (!sendSelectedPreset())
        client_.boxes().beep();
}

void StickyNotes::SV1_DblClick()
{
    // A double click does nothing at level 1 and below. Unlike Command22_Click, it never beeps on
    // failure.
    if (client_.shell.AccessLevel <= 1)
        return;
    sendSelectedPreset();
}

void StickyNotes::InText_Enter()
{
    Command22_Click();
    // Focus returns to the box later, when ResetFocTIM fires, not at this point.
    ResetFocTIM.setEnabled(true);
}

void StickyNotes::ResetFocTIM_Timer()
{
    // Acts as a one-shot timer: it is disabled on its first firing.
    ResetFocTIM.setEnabled(false);
    views_.centre.InText->setFocus();
}

void StickyNotes::SV1_MouseDown(Qt::MouseButton button, QPoint pos)
{
    // The popup needs access level 3 or above. The press position is mapped from viewport to
    // screen coordinates.
    if (button != Qt::RightButton || client_.shell.AccessLevel < 3)
        return;
    mnuPop2->popup(views_.centre.SV1->viewport()->mapToGlobal(pos));
}

void StickyNotes::mnuEdSticky_Click()
{
    const int slot = selectedRowSlot();
    // No selection (0) or an unreadable row (-1) edits slot 1. The index is stored even when the
    // editor then does not open.
    client_.shell.StickyEditIndex = slot >= 1 ? slot : 1;
    // A non-null editor_ means an editor is already open, so a repeat click does nothing.
    if (accessDenied() || editor_)
        return;
    // The editor lives on this stack frame. execModal returns when it closes, and editor_ becomes
    // null as the editor is destroyed at return.
    StickyEditor editor(PresetNotes, client_.shell.StickyEditIndex, client_.boxes(), [this] { saveLater(); },
                        &client_.Main());
    editor_ = &editor;
    execModal(editor);
}

void StickyNotes::mnuStickyOrganizer_Click()
{
    if (organizer_)
        return;
    // Same pattern as the editor: a stack window, a QPointer marking it open, and a modal run.
    SNOrganizer organizer(PresetNotes, StickyWorkNotes, client_.boxes(), [this] { saveLater(); }, &client_.Main());
    organizer_ = &organizer;
    execModal(organizer);
}

void StickyNotes::mnuSAVESTICKY_Click()
{
    MainWindow& main = client_.Main();
    main.unsetCursor();
    // Export needs at least one note; an empty collection only shows a message.
    if (handler.TotalNotes() == 0) {
        client_.boxes().show(u"Collection Empty"_s, u"There are no Sticky Notes to Export.   "_s,
                             BoxIcon::Information);
        return;
    }
    const std::optional<QString> name = dialogs_.saveFileName(
        &main, SaveFileRequest{u"Export Sticky Notes"_s, handler.dialogFolder(), u"MyStickyNotes"_s, u"vsn"_s,
                               kVsnFilter});
    if (!name || name->isEmpty()) {
        main.unsetCursor();
        return;
    }
    // A name not ending in lower-case vsn ends the export here, with no message.
    if (!name->endsWith(u"vsn"_s, Qt::CaseSensitive))
        return;
    main.setCursor(Qt::WaitCursor);
    // The chosen folder becomes the start of the next export or import dialog.
    handler.DEFPath = handler.GetDefPath(*name);
    handler.FilePath = *name;
    if (handler.ExportStickys()) {
        // The animation's end puts the pointer back.
        notices_.startSendAnimation(false);
        return;
    }
    main.unsetCursor();
    client_.boxes().show(u"Error"_s, u"An unexpected Error occurred while attempting to Export.    "_s,
                         BoxIcon::Exclamation);
}

void StickyNotes::mnuLOADSTICKY_Click()
{
    MainWindow& main = client_.Main();
    main.unsetCursor();
    OpenFileRequest request;
    request.title = u"Import Sticky Notes"_s;
    request.directory = handler.dialogFolder();
    request.filter = kVsnFilter;
    request.defaultSuffix = u"vsn"_s;
    // A typed name that does not exist is refused by the import itself.
    request.mustExist = false;
    const std::optional<QString> name = dialogs_.openFileName(&main, request);
    if (!name || name->isEmpty()) {
        main.unsetCursor();
        return;
    }
    if (!name->endsWith(u"vsn"_s, Qt::CaseSensitive))
        return;
    handler.DEFPath = handler.GetDefPath(*name);
    handler.FilePath = *name;
    ImportFilePath = *name;
    // On failure the message shows the number and text the handler keeps, and the work notes stay
    // unchanged.
    if (!handler.ImportStickies(ImportFilePath)) {
        client_.boxes().show(u"File Error"_s,
                             u"A problem has been detected within the file you're attempting to open.   \r\n\r\n"
                             u"Import Error #"_s
                                 + handler.nErrNumb + u" - "_s + handler.nErrString + u"."_s,
                             BoxIcon::Critical);
        return;
    }
    // When no live import window exists, a new one is made. WA_DeleteOnClose deletes it on close,
    // which sets the import_ QPointer to null.
    if (!liveWindow(import_)) {
        import_ = new ImportNotes(PresetNotes, StickyWorkNotes, client_.boxes(), [this] { saveLater(); }, &main);
        import_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // Open with an earlier file's notes: it shows the file just chosen.
        import_->load(StickyWorkNotes);
    }
    // Raised and activated as well, so a reused window comes to the front.
    import_->show();
    import_->raise();
    import_->activateWindow();
}

SNOrganizer* StickyNotes::organizer() const
{
    // Null once the organizer is destroyed, because organizer_ is a QPointer.
    return organizer_;
}

StickyEditor* StickyNotes::editor() const
{
    return editor_;
}

ImportNotes* StickyNotes::importWindow() const
{
    return import_;
}

void StickyNotes::closeWindows()
{
    // The organizer's add-or-edit dialog first, so the organizer's own
    // modal loop can end.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Found among the top-level widgets because no pointer to it is held here.
        if (auto* noteMod = qobject_cast<NoteMOD*>(window))
            noteMod->reject();
    }
    if (editor_)
        editor_->reject();
    if (organizer_)
        organizer_->reject();
    // The import window is not modal, so it is closed rather than rejected; WA_DeleteOnClose then
    // deletes it.
    if (import_)
        import_->close();
}

} // namespace qev

#include "moc_StickyNotes.cpp"
