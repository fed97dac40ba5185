#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace qev {

// One roster slot. A slot whose name is shorter than 2 characters is free; a
// guest's name ends with " (Guest)".
struct TeamMember {
    QString Name;
    bool OnScene = false;
    QString Assignment; // the label of the last role applied to the member
    bool Operator = false;
    bool Guest = false;

    bool operator==(const TeamMember&) const = default;
};

// Slots 1 to 900 (slot 0 is never used).
inline constexpr int kMaxTeamMembers = 900;
using TeamMemberTable = std::array<TeamMember, kMaxTeamMembers + 1>;

// The role holder: the ten role values and the roster's member count. It
// reads and writes no file itself.
class clsTEAM {
public:
    void ClearAssignments();

    QString path; // the work folder with a trailing separator
    std::int32_t MemberCount = 0;

    QString IC;
    QString TACLeader;
    QString Leader;
    QString Primary;
    QString Coach;
    QString Scribe;
    QString Intel1;
    QString Intel2;
    QString Intel3;
    QString Operator;
};

// The ten roles in the order of Tasgn.dat's first ten lines.
inline constexpr std::array<QString clsTEAM::*, 10> kTasgnRoles = {
    &clsTEAM::IC,     &clsTEAM::TACLeader, &clsTEAM::Leader, &clsTEAM::Primary, &clsTEAM::Coach,
    &clsTEAM::Scribe, &clsTEAM::Intel1,    &clsTEAM::Intel2, &clsTEAM::Intel3,  &clsTEAM::Operator,
};

// The roster, the role holder and the three free lines of others on scene
// (index 0 to 2 for lines 1 to 3), shared by the roster's files and its window.
struct RosterTables {
    TeamMemberTable TeamMembers{};
    clsTEAM TeamASS;
    std::array<QString, 3> OthersOnScene{};

    // Empties slots 1 to 900 (names, labels and flags).
    void ClearMembers();
};

// Why reading or writing a roster file failed, as a number and a text for
// the error boxes.
struct RosterError {
    int number = 0;
    QString description;

    explicit operator bool() const { return number != 0; }
    static RosterError fileNotFound();
    static RosterError writeFailed();
};

// MemberData.dat: for every slot 1 to 900 whose name has more than one
// character, five lines (CR LF): Name, Assignment, OnScene, Operator, Guest,
// the flags as "1" or "0". Texts are code-page bytes.
QByteArray MemberDataBytes(const TeamMemberTable& members);

// Reads MemberData.dat's items into slots 1 on (the caller clears them
// first): per member two texts and three numbers, a flag true exactly when
// its number is 1, until the items end. `count` gets the members read. Fails
// on a 901st member (the first 900 stay), on a file that ends inside a
// member, and on a number out of range; what was read before stays.
RosterError ReadMemberData(const QByteArray& bytes, TeamMemberTable& members, int& count);

// Tasgn.dat: 13 lines (CR LF), the ten role values in kTasgnRoles order,
// then the three lines of others on scene.
QByteArray TasgnBytes(const clsTEAM& team, const std::array<QString, 3>& others);

// Reads the first `items` items of Tasgn.dat (10: the roles only; 13: the
// roles and the lines of others on scene, when `others` is given). Each value
// is taken as it is read, so a short file fails with the earlier values set.
RosterError ReadTasgn(const QByteArray& bytes, int items, clsTEAM& team, std::array<QString, 3>* others);

// A text the user typed for a free role or a line of others on scene, in the
// form the roster files can hold: commas and line breaks become blanks,
// leading blanks and double quotes and trailing blanks go, so it reads back
// as the one item it was written as.
QString RosterItemText(const QString& typed);

} // namespace qev
