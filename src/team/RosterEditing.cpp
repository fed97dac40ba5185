/*
 * Holds the roster rules behind the attendance window. They turn the window's choices into slot
 * flags, slot labels and role values, make and clear guest slots, and merge this station's edits
 * with what another station saved meanwhile. SaveRoster is the core. OwnChangesOnto builds its
 * input from the opened, current and latest states. SettleBothChanged runs SaveRoster on a copy to
 * find clashes, and OwnChangesHeld checks a read back. A guest lives only while it holds a role:
 * AssignRole creates it through AddGuest, and clearRolelessGuests frees it.
 */
#include "team/RosterEditing.h"

#include "shell/GlobalParams.h"
#include "shell/TextHelpers.h"

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kGuestMark = u"(Guest)"_s;
const QString kIncidentCommander = u"Incident Commander"_s;
const QString kTacticalCommander = u"Tactical Commander"_s;

// Compares exactly, with case. A free slot's empty name matches an empty text, so "" counts as
// naming a slot.
bool namesNoSlot(const RosterTables& roster, const QString& text)
{
    for (int n = 1; n <= kMaxTeamMembers; ++n)
        if (roster.TeamMembers[size_t(n)].Name == text)
            return false;
    return true;
}

bool holdsARole(const clsTEAM& team, const QString& name)
{
    return std::ranges::any_of(kTasgnRoles, [&](QString clsTEAM::*role) { return team.*role == name; });
}

void clearRolelessGuests(RosterTables& roster, bool* cleared)
{
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        TeamMember& m = roster.TeamMembers[size_t(n)];
        // A guest holding none of the ten roles gets its whole slot reset, which makes the slot
        // free again.
        if (IsGuestName(m.Name) && !holdsARole(roster.TeamASS, m.Name)) {
            m = TeamMember{};
            if (cleared)
                *cleared = true;
        }
    }
}

} // namespace

std::array<QString, kRoleBoxes> RoleLabels(const GlobalParms& globals)
{
    // The index order must match kRoleBoxRules, since the labels are paired with the rules by
    // index.
    return {globals.PrimText, globals.ScribeText, globals.CoachText, u"Intel1"_s,        u"Intel2"_s,
            u"Intel3"_s,      u"Team Leader"_s,   kIncidentCommander, kTacticalCommander, u"Operator"_s};
}

QString RoleCaption(const QString& label)
{
    // For example, "Scribe" (6 characters) gives "Select who will be SCRIBE", while "Navigator" (9
    // characters) gives "Select NAVIGATOR". A 7-character label still takes the long form.
    return (label.size() > 7 ? u"Select "_s : u"Select who will be "_s) + label.toUpper();
}

bool IsGuestName(const QString& name)
{
    // Matches with case, against the mark AddGuest appends after a blank.
    return name.endsWith(kGuestMark);
}

bool PurgeRolelessGuests(RosterTables& roster)
{
    bool cleared = false;
    clearRolelessGuests(roster, &cleared);
    return cleared;
}

bool AddGuest(RosterTables& roster, QString& text)
{
    if (text == NoneSelected())
        return false;
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        const QString& name = roster.TeamMembers[size_t(n)].Name;
        // Matches ignore case, so "smith" typed for member "Smith" adds no guest. Empty names are
        // skipped.
        if (!name.isEmpty() && name.compare(text, Qt::CaseInsensitive) == 0)
            return false;
    }
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        TeamMember& m = roster.TeamMembers[size_t(n)];
        // A slot is taken only if its name is under two characters and its label is not one of the
        // two commander labels.
        if (m.Name.size() >= 2 || m.Assignment == kTacticalCommander || m.Assignment == kIncidentCommander)
            continue;
        // `text` changes only when a slot was found. When every slot is taken, it stays as typed
        // and false is returned.
        StripCommas(text);
        m.Name = text + u" "_s + kGuestMark;
        m.Guest = true;
        m.OnScene = true;
        m.Operator = false;
        return true;
    }
    return false;
}

bool AssignRole(RosterTables& roster, QString& text, const QString& label, bool isOperator, bool noGuest)
{
    if (!noGuest) {
        if (text == NoneSelected())
            return false;
        // On success `text` gains the mark, so the loop below finds the new slot by its exact
        // name. A name that matched a member stays unmarked and matches that member ignoring case.
        if (!IsGuestName(text) && AddGuest(roster, text))
            text += u" "_s + kGuestMark;
    }
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        TeamMember& m = roster.TeamMembers[size_t(n)];
        const bool guest = IsGuestName(m.Name);
        const bool match = guest ? m.Name == text : m.Name.compare(text, Qt::CaseInsensitive) == 0;
        if (!match)
            continue;
        m.Assignment = label;
        m.OnScene = true;
        m.Operator = isOperator;
        m.Guest = guest;
        // Only the first matching slot takes the role.
        break;
    }
    // Decided from `text`, not from a match: a full guest name returns true even when no slot held
    // it.
    return IsGuestName(text);
}

void SaveRoster(RosterTables& roster, RosterChoices choices, const std::array<QString, kRoleBoxes>& labels)
{
    // All flags and labels go first, so a member dropped from every role and tick keeps nothing
    // from earlier.
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        TeamMember& m = roster.TeamMembers[size_t(n)];
        m.Assignment.clear();
        m.Guest = false;
        m.OnScene = false;
        m.Operator = false;
    }
    for (const QString& row : choices.tickedRows) {
        for (int n = 1; n <= kMaxTeamMembers; ++n) {
            TeamMember& m = roster.TeamMembers[size_t(n)];
            if (m.Name == row) {
                m.OnScene = true;
                break;
            }
        }
    }
    // Typed texts reach every station through the item files: a comma, a
    // line break or a leading quote in them would shift every later item.
    for (size_t i = 0; i < choices.others.size(); ++i)
        roster.OthersOnScene[i] = RosterItemText(choices.others[i]);
    // `choices` is a copy, so these cleaned texts never reach the caller.
    for (QString& text : choices.boxes)
        if (namesNoSlot(roster, text))
            text = RosterItemText(text);

    // Every role starts at NoneSelected(), so a role without a box value still gets a defined
    // value.
    for (QString clsTEAM::*role : kTasgnRoles)
        roster.TeamASS.*role = NoneSelected();
    for (size_t j = 0; j < kRoleBoxes; ++j) {
        const RoleBoxRule& rule = kRoleBoxRules[j];
        QString& value = roster.TeamASS.*rule.role;
        const QString& boxText = choices.boxes[j];
        if (boxText.isEmpty()) {
            value = NoneSelected();
            continue;
        }
        value = boxText;
        QString text = boxText;
        // The boxes apply in order, and a later box overwrites a slot's label and Operator flag.
        // For example, one member named as primary and as operator ends labelled "Operator" with
        // Operator set.
        const bool guest = AssignRole(roster, text, labels[j], rule.isOperator, rule.noGuest);
        // A box that created a guest stores the guest's roster name, for example "Lee" becomes
        // "Lee (Guest)".
        if (!rule.noGuest && guest && !IsGuestName(boxText))
            value = text;
    }
    clearRolelessGuests(roster, nullptr);
}

RosterChoices OwnChangesOnto(const RosterTables& latest, const RosterChoices& opened, const RosterChoices& now)
{
    RosterChoices choices;
    // The rows the window lists: the members, in roster order, without guests.
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        const TeamMember& m = latest.TeamMembers[size_t(n)];
        if (m.Name.size() < 2 || IsGuestName(m.Name))
            continue;
        const bool ticked = now.tickedRows.contains(m.Name);
        const bool turned = opened.tickedRows.contains(m.Name) != ticked;
        // A member whose tick the user turned takes the window's tick. Every other member keeps
        // the server's OnScene, even when the window showed something else.
        if (turned ? ticked : m.OnScene)
            choices.tickedRows << m.Name;
    }
    for (size_t j = 0; j < kRoleBoxes; ++j)
        choices.boxes[j] = now.boxes[j] != opened.boxes[j] ? now.boxes[j] : latest.TeamASS.*kRoleBoxRules[j].role;
    for (size_t i = 0; i < choices.others.size(); ++i)
        choices.others[i] = now.others[i] != opened.others[i] ? now.others[i] : latest.OthersOnScene[i];
    return choices;
}

QStringList SettleBothChanged(const RosterTables& latest, const RosterValues& openedFiles, const RosterChoices& opened,
                              RosterChoices& now, const std::array<QString, kRoleBoxes>& labels, bool keepServers)
{
    const auto& lines = latest.OthersOnScene;
    const auto changedHere = [&](size_t i) { return now.others[i] != opened.others[i]; };
    const auto changedThere = [&](size_t i) { return lines[i] != openedFiles.others[i]; };
    // A name for an empty line, which another station filled meanwhile,
    // goes to a line free at both.
    for (size_t i = 0; i < lines.size(); ++i) {
        // Skips unless this line was empty at open, both sides changed it, the user's text is not
        // empty and the server holds a different value.
        if (!changedHere(i) || !changedThere(i) || !opened.others[i].isEmpty() || now.others[i].isEmpty()
            || lines[i] == RosterItemText(now.others[i]))
            continue;
        for (size_t k = 0; k < lines.size(); ++k) {
            // The name moves to the first line empty at the server, at open and in the window, and
            // this line gets its opened empty text back. With no such line nothing moves, and the
            // clash is reported below.
            if (lines[k].isEmpty() && opened.others[k].isEmpty() && now.others[k].isEmpty()) {
                now.others[k] = now.others[i];
                now.others[i] = opened.others[i];
                break;
            }
        }
    }
    // What this save would write: a value the server holds already is no
    // clash, however the user typed it.
    const auto written = std::make_unique<RosterTables>(latest);
    SaveRoster(*written, OwnChangesOnto(latest, opened, now), labels);
    QStringList both;
    for (size_t j = 0; j < kRoleBoxes; ++j) {
        QString clsTEAM::*role = kRoleBoxRules[j].role;
        const QString& server = latest.TeamASS.*role;
        // Only a double change counts, and only when the server's value differs from what this
        // save would write. For example, both stations setting the primary to "Smith" is no clash.
        if (now.boxes[j] != opened.boxes[j] && server != openedFiles.team.*role && server != written->TeamASS.*role) {
            both << labels[j];
            if (keepServers)
                now.boxes[j] = opened.boxes[j];
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!changedHere(i) || !changedThere(i) || lines[i] == written->OthersOnScene[i])
            continue;
        if (!both.contains(u"Others on Scene"_s))
            both << u"Others on Scene"_s;
        if (keepServers)
            now.others[i] = opened.others[i];
    }
    return both;
}

bool OwnChangesHeld(const RosterTables& latest, const RosterChoices& opened, const RosterChoices& now)
{
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        const TeamMember& m = latest.TeamMembers[size_t(n)];
        if (m.Name.size() < 2 || IsGuestName(m.Name))
            continue;
        const bool ticked = now.tickedRows.contains(m.Name);
        // A tick the user turned must be what the server now shows.
        if (opened.tickedRows.contains(m.Name) != ticked && m.OnScene != ticked)
            return false;
    }
    for (size_t j = 0; j < kRoleBoxes; ++j)
        if (now.boxes[j] != opened.boxes[j] && latest.TeamASS.*kRoleBoxRules[j].role != now.boxes[j])
            return false;
    for (size_t i = 0; i < now.others.size(); ++i)
        if (now.others[i] != opened.others[i] && latest.OthersOnScene[i] != now.others[i])
            return false;
    return true;
}

std::array<RoleBoxContent, kRoleBoxes> RefreshRoleBoxes(const RosterTables& roster, const QStringList& tickedRows,
                                                        const std::array<QString, kRoleBoxes>& kept)
{
    std::array<RoleBoxContent, kRoleBoxes> boxes;
    for (size_t j = 0; j < kRoleBoxes; ++j) {
        RoleBoxContent& box = boxes[j];
        box.items = tickedRows;
        // A member who was unticked leaves the box text empty, because the default RoleBoxContent
        // text is never replaced.
        if (tickedRows.contains(kept[j]) || namesNoSlot(roster, kept[j]))
            box.text = kept[j];
        const RoleBoxRule& rule = kRoleBoxRules[j];
        const QString& stored = roster.TeamASS.*rule.role;
        // For guest-capable roles, a stored guest replaces whatever text was kept, because guests
        // are never ticked rows.
        if (!rule.noGuest && IsGuestName(stored))
            box.text = stored;
    }
    return boxes;
}

} // namespace qev
