#include "demoserver/DemoEvent.h"

#include "fakeserver/BulkTransfer.h"

#include <algorithm>
#include <array>

namespace qev::demo {
namespace {

using test::Script;

// Line by line as the event's settings file holds them; the agency and team
// names say it is a demo.
const QByteArray kGlobals = "\"CII Number\"\r\nCoach Demo\r\n1\r\nDOC Number\r\nFBI Number\r\nPrimary Demo\r\n"
                            "Scribe Demo\r\nSocial Security Number\r\nSubject\r\n1\r\nDemo County Police\r\n"
                            "Demo Team\r\n2\r\n1\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0";
const QByteArray kMembers = "Demo Leader,Team Leader,1\r\nDemo Primary,Primary,1\r\nDemo Scribe,Scribe,0";
const QByteArray kHotKeys = "Demands\r\nThreats\r\nWeapons\r\nDeadlines\r\nTimelines\r\nVictims\r\nSuspects\r\n"
                            "Hostages\r\nInjuries\r\nSWAT\r\nProof Of Life";
const QByteArray kPersonTypes = "Subject\r\nHostage\r\nVictim\r\nWitness";
const QByteArray kMasterRecords = "DEMO";
const QByteArray kCaseNumber = "DEMO-0001";
// Two items the station skips, the count, then a name and a duration per recording.
const QByteArray kRecordings = "DEMO-0001,Recordings\r\n1\r\nDemo_Call_0001.mp3,00:01:30\r\n";
const QByteArray kTextColours = "16711680,65280,255,0,16777215,8421504,128,32768,8388608,32896,8388736,12632256";

const std::array<const char*, 8> kLiveTexts{
    "Demo: the subject picked up the phone and asked for the negotiator by name",
    "Demo: the subject asked for water and cigarettes",
    "Demo: the primary negotiator offered food in exchange for a hostage",
    "Demo: tactical reports movement behind the second-floor window",
    "Demo: the subject agreed to speak again in ten minutes",
    "Demo: the coach suggests slowing the pace of the talks",
    "Demo: a hostage was heard in the background, sounds unhurt",
    "Demo: the subject asked who else is listening",
};

QByteArray stamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")).toLatin1();
}

QByteArray rtfLine(const QByteArray& text)
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "\\par}";
}

// A transfer as the server sends it: in pieces, the last one ending with the
// whole end marker.
QList<QByteArray> transfer(const QByteArray& payload, const QByteArray& code)
{
    const QByteArray whole = test::bulkTransfer(payload, code);
    QList<QByteArray> pieces = test::splitEvery(whole.chopped(6), 1024);
    if (pieces.isEmpty())
        pieces.append(QByteArray());
    pieces.last() += whole.last(6);
    return pieces;
}

QString request(const char* keyword)
{
    return QString::fromLatin1(keyword) + QStringLiteral("[0-9A-F]{3}");
}

// "1" keeps the count running; hours, minutes and seconds of two digits.
QByteArray deadline(int minutes)
{
    const auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    return "CDTIME1" + two(minutes / 60) + two(minutes % 60) + "00";
}

} // namespace

QByteArray liveEntryText(int n)
{
    return kLiveTexts[size_t(n) % kLiveTexts.size()];
}

void scriptDemoEvent(Script& script, const QDateTime& start, const DemoPace& pace)
{
    // The box drops the log's closing paragraph mark as it loads it; the
    // second one keeps the first live entry on a line of its own.
    const QByteArray mainLog = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + stamp(start.addSecs(-1800))
        + " - " + kOpeningLine + "\\par " + stamp(start.addSecs(-1500))
        + " - Demo: a made-up subject is barricaded in a made-up house\\par " + stamp(start.addSecs(-600))
        + " - Demo: first contact by phone\\par\\par}";
    constexpr int kLoadStepMs = 15000;

    script.expectPrefix("RD", 600000)
        .redirect()
        .expectPrefix("QW")
        .send("FULL")
        .expectMatch(QStringLiteral("QEVARINVERSION\\?[0-9A-F]{3}"))
        .send("QEVVEROK")
        .awaitMatch(QStringLiteral("NEWAREEDITING"))
        .awaitMatch(request("DATAREQ"))
        .awaitMatch(request("REQGLOBALS"), kLoadStepMs)
        .sendEach(transfer(kGlobals, "GLO"))
        .awaitMatch(request("REQTEAMLST"), kLoadStepMs)
        .sendEach(transfer(kMembers, "MLS"))
        .awaitMatch(request("UPDATEREQLPOL"), kLoadStepMs)
        .send("NPOLUPDATE" + stamp(start.addSecs(-900)) + " - demo proof of life, by phone")
        .awaitMatch(request("REQHOTKEYS"), kLoadStepMs)
        .sendEach(transfer(kHotKeys, "HOT"))
        .awaitMatch(request("REQCATLST"), kLoadStepMs)
        .sendEach(transfer(kPersonTypes, "CAT"))
        .awaitMatch(request("REQMRF"), kLoadStepMs)
        .sendEach(transfer(kMasterRecords, "MRF"))
        .awaitMatch(request("NeedCaseNumber"), kLoadStepMs)
        .send("CaseNumber" + kCaseNumber)
        .awaitMatch(request("DEADLINEUP"), kLoadStepMs)
        .send(deadline(90))
        .awaitMatch(request("REQLOG"), kLoadStepMs)
        .sendEach(transfer(mainLog, "LOG"))
        .awaitMatch(request("REQLUD"), kLoadStepMs)
        .sendEach(transfer(kRecordings, "LUD"))
        .awaitMatch(request("REQTXTPREFS"), kLoadStepMs)
        .sendEach(transfer(kTextColours, "TXP"))
        .awaitMatch(request("SyncInUpFldr"), kLoadStepMs)
        .send("SyncComplete");

    // Live from here on. What the station sends meanwhile (its deadline
    // requests among them) is taken and left unanswered: the next change
    // comes with the next entry anyway.
    qint64 atMs = 0;
    for (int n = 0; n < pace.liveEntries; ++n) {
        const int waitMs = n == 0 ? pace.firstLiveMs : pace.liveEveryMs;
        atMs += waitMs;
        script.pause(waitMs).send("LGUP" + rtfLine(stamp(start.addMSecs(atMs)) + " - " + liveEntryText(n)));
        if (n % 3 == 2) {
            script.send(deadline(std::max(5, 90 - n)))
                .send("SETNEWPOL" + stamp(start.addMSecs(atMs)) + " - demo proof of life, voice heard");
        }
    }
}

} // namespace qev::demo
