#pragma once

#include "team/RosterData.h"

#include <QString>
#include <QStringList>

#include <array>

namespace qev {

struct GlobalParms;

// The attendance window's ten role boxes, in the order of its boxes Combo1 to
// Combo10 (index 0 to 9), which is also the order in which saving applies
// them: primary, scribe, coach, intel 1 to 3, team leader, IC, TAC leader,
// server operator.
inline constexpr int kRoleBoxes = 10;

struct RoleBoxRule {
    QString clsTEAM::*role;
    bool isOperator; // the box names the server operator
    bool noGuest;    // a free name stays a role value and makes no guest (IC, TAC leader)
};

inline constexpr std::array<RoleBoxRule, kRoleBoxes> kRoleBoxRules = {{
    {&clsTEAM::Primary, false, false},
    {&clsTEAM::Scribe, false, false},
    {&clsTEAM::Coach, false, false},
    {&clsTEAM::Intel1, false, false},
    {&clsTEAM::Intel2, false, false},
    {&clsTEAM::Intel3, false, false},
    {&clsTEAM::Leader, false, false},
    {&clsTEAM::IC, false, true},
    {&clsTEAM::TACLeader, false, true},
    {&clsTEAM::Operator, true, false},
}};

// The label each box's role writes into its holder's slot, with the event's
// own labels of the primary, scribe and coach roles.
std::array<QString, kRoleBoxes> RoleLabels(const GlobalParms& globals);

// The caption over the primary, scribe or coach box: "Select who will be "
// + the label in upper case, or "Select " + it for a label of 8 or more
// characters.
QString RoleCaption(const QString& label);

// The text every role value holds when no one is chosen.
inline QString NoneSelected()
{
    return QStringLiteral("(none selected)");
}

bool IsGuestName(const QString& name);

// Clears every guest slot that holds none of the ten roles; true when one was.
bool PurgeRolelessGuests(RosterTables& roster);

// Makes a guest of a name typed into a role box when it names no one on the
// roster (ignoring case): the first free slot that was not an IC or TAC
// leader's gets the name, commas turned into blanks, + " (Guest)". `text`
// takes the cleaned name too. False when nothing was added.
bool AddGuest(RosterTables& roster, QString& text);

// Applies a role to the slot it names (a member ignoring case, a guest
// exactly), first making a guest of a new name unless `noGuest`. `text` ends
// as the guest's roster name when one was made. Returns whether `text` names
// a guest.
bool AssignRole(RosterTables& roster, QString& text, const QString& label, bool isOperator, bool noGuest);

// What the user set in the window, in the boxes' order.
struct RosterChoices {
    QStringList tickedRows;                 // the ticked member names, in the list's order
    std::array<QString, kRoleBoxes> boxes;  // the role boxes' texts
    std::array<QString, 3> others;          // the lines of others on scene
};

// "Save and Exit" up to the files: every slot's flags and label cleared, the
// ticked members on scene, the lines of others on scene taken, every role
// applied in box order, and the guests that hold no role cleared. Typed free
// texts are kept to what the files can hold (RosterItemText); a box text that
// names a slot exactly stays as it is.
void SaveRoster(RosterTables& roster, RosterChoices choices, const std::array<QString, kRoleBoxes>& labels);

// What the user changed in the window since it opened (`opened` to `now`),
// written onto the roster as the server holds it now (`latest`): a member
// whose tick the user turned takes the user's tick, every other member keeps
// the server's; a role box or a line of others on scene whose text the user
// changed takes the user's text, every other keeps the server's value. The
// result is what "Save and Exit" then saves onto `latest`.
RosterChoices OwnChangesOnto(const RosterTables& latest, const RosterChoices& opened, const RosterChoices& now);

// The role values and lines of others on scene as the server's files held
// them when the window opened.
struct RosterValues {
    clsTEAM team;
    std::array<QString, 3> others;
};

// Where the server's value changed since the window opened (`openedFiles`
// to `latest`) and this user changed the box too (`opened` to `now`), to a
// value other than the server's now: a name the user typed into a line of
// others on scene that was empty goes to a line empty at the server and in
// the window instead; the captions of the other boxes so changed twice (the
// role's label, "Others on Scene") are returned. There `now` keeps the
// user's value, or with `keepServers` takes the server's.
QStringList SettleBothChanged(const RosterTables& latest, const RosterValues& openedFiles, const RosterChoices& opened,
                              RosterChoices& now, const std::array<QString, kRoleBoxes>& labels, bool keepServers);

// Every change of `opened` to `now` shows in `latest`: a tick the user
// turned, a role box or a line of others on scene the user changed (`now`
// holding the values as they were saved).
bool OwnChangesHeld(const RosterTables& latest, const RosterChoices& opened, const RosterChoices& now);

// One role box after a refresh: its list (the ticked members) and its text.
struct RoleBoxContent {
    QStringList items;
    QString text;
};

// Refills the role boxes from the ticked rows: a box keeps its text
// `kept[j]` while it names a ticked member or names no slot at all (no one
// chosen, a free name, a name typed for a new guest); a box whose stored
// holder is a guest shows that guest again (all but IC and TAC leader).
std::array<RoleBoxContent, kRoleBoxes> RefreshRoleBoxes(const RosterTables& roster, const QStringList& tickedRows,
                                                        const std::array<QString, kRoleBoxes>& kept);

} // namespace qev
