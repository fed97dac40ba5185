#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

namespace qev {

// The requests of one kind whose answers are still to come, oldest first.
// Some answers carry nothing that says which request they answer (a file
// fetched by name comes back as bare bytes); the server answers each kind in
// the order it was asked, so an answer belongs to the oldest request still
// open. Keeping every open request, rather than one "last asked" value,
// stores a late answer under its own name even when the user has asked for
// another file meanwhile, and an answer nobody asked for under no name.
//
// The server sends nothing at all for some requests (a file it does not
// hold). An answer that begins more than `answerStartsWithin` after a
// request was asked is not that request's: the request is taken as never
// answered and dropped, so one unanswered request does not shift every
// later answer onto the wrong name.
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

    explicit OpenRequests(std::chrono::milliseconds answerStartsWithin = std::chrono::milliseconds::max())
        : answerStartsWithin_(answerStartsWithin)
    {
    }

    // A request is going out; its answer comes after those of the requests
    // before it. Recorded before the send, since the answer can be handled
    // inside the send's own wait.
    Ticket asked(Request request, Clock::time_point at = Clock::now())
    {
        open_.push_back({++last_, at, std::move(request)});
        return last_;
    }

    // The request never reached the server (the send failed or was dropped):
    // no answer will come for it.
    void withdraw(Ticket ticket)
    {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (it->ticket == ticket) {
                open_.erase(it);
                return;
            }
        }
    }

    // An answer that began at `startedAt` has arrived: the request it
    // answers, which is no longer open. Nothing when no request is open; the
    // answer then belongs to no file.
    std::optional<Request> answered(Clock::time_point startedAt = Clock::now())
    {
        while (!open_.empty() && tooLate(open_.front().at, startedAt))
            open_.pop_front();
        if (open_.empty())
            return std::nullopt;
        Request request = std::move(open_.front().request);
        open_.pop_front();
        return request;
    }

    // The request has not been answered (nor withdrawn) yet.
    bool isOpen(Ticket ticket) const
    {
        for (const Entry& entry : open_)
            if (entry.ticket == ticket)
                return true;
        return false;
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
    };

    bool tooLate(Clock::time_point asked, Clock::time_point startedAt) const
    {
        return startedAt > asked &&
               std::chrono::duration_cast<std::chrono::milliseconds>(startedAt - asked) > answerStartsWithin_;
    }

    std::deque<Entry> open_;
    Ticket last_ = 0;
    std::chrono::milliseconds answerStartsWithin_;
};

} // namespace qev
