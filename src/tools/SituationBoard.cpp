/*
 * Starts the outside situation-board viewer from its button. It checks the access level, whether a
 * process of the viewer's name already runs, and whether the status bar's fourth panel says
 * "Access Denied". It then logs a board request with a fresh request id and starts the viewer
 * detached, with a wait cursor meanwhile. Both the process list and the starter can be replaced.
 */
#include "tools/SituationBoard.h"

#include "shell/Client.h"
#include "shell/DebugLog.h"
#include "shell/DebugLogLines.h"
#include "shell/MainWindow.h"
#include "shell/ProcessControl.h"
#include "shell/ServerLink.h"
#include "shell/StatusPanels.h"

#include <QCoreApplication>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace qev {

SituationBoard::SituationBoard(Client& client, ServerLink& link, QObject* parent)
    : QObject(parent)
    , programFolder(QCoreApplication::applicationDirPath())
    , startProgram([](const QString& program, const QStringList& arguments, const QString& workingFolder) {
        // The default starter: the viewer runs on its own, and its success is returned but not
        // acted on by the caller.
        return QProcess::startDetached(program, arguments, workingFolder);
    })
    , client_(client)
    , link_(link)
{
}

SituationBoard::~SituationBoard() = default;

QString SituationBoard::viewerPath() const
{
    return programFolder + u"/Marquent/"_s + viewerName;
}

ProcessControl& SituationBoard::processes()
{
    // A list set through setProcessControl takes precedence; otherwise the system's list is made
    // once, on first use, and kept.
    if (processes_)
        return *processes_;
    if (!systemProcesses_)
        systemProcesses_ = std::make_unique<ProcFsProcessControl>(client_.boxes());
    return *systemProcesses_;
}

void SituationBoard::SitBrd_Button_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    // Matched by name with ".exe" appended, so the default viewer name is looked for as
    // "Marquent.exe".
    if (processes().IsProcessRunning(viewerName + u".exe"_s))
        return;
    // Panel 3 is the status bar's fourth panel.
    if (client_.Main().StBar1->panelText(3) == u"Access Denied"_s)
        return;
    client_.Main().setCursor(Qt::WaitCursor);
    // The request is only logged: the viewer fetches the board itself. Its id
    // is used up all the same.
    logOrBeep(client_.debugLog, client_.boxes(), SendLine("REQSBD" + link_.GetReqID()));
    if (startProgram)
        startProgram(viewerPath(), {u"S"_s + client_.shell.ServerIP}, u"/"_s);
    // Restored whether or not the start succeeded.
    client_.Main().unsetCursor();
}

} // namespace qev
