#pragma once

#include "protocol/RecordFileShape.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace qev {

// The places in a transfer's bytes where a slipped message may start (the
// keyword of one stands there), counted as the bytes come: the look for
// the messages slipped into a transfer goes to those places only, so that
// the end of a transfer of any size costs what the messages in it cost,
// not what its bytes do.
class SlippedStarts {
public:
    // Counts the places `bytes` decide. `bytes`: the transfer's bytes so
    // far, those of earlier calls unchanged at their start.
    void extend(QByteArrayView bytes);
    void clear();
    // The places in `bytes`, in order. `bytes` start with the bytes counted
    // (grown since, or cut shorter).
    std::vector<qsizetype> in(QByteArrayView bytes) const;
    // Whether there is any place in `bytes` (the bytes counted) with `more`
    // behind them, told without joining them.
    bool anyIn(QByteArrayView bytes, QByteArrayView more) const;

private:
    std::vector<quint32> at_;
    // The places before this one are counted.
    qsizetype counted_ = 0;
};

// A transfer's bytes without the whole messages the server slipped between
// its writes, and those messages in the order they came.
struct SlippedTakeOut {
    // False: the messages are certain, but not which bytes around them are
    // the transfer's (the line ends and NULs behind a live entry); `kept`
    // and `pieceEnds` are then empty.
    bool bytesKnown = true;
    QByteArray kept;
    // Where each piece ends in `kept`.
    std::vector<qsizetype> pieceEnds;
    std::vector<QByteArray> messages;
    // Where each message stood in the bytes looked at.
    std::vector<qsizetype> places;
    // Messages some explanation holds and another does not (whether it
    // takes them out or keeps them as the transfer's bytes): whether the
    // server sent them cannot be told, and they are not handled; what they
    // would have changed is to be asked for again. In the order they stood.
    // Where the search ran over its budget before it could tell, every
    // message that may stand in the bytes and is not certain.
    std::vector<QByteArray> doubted;
    // Several sets explain the surplus and no message is in all of them:
    // `messages` is empty, and the transfer is in doubt.
    bool nothingCertain = false;
};

// A transfer brought `surplus` bytes more than its header announced. Finds
// the one set of whole messages (see slippedFormsAt) whose sizes make up the
// surplus exactly, and takes them out. Messages that fill whole reads, live
// entries and whole transfers explain first: a word in the transfer's own
// bytes is no explanation while they give one. Where they give none, any
// message anywhere in the bytes may. Where nothing, or more than one set,
// makes the transfer exact, nothing is taken out and nothing is returned:
// no word inside a transfer acts on a guess. Where several sets differ only
// in the line ends and NULs they give a live entry, the one set of messages
// is returned without the transfer's bytes; where they differ in messages
// too, the messages every set holds are returned so, and a message some set
// takes out and another counts as the transfer's bytes is not: it is
// returned as doubted, whichever set was found first (an empty take-out with
// `nothingCertain` where no message is in every set). Where a
// record file (`records`) can be left as the stations write it, only the
// sets that do so count, and where they hold no message in common, an empty
// take-out says so.
//
// `starts`: the places counted as `payload` came; null: all its bytes are
// looked at.
std::optional<SlippedTakeOut> takeOutSlipped(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                                             qint64 surplus, RecordFileShape records = {},
                                             const SlippedStarts* starts = nullptr);

// The whole messages that may stand in `bytes`, one after another from the
// first byte on, each as short as its form allows (free text up to its
// shortest end, which still names its form): what bytes no explanation
// sorts out could hold, to be asked for again. In the order they stand.
std::vector<QByteArray> wholeMessagesIn(QByteArrayView bytes, const SlippedStarts* starts = nullptr);

// The most bytes whole messages the server may have slipped into `payload`
// (pieces ending at `pieceEnds`) can take, none overlapping another: how far
// they may have pushed the transfer's own bytes.
qint64 mostSlippedIn(QByteArrayView payload, const std::vector<qsizetype>& pieceEnds,
                     const SlippedStarts* starts = nullptr);

} // namespace qev
