#include "protocol/SlippedMessages.h"

#include "protocol/MessageFraming.h"
#include "protocol/RecordLayoutSearch.h"
#include "protocol/SlippedCandidate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <unordered_map>
#include <utility>

namespace qev {

namespace {

using slipped::Candidate;

// The sums a chain of candidates may reach, `sum` to `sum` + `slack`, and
// how many chains reach them (counted up to 2: more than one is as good as
// many).
struct Reach {
    qint64 sum;
    qint64 slack;
    std::uint8_t count;
    // The candidate that ends the chain (in `reached`), or the one before it
    // (in a candidate's own list); -1: none.
    int link;

    bool operator<(const Reach& other) const
    {
        return sum != other.sum ? sum < other.sum : slack < other.slack;
    }
};

// How many sums the search may handle before it calls the explanation
// ambiguous: words repeated all over a large file would otherwise make it
// slow, and they make no single explanation anyway.
constexpr size_t kBudget = 1'000'000;
// The searches that tell which messages every explanation holds, one per
// message, together.
constexpr size_t kTotalBudget = 4 * kBudget;

// `TooMuch`: the search ran over its budget, and no set is certain.
enum class Explained { None, One, Several, TooMuch };

// `reached` with the chains of candidate `last` merged in; `scratch` is
// where the merge is built, and keeps the old list for the next merge.
void mergeInto(std::vector<Reach>& reached, const Reach* chain, const Reach* chainEnd, int last,
               std::vector<Reach>& scratch)
{
    if (chain == chainEnd)
        return;
    scratch.clear();
    auto a = reached.cbegin();
    const Reach* b = chain;
    while (a != reached.cend() || b != chainEnd) {
        if (b == chainEnd || (a != reached.cend() && *a < *b)) {
            scratch.push_back(*a++);
        } else if (a == reached.cend() || *b < *a) {
            scratch.push_back({b->sum, b->slack, b->count, last});
            ++b;
        } else {
            scratch.push_back({a->sum, a->slack, std::uint8_t(std::min(2, a->count + b->count)), last});
            ++a;
            ++b;
        }
    }
    reached.swap(scratch);
}

// The first candidate from `from` on that stands at `place` or after it
// (`candidates` in the order of place). A plain search: it runs once for
// every candidate of every search.
size_t firstFrom(const std::vector<Candidate>& candidates, size_t from, qsizetype place)
{
    const Candidate* const data = candidates.data();
    size_t count = candidates.size() - from;
    while (count > 0) {
        const size_t half = count / 2;
        if (data[from + half].at < place) {
            from += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return from;
}

// For each candidate, the most bytes it and the candidates after it can
// take without overlapping: a chain that cannot reach the surplus with them
// is not followed.
std::vector<qint64> mostFrom(const std::vector<Candidate>& candidates)
{
    std::vector<qint64> most(candidates.size() + 1, 0);
    for (size_t i = candidates.size(); i-- > 0;) {
        const qsizetype end = candidates[i].at + candidates[i].longest();
        const size_t next = firstFrom(candidates, i, end);
        most[i] = std::max(most[i + 1], candidates[i].longest() + most[next]);
    }
    return most;
}

// The sets of candidates, none overlapping another, whose sizes add up to
// `surplus` (each taking any part of its slack): none, exactly one, or
// several; one of them is in `chosen`, in order. `candidates` are in the
// order of their place. `spent` counts the work of all searches.
Explained explain(const std::vector<Candidate>& candidates, qint64 surplus, std::vector<size_t>& chosen,
                  size_t& spent)
{
    const std::vector<qint64> most = mostFrom(candidates);
    const auto reachable = [&](const Reach& r, size_t from) { return r.sum + r.slack + most[from] >= surplus; };
    // Chains whose last candidate ends before the place looked at.
    std::vector<Reach> reached{{0, 0, 1, -1}};
    std::vector<Reach> scratch;
    // The chains each candidate ends, one candidate's after another's:
    // candidate i's are chains[chainsFrom[i]] up to chains[chainsFrom[i + 1]].
    // One list for all keeps a large file's many candidates from costing an
    // allocation each.
    std::vector<Reach> chains;
    std::vector<size_t> chainsFrom(candidates.size() + 1, 0);
    const auto mergeChainsOf = [&](size_t k) {
        mergeInto(reached, chains.data() + chainsFrom[k], chains.data() + chainsFrom[k + 1], int(k), scratch);
    };
    using Ending = std::pair<qsizetype, size_t>;
    std::priority_queue<Ending, std::vector<Ending>, std::greater<>> pending;
    size_t work = 0;
    for (size_t i = 0; i < candidates.size();) {
        const qsizetype at = candidates[i].at;
        for (; !pending.empty() && pending.top().first <= at; pending.pop())
            mergeChainsOf(pending.top().second);
        // What can no longer make up the surplus is let go.
        std::erase_if(reached, [&](const Reach& r) { return !reachable(r, i); });
        for (; i < candidates.size() && candidates[i].at == at; ++i) {
            const Candidate& c = candidates[i];
            const size_t after = firstFrom(candidates, i, at + c.longest());
            const size_t mineFrom = chains.size();
            for (const Reach& r : reached) {
                const Reach next{r.sum + c.size, r.slack + c.slack, r.count, r.link};
                if (next.sum > surplus)
                    break;
                if (reachable(next, after))
                    chains.push_back(next);
            }
            chainsFrom[i + 1] = chains.size();
            const size_t step = chains.size() - mineFrom + reached.size();
            work += step;
            spent += step;
            if (work > kBudget || spent > kTotalBudget)
                return Explained::TooMuch;
            // What a candidate may take behind it overlaps nothing either.
            pending.emplace(at + c.longest(), i);
        }
    }
    for (; !pending.empty(); pending.pop())
        mergeChainsOf(pending.top().second);

    const Reach* whole = nullptr;
    bool several = false;
    for (const Reach& r : reached) {
        if (r.sum > surplus)
            break;
        if (r.sum + r.slack < surplus)
            continue;
        several = several || whole || r.count > 1;
        if (!whole)
            whole = &r;
    }
    if (!whole)
        return Explained::None;
    Reach key = *whole;
    for (int link = whole->link; link >= 0;) {
        chosen.push_back(size_t(link));
        const auto first = chains.begin() + qsizetype(chainsFrom[size_t(link)]);
        const auto last = chains.begin() + qsizetype(chainsFrom[size_t(link) + 1]);
        const auto step = std::lower_bound(first, last, key);
        key.sum -= candidates[size_t(link)].size;
        key.slack -= candidates[size_t(link)].slack;
        link = step->link;
    }
    std::reverse(chosen.begin(), chosen.end());
    return several ? Explained::Several : Explained::One;
}

bool placeBefore(const Candidate& a, const Candidate& b)
{
    return a.at != b.at ? a.at < b.at : a.size < b.size;
}

void sortByPlace(std::vector<Candidate>& candidates)
{
    // The forms of a large file come in order already: a sort would only
    // move them about.
    if (std::adjacent_find(candidates.begin(), candidates.end(),
                           [](const Candidate& a, const Candidate& b) { return !placeBefore(a, b); })
        == candidates.end())
        return;
    std::sort(candidates.begin(), candidates.end(), placeBefore);
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate& a, const Candidate& b) {
                                     return a.at == b.at && a.size == b.size;
                                 }),
                     candidates.end());
}

void appendMessages(SlippedTakeOut& out, QByteArrayView payload, const Candidate& c)
{
    if (c.parts.empty()) {
        out.messages.push_back(payload.sliced(c.at, c.size).toByteArray());
        out.places.push_back(c.at);
        return;
    }
    qsizetype part = c.at;
    for (qsizetype size : c.parts) {
        out.messages.push_back(payload.sliced(part, size).toByteArray());
        out.places.push_back(part);
        part += size;
    }
}

// Every message form anywhere in the bytes (`any`, in order of place), and
// the reads that hold nothing but messages where the forms do not already
// count each of their messages: the same messages twice would be two
// explanations.
std::vector<Candidate> everyForm(const std::vector<Candidate>& strong, std::vector<Candidate> any)
{
    const auto found = [&](qsizetype at, qsizetype size) {
        const auto it = std::lower_bound(any.begin(), any.end(), at,
                                         [](const Candidate& c, qsizetype place) { return c.at < place; });
        for (auto c = it; c != any.end() && c->at == at; ++c)
            if (c->size == size)
                return true;
        return false;
    };
    std::vector<Candidate> reads;
    for (const Candidate& s : strong) {
        if (s.parts.empty())
            continue;
        qsizetype part = s.at;
        const bool counted = std::all_of(s.parts.begin(), s.parts.end(), [&](qsizetype size) {
            const bool there = found(part, size);
            part += size;
            return there;
        });
        if (!counted)
            reads.push_back(s);
    }
    // The forms are in order already.
    if (reads.empty())
        return any;
    any.insert(any.end(), std::make_move_iterator(reads.begin()), std::make_move_iterator(reads.end()));
    sortByPlace(any);
    return any;
}

bool isLineEndByte(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// The candidates with a live entry's line-end forms made one: a message
// whose longer forms differ from it only by line ends and NULs behind it
// takes them as its slack (the forms between them too, which can only add
// explanations, never take the one away).
std::vector<Candidate> withLineEndsAsSlack(const std::vector<Candidate>& candidates, QByteArrayView payload)
{
    std::vector<Candidate> merged;
    merged.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        if (!merged.empty()) {
            Candidate& last = merged.back();
            const qsizetype more = c.size - last.size;
            const QByteArrayView between = payload.sliced(last.at + last.size, std::max<qsizetype>(more, 0));
            // A run whose last message is an entry: the same run.
            const bool sameParts = c.parts.size() == last.parts.size()
                && (c.parts.empty()
                    || (std::equal(c.parts.begin(), c.parts.end() - 1, last.parts.begin())
                        && c.parts.back() - last.parts.back() == more));
            if (sameParts && last.at == c.at && more > 0 && more < 4
                && std::all_of(between.begin(), between.end(), isLineEndByte)) {
                last.slack = more;
                continue;
            }
        }
        merged.push_back(c);
    }
    return merged;
}

// A message's size without the line ends and NULs behind it: an entry with
// more or fewer of them is still the entry.
qsizetype bareSize(QByteArrayView payload, qsizetype at, qsizetype size)
{
    while (size > 0 && isLineEndByte(payload[at + size - 1]))
        --size;
    return size;
}

// Whether the candidate takes out the message at `at` of bare size `size`.
bool holdsMessage(QByteArrayView payload, const Candidate& c, qsizetype at, qsizetype size)
{
    if (c.parts.empty())
        return c.at == at && bareSize(payload, c.at, c.size) == size;
    qsizetype part = c.at;
    for (qsizetype partSize : c.parts) {
        if (part == at && bareSize(payload, part, partSize) == size)
            return true;
        part += partSize;
    }
    return false;
}

// The one set of candidates that explains the surplus, from the first of
// `tiers` that gives any; `from` is the list it was found in.
Explained explainInTurn(std::initializer_list<const std::vector<Candidate>*> tiers, qint64 surplus,
                        std::vector<size_t>& chosen, const std::vector<Candidate>*& from)
{
    Explained explained = Explained::None;
    for (const std::vector<Candidate>* tier : tiers) {
        from = tier;
        chosen.clear();
        size_t spent = 0;
        explained = explain(*tier, surplus, chosen, spent);
        if (explained != Explained::None)
            break;
    }
    return explained;
}

// Whether some set of the candidates that explains the surplus holds
// candidate `k`: the candidates that leave its bytes alone make up the rest,
// whatever part of its slack it takes.
Explained explainedWith(const std::vector<Candidate>& candidates, size_t k, qint64 surplus, size_t& spent)
{
    const Candidate& c = candidates[k];
    // Each check looks at every candidate at least once: many candidates
    // make few checks.
    spent += kBudget / 16 + 128 * candidates.size();
    if (spent > kTotalBudget)
        return Explained::TooMuch;
    std::vector<Candidate> others;
    others.reserve(candidates.size());
    for (const Candidate& o : candidates)
        if (o.at + o.longest() <= c.at || o.at >= c.at + c.longest())
            others.push_back(o);
    std::vector<size_t> unused;
    for (qsizetype slack = 0; slack <= c.slack && surplus - c.size - slack >= 0; ++slack) {
        unused.clear();
        const Explained explained = explain(others, surplus - c.size - slack, unused, spent);
        if (explained != Explained::None)
            return explained;
    }
    return Explained::None;
}

// A message is its place and its size without the line ends behind it,
// whichever candidate takes it.
using MessageKey = std::pair<qsizetype, qsizetype>;

// Messages of the bytes by their key, each as first given (its place is
// its key's, its size may hold the line ends the key leaves out), handed
// out in the order of their keys. The candidates give their keys mostly in
// order: those are appended, and only the few out of order are kept in a
// tree, so a large file's thousands of doubted words cost little more than
// the words themselves.
class MessagesByKey {
public:
    explicit MessagesByKey(size_t expected) { inOrder_.reserve(expected); }

    bool contains(const MessageKey& key) const
    {
        if (!outOfOrder_.empty() && outOfOrder_.contains(key))
            return true;
        if (inOrder_.empty() || inOrder_.back().first < key)
            return false;
        const auto it = std::lower_bound(inOrder_.begin(), inOrder_.end(), key,
                                         [](const auto& entry, const MessageKey& k) { return entry.first < k; });
        return it != inOrder_.end() && it->first == key;
    }

    // Keeps the `size` bytes at the key's place unless a message is there
    // already.
    void add(const MessageKey& key, qsizetype size)
    {
        if (contains(key))
            return;
        if (inOrder_.empty() || inOrder_.back().first < key)
            inOrder_.emplace_back(key, size);
        else
            outOfOrder_.emplace(key, size);
    }

    // The same, for a message whose key comes in no order: it does not hold
    // up those that do.
    void addAside(const MessageKey& key, qsizetype size)
    {
        if (!contains(key))
            outOfOrder_.emplace(key, size);
    }

    std::vector<QByteArray> messages(QByteArrayView payload) const
    {
        std::vector<QByteArray> out;
        out.reserve(inOrder_.size() + outOfOrder_.size());
        auto a = inOrder_.begin();
        auto b = outOfOrder_.begin();
        while (a != inOrder_.end() || b != outOfOrder_.end()) {
            const bool inOrder = b == outOfOrder_.end() || (a != inOrder_.end() && a->first < b->first);
            const auto [key, size] = inOrder ? *a++ : std::pair<MessageKey, qsizetype>(*b++);
            out.push_back(payload.sliced(key.first, size).toByteArray());
        }
        return out;
    }

private:
    std::vector<std::pair<MessageKey, qsizetype>> inOrder_;
    std::map<MessageKey, qsizetype> outOfOrder_;
};

// Asks, candidate by candidate, whether some set of `candidates` that
// explains the surplus holds it. The checks share one budget; once they have
// run over it, every candidate asked about after may be held.
class HeldBySomeSet {
public:
    HeldBySomeSet(const std::vector<Candidate>& candidates, qint64 surplus, size_t spent)
        : candidates_(candidates)
        , surplus_(surplus)
        , spent_(spent)
    {
    }

    bool operator()(size_t k)
    {
        if (overBudget_)
            return true;
        const Explained explained = explainedWith(candidates_, k, surplus_, spent_);
        overBudget_ = explained == Explained::TooMuch;
        return explained != Explained::None;
    }

private:
    const std::vector<Candidate>& candidates_;
    qint64 surplus_;
    size_t spent_;
    bool overBudget_ = false;
};

// The messages of the found set `chosen` that every set explaining the
// surplus holds: for each, whether the surplus is still explained without
// it. The others may be the transfer's own bytes and are not taken; they,
// and every message another set holds and the found one does not, are
// doubted. Nothing: the searches ran over their budget before any message
// was known to be certain.
std::optional<SlippedTakeOut> messagesInEverySet(const std::vector<Candidate>& candidates,
                                                 const std::vector<size_t>& chosen, QByteArrayView payload,
                                                 qint64 surplus)
{
    size_t spent = 0;
    SlippedTakeOut found;
    for (size_t index : chosen)
        appendMessages(found, payload, candidates[index]);
    std::set<MessageKey> inFound;
    for (size_t m = 0; m < found.messages.size(); ++m)
        inFound.emplace(found.places[m], bareSize(payload, found.places[m], found.messages[m].size()));
    SlippedTakeOut out;
    out.bytesKnown = false;
    MessagesByKey doubted(candidates.size());
    std::vector<Candidate> without;
    std::vector<size_t> other;
    for (size_t m = 0; m < found.messages.size(); ++m) {
        const qsizetype at = found.places[m];
        const qsizetype size = bareSize(payload, at, found.messages[m].size());
        const auto holds = [&](const Candidate& c) { return holdsMessage(payload, c, at, size); };
        without.clear();
        without.reserve(candidates.size());
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(without),
                     [&](const Candidate& c) { return !holds(c); });
        other.clear();
        const Explained explained = explain(without, surplus, other, spent);
        if (explained == Explained::TooMuch)
            return std::nullopt;
        if (explained == Explained::None) {
            out.messages.push_back(std::move(found.messages[m]));
            out.places.push_back(at);
            continue;
        }
        doubted.addAside({at, size}, found.messages[m].size());
        // The set found without it: its messages that the first set does not
        // hold are in no set with this one, so not in every set either.
        SlippedTakeOut alternative;
        for (size_t index : other)
            appendMessages(alternative, payload, without[index]);
        for (size_t a = 0; a < alternative.messages.size(); ++a) {
            const qsizetype altAt = alternative.places[a];
            const qsizetype altSize = bareSize(payload, altAt, alternative.messages[a].size());
            if (!inFound.contains({altAt, altSize}))
                doubted.addAside({altAt, altSize}, alternative.messages[a].size());
        }
    }
    // Every other message some set holds: the found set keeps it as the
    // transfer's bytes, another takes it out. Past the budget, each that may
    // be one is.
    HeldBySomeSet held(candidates, surplus, spent);
    std::vector<MessageKey> keys;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const Candidate& c = candidates[k];
        keys.clear();
        if (c.parts.empty())
            keys.emplace_back(c.at, bareSize(payload, c.at, c.size));
        for (qsizetype part = c.at; qsizetype size : c.parts) {
            keys.emplace_back(part, bareSize(payload, part, size));
            part += size;
        }
        bool news = false;
        for (size_t n = 0; n < keys.size() && !news; ++n)
            news = !inFound.contains(keys[n]) && !doubted.contains(keys[n]);
        if (!news || !held(k))
            continue;
        for (const MessageKey& key : keys)
            if (!inFound.contains(key))
                doubted.add(key, key.second);
    }
    out.doubted = doubted.messages(payload);
    return out;
}

// The messages of `all` that a set holding every `taken` message may also
// hold, each of those then giving up line ends or NULs behind it that the
// found set counts as its own: four NULs an entry takes may as well be the
// file's, and a notice beside them the server's. In the order they stand;
// past the budget, every one that might be.
std::vector<QByteArray> wordsInTheSlack(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                        const std::vector<Candidate>& taken, const std::vector<Candidate>& all,
                                        qint64 surplus)
{
    const auto readEnd = [&](qsizetype at) {
        return at == 0 || std::binary_search(pieceEnds.begin(), pieceEnds.end(), at);
    };
    qint64 shortest = 0;
    qint64 slack = 0;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (const Candidate& c : taken) {
        qsizetype bare = bareSize(payload, c.at, c.size);
        // A live entry's writers end it at its brace, or with a line end
        // and perhaps a NUL.
        const QByteArrayView behind = payload.sliced(c.at + bare);
        const bool entry = bare > 0 && payload[c.at + bare - 1] == '}';
        qsizetype most = !entry                                          ? 0
            : behind.startsWith(QByteArrayView("\r\n\0", 3)) ? 3
            : behind.startsWith("\r\n")                        ? 2
                                                                  : 0;
        // A read that holds nothing else came as the server wrote it, line
        // end and all.
        if (readEnd(c.at)) {
            for (const qsizetype size : {bare, bare + 2, bare + 3}) {
                if (size <= bare + most && readEnd(c.at + size)) {
                    bare = size;
                    most = 0;
                    break;
                }
            }
        }
        shortest += bare;
        slack += most;
        spans.emplace_back(c.at, c.at + std::max(c.size, bare + most));
    }
    const qint64 room = surplus - shortest;
    if (slack == 0 || room <= 0)
        return {};
    // A word overlaps a taken message where one that starts before the word
    // ends reaches past the word's start: in the order of their starts, the
    // furthest any of the first few reaches tells.
    std::sort(spans.begin(), spans.end());
    std::vector<qsizetype> furthest;
    for (const auto& span : spans)
        furthest.push_back(std::max(span.second, furthest.empty() ? span.second : furthest.back()));
    std::vector<Candidate> words;
    for (const Candidate& c : all) {
        const size_t before = size_t(std::lower_bound(spans.begin(), spans.end(), c.at + c.longest(),
                                                      [](const auto& span, qsizetype end) { return span.first < end; })
                                     - spans.begin());
        const bool apart = before == 0 || furthest[before - 1] <= c.at;
        if (apart && c.size <= room)
            words.push_back(c);
    }
    if (words.empty())
        return {};
    // The line ends the taken messages may give up, as one candidate that
    // stands apart from every word.
    words.push_back({payload.size(), 0, {}, qsizetype(slack)});
    std::map<qsizetype, QByteArray> found;
    HeldBySomeSet held(words, room, 0);
    for (size_t k = 0; k + 1 < words.size(); ++k) {
        if (found.contains(words[k].at) || !held(k))
            continue;
        found.emplace(words[k].at, payload.sliced(words[k].at, words[k].size).toByteArray());
    }
    std::vector<QByteArray> out;
    for (auto& [at, word] : found)
        out.push_back(std::move(word));
    return out;
}

// The transfer's bytes and pieces without the `chosen` candidates, and the
// messages they hold.
SlippedTakeOut withoutCandidates(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                 const std::vector<Candidate>& chosen, qint64 surplus)
{
    SlippedTakeOut out;
    out.kept.reserve(payload.size() - qsizetype(surplus));
    qsizetype next = 0;
    for (const Candidate& c : chosen) {
        out.kept.append(payload.sliced(next, c.at - next));
        appendMessages(out, payload, c);
        next = c.at + c.size;
    }
    out.kept.append(payload.sliced(next));
    // Each piece loses the bytes taken out of it.
    out.pieceEnds = pieceEnds;
    size_t taken = 0;
    qsizetype removed = 0;
    for (qsizetype& end : out.pieceEnds) {
        for (; taken < chosen.size(); ++taken) {
            const Candidate& c = chosen[taken];
            if (c.at + c.size > end)
                break;
            removed += c.size;
        }
        qsizetype partly = 0;
        if (taken < chosen.size()) {
            const Candidate& c = chosen[taken];
            partly = std::clamp<qsizetype>(end - c.at, 0, c.size);
        }
        end -= removed + partly;
    }
    return out;
}

// For a record file: the messages every way of taking them out holds that
// leaves a file as the stations write it (each text whole, each filler byte
// NUL). A notice alone in the NUL filler, which sizes alone cannot tell
// from the file's bytes, is told so: left in, it would stand in the filler.
// Nothing: no such way (a file not written so), or the search ran over its
// budget; sizes alone decide then.
std::optional<SlippedTakeOut> takeOutByLayout(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                              qint64 surplus, RecordFileShape shape,
                                              const std::vector<Candidate>& strong, const std::vector<Candidate>& any)
{
    // Every message form, a read of several messages taken as one first.
    std::vector<Candidate> all = strong;
    all.insert(all.end(), any.begin(), any.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.at != b.at ? a.at < b.at : a.size < b.size; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const Candidate& a, const Candidate& b) { return a.at == b.at && a.size == b.size; }),
              all.end());
    // A message is its place and its size without the line ends behind it,
    // whichever candidate takes it.
    std::map<std::pair<qsizetype, qsizetype>, int> numbers;
    const auto number = [&](qsizetype at, qsizetype size) {
        return numbers.try_emplace({at, bareSize(payload, at, size)}, int(numbers.size())).first->second;
    };
    std::vector<std::vector<int>> messagesOf;
    for (const Candidate& c : all) {
        std::vector<int>& mine = messagesOf.emplace_back();
        if (c.parts.empty()) {
            mine.push_back(number(c.at, c.size));
        } else {
            qsizetype part = c.at;
            for (qsizetype partSize : c.parts) {
                mine.push_back(number(part, partSize));
                part += partSize;
            }
        }
        std::sort(mine.begin(), mine.end());
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    }
    slipped::LayoutExplanation way;
    if (slipped::explainByLayout(payload, all, messagesOf, surplus, shape, way) != slipped::LayoutVerdict::Found)
        return std::nullopt;
    std::vector<Candidate> chosen;
    for (const auto& [index, size] : way.taken) {
        Candidate c = all[index];
        if (!c.parts.empty())
            c.parts.back() += size - c.size;
        c.size = size;
        chosen.push_back(std::move(c));
    }
    SlippedTakeOut found = withoutCandidates(payload, pieceEnds, chosen, surplus);
    SlippedTakeOut certain;
    certain.bytesKnown = false;
    for (size_t m = 0; m < found.messages.size(); ++m) {
        if (std::binary_search(way.sure.begin(), way.sure.end(),
                               number(found.places[m], found.messages[m].size()))) {
            certain.messages.push_back(found.messages[m]);
            certain.places.push_back(found.places[m]);
        }
    }
    // What some way takes out and another keeps as the file's bytes, the
    // found way's or not, in the order it stands.
    for (const auto& [key, n] : numbers)
        if (!std::binary_search(way.sure.begin(), way.sure.end(), n)
            && std::binary_search(way.maybe.begin(), way.maybe.end(), n))
            certain.doubted.push_back(payload.sliced(key.first, key.second).toByteArray());
    if (way.bytesKnown && certain.messages.size() == found.messages.size() && certain.doubted.empty())
        return found;
    // Where the ways agree on no message, none acts: the sizes alone, which
    // would count ways the layout rules out, decide nothing either.
    return certain;
}

// Where in `bytes` a slipped message may start: those counted as the bytes
// came, or a look at all of them.
std::vector<qsizetype> placesIn(QByteArrayView bytes, const SlippedStarts* starts)
{
    return starts ? starts->in(bytes) : SlippedStarts().in(bytes);
}

// Every message that may stand anywhere in the bytes (`any`), and those that
// tell their own end or fill a read (`strong`), each in the order of place.
void candidatesIn(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds, const SlippedStarts* starts,
                  std::vector<Candidate>& strong, std::vector<Candidate>& any)
{
    std::vector<SlippedForm> forms;
    for (const qsizetype at : placesIn(payload, starts)) {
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
        // Where each of its messages is a live entry or transfer, those are
        // there already: the read would count the same explanation twice.
        qsizetype partAt = begin;
        const bool allThere = std::all_of(parts.begin(), parts.end(), [&](qsizetype size) {
            forms.clear();
            slippedFormsAt(payload.sliced(partAt), forms);
            const bool there = std::any_of(forms.begin(), forms.end(),
                                           [&](const SlippedForm& f) { return f.selfDelimited && f.size == size; });
            partAt += size;
            return there;
        });
        if (!parts.empty() && allThere)
            continue;
        if (!parts.empty())
            strong.push_back({begin, end - begin, std::move(parts)});
    }
    sortByPlace(strong);
    sortByPlace(any);
}

} // namespace

void SlippedStarts::extend(QByteArrayView bytes)
{
    // A place is decided once the bytes behind it hold the longest keyword.
    const qsizetype decided = bytes.size() - longestSlippedStart() + 1;
    if (decided <= counted_)
        return;
    slippedStartsIn(bytes, counted_, decided, at_);
    counted_ = decided;
}

void SlippedStarts::clear()
{
    at_.clear();
    counted_ = 0;
}

std::vector<qsizetype> SlippedStarts::in(QByteArrayView bytes) const
{
    // What was counted holds where `bytes` still hold all the bytes that
    // told it; the other places are looked at in `bytes`.
    const qsizetype decided = std::clamp<qsizetype>(bytes.size() - longestSlippedStart() + 1, 0, counted_);
    const auto counted = std::lower_bound(at_.begin(), at_.end(), quint32(decided));
    std::vector<quint32> more;
    slippedStartsIn(bytes, decided, bytes.size(), more);
    std::vector<qsizetype> places;
    places.reserve(size_t(counted - at_.begin()) + more.size());
    places.insert(places.end(), at_.begin(), counted);
    places.insert(places.end(), more.begin(), more.end());
    return places;
}

bool SlippedStarts::anyIn(QByteArrayView bytes, QByteArrayView more) const
{
    const qsizetype decided = std::clamp<qsizetype>(bytes.size() - longestSlippedStart() + 1, 0, counted_);
    if (!at_.empty() && at_.front() < decided)
        return true;
    QByteArray rest = bytes.sliced(decided).toByteArray();
    rest.append(more);
    std::vector<quint32> places;
    slippedStartsIn(rest, 0, rest.size(), places);
    return !places.empty();
}

qint64 mostSlippedIn(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds, const SlippedStarts* starts)
{
    std::vector<Candidate> strong;
    std::vector<Candidate> any;
    candidatesIn(payload, pieceEnds, starts, strong, any);
    return mostFrom(everyForm(strong, any)).front();
}

std::optional<SlippedTakeOut> takeOutSlipped(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                             qint64 surplus, RecordFileShape records, const SlippedStarts* starts)
{
    if (surplus <= 0)
        return std::nullopt;
    std::vector<Candidate> strong;
    std::vector<Candidate> any;
    candidatesIn(payload, pieceEnds, starts, strong, any);
    // Where the messages that tell their end give no explanation, any word
    // anywhere may be slipped: one standing right against a live entry is
    // no likelier the server's than the same word elsewhere in the file.
    const std::vector<Candidate> all = everyForm(strong, any);
    // A record file's layout tells more than sizes do: a notice left in its
    // NUL filler, or entries taking NULs of the file's, adds up as well.
    if (records) {
        if (std::optional<SlippedTakeOut> out = takeOutByLayout(payload, pieceEnds, surplus, records, strong, any))
            return out;
    }

    std::vector<size_t> chosen;
    const std::vector<Candidate>* from = nullptr;
    const Explained explained = explainInTurn({&strong, &all}, surplus, chosen, from);
    if (explained == Explained::None)
        return std::nullopt;
    if (explained != Explained::One) {
        // Which of the line ends and NULs behind an entry are its own may be
        // beyond telling (a NUL-padded file, a line end of the transfer's
        // own), while the messages are the same whichever they are: those
        // are taken, and the transfer's bytes are not known.
        const std::vector<Candidate> strongMessages = withLineEndsAsSlack(strong, payload);
        const std::vector<Candidate> allMessages = withLineEndsAsSlack(all, payload);
        const Explained messages = explainInTurn({&strongMessages, &allMessages}, surplus, chosen, from);
        if (messages == Explained::None || messages == Explained::TooMuch)
            return std::nullopt;
        if (messages == Explained::One) {
            SlippedTakeOut out;
            out.bytesKnown = false;
            std::vector<Candidate> taken;
            for (size_t index : chosen) {
                taken.push_back((*from)[index]);
                appendMessages(out, payload, taken.back());
            }
            if (from == &strongMessages)
                out.doubted = wordsInTheSlack(payload, pieceEnds, taken, all, surplus);
            return out;
        }
        // Where the sets differ in more than line ends (a notice alone in a
        // NUL-padded file may be the file's bytes while an entry takes one
        // NUL more), only the messages every set holds are taken.
        std::optional<SlippedTakeOut> common = messagesInEverySet(*from, chosen, payload, surplus);
        if (common && common->messages.empty())
            common->nothingCertain = true;
        return common;
    }

    std::vector<Candidate> taken;
    for (size_t index : chosen)
        taken.push_back((*from)[index]);
    // The one set of live entries, transfers and whole reads, its line ends
    // and NULs counted as its own: where they make room for a word of the
    // bytes, that word may be the server's and those bytes the transfer's.
    if (from == &strong) {
        if (std::vector<QByteArray> words = wordsInTheSlack(payload, pieceEnds, taken, all, surplus); !words.empty()) {
            SlippedTakeOut out;
            out.bytesKnown = false;
            for (const Candidate& c : taken)
                appendMessages(out, payload, c);
            out.doubted = std::move(words);
            return out;
        }
    }
    return withoutCandidates(payload, pieceEnds, taken, surplus);
}

std::vector<QByteArray> wholeMessagesIn(QByteArrayView bytes, const SlippedStarts* starts)
{
    std::vector<QByteArray> found;
    std::vector<SlippedForm> forms;
    qsizetype next = 0;
    for (const qsizetype at : placesIn(bytes, starts)) {
        if (at < next)
            continue;
        forms.clear();
        slippedFormsAt(bytes.sliced(at), forms);
        // A live entry tells its end; free text may end anywhere and is
        // taken up to its shortest end, which still names its form.
        const auto shortest = std::min_element(forms.begin(), forms.end(),
                                               [](const SlippedForm& a, const SlippedForm& b) { return a.size < b.size; });
        if (shortest == forms.end() || shortest->size <= 0)
            continue;
        found.push_back(bytes.sliced(at, shortest->size).toByteArray());
        next = at + shortest->size;
    }
    return found;
}

} // namespace qev
