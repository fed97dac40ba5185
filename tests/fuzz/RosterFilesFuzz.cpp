// Arbitrary bytes as MemberData.dat and Tasgn.dat, the roster files the
// server sends: the readers must never write past the roster's 900 slots or
// slot 0, and a roster whose texts the files can hold must write out and read
// back the same.
#include "team/RosterData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints which property failed and aborts, so libFuzzer keeps the input as a crash.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// True only for text with no comma, double quote, CR or LF and no leading or trailing space or
// tab; for example " Bob" or "Smith, J" fails.
bool plain(const QString& text)
{
    return !text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n') &&
           !text.startsWith(u' ') && !text.startsWith(u'\t') && !text.endsWith(u' ') && !text.endsWith(u'\t');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    auto members = std::make_unique<qev::TeamMemberTable>();
    // Starts at -1, so a reader that never sets the count fails the range check below.
    int count = -1;
    const qev::RosterError error = qev::ReadMemberData(bytes, *members, count);
    check(count >= 0 && count <= qev::kMaxTeamMembers, "count in range");
    check((*members)[0] == qev::TeamMember{}, "slot 0 unused");
    // The round trip is tried only after a clean read where every member up to count has a name of
    // at least two characters and plain name and assignment texts.
    bool roundTrip = !error;
    for (int n = 1; n <= count && roundTrip; ++n) {
        const qev::TeamMember& m = (*members)[size_t(n)];
        roundTrip = m.Name.size() > 1 && plain(m.Name) && plain(m.Assignment);
    }
    if (roundTrip) {
        auto again = std::make_unique<qev::TeamMemberTable>();
        int againCount = 0;
        check(!qev::ReadMemberData(qev::MemberDataBytes(*members), *again, againCount), "written file reads");
        check(againCount == count, "same count");
        // Compares whole tables, so slots past count must also come back equal.
        check(*again == *members, "same members");
    }

    qev::clsTEAM team;
    std::array<QString, 3> others;
    // A false result means the read succeeded; the written copy is compared only when every role
    // and the three extra lines are plain.
    if (!qev::ReadTasgn(bytes, 13, team, &others)) {
        bool tasgnPlain = true;
        for (QString qev::clsTEAM::*role : qev::kTasgnRoles)
            tasgnPlain = tasgnPlain && plain(team.*role);
        for (const QString& other : others)
            tasgnPlain = tasgnPlain && plain(other);
        if (tasgnPlain) {
            qev::clsTEAM back;
            std::array<QString, 3> backOthers;
            check(!qev::ReadTasgn(qev::TasgnBytes(team, others), 13, back, &backOthers), "written file reads");
            for (QString qev::clsTEAM::*role : qev::kTasgnRoles)
                check(back.*role == team.*role, "same role");
            check(backOthers == others, "same lines");
        }
    }
    return 0;
}
