// The demo server's answers, driven without a socket: each station's reads go
// in, the answers come out with whom they are for.
#include "demoserver/DemoResponder.h"

#include "demoserver/DemoEvent.h"

#include "fakeserver/FakeScript.h"
#include "audio/RecordingsList.h"
#include "records/FixedRecordFile.h"
#include "records/IncidentRecordFile.h"
#include "records/MasterRecordFile.h"
#include "records/PersonTypes.h"
#include "shell/Crc32.h"
#include "team/RosterData.h"
#include "tools/ConversationFiles.h"
#include "shell/Stuff324.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qev::demo {
namespace {

using namespace Qt::StringLiterals;

// What the stations heard, each kind of addressee's messages joined in order
// (a bulk transfer's pieces thus read as one).
struct Heard {
    // Bytes of every answer meant only for the station that sent the read.
    QByteArray asker;
    QByteArray everyone;
    // Bytes meant for every station except the sender, including answers addressed to one named
    // station.
    QByteArray others;
    // Every answer in arrival order, kept whole so tests can check the addressee and the target
    // station.
    QList<Answer> answers;
};

// The CRC in the text form the protocol carries, as used after CRCVAL and in BADCRC replies.
QByteArray crcText(const QByteArray& data)
{
    clsCRC crc;
    return CrcPairText(crc.CalculateBytes(data)).toLatin1();
}

// The payload of the one bulk transfer in `bytes` that ends with `code`.
QByteArray payloadOf(const QByteArray& bytes, const QByteArray& code)
{
    // STARTDAT is followed by two digits that give how many digits the length has. For example,
    // "STARTDAT0224ID3 demo recording bytesENDMP3" has a 2-digit length of 24.
    static const QRegularExpression header(u"^STARTDAT(\\d\\d)"_s);
    const auto match = header.match(QString::fromLatin1(bytes.left(10)));
    // A malformed input returns a marker text rather than empty bytes, so the failing comparison
    // shows what went wrong.
    if (!match.hasMatch() || !bytes.endsWith("END" + code))
        return "(not a transfer ending END" + code + ")";
    const int digits = match.captured(1).toInt();
    const qsizetype length = bytes.mid(10, digits).toLongLong();
    // chopped(6) removes "END" plus a three-letter code, which matches every code these tests pass
    // in. In the example above this leaves the 24-byte payload.
    const QByteArray payload = bytes.mid(10 + digits).chopped(6);
    return payload.size() == length ? payload : QByteArray("(length does not match)");
}

class DemoResponderTest : public ::testing::Test {
protected:
    // now is 30 seconds after the responder's start. The time stamps in the expected notation and
    // message lines are taken from it.
    const QDateTime start{QDate(2026, 12, 14), QTime(16, 0)};
    const QDateTime now = start.addSecs(30);
    DemoResponder demo{start};
    QList<QByteArray> unknown;

    // Gives the responder a recording's bytes and its length text, collects reads it has no answer
    // for, and joins station 1 as "Demo User".
    void SetUp() override
    {
        demo.setRecording("ID3 demo recording bytes", "00:00:08");
        demo.unknownRequest = [this](const QByteArray& message) { unknown.append(message); };
        join(1, "10.213.13.2", "Demo User");
    }

    void join(int station, const QByteArray& address, const QByteArray& user)
    {
        // A joining station's two reads, "RD" and "QW", each carrying the address, the user name
        // and the same trailing field.
        demo.joined(station, {"RD" + address + ' ' + user + " 661", "QW" + address + ' ' + user + " 661"});
    }

    // Reads go in one at a time at the same instant. Each answer is sorted by addressee, and
    // anything not for the asker or for everyone is counted as others.
    Heard send(int station, const QList<QByteArray>& reads)
    {
        Heard heard;
        for (const QByteArray& read : reads) {
            for (const Answer& answer : demo.received(station, read, now)) {
                heard.answers.append(answer);
                (answer.to == Answer::To::Asker      ? heard.asker
                 : answer.to == Answer::To::Everyone ? heard.everyone
                                                     : heard.others) += answer.message;
            }
        }
        return heard;
    }
    Heard send(const QByteArray& read) { return send(1, {read}); }
};

// Each request kind and what the station that sent it, every station, and
// the other stations hear (patterns over the joined messages; empty: none).
struct RequestCase {
    const char* name;
    QList<QByteArray> reads;
    const char* asker;
    const char* everyone = "";
    const char* others = "";
};

TEST_F(DemoResponderTest, AnswersEachRequestKindAsTheServerDoes)
{
    const QList<RequestCase> cases{
        {"settings", {"REQGLOBALS1A2"}, "^STARTDAT\\d\\d\\d+\"CII Number\".*Demo County Police.*ENDGLO$"},
        {"members, five lines each", {"REQTEAMLST1A2"}, "Demo Leader\r\nTeam Leader\r\n1\r\n0\r\n0\r\nDemo Primary.*ENDMLS$"},
        {"assignments", {"REQTEAMASS1A2"}, "^STARTDAT.*\\(none selected\\)\r\n\\(none selected\\)\r\nDemo Leader.*ENDMAS$"},
        {"hot keys", {"REQHOTKEYS1A2"}, "^STARTDAT.*Demands\r\nThreats.*Proof Of Life.*ENDHOT$"},
        {"seven person types", {"REQCATLST1A2"}, "Hostage\r\nVictim\r\nWitness\r\nFamily\r\nFriend\r\nNeighbour\r\nOther.*ENDCAT$"},
        {"master records", {"REQMRF1A2"}, "Master Record Data File.*Alex.*Sample.*ENDMRF$"},
        {"person records", {"REQREC1A2"}, "^STARTDAT.*Alex.*END OF FILE.*ENDREC$"},
        {"case number", {"NeedCaseNumber1A2"}, "^CaseNumberDEMO-0001$"},
        {"deadline: 89:30 left", {"DEADLINEUP1A2"}, "^CDTIME1012930$"},
        {"proof of life, asked bare", {"UPDATEREQLPOL"}, "^NPOLUPDATE12/14/2026 15:45:00 - demo proof of life, by phone$"},
        {"proof of life, with an id", {"UPDATEREQLPOL1A2"}, "^NPOLUPDATE"},
        {"main log", {"REQLOG1A2"}, "^STARTDAT.*DEMO EVENT.*Recording MP3 File: DEMO-0001-call-01\\.mp3.*ENDLOG$"},
        {"NPP report", {"REQNPP1A2"}, "NPP Report.*ENDNPP$"},
        {"ADMIN COMM log", {"REQADCOM1A2"}, "ADMIN COMM.*ENDADM$"},
        {"NOC log", {"REQNOC1A2"}, "NOC log.*ENDNOC$"},
        {"recordings list",
         {"REQLUD1A2"},
         "^STARTDAT\\d\\d\\d+DEMO-0001,Recordings\r\n1\r\nDEMO-0001-call-01\\.mp3,00:00:08\r\nENDLUD$"},
        {"recording 1", {"REQMP31A20001"}, "^STARTDAT0224ID3 demo recording bytesENDMP3$"},
        {"recording 2 is not listed", {"REQMP31A20002"}, ""},
        {"attachment list", {"REQLAT1A2"}, "^STARTDAT\\d\\d\\d+ 1 \r\nDemo: notes.*ATCH-1-DEMO-0001\\.txt\r\n.*ENDLST$"},
        {"attachment", {"REQATT1A2ATCH-1-DEMO-0001.txt"}, "^STARTDAT.*DEMO ATTACHMENT.*ENDATH$"},
        {"no attachment of that name", {"REQATT1A2ATCH-9-DEMO-0001.txt"}, ""},
        {"a name that is no plain file name", {"REQATT1A2../ATCH-1-DEMO-0001.txt"}, ""},
        {"text colours", {"REQTXTPREFS1A2"}, "^STARTDAT\\d\\d\\d+255,255,255,0,0,128,0,0,255,128,0,0ENDTXP$"},
        {"text conversations", {"REQTXTD1A2"}, "^STARTDAT.*1\\|True\\|Demo phone line\\|555-0100.*ENDTXD$"},
        {"first conversation's pane", {"REQTXT01A2"}, "^STARTDAT.*battery is low.*ENDTX0$"},
        {"folder sync", {"SyncInUpFldr1A2"}, "^SyncComplete$"},
        {"stations: none but the asker", {"REQSCN1A2"}, "^STARTDAT010ENDSCN$"},
        {"voice chat with the operator", {"REQVC1A2"}, "^VCDenied$"},
        {"readiness before a record save", {"CONFIRMSTAT"}, "^ComGud$"},
        {"two requests in one read", {"CONFIRMSTATNeedCaseNumber1A2"}, "^ComGudCaseNumberDEMO-0001$"},
        {"notation with a hot key",
         {"QA\x19" "12\x19" "3\x19Weapons\r\nHe has a rifle.\r\nIt is loaded."},
         "",
         "^LGUP\\{\\\\rtf1.*12/14/2026 16:00:30 - Notation By Demo User: \\\\par \\\\b Weapons\\\\b0\\\\par He has a "
         "rifle\\.\\\\par It is loaded\\.\\\\par -----------\\\\par \\}$"},
        {"notation without one", {"QA\x19" "12\x19" "0\x19Quiet {now}"}, "",
         "^LGUP.*Notation By Demo User: \\\\par Quiet \\\\\\{now\\\\\\}\\\\par -{11}\\\\par \\}$"},
        {"hot key change, echoed", {"ADDCHANGEHK@12/14/2026 15:30:00 - Notation By Demo Scribe:@2@1"}, "",
         "^ADDCHANGEHK@12/14/2026 15:30:00 - Notation By Demo Scribe:@2@1$"},
        {"ADMIN COMM message", {"ADCOMMNeed more coffee"}, "", "^ADDUP\\{.*16:00:30 - Demo User: \\\\par Need more coffee"},
        {"NOC note", {"NOCNOTEPerimeter set"}, "", "^NOCUP\\{.*Demo User: \\\\par Perimeter set"},
        {"sticky note", {"STNOTERelax"}, "", "^SNOCUPRelax$"},
        {"roster stamp", {"StampLog1A2"}, "", "^LGUP.*Team Roster Stamp By Demo User:.*Demo Leader - Team Leader"},
        {"taking the records lock", {"NOEDIT"}, "", "", "^IsEditingDemo User$"},
        {"giving it back", {"NOEDIT", "OKEDIT"}, "", "", "^IsEditingDemo UserOKEALL$"},
        {"who edits: nobody", {"NEWAREEDITING"}, "^OKEALL$"},
        {"quick check: nobody", {"QuickCheck"}, "^OKEALL$"},
        {"a stale lock reported free", {"YESEDIT", "NOTEDIT"}, "", "", "^IsEditingDemo UserOKEALL$"},
        {"the join's own words", {"DATAREQ1A2", "VCSSTL", "ENDKIL"}, ""},
    };
    for (const RequestCase& c : cases) {
        // Each case gets its own responder, so a lock, an upload or a log entry from an earlier
        // case cannot change its answers. This responder joins with the "QW" read alone.
        DemoResponder fresh(start);
        fresh.setRecording("ID3 demo recording bytes", "00:00:08");
        fresh.joined(1, {"QW10.213.13.2 Demo User 661"});
        Heard heard;
        for (const QByteArray& read : c.reads)
            for (const Answer& answer : fresh.received(1, read, now))
                (answer.to == Answer::To::Asker      ? heard.asker
                 : answer.to == Answer::To::Everyone ? heard.everyone
                                                     : heard.others) += answer.message;
        const auto check = [&](const char* who, const QByteArray& got, const char* pattern) {
            const QString text = QString::fromLatin1(got);
            // An empty pattern is treated as "nothing heard" because an empty regular expression
            // would match any bytes.
            if (*pattern == '\0')
                EXPECT_TRUE(got.isEmpty()) << c.name << ", " << who << ": " << test::printable(got).toStdString();
            else
                EXPECT_TRUE(QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::DotMatchesEverythingOption)
                                .match(text)
                                .hasMatch())
                    << c.name << ", " << who << ": " << test::printable(got.right(300)).toStdString();
        };
        check("asker", heard.asker, c.asker);
        check("everyone", heard.everyone, c.everyone);
        check("others", heard.others, c.others);
    }
    EXPECT_TRUE(unknown.isEmpty());
}

// What the demo sends must be what a station can read: each file through
// the station's own reader.
TEST_F(DemoResponderTest, TheEventsFilesReadAsTheStationsReadThem)
{
    // Each payload is unwrapped from its transfer and handed to the same reader a station uses, so
    // the format is checked as a station would read it, not only by pattern.
    const RecordingsListFile recordings = readRecordingsList(payloadOf(send("REQLUD1A2").asker, "LUD"));
    EXPECT_TRUE(recordings.whole);
    EXPECT_EQ(recordings.names, QList<QByteArray>{"DEMO-0001-call-01.mp3"});

    ConversationTables conversations;
    EXPECT_TRUE(readConversationColours(payloadOf(send("REQTXTPREFS1A2").asker, "TXP"), conversations));
    EXPECT_EQ(conversations.TxtOutColor.color(), QColor(0, 0, 255));
    EXPECT_TRUE(readConversationIndex(payloadOf(send("REQTXTD1A2").asker, "TXD"), conversations));
    EXPECT_TRUE(conversations.TxtActive[1]);

    TeamMemberTable members{};
    int count = 0;
    EXPECT_FALSE(ReadMemberData(payloadOf(send("REQTEAMLST1A2").asker, "MLS"), members, count));
    // count is 3 and members[3] holds the third member, "Demo Scribe".
    EXPECT_EQ(count, 3);
    EXPECT_EQ(members[3].Name, u"Demo Scribe"_s);
    clsTEAM team;
    std::array<QString, 3> others;
    EXPECT_FALSE(ReadTasgn(payloadOf(send("REQTEAMASS1A2").asker, "MAS"), 13, team, &others));

    AttachmentTable attachments;
    EXPECT_TRUE(ReadAttachmentList(payloadOf(send("REQLAT1A2").asker, "LST"), attachments));
    EXPECT_EQ(attachments.AttachCount, 1);

    QTemporaryDir folder;
    // Person types and record files load only from disk, so each payload is written to the
    // temporary folder first and its path is returned.
    const auto stored = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    PersonTypes types;
    EXPECT_EQ(types.LoadCATyps(stored(u"CATyps.dat"_s, payloadOf(send("REQCATLST1A2").asker, "CAT"))),
              recordfile::Success);
    EXPECT_EQ(types.RecTypeName(7), "Other");

    clsRecord records;
    // For person records, RecordPath names the file itself.
    records.RecordPath = stored(u"DEMO-0001_Records.rmq"_s, payloadOf(send("REQREC1A2").asker, "REC"));
    ASSERT_EQ(records.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(records.RecordDATA.reg(1), "1");
    EXPECT_EQ(records.RecordDATA.reg(10), "Subject");
    EXPECT_EQ(records.RecordDATA.cell(0, 1, 3, 9), "Demo");
    EXPECT_EQ(records.RecordDATA.cell(0, 1, 2, 3), "Demo Town") << "the city";

    MasterRecord_CLS master;
    // For the master file, RecordPath is a folder with a trailing slash, and the file sits in it
    // as MasterREC.rmq.
    master.RecordPath = folder.path() + u'/';
    stored(u"MasterREC.rmq"_s, payloadOf(send("REQMRF1A2").asker, "MRF"));
    ASSERT_EQ(master.RECORDLOAD(), recordfile::Success);
    EXPECT_EQ(master.RecordCount(), 2);
    EXPECT_EQ(master.MasterREC.cell(2, 3), "Sample");
}

// The first unknown read is reported. A second of the same kind with a different id is answered
// with nothing and not reported again.
TEST_F(DemoResponderTest, TellsOnceOfWhatItHasNoAnswerFor)
{
    EXPECT_TRUE(send("NOSUCHTHING1A2").answers.isEmpty());
    send("NOSUCHTHING1A3");
    EXPECT_EQ(unknown, QList<QByteArray>{"NOSUCHTHING1A2"});
}

// The hot key change finds the notation by its header, which the notation got from now. The log
// sent later shows the notation under hot key 1's name, "Demands".
TEST_F(DemoResponderTest, NotationsAndHotKeyChangesStayInTheLogALaterDownloadSends)
{
    send("QA\x19" "12\x19" "0\x19" "Demo: the subject hung up");
    const QByteArray header = "12/14/2026 16:00:30 - Notation By Demo User:";
    send("ADDCHANGEHK@" + header + "@1@1");
    const QByteArray log = payloadOf(send("REQLOG1A2").asker, "LOG");
    EXPECT_TRUE(log.contains(header + " \\par \\b Demands\\b0\\par Demo: the subject hung up\\par -----------\\par "))
        << log.toStdString();
}

TEST_F(DemoResponderTest, SavedRecordFileIsCheckedStoredAndAnnounced)
{
    // The three-letter marker after each piece's header ends the upload, so the pieces may be cut
    // anywhere. The first try ends with a changed last byte.
    const QByteArray file = QByteArray(3000, 'r');
    // The save: readiness, the CRC, then the simple upload in its pieces;
    // the CRC and the header arrive joined, a piece is cut across reads.
    EXPECT_EQ(send("CONFIRMSTAT").asker, "ComGud");
    const QByteArray damaged = file.left(2999) + 'x';
    // "SDAT0" is followed by one digit giving the length's digit count, then the length: 3000 has
    // 4 digits, giving "SDAT043000".
    Heard heard = send(1, {"rCRCVAL" + crcText(file) + "SDAT043000", damaged.left(1000), damaged.mid(1000) + "EREC"});
    // The reply carries the CRC of the bytes actually received, and a refused save tells the other
    // stations nothing.
    EXPECT_EQ(heard.asker, "BADCRC" + crcText(damaged));
    EXPECT_TRUE(heard.everyone.isEmpty());

    heard = send(1, {"rCRCVAL" + crcText(file), "SDAT043000", file.left(1400), file.mid(1400, 1400) + file.mid(2800),
                     "EREC"});
    // Only a matching save is acknowledged with GotFILE, announced to every station with RHBU, and
    // sent back by the next records request.
    EXPECT_EQ(heard.asker, "GotFILE");
    EXPECT_EQ(heard.everyone, "RHBU");
    EXPECT_EQ(payloadOf(send("REQREC1A2").asker, "REC"), file);
}

TEST_F(DemoResponderTest, FramedUploadOfAnAttachmentIsAcknowledgedBlockByBlock)
{
    // Bytes of i × 7 mod 251 vary from place to place, so a piece stored in the wrong spot would
    // not compare equal.
    QByteArray data(12345, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 % 251);
    const QByteArray name = "ATCH-2-DEMO-0001.bin";
    EXPECT_EQ(send("CRCVAL" + crcText(data)).asker, "GiddyUp");
    EXPECT_EQ(send("RECIVEATT" + name + ',').asker, "Msg_Rec");
    // "4096QB" opens the block sequence, and each block is then announced with its size, like
    // "0057QB" below.
    EXPECT_EQ(send("4096QB").asker, "Msg_Rec");
    EXPECT_EQ(send(data.mid(0, 4096)).asker, "Msg_Rec4096");
    // A block may come in pieces; only its last byte is acknowledged.
    EXPECT_TRUE(send(data.mid(4096, 1000)).answers.isEmpty());
    EXPECT_EQ(send(data.mid(5096, 3096)).asker, "Msg_Rec4096");
    EXPECT_EQ(send(data.mid(8192, 4096)).asker, "Msg_Rec4096");
    // 12345 − 3 × 4096 = 57 bytes are left for the last block. It is still acknowledged as
    // "Msg_Rec4096".
    EXPECT_EQ(send("0057QB").asker, "Msg_Rec");
    EXPECT_EQ(send(data.mid(12288)).asker, "Msg_Rec4096");
    EXPECT_EQ(send("ENDATT").asker, "Msg_RecAttachmentSaved");
    EXPECT_EQ(demo.storedFile(name), data);
    EXPECT_EQ(payloadOf(send("REQATT1A2" + name).asker, "ATH"), data);

    // Then the station's new list: every station is told, and it is what
    // the next list request gives.
    const QByteArray list = " 2 \r\nDemo: notes\r\nText\r\nATCH-1-DEMO-0001.txt\r\n1 KB\r\nA photo\r\nUNK\r\n" + name
        + "\r\n12.06 KB\r\n";
    // The header is built as in the record save: "SDAT0", the length's digit count, then the
    // list's length.
    const Heard heard = send(1, {"SDAT0" + QByteArray::number(QByteArray::number(list.size()).size())
                                     + QByteArray::number(list.size()),
                                 list, "ELST"});
    EXPECT_EQ(heard.everyone, "AttachmentUpdate");
    EXPECT_EQ(payloadOf(send("REQLAT1A2").asker, "LST"), list);
}

TEST_F(DemoResponderTest, FramedUploadsRefuseABadCrcOrAnUnplainName)
{
    const QByteArray data(100, 'a');
    // A CRC that does not match the 100 bytes sent. The refusal comes only at ENDMRF and carries
    // the CRC of what arrived.
    send("CRCVAL00 11 22 33");
    send("RECIVEMRF");
    send("4096QB");
    EXPECT_EQ(send("0100QB").asker, "Msg_Rec");
    EXPECT_EQ(send(data).asker, "Msg_Rec4096");
    EXPECT_EQ(send("ENDMRF").asker, "Msg_RecBADCRC" + crcText(data));

    EXPECT_EQ(send("CRCVAL" + crcText(data)).asker, "GiddyUp");
    // A name containing a path is refused with TIMEOUT. The next read is then answered as a
    // request, not stored as file bytes.
    EXPECT_EQ(send("RECIVEATT../ATCH-3-DEMO-0001.bin,").asker, "TIMEOUT");
    // Nothing is taken as the file's bytes after a refusal.
    EXPECT_EQ(send("CONFIRMSTAT").asker, "ComGud");
}

TEST_F(DemoResponderTest, RecordPhotoAndMasterFileUploadedInASaveComeBackWhenAskedFor)
{
    const QByteArray photo = QByteArray("\xFF\xD8 demo photo \xFF\xD9", 17);
    // The photo is sent without a CRCVAL first and is still acknowledged. It comes back encoded by
    // Stuff324, not as raw bytes.
    send("RECIVEPICDEMO-0001_01.jpg,");
    send("4096QB");
    send("0017QB");
    send(photo);
    EXPECT_EQ(send("ENDPIC").asker, "Msg_Rec");
    EXPECT_EQ(payloadOf(send("REQPICT1A2DEMO-0001_01.jpg").asker, "PIC"), Stuff324::Encode(photo));

    const QByteArray master(60, 'm');
    // A master file whose CRC matches is answered with MRFSaved and replaces the master records
    // sent to stations.
    EXPECT_EQ(send("CRCVAL" + crcText(master)).asker, "GiddyUp");
    send("RECIVEMRF");
    send("4096QB");
    send("0060QB");
    send(master);
    EXPECT_EQ(send("ENDMRF").asker, "Msg_RecMRFSaved");
    EXPECT_EQ(payloadOf(send("REQMRF1A2").asker, "MRF"), master);
}

TEST_F(DemoResponderTest, RecordsLockHasOneHolderAndTheOthersAreTold)
{
    join(2, "10.213.13.3", "Second User");
    // Only the other stations hear who took the lock. The holder itself gets no answer.
    EXPECT_EQ(send("NOEDIT").others, "IsEditingDemo User");
    EXPECT_EQ(demo.lockHolder(), u"Demo User"_s);
    // The second station asks who edits, and is refused the lock.
    EXPECT_EQ(send(2, {"NEWAREEDITING"}).asker, "IsEditingDemo User");
    EXPECT_EQ(send(2, {"NOEDIT"}).asker, "IsEditingDemo User");
    // A give-back from a station that does not hold the lock is ignored.
    EXPECT_EQ(send(2, {"OKEDIT"}).answers.size(), 0);
    EXPECT_EQ(demo.lockHolder(), u"Demo User"_s);
    // The holder's connection ends: the lock is free again.
    const QList<Answer> left = demo.left(1);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].message, "OKEALL");
    EXPECT_EQ(left[0].to, Answer::To::Others);
    EXPECT_TRUE(demo.lockHolder().isEmpty());
}

TEST_F(DemoResponderTest, RelaysAVoiceChatMessageToTheStationItNames)
{
    join(2, "10.213.13.3", "Second User");
    const Heard heard = send("qevqevcom|1|10.213.13.3");
    ASSERT_EQ(heard.answers.size(), 1);
    // The named station's address is replaced by the sender's, and the message goes only to
    // station 2. The station list then names only the other station, as "user@address" lines.
    EXPECT_EQ(heard.answers[0], (Answer{Answer::To::One, "qevqevcom|1|10.213.13.2", 2}));
    EXPECT_EQ(payloadOf(send("REQSCN1A2").asker, "SCN"), "Second User@10.213.13.3\r\n");
}

TEST_F(DemoResponderTest, LiveEntriesGoToEveryStationWithANewDeadlineEveryThird)
{
    const QList<Answer> first = demo.liveEntry(0, now);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].message.startsWith("LGUP"));
    EXPECT_TRUE(first[0].message.contains(liveEntryText(0)));
    EXPECT_EQ(first[0].to, Answer::To::Everyone);

    // Index 2 is the third entry. It brings a new deadline and a new proof of life along with the
    // log line.
    const QList<Answer> third = demo.liveEntry(2, now);
    ASSERT_EQ(third.size(), 3);
    EXPECT_EQ(third[1].message, "CDTIME1012800"); // 88 minutes from now
    EXPECT_EQ(third[2].message, "SETNEWPOL12/14/2026 16:00:30 - demo proof of life, voice heard");
    // The proof of life that the entry set is the one a later request gets, and the entry's text
    // stays in the main log.
    EXPECT_EQ(send("UPDATEREQLPOL").asker, "NPOLUPDATE12/14/2026 16:00:30 - demo proof of life, voice heard");
    EXPECT_TRUE(demo.mainLog().entries().back().lines.contains(liveEntryText(2)));
}

} // namespace
} // namespace qev::demo
