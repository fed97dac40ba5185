/*
 * Tests for reading and writing the roster's two files (the member list and the 13-line
 * assignments file) and for the window's rules, with no window involved. The window's rules cover
 * how typed role names become guest slots and labels, how role boxes refresh against ticked
 * members, and how role captions are built. Member tables are indexed from 1, so slot 1 holds the
 * first member read. Read results carry an error number, 0 on success, and test false when there
 * is no error.
 */
#include "team/RosterData.h"
#include "team/RosterEditing.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// One read case: raw file bytes, the expected error number and member count, and what slot 1
// should hold afterwards.
struct MemberFileCase {
    const char* what;
    QByteArray bytes;
    int error;
    int count;
    TeamMember first;
};

TEST(RosterFilesTest, MemberFilesReadItemByItem)
{
    // On both failing cases the count comes back 0 and slot 1 stays default, so a partial member
    // is never stored. Flags other than exactly 1 read as false, so 2 and -1 are both false.
    const MemberFileCase cases[] = {
        {"empty", "", 0, 0, {}},
        {"only a flag of 1 is true", "Ann\r\nScribe\r\n1\r\n2\r\n-1\r\n", 0, 1, {u"Ann"_s, true, u"Scribe"_s, false, false}},
        {"items on one line, a quoted name", "\"Smith, J\",Intel1,0,1,1\r\n", 0, 1,
         {u"Smith, J"_s, false, u"Intel1"_s, true, true}},
        {"code-page bytes", "Jos\xe9\r\n\r\n0\r\n0\r\n0\r\n", 0, 1, {u"Jos\u00e9"_s, false, QString(), false, false}},
        {"ends inside a member", "Ann\r\nScribe\r\n1\r\nBob\r\n", 62, 0, {}},
        {"a number out of range", "Ann\r\n\r\n99999\r\n0\r\n0\r\n", 6, 0, {}},
    };
    for (const MemberFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TeamMemberTable members{};
        // Starts at -1 so the check shows that ReadMemberData sets the count even when it fails.
        int count = -1;
        EXPECT_EQ(ReadMemberData(c.bytes, members, count).number, c.error);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(members[1], c.first);
    }
}

TEST(RosterFilesTest, WritingSkipsFreeSlotsAndReadsBackTheSame)
{
    TeamMemberTable members{};
    members[1] = {u"Ann"_s, true, u"Team Leader"_s, false, false};
    // Slot 2 is skipped when writing, and slot 7 is written second. On reading back, the members
    // fill slots 1 and 2 with no gaps.
    members[2] = {u"X"_s, true, u"Scribe"_s, false, false}; // a free slot: one character
    members[7] = {u"Jos\u00e9 (Guest)"_s, true, u"Intel2"_s, false, true};
    const QByteArray bytes = MemberDataBytes(members);
    // Lines end in CRLF, flags are written as 1 or 0, and é goes out as the single code-page byte
    // \xe9.
    EXPECT_EQ(bytes, "Ann\r\nTeam Leader\r\n1\r\n0\r\n0\r\nJos\xe9 (Guest)\r\nIntel2\r\n1\r\n0\r\n1\r\n");

    TeamMemberTable back{};
    int count = 0;
    EXPECT_FALSE(ReadMemberData(bytes, back, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1], members[1]);
    EXPECT_EQ(back[2], members[7]);
}

TEST(RosterFilesTest, AShortAssignmentFileKeepsWhatItHeld)
{
    clsTEAM team;
    team.Scribe = u"earlier"_s;
    std::array<QString, 3> others{u"a"_s, u"b"_s, u"c"_s};
    const RosterError error = ReadTasgn("Chief\r\n(none selected)\r\nAnn\r\nBob\r\n", 13, team, &others);
    EXPECT_EQ(error.number, 62);
    EXPECT_EQ(team.IC, u"Chief"_s);
    EXPECT_EQ(team.Primary, u"Bob"_s);
    EXPECT_EQ(team.Scribe, u"earlier"_s);
    EXPECT_EQ(others[0], u"a"_s);

    team.Operator = u"Dan"_s;
    others = {u"Fire chief"_s, QString(), u"Dr. Lee"_s};
    const QByteArray bytes = TasgnBytes(team, others);
    // 13 lines are written even though the middle "other" is empty, and that empty line reads back
    // as an empty string.
    EXPECT_EQ(bytes.count("\r\n"), 13);
    clsTEAM back;
    std::array<QString, 3> backOthers;
    EXPECT_FALSE(ReadTasgn(bytes, 13, back, &backOthers));
    EXPECT_EQ(back.Operator, u"Dan"_s);
    EXPECT_EQ(back.Coach, QString());
    EXPECT_EQ(backOthers, others);
}

// ---- the window's rules ----------------------------------------------------------

RosterTables rosterOf(std::initializer_list<QString> names)
{
    // Names go into slots 1..n in order, and MemberCount is set to n.
    RosterTables roster;
    int n = 0;
    for (const QString& name : names)
        roster.TeamMembers[size_t(++n)].Name = name;
    roster.TeamASS.MemberCount = n;
    return roster;
}

// Role labels in box order: index 0 is Primary and index 9 is Operator.
const std::array<QString, kRoleBoxes> kLabels{u"Primary"_s, u"Scribe"_s, u"Coach"_s, u"Intel1"_s, u"Intel2"_s,
                                              u"Intel3"_s, u"Team Leader"_s, u"Incident Commander"_s,
                                              u"Tactical Commander"_s, u"Operator"_s};

std::array<QString, kRoleBoxes> noneSelected()
{
    std::array<QString, kRoleBoxes> boxes;
    boxes.fill(NoneSelected());
    return boxes;
}

TEST(RosterFilesTest, ANewNameInTwoBoxesMakesTwoGuestsAndTheLaterLabelWins)
{
    RosterTables roster = rosterOf({u"Ann"_s});
    // Only Ann is ticked, and every box starts as "(none selected)".
    RosterChoices choices{{u"Ann"_s}, noneSelected(), {}};
    choices.boxes[1] = u"Zed"_s;  // scribe
    choices.boxes[5] = u"Zed"_s;  // intel 3
    choices.boxes[7] = u"Zed"_s;  // IC: a free name, no guest
    choices.boxes[9] = u"ann"_s;  // operator: Ann in other case
    SaveRoster(roster, choices, kLabels);

    // "Zed" in two guest-making boxes gives two guest slots. Slot 2 gets the label Intel3 (box 5,
    // the later box), and slot 3 gets no label.
    EXPECT_EQ(roster.TeamMembers[2], (TeamMember{u"Zed (Guest)"_s, true, u"Intel3"_s, false, true}));
    EXPECT_EQ(roster.TeamMembers[3], (TeamMember{u"Zed (Guest)"_s, true, QString(), false, true}));
    // "ann" matches Ann regardless of case, so Ann gets the Operator label and the true fourth
    // field. The role itself keeps the text as typed.
    EXPECT_EQ(roster.TeamMembers[1], (TeamMember{u"Ann"_s, true, u"Operator"_s, true, false}));
    EXPECT_EQ(roster.TeamASS.Scribe, u"Zed (Guest)"_s);
    EXPECT_EQ(roster.TeamASS.IC, u"Zed"_s);
    EXPECT_EQ(roster.TeamASS.Operator, u"ann"_s);
    EXPECT_EQ(roster.TeamMembers[4].Name, QString());
}

TEST(RosterFilesTest, AFullRosterMakesNoGuestAndTheRoleKeepsTheTypedName)
{
    RosterTables roster;
    // Every slot from 1 to kMaxTeamMembers is taken, so there is no room for a guest.
    for (int n = 1; n <= kMaxTeamMembers; ++n)
        roster.TeamMembers[size_t(n)].Name = u"Member "_s + QString::number(n);
    RosterChoices choices{{}, noneSelected(), {}};
    choices.boxes[0] = u"Newcomer"_s;
    SaveRoster(roster, choices, kLabels);
    EXPECT_EQ(roster.TeamASS.Primary, u"Newcomer"_s);
    EXPECT_FALSE(std::ranges::any_of(roster.TeamMembers, [](const TeamMember& m) { return m.Guest; }));
}

TEST(RosterFilesTest, RefreshedBoxesKeepTickedMembersFreeNamesAndStoredGuests)
{
    RosterTables roster = rosterOf({u"Ann"_s, u"Bob"_s, u"Zed (Guest)"_s});
    roster.TeamASS.Coach = u"Zed (Guest)"_s;
    roster.TeamASS.IC = u"Zed (Guest)"_s;
    std::array<QString, kRoleBoxes> kept = noneSelected();
    kept[0] = u"Ann"_s;          // ticked: stays
    kept[1] = u"Bob"_s;          // unticked: emptied
    kept[2] = u"Ann"_s;          // replaced the stored guest: the guest comes back
    kept[6] = u"Somebody"_s;     // names no slot: stays
    kept[7] = u"Ann"_s;          // IC: a stored guest does not come back here
    const auto boxes = RefreshRoleBoxes(roster, {u"Ann"_s}, kept);
    EXPECT_EQ(boxes[0].text, u"Ann"_s);
    EXPECT_EQ(boxes[1].text, QString());
    EXPECT_EQ(boxes[2].text, u"Zed (Guest)"_s);
    EXPECT_EQ(boxes[6].text, u"Somebody"_s);
    EXPECT_EQ(boxes[7].text, u"Ann"_s);
    EXPECT_EQ(boxes[9].text, u"(none selected)"_s);
    // Each box lists only the ticked members.
    EXPECT_EQ(boxes[4].items, QStringList{u"Ann"_s});
}

TEST(RosterFilesTest, RoleCaptionsByLabelLength)
{
    // The seven-letter "Primary" gets the "who will be" wording, while the eight-letter "Negotiat"
    // gets the short form. Both are upper-cased.
    EXPECT_EQ(RoleCaption(u"Primary"_s), u"Select who will be PRIMARY"_s);
    EXPECT_EQ(RoleCaption(u"Negotiat"_s), u"Select NEGOTIAT"_s);
}

} // namespace
