#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

namespace qev {

// How long after a file was asked for its answer may begin: the server sends
// nothing for a file it does not hold, but it answers one it holds at once
// unless another transfer is still on its way.
inline constexpr std::chrono::seconds kFileAnswerStartsWithin{60};

// The time in which the server could have begun an answer: the steady clock
// stands still while a transfer is arriving, since the server sends one
// transfer after another and the answer waits behind it, and while an upload
// of this station holds the link, since a request asked meanwhile goes out
// only after it and an answer sent meanwhile is handled only after it. A
// request asked while a long log arrives or a long file goes up has used
// none of its time when that ends.
class AnswerClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    time_point now() const
    {
        const time_point real = std::chrono::steady_clock::now();
        return real - stood_ - (since_ ? real - *since_ : std::chrono::steady_clock::duration::zero());
    }

    // A transfer's pieces are arriving (true) or no transfer is (false).
    void setTransferArriving(bool arriving)
    {
        arriving_ = arriving;
        stand();
    }
    bool transferArriving() const { return arriving_; }

    // An upload holds the link (true) or none does (false).
    void setUploadHolding(bool holding)
    {
        holding_ = holding;
        stand();
    }

private:
    void stand()
    {
        const bool standing = arriving_ || holding_;
        if (standing == bool(since_))
            return;
        const time_point real = std::chrono::steady_clock::now();
        if (standing) {
            since_ = real;
        } else {
            stood_ += real - *since_;
            since_.reset();
        }
    }

    bool arriving_ = false;
    bool holding_ = false;
    std::chrono::steady_clock::duration stood_{};
    std::optional<time_point> since_;
};

// The requests of one kind whose answers are still to come, oldest first.
// Some answers carry nothing that says which request they answer (a file
// fetched by name comes back as bare bytes); the server answers each kind in
// the order it was asked, so an answer belongs to the oldest request still
// open. Keeping every open request, rather than one "last asked" value,
// stores a late answer under its own name even when the user has asked for
// another file meanwhile, and an answer nobody asked for under no name. A
// request whose waiter has given up therefore stays open: its answer may
// still come, and must not be taken for the next request's.
//
// The server sends nothing at all for some requests (a file it does not
// hold). An answer that begins more than `answerStartsWithin` after a
// request was asked, when a later request of its kind was asked before it
// began, is not that request's: the request is taken as never answered and
// dropped, so one unanswered request does not shift every later answer onto
// the wrong name. The limit ends the waiter's wait, not the request: with no
// other request of its kind asked since, a late answer can only be its own
// and is stored under its name. Times are read from an AnswerClock when
// one is given, so a transfer arriving ahead of the answer uses none of the
// limit, nor does an upload that holds the link.
//
// An answer that was lost on its way (its transfer given up as stalled)
// still answered its request: when the lost transfer's end shows which kind
// it was, that kind's request is taken as answered and its file is stored
// nowhere (answerLost). Until then each kind's oldest request is in doubt
// (answerMaybeLost): its waiter stops waiting, and the next answer of that
// kind goes to it only when no later request could own it instead. When one
// could, the answer is the later one's: the server answers a kind's
// requests in order, and a transfer that begins with its own header is a
// new answer, never the rest of the one given up, which took its request
// with it.
//
//   const auto ticket = photos.asked(name);
//   if (!send(...)) photos.withdraw(ticket);
//   ...
//   if (const std::optional<QByteArray> name = photos.answered(content.startedAt)) store(*name);
template <typename Request>
class OpenRequests {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = quint64;

    explicit OpenRequests(std::chrono::milliseconds answerStartsWithin = std::chrono::milliseconds::max(),
                          const AnswerClock* clock = nullptr)
        : answerStartsWithin_(answerStartsWithin)
        , clock_(clock)
    {
    }

    // How long after its request an answer may begin (tests shorten it).
    void setLimit(std::chrono::milliseconds answerStartsWithin) { answerStartsWithin_ = answerStartsWithin; }
    std::chrono::milliseconds limit() const { return answerStartsWithin_; }

    // Now, on the clock this kind's times are read from.
    Clock::time_point now() const { return clock_ ? clock_->now() : Clock::now(); }

    // A request is going out; its answer comes after those of the requests
    // before it. Recorded before the send, since the answer can be handled
    // inside the send's own wait.
    Ticket asked(Request request) { return asked(std::move(request), now()); }
    Ticket asked(Request request, Clock::time_point at)
    {
        open_.push_back({++last_, at, std::move(request)});
        return last_;
    }

    // The request never reached the server (the send failed or was dropped),
    // or the link it went out on has ended: no answer will come for it.
    void withdraw(Ticket ticket)
    {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (it->ticket == ticket) {
                open_.erase(it);
                return;
            }
        }
    }
    void withdrawAll() { open_.clear(); }

    // An answer that began at `startedAt` has arrived: the request it
    // answers, which is no longer open. Nothing when no request is open, or
    // when the answer may belong to more than one (see above); the answer
    // then belongs to no file.
    std::optional<Request> answered() { return answered(now()); }
    std::optional<Request> answered(Clock::time_point startedAt)
    {
        dropUnanswered(startedAt);
        // An answer is never a request's that was asked after it began.
        if (open_.empty() || open_.front().at > startedAt)
            return std::nullopt;
        Entry entry = std::move(open_.front());
        open_.pop_front();
        if (entry.inDoubt) {
            clearDoubt();
            // A whole answer with its own header, begun after a later request
            // of this kind: the transfer given up was the one in doubt's, and
            // went with it.
            if (!open_.empty() && open_.front().at <= startedAt) {
                entry = std::move(open_.front());
                open_.pop_front();
            }
        }
        return std::move(entry.request);
    }

    // An answer of this kind that began at `startedAt` was lost: its request
    // has had its answer, which is stored nowhere.
    void answerLost(Clock::time_point startedAt)
    {
        dropUnanswered(startedAt);
        if (!open_.empty() && open_.front().at <= startedAt)
            open_.pop_front();
        clearDoubt();
    }

    // An answer of some kind that began at `startedAt` was lost, and which
    // kind is not known (yet): this kind's oldest request asked before it is
    // in doubt.
    void answerMaybeLost(Clock::time_point startedAt)
    {
        dropUnanswered(startedAt);
        if (!open_.empty() && open_.front().at <= startedAt)
            open_.front().inDoubt = true;
    }

    // The lost answer was of another kind: nothing of this one is in doubt.
    void clearDoubt()
    {
        for (Entry& entry : open_)
            entry.inDoubt = false;
    }

    // The request has not been answered, withdrawn or given up as never
    // answered yet.
    bool isOpen(Ticket ticket) const
    {
        const Entry* entry = find(ticket);
        return entry && !tooLate(entry->at, now());
    }

    // The request is open and its answer may still be waited for: it was
    // not in doubt when a transfer was lost.
    bool isAwaited(Ticket ticket) const
    {
        const Entry* entry = find(ticket);
        return entry && !entry->inDoubt && !tooLate(entry->at, now());
    }

    // Some request of this kind is awaited.
    bool anyAwaited() const
    {
        const Clock::time_point at = now();
        for (const Entry& entry : open_)
            if (!entry.inDoubt && !tooLate(entry.at, at))
                return true;
        return false;
    }

    // The oldest open request when an answer lost on its way may have been
    // its own (see answerMaybeLost): taken as answered, and handed out; the
    // answer's end, if it comes, belongs to no later request. Nothing when
    // the oldest is not in doubt.
    std::optional<Request> giveUpInDoubt()
    {
        if (open_.empty() || !open_.front().inDoubt)
            return std::nullopt;
        Request request = std::move(open_.front().request);
        open_.pop_front();
        return request;
    }

    // The oldest open request, left open; null when there is none.
    Request* oldest() { return open_.empty() ? nullptr : &open_.front().request; }

    bool empty() const { return open_.empty(); }
    qsizetype size() const { return qsizetype(open_.size()); }

private:
    struct Entry {
        Ticket ticket;
        Clock::time_point at;
        Request request;
        bool inDoubt = false;
    };

    const Entry* find(Ticket ticket) const
    {
        for (const Entry& entry : open_)
            if (entry.ticket == ticket)
                return &entry;
        return nullptr;
    }

    // The requests too old for an answer that began at `startedAt`, while a
    // later one of this kind could own it instead: the server never answered
    // them. The last one asked stays: a late answer can only be its own.
    void dropUnanswered(Clock::time_point startedAt)
    {
        while (open_.size() > 1 && tooLate(open_.front().at, startedAt) && open_[1].at <= startedAt)
            open_.pop_front();
    }

    bool tooLate(Clock::time_point asked, Clock::time_point startedAt) const
    {
        return startedAt > asked &&
               std::chrono::duration_cast<std::chrono::milliseconds>(startedAt - asked) > answerStartsWithin_;
    }

    std::deque<Entry> open_;
    Ticket last_ = 0;
    std::chrono::milliseconds answerStartsWithin_;
    const AnswerClock* clock_;
};

} // namespace qev
