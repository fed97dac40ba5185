#include "protocol/RecordLayoutSearch.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace qev::slipped {

namespace {

// The work all searches of one transfer may do, in bytes followed along
// one way: a large file cut into many reads with many words in it would
// otherwise hold the station up, and makes no single explanation anyway.
constexpr size_t kBudget = 32'000'000;

// What one way took out, linked to what it took before.
struct Step {
    size_t candidate;
    qsizetype size;
    int before;
};

// The ways that have come to the same place having taken out as much and
// kept bytes the check judges alike: from here on they go alike. One stands
// for all.
struct Way {
    qint64 removed;
    RecordFileCheck check;
    // Its last step; -1: none.
    int last;
    // Hashes of the kept bytes, and whether ways that kept other bytes came
    // here too.
    std::uint64_t hashA;
    std::uint64_t hashB;
    bool bytesDiffer;

    bool sameFuture(const Way& other) const { return removed == other.removed && check == other.check; }

    void keep(char byte)
    {
        const auto b = std::uint64_t(quint8(byte)) + 1;
        hashA = (hashA ^ b) * 0x100000001b3ULL;
        hashB = (hashB + b) * 0x9e3779b97f4a7c15ULL;
        hashB ^= hashB >> 29;
    }
};

void join(std::vector<Way>& ways, const Way& way)
{
    for (Way& w : ways) {
        if (!w.sameFuture(way))
            continue;
        w.bytesDiffer = w.bytesDiffer || way.bytesDiffer || w.hashA != way.hashA || w.hashB != way.hashB;
        return;
    }
    ways.push_back(way);
}

} // namespace

LayoutVerdict explainByLayout(QByteArrayView payload, const std::vector<Candidate>& candidates, qint64 surplus,
                              RecordFileShape shape, const std::function<bool(const Candidate&)>& skip,
                              LayoutExplanation& found, size_t& spent)
{
    const qsizetype size = payload.size();
    // The most the candidates from each on can still take out, overlapping
    // or not: a way that cannot reach the surplus with them is let go.
    std::vector<qint64> most(candidates.size() + 1, 0);
    for (size_t i = candidates.size(); i-- > 0;)
        most[i] = most[i + 1] + (skip(candidates[i]) ? 0 : candidates[i].longest());

    std::vector<Step> steps;
    std::vector<Way> here{{0, RecordFileCheck(shape), -1, 0, 0, false}};
    std::map<qsizetype, std::vector<Way>> arriving;
    size_t next = 0;
    for (qsizetype at = 0;;) {
        if (!arriving.empty() && arriving.begin()->first == at) {
            for (const Way& way : arriving.begin()->second)
                join(here, way);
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
            if (skip(candidates[c]))
                continue;
            for (qsizetype taken = candidates[c].size; taken <= candidates[c].longest(); ++taken) {
                for (const Way& w : here) {
                    if (w.removed + taken > surplus || at + taken > size)
                        continue;
                    steps.push_back({c, taken, w.last});
                    Way moved = w;
                    moved.removed += taken;
                    moved.last = int(steps.size() - 1);
                    join(arriving[at + taken], moved);
                }
            }
        }
        const char byte = payload[at];
        std::erase_if(here, [&](Way& w) {
            if (!w.check.take(byte))
                return true;
            w.keep(byte);
            return false;
        });
        spent += here.size() + 1;
        if (spent > kBudget)
            return LayoutVerdict::TooMuch;
        ++at;
    }
    const auto whole = std::find_if(here.begin(), here.end(), [&](const Way& w) { return w.removed == surplus; });
    if (whole == here.end())
        return LayoutVerdict::None;
    found.taken.clear();
    for (int s = whole->last; s >= 0; s = steps[size_t(s)].before)
        found.taken.emplace_back(steps[size_t(s)].candidate, steps[size_t(s)].size);
    std::reverse(found.taken.begin(), found.taken.end());
    found.bytesKnown = !whole->bytesDiffer
        && std::count_if(here.begin(), here.end(), [&](const Way& w) { return w.removed == surplus; }) == 1;
    return LayoutVerdict::Found;
}

} // namespace qev::slipped
