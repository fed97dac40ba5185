/*
 * Builds the demo server's made-up event: fixed texts for settings, hot keys, person types,
 * colours, members and assignments, plus logs, a person record, a master file and one text
 * attachment, with times counted from a start time. It also gives the rotating live entry texts,
 * hot key lookup by number, the notation header and the scripted join conversation that hands over
 * to the responder.
 */
#include "demoserver/DemoEvent.h"

#include "demoserver/EventFiles.h"
#include "shell/FileTypes.h"

namespace qev::demo {
namespace {

// Line by line as the event's settings file holds them; the agency and team
// names say it is a demo.
const QByteArray kGlobals = "\"CII Number\"\r\nCoach\r\n1\r\nDOC Number\r\nFBI Number\r\nPrimary\r\n"
                            "Scribe\r\nSocial Security Number\r\nSubject\r\n1\r\nDemo County Police\r\n"
                            "Demo Team\r\n2\r\n1\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0";
// Eleven names, one per line; hotKeyName numbers them from 1.
const QByteArray kHotKeys = "Demands\r\nThreats\r\nWeapons\r\nDeadlines\r\nTimelines\r\nVictims\r\nSuspects\r\n"
                            "Hostages\r\nInjuries\r\nSWAT\r\nProof Of Life";
// The names of person types 1 to 7 (type 0 is the settings' main type).
const QByteArray kPersonTypes = "Hostage\r\nVictim\r\nWitness\r\nFamily\r\nFriend\r\nNeighbour\r\nOther";
const QByteArray kMainType = "Subject";
const QByteArray kCaseNumber = "DEMO-0001";
const QByteArray kRecordingName = "DEMO-0001-call-01.mp3";
// Red, green and blue of the conversation viewer's background, header,
// outgoing and incoming text.
const QByteArray kTextColours = "255,255,255,0,0,128,0,0,255,128,0,0";
// Per member: name, assignment, on scene, operator, guest.
const QByteArray kMembers = "Demo Leader\r\nTeam Leader\r\n1\r\n0\r\n0\r\nDemo Primary\r\nPrimary\r\n1\r\n0\r\n0\r\n"
                            "Demo Scribe\r\nScribe\r\n1\r\n0\r\n0\r\n";
// IC, tactical leader, team leader, primary, coach, scribe, three intel, operator, three others.
const QByteArray kAssignments = "(none selected)\r\n(none selected)\r\nDemo Leader\r\nDemo Primary\r\n(none selected)\r\n"
                                "Demo Scribe\r\n(none selected)\r\n(none selected)\r\n(none selected)\r\n"
                                "(none selected)\r\n(none selected)\r\n(none selected)\r\n(none selected)\r\n";
// Conversations are separated by commas and their fields by '|'. Only conversation 1 is marked
// True and has a name and number.
const QByteArray kConversations = "1|True|Demo phone line|555-0100,2|False||,3|False||,4|False||";
const QByteArray kAttachmentText = "DEMO ATTACHMENT\r\n\r\nA made-up floor plan note for the demo event: the house has "
                                   "two floors, a front door and a back door.\r\n";

// Eight texts that liveEntryText cycles through.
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

// A message log with a title and at most one line.
QByteArray shortLog(const QByteArray& title, const QByteArray& line)
{
    DemoLog log(title, DemoLog::Appended::AtTheEnd);
    // With an empty line the log holds only its title.
    if (!line.isEmpty())
        log.add({line, {}, {}});
    return log.rtf();
}

} // namespace

QByteArray liveEntryText(int n)
{
    // The modulo keeps the index within the eight texts, e.g. n=9 gives index 1. Converting to
    // size_t first keeps even a negative n in range.
    return kLiveTexts[size_t(n) % kLiveTexts.size()];
}

QByteArray notationHeader(const QDateTime& at, const QByteArray& author)
{
    return stamp(at) + " - Notation By " + author + ":";
}

QByteArray hotKeyName(const DemoEvent& event, int k)
{
    // Splitting on '\n' leaves each '\r' behind, and trimmed() removes it. So k=1 gives "Demands",
    // k=11 gives "Proof Of Life", and 0 or 12 give an empty name.
    const QList<QByteArray> names = event.hotKeys.split('\n');
    return k >= 1 && k <= names.size() ? names.at(k - 1).trimmed() : QByteArray();
}

DemoEvent makeDemoEvent(const QDateTime& start)
{
    DemoEvent event;
    event.caseNumber = kCaseNumber;
    event.settings = kGlobals;
    event.hotKeys = kHotKeys;
    event.personTypes = kPersonTypes;
    event.textColours = kTextColours;
    event.conversations = kConversations;
    // Four panes titled 1 to 4; only the first gets a line of text.
    for (int pane = 0; pane < 4; ++pane)
        event.conversationPanes[size_t(pane)] = shortLog(
            "DEMO EVENT - text conversation " + QByteArray::number(pane + 1),
            pane == 0 ? "Demo: the subject texted that the phone battery is low" : QByteArray());
    event.nppReport = shortLog("DEMO EVENT - NPP Report of the made-up incident", {});
    // Proof of life is stamped 15 minutes (900 s) before the start, and the deadline falls 90
    // minutes after it.
    event.proofOfLife = stamp(start.addSecs(-900)) + " - demo proof of life, by phone";
    event.deadline = start.addSecs(90 * 60);
    event.memberData = kMembers;
    event.assignments = kAssignments;
    event.recordingName = kRecordingName;

    // The seeded entries sit 30 and 25 minutes before the start, then 5 s later, which the third
    // header shows as "(00:05)" with the Demands label.
    event.mainLog.add({notationHeader(start.addSecs(-1800), "Demo Scribe"), {},
                       {"Demo: a made-up subject is barricaded in a made-up house"}});
    event.mainLog.add({stamp(start.addSecs(-1500)) + " - Recording started by Demo Server:", {},
                       {"- Recording MP3 File: " + kRecordingName}});
    event.mainLog.add({stamp(start.addSecs(-1495)) + " - (00:05) Notation By Demo Primary:", "Demands",
                       {"Demo: first contact by phone; the subject wants to talk to a lawyer"}});

    // Value-initialised, so every cell not set below stays empty.
    PersonCells subject{};
    subject[0] = {"DEMO-ID-1", "Alex", "1", "Demo subject, made up", "M", "", "01/01/1980", "510", "180", "Brown",
                  "Blue"};
    subject[1][3] = "Demo Town"; // field set 2: phones, address, city, state, ZIP, ...
    subject[2][8] = "FALSE";
    subject[2][9] = "Demo";
    event.recordFile = incidentRecordFile({subject}, kMainType);

    // Column 0 marks the row in use; then first, last name, date of birth, sex, city.
    const auto masterPerson = [](QByteArray first, QByteArray last, QByteArray born, QByteArray sex, QByteArray city) {
        MasterRow row{};
        row[0] = "1";
        row[1] = std::move(first);
        row[3] = std::move(last);
        row[5] = std::move(born);
        row[6] = std::move(sex);
        row[14] = std::move(city);
        return row;
    };
    MasterRow alex = masterPerson("Alex", "Demo", "01/01/1980", "M", "Demo Town");
    // This event, the date it began and the involvement in it.
    alex[31] = kCaseNumber + '#' + start.toString(QStringLiteral("MM/dd/yyyy")).toLatin1();
    alex[32] = kCaseNumber + "#Subject";
    alex[33] = "YES";
    // None of Sam's event columns are set, so only Alex is tied to this case.
    const MasterRow sam = masterPerson("Sam", "Sample", "02/02/1975", "F", "Example City");
    event.masterFile = masterRecordFile({alex, sam});

    // The name starts with "ATCH-", which the responder requires before it serves an attachment by
    // name.
    const QByteArray attachmentName = "ATCH-1-" + kCaseNumber + ".txt";
    // The one attachment goes in slot 1 and AttachCount says 1; this code leaves slot 0 unset.
    event.attachments.AttachCount = 1;
    event.attachments.Attachments[1] = {attachmentName, "Demo: notes on the made-up house",
                                        FileTypeName(u"txt").toLatin1(), FileSizeText(kAttachmentText.size())};
    // The contents are stored under the same name as the table entry, so a request for that name
    // finds them.
    event.files.insert(attachmentName, kAttachmentText);
    return event;
}

void scriptDemoJoin(test::Script& script)
{
    // Waits for a message starting "RD" and answers with the redirect. It then waits for "QW" and
    // grants "FULL". Next it expects a version query with three upper-case hexadecimal digits and
    // accepts it with "QEVVEROK". After that, serve() hands the connection on.
    script.expectPrefix("RD", 600000)
        .redirect()
        .expectPrefix("QW")
        .send("FULL")
        .expectMatch(QStringLiteral("QEVARINVERSION\\?[0-9A-F]{3}"))
        .send("QEVVEROK")
        .serve();
}

} // namespace qev::demo
