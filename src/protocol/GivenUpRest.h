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
// messages the server slipped in (before the give-up too) are taken out as
// the one explanation of the difference (takeOutSlipped), and where none of
// the transfer's own bytes behind a message taken out starts with a header.
// A marker quoted in the rest is no end by being first: each marker the
// bytes hold is tried. That holds whatever the bytes start with, the file's
// own quoted header included; bytes that start with a header whose own
// transfer is whole there, and that no marker makes the rest, are the next
// answer. Until the bytes tell, they are held. Bytes that start as the
// server's live messages do are held no longer than kHold, a pause in them
// included; then they are read as messages in order. Bytes that start as
// none does are the rest's as far as they go: a pause in them is the
// server's, as in the transfer itself, and they are held across it. When no byte comes for as long as the stall watchdog
// waits (kStalled), the rest has stalled like its transfer: what came of it
// is the transfer's and is dropped, and what comes next is judged afresh,
// still as the rest's remainder.
class GivenUpRest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kHold{1000};
    // As long as the stall watchdog lets a transfer's bytes pause.
    static constexpr std::chrono::milliseconds kStalled{1000};

    // Stalled: the first stalledSize() bytes are the transfer's, and came
    // before the rest stalled again; the bytes behind them are judged next.
    enum class Verdict { Wait, Rest, NotRest, Stalled };
    // A part of the rest, in order: its size, and whether it is the
    // transfer's own (a Piece, the last with the marker a TransferEnd) or a
    // message slipped into it (a Message).
    using Part = std::pair<qsizetype, FramedKind>;

    // `expected`: the payload bytes still to come when the transfer was
    // given up, by the count of bytes framed as its own (below 0 when
    // messages slipped in brought more than its length); `before`: its bytes
    // the framing kept (nextMessageSize's `before`); `got`: every byte of it
    // that came before the give-up (as many as were framed), or empty when
    // they are not known. Where the reads cut them tells nothing. Messages the
    // server slipped in before the stall were framed as its bytes: where
    // they are known, they count toward where the marker stands, and are
    // handed on (earlier()) once the rest is found.
    // `doubtedIfEnded`: the transfer ended at a marker in doubt, and these
    // messages of its bytes are in doubt should that marker prove its end;
    // empty: it was given up.
    GivenUpRest(qint64 expected, QByteArray before, QByteArray got = {},
                std::optional<std::vector<QByteArray>> doubtedIfEnded = std::nullopt);

    // The first `size` held bytes came before the give-up: the framing held
    // them back as the start of an end marker cut by the stall. They are the
    // transfer's, whatever follows them.
    void cameBeforeGiveUp(qsizetype size);
    // Those bytes, framed as the transfer's when what follows is no rest.
    qsizetype ownHead() const { return ownHead_; }

    // `held`: the bytes behind the give-up up to the end of a read, each
    // call the same start and at least as many; `settled`: no read came for
    // a while.
    Verdict judge(QByteArrayView held, bool settled, Clock::time_point now);
    // The bytes the rest brought before it stalled again, once judged
    // Stalled. They count from then on as bytes the transfer brought before
    // its give-up.
    qsizetype takeStalled(QByteArrayView held);
    // How long from `now` until held bytes that wait would count as
    // stalled, or held live traffic's hold runs out; zero when no bytes wait
    // for either.
    std::chrono::milliseconds untilJudgedAgain(Clock::time_point now) const;

    // Nothing has come behind the transfer since `at` (its give-up).
    void quietSince(Clock::time_point at) { quietSince_ = at; }
    // How long from `now` until, with still no byte behind the give-up (or
    // behind the rest's last stall), what stood in the transfer's bytes is
    // told in doubt (takeQuietDoubts); nothing while bytes are held, or when
    // all has been told.
    std::optional<std::chrono::milliseconds> untilQuietDoubts(Clock::time_point now) const;
    // No byte came for the hold: on a quiet link the rest may not come for
    // minutes, and what the messages in doubt would have changed cannot wait
    // for it. They are told now, once (empty before the hold is up); the
    // rest is still the transfer's should it come, and then hands on of
    // them only those that nothing asked for again covers.
    std::vector<QByteArray> takeQuietDoubts(Clock::time_point now);

    // The parts of the rest, once judged Rest.
    std::deque<Part> takeParts() { return std::exchange(parts_, {}); }
    // The messages slipped in before the give-up, once judged Rest: whole
    // messages, in order, that no handler has seen.
    std::vector<QByteArray> takeEarlier() { return std::exchange(earlier_, {}); }
    // Once judged Rest: the messages that some explanation of its bytes
    // holds and another does not (see SlippedTakeOut::doubted).
    std::vector<QByteArray> takeDoubted() { return std::exchange(doubted_, {}); }
    // Once judged NotRest: the whole messages that stood in the transfer's
    // bytes before the give-up, and in those the rest brought before it
    // stalled again. Some may have been slipped in, and with no rest to show
    // which, none is handled; in the order they stood. After a marker in
    // doubt: the messages given as in doubt should it be the end, and those
    // in what the rest brought.
    std::vector<QByteArray> messagesInDoubt() const;

private:
    bool split(QByteArrayView held, qsizetype markerAt, qsizetype markerEnd);
    // The first end marker from `from` on that makes the held bytes the
    // rest; false when none of those found so far does.
    bool restEndsIn(QByteArrayView held, bool settled, bool mayWaitForBytes);

    qint64 expected_;
    QByteArray before_;
    QByteArray got_;
    std::optional<std::vector<QByteArray>> doubtedIfEnded_;
    // How many of got_'s bytes came up to the marker in doubt.
    qsizetype endedAt_;
    // Where in got_ the server's bytes stalled past the watchdog: the
    // give-up, and each time the rest stalled again.
    std::vector<qsizetype> stallEnds_;
    std::vector<QByteArray> earlier_;
    std::vector<QByteArray> doubted_;
    std::optional<Clock::time_point> heldSince_;
    // Since when a marker has waited for the bytes that tell whether it
    // stands inside a transfer the server slipped in; whether it did last.
    std::optional<Clock::time_point> markerWaitSince_;
    bool waitedForBytes_ = false;
    // When the last read of the held bytes came.
    Clock::time_point lastRead_{};
    // Where each read seen so far ends in the held bytes.
    std::vector<qsizetype> readEnds_;
    // How many of the held bytes came before the rest stalled again.
    qsizetype stalled_ = 0;
    // How many of the held bytes came before the give-up.
    qsizetype ownHead_ = 0;
    // The held bytes wait as the rest's, across pauses; or they start as
    // live traffic does and wait out the hold.
    bool waitingAsRest_ = false;
    bool waitingAsTraffic_ = false;
    // Since when no byte has been held: the give-up, or the rest's last
    // stall; when the rest last stalled.
    std::optional<Clock::time_point> quietSince_;
    Clock::time_point stalledAt_{};
    // How many of got_'s bytes have had their messages told in doubt on a
    // quiet link, whether doubtedIfEnded_ has, and the messages told.
    qsizetype toldUpTo_ = 0;
    bool toldEnded_ = false;
    std::vector<QByteArray> told_;
    std::deque<Part> parts_;
};

} // namespace qev
