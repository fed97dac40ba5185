#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qev {

class Client;
class ProcessControl;
class ServerLink;

// The situation board: its viewer is an outside program in the sub-folder
// "Marquent" of the program folder. The "Situation Board" button starts it
// with the server's address ("S" + address, one argument) unless it already
// runs under this user; the board's data the server sends is stored in
// SB.dat by the received-file writers and read only by the viewer.
class SituationBoard : public QObject {
    Q_OBJECT
public:
    // Starts a program detached, in `workingFolder`; true when it started.
    using Starter =
        std::function<bool(const QString& program, const QStringList& arguments, const QString& workingFolder)>;

    SituationBoard(Client& client, ServerLink& link, QObject* parent = nullptr);
    ~SituationBoard() override;

    // The viewer's program file: programFolder/Marquent/viewerName. Tests
    // start a stand-in under a name of their own.
    QString programFolder;
    QString viewerName = QStringLiteral("Marquent");
    QString viewerPath() const;

    // Replaces the process list (null puts the system's back) and the starter.
    void setProcessControl(ProcessControl* processes) { processes_ = processes; }
    Starter startProgram;

    void SitBrd_Button_Click();

private:
    ProcessControl& processes();

    Client& client_;
    ServerLink& link_;
    ProcessControl* processes_ = nullptr;
    std::unique_ptr<ProcessControl> systemProcesses_;
};

} // namespace qev
