#pragma once

#include "protocol/RecordFileShape.h"
#include "protocol/SlippedCandidate.h"

#include <QByteArrayView>

#include <utility>
#include <vector>

namespace qev::slipped {

// The ways to take slipped messages out of a record file's bytes that leave
// a file as the stations write it.
struct LayoutExplanation {
    // One of them: the candidates it takes out, in order, each with the
    // bytes it takes (its size and what of its slack it takes).
    std::vector<std::pair<size_t, qsizetype>> taken;
    // The messages every one of them takes, in increasing order.
    std::vector<int> sure;
    // The messages any of them takes, in increasing order.
    std::vector<int> maybe;
    // Every one of them keeps the same bytes.
    bool bytesKnown = false;
};

// `TooMuch`: the search ran over its budget, and nothing is certain.
enum class LayoutVerdict { None, Found, TooMuch };

// Looks for the ways to take `candidates` (in the order of their place) out
// of `payload` that make it `surplus` bytes shorter and leave what a record
// file of `shape` can hold: each text within its record and free of NULs,
// each filler byte NUL. `messagesOf[i]`: the messages candidate i takes out,
// as numbers that are the same for the same message whatever candidate
// takes it. Where there are any such ways, what they have in common is in
// `found`.
LayoutVerdict explainByLayout(QByteArrayView payload, const std::vector<Candidate>& candidates,
                              const std::vector<std::vector<int>>& messagesOf, qint64 surplus, RecordFileShape shape,
                              LayoutExplanation& found);

} // namespace qev::slipped
