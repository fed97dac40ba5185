#pragma once

#include "protocol/RecordFileShape.h"
#include "protocol/SlippedCandidate.h"

#include <QByteArrayView>

#include <functional>
#include <utility>
#include <vector>

namespace qev::slipped {

// A way to take slipped messages out of a record file's bytes that leaves a
// file as the stations write it.
struct LayoutExplanation {
    // The candidates it takes out, in order, each with the bytes it takes
    // (its size and what of its slack it takes).
    std::vector<std::pair<size_t, qsizetype>> taken;
    // Every such way keeps the same bytes.
    bool bytesKnown = false;
};

// `TooMuch`: the search ran over its budget, and nothing is certain.
enum class LayoutVerdict { None, Found, TooMuch };

// Looks for the ways to take `candidates` (in the order of their place) out
// of `payload` that make it `surplus` bytes shorter and leave what a record
// file of `shape` can hold: each text within its record and free of NULs,
// each filler byte NUL. Where there are any, one is in `found`. No way
// takes a candidate that `skip` names. `spent` counts the work of all
// searches of one transfer together.
LayoutVerdict explainByLayout(QByteArrayView payload, const std::vector<Candidate>& candidates, qint64 surplus,
                              RecordFileShape shape, const std::function<bool(const Candidate&)>& skip,
                              LayoutExplanation& found, size_t& spent);

} // namespace qev::slipped
