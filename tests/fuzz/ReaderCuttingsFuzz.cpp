// The reader's result does not depend on how reads cut the stream. The input
// drives a model of the server's writes: live messages in their real forms
// (codes, level words, acknowledgements, live entries, relay messages between
// stations, free text quoting words, codes, markers and headers), and
// transfers whose bytes quote keywords, markers and headers, with whole
// messages slipped between their writes. Each stream is framed in one read,
// each write alone, cut before every word, cut at places the input names,
// and byte by byte: every cutting must frame the same messages and transfers
// in the same order; no live entry, relay message or code written outside a
// transfer may be lost or split; and a transfer's bytes are its own, never
// framed as messages.
#include "fuzz/FuzzCheck.h"
#include "protocol/FramedReads.h"
#include "protocol/SlippedMessages.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

using qev::FramedKind;
using qev::test::check;
using qev::test::Framed;

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size)
    {
    }
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <size_t N>
    QByteArrayView pick(const QByteArrayView (&list)[N])
    {
        return list[byte() % N];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr QByteArrayView kCodes[] = {
    "RHBU", "OKEALL", "NEALL", "CDTIME0123456", "SyncComplete", "AttachmentUpdate", "EATRR", "REFLST",
    "NPPUP", "FULL7", "PARTIAL", "DENIED", "1FULL7", "1PARTIAL", "TEXT_RE_UP_ALL", "DATA0A1",
    "TIMEOUT", "GiddyUp", "Msg_Rec", "GotFILE", "PERMCHNG2", "YESNOC", "ComGud", "TERMINATE",
};
// What people write, and the acknowledgements no upload waits for: free text
// in front of them goes on through them.
constexpr QByteArrayView kWords[] = {
    "FULL7", "PARTIAL", "DENIED", "1FULL7", "1PARTIAL", "DATA0A1", "TIMEOUT", "GiddyUp", "Msg_Rec", "GotFILE",
    "TERMINATE",
};
constexpr QByteArrayView kRelays[] = {"qevqevcom|6|10.77.0.5", "QevQevCom|4|10.77.0.12", "qevqevcom|8|10.77.0.5|5353"};
// What people write in an alert or a name: words that are forms elsewhere.
constexpr QByteArrayView kQuoted[] = {
    "DENIED", "FULL", "FULL7", "PARTIAL", "TIMEOUT", "GiddyUp", "Msg_Rec", "END", "ENDLOG", "ENDHOT",
    "STARTDAT", "STARTDAT0599999", "LGUP", "OKEALL", "team", " ", "\\par ", "NEALL", "SuckOnThat!",
};
constexpr QByteArrayView kTextKeywords[] = {"EACCC",  "IsEditing",    "CaseNumber", "SNOCUP",
                                            "NPOLUPDATE", "ADDCHANGEHK@", "QXVORN",     "SETNEWPOL"};
constexpr QByteArrayView kEntryKeywords[] = {"LGUP", "NOCUP", "ADDUP"};
constexpr QByteArrayView kMarkers[] = {"ENDLOG", "ENDHOT", "ENDSCN", "ENDTXP"};

// Whether free text may quote a transfer header. While the station awaits
// no transfer, a header in free text whose bytes have not reached its
// length is the text's; while it awaits one, the bytes cannot tell such a
// quote from free text followed by the answer, so text written while a
// transfer is awaited quotes none.
constexpr bool kQuoteHeaders = true;

// Whether transfers stall past the watchdog and are given up, their rest
// coming later (with pauses short of the watchdog in it) or never.
constexpr bool kStalls = true;

// What a text may quote beside the words people write.
struct Quoting {
    bool markers = true;
    bool headers = true;
    // Codes no free text holds ("OKEALL", "NEALL"): they end it.
    bool codes = true;
    // Words that are messages elsewhere ("DENIED", "GiddyUp").
    bool words = true;
};

QByteArray text(Input& in, int most, Quoting quoting = {})
{
    QByteArray out;
    for (int n = in.byte() % most; n > 0 && !in.done(); --n) {
        const uint8_t b = in.byte();
        const QByteArrayView quoted = b < 64 ? in.pick(kQuoted) : QByteArrayView();
        if (!quoted.isEmpty() && (quoting.markers || !quoted.startsWith("END"))
            && (quoting.headers || !quoted.startsWith("STARTDAT"))
            && (quoting.codes || !quoted.endsWith("EALL"))
            && (quoting.words || quoted == "team" || quoted == " " || quoted == "\\par ")) {
            // A header quoted right behind a code the text quotes stands
            // where a message starts: there it is the server's header.
            if (quoted.startsWith("STARTDAT"))
                out += 'x';
            out += quoted.toByteArray();
        } else {
            out += char('a' + b % 26);
        }
    }
    return out;
}

QByteArray entry(Input& in, Quoting quoting = {})
{
    QByteArray body = text(in, 12, quoting);
    // The entry's text escapes what RTF would read as its own.
    body.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}");
    QByteArray out = in.pick(kEntryKeywords).toByteArray() + "{\\rtf1 " + body + "\\par}";
    switch (in.byte() % 3) {
    case 1: out += "\r\n"; break;
    case 2: out += QByteArray("\r\n\0", 3); break;
    }
    return out;
}

struct Model {
    QList<QByteArray> writes;
    // The writes the server paused before (the reads settle), and those it
    // stalled before, past the watchdog: the transfer under way is given up.
    QList<qsizetype> pausedBefore;
    QList<qsizetype> stalledBefore;
    // What a live message written outside any transfer must come out as.
    QList<QByteArray> whole;
    // Each transfer: its header, and its bytes up to its marker, with what
    // was slipped in.
    struct Transfer {
        QByteArray header;
        QByteArray bytes;
        // Its own bytes, and the messages slipped between them.
        QByteArray payload;
        QList<QByteArray> slipped;
        // The write from which the station awaits it, and its header's.
        qsizetype askedAt = 0;
        qsizetype headerAt = 0;
        // It stalls past the watchdog and is given up; the writes of its
        // own bytes that come after the stall (its rest, if it comes).
        bool givenUp = false;
        QList<qsizetype> restWrites;
    };
    QList<Transfer> transfers;
    // The last write was free text with no line break behind it: a word
    // written next may be its text.
    bool textOpen = false;
    // The write that began the open text.
    qsizetype textFrom = 0;
    // The last write was a relay message.
    bool afterRelay = false;
    // A transfer was given up and its rest never came: a marker quoted
    // later, where that rest's would stand, makes the bytes its rest (they
    // cannot tell), so nothing after it quotes one.
    bool restNeverCame = false;
};

bool isWord(QByteArrayView code)
{
    for (QByteArrayView word : kWords)
        if (word == code)
            return true;
    return false;
}

void addTransfer(Input& in, Model& model)
{
    QList<QByteArray> pieces;
    QByteArray payload;
    // A marker quoted in a transfer that messages slipped into (or in a
    // message slipped in) can stand past its length. Where it and a later
    // one both explain the transfer, the end is in doubt (below); where it
    // explains nothing, the bytes behind it are judged as its rest by the
    // receiver, which this model leaves out: those transfers quote none.
    const bool slips = in.byte() % 2;
    for (int n = 1 + in.byte() % 4; n > 0; --n) {
        const QByteArray piece = text(in, 16, {.markers = !slips && !model.restNeverCame});
        payload += piece;
        pieces.append(piece);
    }
    const QByteArray length = QByteArray::number(payload.size());
    const QByteArray header = "STARTDAT" + QByteArray::number(length.size()).rightJustified(2, '0') + length;
    // The station asked for it before the text in front of it came: that
    // text quotes no header.
    Model::Transfer transfer;
    transfer.header = header;
    transfer.headerAt = model.writes.size();
    transfer.askedAt = model.textOpen ? model.textFrom : transfer.headerAt;
    for (qsizetype w = transfer.askedAt; w < transfer.headerAt; ++w)
        model.writes[w].replace("STARTDAT", "STARTdat");
    model.writes.append(header);
    // Where it stalls past the watchdog (after its header or a piece), and
    // whether its rest comes then.
    const int stallAfter = kStalls && in.byte() % 3 == 0 ? int(in.byte() % (pieces.size() + 1)) : -1;
    const bool restComes = in.byte() % 2;
    QByteArray bytes;
    QList<QByteArray> slippedAll;
    // A slipped free text with no line end that nothing of the transfer's
    // own follows yet: a word written right behind it is its text.
    bool slippedTextOpen = false;
    int pieceNumber = 0;
    for (const QByteArray& piece : pieces) {
        if (pieceNumber++ == stallAfter) {
            transfer.givenUp = true;
            if (!restComes) {
                model.restNeverCame = true;
                model.stalledBefore.append(model.writes.size());
                model.textOpen = false;
                model.afterRelay = false;
                model.transfers.append(transfer);
                return;
            }
            model.stalledBefore.append(model.writes.size());
        } else if (transfer.givenUp && in.byte() % 4 == 0) {
            // The rest pauses as its transfer may, short of the watchdog.
            model.pausedBefore.append(model.writes.size());
        }
        if (!piece.isEmpty()) {
            if (transfer.givenUp)
                transfer.restWrites.append(model.writes.size());
            model.writes.append(piece);
        }
        bytes += piece;
        if (!piece.isEmpty())
            slippedTextOpen = false;
        // A live message slipped between the transfer's writes.
        if (slips && in.byte() % 2 == 0) {
            QByteArray slipped;
            switch (in.byte() % 4) {
            case 0: slipped = entry(in, {.markers = false}); break;
            case 1:
                slipped = in.pick(kCodes).toByteArray();
                if (slippedTextOpen)
                    continue;
                break;
            case 2: slipped = in.pick(kRelays).toByteArray(); break;
            case 3:
                // Free text, an empty alert among it; a code would end it
                // and be a message of its own.
                slipped = in.pick(kTextKeywords).toByteArray()
                          + text(in, 8, {.markers = false, .headers = false, .codes = false})
                          + (in.byte() % 2 ? "\r\n" : "");
                break;
            }
            model.writes.append(slipped);
            bytes += slipped;
            slippedAll.append(slipped);
            slippedTextOpen = !slipped.endsWith('\n') && std::any_of(std::begin(kTextKeywords), std::end(kTextKeywords),
                                                                   [&](QByteArrayView k) { return slipped.startsWith(k); });
        }
    }
    if (pieceNumber == stallAfter) {
        transfer.givenUp = true;
        model.stalledBefore.append(model.writes.size());
        if (!restComes) {
            model.restNeverCame = true;
            model.textOpen = false;
            model.afterRelay = false;
            model.transfers.append(transfer);
            return;
        }
    }
    const QByteArray marker = in.pick(kMarkers).toByteArray();
    if (transfer.givenUp)
        transfer.restWrites.append(model.writes.size());
    model.writes.append(marker);
    transfer.bytes = bytes + marker;
    transfer.payload = payload;
    transfer.slipped = slippedAll;
    model.transfers.append(transfer);
    model.textOpen = false;
    model.afterRelay = false;
}

Model build(Input& in)
{
    Model model;
    while (!in.done() && model.writes.size() < 40) {
        switch (in.byte() % 5) {
        case 0: {
            const QByteArray code = in.pick(kCodes).toByteArray();
            model.writes.append(code);
            // A word behind open text is its text, and the text goes on.
            if (model.textOpen && isWord(code))
                break;
            // The repeater's "1" behind a relay message's address may be the
            // address's last digit: the bytes cannot tell.
            if (model.afterRelay && code.startsWith('1'))
                model.whole.removeLast();
            else
                model.whole.append(code);
            model.textOpen = false;
            model.afterRelay = false;
            break;
        }
        case 1: {
            const QByteArray relay = in.pick(kRelays).toByteArray();
            model.writes.append(relay);
            model.whole.append(relay);
            model.textOpen = false;
            model.afterRelay = true;
            break;
        }
        case 2: {
            QByteArray live = entry(in, {.markers = !model.restNeverCame});
            model.writes.append(live);
            // The line end behind its brace acts on nothing (see framedInReads).
            while (live.endsWith('\r') || live.endsWith('\n') || live.endsWith('\0'))
                live.chop(1);
            model.whole.append(live);
            model.textOpen = false;
            model.afterRelay = false;
            break;
        }
        case 3: {
            // Free text ends at a line break or where the next message
            // starts; it quotes what people write, and markers, headers and
            // codes.
            const bool lineEnd = in.byte() % 2;
            const QByteArray said = text(in, 8, {.markers = !model.restNeverCame, .headers = kQuoteHeaders});
            if (!model.textOpen)
                model.textFrom = model.writes.size();
            model.writes.append(in.pick(kTextKeywords).toByteArray() + said + (lineEnd ? "\r\n" : ""));
            // A code quoted in it ends it there, and what it says behind the
            // code is bytes no message claims, which run on as text does.
            model.textOpen = !lineEnd || said.contains("EALL");
            model.afterRelay = false;
            break;
        }
        case 4:
            // Left out: behind a rest that never came, the next answer's
            // marker where that rest's could stand, with messages in between
            // that add up, still makes the bytes the rest.
            if (!model.restNeverCame)
                addTransfer(in, model);
            break;
        }
    }
    return model;
}

// The messages a framing found, as text for a crash's log, control bytes
// escaped.
std::string shown(const QList<Framed>& framed)
{
    std::string text;
    for (const auto& [kind, bytes] : framed) {
        text += std::to_string(int(kind)) + ":";
        for (const char c : bytes)
            text += uchar(c) < 0x20 ? "\\x" + QByteArray::number(uchar(c), 16).toStdString() : std::string(1, c);
        text += " | ";
    }
    return text;
}


// The server's writes for a crash's log, one a line, with where it paused
// or stalled before a write, and which transfer was awaited.
std::string shownWrites(const Model& model)
{
    std::string text;
    for (qsizetype w = 0; w < model.writes.size(); ++w) {
        if (model.stalledBefore.contains(w))
            text += "  -- stall --\n";
        else if (model.pausedBefore.contains(w))
            text += "  -- pause --\n";
        text += "  " + shown({{FramedKind::Message, model.writes[w]}}) + "\n";
    }
    for (const Model::Transfer& t : model.transfers)
        text += "  transfer " + t.header.toStdString() + " asked before write " + std::to_string(t.askedAt)
                + (t.givenUp ? ", given up" : "") + "\n";
    return text;
}

// Frames `stream` as the station's reader does, cut into reads at `cuts`,
// with the server's pauses and stalls at their places (each a read's end in
// every cutting): a pause lets the reads settle; a stall passes the
// watchdog's second, and the transfer under way is given up. At the end the
// server falls silent. `starts` receives where each message framed starts
// (-1 for one slipped in before a give-up, handed on later).
// What a framing left in doubt: the transfer ends several of their markers
// explain (their places among the messages framed), and the messages in
// doubt, which are not handled.
struct Doubts {
    QList<qsizetype> ends;
    QList<QByteArray> messages;

    bool operator==(const Doubts&) const = default;
};

QList<Framed> framedAsServed(const QByteArray& stream, QList<qsizetype> cuts, const QList<qsizetype>& paused,
                             const QList<qsizetype>& stalled, const std::function<bool(qsizetype)>& awaited,
                             Doubts& doubts, QList<qsizetype>* starts = nullptr)
{
    qev::test::FramedReads reads;
    reads.framer.clock = [&reads] { return reads.now; };
    reads.framer.transferAwaited = [&reads, &awaited] { return awaited(reads.position()); };
    cuts += paused;
    cuts += stalled;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        if (cut <= from || cut >= stream.size())
            continue;
        reads.read(stream.sliced(from, cut - from));
        from = cut;
        if (stalled.contains(cut))
            reads.stall();
        else if (paused.contains(cut))
            reads.pause(std::chrono::milliseconds(300));
    }
    reads.read(stream.sliced(from));
    for (int silence = 0; silence < 4; ++silence)
        reads.stall();
    QList<Framed> framed;
    doubts.messages = reads.doubted;
    for (qsizetype i = 0; i < reads.framed.size(); ++i) {
        auto [kind, bytes] = reads.framed[i];
        if (kind == FramedKind::LineEnd)
            continue;
        if (std::any_of(reads.endsInDoubt.begin(), reads.endsInDoubt.end(), [&](const auto& end) { return end.first == i; }))
            doubts.ends.append(framed.size());
        if (kind == FramedKind::Message && !bytes.endsWith('}') && bytes.contains("{\\rtf"))
            while (!bytes.isEmpty() && (bytes.back() == '\r' || bytes.back() == '\n' || bytes.back() == '\0'))
                bytes.chop(1);
        framed.append({kind, bytes});
        if (starts)
            starts->append(reads.starts[i]);
    }
    return framed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Input in(data, size);
    const uint8_t seed = in.byte();
    const Model model = build(in);
    const auto failed = [&model] {
        fprintf(stderr, "the server's writes:\n%s", shownWrites(model).c_str());
        check(false);
    };
    QByteArray stream;
    QList<qsizetype> writeStarts;
    for (const QByteArray& write : model.writes) {
        writeStarts.append(stream.size());
        stream += write;
    }
    writeStarts.append(stream.size());
    if (stream.isEmpty())
        return 0;
    QList<qsizetype> eachWrite = writeStarts.sliced(1, writeStarts.size() - 2);
    QList<qsizetype> paused, stalled;
    for (const qsizetype w : model.pausedBefore)
        paused.append(writeStarts[w]);
    for (const qsizetype w : model.stalledBefore)
        stalled.append(writeStarts[w]);
    // The station awaits a transfer from its request on, until its header.
    const auto awaited = [&](qsizetype at) {
        for (const Model::Transfer& t : model.transfers)
            if (writeStarts[t.askedAt] <= at && at <= writeStarts[t.headerAt])
                return true;
        return false;
    };
    QList<qsizetype> words, bytes, some;
    for (qsizetype at = 1; at < stream.size(); ++at) {
        bytes.append(at);
        if (stream[at] >= 'A' && stream[at] <= 'Z')
            words.append(at);
        if ((uint8_t(stream[at]) ^ seed) % 7 == 0)
            some.append(at);
    }

    QList<qsizetype> starts;
    Doubts doubts;
    const QList<Framed> reference = framedAsServed(stream, {}, paused, stalled, awaited, doubts, &starts);
    for (const QList<qsizetype>& cuts : {eachWrite, words, bytes, some}) {
        Doubts cutDoubts;
        const QList<Framed> framed = framedAsServed(stream, cuts, paused, stalled, awaited, cutDoubts);
        if (framed != reference || cutDoubts != doubts) {
            fprintf(stderr, "one read:  %s\ncut:       %s\n", shown(reference).c_str(), shown(framed).c_str());
            failed();
        }
    }
    // Every live message written outside a transfer comes out whole, in
    // order, or, behind a transfer end in doubt, is in doubt (asked for).
    qsizetype next = 0;
    for (const Framed& f : reference) {
        while (next < model.whole.size() && !doubts.ends.isEmpty() && doubts.messages.contains(model.whole[next]))
            ++next;
        if (next < model.whole.size() && f.first == FramedKind::Message && f.second == model.whole[next])
            ++next;
    }
    while (next < model.whole.size() && !doubts.ends.isEmpty() && doubts.messages.contains(model.whole[next]))
        ++next;
    if (next != model.whole.size()) {
        fprintf(stderr, "lost %s in: %s\n", model.whole[next].constData(), shown(reference).c_str());
        failed();
    }
    // No byte of a given-up transfer's rest is framed as a message.
    for (const Model::Transfer& t : model.transfers)
        for (const qsizetype w : t.restWrites)
            for (qsizetype i = 0; i < reference.size(); ++i)
                if (reference[i].first == FramedKind::Message && starts[i] >= 0 && starts[i] < writeStarts[w + 1]
                    && starts[i] + reference[i].second.size() > writeStarts[w]) {
                    fprintf(stderr, "rest of %s framed as a message: %s\nin: %s\n", t.header.constData(),
                            shown({reference[i]}).c_str(), shown(reference).c_str());
                    failed();
                }
    // Every transfer is framed from its header to its marker as its own
    // bytes: no word inside it acts.
    qsizetype transfer = 0;
    for (qsizetype i = 0; i < reference.size() && transfer < model.transfers.size(); ++i) {
        const Model::Transfer& t = model.transfers[transfer];
        if (reference[i] != Framed{FramedKind::Header, t.header})
            continue;
        ++transfer;
        // An end in doubt is asked again, whichever marker is the file's.
        if (t.givenUp || doubts.ends.contains(i + 1))
            continue;
        const Framed bytes = reference.value(i + 1);
        const bool whole = bytes.first == FramedKind::TransferEnd && bytes.second == t.bytes;
        if (!whole) {
            fprintf(stderr, "transfer %s not framed whole in: %s\n", t.header.constData(), shown(reference).c_str());
            failed();
        }
        // What the receiver keeps of it is its own bytes exactly, with the
        // messages slipped in taken out in their order, or nothing (it is
        // asked again).
        const QByteArray got = bytes.second.chopped(6);
        if (got.size() > t.payload.size()) {
            const std::optional<qev::SlippedTakeOut> out =
                qev::takeOutSlipped(got, {got.size()}, got.size() - t.payload.size());
            // An empty take-out says the transfer is in doubt.
            const bool stored = out && out->bytesKnown && !out->messages.empty();
            if (stored && (out->kept != t.payload || out->messages.size() != size_t(t.slipped.size()))) {
                fprintf(stderr, "transfer %s%s kept as %s, its own %s\n", t.header.constData(),
                        shown({{FramedKind::TransferEnd, bytes.second}}).c_str(), out->kept.constData(),
                        t.payload.constData());
                failed();
            }
        }
    }
    if (transfer != model.transfers.size()) {
        fprintf(stderr, "transfer %s lost in: %s\n", model.transfers[transfer].header.constData(),
                shown(reference).c_str());
        failed();
    }
    return 0;
}
