/*
 * Converts the roster slots and the role holder to and from their CR LF line files, and pairs each
 * read or write failure with a numbered RosterError. The writers build a whole byte array line by
 * line. The readers pull one item at a time from a SequentialItemReader and store each member or
 * role as soon as its items are in. A failure therefore leaves the earlier values in place and
 * does not undo them.
 */
#include "team/RosterData.h"

#include "platform/Cp1252.h"
#include "shell/GlobalParams.h"
#include "team/AttachmentList.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

RosterError error(int number, const char* description)
{
    return RosterError{number, QString::fromLatin1(description)};
}

RosterError subscriptOutOfRange()
{
    return error(9, "Subscript out of range");
}

RosterError inputPastEnd()
{
    return error(62, "Input past end of file");
}

RosterError overflow()
{
    return error(6, "Overflow");
}

QByteArray line(const QString& text)
{
    return cp1252::encode(text) + "\r\n";
}

QByteArray flag(bool on)
{
    return on ? "1\r\n" : "0\r\n";
}

} // namespace

void clsTEAM::ClearAssignments()
{
    // Sets all ten role values to empty strings, not to NoneSelected().
    for (QString clsTEAM::*role : kTasgnRoles)
        this->*role = QString();
    MemberCount = 0;
}

void RosterTables::ClearMembers()
{
    // Slot 0 is reset along with slots 1 to 900.
    TeamMembers.fill(TeamMember{});
}

RosterError RosterError::fileNotFound()
{
    return error(53, "File not found");
}

RosterError RosterError::writeFailed()
{
    return error(75, "Path/File access error");
}

QByteArray MemberDataBytes(const TeamMemberTable& members)
{
    QByteArray bytes;
    for (int n = 1; n <= kMaxTeamMembers; ++n) {
        const TeamMember& m = members[size_t(n)];
        // Free slots write nothing, so the file packs its members together. For example, with
        // names "Al", "" and "Bo" in slots 1 to 3, the file reads back into slots 1 and 2.
        if (m.Name.size() <= 1)
            continue;
        bytes += line(m.Name) + line(m.Assignment) + flag(m.OnScene) + flag(m.Operator) + flag(m.Guest);
    }
    return bytes;
}

RosterError ReadMemberData(const QByteArray& bytes, TeamMemberTable& members, int& count)
{
    SequentialItemReader reader(bytes);
    count = 0;
    for (;;) {
        std::optional<QByteArray> name = reader.next();
        if (!name)
            return {};
        // The check comes after a name was read, so exactly 900 members load fine. A 901st name
        // fails with count at 900.
        if (count == kMaxTeamMembers)
            return subscriptOutOfRange();
        std::optional<QByteArray> assignment = reader.next();
        std::array<bool, 3> flags{};
        for (bool& f : flags) {
            // A missing assignment makes the first flag read fail, so a file ending after a name
            // fails like one ending inside the flags.
            const std::optional<QByteArray> item = assignment ? reader.next() : std::nullopt;
            if (!item)
                return inputPastEnd();
            const std::optional<std::int16_t> value = itemToInt16(*item);
            if (!value)
                return overflow();
            // Any number other than 1, such as 0, 2 or -1, gives false.
            f = *value == 1;
        }
        // The slot is written only after all five items parsed, so a failing member leaves no
        // partial slot behind.
        TeamMember& m = members[size_t(++count)];
        m.Name = cp1252::decode(*name);
        m.Assignment = cp1252::decode(*assignment);
        m.OnScene = flags[0];
        m.Operator = flags[1];
        m.Guest = flags[2];
    }
}

QByteArray TasgnBytes(const clsTEAM& team, const std::array<QString, 3>& others)
{
    QByteArray bytes;
    for (QString clsTEAM::*role : kTasgnRoles)
        bytes += line(team.*role);
    for (const QString& other : others)
        bytes += line(other);
    return bytes;
}

RosterError ReadTasgn(const QByteArray& bytes, int items, clsTEAM& team, std::array<QString, 3>* others)
{
    SequentialItemReader reader(bytes);
    // Items past the first 10 are read but dropped when `others` is null, and so is any item past
    // the thirteenth.
    for (int i = 0; i < items; ++i) {
        const std::optional<QByteArray> item = reader.next();
        if (!item)
            return inputPastEnd();
        if (i < int(kTasgnRoles.size()))
            team.*kTasgnRoles[size_t(i)] = cp1252::decode(*item);
        else if (others && i - int(kTasgnRoles.size()) < int(others->size()))
            (*others)[size_t(i) - kTasgnRoles.size()] = cp1252::decode(*item);
    }
    return {};
}

QString RosterItemText(const QString& typed)
{
    QString text = ListItemText(typed);
    qsizetype end = text.size();
    // Runs after ListItemText, so for example "Smith  \t" ends as "Smith".
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    text.truncate(end);
    return text;
}

} // namespace qev
