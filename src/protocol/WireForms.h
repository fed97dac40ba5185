#pragma once

#include "protocol/RecordFileShape.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

// Every form of the server's messages, in one place. The server's byte stream
// has no lengths or terminators around its messages: each tells its end by
// its form. The framer (MessageFraming), the take-out of slipped messages
// (SlippedMessages), the given-up rest (GivenUpRest), the transfer receiver
// (BulkReceiver) and the dispatcher (Dispatcher) all read these tables, and
// this file includes nothing of theirs.
//
// The forms:
// - a keyword message (messageForms()): a keyword, and behind it nothing, a
//   field of fixed size or of digits, free text, or one RTF group (a live
//   log entry);
// - a relay message between stations: "qevqevcom|", a code digit, "|", the
//   sender's dotted address, and for code 8 "|" and a port
//   (relayMessageSize());
// - a transfer: a header, "STARTDAT", two digits giving the width of the
//   length and the length in that many digits (bulkHeaderAt()); as many
//   payload bytes as the length says, over any number of writes; an end
//   marker, "END" and a content code (bulkEndCodes()), sometimes doubled.
//   The server may slip whole messages between a transfer's writes.
namespace qev {

// ---- Keyword messages --------------------------------------------------------

// How the dispatcher tests a message against a form's keyword.
enum class StepTest {
    EndsWith,
    StartsWith,
    // The first characters, compared after lower-casing.
    StartsWithAnyCase,
    Is,
    // Every message that gets here (the step's guard may still refuse it).
    Every,
    // "1" followed by exactly one of the access words.
    RepeaterAccessWord,
};

// How a keyword message tells its end.
enum class FormShape {
    // The keyword alone, or with a field of a fixed size or of digits.
    Closed,
    // The keyword, then free text up to what ends it (see TextRole).
    FreeText,
    // The keyword, then one RTF group; the line end and NUL its writers put
    // behind the closing brace belong to it.
    LiveEntry,
    // A relay message between stations (relayMessageSize()).
    Relay,
};

// What a form is to free text in front of it. Free text has no end of its
// own: it runs until the next message starts, so every form that can follow
// it must end it, and only the words people write in it do not.
enum class TextRole {
    // A code no text holds, or the keyword of another free-text message: it
    // ends the text where it starts.
    Code,
    // A word that people write (an alert's "FULL team", "DENIED"): it ends
    // no text.
    Word,
    // An acknowledgement: it ends the text only while an upload waits for it.
    Acknowledgement,
    // Ends no text (a relay message and a live entry end it by their own
    // marks: kTextEndingStarts, kRtfStart).
    Text,
};

// How the station gets back what a message would have changed, when it cannot
// tell whether the server sent it (its bytes may be a transfer's own, or a
// transfer that held them was given up).
enum class Recovery {
    // It cannot be asked for (an alert's text, a level word, an
    // acknowledgement).
    None,
    // `askAgain` fetches the whole of what it adds to: a log.
    Request,
    // It only tells the station to fetch a list again; handled as it
    // stands, it asks for that list, and once is as good as twice.
    Notice,
};

struct MessageForm {
    QByteArrayView keyword;
    // How the dispatcher tests it.
    StepTest test;
    FormShape shape;
    // Closed forms: characters behind the keyword; -1 for one or more digits.
    // Free-text forms: -1 where the keyword ends text in front of it only
    // with a digit behind it (a port, not a word people write).
    int fieldSize = 0;
    // The field's characters are hexadecimal digits (upper case).
    bool hexField = false;
    TextRole role = TextRole::Code;
    // It acts whatever else goes on (an acknowledgement, the deadline), and a
    // server's free text never ends with it.
    bool early = false;
    Recovery recovery = Recovery::None;
    // Recovery::Request: the request, as a refresh sends it.
    QByteArrayView askAgain = {};
    // A free-text message the server writes right before a transfer it
    // sends unasked (a file of the folder sync): a header behind it starts
    // that transfer.
    bool announcesTransfer = false;
};

// The version handshake's two words. Every station and the server use the
// same pair; the greeting goes out with a request id behind it.
inline constexpr QByteArrayView kVersionGreeting = "QEVARINVERSION?";
inline constexpr QByteArrayView kVersionAnswer = "QEVVEROK";

namespace wire {
using T = StepTest;
using S = FormShape;
using R = TextRole;
using Recovery = qev::Recovery;
} // namespace wire

// Every keyword message the server sends.
inline constexpr std::array kMessageForms{
    // Acknowledgements of an upload and the deadline.
    MessageForm{"Msg_Rec4096", wire::T::EndsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"SuckOnThat!", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"Msg_Rec", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"TIMEOUT", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"GiddyUp", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"CDTIME", wire::T::StartsWith, wire::S::Closed, 7, false, wire::R::Code, true},
    MessageForm{"GotFILE", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"AttachmentSaved", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"BADCRC", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    MessageForm{"MRFSaved", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Acknowledgement, true},
    // Relay messages between stations.
    MessageForm{"qevqevcom", wire::T::StartsWithAnyCase, wire::S::Relay, 0, false, wire::R::Text},
    MessageForm{"KILLDENIED", wire::T::Is, wire::S::Closed},
    MessageForm{"RHBU", wire::T::Is, wire::S::Closed, 0, false, wire::R::Code, false, wire::Recovery::Notice},
    MessageForm{"VCClosedUp", wire::T::StartsWith, wire::S::Closed},
    // Notices of files and folders.
    MessageForm{"NewIUF@", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"SyncComplete", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"SyncNAME", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code, false, wire::Recovery::None,
                {}, true},
    MessageForm{"TEXTUPDATE", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"TEXT_RE_UP_ALL", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Code, false,
                wire::Recovery::Notice},
    // A piece of the old piece store: "DATA" and a three-digit hex count.
    MessageForm{"DATA", wire::T::StartsWith, wire::S::Closed, 3, true, wire::R::Word},
    // Alerts, the server's radio and recording state, voice chat.
    MessageForm{"EATRR", wire::T::Is, wire::S::Closed},
    MessageForm{"SSTxing", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"SSRxing", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"EACCC", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"REDIRECT", wire::T::StartsWith, wire::S::FreeText, -1, false, wire::R::Code},
    MessageForm{"RecordingSTAT", wire::T::StartsWith, wire::S::Closed, 1},
    MessageForm{"VCDenied", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"VCACCEPTED", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"StartVoiceChat", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"AttachmentUpdate", wire::T::StartsWith, wire::S::Closed, 0, false, wire::R::Code, false,
                wire::Recovery::Notice},
    MessageForm{"REFLST", wire::T::Is, wire::S::Closed},
    MessageForm{"ADDCHANGEHK", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    // The join and the link.
    MessageForm{"OLDVER", wire::T::StartsWith, wire::S::Closed},
    MessageForm{kVersionAnswer, wire::T::StartsWith, wire::S::Closed},
    MessageForm{"ComGud", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"SNOCUP", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"IsEditing", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"NPOLUPDATE", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"CaseNumber", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"NPPDone", wire::T::Is, wire::S::Closed},
    // Live log entries.
    MessageForm{"LGUP", wire::T::StartsWith, wire::S::LiveEntry, 0, false, wire::R::Text, false, wire::Recovery::Request,
                "REQLOG"},
    MessageForm{"YESNOC", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"NONOC", wire::T::Is, wire::S::Closed},
    MessageForm{"TERMINATE", wire::T::Is, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"QZVORN", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"QXVORN", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    MessageForm{"AREEDITING", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"PERMCHNG", wire::T::StartsWith, wire::S::Closed, 1},
    MessageForm{"SETNEWPOL", wire::T::StartsWith, wire::S::FreeText, 0, false, wire::R::Code},
    // Access levels; "1" in front asks for the repeater.
    MessageForm{"1FULL7", wire::T::RepeaterAccessWord, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"1FULL", wire::T::RepeaterAccessWord, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"1PARTIAL", wire::T::RepeaterAccessWord, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"newline", wire::T::Is, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"ClearLogScreen", wire::T::StartsWith, wire::S::Closed, -1},
    MessageForm{"ClearNPPScreen", wire::T::StartsWith, wire::S::Closed, -1},
    MessageForm{"FULL7", wire::T::Is, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"FULL", wire::T::Is, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"PARTIAL", wire::T::Is, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"DENIED", wire::T::Is, wire::S::Closed, 0, false, wire::R::Word},
    MessageForm{"NOCUP", wire::T::StartsWith, wire::S::LiveEntry, 0, false, wire::R::Text, false, wire::Recovery::Request,
                "REQNOC"},
    MessageForm{"ADDUP", wire::T::StartsWith, wire::S::LiveEntry, 0, false, wire::R::Text, false, wire::Recovery::Request,
                "REQADCOM"},
    MessageForm{"NPPUP", wire::T::Is, wire::S::Closed, 0, false, wire::R::Code, false, wire::Recovery::Notice},
    MessageForm{"NEALL", wire::T::StartsWith, wire::S::Closed},
    MessageForm{"OKEALL", wire::T::StartsWith, wire::S::Closed},
};

inline std::span<const MessageForm> messageForms() { return kMessageForms; }

// The form whose keyword is `keyword`; a keyword that is none stops the
// build where the dispatcher's table names it.
constexpr const MessageForm& messageForm(QByteArrayView keyword)
{
    for (const MessageForm& form : kMessageForms) {
        bool same = form.keyword.size() == keyword.size();
        for (qsizetype i = 0; same && i < keyword.size(); ++i)
            same = form.keyword[i] == keyword[i];
        if (same)
            return form;
    }
    throw "no such message form";
}

// The form the dispatcher finds for the whole message `message`: the first
// whose keyword test it passes (the dispatcher's guards and length tests
// aside); null when none does.
const MessageForm* messageFormOf(QByteArrayView message);

// A live entry's text starts an RTF document: the keyword and this mark a
// live entry wherever they stand.
inline constexpr QByteArrayView kRtfStart = "{\\rtf";

// The starts of messages that no text holds, beside a live entry's keyword
// and kRtfStart, a transfer header and the relay's tag (kRelayTag, in any
// case): wherever one stands inside free text or bytes no message claims, a
// new message starts there.
inline constexpr std::array<QByteArrayView, 2> kTextEndingStarts{"NewIUF@", "SyncNAME@"};

// The size of the closed form `form` standing whole at the start of `v`; -1
// when its field is cut by the end of `v`; 0 when `v` does not start with it.
// A count of digits runs to the first byte that is none.
qsizetype closedFormSize(const MessageForm& form, QByteArrayView v);

// ---- Relay messages between stations ---------------------------------------

inline constexpr QByteArrayView kRelayTag = "qevqevcom|";

// A relay message at the start of `v` ("qevqevcom|", any case, a code digit,
// "|", the sender's dotted address, for code 8 "|" and the port): its size;
// `v`'s size when the form runs to the end of `v` (more of the address or
// port may follow); 0 when `v` starts with no such form.
qsizetype relayMessageSize(QByteArrayView v);

// ---- Transfers ---------------------------------------------------------------

inline constexpr QByteArrayView kStartTag = "STARTDAT";

// The largest transfer a station laptop survives: a Main Log arrives as rich
// text that is held twice while it goes into its box (the pieces, then the
// content handed over) besides the document made from it, and a recording of
// several hours still fits.
inline constexpr qint64 kMaxAnnouncedLength = qint64(256) << 20; // 256 MiB
// Room for live messages the server slips into a transfer: a transfer that
// brings more than its length and this is no transfer the server sends.
inline constexpr qint64 kLengthSlack = qint64(1) << 20; // 1 MiB

// A transfer header ("STARTDAT" + two digits + the length) at the start of a
// read: its size in characters and the length it announces. Nothing when the
// read does not start with a well-formed header within the size limit.
struct BulkHeader {
    qsizetype size;
    qint64 length;
};
std::optional<BulkHeader> bulkHeaderAt(QByteArrayView read);

// A transfer header at the start of `v`: its size, -1 while the end of `v`
// cuts it, or 0.
qsizetype transferHeaderAt(QByteArrayView v);

// The end marker: "END" and a content code.
inline constexpr qsizetype kMarkerSize = 6;

// The content codes a transfer's end marker ("END" + code) may name, in the
// order they are tested. `clearsReqPending` tells whether the content step of
// that code, once it has finished, clears ReqPending (the others leave it).
// `view` marks the rich text that replaces a view whole; every other code's
// content is stored as a file.
//
// `askAgain` is the request that fetches the same content again whenever
// the station likes (a whole log or list, as a refresh asks for it), sent
// when a transfer of that code came too damaged to be taken; empty where the
// request names what it wants, or where the one who asked asks again by
// itself (the records list, the start-up load, the team roster's waits).
// `records`: the content is a record file of that layout.
struct BulkEndCode {
    QByteArrayView code;
    bool clearsReqPending;
    bool view;
    QByteArrayView askAgain = {};
    RecordFileShape records = {};
};
std::span<const BulkEndCode> bulkEndCodes();

// The place (1 to 29) in bulkEndCodes() of the code that `marker` ("END" +
// code, six characters) names; 0 when it is no end marker.
int endCodeNumber(QByteArrayView marker);

// Whether `tail` (1 to 5 bytes) may be the start of an end marker.
bool endMarkerCut(QByteArrayView tail);

// Whether the station's request `request` is one the server answers with a
// transfer: a file, log or list asked for ("REQ…"), an intel upload file or
// log, the intel upload folder's sync.
bool asksForTransfer(QByteArrayView request);

// The situation board's end code: its marker comes twice.
inline constexpr QByteArrayView kBoardMarker = "ENDSBD";

} // namespace qev
