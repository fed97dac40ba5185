#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QCheckBox;

namespace qev {

class Client;
class ProcessControl;

// The "Listen to Live Stream" box: ticking it starts the outside stream
// player, unticking it ends every copy of it by its exact program name
// (this user's only). The box's value changed from code runs the same
// handling as a click.
class LiveStreamSwitch : public QObject {
    Q_OBJECT
public:
    LiveStreamSwitch(Client& client, QCheckBox& Check4, QObject* parent = nullptr);
    ~LiveStreamSwitch() override;

    // The stream player's program file; tests name a stand-in of their own.
    QString programName = QStringLiteral("Fennlow");

    // Replaces the process list seam (tests); null puts the system's back.
    void setProcessControl(ProcessControl* processes) { processes_ = processes; }

    void Check4_Click();
    // Ends every running copy of the stream player.
    void endPlayer();

private:
    // Starts the player; false with the error's number and text when it cannot.
    bool startPlayer(int& errorNumber, QString& errorText);
    ProcessControl& processes();

    Client& client_;
    QCheckBox& Check4_;
    bool guard_ = false;
    ProcessControl* processes_ = nullptr;
    std::unique_ptr<ProcessControl> systemProcesses_;
};

} // namespace qev
