#include "team/TeamRoster.h"

#include "platform/MessageBox.h"
#include "platform/TypedText.h"
#include "platform/Wait.h"
#include "platform/WaitScope.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "team/MembersAssignments.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kDataProblem = u"Problem acquiring Member Data from VORN Tessivane Server!        "_s;
const QString kRosterNotSent =
    u"The team roster was saved on this station but could not be sent to the VORN Tessivane Server."_s;
const QString kRosterNotKept =
    u"Another station saved the team roster at the same time: what this station saved may be missing from the "
    u"roster on the VORN Tessivane Server. Open the team assignments, check them and save them again."_s;
// How often a save's changes go up again when the roster read back lacks them.
constexpr int kRosterRounds = 3;
// The read back waits four steps (2 s) after "UMA": a save another station
// began before this one's files were all up has then uploaded its own.
constexpr int kReadBackPhase = 7;
const QString kAssignmentsNotSent =
    u"The team roster was saved on this station. Its member list was sent to the VORN Tessivane Server, but its "_s
    u"assignments could not be sent: the server holds the new member list with the assignments it had before."_s;

QString errorSuffix(const RosterError& error)
{
    return u"    Error: #"_s + QString::number(error.number) + u' ' + error.description;
}

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

TeamRoster::TeamRoster(Client& client, ServerProtocol& protocol, const GlobalParameters& globals, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , globals_(globals)
{
    connect(&MemberUpdaterTIM, &VbTimer::fired, this, &TeamRoster::MemberUpdaterTIM_Timer);
}

TeamRoster::~TeamRoster()
{
    delete window_.data();
}

QString TeamRoster::memberDataPath() const
{
    return client_.shell.AppDataPath + u"/MemberData.dat"_s;
}

QString TeamRoster::tasgnPath() const
{
    return client_.shell.AppDataPath + u"/Tasgn.dat"_s;
}

void TeamRoster::loadError(const QString& what, const RosterError& error)
{
    client_.boxes().show(u"LOAD Error"_s, u"ERROR Loading "_s + what + u'!' + errorSuffix(error), BoxIcon::Critical);
}

void TeamRoster::saveError(const QString& what, const RosterError& error)
{
    client_.boxes().show(u"SAVE Error"_s, u"ERROR Saving "_s + what + u'!' + errorSuffix(error), BoxIcon::Critical);
}

// ---- the files -----------------------------------------------------------------

void TeamRoster::ReloadMemberData()
{
    TeamASS.path = client_.shell.AppDataPath + u'/';
    LoadMemberData();
}

void TeamRoster::reloadRoleAssignments()
{
    TeamASS.path = client_.shell.AppDataPath + u'/';
    doEvents();
    const std::optional<QByteArray> bytes = readWhole(tasgnPath());
    if (!bytes || ReadTasgn(*bytes, 13, TeamASS, &OthersOnScene))
        client_.boxes().beep();
}

bool TeamRoster::LoadMemberData()
{
    ClearMembers();
    const std::optional<QByteArray> bytes = readWhole(memberDataPath());
    if (!bytes) {
        loadError(u"DATA File"_s, RosterError::fileNotFound());
        return false;
    }
    int count = 0;
    if (const RosterError error = ReadMemberData(*bytes, TeamMembers, count)) {
        loadError(u"DATA File"_s, error);
        return false;
    }
    TeamASS.MemberCount = count;
    return true;
}

bool TeamRoster::SaveMemberData()
{
    if (ReplaceFileWhole(memberDataPath(), MemberDataBytes(TeamMembers)))
        return true;
    saveError(u"DATA File"_s, RosterError::writeFailed());
    return false;
}

bool TeamRoster::SaveTeamAssignments()
{
    if (ReplaceFileWhole(tasgnPath(), TasgnBytes(TeamASS, OthersOnScene)))
        return true;
    saveError(u"Team Assignment DATA File"_s, RosterError::writeFailed());
    return false;
}

bool TeamRoster::LoadTeamAssignments()
{
    const std::optional<QByteArray> bytes =
        TeamASS.path.isEmpty() ? std::nullopt : readWhole(TeamASS.path + u"Tasgn.dat"_s);
    const RosterError error = bytes ? ReadTasgn(*bytes, 10, TeamASS, nullptr) : RosterError::fileNotFound();
    if (!error)
        return true;
    loadError(u"Team Assignment DATA File"_s, error);
    return false;
}

// ---- the menu items ----------------------------------------------------------

bool TeamRoster::requestTeamData(const QByteArray& keyword)
{
    SendLayer& sender = protocol_.sender;
    const BoxRequest problem{u"Data Error"_s, kDataProblem, BoxIcon::Information};
    const AnswerWait result = sender.waitForAnswer(
        protocol_.state.TeamDataReceived, [&] { return sender.sendRequest(keyword); }, problem, 3000);
    if (result == AnswerWait::SendFailed)
        client_.boxes().show(problem);
    return result == AnswerWait::Answered;
}

void TeamRoster::mnuTeamAtt_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    // Both answers land in the shared roster: a second fetch the user
    // started while the first waits would mix them.
    if (liveWindow(window_) || (requesting_ && !uploading_)) {
        client_.boxes().beep();
        return;
    }
    // A save of this station is still under way: until its files are up the
    // server holds the old roster, which would be fetched over the saved one
    // and go up in its place. The user is not refused for it: the window
    // opens once the save has ended, on the roster its read back found.
    if (uploading_) {
        reopenWanted_ = true;
        return;
    }
    if (protocol_.sender.afterUpload(this, [this] { mnuTeamAtt_Click(); }))
        return;
    requesting_ = true;
    ClearMembers();
    const bool fetched = requestTeamData("REQTEAMLST") && requestTeamData("REQTEAMASS");
    requesting_ = false;
    if (fetched && !client_.hasEnded())
        showWindow();
}

void TeamRoster::mnuStamp_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    // Told, as a note is, when the request does not go out: at once, or at
    // its turn behind an upload, when editing access was withdrawn or the
    // link ended meanwhile.
    Client& client = client_;
    const auto notStamped = [&client](const QString& why) {
        client.boxes().show(u"Log Not Stamped"_s,
                            why + u" before the Stamp Log request went out. The log was not stamped with the "_s
                                  u"members and assignments."_s,
                            BoxIcon::Exclamation);
    };
    const auto refused = [notStamped] { notStamped(u"Your editing access was withdrawn"_s); };
    const auto lost = [notStamped] { notStamped(u"The connection to the VORN Tessivane Server was lost"_s); };
    if (!protocol_.sender.sendRequest("StampLog")) {
        if (protocol_.sender.lastFailure().refused)
            refused();
        else
            client_.NoConnectionNotice();
        return;
    }
    protocol_.sender.whenRefused(&client_.Main(), refused);
    protocol_.sender.whenLost(&client_.Main(), lost);
}

// ---- the window ----------------------------------------------------------------

void TeamRoster::showWindow()
{
    auto* w = new MembersAssignments(&client_.Main());
    window_ = w;
    connect(w, &MembersAssignments::ticksChanged, this, [this, w] { RefreshRoleBoxes(*w); });
    connect(w->Command1, &QPushButton::clicked, this, [this, w] { saveAndExit(*w); });
    connect(w->Command2, &QPushButton::clicked, w, &QDialog::reject);
    connect(w->Command4, &QPushButton::clicked, this, [this] {
        client_.boxes().show(u"Help"_s,
                             u"Use \"Others on Scene\" to list Chiefs, Sherriff's, Mental Health Professionals or "
                             u"others who arrive on scene. "_s,
                             BoxIcon::Information);
    });
    connect(&w->EntryFocusTIM, &VbTimer::fired, w, [w] {
        w->EntryFocusTIM.setEnabled(false);
        w->LV1->setFocus();
    });
    Form_Load(*w);
    // Saving the roster needs editing access: without it the window shows
    // what it holds and saves nothing.
    if (protocol_.editing.allowed())
        protocol_.editing.enter(w, [this, w] { return freezeWindow(*w); });
    else
        freezeWindow(*w);
    execModal(*w);
    protocol_.editing.leave(w);
    // Gone for the roster at once, but not deleted here: this may run inside
    // another wait that still holds it.
    window_.clear();
    w->deleteLater();
}

QString TeamRoster::freezeWindow(MembersAssignments& w)
{
    windowLoaded_ = false;
    w.Command1->setEnabled(false);
    // Read-only, not disabled: what was typed can still be copied.
    for (QLineEdit* box : w.Text1)
        if (box)
            box->setReadOnly(true);
    for (QComboBox* list : w.Combo)
        if (list)
            list->setEnabled(false);
    w.LV1->setEnabled(false);
    return u"The team assignments were not saved. Their window stays open so you can copy what you typed."_s;
}

void TeamRoster::unloadWindow()
{
    if (window_)
        window_->reject();
}

void TeamRoster::Form_Load(MembersAssignments& w)
{
    const bool members = LoadMemberData();
    const bool roles = LoadTeamAssignments();
    // A window without the server's files shows an empty roster: saved, it
    // would wipe the server's members and roles.
    windowLoaded_ = members && roles;
    w.Command1->setEnabled(windowLoaded_);
    if (!roles) {
        client_.boxes().beep();
        return;
    }
    if (PurgeRolelessGuests(*this)) {
        SaveMemberData();
        LoadMemberData();
        LoadTeamAssignments();
    }
    FillMemberList(w);
    const GlobalParms& g = globals_.GlobalP;
    w.setCaption(w.Label7, RoleCaption(g.PrimText));
    w.setCaption(w.Label10, RoleCaption(g.ScribeText));
    w.setCaption(w.Label14, RoleCaption(g.CoachText));
    for (size_t i = 0; i < OthersOnScene.size(); ++i)
        w.Text1[i]->setText(OthersOnScene[i]);
    for (size_t j = 0; j < kRoleBoxes; ++j)
        w.setRoleText(int(j) + 1, TeamASS.*kRoleBoxRules[j].role);
    RefreshRoleBoxes(w);
    opened_ = shownChoices(w);
    openedFiles_ = {TeamASS, OthersOnScene};
    w.EntryFocusTIM.setEnabled(true);
}

RosterChoices TeamRoster::shownChoices(const MembersAssignments& w)
{
    RosterChoices choices{w.tickedRows(), w.roleTexts(), {}};
    for (size_t i = 0; i < choices.others.size(); ++i)
        choices.others[i] = w.Text1[i]->text();
    return choices;
}

void TeamRoster::FillMemberList(MembersAssignments& w)
{
    QList<std::pair<QString, bool>> rows;
    const int count = std::clamp(int(TeamASS.MemberCount), 0, kMaxTeamMembers);
    for (int n = 1; n <= count; ++n) {
        const TeamMember& m = TeamMembers[size_t(n)];
        if (!IsGuestName(m.Name))
            rows.append({m.Name, m.OnScene});
    }
    w.fillMembers(rows);
}

void TeamRoster::RefreshRoleBoxes(MembersAssignments& w)
{
    const std::array<RoleBoxContent, kRoleBoxes> boxes = qev::RefreshRoleBoxes(*this, w.tickedRows(), w.roleTexts());
    for (size_t j = 0; j < kRoleBoxes; ++j)
        w.setRoleBox(int(j) + 1, boxes[j].items, boxes[j].text);
}

void TeamRoster::saveAndExit(MembersAssignments& w)
{
    if (!windowLoaded_ || requesting_)
        return;
    // What cannot reach the server as typed is named, and the window keeps it.
    const RosterChoices typed = shownChoices(w);
    QStringList texts(typed.boxes.begin(), typed.boxes.end());
    texts.append(QStringList(typed.others.begin(), typed.others.end()));
    if (!sendableText(client_.boxes(), texts.join(u'\t')))
        return;
    // Another station may have saved the roster since this window read it,
    // and the server tells no one: the save starts from the server's files
    // as they are now. The window stays open while they come; what it shows
    // once they are here is what the user saves.
    const WaitGuard window(&w, WaitGuard::Hiding);
    w.Command1->setEnabled(false);
    requesting_ = true;
    const bool fetched = requestTeamData("REQTEAMLST") && requestTeamData("REQTEAMASS");
    requesting_ = false;
    // Closed, frozen by a drop of the access, or the way out meanwhile:
    // nothing is saved.
    if (window.closed() || client_.hasEnded() || !windowLoaded_)
        return;
    if (!fetched || !serverFilesRead()) {
        // Saved onto what the station held, the roster would undo what
        // another station saved: the user can try again or cancel.
        w.Command1->setEnabled(true);
        return;
    }
    const std::array<QString, kRoleBoxes> labels = RoleLabels(globals_.GlobalP);
    savedOpened_ = opened_;
    savedOpenedFiles_ = openedFiles_;
    savedChoices_ = shownChoices(w);
    const QStringList both = SettleBothChanged(*this, savedOpenedFiles_, savedOpened_, savedChoices_, labels, false);
    bothChanged_.clear();
    toldReplaced_ = both;
    SaveRoster(*this, OwnChangesOnto(*this, savedOpened_, savedChoices_), labels);
    keepWritten();
    SaveMemberData();
    SaveTeamAssignments();
    rounds_ = 1;
    startUpload();
    w.accept();
    if (!both.isEmpty())
        client_.boxes().show(u"Team Roster Changed"_s,
                             u"Another station changed these team assignments since this window opened: "_s +
                                 both.join(u", "_s) +
                                 u". This station's choice replaced theirs: check the team assignments."_s,
                             BoxIcon::Exclamation);
}

void TeamRoster::keepWritten()
{
    // A changed box stands for the value it was saved as (a typed name as the
    // guest it made): written onto the files again it makes no second guest.
    for (size_t j = 0; j < kRoleBoxes; ++j)
        if (savedChoices_.boxes[j] != savedOpened_.boxes[j])
            savedChoices_.boxes[j] = TeamASS.*kRoleBoxRules[j].role;
    for (size_t i = 0; i < OthersOnScene.size(); ++i)
        if (savedChoices_.others[i] != savedOpened_.others[i])
            savedChoices_.others[i] = OthersOnScene[i];
    writtenMembers_ = MemberDataBytes(TeamMembers);
    writtenTasgn_ = TasgnBytes(TeamASS, OthersOnScene);
}

TeamRoster::SaveRead TeamRoster::readServerFilesForSave()
{
    MemberUpdaterTIM.setEnabled(false);
    requesting_ = true;
    const bool fetched = requestTeamData("REQTEAMLST") && requestTeamData("REQTEAMASS");
    requesting_ = false;
    // The way out or a drop of the access ended the upload meanwhile.
    if (!uploading_ || client_.hasEnded())
        return SaveRead::Gone;
    return fetched && serverFilesRead() ? SaveRead::Read : SaveRead::Failed;
}

void TeamRoster::readBack()
{
    // Two stations' saves within one upload's time both start from the
    // files as they were: the later replaces the earlier's changes. The
    // files are read back, and this save's changes go up again onto them
    // when they are missing.
    switch (readServerFilesForSave()) {
    case SaveRead::Gone:
        return;
    case SaveRead::Failed:
        endSave(kRosterNotKept, false);
        return;
    case SaveRead::Read:
        break;
    }
    // The files as this save wrote them: no other save came in between.
    if (MemberDataBytes(TeamMembers) == writtenMembers_ && TasgnBytes(TeamASS, OthersOnScene) == writtenTasgn_) {
        endSave({}, true);
        return;
    }
    const std::array<QString, kRoleBoxes> labels = RoleLabels(globals_.GlobalP);
    // A box the other station set too since the window opened keeps theirs
    // now: setting it again would undo their save, whose read back would
    // set theirs again.
    bothChanged_ += SettleBothChanged(*this, savedOpenedFiles_, savedOpened_, savedChoices_, labels, true);
    bothChanged_.removeDuplicates();
    // Another save's files around these changes are that save's business:
    // only a change of this one that is missing goes up again.
    if (OwnChangesHeld(*this, savedOpened_, savedChoices_)) {
        if (!bothChanged_.isEmpty())
            client_.boxes().show(u"Team Roster Changed"_s,
                                 u"Another station saved these team assignments at the same time: "_s +
                                     bothChanged_.join(u", "_s) +
                                     u". The server keeps theirs in place of this station's: check the team "
                                     u"assignments."_s,
                                 BoxIcon::Exclamation);
        endSave({}, true);
        return;
    }
    if (rounds_ >= kRosterRounds || !protocol_.editing.allowed()) {
        endSave(kRosterNotKept, false);
        return;
    }
    ++rounds_;
    writeOntoServers(labels);
    MemberUpdaterTIM.setEnabled(true);
}

void TeamRoster::writeOntoServers(const std::array<QString, kRoleBoxes>& labels)
{
    SaveRoster(*this, OwnChangesOnto(*this, savedOpened_, savedChoices_), labels);
    keepWritten();
    SaveMemberData();
    SaveTeamAssignments();
    uploadFailed_ = false;
    membersGone_ = false;
    assignmentsGone_ = false;
    stepsWaited_ = false;
    MemberUpdatePhase = 0;
}

void TeamRoster::readAgainBeforeWriting()
{
    // This save's files waited behind another upload: another station may
    // have saved the roster meanwhile, and files built from the earlier read
    // would carry its old values over that save. The files are read again
    // now, at the moment of writing, and this save's changes go onto them.
    switch (readServerFilesForSave()) {
    case SaveRead::Gone:
        return;
    case SaveRead::Failed:
        endSave(notSentText(), false);
        return;
    case SaveRead::Read:
        break;
    }
    // Another upload took the link while the files came: they are read
    // again once it is free.
    if (protocol_.upload.busy() || protocol_.state.BigXfer) {
        MemberUpdaterTIM.setEnabled(true);
        return;
    }
    const std::array<QString, kRoleBoxes> labels = RoleLabels(globals_.GlobalP);
    // A box the other station set too since the window opened keeps this
    // user's choice, as it would had their save come before this one's
    // "Save and Exit"; the user is told, once per box.
    QStringList replaced;
    for (const QString& label :
         SettleBothChanged(*this, savedOpenedFiles_, savedOpened_, savedChoices_, labels, false))
        if (!toldReplaced_.contains(label))
            replaced << label;
    toldReplaced_ += replaced;
    writeOntoServers(labels);
    // The member list goes at once: nothing else comes between this read and
    // the write.
    uploadStep();
    if (uploading_)
        MemberUpdaterTIM.setEnabled(true);
    if (!replaced.isEmpty())
        client_.boxes().show(u"Team Roster Changed"_s,
                             u"Another station changed these team assignments while this station's save waited to "
                             u"be sent: "_s +
                                 replaced.join(u", "_s) +
                                 u". This station's choice replaced theirs: check the team assignments."_s,
                             BoxIcon::Exclamation);
}

void TeamRoster::endSave(const QString& problem, bool serversRosterRead)
{
    uploading_ = false;
    MemberUpdaterTIM.setEnabled(false);
    protocol_.editing.leave(&MemberUpdaterTIM);
    if (!problem.isEmpty())
        client_.boxes().show(u"SAVE Error"_s, problem, BoxIcon::Critical);
    if (!std::exchange(reopenWanted_, false) || client_.hasEnded())
        return;
    // The user asked for the window while the save ran. The read back has
    // just loaded the roster as the server holds it: the window opens on
    // that; otherwise it asks the server now.
    QTimer::singleShot(0, this, [this, serversRosterRead] {
        if (serversRosterRead && !uploading_ && !requesting_ && !liveWindow(window_) && !client_.hasEnded()
            && client_.shell.AccessLevel >= 2 && client_.StatCheck() && !protocol_.upload.busy())
            showWindow();
        else
            mnuTeamAtt_Click();
    });
}

bool TeamRoster::serverFilesRead()
{
    // The member list that came was loaded as it arrived, and its failure
    // shown then; here it is only checked.
    const std::optional<QByteArray> members = readWhole(memberDataPath());
    const auto check = std::make_unique<TeamMemberTable>();
    int count = 0;
    if (!members || ReadMemberData(*members, *check, count))
        return false;
    return LoadTeamAssignments();
}

// ---- the upload ----------------------------------------------------------------

void TeamRoster::startUpload()
{
    uploading_ = true;
    stepsWaited_ = false;
    uploadFailed_ = false;
    membersGone_ = false;
    assignmentsGone_ = false;
    MemberUpdatePhase = 0;
    MemberUpdaterTIM.setEnabled(true);
    // The files go up one step at a time: a drop of the access between two
    // steps ends the rest.
    protocol_.editing.enter(&MemberUpdaterTIM, [this] {
        MemberUpdaterTIM.setEnabled(false);
        // Once the assignments are on their way only the read back is left.
        const bool unsent = uploading_ && !assignmentsGone_;
        uploading_ = false;
        reopenWanted_ = false;
        return unsent ? notSentText() : QString();
    });
}

QString TeamRoster::notSentText() const
{
    return membersGone_ && !assignmentsGone_ ? kAssignmentsNotSent : kRosterNotSent;
}

void TeamRoster::finishUpload()
{
    if (!uploading_)
        return;
    reopenWanted_ = false;
    MemberUpdaterTIM.setEnabled(false);
    // A step or another upload that is sending now runs in a wait further
    // down: this runs inside that wait and cannot let it end first.
    if (!stepSending_ && !protocol_.upload.busy() && !protocol_.state.BigXfer) {
        while (uploading_ && MemberUpdatePhase < 3)
            uploadStep();
    }
    // Its files have gone: no read back on the way out.
    if (MemberUpdatePhase >= 3)
        uploading_ = false;
    if (uploading_ || uploadFailed_)
        client_.boxes().show(u"SAVE Error"_s, notSentText(), BoxIcon::Critical);
    uploading_ = false;
    reopenWanted_ = false;
    protocol_.editing.leave(&MemberUpdaterTIM);
}

void TeamRoster::MemberUpdaterTIM_Timer()
{
    if (client_.hasEnded()) {
        MemberUpdaterTIM.setEnabled(false);
        return;
    }
    // Another file still has the link (this sequence's previous step, the
    // attachment list, a record file or a framed upload): this step waits
    // for the next tick rather than mix its pieces into that upload or be
    // refused and lost.
    if (protocol_.upload.busy() || protocol_.state.BigXfer) {
        if (MemberUpdatePhase < 3)
            stepsWaited_ = true;
        return;
    }
    if (stepsWaited_ && MemberUpdatePhase < 3) {
        readAgainBeforeWriting();
        return;
    }
    uploadStep();
}

void TeamRoster::uploadStep()
{
    stepSending_ = true;
    const auto send = [this](const QString& path, const QByteArray& type, bool& gone) {
        // Once handed over the file goes whole, whatever arrives while it
        // does (the access withdrawn, say); refused or not handed over, it
        // is not on the server.
        gone = true;
        const UploadResult sent = protocol_.upload.SendFile(path, type);
        if (sent != UploadResult::Sent) {
            uploadFailed_ = true;
            gone = false;
        }
    };
    switch (MemberUpdatePhase) {
    case 0:
        MemberUpdatePhase = 1;
        send(memberDataPath(), "UML", membersGone_);
        break;
    case 1:
        MemberUpdatePhase = 2;
        SaveTeamAssignments();
        break;
    case 2:
        MemberUpdatePhase = 3;
        send(tasgnPath(), "UMA", assignmentsGone_);
        // Not sent whole: read back, it would only show that.
        if (uploadFailed_) {
            MemberUpdaterTIM.setEnabled(false);
            uploading_ = false;
        }
        break;
    case kReadBackPhase:
        stepSending_ = false;
        readBack();
        return;
    default:
        ++MemberUpdatePhase;
        break;
    }
    stepSending_ = false;
    if (uploading_)
        return;
    // A file refused at its step (the access withdrawn as it went) or cut
    // off: the user learns which of the roster's files the server holds.
    const QString problem = std::exchange(uploadFailed_, false) ? notSentText() : QString();
    endSave(problem, false);
}

} // namespace qev
