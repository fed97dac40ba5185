#include "protocol/SlippedMessages.h"

#include "protocol/MessageFraming.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>

namespace qev {

namespace {

// A run of bytes that may be slipped messages: one message, or a whole read
// of several (`parts`, their sizes).
struct Candidate {
    qsizetype at;
    qsizetype size;
    std::vector<qsizetype> parts;
};

// The sums a chain of candidates may reach, and how many chains reach each
// (counted up to 2: more than one is as good as many).
struct Reach {
    qint64 sum;
    std::uint8_t count;
    // The candidate that ends the chain (in `reached`), or the one before it
    // (in a candidate's own list); -1: none.
    int link;
};

// How many sums the search may handle before it calls the explanation
// ambiguous: words repeated all over a large file would otherwise make it
// slow, and they make no single explanation anyway.
constexpr size_t kBudget = 1'000'000;

enum class Explained { None, One, Several };

void mergeInto(std::vector<Reach>& reached, const std::vector<Reach>& chain, int last)
{
    std::vector<Reach> merged;
    merged.reserve(reached.size() + chain.size());
    auto a = reached.begin();
    auto b = chain.begin();
    while (a != reached.end() || b != chain.end()) {
        if (b == chain.end() || (a != reached.end() && a->sum < b->sum)) {
            merged.push_back(*a++);
        } else if (a == reached.end() || b->sum < a->sum) {
            merged.push_back({b->sum, b->count, last});
            ++b;
        } else {
            merged.push_back({a->sum, std::uint8_t(std::min(2, a->count + b->count)), last});
            ++a;
            ++b;
        }
    }
    reached = std::move(merged);
}

// The sets of candidates, none overlapping another, whose sizes add up to
// `surplus`: none, exactly one (then in `chosen`, in order), or several.
// `candidates` are in the order of their place.
Explained explain(const std::vector<Candidate>& candidates, qint64 surplus, std::vector<size_t>& chosen)
{
    // Chains whose last candidate ends before the place looked at.
    std::vector<Reach> reached{{0, 1, -1}};
    std::vector<std::vector<Reach>> chains(candidates.size());
    using Ending = std::pair<qsizetype, size_t>;
    std::priority_queue<Ending, std::vector<Ending>, std::greater<>> pending;
    size_t work = 0;
    for (size_t i = 0; i < candidates.size();) {
        const qsizetype at = candidates[i].at;
        for (; !pending.empty() && pending.top().first <= at; pending.pop())
            mergeInto(reached, chains[pending.top().second], int(pending.top().second));
        for (; i < candidates.size() && candidates[i].at == at; ++i) {
            std::vector<Reach>& mine = chains[i];
            for (const Reach& r : reached) {
                const qint64 sum = r.sum + candidates[i].size;
                if (sum > surplus)
                    break;
                mine.push_back({sum, r.count, r.link});
            }
            work += mine.size() + reached.size();
            if (work > kBudget)
                return Explained::Several;
            pending.emplace(at + candidates[i].size, i);
        }
    }
    for (; !pending.empty(); pending.pop())
        mergeInto(reached, chains[pending.top().second], int(pending.top().second));

    const auto bySum = [](const Reach& r, qint64 sum) { return r.sum < sum; };
    const auto whole = std::lower_bound(reached.begin(), reached.end(), surplus, bySum);
    if (whole == reached.end() || whole->sum != surplus)
        return Explained::None;
    if (whole->count > 1)
        return Explained::Several;
    qint64 sum = surplus;
    for (int link = whole->link; link >= 0;) {
        chosen.push_back(size_t(link));
        const std::vector<Reach>& chain = chains[size_t(link)];
        const auto step = std::lower_bound(chain.begin(), chain.end(), sum, bySum);
        sum -= candidates[size_t(link)].size;
        link = step->link;
    }
    std::reverse(chosen.begin(), chosen.end());
    return Explained::One;
}

void sortByPlace(std::vector<Candidate>& candidates)
{
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.at != b.at ? a.at < b.at : a.size < b.size; });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate& a, const Candidate& b) {
                                     return a.at == b.at && a.size == b.size;
                                 }),
                     candidates.end());
}

} // namespace

std::optional<SlippedTakeOut> takeOutSlipped(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                             qint64 surplus)
{
    if (surplus <= 0)
        return std::nullopt;
    // Every message that may stand anywhere in the bytes; those that tell
    // their own end are also the first explanation's.
    std::vector<Candidate> strong;
    std::vector<Candidate> any;
    std::vector<SlippedForm> forms;
    for (qsizetype at = 0; at < payload.size(); ++at) {
        forms.clear();
        slippedFormsAt(payload.sliced(at), forms);
        for (const SlippedForm& form : forms) {
            any.push_back({at, form.size, {}});
            if (form.selfDelimited)
                strong.push_back({at, form.size, {}});
        }
    }
    // A read that holds nothing but messages: the server's own writes,
    // slipped whole. Where it is one live entry or transfer, that is there
    // already.
    for (size_t i = 0; i < pieceEnds.size(); ++i) {
        const qsizetype begin = i == 0 ? 0 : pieceEnds[i - 1];
        const qsizetype end = pieceEnds[i];
        if (end <= begin)
            continue;
        std::vector<qsizetype> parts = messagesFilling(payload.sliced(begin, end - begin));
        if (parts.size() == 1) {
            forms.clear();
            slippedFormsAt(payload.sliced(begin), forms);
            if (std::any_of(forms.begin(), forms.end(),
                            [&](const SlippedForm& f) { return f.selfDelimited && f.size == end - begin; }))
                continue;
        }
        if (!parts.empty())
            strong.push_back({begin, end - begin, std::move(parts)});
    }
    sortByPlace(strong);
    sortByPlace(any);

    std::vector<size_t> chosen;
    const std::vector<Candidate>* from = &strong;
    Explained explained = explain(strong, surplus, chosen);
    if (explained == Explained::None) {
        from = &any;
        explained = explain(any, surplus, chosen);
    }
    if (explained != Explained::One)
        return std::nullopt;

    SlippedTakeOut out;
    out.kept.reserve(payload.size() - qsizetype(surplus));
    qsizetype next = 0;
    for (size_t index : chosen) {
        const Candidate& c = (*from)[index];
        out.kept.append(payload.sliced(next, c.at - next));
        if (c.parts.empty()) {
            out.messages.push_back(payload.sliced(c.at, c.size).toByteArray());
            out.places.push_back(c.at);
        } else {
            qsizetype part = c.at;
            for (qsizetype size : c.parts) {
                out.messages.push_back(payload.sliced(part, size).toByteArray());
                out.places.push_back(part);
                part += size;
            }
        }
        next = c.at + c.size;
    }
    out.kept.append(payload.sliced(next));
    // Each piece loses the bytes taken out of it.
    out.pieceEnds = pieceEnds;
    size_t taken = 0;
    qsizetype removed = 0;
    for (qsizetype& end : out.pieceEnds) {
        for (; taken < chosen.size(); ++taken) {
            const Candidate& c = (*from)[chosen[taken]];
            if (c.at + c.size > end)
                break;
            removed += c.size;
        }
        qsizetype partly = 0;
        if (taken < chosen.size()) {
            const Candidate& c = (*from)[chosen[taken]];
            partly = std::clamp<qsizetype>(end - c.at, 0, c.size);
        }
        end -= removed + partly;
    }
    return out;
}

} // namespace qev
