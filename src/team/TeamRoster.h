#pragma once

#include "platform/VbTimer.h"
#include "team/MembersAssignments.h"
#include "team/RosterData.h"
#include "team/RosterEditing.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace qev {

class Client;
class GlobalParameters;
class ServerProtocol;

// The event's team roster and role assignments: the members and the role
// holder read from MemberData.dat and Tasgn.dat as the server sends them,
// the two menu items (fetch and edit; stamp the Main Log), the attendance
// window, and the upload of both files after a save.
//
// The server tells no station when another saved the roster, so "Save and
// Exit" reads both files from the server again and writes only what its user
// changed in the window onto them.
//
// The upload runs in three steps of MemberUpdaterTIM, 500 ms apart: the
// member file ("UML"), Tasgn.dat written again, then Tasgn.dat ("UMA"); a
// fourth reads both back. A step waits while another upload still has the
// socket, so two files never interleave on the link and none is refused for
// it; a save whose steps waited reads the server's files again and writes
// its changes onto them before its member list goes. Until the save has
// ended the server may still hold the old roster: the menu opens the window
// once it has (on what the read back found), never over the saved files, and
// the way out sends the steps left.
class TeamRoster : public QObject, public RosterTables {
    Q_OBJECT
public:
    TeamRoster(Client& client, ServerProtocol& protocol, const GlobalParameters& globals, QObject* parent = nullptr);
    ~TeamRoster() override;

    // The next step of the upload: 0, 1 or 2.
    int MemberUpdatePhase = 0;
    VbTimer MemberUpdaterTIM{500};

    QString memberDataPath() const;
    QString tasgnPath() const;

    // The dispatcher stored the member list (or kept the older file): load it.
    void ReloadMemberData();
    // The dispatcher stored Tasgn.dat: its 13 items into the role holder and
    // the lines of others on scene. A file error beeps.
    void reloadRoleAssignments();

    // MemberData.dat into the roster; a failure shows the "LOAD Error" box
    // and keeps the member count, and gives false.
    bool LoadMemberData();
    // Both files from the roster; failures show the "SAVE Error" boxes.
    bool SaveMemberData();
    bool SaveTeamAssignments();
    // Tasgn.dat's ten roles into the role holder; false (after its box) when
    // it cannot be read.
    bool LoadTeamAssignments();

    // The menu items.
    void mnuTeamAtt_Click();
    void mnuStamp_Click();

    // Starts the upload of both files from its first step.
    void startUpload();
    // A save's upload has steps left to send.
    bool uploading() const { return uploading_; }
    // The way out: sends the steps left at once, or, when the link cannot
    // take them now, says that the saved roster did not reach the server.
    void finishUpload();

    // The window while it is open (null otherwise), and its close for the way out.
    MembersAssignments* window() const { return window_; }
    void unloadWindow();

private:
    bool requestTeamData(const QByteArray& keyword);
    void showWindow();
    void Form_Load(MembersAssignments& w);
    void FillMemberList(MembersAssignments& w);
    void RefreshRoleBoxes(MembersAssignments& w);
    void saveAndExit(MembersAssignments& w);
    // What the window shows: the ticked rows, the role boxes, the lines of
    // others on scene.
    static RosterChoices shownChoices(const MembersAssignments& w);
    // The server's files were read whole into the roster (a failure has
    // shown its box).
    bool serverFilesRead();
    // Editing access withdrawn: nothing more can be saved from the window.
    QString freezeWindow(MembersAssignments& w);
    void MemberUpdaterTIM_Timer();
    void uploadStep();
    // Both roster files read from the server while a save runs: Read, or
    // Failed (the user is to be told), or Gone (the save ended meanwhile:
    // the way out, a drop of the access).
    enum class SaveRead { Read, Failed, Gone };
    SaveRead readServerFilesForSave();
    // After "UMA": the server's files read back hold this save's changes,
    // or they go up again, or the user is told.
    void readBack();
    // A save whose steps waited behind another upload reads the server's
    // files again and sends its member list at once.
    void readAgainBeforeWriting();
    // This save's changes onto the roster as the server's files were read
    // last, into both files, its upload from its first step.
    void writeOntoServers(const std::array<QString, kRoleBoxes>& labels);
    // The save has ended (told `problem` when not empty); with
    // `serversRosterRead` its read back has just loaded the server's roster.
    // A window the user asked for meanwhile opens now.
    void endSave(const QString& problem, bool serversRosterRead);
    // The save's changed boxes as written, and the files' bytes.
    void keepWritten();
    void loadError(const QString& what, const RosterError& error);
    void saveError(const QString& what, const RosterError& error);

    Client& client_;
    ServerProtocol& protocol_;
    const GlobalParameters& globals_;
    QPointer<MembersAssignments> window_;
    bool requesting_ = false;
    // From a save until its last upload step has gone; a step is sending.
    bool uploading_ = false;
    bool stepSending_ = false;
    // A step of this upload was not sent whole.
    bool uploadFailed_ = false;
    // The save's member list and assignments are on the server, or on their
    // way there whole (handed over, nothing can stop them).
    bool membersGone_ = false;
    bool assignmentsGone_ = false;
    // What the user is told when the save's files did not all go.
    QString notSentText() const;
    // The open window read both files: only then can it save over them.
    bool windowLoaded_ = false;
    // What the open window showed once it had loaded: a save writes only
    // what the user changed since onto the server's files as they are then.
    RosterChoices opened_;
    RosterValues openedFiles_;
    // The window as it opened and as it was saved, for the read back, and
    // how often this save's files went up.
    RosterChoices savedOpened_;
    RosterValues savedOpenedFiles_;
    RosterChoices savedChoices_;
    int rounds_ = 0;
    QByteArray writtenMembers_;
    QByteArray writtenTasgn_;
    // What another station's save at the same time kept of its own, and the
    // boxes whose change by another station this save was told to replace.
    QStringList bothChanged_;
    QStringList toldReplaced_;
    // A step of this save's upload waited for the link since the server's
    // files were read last.
    bool stepsWaited_ = false;
    // The user asked for the window while this save ran.
    bool reopenWanted_ = false;
};

} // namespace qev
