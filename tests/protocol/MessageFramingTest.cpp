// Where the next message ends in the server's byte stream, for each kind of
// message and for the cuts a read can make in it.
#include "protocol/FramedReads.h"
#include "protocol/MessageFraming.h"
#include "protocol/WireForms.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <functional>

using namespace qev;
using namespace qev::test;

namespace {

struct FramingRow {
    const char* name;
    QByteArray pending;
    // The size of the next message; 0: wait for more bytes.
    qsizetype size;
    FramingState state = {};
    FramedKind kind = FramedKind::Message;
};

const QByteArray kEntry = "LGUP{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 12:01 a \\{brace\\} and \\\\ back\\par}";
// As the rich text control writes it: its closing brace and a line break;
// some writers add a NUL.
const QByteArray kLineEnd = "\r\n";
const QByteArray kNul(1, '\0');

} // namespace

TEST(MessageFraming, FindsTheEndOfEachMessage)
{
    const FramingState receiving10{true, 10};
    const FramingState receiving100{true, 100};
    const FramingState uploading{false, 0, true};
    const QByteArray header = "STARTDAT0203xyzENDSCN";
    const QList<FramingRow> rows{
        // Live entries end with their RTF group, and the line end and NUL
        // written behind it.
        {"live entry, then another", kEntry + kEntry, kEntry.size()},
        {"live entry, then a notice", kEntry + "RHBU", kEntry.size()},
        {"live entry, then free text", kEntry + "CaseNumberC-1", kEntry.size()},
        {"entry with its line end, then another", kEntry + kLineEnd + kEntry, kEntry.size() + 2},
        {"entry with its line end, then a notice", kEntry + kLineEnd + "RHBU", kEntry.size() + 2},
        {"entry with its line end, then a deadline", kEntry + kLineEnd + "CDTIME1010203", kEntry.size() + 2},
        {"entry with its line end and a NUL, then free text", kEntry + kLineEnd + kNul + "CaseNumberC-2",
         kEntry.size() + 3},
        {"entry with its line end, then a header", kEntry + kLineEnd + header, kEntry.size() + 2},
        {"entry whose line end the read cut", kEntry + "\r", kEntry.size() + 1},
        {"the rest of a line end, then a notice", "\n" + kNul + "RHBU", 2, {}, FramedKind::LineEnd},
        {"ADMIN entry, then an entry", "ADDUP{a{b}c}LGUP{d}", 12},
        {"NOC entry alone", "NOCUP{x}", 8},
        {"live entry cut inside its group", kEntry.first(30), 0},
        {"live entry cut behind its keyword", "LGUP", 0},
        {"live entry without a group is text up to a form", "LGUPplain text RHBU", 15},
        // Fixed forms end where their form ends.
        {"notice, then unlock", "RHBUOKEALL", 4},
        {"unlock, then notice", "OKEALLRHBU", 6},
        {"the longer form wins", "FULL7RHBU", 5},
        {"acknowledgement with a number", "Msg_Rec4096RHBU", 11},
        {"deadline and its field", "CDTIME0010203RHBU", 13},
        {"deadline cut inside its field", "CDTIME00102", 0},
        {"piece id", "DATA0AFRHBU", 7},
        {"a count runs to the read's end", "ClearLogScreen120", 17},
        {"a count, then a notice", "ClearLogScreen12RHBU", 16},
        {"keyword cut", "RH", 0},
        {"relay prefix cut, any case", "QevQe", 0},
        // Free text keeps its read, up to a message no text holds.
        {"free text, then a transfer", "CaseNumberC-85 " + header, 15},
        {"free text quoting a header that does not fit", "CaseNumberC-85 STARTDAT0203 is a header", 39},
        {"free text quoting it, no transfer awaited", "CaseNumberC-85 STARTDAT0203 is a header", 39,
         {.transferAwaited = false}},
        // While a transfer is awaited, a message the server slipped in
        // before its marker came.
        {"free text, then the answer awaited", "CaseNumberC-85 STARTDAT0203abRHBUc", 15},
        // The server slipped a notice into the transfer: its marker lies
        // beyond the length.
        {"free text, then a transfer with a notice slipped in", "CaseNumberC-86 STARTDAT0203xyRHBUzENDSCN", 15},
        {"alert quoting an entry", "EACCCFire!LGUP{x}", 17},
        {"alert, then an entry", "EACCCFire!" + kEntry, 10},
        {"free text, then an ADMIN entry", "CaseNumberC-2ADDUP{\\rtf1 x}", 13},
        {"free text quoting an entry's start", "CaseNumberC-3 is LGUP {\\rtf1", 28},
        {"alert, then an acknowledgement an upload waits for", "EACCCFire!Msg_Rec4096", 10, uploading},
        {"free text, then an acknowledgement an upload waits for", "CaseNumberC-4Msg_Rec", 13, uploading},
        {"free text quoting an acknowledgement no upload waits for", "CaseNumberC-4Msg_Rec", 20},
        {"an alert ending in a time-out, no upload waiting", "EACCCTeam 2 has called a TIMEOUT", 32},
        {"an alert ending in a time-out an upload waits for", "EACCCTeam 2 has called a TIMEOUT", 25, uploading},
        {"an alert quoting a go-ahead, no upload waiting", "EACCCSay GiddyUp", 16},
        {"a case number, then an acknowledgement and a level", "QXVORN26-1Msg_RecFULL7", 10, uploading},
        // A form no text holds ends free text where it starts; so does a
        // line end.
        {"a name, then a notice", "IsEditingBobRHBU", 12},
        {"a case number, then an unlock", "CaseNumber26-000777OKEALL", 19},
        {"a case number, then a lock", "CaseNumber26-000777NEALL", 19},
        {"free text, then a line end", "CaseNumberC-5\r\nRHBU", 13},
        {"case number, deadline and a transfer", "CaseNumber26-009999CDTIME1010203" + header, 19},
        {"two file notices", "NewIUF@a.pngNewIUF@b.png", 12},
        {"a file notice, then its transfer", "SyncNAME@a.txt" + header, 14},
        {"a typed alert is not cut at the words people write", "EACCCAccess DENIED for FULL team, newline", 41},
        // A relay message between stations ends behind its address, and
        // behind its port for a port change; it also ends free text.
        {"two relay messages", "qevqevcom|6|10.77.0.5qevqevcom|4|10.77.0.5", 21},
        {"a relay message in any case, then free text", "QevQevCom|4|10.77.0.5CaseNumberC-1", 21},
        {"a port change, then a relay message", "qevqevcom|8|10.77.0.5|5353qevqevcom|6|10.77.0.5", 26},
        {"a port is only a port change's", "qevqevcom|6|10.77.0.5|5353", 21},
        {"free text, then a relay message", "CaseNumberC-1qevqevcom|4|10.77.0.5", 13},
        {"a relay message without its address is text up to the next", "qevqevcom|7|qevqevcom|4|10.77.0.5", 12},
        // Headers come alone, and wait to be whole.
        {"header with payload", "STARTDAT0210abcde", 12, {}, FramedKind::Header},
        {"header cut in its tag", "STARTD", 0},
        {"header cut in its width", "STARTDAT0", 0},
        {"header cut in its length", "STARTDAT031", 0},
        {"malformed header is no header", "STARTDATxx", 10},
        // Within a transfer's announced length only its bytes count; behind
        // it the transfer ends at its marker.
        {"payload and its end, then a message", "abcdefghijENDHOTRHBU", 16, receiving10, FramedKind::TransferEnd},
        {"the end behind slipped-in bytes", "abcdeLGUP{x}fghijENDHOTRHBU", 23, receiving10, FramedKind::TransferEnd},
        {"a marker inside the length is payload", "abcENDLOGjENDHOT", 16, receiving10, FramedKind::TransferEnd},
        {"a marker ending a read inside the length is payload", "abcENDLOG", 9, receiving10, FramedKind::Piece},
        {"the doubled board marker", "abcdefghijENDSBDENDSBDRHBU", 22, receiving10, FramedKind::TransferEnd},
        {"the doubled marker cut", "abcdefghijENDSBDEND", 0, receiving10},
        {"the doubled marker cut in its code", "abcdefghijENDSBDENDS", 0, receiving10},
        {"the board's marker without its copy", "abcdefghijENDSBD", 16, receiving10, FramedKind::TransferEnd},
        {"payload with a cut marker held back", "abcdefghijEND", 10, receiving10, FramedKind::Piece},
        {"a cut marker alone waits", "ENDH", 0, FramingState{true, 0}},
        {"an E inside the length is payload", "abcdE", 5, receiving10, FramedKind::Piece},
        {"a header inside the length is payload", "xyz" + header + "more", 28, receiving100, FramedKind::Piece},
        {"a read of payload that starts with a keyword", "TIMEOUT called by Team 2", 24, receiving100,
         FramedKind::Piece},
        {"a read of payload that starts with a deadline", "CDTIME1010203 and the log", 25, receiving100,
         FramedKind::Piece},
        {"a read of payload that starts with an entry", kEntry + "log", kEntry.size() + 3, FramingState{true, 500},
         FramedKind::Piece},
        // Bytes no keyword claims: what is left of a transfer given up.
        {"a tail, then a transfer", "fghijENDHOT" + header, 11},
        {"a tail, then an entry", "fghijENDIUPLGUP{x}", 11},
        {"stray bytes, then a header", "junk" + header, 4},
        {"stray bytes quoting a header that does not fit", "junkSTARTDAT0203 is a header", 28,
         {.transferAwaited = false}},
        {"stray bytes, then an entry", "C-77" + kEntry, 4},
        {"stray bytes, then an acknowledgement", "junkMsg_Rec", 4},
        {"a tail whose marker the read cut", "fghijEN", 5},
        {"the rest of a cut marker", "DIUPNewIUF@b.txt", 4},
        {"a held back start that was no marker", "ERHBU", 1},
    };
    for (const FramingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // As the read stands once no more has come for a while.
        FramingProgress progress;
        progress.settled = true;
        EXPECT_EQ(nextMessageSize(row.pending, row.state, progress), row.size) << row.pending.toStdString();
        if (row.size > 0)
            EXPECT_EQ(FramedKind(progress.kind), row.kind);
    }
}

// A message that may go on in the next read waits for it: a form that is the
// start of a longer one, free text at the read's end. The next read says
// where it ends; with no next read for a while it is taken as it stands.
TEST(MessageFraming, AMessageThatMayGoOnWaitsForTheNextRead)
{
    struct Reads {
        const char* name;
        QList<QByteArray> reads;
        // The size framed once each read has come (0: waits); the last once
        // no more comes.
        QList<qsizetype> sizes;
        qsizetype settledSize;
    };
    const QList<Reads> rows{
        {"the full level cut before its 7", {"FULL", "7RHBU"}, {0, 5}, 5},
        {"the full level alone", {"FULL"}, {0}, 4},
        {"the repeater's full level cut", {"1FULL", "7"}, {0, 6}, 6},
        {"the acknowledgement cut before its block", {"Msg_Rec", "4096"}, {0, 11}, 11},
        {"the acknowledgement cut inside its block", {"Msg_Rec4", "096"}, {0, 11}, 11},
        {"a name, then a notice", {"IsEditingBob", "RHBU"}, {0, 12}, 12},
        {"a name cut by the read", {"IsEditingBo", "b"}, {0, 0}, 12},
        {"a case number cut by the read, then a notice", {"CaseNumber26-00", "0777RHBU"}, {0, 19}, 19},
        {"a case number, then another message with text", {"CaseNumberC-1", "IsEditingBob"}, {0, 13}, 13},
        {"a name, then a notice cut", {"IsEditingBob", "RH", "BU"}, {0, 0, 12}, 12},
        {"a relay address cut", {"qevqevcom|6|10.77.0", ".5qevqevcom|4|10.77.0.5"}, {0, 21}, 21},
        {"a relay message cut in its form", {"qevqevcom|", "6|10.77.0.5qevqevcom|4|1"}, {0, 21}, 21},
        {"a port change cut before its port", {"qevqevcom|8|10.77.0.5", "|", "5353"}, {0, 0, 0}, 26},
        {"a port change, then another relay message", {"qevqevcom|8|10.77.0.5|53", "53qevqevcom|6|1"}, {0, 26}, 26},
    };
    for (const Reads& row : rows) {
        SCOPED_TRACE(row.name);
        FramingProgress progress;
        QByteArray pending;
        for (qsizetype i = 0; i < row.reads.size(); ++i) {
            pending += row.reads[i];
            EXPECT_EQ(nextMessageSize(pending, {}, progress), row.sizes[i]) << "after read " << i;
        }
        progress.settled = true;
        EXPECT_EQ(nextMessageSize(pending, {}, progress), row.settledSize);
    }
}

namespace {

// Frames `stream` in each cutting the network may make of it: one read, cut in
// two at every place, cut before every upper-case letter (where words start)
// and byte by byte. Returns what each cutting framed (without the line ends
// that act on nothing), by its name.
QList<std::pair<std::string, QList<Framed>>> framedInCuttings(const QByteArray& stream,
                                                               const std::function<void(FramedReads&)>& setUp = {})
{
    QList<std::pair<std::string, QList<qsizetype>>> cuttings{{"one read", {}}};
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        cuttings.append({"cut at " + std::to_string(cut), {cut}});
    QList<qsizetype> words, bytes;
    for (qsizetype at = 1; at < stream.size(); ++at) {
        bytes.append(at);
        if (stream[at] >= 'A' && stream[at] <= 'Z')
            words.append(at);
    }
    cuttings.append({"before every word", words});
    cuttings.append({"byte by byte", bytes});
    QList<std::pair<std::string, QList<Framed>>> results;
    for (const auto& [name, cuts] : cuttings)
        results.append({name, framedInReads(stream, cuts, setUp)});
    return results;
}

} // namespace

// Free text framed where the network cut it ends where the same bytes in one
// read end it: a level word, an acknowledgement with no upload waiting for
// it, a keyword at the start of a read are text like anywhere else in it; a
// code no text holds ends it wherever it starts.
TEST(MessageFraming, FreeTextEndsWhereItsBytesSayHoweverTheReadsCutIt)
{
    struct Row {
        const char* name;
        QByteArray stream;
        bool uploadWaiting;
        QList<QByteArray> messages;
    };
    const QList<Row> rows{
        {"an alert, then a denial in its text", "EACCCPerimeter DENIED", false, {"EACCCPerimeter DENIED"}},
        {"an alert naming the full level", "EACCCCommand post FULL", false, {"EACCCCommand post FULL"}},
        {"an alert quoting the time-out, no upload", "EACCCcalled a TIMEOUT", false, {"EACCCcalled a TIMEOUT"}},
        {"an alert quoting the go-ahead, no upload", "EACCCSay GiddyUp", false, {"EACCCSay GiddyUp"}},
        {"the go-ahead behind text while an upload waits", "EACCCSay GiddyUp", true, {"EACCCSay ", "GiddyUp"}},
        {"a name, then a notice", "IsEditingBobRHBU", false, {"IsEditingBob", "RHBU"}},
        // Every message that can follow free text ends it.
        {"a case number, then a name", "CaseNumberC-1IsEditingBob", false, {"CaseNumberC-1", "IsEditingBob"}},
        {"hot key echoes one behind another", "ADDCHANGEHK@a@3@1ADDCHANGEHK@b@1@1ADDCHANGEHK@c@2@1", false,
         {"ADDCHANGEHK@a@3@1", "ADDCHANGEHK@b@1@1", "ADDCHANGEHK@c@2@1"}},
        {"a sticky note, then an alert", "SNOCUPCall the TOCEACCCFire", false, {"SNOCUPCall the TOC", "EACCCFire"}},
        {"an alert, then a move to another port", "EACCCMove nowREDIRECT5214", false,
         {"EACCCMove now", "REDIRECT5214"}},
        {"an alert asking to redirect", "EACCCREDIRECT units", false, {"EACCCREDIRECT units"}},
        {"a case number, then a file notice", "QXVORN26-1NewIUF@a.png", false, {"QXVORN26-1", "NewIUF@a.png"}},
        {"a name, then a relay message", "IsEditingBobqevqevcom|4|10.77.0.5", false,
         {"IsEditingBob", "qevqevcom|4|10.77.0.5"}},
        {"a sticky note, then a relay message in another case", "SNOCUPTIMEOUTcQevQevCom|4|10.77.0.12", false,
         {"SNOCUPTIMEOUTc", "QevQevCom|4|10.77.0.12"}},
        {"an alert, then a line break and a level", "EACCCHello\r\nFULL7", false, {"EACCCHello", "FULL7"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<Framed> expected;
        for (const QByteArray& message : row.messages)
            expected.append({FramedKind::Message, message});
        for (const auto& [cutting, framed] : framedInCuttings(row.stream, [&](FramedReads& reads) {
                 reads.framer.uploadWaiting = [waiting = row.uploadWaiting] { return waiting; };
             }))
            EXPECT_EQ(framed, expected) << cutting << ": " << shown(framed);
    }
}

// Bytes no message claims (what a quoted code left of free text, the tail of
// a transfer given up) end where the next message starts, and wait for the
// next read like free text: however the reads cut them, the same messages
// and transfers come out.
TEST(MessageFraming, BytesNoMessageClaimsEndWhereTheNextMessageStartsHoweverTheReadsCutIt)
{
    const QByteArray slipped = "LGUP{\\rtf1 \\par}";
    struct Row {
        const char* name;
        QByteArray stream;
        QList<Framed> framed;
    };
    const QList<Row> rows{
        {"text behind a quoted code, then a level word and a hot key echo",
         "NPOLUPDATEaENDNEALLENDg\r\n1FULL7ADDCHANGEHK@",
         {{FramedKind::Message, "NPOLUPDATEaEND"},
          {FramedKind::Message, "NEALL"},
          {FramedKind::Message, "END"},
          {FramedKind::Message, "g\r\n1FULL7"},
          {FramedKind::Message, "ADDCHANGEHK@"}}},
        {"text behind a quoted code, then a transfer with entries slipped in",
         "SNOCUPFULLOKEALLh\r\nSTARTDAT014rr" + slipped + "rr" + slipped + "ENDLOG",
         {{FramedKind::Message, "SNOCUPFULL"},
          {FramedKind::Message, "OKEALL"},
          {FramedKind::Message, "h\r\n"},
          {FramedKind::Header, "STARTDAT014"},
          {FramedKind::TransferEnd, "rr" + slipped + "rr" + slipped + "ENDLOG"}}},
        {"text behind a quoted code, then a doubled marker", "SETNEWPOLsOKEALLpENDLOGENDLOGDATA0A1",
         {{FramedKind::Message, "SETNEWPOLs"},
          {FramedKind::Message, "OKEALL"},
          {FramedKind::Message, "pENDLOGENDLOG"},
          {FramedKind::Message, "DATA0A1"}}},
        {"text behind a quoted code ending in the start of a marker, then a notice", "EACCCvOKEALLENDRHBUOKEALL",
         {{FramedKind::Message, "EACCCv"},
          {FramedKind::Message, "OKEALL"},
          {FramedKind::Message, "END"},
          {FramedKind::Message, "RHBU"},
          {FramedKind::Message, "OKEALL"}}},
        {"text behind a quoted code holding markers' starts, then a level word", "EACCCbOKEALLENDENDDENIED\r\n",
         {{FramedKind::Message, "EACCCb"},
          {FramedKind::Message, "OKEALL"},
          {FramedKind::Message, "END"},
          {FramedKind::Message, "END"},
          {FramedKind::Message, "DENIED"}}},
        {"text behind a quoted code ending in a marker's start, then a transfer", "SETNEWPOLOKEALLENDSTARTDAT0203abcENDLOG",
         {{FramedKind::Message, "SETNEWPOL"},
          {FramedKind::Message, "OKEALL"},
          {FramedKind::Message, "END"},
          {FramedKind::Header, "STARTDAT0203"},
          {FramedKind::TransferEnd, "abcENDLOG"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [cutting, framed] : framedInCuttings(row.stream))
            EXPECT_EQ(framed, row.framed) << cutting << ": " << shown(framed);
    }
}

// A live entry whose closing brace never comes ends where the next document
// starts, with its keyword: no entry's text holds an unescaped "{\rtf". What
// follows acts, however the reads cut the stream. One that is escaped is
// the entry's text.
TEST(MessageFraming, ALiveEntryWhoseBraceNeverComesEndsWhereTheNextDocumentStarts)
{
    const QByteArray broken = "LGUP{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 12:00 cut sh";
    const QByteArray quoting = "ADDUP{\\rtf1 writes \\{\\rtf1 as text\\par}";
    struct Row {
        const char* name;
        QByteArray stream;
        QList<QByteArray> messages;
    };
    const QList<Row> rows{
        {"a broken entry, then an entry", broken + kEntry + "RHBU", {broken, kEntry, "RHBU"}},
        {"a broken entry, then one of another log", broken + "NOCUP{\\rtf1 x\\par}" + "OKEALL",
         {broken, "NOCUP{\\rtf1 x\\par}", "OKEALL"}},
        {"an entry quoting a document start", quoting + "RHBU", {quoting, "RHBU"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<Framed> expected;
        for (const QByteArray& message : row.messages)
            expected.append({FramedKind::Message, message});
        for (const auto& [cutting, framed] : framedInCuttings(row.stream))
            EXPECT_EQ(framed, expected) << cutting << ": " << shown(framed);
    }
}

// What follows a transfer the station gave up when it stalled is that
// transfer's rest only where its end marker stands where its announced
// length says, once the entries the server slipped in are taken out: then it
// is framed as the transfer's bytes, a header it quotes included, and the
// slipped entries as messages in their place. Anything else (the server's
// next transfer, as long as the rest would have been; live traffic) is
// framed as messages, as without the give-up. A transfer the server slipped
// in whose header came in an earlier read than its marker ends nothing
// else. Each stream is framed the same however the reads cut it.
TEST(MessageFraming, WhatFollowsATransferGivenUpIsItsRestOnlyWhereItsMarkerSaysSo)
{
    const QByteArray rest = "tech note: STARTDAT0599999 in the log\\par ";
    const QByteArray gaveUp = "STARTDAT02" + QByteArray::number(10 + rest.size()) + "0123456789";
    const QByteArray entry = kEntry;
    // The next transfer, exactly as long as the rest and its marker.
    const QByteArray nextPayload(rest.size() - 12, 'n');
    const QByteArray next = "STARTDAT02" + QByteArray::number(nextPayload.size()) + nextPayload + "ENDSCN";
    ASSERT_EQ(next.size(), rest.size() + 6);
    const QByteArray slipped = "STARTDAT0203xyzENDSCN";
    const QByteArray hot = "hot one\r\nhot two" + slipped + "\r\nhot three\r\n";
    const QByteArray nocEntry = "NOCUP{\\rtf1 after the stall\\par}";
    // Given up with a live entry slipped in among the bytes that came.
    const QByteArray gaveUpAfterEntry =
        "STARTDAT02" + QByteArray::number(10 + rest.size()) + "01234" + kEntry + "56789";
    // A hot key file whose text quotes a header, given up right before it.
    const QByteArray quotingRest = "STARTDAT0599999ENDHOT is what the server sends\r\n";
    const QByteArray markerRest = "a note quoting ENDLOG in it\\par ";
    const QByteArray gaveUpBeforeQuotedMarker =
        "STARTDAT02" + QByteArray::number(10 + markerRest.size()) + "0123456789";
    const QByteArray gaveUpBeforeHeader = "STARTDAT02" + QByteArray::number(10 + quotingRest.size()) + "0123456789";
    // Given up with a notice slipped in, the transfer's last byte held back
    // as the start of an end marker that the stall cut.
    const QByteArray gaveUpOnMarkersStart = "STARTDAT0210" "abcde" "NPOLUPDATEvb" "fghij" "E";
    struct Row {
        const char* name;
        // Framed and given up before the stream comes; empty: nothing is.
        QByteArray gaveUp;
        QByteArray stream;
        QList<Framed> framed;
    };
    using K = FramedKind;
    const QList<Row> rows{
        {"its rest, quoting a header, then live traffic",
         gaveUp,
         rest + "ENDLOG" + "RHBU" + "CDTIME0000042" + entry + "OKEALL",
         {{K::TransferEnd, rest + "ENDLOG"},
          {K::Message, "RHBU"},
          {K::Message, "CDTIME0000042"},
          {K::Message, entry},
          {K::Message, "OKEALL"}}},
        {"its rest with an entry slipped in",
         gaveUp,
         rest.first(14) + entry + rest.sliced(14) + "ENDLOG" + "RHBU",
         {{K::Piece, rest.first(14)}, {K::Message, entry}, {K::TransferEnd, rest.sliced(14) + "ENDLOG"},
          {K::Message, "RHBU"}}},
        {"an entry, then its rest",
         gaveUp,
         entry + rest + "ENDLOG" + "RHBU",
         {{K::Message, entry}, {K::TransferEnd, rest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"the next transfer, as long as the rest would be",
         gaveUp,
         next + "RHBU",
         {{K::Header, next.first(12)}, {K::TransferEnd, next.sliced(12)}, {K::Message, "RHBU"}}},
        // Until the bytes behind a marker show whether it stands inside a
        // transfer, it is no end of the rest.
        {"the next transfer, quoting a marker where the rest's would stand",
         "STARTDAT0211",
         "STARTDAT018ENDLOGnsENDLOG" "RHBU",
         {{K::Header, "STARTDAT018"}, {K::TransferEnd, "ENDLOGnsENDLOG"}, {K::Message, "RHBU"}}},
        {"a code and a relay message, then the next transfer quoting a marker where the rest's would stand",
         "STARTDAT0212",
         "DATA0A1" "QevQevCom|4|10.77.0.12" "STARTDAT018ENDLOGnsENDLOG",
         {{K::Message, "DATA0A1"},
          {K::Message, "QevQevCom|4|10.77.0.12"},
          {K::Header, "STARTDAT018"},
          {K::TransferEnd, "ENDLOGnsENDLOG"}}},
        // An empty notice or two words of the file's own: which was slipped
        // in is in doubt, but either way the marker ends the rest.
        {"its rest with what was slipped in in doubt",
         "STARTDAT0216",
         "ohjxDENIEDDENIED" "ADDCHANGEHK@" "ENDTXP" "NEALL",
         {{K::TransferEnd, "ohjxDENIEDDENIEDADDCHANGEHK@ENDTXP"}, {K::Message, "NEALL"}}},
        {"live traffic and a file, the rest never coming",
         gaveUp,
         "RHBU" + entry + "CDTIME0000042" + slipped + "OKEALL",
         {{K::Message, "RHBU"},
          {K::Message, entry},
          {K::Message, "CDTIME0000042"},
          {K::Header, slipped.first(12)},
          {K::TransferEnd, slipped.sliced(12)},
          {K::Message, "OKEALL"}}},
        {"its rest, with an entry slipped in before the stall",
         gaveUpAfterEntry,
         rest + "ENDLOG" + "RHBU",
         {{K::Message, entry}, {K::TransferEnd, rest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"its rest, with entries slipped in before the stall and after",
         gaveUpAfterEntry,
         rest.first(14) + nocEntry + rest.sliced(14) + "ENDLOG" + "RHBU",
         {{K::Message, entry},
          {K::Piece, rest.first(14)},
          {K::Message, nocEntry},
          {K::TransferEnd, rest.sliced(14) + "ENDLOG"},
          {K::Message, "RHBU"}}},
        {"its rest, starting with the file's own quoted header",
         gaveUpBeforeHeader,
         quotingRest + "ENDHOT" + "RHBU",
         {{K::TransferEnd, quotingRest + "ENDHOT"}, {K::Message, "RHBU"}}},
        {"its rest, quoting the marker that an entry slipped in moves past the length",
         gaveUpBeforeQuotedMarker,
         entry + markerRest + "ENDLOG" + "RHBU",
         {{K::Message, entry}, {K::TransferEnd, markerRest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"its last byte held back as a marker's start, then live traffic, the rest never coming",
         gaveUpOnMarkersStart,
         "EACCCalert" "RHBU",
         {{K::Piece, "E"}, {K::Message, "EACCCalert"}, {K::Message, "RHBU"}}},
        {"its last byte held back as a marker's start, then the rest of that marker",
         gaveUpOnMarkersStart,
         "NDLOG" "RHBU",
         {{K::Message, "NPOLUPDATEvb"}, {K::TransferEnd, "ENDLOG"}, {K::Message, "RHBU"}}},
        {"a transfer slipped in, its marker past the length",
         {},
         "STARTDAT0229" + hot + "ENDHOT" + "RHBU",
         {{K::Header, "STARTDAT0229"}, {K::TransferEnd, hot + "ENDHOT"}, {K::Message, "RHBU"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // In one read, and cut in two at every place.
        for (qsizetype cut = 0; cut < row.stream.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            FramedReads reads;
            if (!row.gaveUp.isEmpty()) {
                reads.read(row.gaveUp);
                ASSERT_TRUE(reads.framer.state().receiving);
                // The receiver's bytes of it, as the framing counted them.
                QByteArray got;
                for (const auto& [kind, bytes] : reads.framed)
                    if (kind == K::Piece)
                        got += bytes;
                reads.framer.giveUp(got, {got.size()});
                reads.framed.clear();
                reads.framer.slippedBeforeGiveUp = [&reads](std::vector<QByteArray> messages) {
                    for (const QByteArray& message : messages)
                        reads.framed.append({K::Message, message});
                };
            }
            if (cut > 0)
                reads.read(row.stream.first(cut));
            reads.read(row.stream.sliced(cut));
            reads.quiet();
            EXPECT_EQ(reads.framed, row.framed) << shown(reads.framed);
            EXPECT_EQ(reads.unframed(), 0);
        }
    }
}

// Bytes behind a transfer given up wait for the bytes that tell whether they
// are its rest no longer than the hold; then they are framed as messages.
TEST(MessageFraming, BytesBehindAGiveUpWaitNoLongerThanTheHold)
{
    GivenUpRest::Clock::time_point now{};
    FramedReads reads;
    reads.framer.clock = [&now] { return now; };
    reads.read("STARTDAT0240" + QByteArray(10, 'x'));
    reads.framer.giveUp();
    reads.framed.clear();
    reads.read("RHBU");
    now += GivenUpRest::kHold / 2;
    reads.read("CDTIME0000042");
    EXPECT_TRUE(reads.framed.isEmpty());
    now += GivenUpRest::kHold / 2;
    reads.read("OKEALL");
    const QList<Framed> framed{
        {FramedKind::Message, "RHBU"}, {FramedKind::Message, "CDTIME0000042"}, {FramedKind::Message, "OKEALL"}};
    EXPECT_EQ(reads.framed, framed) << shown(reads.framed);
}

// A long rest takes longer than the hold to come: bytes that start as no
// live message does are held on while they keep coming, so a header quoted
// in them starts nothing; live messages behind a give-up still wait no
// longer than the hold (above).
TEST(MessageFraming, ARestThatKeepsComingIsHeldPastTheHold)
{
    GivenUpRest::Clock::time_point now{};
    FramedReads reads;
    reads.framer.clock = [&now] { return now; };
    QByteArray payload;
    for (int line = 0; payload.size() < 3000; ++line)
        payload += line == 100 ? "a note quoting STARTDAT0599999 \\par "
                               : "line " + QByteArray::number(line) + " \\par ";
    payload.truncate(3000);
    ASSERT_GT(payload.indexOf("STARTDAT"), 1000);
    reads.read("STARTDAT043000" + payload.first(1000));
    ASSERT_TRUE(reads.framer.state().receiving);
    reads.framer.giveUp(payload.first(1000), {1000});
    reads.framed.clear();
    const QByteArray rest = payload.sliced(1000) + "ENDLOG";
    for (qsizetype at = 0; at < rest.size(); at += 200) {
        reads.read(rest.sliced(at, std::min<qsizetype>(200, rest.size() - at)));
        now += GivenUpRest::kHold / 4;
    }
    reads.read("RHBU");
    reads.quiet();
    const QList<Framed> framed{{FramedKind::TransferEnd, rest}, {FramedKind::Message, "RHBU"}};
    EXPECT_EQ(reads.framed, framed) << shown(reads.framed);
}

// A header inside free text starts a transfer where the station awaits one,
// or where its end marker stands where its length puts it. Otherwise it is
// text people typed (an alert quoting what the server sends): the text ends
// as it would without it, and what follows acts, however the reads cut it.
TEST(MessageFraming, AHeaderQuotedInFreeTextStartsNoTransferNobodyAskedFor)
{
    struct Row {
        const char* name;
        QByteArray stream;
        bool awaited;
        QList<Framed> framed;
    };
    using K = FramedKind;
    const QList<Row> rows{
        {"an alert quoting a header, then a notice",
         "EACCCCheck STARTDAT0599999 now" "RHBU",
         false,
         {{K::Message, "EACCCCheck STARTDAT0599999 now"}, {K::Message, "RHBU"}}},
        {"an alert ending in a quoted header, then an entry",
         "EACCCSee STARTDAT0599999" + kEntry,
         false,
         {{K::Message, "EACCCSee STARTDAT0599999"}, {K::Message, kEntry}}},
        {"a sticky note quoting a header, then a line break and a level", "SNOCUPSTARTDAT0212 fix\r\nFULL7", false,
         {{K::Message, "SNOCUPSTARTDAT0212 fix"}, {K::Message, "FULL7"}}},
        {"a name, then a whole transfer nobody asked for",
         "IsEditingBob" "STARTDAT0203abcENDLOG" "RHBU",
         false,
         {{K::Message, "IsEditingBob"}, {K::Header, "STARTDAT0203"}, {K::TransferEnd, "abcENDLOG"}, {K::Message, "RHBU"}}},
        {"an alert, then the transfer asked for",
         "EACCCSee" "STARTDAT0599999abc",
         true,
         {{K::Message, "EACCCSee"}, {K::Header, "STARTDAT0599999"}, {K::Piece, "abc"}}},
        // The folder sync sends each file unasked, right behind its name.
        {"a folder sync's file name, then its file, cut",
         "SyncNAME@lost.doc" "STARTDAT0599999abc",
         false,
         {{K::Message, "SyncNAME@lost.doc"}, {K::Header, "STARTDAT0599999"}, {K::Piece, "abc"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [cutting, framed] : framedInCuttings(row.stream, [&](FramedReads& reads) {
                 reads.framer.transferAwaited = [awaited = row.awaited] { return awaited; };
             }))
            EXPECT_EQ(framed, row.framed) << cutting << ": " << shown(framed);
    }
}

// The rest of a transfer given up may pause as its transfer did: a pause
// shorter than the watchdog's leaves it the transfer's, so a header quoted
// in it starts nothing. A rest that pauses as long as the watchdog waits has
// stalled again: what came of it is the transfer's, and what follows is
// judged as before, the rest's remainder or live traffic.
TEST(MessageFraming, ARestBrokenByAPauseIsStillItsOwn)
{
    using namespace std::chrono_literals;
    using K = FramedKind;
    const QByteArray rest = "rest quoting STARTDAT0599999 !";
    ASSERT_EQ(rest.size(), 30);
    const QByteArray first = rest.first(12);
    const QByteArray second = rest.sliced(12) + "ENDLOG";
    // A rest whose first bytes are a code the file quotes.
    const QByteArray live = "OKEALL is what the file says!!";
    ASSERT_EQ(live.size(), 30);
    struct Row {
        const char* name;
        // Each read, and how long the server paused before it.
        QList<std::pair<std::chrono::milliseconds, QByteArray>> reads;
        QList<Framed> framed;
    };
    const QList<Row> rows{
        {"a pause the reads settle in", {{0ms, first}, {300ms, second + "RHBU"}},
         {{K::TransferEnd, rest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"a pause just short of the watchdog's", {{0ms, first}, {900ms, second + "RHBU"}},
         {{K::TransferEnd, rest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"a pause, then an entry slipped in", {{0ms, first}, {400ms, kEntry}, {0ms, second + "RHBU"}},
         {{K::Piece, first}, {K::Message, kEntry}, {K::TransferEnd, second}, {K::Message, "RHBU"}}},
        {"two pauses, one cut inside the quoted header",
         {{0ms, rest.first(23)}, {300ms, rest.sliced(23)}, {500ms, "ENDLOG"}, {0ms, "RHBU"}},
         {{K::TransferEnd, rest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"a rest that starts as a live message does, then a pause before its marker",
         {{0ms, live.first(6)}, {300ms, live.sliced(6) + "ENDLOG" + "RHBU"}},
         {{K::TransferEnd, live + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"the rest stalling again, then its remainder", {{0ms, first}, {1500ms, second}, {0ms, "RHBU"}},
         {{K::TransferEnd, rest + "ENDLOG"}, {K::Message, "RHBU"}}},
        {"the rest stalling again, its remainder never coming", {{0ms, first}, {1500ms, "RHBU"}, {0ms, "CDTIME0000042"}},
         {{K::Piece, first}, {K::Message, "RHBU"}, {K::Message, "CDTIME0000042"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FramedReads reads;
        reads.read("STARTDAT0240" + QByteArray(10, 'x'));
        reads.stall();
        reads.framed.clear();
        for (const auto& [pause, bytes] : row.reads) {
            reads.pause(pause);
            reads.read(bytes);
        }
        reads.quiet();
        EXPECT_EQ(reads.framed, row.framed) << shown(reads.framed);
        EXPECT_EQ(reads.unframed(), 0);
    }
}

// A transfer given up before any byte of its own, whose rest never comes:
// live traffic follows, then the next answer with entries slipped into it.
// Its marker would make the bytes the rest only with that answer's header
// among the rest's own bytes, right behind a slipped entry's line end: the
// header is the next answer's, and nothing is taken for the rest, however
// the reads cut the bytes.
TEST(MessageFraming, AHeaderBehindASlippedEntrysLineEndIsTheNextAnswer)
{
    using K = FramedKind;
    const QByteArray first = "LGUP{\\rtf1 a\\par}";
    const QByteArray relay = "qevqevcom|8|10.77.0.5|5353";
    const QByteArray second = "ADDUP{\\rtf1 bbbbb\\par}";
    const QByteArray inner = "LGUP{\\rtf1 \\par}";
    const QByteArray answer = "b" + inner + "b" + inner + "ENDLOG";
    const QByteArray stream =
        first + QByteArray("\r\n\0", 3) + relay + second + QByteArray("\r\n\0", 3) + "STARTDAT012" + answer;
    const QList<Framed> expected{
        {K::Message, first}, {K::Message, relay}, {K::Message, second}, {K::Header, "STARTDAT012"},
        {K::TransferEnd, answer}};
    for (const auto& [cutting, framed] : framedInCuttings(stream, [](FramedReads& reads) {
             reads.read("STARTDAT0215");
             reads.framer.giveUp();
             reads.framed.clear();
         }))
        EXPECT_EQ(framed, expected) << cutting << ": " << shown(framed);
}

namespace {

// A hot key file that quotes its own end marker: from the quote on, its
// bytes are as many as `slippedBehind` (an entry the server may slip in).
struct QuotingFile {
    QByteArray head = "key one\r\nkey: PARTIAL\r\nkey three: the server ends with ";
    QByteArray tail;
    QByteArray file;

    explicit QuotingFile(const QByteArray& slippedBehind)
        : tail("ENDHOT" + QByteArray(" and the keys go on").leftJustified(slippedBehind.size() - 6, '.'))
        , file(head + tail)
    {
    }
    QByteArray header() const
    {
        const QByteArray length = QByteArray::number(file.size());
        return "STARTDAT0" + QByteArray::number(length.size()) + length;
    }
};

} // namespace

// An end marker the file quotes, which messages slipped in ahead of it put
// exactly where the transfer's length (and a set of those messages) puts its
// end, and the file's own marker behind it: both explain the transfer. It
// is one end in doubt, up to the marker furthest on that explains it, and
// the messages both readings take as messages are handed on; those only one
// takes are in doubt. Where the marker behind the first explains nothing,
// the first ends the transfer. The same in one read and cut anywhere.
TEST(MessageFraming, AMarkerTheFileQuotesIsACandidateLikeASlippedMessage)
{
    const QByteArray behind = "NOCUP{\\rtf1 slipped where the quote would stand\\par}";
    const QByteArray first = "LGUP{\\rtf1 slipped first\\par}";
    const QuotingFile hot(behind);
    ASSERT_EQ(hot.tail.size(), behind.size());
    ASSERT_EQ(hot.file.size(), hot.head.size() + behind.size());
    const QByteArray headFirst = hot.head.first(9);
    const QByteArray headRest = hot.head.sliced(9);
    using K = FramedKind;
    struct Row {
        const char* name;
        QByteArray payload;
        QList<Framed> framed;
        // The end is in doubt; what is in doubt beside it.
        bool inDoubt;
        QList<QByteArray> doubted;
    };
    const QByteArray pushed = headFirst + first + headRest + behind + hot.tail + "ENDHOT";
    const QByteArray atLength = headFirst + headRest + behind + hot.tail + "ENDHOT";
    const QByteArray alone = headFirst + first + hot.file + "ENDHOT";
    const QList<Row> rows{
        {"slipped messages make the quote land exactly",
         pushed,
         {{K::Header, hot.header()}, {K::TransferEnd, pushed}, {K::Message, first}, {K::Message, "RHBU"}},
         true,
         {behind}},
        {"the quote lands at exactly the announced length",
         atLength,
         {{K::Header, hot.header()}, {K::TransferEnd, atLength}, {K::Message, "RHBU"}},
         true,
         {behind}},
        {"the file's own marker alone explains it",
         alone,
         {{K::Header, hot.header()}, {K::TransferEnd, alone}, {K::Message, "RHBU"}},
         false,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray stream = hot.header() + row.payload + "RHBU";
        for (qsizetype cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            FramedReads reads;
            if (cut > 0)
                reads.read(stream.first(cut));
            reads.read(stream.sliced(cut));
            reads.quiet();
            EXPECT_EQ(reads.framed, row.framed) << shown(reads.framed);
            EXPECT_EQ(reads.unframed(), 0);
            EXPECT_EQ(reads.endsInDoubt.size(), row.inDoubt ? 1 : 0);
            if (row.inDoubt && !reads.endsInDoubt.isEmpty()) {
                EXPECT_EQ(reads.endsInDoubt.front().first, 1);
                EXPECT_EQ(reads.endsInDoubt.front().second, std::vector<int>{endCodeNumber("ENDHOT")});
            }
            EXPECT_EQ(reads.doubted, row.doubted);
        }
    }
}

// A transfer's end that a marker behind it may still turn into a quote is
// held while its next bytes may show one, and no longer than the hold; a
// message right behind it is the server's next traffic, and lets it go at
// once. Live traffic behind a real end comes out in order.
TEST(MessageFraming, AHeldEndWaitsNoLongerThanTheHold)
{
    const QByteArray behind = "NOCUP{\\rtf1 slipped where the quote would stand\\par}";
    const QuotingFile hot(behind);
    const QByteArray first = "LGUP{\\rtf1 slipped first\\par}";
    using K = FramedKind;
    {
        FramedReads reads;
        reads.framer.clock = [&reads] { return reads.now; };
        reads.read(hot.header() + first + hot.file + "ENDHOT" + "xyz");
        ASSERT_TRUE(reads.framer.holdingEnd());
        EXPECT_EQ(reads.unframed(), 9) << "the marker and the bytes behind it wait";
        reads.now += EndCandidates::kHold / 2;
        reads.read(" more");
        EXPECT_TRUE(reads.framer.holdingEnd());
        reads.now += EndCandidates::kHold / 2;
        reads.read("\r\nRHBU");
        EXPECT_FALSE(reads.framer.holdingEnd());
        reads.quiet();
        ASSERT_GE(reads.framed.size(), 2);
        EXPECT_EQ(reads.framed[1], (Framed{K::TransferEnd, first + hot.file + "ENDHOT"})) << shown(reads.framed);
        EXPECT_EQ(reads.framed.back(), (Framed{K::Message, "RHBU"})) << shown(reads.framed);
        EXPECT_TRUE(reads.endsInDoubt.isEmpty());
    }
    {
        FramedReads reads;
        reads.framer.clock = [&reads] { return reads.now; };
        reads.read(hot.header() + first + hot.file + "ENDHOT" + "RHBU");
        EXPECT_FALSE(reads.framer.holdingEnd());
        const QList<Framed> expected{
            {K::Header, hot.header()}, {K::TransferEnd, first + hot.file + "ENDHOT"}, {K::Message, "RHBU"}};
        EXPECT_EQ(reads.framed, expected) << shown(reads.framed);
    }
}

// A transfer's end decided by its marker and a marker quoted further on
// comes out the same however the reads cut the bytes behind it. An entry
// right behind the first marker is the server's next traffic, even where it
// quotes a marker that would explain the transfer as well and a header that
// ends the search for markers: an entry cut by a read waits for its bytes
// instead of letting that header decide. Where stray bytes stand between,
// both markers explain the transfer, and its end is in doubt.
TEST(MessageFraming, TheEndOfATransferQuotingCodesDoesNotDependOnTheReads)
{
    // The file's own text quotes codes a server may slip in: 18 bytes of
    // them, or 21.
    const QByteArray codes = "notes: OKEALLOKEALLDENIED said";
    const QByteArray timeouts = "notes: TIMEOUTTIMEOUTTIMEOUT said";
    const QByteArray quoting = "NOCUP{\\rtf1 ENDHOT then STARTDAT0599999 quoted\\par}";
    const QByteArray quotingMarker = "NOCUP{\\rtf1 ENDHOT quoted\\par}";
    const auto header = [](const QByteArray& payload) {
        const QByteArray length = QByteArray::number(payload.size());
        return "STARTDAT0" + QByteArray::number(length.size()) + length;
    };
    const qsizetype quote = quotingMarker.indexOf("ENDHOT") + 6;
    using K = FramedKind;
    struct Row {
        const char* name;
        QByteArray stream;
        QList<Framed> framed;
        bool inDoubt;
    };
    const QList<Row> rows{
        {"an entry right behind the marker",
         header(codes) + codes + "ENDTXP" + quoting + "\r\n" + "RHBU",
         {{K::Header, header(codes)}, {K::TransferEnd, codes + "ENDTXP"}, {K::Message, quoting}, {K::Message, "RHBU"}},
         false},
        {"stray bytes between the marker and the entry",
         header(timeouts) + timeouts + "ENDTXP" + "xyz" + quotingMarker + "\r\n" + "RHBU",
         {{K::Header, header(timeouts)},
          {K::TransferEnd, timeouts + "ENDTXPxyz" + quotingMarker.first(quote)},
          {K::Message, quotingMarker.sliced(quote)},
          {K::Message, "RHBU"}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<std::pair<std::string, QList<qsizetype>>> cuttings{{"one read", {}}};
        QList<qsizetype> words, bytes;
        for (qsizetype at = 1; at < row.stream.size(); ++at) {
            cuttings.append({"cut at " + std::to_string(at), {at}});
            bytes.append(at);
            if (row.stream[at] >= 'A' && row.stream[at] <= 'Z')
                words.append(at);
        }
        cuttings.append({"before every word", words});
        cuttings.append({"byte by byte", bytes});
        for (const auto& [cutting, cuts] : cuttings) {
            FramedReads reads;
            qsizetype from = 0;
            for (const qsizetype cut : cuts) {
                reads.read(row.stream.sliced(from, cut - from));
                from = cut;
            }
            reads.read(row.stream.sliced(from));
            reads.quiet();
            // The line end behind an entry acts on nothing, whichever read
            // it came in.
            QList<Framed> framed = reads.framed;
            framed.removeIf([](const Framed& f) { return f.first == K::LineEnd; });
            for (auto& [kind, message] : framed)
                while (kind == K::Message && (message.endsWith('\r') || message.endsWith('\n')))
                    message.chop(1);
            EXPECT_EQ(shown(framed), shown(row.framed)) << cutting;
            EXPECT_EQ(reads.endsInDoubt.size(), row.inDoubt ? 1 : 0) << cutting;
        }
    }
}
