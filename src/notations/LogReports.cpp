/*
 * Opens the Main Log's two report windows from the menu and fills each with a ReportContext built
 * from the client, the global parameters and the shared printers and dialogs. The hot key report
 * is modeless; it is kept in hotKeyReport_ and reused while it lives. The notation report runs
 * modally on the stack.
 */
#include "notations/LogReports.h"

#include "notations/HKReportFRM.h"
#include "notations/HotKeys.h"
#include "notations/LogLinks.h"
#include "notations/NoteRepGenFORM.h"
#include "platform/WaitScope.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QGuiApplication>
#include <QScreen>

namespace qev {

namespace {

void centre(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        // Centres the frame, title bar included, within the part of the screen left free of task
        // bars; with no primary screen the window stays where it is.
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

LogReports::LogReports(Client& client, MainViews& views, GlobalParameters& globals, HotKeyTable& hotKeys,
                       LogLinks& links, Printers& printers, FileDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , client_(client)
    , views_(views)
    , globals_(globals)
    , hotKeys_(hotKeys)
    , links_(links)
    , printers_(printers)
    , dialogs_(dialogs)
{
}

LogReports::~LogReports()
{
    // The hot key report calls back into the links, which go with this.
    delete hotKeyReport_.data();
}

ReportContext LogReports::context() const
{
    const ShellState& s = client_.shell;
    return {client_.boxes(), printers_, dialogs_, globals_.GlobalP.AgencyText, globals_.GlobalP.TeamText,
            s.CaseNumber, s.DeskTopPath};
}

void LogReports::mnuHKG_Click()
{
    if (liveWindow(hotKeyReport_)) {
        hotKeyReport_->show();
        hotKeyReport_->raise();
        hotKeyReport_->activateWindow();
        return;
    }
    QStringList names;
    for (int i = 1; i <= HKReportFRM::kKeys; ++i)
        names.append(hotKeys_[i].Name);
    // The report's double clicks go to the links, which play the notation's recording.
    const auto playNotation = [this](const QString& header, const QObject* report) {
        links_.HKNoteAudioCheck(header, report);
    };
    auto* window = new HKReportFRM(context(), names, playNotation, &client_.Main());
    // Closing deletes the window; the names are copied when it is created, so a reused window
    // keeps showing the names it was built with.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlag(Qt::Window);
    hotKeyReport_ = window;
    // Centred after the constructor has sized the window, and loaded only once it is shown.
    centre(*window);
    window->show();
    window->load(*views_.centre.RTB1);
}

void LogReports::mnuNe_Click()
{
    // While notationReport_ is set, a second request is ignored rather than opening another modal
    // report inside the first.
    if (notationReport_)
        return;
    NoteRepGenFORM window(context(), &client_.Main());
    notationReport_ = &window;
    window.load(*views_.centre.RTB1);
    centre(window);
    execModal(window);
}

} // namespace qev
