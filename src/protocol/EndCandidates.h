#pragma once

#include "protocol/SlippedMessages.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace qev {

// The end markers that may end a transfer, once the server has slipped
// whole messages between its writes. A file may quote an end marker ("the
// server ends with ENDHOT"); messages slipped in ahead of the quote push it
// along, and it can land exactly where the transfer's length and some set
// of those messages put its end. The first marker that explains the
// transfer is then no end by being first: a later one (the file's own, with
// the quote and the rest of the file in front of it) may explain it too.
//
// Each marker past the first is a candidate, like the messages slipped in.
// Where only the first explains the transfer, it ends it; where a later one
// explains it too, the readings differ: the transfer is not stored, and the
// bytes up to the last marker that explains it are its (asked again). The
// bytes behind the first marker may not have come yet when it is found, so
// they are held until they can show a later candidate: no longer than
// kHold, nor once the reads settle, nor once they reach past where any
// marker may stand (the surplus a slipped set can have, or the next
// transfer's header).
//
// A transfer whose first marker no message could have pushed there (the
// messages that may stand in front of it are too few), or that explains
// nothing (see GivenUpRest), is not held.
class EndCandidates {
public:
    using Clock = std::chrono::steady_clock;
    // Live messages behind a transfer's real end wait no longer than this,
    // short of the stall watchdog's second.
    static constexpr std::chrono::milliseconds kHold{750};

    // `bytes`: the transfer's payload bytes in front of its first end
    // marker, with where each piece ended in them and where a slipped
    // message may start in them (counted as they came, perhaps short of
    // their end); `length`: what its header announced; `marker`: the bytes
    // from that marker on, of which the first `markerEnd` end the transfer
    // (the marker, or twice the marker). Empty where that marker is not to
    // be held.
    static std::optional<EndCandidates> held(QByteArray bytes, std::vector<qsizetype> pieceEnds,
                                             SlippedStarts starts, qint64 length, QByteArrayView marker,
                                             qsizetype markerEnd, Clock::time_point now);

    // `held`: the bytes from the first marker on, up to the end of a read,
    // each call the same start and at least as many; `before`: the
    // transfer's bytes the framing keeps for nextMessageSize. True once the
    // end is decided.
    bool judge(QByteArrayView held, QByteArrayView before, bool settled, Clock::time_point now);

    // Once decided: where in the held bytes the transfer ends.
    qsizetype end() const;
    // Once decided: more than one marker explains the transfer.
    bool inDoubt() const { return readings_.size() > 1; }
    // The end codes of the markers that explain it, each once.
    std::vector<int> codes() const;
    // Once decided in doubt: the whole messages in the transfer's bytes that
    // every reading takes as messages (slipped in, or live behind an end
    // it reads), in order; they are handled.
    std::vector<QByteArray> certain() const;
    // Once decided in doubt: the messages some reading holds and another
    // does not. None is handled; what they would have changed is asked for.
    std::vector<QByteArray> doubted() const;

private:
    // The transfer read as ending at one marker.
    struct Reading {
        // Where its marker starts and where the transfer then ends, in the
        // held bytes.
        qsizetype at;
        qsizetype end;
        int code;
        // The messages taken out, with where each stands in the transfer's
        // bytes, and those its own take-out leaves in doubt.
        std::vector<std::pair<qsizetype, QByteArray>> messages;
        std::vector<QByteArray> doubted;
    };

    EndCandidates() = default;
    // Whether the message at `at` (of the transfer's bytes) is one every
    // reading takes as a message.
    bool everyReadingHolds(qsizetype at, const QByteArray& message) const;

    // The transfer's bytes in front of its first marker (`ahead_` of them),
    // then the held bytes judged so far; where a slipped message may start
    // in them.
    QByteArray bytes_;
    qsizetype ahead_ = 0;
    SlippedStarts starts_;
    std::vector<qsizetype> pieceEnds_;
    qint64 length_ = 0;
    Clock::time_point since_{};
    // Where in the held bytes the next marker is looked for.
    qsizetype scanFrom_ = 0;
    // No marker further on can stand within the slack.
    bool exhausted_ = false;
    // Where a transfer's header stands in the held bytes (-1: none yet),
    // and where one is looked for next.
    qsizetype headerAt_ = -1;
    qsizetype headerFrom_ = 0;
    // The first reading's, then each later marker's that explains the
    // transfer, in order.
    std::vector<Reading> readings_;
    // The held bytes, once decided.
    QByteArray held_;
};

} // namespace qev
