/*
 * Drives the live-stream check box. Every toggled signal, from a click or from code, runs
 * Check4_Click. At access level 2 or higher, ticking the box starts the outside player detached
 * and unticking it kills the player by program name through a ProcessControl. A start that fails
 * shows a message and unticks the box. guard_ stops that untick from being handled as a real
 * click. processes() uses the injected control when one is set, and otherwise builds the system
 * one on first use and keeps it.
 */
#include "audio/LiveStreamSwitch.h"

#include "audio/OutsidePrograms.h"
#include "platform/MessageBox.h"
#include "shell/Client.h"
#include "shell/ProcessControl.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kOnStyle = u"QCheckBox { background-color: rgb(0, 255, 0); }"_s;

} // namespace

LiveStreamSwitch::LiveStreamSwitch(Client& client, QCheckBox& Check4, QObject* parent)
    : QObject(parent)
    , client_(client)
    , Check4_(Check4)
{
    // toggled fires for setChecked from code too, so both paths reach Check4_Click.
    connect(&Check4_, &QCheckBox::toggled, this, &LiveStreamSwitch::Check4_Click);
}

LiveStreamSwitch::~LiveStreamSwitch() = default;

ProcessControl& LiveStreamSwitch::processes()
{
    // An injected control takes precedence. The system control is built only once and kept until
    // destruction.
    if (processes_)
        return *processes_;
    if (!systemProcesses_)
        systemProcesses_ = std::make_unique<ProcFsProcessControl>(client_.boxes());
    return *systemProcesses_;
}

void LiveStreamSwitch::Check4_Click()
{
    // guard_ is set just before the failure path calls setChecked(false). The toggled signal that
    // call raises arrives here with the box unchecked, so it returns without running endPlayer.
    if (guard_) {
        guard_ = false;
        if (!Check4_.isChecked())
            return;
    }
    // Below level 2 the box still changes, but nothing is started, ended or restyled.
    if (client_.shell.AccessLevel < 2)
        return;
    int errorNumber = 0;
    QString errorText;
    bool ok = true;
    if (Check4_.isChecked()) {
        Check4_.setStyleSheet(kOnStyle);
        ok = startPlayer(errorNumber, errorText);
    } else {
        endPlayer();
        Check4_.setStyleSheet(QString());
    }
    // Only the start path can fail, so unticking never shows the message.
    if (ok)
        return;
    client_.boxes().show(u"Stream Receiver Failed"_s,
                         u"Failed to Start Streaming Receiver!\r\nError# "_s + QString::number(errorNumber) + u" - "_s +
                             errorText,
                         BoxIcon::Exclamation);
    // The box is unticked only if it is still ticked after the message box closes.
    if (Check4_.isChecked()) {
        guard_ = true;
        Check4_.setStyleSheet(QString());
        Check4_.setChecked(false);
    }
}

void LiveStreamSwitch::endPlayer()
{
    processes().KillProcessByName(programName + u".exe"_s, true);
}

bool LiveStreamSwitch::startPlayer(int& errorNumber, QString& errorText)
{
    // An empty result means the program is neither beside the client nor on PATH. That gives error
    // 53 and nothing is started.
    const QString program = findOutsideProgram(programName);
    if (program.isEmpty()) {
        errorNumber = 53;
        errorText = u"File not found"_s;
        return false;
    }
    // The player's own argument: the client's folder, as it always had it.
    if (!QProcess::startDetached(program, {u"/e,"_s, clientFolder()})) {
        // startDetached gives no reason for failing, so every failure is reported as error 5.
        errorNumber = 5;
        errorText = u"Invalid procedure call or argument"_s;
        return false;
    }
    return true;
}

} // namespace qev

#include "moc_LiveStreamSwitch.cpp"
