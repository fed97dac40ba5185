/*
 * Shows one person record as a locked rich text sheet, first fetching the person's photo from the
 * server when the record names one. The opener creates the window, shows it and then calls load,
 * which either builds the sheet at once or sends the request and writes a waiting line. DotTIM
 * then adds a dot per tick until the shared RecPicArrived flag is raised, and GetNewPicTIM limits
 * the wait; both paths end in showBuilt, which fills the sheet through ReadRecordSheet and
 * WriteRecordSheet. status_ and Pic1 carry the outcome into the sheet, and closed_ plus a QPointer
 * guard each step after doEvents, because the window deletes itself when closed.
 */
#include "records/RecordSheetWindow.h"

#include "platform/Cp1252.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Printers.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "records/PersonRecords.h"
#include "records/RecordPhotos.h"
#include "records/RecordSheet.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "views/BulkContents.h"
#include "views/Named.h"
#include "views/RichTextBox.h"
#include "views/RichTextPrint.h"
#include "views/Twips.h"
#include "views/WindowFont.h"

#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The window's outer size, and what its title bar and borders take of it.
constexpr int kWidthTwips = 11145;
constexpr int kHeightTwips = 8160;
constexpr int kFrameWidthTwips = 120;
constexpr int kFrameHeightTwips = 405;
constexpr int kMarginTwips = 1000;

const QString kCaption = u" Record Viewer"_s;
const QString kViewing = u" Record Viewer:  Viewing "_s;
// Written bold at 14 points while the photo is awaited; each DotTIM tick appends one dot after it.
const QString kWaitingText = u"\r\n     Checking Server for Photograph.  Please stand by..."_s;

} // namespace

RecordSheetWindow::RecordSheetWindow(const RecordSheetContext& context, int type, int record, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , context_(context)
    , type_(type)
    , record_(record)
{
    setObjectName(u"RCEV"_s);
    // Closing destroys the window, so the opener keeps a QPointer and the photo steps check for
    // deletion after doEvents.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    setFont(tahoma(8));

    auto* menus = named(new QMenuBar(this), "MenuBar");
    QMenu* file = named(menus->addMenu(u"File"_s), "mnuFile");
    mnuSave = file->addAction(u"Save as Document"_s);
    file->addSeparator();
    mnuPrint = file->addAction(u"Print"_s);
    file->addSeparator();
    mnuExit = file->addAction(u"Exit"_s);
    mnuSave->setObjectName(u"mnuSave"_s);
    mnuPrint->setObjectName(u"mnuPrint"_s);
    mnuExit->setObjectName(u"mnuExit"_s);
    connect(mnuSave, &QAction::triggered, this, &RecordSheetWindow::saveAsDocument);
    connect(mnuPrint, &QAction::triggered, this, &RecordSheetWindow::print);
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);

    // The back box peeks out at the sheet's left and bottom as its border.
    auto* page = new QWidget(this);
    RTBack = named(new RichTextBox(page), "RTBack");
    RTBack->setLocked(true);
    RTBack->setFocusPolicy(Qt::NoFocus);
    RTBack->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RTB = named(new RichTextBox(page), "RTB");
    RTB->setFont(tahoma(10));
    RTB->setLocked(true);
    RTB->setAccessibleDescription(u"Record sheet"_s);

    // The client size is 11145 - 120 = 11025 twips wide and 8160 - 405 = 7755 twips high, fixed so
    // it cannot be resized.
    const int width = kWidthTwips - kFrameWidthTwips;
    const int height = kHeightTwips - kFrameHeightTwips;
    setFixedSize(px(width), px(height));
    const int menuHeight = menus->sizeHint().height();
    menus->setGeometry(0, 0, px(width), menuHeight);
    page->setGeometry(0, menuHeight, px(width), px(height) - menuHeight);
    // Traced in twips: RTB spans 240..10885 across and 120..7230 down, and RTBack spans 120..10777
    // and 112..7247, so the back box shows 120 twips to the left and 17 below.
    RTB->setGeometry(px(240), px(120), px(kWidthTwips - 500), px(kHeightTwips - 1050));
    RTBack->setGeometry(px(120), px(112), px(kWidthTwips - 500 + 12), px(kHeightTwips - 1050 + 25));
    RTB->raise();

    // Centred on the available area of the window's screen; with no screen the window keeps its
    // position.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    GetNewPicTIM.setEnabled(false);
    connect(&DotTIM, &VbTimer::fired, this, &RecordSheetWindow::dotTick);
    connect(&GetNewPicTIM, &VbTimer::fired, this, &RecordSheetWindow::photoTimedOut);
    context_.records.handOver.RecViewerOpen = true;
}

RecordSheetWindow::~RecordSheetWindow() = default;

QByteArray RecordSheetWindow::photoName() const
{
    // The photo's name as raw record bytes from field set 3, field 0, the cell SaveDataSUB2 fills
    // with the event photo name.
    return context_.records.IncidentRecs.RecordDATA.value(type_, record_, 3, 0);
}

QString RecordSheetWindow::firstName() const
{
    return cp1252::decode(context_.records.IncidentRecs.RecordDATA.value(type_, record_, 1, 1));
}

QString RecordSheetWindow::fullName() const
{
    // The content struct is used only for its name-joining rule; middle, last and suffix come from
    // field set 3, fields 7, 9 and 10.
    RecordSheetContent names;
    const RecordTable& t = context_.records.IncidentRecs.RecordDATA;
    names.cells.first = firstName();
    names.cells.middle = cp1252::decode(t.value(type_, record_, 3, 7));
    names.cells.last = cp1252::decode(t.value(type_, record_, 3, 9));
    names.cells.suffix = cp1252::decode(t.value(type_, record_, 3, 10));
    return names.fullName();
}

void RecordSheetWindow::load()
{
    // requestPhoto runs doEvents, during which the user can close and so delete this window; the
    // pointer becomes null in that case.
    const QPointer<RecordSheetWindow> self(this);
    // The photo's name comes from the server's record file: only a plain
    // file name in the work folder is fetched and shown.
    photoPath_ = PhotoFile(context_.client.shell.MasterRecFolder, photoName());
    // An empty path means the record names no photo or its name is not a plain file name; the
    // sheet is then built at once, with the status text in the photo's place.
    if (photoPath_.isEmpty()) {
        status_ = u"Photo Not Available"_s;
        showBuilt(kViewing + fullName());
        return;
    }
    requestPhoto();
    if (!self || closed_)
        return;
    RTB->setText(kWaitingText);
    // The whole waiting line is selected to make it bold at 14 points, then the caret moves to the
    // end, where dotTick appends.
    RTB->select(0, RTB->textLength());
    RTB->setSelBold(true);
    RTB->setSelFontSize(14);
    RTB->setSelStart(RTB->textLength());
    DotTIM.setEnabled(true);
    status_.clear();
}

void RecordSheetWindow::requestPhoto()
{
    const QPointer<RecordSheetWindow> self(this);
    // Pending events run before the request; the window may be closed during them, so the guard
    // follows.
    doEvents();
    if (!self || closed_)
        return;
    setCursor(Qt::WaitCursor);
    const QByteArray name = photoName();
    SendLayer& sender = context_.protocol.sender;
    // The photo is stored under this record's name whenever it comes. A
    // request the socket refused is sent once more; the wait then runs to
    // its limit either way.
    OpenRequests<QByteArray>& requested = context_.contents.flags.photoRequests;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto ticket = requested.asked(name);
        if (sender.SocSNDLogged("REQPICT" + sender.GetReqID() + name))
            break;
        // A refused send takes back its registration, so a name the server was never asked for is
        // not left waiting.
        requested.withdraw(ticket);
    }
    // Started even when both sends were refused, so photoTimedOut still builds the sheet once the
    // limit passes.
    GetNewPicTIM.setEnabled(true);
    doEvents();
}

void RecordSheetWindow::dotTick()
{
    const QPointer<RecordSheetWindow> self(this);
    RTB->setSelStart(RTB->textLength());
    RTB->setSelText(u"."_s);
    BulkContentsFlags& flags = context_.contents.flags;
    // RecPicArrived is shared through BulkContentsFlags and raised elsewhere; until it is raised,
    // each tick ends here.
    if (!flags.RecPicArrived)
        return;
    doEvents();
    if (!self || closed_)
        return;
    DotTIM.setEnabled(false);
    GetNewPicTIM.setEnabled(false);
    flags.RecPicArrived = false;
    doEvents();
    if (!self || closed_)
        return;
    // The file in the work folder, fitted to kSheetPhotoSize (289 x 273) on white; a null image
    // means it could not be read, and the status text takes its place.
    Pic1 = FittedPhoto(photoPath_, kSheetPhotoSize, Qt::white);
    if (Pic1.isNull())
        status_ = u"Error Retrieving Photo from Server"_s;
    showBuilt(kViewing + firstName());
}

void RecordSheetWindow::photoTimedOut()
{
    const QPointer<RecordSheetWindow> self(this);
    // Both timers stop first, so neither fires again during doEvents.
    DotTIM.setEnabled(false);
    GetNewPicTIM.setEnabled(false);
    doEvents();
    if (!self || closed_)
        return;
    // The record lost its photo meanwhile: the sheet still shows, without it.
    if (photoName().isEmpty()) {
        status_ = u"Photo Not Available"_s;
        showBuilt(kViewing + fullName());
        return;
    }
    // A copy from an earlier fetch is shown when one is there.
    Pic1 = FittedPhoto(photoPath_, kSheetPhotoSize, Qt::white);
    if (Pic1.isNull())
        status_ = u"Picture Not Available"_s;
    showBuilt(kViewing + fullName());
}

void RecordSheetWindow::showBuilt(const QString& caption)
{
    setWindowTitle(caption);
    Fillerup();
    // Undoes the wait cursor that requestPhoto set.
    unsetCursor();
}

void RecordSheetWindow::Fillerup()
{
    PersonRecords& records = context_.records;
    // Read against today's date, which ReadRecordSheet uses for the age beside the date of birth.
    const RecordSheetContent content =
        ReadRecordSheet(records.IncidentRecs.RecordDATA, type_, record_, records.MR.MasterREC, records.types,
                        context_.globals, context_.client.shell.CaseNumber);
    RTB->setText(QString());
    WriteRecordSheet(*RTB->document(), content, status_, Pic1);
    // A record with an involvement text also hides the receiver's transfer bar and sets it to
    // zero.
    if (!content.cells.involvement.isEmpty()) {
        TransferView& bar = context_.protocol.receiver.view();
        bar.setBarShown(false);
        bar.setBarValue(0);
    }
    RTB->setLocked(true);
    RTB->setSelStart(0);
    built_ = true;
}

void RecordSheetWindow::print()
{
    // False when the user cancels the choice; nothing is printed in that case.
    if (!context_.printers.choose(this, u"Print"_s))
        return;
    // The sheet is printed with the 1000-twip margin on every side.
    PrintRTF(*RTB, context_.printers.printer(), kMarginTwips, kMarginTwips, kMarginTwips, kMarginTwips);
}

void RecordSheetWindow::saveAsDocument()
{
    unsetCursor();
    // The program's own folder is not the user's to write in: the dialog
    // starts on the desktop, or in the home folder without one.
    const QString desktop = context_.client.shell.DeskTopPath;
    // A desktop path of "UTL" counts as none, the same as an empty one.
    const QString folder = desktop.isEmpty() || desktop == u"UTL"_s ? QDir::homePath() : desktop;
    const SaveFileRequest request{u"Save Record Sheet"_s, folder, u"RecordSheet"_s, u"rtf"_s,
                                  u"RTF Files (*.rtf)"_s};
    const std::optional<QString> path = context_.dialogs.saveFileName(this, request);
    if (!path || path->isEmpty())
        return;
    MessageBoxes& boxes = context_.client.boxes();
    // Only the last three letters are compared, ignoring case: "Sheet.RTF" passes, while
    // "Sheet.txt" gets the notice and nothing is written.
    if (path->right(3).compare(u"rtf"_s, Qt::CaseInsensitive) != 0) {
        boxes.show(u"Save"_s, u"Copies are saved as .rtf files only."_s, BoxIcon::Information);
        return;
    }
    setCursor(Qt::WaitCursor);
    // errno is cleared first so any value found after the write comes from it; a failure that set
    // none is reported as EIO.
    errno = 0;
    const bool saved = ReplaceFileWhole(*path, RTB->textRtf());
    const int number = errno != 0 ? errno : EIO;
    unsetCursor();
    if (!saved)
        boxes.show(u"Error"_s,
                   u"Save Error: #"_s + QString::number(number) + u' '
                       + QString::fromStdString(std::generic_category().message(number)),
                   BoxIcon::Critical);
}

void RecordSheetWindow::closeEvent(QCloseEvent* event)
{
    // Marks the window closed for the guards that follow doEvents, and stops both timers so no
    // tick or time limit runs after closing.
    closed_ = true;
    DotTIM.setEnabled(false);
    GetNewPicTIM.setEnabled(false);
    context_.records.handOver.RecViewerOpen = false;
    QWidget::closeEvent(event);
}

RecordSheetOpener::RecordSheetOpener(const RecordSheetContext& context) : context_(context) {}

void RecordSheetOpener::show()
{
    // Any sheet already open is closed first, so at most one exists through this opener.
    close();
    const RecordHandOver& h = context_.records.handOver;
    // The record is the one handOver names as selected, and the main window is the parent.
    window_ = new RecordSheetWindow(context_, h.SelectedRecTyp, h.SelectedRecNum, &context_.client.Main());
    window_->show();
    window_->load();
}

void RecordSheetOpener::close()
{
    if (window_)
        window_->close();
    window_ = nullptr;
}

} // namespace qev
