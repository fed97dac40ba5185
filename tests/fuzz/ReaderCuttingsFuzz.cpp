// The reader's result does not depend on how reads cut the stream. The input
// drives a model of the server's writes: live messages in their real forms
// (codes, level words, acknowledgements, live entries, free text quoting
// words), and transfers whose bytes quote keywords, markers and headers,
// with whole messages slipped between their writes. Each stream is framed in
// one read, each write alone, cut before every word, cut at places the input
// names, and byte by byte: every cutting must frame the same messages and
// transfers in the same order, and no live entry or closed form written
// outside a transfer may be lost or split.
#include "fuzz/FuzzCheck.h"
#include "protocol/FramedReads.h"

#include <cstdint>
#include <string>

using qev::FramedKind;
using qev::test::check;
using qev::test::Framed;
using qev::test::framedInReads;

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
};
// What people write in an alert or a name: words that are forms elsewhere.
constexpr QByteArrayView kQuoted[] = {
    "DENIED", "FULL", "FULL7", "PARTIAL", "TIMEOUT", "GiddyUp", "Msg_Rec", "END", "ENDLOG", "ENDHOT",
    "STARTDAT", "STARTDAT0599999", "LGUP", "OKEALL", "team", " ", "\\par ", "NEALL", "SuckOnThat!",
};
constexpr QByteArrayView kTextKeywords[] = {"EACCC", "IsEditing", "CaseNumber", "SNOCUP", "NPOLUPDATE"};
constexpr QByteArrayView kEntryKeywords[] = {"LGUP", "NOCUP", "ADDUP"};
constexpr QByteArrayView kMarkers[] = {"ENDLOG", "ENDHOT", "ENDSCN", "ENDTXP"};

// What a text may quote beside the words people write.
struct Quoting {
    bool markers = true;
    bool headers = true;
    // Codes no free text holds ("OKEALL", "NEALL"): they end it.
    bool codes = true;
};

QByteArray text(Input& in, int most, Quoting quoting = {})
{
    QByteArray out;
    for (int n = in.byte() % most; n > 0 && !in.done(); --n) {
        const uint8_t b = in.byte();
        const QByteArrayView quoted = b < 64 ? in.pick(kQuoted) : QByteArrayView();
        if (!quoted.isEmpty() && (quoting.markers || !quoted.startsWith("END"))
            && (quoting.headers || !quoted.startsWith("STARTDAT"))
            && (quoting.codes || !quoted.endsWith("EALL")))
            out += quoted.toByteArray();
        else
            out += char('a' + b % 26);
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
    // What a live message written outside any transfer must come out as.
    QList<QByteArray> whole;
};

void addTransfer(Input& in, Model& model)
{
    QList<QByteArray> pieces;
    QByteArray payload;
    // A marker quoted in a transfer that messages slipped into (or in a
    // message slipped in) can stand past its length: which marker ends it
    // is not settled by the framing alone yet, so those transfers quote none.
    const bool slips = in.byte() % 2;
    for (int n = 1 + in.byte() % 4; n > 0; --n) {
        const QByteArray piece = text(in, 16, {.markers = !slips});
        payload += piece;
        pieces.append(piece);
    }
    const QByteArray length = QByteArray::number(payload.size());
    const QByteArray header = "STARTDAT" + QByteArray::number(length.size()).rightJustified(2, '0') + length;
    model.writes.append(header);
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty())
            model.writes.append(piece);
        // A live message slipped between the transfer's writes.
        if (slips && in.byte() % 2 == 0)
            model.writes.append(in.byte() % 2 ? entry(in, {.markers = false}) : in.pick(kCodes).toByteArray());
    }
    model.writes.append(in.pick(kMarkers).toByteArray());
}

Model build(Input& in)
{
    Model model;
    while (!in.done() && model.writes.size() < 40) {
        switch (in.byte() % 5) {
        case 0:
        case 1: {
            const QByteArray code = in.pick(kCodes).toByteArray();
            model.writes.append(code);
            model.whole.append(code);
            break;
        }
        case 2: {
            QByteArray live = entry(in);
            model.writes.append(live);
            // The line end behind its brace acts on nothing (see framedInReads).
            while (live.endsWith('\r') || live.endsWith('\n') || live.endsWith('\0'))
                live.chop(1);
            model.whole.append(live);
            break;
        }
        case 3:
            // Free text ends at a line break; it holds no code. A header
            // quoted in it still starts a transfer that takes what follows
            // as its bytes: not settled yet, so none is quoted.
            model.writes.append(in.pick(kTextKeywords).toByteArray()
                                + text(in, 8, {.headers = false, .codes = false}) + "\r\n");
            break;
        case 4: addTransfer(in, model); break;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Input in(data, size);
    const uint8_t seed = in.byte();
    const Model model = build(in);
    QByteArray stream;
    QList<qsizetype> eachWrite;
    for (const QByteArray& write : model.writes) {
        stream += write;
        eachWrite.append(stream.size());
    }
    eachWrite.removeLast();
    if (stream.isEmpty())
        return 0;
    QList<qsizetype> words, bytes, some;
    for (qsizetype at = 1; at < stream.size(); ++at) {
        bytes.append(at);
        if (stream[at] >= 'A' && stream[at] <= 'Z')
            words.append(at);
        if ((uint8_t(stream[at]) ^ seed) % 7 == 0)
            some.append(at);
    }

    const QList<Framed> reference = framedInReads(stream, {});
    for (const QList<qsizetype>& cuts : {eachWrite, words, bytes, some}) {
        const QList<Framed> framed = framedInReads(stream, cuts);
        if (framed != reference) {
            fprintf(stderr, "one read:  %s\ncut:       %s\n", shown(reference).c_str(), shown(framed).c_str());
            check(false);
        }
    }
    // Every live message written outside a transfer comes out whole, in order.
    qsizetype next = 0;
    for (const Framed& f : reference)
        if (next < model.whole.size() && f.first == FramedKind::Message && f.second == model.whole[next])
            ++next;
    if (next != model.whole.size()) {
        fprintf(stderr, "lost %s in: %s\n", model.whole[next].constData(), shown(reference).c_str());
        check(false);
    }
    return 0;
}
