#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace qev {

// A transfer's bytes without the whole messages the server slipped between
// its writes, and those messages in the order they came.
struct SlippedTakeOut {
    QByteArray kept;
    // Where each piece ends in `kept`.
    std::vector<qsizetype> pieceEnds;
    std::vector<QByteArray> messages;
    // Where each message stood in the bytes looked at.
    std::vector<qsizetype> places;
};

// A transfer brought `surplus` bytes more than its header announced. Finds
// the one set of whole messages (see slippedFormsAt) whose sizes make up the
// surplus exactly, and takes them out. Messages that fill whole reads, live
// entries and whole transfers explain first: a word in the transfer's own
// bytes is no explanation while they give one. Where they give none, any
// message anywhere in the bytes may; where nothing, or more than one set,
// makes the transfer exact, nothing is taken out and nothing is returned:
// no word inside a transfer acts on a guess.
std::optional<SlippedTakeOut> takeOutSlipped(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                             qint64 surplus);

} // namespace qev
