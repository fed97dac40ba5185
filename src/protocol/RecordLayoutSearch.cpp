#include "protocol/RecordLayoutSearch.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

namespace qev::slipped {

namespace {

// The work the search may do, in bytes followed along one way: a large file
// cut into many reads with many words in it would otherwise hold the station
// up, and makes no single explanation anyway.
constexpr size_t kBudget = 16'000'000;

// What one way took out, linked to what it took before.
struct Step {
    size_t candidate;
    qsizetype size;
    int before;
};

// The ways that have come to the same place having taken out as much and
// kept bytes the check judges alike: from here on they go alike, and one
// stands for all.
struct Way {
    qint64 removed;
    RecordFileCheck check;
    // The last step of one of them; -1: none.
    int last;
    // The messages all of them took, and any of them took, in increasing
    // order.
    std::vector<int> sure;
    std::vector<int> maybe;
    // Hashes of the kept bytes, and whether ways that kept other bytes came
    // here too.
    std::uint64_t hashA = 0;
    std::uint64_t hashB = 0;
    bool bytesDiffer = false;

    bool sameFuture(const Way& other) const { return removed == other.removed && check == other.check; }

    // False: the bytes cannot be kept so.
    bool keep(QByteArrayView bytes)
    {
        for (char byte : bytes) {
            if (!check.take(byte))
                return false;
            const auto b = std::uint64_t(quint8(byte)) + 1;
            hashA = (hashA ^ b) * 0x100000001b3ULL;
            hashB = (hashB + b) * 0x9e3779b97f4a7c15ULL;
            hashB ^= hashB >> 29;
        }
        return true;
    }
};

std::vector<int> unionOf(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> both;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

void join(std::vector<Way>& ways, Way way)
{
    for (Way& w : ways) {
        if (!w.sameFuture(way))
            continue;
        w.bytesDiffer = w.bytesDiffer || way.bytesDiffer || w.hashA != way.hashA || w.hashB != way.hashB;
        std::vector<int> common;
        std::set_intersection(w.sure.begin(), w.sure.end(), way.sure.begin(), way.sure.end(),
                              std::back_inserter(common));
        w.sure = std::move(common);
        w.maybe = unionOf(w.maybe, way.maybe);
        return;
    }
    ways.push_back(std::move(way));
}

} // namespace

LayoutVerdict explainByLayout(QByteArrayView payload, const std::vector<Candidate>& candidates,
                              const std::vector<std::vector<int>>& messagesOf, qint64 surplus, RecordFileShape shape,
                              LayoutExplanation& found)
{
    const qsizetype size = payload.size();
    // The most the candidates from each on can still take out: a way that
    // cannot reach the surplus with them is let go.
    std::vector<qint64> most(candidates.size() + 1, 0);
    for (size_t i = candidates.size(); i-- > 0;)
        most[i] = most[i + 1] + candidates[i].longest();

    std::vector<Step> steps;
    std::vector<Way> here;
    here.push_back({0, RecordFileCheck(shape), -1, {}, {}});
    std::map<qsizetype, std::vector<Way>> arriving;
    size_t next = 0;
    size_t spent = 0;
    for (qsizetype at = 0;;) {
        if (!arriving.empty() && arriving.begin()->first == at) {
            for (Way& way : arriving.begin()->second)
                join(here, std::move(way));
            arriving.erase(arriving.begin());
        }
        while (next < candidates.size() && candidates[next].at < at)
            ++next;
        std::erase_if(here, [&](const Way& w) { return w.removed + most[next] < surplus; });
        if (at == size)
            break;
        if (here.empty()) {
            if (arriving.empty())
                break;
            at = arriving.begin()->first;
            continue;
        }
        for (size_t c = next; c < candidates.size() && candidates[c].at == at; ++c) {
            for (qsizetype taken = candidates[c].size; taken <= candidates[c].longest(); ++taken) {
                for (const Way& w : here) {
                    if (w.removed + taken > surplus || at + taken > size)
                        continue;
                    steps.push_back({c, taken, w.last});
                    Way moved = w;
                    moved.removed += taken;
                    moved.last = int(steps.size() - 1);
                    moved.sure = unionOf(w.sure, messagesOf[c]);
                    moved.maybe = unionOf(w.maybe, messagesOf[c]);
                    join(arriving[at + taken], std::move(moved));
                }
            }
        }
        // Up to where a candidate starts or a way comes in, every way keeps
        // the bytes.
        qsizetype until = size;
        for (size_t c = next; c < candidates.size(); ++c) {
            if (candidates[c].at > at) {
                until = candidates[c].at;
                break;
            }
        }
        if (!arriving.empty())
            until = std::min(until, arriving.begin()->first);
        const QByteArrayView kept = payload.sliced(at, until - at);
        std::erase_if(here, [&](Way& w) { return !w.keep(kept); });
        spent += (here.size() + 1) * size_t(kept.size());
        if (spent > kBudget)
            return LayoutVerdict::TooMuch;
        at = until;
    }
    const auto whole = std::find_if(here.begin(), here.end(), [&](const Way& w) { return w.removed == surplus; });
    if (whole == here.end())
        return LayoutVerdict::None;
    found.taken.clear();
    for (int s = whole->last; s >= 0; s = steps[size_t(s)].before)
        found.taken.emplace_back(steps[size_t(s)].candidate, steps[size_t(s)].size);
    std::reverse(found.taken.begin(), found.taken.end());
    found.sure = whole->sure;
    found.maybe = whole->maybe;
    found.bytesKnown = !whole->bytesDiffer;
    for (const Way& w : here) {
        if (&w == &*whole || w.removed != surplus)
            continue;
        found.bytesKnown = false;
        std::vector<int> common;
        std::set_intersection(found.sure.begin(), found.sure.end(), w.sure.begin(), w.sure.end(),
                              std::back_inserter(common));
        found.sure = std::move(common);
        found.maybe = unionOf(found.maybe, w.maybe);
    }
    return LayoutVerdict::Found;
}

} // namespace qev::slipped
