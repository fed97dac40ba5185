// Where the next message ends in the server's byte stream, for each kind of
// message and for the cuts a read can make in it.
#include "protocol/MessageFraming.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

using namespace qev;

namespace {

struct FramingRow {
    const char* name;
    QByteArray pending;
    // The size of the next message; 0: wait for more bytes.
    qsizetype size;
    FramingState state = {};
};

const QByteArray kEntry = "LGUP{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 12:01 a \\{brace\\} and \\\\ back\\par}";

} // namespace

TEST(MessageFraming, FindsTheEndOfEachMessage)
{
    const FramingState receiving10{true, 10};
    const QList<FramingRow> rows{
        // Live entries end with their RTF group.
        {"live entry, then another", kEntry + kEntry, kEntry.size()},
        {"live entry, then a notice", kEntry + "RHBU", kEntry.size()},
        {"live entry, then free text", kEntry + "CaseNumberC-1", kEntry.size()},
        {"ADMIN entry, then an entry", "ADDUP{a{b}c}LGUP{d}", 12},
        {"NOC entry alone", "NOCUP{x}", 8},
        {"live entry cut inside its group", kEntry.first(30), 0},
        {"live entry cut behind its keyword", "LGUP", 0},
        {"live entry without a group keeps its read", "LGUPplain text RHBU", 19},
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
        // Free text keeps its read, whatever it quotes.
        {"free text quoting a header", "CaseNumberC-85 STARTDAT0203xyzENDSCN", 36},
        {"alert quoting an entry", "EACCCFire!LGUP{x}", 17},
        {"alert, then an entry", "EACCCFire!" + kEntry, 10},
        {"free text, then an ADMIN entry", "CaseNumberC-2ADDUP{\\rtf1 x}", 13},
        {"free text quoting an entry's start", "CaseNumberC-3 is LGUP {\\rtf1", 28},
        // Headers come alone, and wait to be whole.
        {"header with payload", "STARTDAT0210abcde", 12},
        {"header cut in its tag", "STARTD", 0},
        {"header cut in its width", "STARTDAT0", 0},
        {"header cut in its length", "STARTDAT031", 0},
        {"malformed header is no header", "STARTDATxx", 10},
        // A transfer under way ends at its marker, at or behind its length.
        {"payload and its end, then a message", "abcdefghijENDHOTRHBU", 16, receiving10},
        {"the end behind slipped-in bytes", "abcdeLGUP{x}fghijENDHOTRHBU", 23, receiving10},
        {"a marker inside the length is payload", "abcENDLOGjENDHOT", 16, receiving10},
        {"a marker ending the read ends the transfer", "abcENDLOG", 9, receiving10},
        {"the doubled board marker", "abcdefghijENDSBDENDSBDRHBU", 22, receiving10},
        {"the doubled marker cut", "abcdefghijENDSBDEND", 0, receiving10},
        {"payload with a cut marker held back", "abcdefghijEND", 10, receiving10},
        {"a cut marker alone waits", "ENDH", 0, FramingState{true, 0}},
        {"an E inside the length is payload", "abcdE", 5, receiving10},
        {"a new header restarts", "STARTDAT0203xyzENDSCN", 12, receiving10},
        // Bytes no keyword claims: what is left of a transfer given up.
        {"a tail, then a transfer", "fghijENDHOTSTARTDAT0203xyzENDSCN", 11},
        {"a tail, then an entry", "fghijENDIUPLGUP{x}", 11},
        {"stray bytes, then a header", "junkSTARTDAT0203xyzENDSCN", 4},
        {"stray bytes quoting a header that does not fit", "junkSTARTDAT0203 is a header", 28},
    };
    for (const FramingRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nextMessageSize(row.pending, row.state), row.size) << row.pending.toStdString();
    }
}
