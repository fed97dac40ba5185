#include "protocol/OpenRequests.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace qev;
using namespace std::chrono_literals;

namespace {

using Requests = OpenRequests<QByteArray>;
using Clock = Requests::Clock;

std::string name(const std::optional<QByteArray>& answered)
{
    return answered ? answered->toStdString() : std::string("(none)");
}

// Answers go to the requests in the order asked, late or not; a request the
// server never answered gives way to a later one once an answer begins well
// after it; an answer with nothing open belongs to nobody.
TEST(OpenRequests, EachAnswerGoesToTheOldestRequestStillExpected)
{
    const Clock::time_point t0 = Clock::now();
    struct Step {
        const char* ask; // null: an answer arrives instead
        Clock::duration at;
        std::string expected;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"in turn", {{"a", 0s, {}}, {nullptr, 1s, "a"}, {"b", 2s, {}}, {nullptr, 3s, "b"}}},
        {"the first answer late, after the second request",
         {{"a", 0s, {}}, {"b", 9s, {}}, {nullptr, 10s, "a"}, {nullptr, 11s, "b"}}},
        {"the first never answered",
         {{"a", 0s, {}}, {"b", 70s, {}}, {nullptr, 71s, "b"}, {nullptr, 72s, "(none)"}}},
        {"nothing asked", {{nullptr, 0s, "(none)"}}},
        {"a long transfer that began in time", {{"a", 0s, {}}, {"b", 100s, {}}, {nullptr, 50s, "a"}}},
        // The limit ends the wait: with nothing else asked since, a late
        // answer can only be the request's own.
        {"the only request answered late", {{"a", 0s, {}}, {nullptr, 90s, "a"}}},
        {"answered late, the next asked after it began",
         {{"a", 0s, {}}, {nullptr, 90s, "a"}, {"b", 95s, {}}, {nullptr, 96s, "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Requests requests{60s};
        for (const Step& step : c.steps) {
            if (step.ask)
                requests.asked(step.ask, t0 + step.at);
            else
                EXPECT_EQ(name(requests.answered(t0 + step.at)), step.expected);
        }
    }
}

TEST(OpenRequests, AWithdrawnRequestIsNoLongerExpected)
{
    Requests requests;
    const Requests::Ticket a = requests.asked("a");
    const Requests::Ticket b = requests.asked("b");
    requests.withdraw(a);
    EXPECT_FALSE(requests.isOpen(a));
    EXPECT_TRUE(requests.isOpen(b));
    EXPECT_EQ(name(requests.answered()), "b");
    EXPECT_FALSE(requests.isOpen(b));
    EXPECT_TRUE(requests.empty());
}

} // namespace

// A transfer given up on its way answered the oldest request of some kind:
// when its end shows the kind, that request is answered with nothing stored;
// while the kind is unknown, the next answer goes to the request in doubt
// only when no later request could own it, and otherwise to the later one.
TEST(OpenRequests, AnAnswerLostOnItsWayTakesItsRequestWithIt)
{
    const Clock::time_point t0 = Clock::now();
    enum class Event { Ask, Answer, Lost, MaybeLost, OtherKindLost };
    struct Step {
        Event event;
        const char* ask;
        Clock::duration at;
        std::string expected = {};
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"lost, then the next request",
         {{Event::Ask, "a", 0s}, {Event::MaybeLost, nullptr, 1s}, {Event::Lost, nullptr, 1s}, {Event::Ask, "b", 3s},
          {Event::Answer, nullptr, 4s, "b"}}},
        {"lost with the next request already asked",
         {{Event::Ask, "a", 0s}, {Event::Ask, "b", 1s}, {Event::MaybeLost, nullptr, 2s}, {Event::Lost, nullptr, 2s},
          {Event::Answer, nullptr, 4s, "b"}, {Event::Answer, nullptr, 5s, "(none)"}}},
        {"the lost one was of another kind",
         {{Event::Ask, "a", 0s}, {Event::MaybeLost, nullptr, 1s}, {Event::OtherKindLost, nullptr, 1s},
          {Event::Ask, "b", 2s}, {Event::Answer, nullptr, 3s, "a"}, {Event::Answer, nullptr, 4s, "b"}}},
        {"kind never known, the one in doubt alone",
         {{Event::Ask, "a", 0s}, {Event::MaybeLost, nullptr, 1s}, {Event::Answer, nullptr, 3s, "a"}}},
        {"kind never known, a later request could own the answer",
         {{Event::Ask, "a", 0s}, {Event::MaybeLost, nullptr, 1s}, {Event::Ask, "b", 2s},
          {Event::Answer, nullptr, 3s, "b"}, {Event::Answer, nullptr, 4s, "(none)"}}},
        {"a request asked after the lost transfer began is not in doubt",
         {{Event::Ask, "b", 2s}, {Event::MaybeLost, nullptr, 1s}, {Event::Answer, nullptr, 3s, "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Requests requests{60s};
        for (const Step& step : c.steps) {
            const Clock::time_point at = t0 + step.at;
            switch (step.event) {
            case Event::Ask: requests.asked(step.ask, at); break;
            case Event::Answer: EXPECT_EQ(name(requests.answered(at)), step.expected); break;
            case Event::Lost: requests.answerLost(at); break;
            case Event::MaybeLost: requests.answerMaybeLost(at); break;
            case Event::OtherKindLost: requests.clearDoubt(); break;
            }
        }
    }
}

// A request in doubt is no longer waited for; one past its limit is no
// longer open at all.
TEST(OpenRequests, WhatAWaiterSees)
{
    Requests requests{60s};
    const Clock::time_point t0 = Clock::now();
    const Requests::Ticket old = requests.asked("old", t0 - 61s);
    const Requests::Ticket a = requests.asked("a", t0 - 1s);
    EXPECT_FALSE(requests.isOpen(old));
    EXPECT_TRUE(requests.isAwaited(a));
    requests.answerMaybeLost(t0);
    EXPECT_TRUE(requests.isOpen(a));
    EXPECT_FALSE(requests.isAwaited(a));
    EXPECT_FALSE(requests.anyAwaited());
}

// The clock a request's limit is read on stands while a transfer arrives.
TEST(AnswerClock, StandsWhileATransferArrives)
{
    AnswerClock clock;
    const Clock::time_point realStart = Clock::now();
    const Clock::time_point before = clock.now();
    clock.setTransferArriving(true);
    const Clock::time_point arriving = clock.now();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(clock.now(), arriving);
    clock.setTransferArriving(false);
    std::this_thread::sleep_for(20ms);
    const Clock::duration ran = clock.now() - before;
    const Clock::duration real = Clock::now() - realStart;
    EXPECT_GE(ran, 20ms);
    EXPECT_GE(real - ran, 50ms) << "the arrival's time did not count";
}
