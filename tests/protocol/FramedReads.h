#pragma once

// Frames a byte stream as the station's reader does, for the tests and the
// fuzzers of the framing.
#include "protocol/MessageFramer.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>
#include <string>
#include <utility>

namespace qev::test {

using Framed = std::pair<FramedKind, QByteArray>;

// Frames a stream as the station's reader does (QueuedSocketReader): the
// framer is shown the bytes up to the end of a read, and while it waits, up
// to the end of each later read; once no read has come for a while, all the
// bytes as they stand. A transfer's pieces that follow one another are kept
// as one part, so that how the reads cut it does not show.
class FramedReads {
public:
    MessageFramer framer;
    QList<Framed> framed;
    // Where in the stream each of `framed` starts.
    QList<qsizetype> starts;
    // The framer's clock, where a test gives it this one (pause(), stall()).
    GivenUpRest::Clock::time_point now{};
    // Which of `framed` are transfer ends in doubt (several of their
    // markers explain them), with the end codes of those markers.
    QList<std::pair<qsizetype, std::vector<int>>> endsInDoubt;
    // The messages the framing found in doubt, in the order it told them.
    QList<QByteArray> doubted;

    FramedReads()
    {
        framer.clock = [this] { return now; };
        // The framer sees the transfer's bytes as the receiver keeps them.
        framer.transferBytes = [this] { return MessageFramer::TransferBytes{got_, gotEnds_, gotStarts_}; };
        framer.endInDoubtAhead = [this](std::vector<int> codes) { endInDoubt_ = std::move(codes); };
        // Handled right after the end in doubt, as the reader hands them back.
        framer.slippedIntoEndInDoubt = [this](std::vector<QByteArray> messages) {
            handedOn_.insert(handedOn_.end(), messages.begin(), messages.end());
        };
        framer.doubted = [this](std::vector<QByteArray> messages) {
            for (QByteArray& message : messages)
                doubted.append(std::move(message));
        };
    }
    FramedReads(const FramedReads&) = delete;
    FramedReads& operator=(const FramedReads&) = delete;

    void read(const QByteArray& bytes)
    {
        buffer_ += bytes;
        readEnds_.append(buffer_.size());
        take();
    }
    // No more reads come: each message waiting is taken as it stands. Where
    // the framer still waits and asks to be shown the bytes again later
    // (recheckMs), that time passes and it is, as the reader does.
    void quiet()
    {
        settle();
        for (int recheck = 0; recheck < 50 && pos_ < buffer_.size() && progress_.recheckMs > 0; ++recheck) {
            now += std::chrono::milliseconds(progress_.recheckMs);
            settle();
        }
    }
    qsizetype unframed() const { return buffer_.size() - pos_; }
    // Where the next message to frame starts in the stream.
    qsizetype position() const { return pos_; }

    // The server pauses for `length`: the reads settle, and the framer is
    // asked again as time passes, as the reader asks it (recheckMs).
    void pause(std::chrono::milliseconds length)
    {
        for (std::chrono::milliseconds waited{0}; waited < length; waited += kStep) {
            now += kStep;
            settle();
        }
    }
    // The server pauses past the stall watchdog's second: the transfer
    // under way, if any, is given up with the bytes of it that came, as the
    // receiver gives it up.
    void stall()
    {
        pause(std::chrono::milliseconds(1500));
        if (!framer.state().receiving)
            return;
        framer.giveUp(got_, gotEnds_);
        got_.clear();
        gotEnds_.clear();
        gotStarts_.clear();
        framer.slippedBeforeGiveUp = [this](std::vector<QByteArray> messages) {
            for (QByteArray& message : messages) {
                framed.append({FramedKind::Message, std::move(message)});
                starts.append(-1);
            }
        };
    }

private:
    void settle()
    {
        for (qsizetype before = -1; pos_ < buffer_.size() && pos_ != before;) {
            before = pos_;
            progress_.settled = true;
            framedTo_ = readEnds_.size() >= 2 ? readEnds_[readEnds_.size() - 2] : pos_;
            take();
        }
    }
    void take()
    {
        for (;;) {
            qsizetype size = 0;
            for (const qsizetype end : readEnds_) {
                if (end <= framedTo_)
                    continue;
                const QByteArrayView pending = QByteArrayView(buffer_).sliced(pos_, end - pos_);
                size = std::min(framer.next(pending, progress_), pending.size());
                if (size > 0)
                    break;
                framedTo_ = end;
            }
            if (size <= 0)
                return;
            add(FramedKind(progress_.kind), buffer_.sliced(pos_, size));
            for (QByteArray& message : std::exchange(handedOn_, {})) {
                framed.append({FramedKind::Message, std::move(message)});
                starts.append(-1);
            }
            pos_ += size;
            framedTo_ = pos_;
            progress_ = {};
            readEnds_.removeIf([&](qsizetype end) { return end <= pos_; });
        }
    }
    void add(FramedKind kind, const QByteArray& bytes)
    {
        // What the receiver keeps of the transfer under way, piece by piece.
        if (kind == FramedKind::Header) {
            got_.clear();
            gotEnds_.clear();
            gotStarts_.clear();
        } else if (kind == FramedKind::Piece && framer.state().receiving) {
            got_ += bytes;
            gotEnds_.push_back(got_.size());
            gotStarts_.extend(got_);
        }
        const bool transferBytes = kind == FramedKind::Piece || kind == FramedKind::TransferEnd;
        if (transferBytes && !framed.isEmpty() && framed.back().first == FramedKind::Piece) {
            framed.back() = {kind, framed.back().second + bytes};
        } else {
            framed.append({kind, bytes});
            starts.append(pos_);
        }
        if (kind == FramedKind::TransferEnd && !endInDoubt_.empty())
            endsInDoubt.append({framed.size() - 1, std::exchange(endInDoubt_, {})});
    }

    static constexpr std::chrono::milliseconds kStep{50};
    std::vector<int> endInDoubt_;
    std::vector<QByteArray> handedOn_;
    QByteArray got_;
    std::vector<qsizetype> gotEnds_;
    SlippedStarts gotStarts_;

    QByteArray buffer_;
    QList<qsizetype> readEnds_;
    qsizetype pos_ = 0;
    qsizetype framedTo_ = 0;
    FramingProgress progress_;
};

std::string shown(const QList<Framed>& framed)
{
    std::string text;
    for (const auto& [kind, bytes] : framed)
        text += std::to_string(int(kind)) + ":" + bytes.toStdString() + " | ";
    return text;
}

// Frames `stream` cut into reads at `cuts` (ascending places inside it), then
// lets the reads settle. Line ends a read cut off from what they follow act
// on nothing, however many reads they came in: they are left out, and so are
// those behind a live entry's closing brace that came with it.
inline QList<Framed> framedInReads(const QByteArray& stream, const QList<qsizetype>& cuts,
                                   const std::function<void(FramedReads&)>& setUp = {})
{
    FramedReads reads;
    if (setUp)
        setUp(reads);
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        reads.read(stream.sliced(from, cut - from));
        from = cut;
    }
    reads.read(stream.sliced(from));
    reads.quiet();
    reads.framed.removeIf([](const Framed& f) { return f.first == FramedKind::LineEnd; });
    reads.starts.clear();
    for (auto& [kind, bytes] : reads.framed)
        if (kind == FramedKind::Message && !bytes.endsWith('}') && bytes.contains("{\\rtf"))
            while (!bytes.isEmpty() && (bytes.back() == '\r' || bytes.back() == '\n' || bytes.back() == '\0'))
                bytes.chop(1);
    return reads.framed;
}

} // namespace qev::test
