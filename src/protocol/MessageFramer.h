#pragma once

#include "protocol/EndCandidates.h"
#include "protocol/GivenUpRest.h"
#include "protocol/MessageFraming.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qev {

// Follows the server's byte stream message by message, for the reader: the
// transfer under way is the one whose header it framed last, whether that
// header has been handled yet or waits (behind an upload, say), so the
// bytes behind it are framed as that transfer's. What comes behind a
// transfer given up is held until it tells whether it is that transfer's
// rest (see GivenUpRest).
class MessageFramer {
public:
    // The bytes of the transfer under way that the receiver holds.
    struct TransferBytes {
        QByteArray bytes;
        // Where each piece ended in them.
        std::vector<qsizetype> pieceEnds;
        // Where a message the server slipped in may start in them.
        SlippedStarts starts;
    };

    // Whether an upload waits for the server's acknowledgement now.
    std::function<bool()> uploadWaiting;
    // Whether the station awaits a transfer it asked for; empty: always.
    std::function<bool()> transferAwaited;
    // The time the bytes behind a given-up transfer are held by; empty:
    // the steady clock.
    std::function<GivenUpRest::Clock::time_point()> clock;

    // The reader's framer: nextMessageSize on the stream's state. A size
    // above 0 is taken by the reader, and the state moves past it.
    qsizetype next(QByteArrayView pending, FramingProgress& progress);

    // The transfer ended short of its length, or the link ended: what
    // comes next is not its.
    void letGo();
    // The transfer under way was given up: its rest may still come, and is
    // then its own; or the server's next answer comes instead. `got`: the
    // transfer's bytes that came (see GivenUpRest), where known; `gotEnds`,
    // where the reads cut them, tells nothing of the server's writes and is
    // not used; `handedOn`: bytes framed as its own behind `got` that were a whole
    // message of their own (a transfer), handled as such.
    void giveUp(QByteArray got = {}, std::vector<qsizetype> gotEnds = {}, qsizetype handedOn = 0);
    // The end marker that ended the transfer framed last is in doubt: no set
    // of messages the server could have slipped in makes the transfer its
    // length with it, so it may be one its bytes quote, and its own marker
    // may still come. What follows is held and judged as the transfer's
    // rest, as after a give-up, before it is read as messages. `got`: the
    // transfer's bytes with that marker, `expected` its length less their
    // count. `doubtedIfEnded`: what is in doubt should that marker prove the
    // end (told through `doubted` then, with the whole messages of what came
    // behind it). Nothing happens, and false is returned, when anything has
    // been framed since that end.
    bool endInDoubt(QByteArray got, std::vector<qsizetype> gotEnds, qint64 expected,
                    std::vector<QByteArray> doubtedIfEnded = {});
    // Whole messages the server slipped into a transfer before it was given
    // up, once its rest shows where they stood: handled before the rest's.
    std::function<void(std::vector<QByteArray> messages)> slippedBeforeGiveUp;
    // The transfer under way as the receiver holds it; empty: a transfer's
    // first end marker is taken as its end (see EndCandidates).
    std::function<TransferBytes()> transferBytes;
    // The transfer end framed next is in doubt: markers behind its first
    // explain it as well (see EndCandidates). It is not stored, and each
    // content those markers name (`codes`) is asked for again.
    std::function<void(std::vector<int> codes)> endInDoubtAhead;
    // The messages every reading of a transfer end in doubt takes as
    // messages, in order: handled right after it.
    std::function<void(std::vector<QByteArray> messages)> slippedIntoEndInDoubt;
    // Whole messages that stood in a given-up transfer's bytes, or a
    // transfer whose end was in doubt, and cannot be told from them: some
    // explanation of its rest holds them and another does not, or its rest
    // never came. None is handled; what they would have changed is to be
    // asked for again.
    std::function<void(std::vector<QByteArray> messages)> doubted;

    // Whether nothing has come behind a transfer given up (or whose end is
    // in doubt) decides what is in doubt: with no byte for the hold, its
    // messages are told (doubted) without waiting for the rest or the
    // server's next traffic, which on a quiet link may take minutes. How
    // long from now until that is due, with no byte meanwhile; nothing when
    // no such decision waits.
    std::optional<std::chrono::milliseconds> doubtsDueIn() const;
    // No byte has come since the framer was last shown any: tells what is
    // in doubt, when due.
    void nothingCame();

    const FramingState& state() const { return state_; }
    // A transfer's end is held until the bytes behind it show whether a
    // later marker explains the transfer too: its bytes have all come.
    bool holdingEnd() const { return heldEnd_.has_value(); }

private:
    // Keeps what nextMessageSize's `before` needs of the transfer's bytes
    // just framed.
    void keepBehind(QByteArrayView framed);
    void dropBehind();
    GivenUpRest::Clock::time_point now() const;
    // The transfer end nextMessageSize found (`size`): taken, or held (0)
    // while a later marker may explain the transfer too; the bytes in front
    // of a held marker go first, as a piece (`progress.kind`).
    qsizetype endOrHeld(QByteArrayView pending, qsizetype size, FramingProgress& progress);

    FramingState state_;
    // How many of the transfer's bytes have been framed, and how many its
    // header announced.
    qint64 framedOfTransfer_ = 0;
    qint64 announced_ = 0;
    // The transfer's first end marker, held.
    std::optional<EndCandidates> heldEnd_;
    // The transfer's bytes framed so far, from the first header in them
    // whose transfer may still reach past them (or a header's start cut by
    // their end).
    QByteArray behind_;
    // Where in behind_ a header not looked at yet may start.
    qsizetype behindScanned_ = 0;
    // The headers in behind_ that may still reach past it: where each
    // starts, and where its transfer with a doubled marker would end.
    std::vector<std::pair<qsizetype, qsizetype>> openHeaders_;
    // The transfer's bytes the framing waits on as a cut marker's start.
    qsizetype heldOfTransfer_ = 0;
    std::optional<GivenUpRest> rest_;
    // Whether the last message framed was a transfer's end.
    bool lastWasEnd_ = false;
    // The parts of a given-up transfer's rest, framed next.
    std::deque<GivenUpRest::Part> planned_;
};

} // namespace qev
