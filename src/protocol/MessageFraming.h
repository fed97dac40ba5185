#pragma once

#include "platform/QueuedSocketReader.h"

#include <QByteArrayView>

namespace qev {

// What the framing of the server's byte stream needs to know of the receiver.
struct FramingState {
    // A bulk transfer is under way (DatREC).
    bool receiving = false;
    // Payload bytes the transfer's header announced that have not arrived yet
    // (may be negative once live messages slipped into it were counted).
    qint64 stillExpected = 0;
};

// The server's messages have no length prefix or terminator, and the network
// joins and cuts its writes anywhere; the messages are found in the byte
// stream. Given the bytes not yet handed over, from the start of the next
// message up to the end of a read, returns the size of that next message, or
// 0 when the bytes that complete it have not arrived yet (a header, a
// keyword, a form's field, a live entry's RTF group or an end marker cut by
// the read's end).
//
// - A keyword alone or with a field of a fixed form ends where the form ends.
// - A live log entry ("LGUP", "NOCUP", "ADDUP") ends at the brace that
//   closes its RTF group.
// - A transfer header is a message of its own; while a transfer arrives, the
//   payload runs to its end marker, which stands at or behind the announced
//   length (the server's live messages slipped into a transfer lengthen it),
//   or at the end of a read. A marker possibly cut by the read's end waits.
// - Bytes no keyword claims (what is left of a transfer given up) end behind
//   an end marker, or in front of a transfer header.
// - Any other message carries free text and keeps the rest of its read, up
//   to a live entry joined behind it (its keyword and "{\rtf").
//
// Each byte is looked at a constant number of times: a live entry that waits
// for its closing brace is scanned on from where `progress` says the last
// call stopped (the caller keeps it for as long as the message's start stays
// the same, and clears it for the next message).
qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state, FramingProgress& progress);
// The same for bytes framed once, with nothing kept.
qsizetype nextMessageSize(QByteArrayView pending, const FramingState& state);

} // namespace qev
