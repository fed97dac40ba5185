// Arbitrary bytes as a transfer that brought more than it announced: the
// take-out must end, never read outside the bytes, and whatever it hands on
// must be the bytes it stood on, in order; where it gives the transfer's
// bytes, they and the messages make up the whole, the surplus taken out.
#include "fuzz/FuzzCheck.h"
#include "protocol/SlippedMessages.h"

#include <cstdint>
#include <cstdlib>

using qev::test::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // First: the layout, the surplus and the size of the reads; then the
    // transfer's bytes.
    if (size < 4)
        return 0;
    static constexpr qev::RecordFileShape shapes[] = {{}, {150, 1050}, {55, 55}};
    const qev::RecordFileShape shape = shapes[data[0] % 3];
    const qint64 surplus = 1 + (qint64(data[1]) | qint64(data[2]) << 8) % 1024;
    const qsizetype read = 1 + data[3] % 200;
    const QByteArray payload(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    std::vector<qsizetype> ends;
    for (qsizetype end = read; end < payload.size(); end += read)
        ends.push_back(end);
    ends.push_back(payload.size());

    const std::optional<qev::SlippedTakeOut> out = qev::takeOutSlipped(payload, ends, surplus, shape);
    if (!out)
        return 0;
    check(out->messages.size() == out->places.size() && (!out->messages.empty() || !out->bytesKnown));
    // What is doubted is no message taken out, and stands in the bytes.
    check(!out->nothingCertain || out->messages.empty());
    for (const QByteArray& doubted : out->doubted)
        check(!doubted.isEmpty() && payload.contains(doubted));
    qsizetype taken = 0;
    qsizetype after = 0;
    for (size_t i = 0; i < out->messages.size(); ++i) {
        const QByteArray& message = out->messages[i];
        const qsizetype at = out->places[i];
        check(at >= after && at + message.size() <= payload.size());
        check(payload.sliced(at, message.size()) == message);
        after = at + message.size();
        taken += message.size();
    }
    if (!out->bytesKnown) {
        check(out->kept.isEmpty() && out->pieceEnds.empty());
        return 0;
    }
    check(taken == surplus && out->kept.size() == payload.size() - surplus);
    check(out->pieceEnds.size() == ends.size() && out->pieceEnds.back() == out->kept.size());
    for (size_t i = 1; i < out->pieceEnds.size(); ++i)
        check(out->pieceEnds[i - 1] <= out->pieceEnds[i]);
    // The kept bytes are the payload without the messages.
    QByteArray rebuilt;
    qsizetype from = 0;
    for (size_t i = 0; i < out->messages.size(); ++i) {
        rebuilt += payload.sliced(from, out->places[i] - from);
        from = out->places[i] + out->messages[i].size();
    }
    rebuilt += payload.sliced(from);
    check(rebuilt == out->kept);
    return 0;
}
