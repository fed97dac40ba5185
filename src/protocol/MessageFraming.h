#pragma once

#include "platform/QueuedSocketReader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

#include <optional>
#include <utility>
#include <vector>

namespace qev {

// What a message found in the byte stream is, beside its bytes.
enum class FramedKind : int {
    // A message the dispatcher tells by its text (a keyword, a live entry,
    // free text, bytes no message claims).
    Message = 0,
    // A transfer header: a message too, and the start of a transfer's bytes.
    Header = 1,
    // Bytes within a transfer: its payload, whatever they look like.
    Piece = 2,
    // The transfer's last bytes, with its end marker.
    TransferEnd = 3,
    // Line ends and NULs that belonged to the live entry before them and
    // came with a later read: nothing to handle.
    LineEnd = 4,
};

// What the framing of the server's byte stream knows of the transfer under way
// in it.
struct FramingState {
    // A transfer's header has been framed and its end has not.
    bool receiving = false;
    // Payload bytes the transfer's header announced that have not been
    // framed yet (0 or less once they all have).
    qint64 stillExpected = 0;
    // An upload waits for the server's acknowledgement: one joined behind
    // free text ends it.
    bool uploadWaiting = false;
    // The station has asked for a transfer whose header has not come yet.
    // The server sends a transfer as the answer to a request; a header
    // inside free text while none is awaited is text people typed, unless
    // its end marker already stands where its length puts it.
    bool transferAwaited = true;
};

// The server's messages have no length prefix or terminator, and the network
// joins and cuts its writes anywhere; the messages are found in the byte
// stream. Given the bytes not yet handed over, from the start of the next
// message up to the end of a read, returns the size of that next message, or
// 0 when the bytes that complete it have not arrived yet (a header, a
// keyword, a form's field, a live entry's RTF group or an end marker cut by
// the read's end), and says in `progress.kind` what it is.
//
// - A keyword alone or with a field of a fixed form ends where the form ends.
// - A live log entry ("LGUP", "NOCUP", "ADDUP") ends at the brace that
//   closes its RTF group, with the line end and NUL its writer puts behind.
// - A transfer header is a message of its own. Within the length it
//   announces, the transfer's bytes are payload whatever they hold (a
//   header, a keyword, an end marker); behind it the transfer ends at its
//   first end marker (further on when the server slipped live messages in,
//   which the receiver then takes out again). A marker cut by the read's end
//   waits for its rest.
// - Bytes no keyword claims (what is left of a transfer given up, where it
//   did not tell itself as its rest: see GivenUpRest) end behind an end
//   marker, or where a message starts that ends free text (below); like
//   free text, they wait while they run to the end of the bytes.
// - A relay message between stations ends behind its address ("|" and a
//   port follow it for code 8).
// - Any other message carries free text up to a line break or the start of
//   any message that can follow it (the forms and their roles are in
//   WireForms.h): a live entry (its keyword and "{\rtf"), a transfer header
//   whose bytes fit the length it announces, a relay message, another
//   free-text message's keyword, a code no text holds, or an acknowledgement
//   while an upload waits for it (a header whose bytes have not reached its
//   length only while a transfer is awaited); the words people write (a level word, an
//   acknowledgement no upload waits for) end none. Text that runs to the end
//   of the bytes waits for the next read and is framed again on all its
//   bytes (where a read began tells nothing), or is taken as it stands once
//   the reads settle.
//
// Each byte is looked at a constant number of times: a live entry that waits
// for its closing brace is scanned on from where `progress` says the last
// call stopped (the caller keeps it for as long as the message's start stays
// the same, and clears it for the next message).
//
// `before` holds the transfer's bytes framed already, from the first header
// in them whose transfer may still reach into `pending`: a transfer the
// server slipped in whose header came in an earlier read than its marker
// still holds that marker.
qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state, FramingProgress& progress,
                          QByteArrayView before = {});
// The same for bytes framed once, with nothing kept.
qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state);

// An end marker in a transfer's bytes.
struct EndMarker {
    static constexpr qsizetype kNone = -1;
    static constexpr qsizetype kMayBeDoubled = -2;
    // Where it starts.
    qsizetype at = kNone;
    // Where it ends, behind its copy where the server doubled it; or
    // kMayBeDoubled while the bytes behind it may be that copy cut short.
    qsizetype end = kNone;
};
// The first end marker in `v` from `from` on that ends the transfer whose
// bytes `v` holds: not one inside a whole transfer the server slipped into
// it, whose header may stand in `before` (the transfer's bytes ahead of `v`).
EndMarker endMarkerIn(QByteArrayView v, qsizetype from, QByteArrayView before);
// Whether the place `at` of `v` lies behind a header (in `before` or in `v`)
// whose transfer would end past the end of `v`, at `reach` or before it: the
// bytes still to come may make it a whole transfer the server slipped in,
// and a marker at `at` its payload's, which ends nothing else.
bool insideTransferStillComing(QByteArrayView v, qsizetype at, QByteArrayView before, qint64 reach);

// A whole message the server may have slipped between a transfer's writes.
struct SlippedForm {
    qsizetype size;
    // It tells its own end (a live entry's RTF group, a whole transfer's
    // length and marker); a word of the transfer's own bytes seldom does.
    bool selfDelimited;
    // Free text, which may end at any of its bytes: its size is a guess.
    bool freeText = false;
};
// Appends every size a slipped message standing at the start of `v` may
// have: a live entry with or without the line end behind it, a whole
// transfer, each closed form, free text up to each of its bytes (an alert
// may say nothing).
void slippedFormsAt(QByteArrayView v, std::vector<SlippedForm>& forms);
// Whether the bytes at the start of `v` are a slipped message's start that
// more bytes may still make whole (a keyword or its field cut short, a live
// entry whose group is open): slippedFormsAt finds none there yet.
bool slippedMessageCutAt(QByteArrayView v);
// Appends the places from `from` up to `to` in `bytes` where a slipped
// message may start (the keyword of one stands there), in order: no other
// place has a slipped form. Whether one starts at a place takes at most
// longestSlippedStart() bytes from it to tell. The places fit in 32 bits
// (a transfer's bytes and those held behind its end do).
void slippedStartsIn(QByteArrayView bytes, qsizetype from, qsizetype to, std::vector<quint32>& places);
qsizetype longestSlippedStart();
// The sizes of the messages that fill `read` exactly, in order; empty when
// it holds anything else.
std::vector<qsizetype> messagesFilling(QByteArrayView read);

} // namespace qev
