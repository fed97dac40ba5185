#include "protocol/OpenRequests.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>
#include <string>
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
// server never answered gives way once an answer begins well after it; an
// answer with nothing open belongs to nobody.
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
