#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace qev {

enum class FramedKind : int;

// What may still come of a transfer the station gave up when it stalled:
// the rest of its announced bytes up to its end marker, with whatever the
// server slipped into it. That rest is the transfer's own and is dropped,
// never read as messages, so that a header quoted in it cannot start a
// transfer that swallows what follows. But the rest may never come, and the
// server's next answer then follows instead and is read as ever.
//
// The bytes behind the give-up are the rest only where the transfer's end
// marker stands exactly where its announced length puts it, once the
// messages the server slipped in are taken out as the one explanation of
// the difference (takeOutSlipped), and where none of the transfer's own
// bytes behind a message taken out starts with a header. Bytes that start
// with a transfer header are the next answer. Until the bytes tell, they are
// held: no longer than kHold, and not once no more have come for the
// reader's settle time. Then they are read as messages in order.
class GivenUpRest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kHold{1000};

    enum class Verdict { Wait, Rest, NotRest };
    // A part of the rest, in order: its size, and whether it is the
    // transfer's own (a Piece, the last with the marker a TransferEnd) or a
    // message slipped into it (a Message).
    using Part = std::pair<qsizetype, FramedKind>;

    // `expected`: the payload bytes still to come when the transfer was
    // given up; `before`: its bytes the framing kept (nextMessageSize's `before`).
    GivenUpRest(qint64 expected, QByteArray before);

    // `held`: the bytes behind the give-up up to the end of a read, each
    // call the same start and at least as many; `settled`: no read came for
    // a while.
    Verdict judge(QByteArrayView held, bool settled, Clock::time_point now);
    // The parts of the rest, once judged Rest.
    std::deque<Part> takeParts() { return std::exchange(parts_, {}); }

private:
    bool split(QByteArrayView held, qsizetype markerAt, qsizetype markerEnd);

    qint64 expected_;
    QByteArray before_;
    std::optional<Clock::time_point> heldSince_;
    // Where each read seen so far ends in the held bytes.
    std::vector<qsizetype> readEnds_;
    std::deque<Part> parts_;
};

} // namespace qev
