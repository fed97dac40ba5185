#pragma once

#include "fakeserver/BulkTransfer.h"
#include "protocol/Dispatcher.h"
#include "records/RecordFixtures.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <random>
#include <utility>

namespace qev::test {

// What the team's server writes at a busy event's pace, from a seed: live Main
// Log, ADMIN and NOC entries ended as their writers end them, notices, lock
// changes and alerts, and transfers (the hot keys, the board with its doubled
// marker, NUL-padded record files, Main Log reloads) written in pieces, with
// the live messages that fell due meanwhile slipped between the pieces, and
// now and then a whole station list too. It keeps what the station must make
// of it: each live message, once and in order, and each transfer's content.
class BusyServer {
public:
    explicit BusyServer(quint32 seed)
        : rng_(seed)
    {
    }

    // The server's writes, in order.
    QList<QByteArray> writes;
    // Each live message as its handler must get it (without the line end
    // behind a live entry), in the order it must be handled.
    QList<QByteArray> handled;
    // Where each of them was written, for a failure's report: "live", or the
    // transfer it was slipped into and after how many of its payload bytes.
    QList<QByteArray> placed;
    // Each transfer as its content step must get it: end code and payload,
    // in the order they must come.
    QList<std::pair<QByteArray, QByteArray>> contents;
    int transfers = 0;
    int slipped = 0;
    // The writes that begin a transfer, each with the request the station
    // sent for it: the server sends a transfer only as an answer.
    QList<std::pair<qsizetype, QByteArray>> answers;

    // One more of the server's messages: mostly live traffic, now and then a
    // transfer with live traffic slipped into it.
    void next()
    {
        if (pick(100) < 9)
            transfer();
        else
            writes.append(live());
    }

    // One more live message.
    void nextLive() { writes.append(live()); }

    // Where the server paused past the station's watchdog: after these writes.
    QList<qsizetype> stalls;
    // What each stall was, for a failure's report.
    QList<QByteArray> stallNotes;

    // A Main Log reload that stalls past the watchdog, its text quoting a
    // header. Its rest comes after the pause (`restComes`), starting right at
    // the quote (`atQuote`) or before it, with live traffic slipped in before
    // the stall and into the rest; or it never comes, and the live traffic
    // goes on.
    void stalledReload(bool restComes, bool atQuote)
    {
        ++transfers;
        afterText_ = false;
        answers.append({writes.size(), "REQLOG"});
        QByteArray log = mainLog(++serial_, 3000 + pick(9000));
        qsizetype quoteAt = log.indexOf("\\par\r\n", log.size() / 2 + pick(int(log.size() / 4))) + 6;
        log.insert(quoteAt, "Tech note: STARTDAT0599999 was quoted here\\par\r\n");
        const qsizetype stallAt = atQuote ? quoteAt : quoteAt - 1 - pick(int(quoteAt / 2));
        place_ = "in a stalled LOG " + QByteArray::number(transfers) + (atQuote ? " at its quote" : "");
        QByteArray write = "STARTDAT" + QByteArray::number(QByteArray::number(log.size()).size()).rightJustified(2, '0')
            + QByteArray::number(log.size());
        // Pieces with live traffic between some of them, up to `to`.
        const auto piecesTo = [&](qsizetype from, qsizetype to, bool slip) {
            for (qsizetype at = from; at < to;) {
                const qsizetype size = std::min<qsizetype>(to - at, 1 + pick(1400));
                write += log.sliced(at, size);
                at += size;
                if (at < to && slip && pick(3) == 0) {
                    writes.append(std::exchange(write, {}));
                    writes.append(live(kNoText));
                    ++slipped;
                }
            }
        };
        piecesTo(0, stallAt, restComes);
        writes.append(std::exchange(write, {}));
        stalls.append(writes.size() - 1);
        stallNotes.append("after " + QByteArray::number(handled.size()) + " live messages, "
                          + (restComes ? "its rest comes" : "its rest never comes") + (atQuote ? " at its quote" : ""));
        if (restComes) {
            piecesTo(stallAt, log.size(), true);
            writes.append(write + "ENDLOG");
        }
        place_ = "live";
    }

    // A Main Log of `size` bytes, for a join.
    static QByteArray mainLog(int serial, qsizetype size)
    {
        QByteArray log = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 Log "
            + QByteArray::number(serial) + "\\par\r\n";
        for (int i = 0; log.size() < size; ++i)
            log += "12:00:01 - Notation By Alice: he stands by the window, line " + QByteArray::number(i)
                + "\\par\r\n";
        return log + "}\r\n";
    }

    // A transfer of the Main Log written in pieces of about `pieceSize`, with
    // live traffic slipped between them.
    void mainLogTransfer(const QByteArray& log, int pieceSize)
    {
        writeTransfer("LOG", log, pieceSize, kNoText);
    }

    // The live messages' handlers, wrapped to note what each gets.
    static void noteHandled(MessageHandlers& h, QList<QByteArray>& noted)
    {
        for (MessageHandlers::Handler* slot : {&h.LGUP, &h.ADDUP, &h.NOCUP, &h.RHBU, &h.CDTIME, &h.OKEALL, &h.NEALL,
                                               &h.IsEditing, &h.AttachmentUpdate, &h.EACCC})
            *slot = [inner = std::move(*slot), &noted](const QByteArray& message) {
                noted.append(withoutLineEnd(message));
                if (inner)
                    inner(message);
            };
    }

    static QByteArray withoutLineEnd(QByteArray message)
    {
        while (message.endsWith('\r') || message.endsWith('\n') || message.endsWith('\0'))
            message.chop(1);
        return message;
    }

    // A late join at a busy event: the answers of the station's data load
    // that carry files, in the order it asks for them (the event's settings,
    // the member list, the hot keys, the person types, the Main Log of
    // `logSize` bytes in pieces of about `pieceSize`, the conversation
    // colours), with the live traffic that fell due slipped between their
    // pieces.
    void lateJoin(qsizetype logSize, int pieceSize)
    {
        const int serial = ++serial_;
        const QByteArray n = QByteArray::number(serial);
        writeTransfer("GLO",
                      "\"CII Number\"\r\nCoach Ames\r\n1\r\nDOC Number\r\nFBI Number\r\nPrimary Lee\r\n"
                      "Scribe Kim\r\nSocial Security Number\r\nSubject\r\n1\r\nMetro Police " + n
                          + "\r\nHNT Blue\r\n2\r\n1\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0",
                      200, kNoText);
        writeTransfer("MLS", "Dana Ames,Team Leader,1\r\nLee Park,Primary,1\r\nKim Roe " + n + ",Scribe,0", 30,
                      kNoText);
        writeTransfer("HOT", hotKeys(serial, false), 400, kNoText);
        writeTransfer("CAT", "Hostage\r\nVictim\r\nWitness\r\nFamily\r\nFriend\r\nNeighbour\r\nOther " + n, 20,
                      kNoText);
        writeTransfer("LOG", mainLog(serial, logSize), pieceSize, kNoText);
        writeTransfer("TXP", "0,64,64\r\n255,255,0\r\n192,255,255\r\n255,255," + QByteArray::number(200 + serial),
                      20, kNoText);
        joins.append(writes.size());
    }
    // The writes that end a late join.
    QList<qsizetype> joins;

    static QByteArray requestFor(const QByteArray& code)
    {
        static const std::pair<QByteArray, QByteArray> requests[] = {
            {"HOT", "REQHOTKEYS"}, {"SBD", "REQSBD"},     {"REC", "REQREC"},     {"LOG", "REQLOG"},
            {"GLO", "REQGLOBALS"}, {"MLS", "REQTEAMLST"}, {"CAT", "REQCATLST"}, {"TXP", "REQTXTPREFS"}};
        for (const auto& [c, request] : requests)
            if (c == code)
                return request;
        return "REQ" + code;
    }

private:
    std::mt19937 rng_;
    int entries_ = 0;
    int serial_ = 0;
    // The last message written carries free text: it ends only where the
    // next message shows it ended, so the next is none of that kind.
    bool afterText_ = false;
    QByteArray place_ = "live";

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    QByteArray entry(QByteArrayView keyword)
    {
        static const QByteArray lineEnds[] = {"\r\n", QByteArray("\r\n\0", 3), {}};
        const QByteArray text = keyword.toByteArray() + "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 "
            + keyword.toByteArray().toLower() + " " + QByteArray::number(entries_++) + " \\{ok\\}\\par}";
        handled.append(text);
        const int end = pick(3);
        placed.append(place_ + QByteArrayList{", ended CR LF", ", ended CR LF NUL", ", ended at the brace"}[end]);
        return text + lineEnds[end];
    }

    // The kinds of live message below: up to the first that carries free
    // text, up to the first that does not tell its own end.
    static constexpr int kNoText = 19;
    static constexpr int kEntries = 12;
    static constexpr int kAll = 21;

    // A live message of the first `kinds` kinds below.
    QByteArray live(int kinds = kAll)
    {
        const int kind = pick(afterText_ ? std::min(kinds, kNoText) : kinds);
        afterText_ = false;
        QByteArray message;
        switch (kind) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: return entry("LGUP");
        case 8: case 9: return entry("ADDUP");
        case 10: case 11: return entry("NOCUP");
        case 12: message = "CDTIME" + QByteArray::number(pick(10'000'000)).rightJustified(7, '0'); break;
        case 13: case 14: message = "RHBU"; break;
        case 15: message = "OKEALL"; break;
        case 16: message = "NEALL"; break;
        case 17: case 18: message = "AttachmentUpdate"; break;
        case 19: message = "IsEditing" + QByteArrayList{"Bob", "Carol", "Dana", "Eve Ward"}[pick(4)]; break;
        default: message = "EACCCRoad closed at gate " + QByteArray::number(pick(100)); break;
        }
        afterText_ = kind >= 19;
        handled.append(message);
        placed.append(place_);
        return message;
    }

    QByteArray hotKeys(int serial, bool words)
    {
        QByteArray file;
        const int lines = 5 + pick(40);
        for (int i = 0; i < lines; ++i) {
            file += "F" + QByteArray::number(i % 12 + 1) + "=Team " + QByteArray::number(serial) + " key "
                + QByteArray::number(i);
            if (words && pick(4) == 0)
                file += QByteArrayList{" FULL", " DENIED", " TIMEOUT", " FULL7", " PARTIAL"}[pick(5)];
            file += "\r\n";
        }
        return file;
    }

    QByteArray board(int serial, bool words)
    {
        QByteArray text;
        const int lines = 2 + pick(20);
        for (int i = 0; i < lines; ++i)
            text += (words && pick(3) == 0 ? "Access DENIED to press, FULL cordon " : "Perimeter holds at post ")
                + QByteArray::number(serial) + "." + QByteArray::number(i) + "\r\n";
        return text;
    }

    // A record file: fixed records, each its text's size and the text, NULs
    // to the record's end.
    QByteArray records(int serial)
    {
        QList<QByteArray> texts{"150", "1", "0", "0", "0", "0", "0", "0", "0", "", "Subject"};
        const int cells = 33 * (1 + pick(3));
        for (int i = 0; i < cells; ++i)
            texts.append(i % 5 ? QByteArray() : "Person " + QByteArray::number(serial) + "." + QByteArray::number(i));
        texts.append("END OF FILE");
        return fixedRecords(150, texts);
    }

    QByteArray fileFor(const QByteArray& code, int serial, bool words)
    {
        if (code == "HOT")
            return hotKeys(serial, words);
        if (code == "SBD")
            return board(serial, words);
        if (code == "REC")
            return records(serial);
        return mainLog(serial, 1000 + pick(20'000));
    }

    void transfer()
    {
        static const QByteArrayList codes{"HOT", "SBD", "REC", "LOG"};
        const QByteArray code = codes[pick(codes.size())];
        // A file that holds the protocol's words has only messages that tell
        // their own end slipped into it: a word of its own and a notice of
        // the same size slipped in could not be told apart.
        const bool words = pick(2) == 0;
        const int serial = ++serial_;
        writeTransfer(code, fileFor(code, serial, words), 200 + pick(1500),
                      words ? kEntries : code == "REC" ? kAll : kNoText);
    }

    // Slips live messages of the first `kinds` kinds into the transfer. Free
    // text ends anywhere before the next control byte: it is slipped in only
    // where the file goes on with one, and last, as elsewhere its length,
    // and so the file's bytes, could not be told. Only a record file's
    // layout tells it even then: in a text file an entry's line end may be
    // the file's while the text is shorter.
    void writeTransfer(const QByteArray& code, const QByteArray& payload, int pieceSize, int kinds)
    {
        ++transfers;
        afterText_ = false;
        answers.append({writes.size(), requestFor(code)});
        QList<std::pair<QByteArray, QByteArray>> inner;
        QByteArray write = "STARTDAT" + QByteArray::number(QByteArray::number(payload.size()).size()).rightJustified(2, '0')
            + QByteArray::number(payload.size());
        for (qsizetype at = 0; at < payload.size();) {
            const qsizetype size = std::min<qsizetype>(payload.size() - at, 1 + pick(2 * pieceSize));
            write += payload.sliced(at, size);
            at += size;
            if (at == payload.size() || pick(3) != 0)
                continue;
            writes.append(std::exchange(write, {}));
            place_ = "in " + code + " " + QByteArray::number(transfers) + " of " + QByteArray::number(payload.size())
                + " bytes after " + QByteArray::number(at) + ", before \""
                + payload.mid(at, 4).replace('\r', "\\r").replace('\n', "\\n").replace('\0', "\\0") + '"';
            // What fell due while the piece went out comes between pieces.
            for (int n = 1 + pick(2); n > 0; --n, ++slipped) {
                const QByteArray list = "Dana 10.0.0.7\r\nStation " + QByteArray::number(serial_ + 1) + " 10.0.0.9\r\n";
                // A whole transfer slipped in may end past the announced
                // length, its end marker in a later read than its header.
                if (pick(12) == 0) {
                    ++serial_;
                    writes.append(bulkTransfer(list, "SCN"));
                    inner.append({"SCN", list});
                    afterText_ = false;
                } else {
                    writes.append(live(uchar(payload[at]) < 0x20 ? kinds : std::min(kinds, kNoText)));
                    // Nothing follows free text but the file's control byte.
                    if (afterText_) {
                        ++slipped;
                        break;
                    }
                }
            }
        }
        // The board's end marker comes twice; its content step cuts the
        // first off with the line end before it.
        place_ = "live";
        const QByteArray marker = "END" + code;
        writes.append(write + marker + (code == "SBD" ? marker : QByteArray()));
        contents.append({code, code == "SBD" ? payload + marker : payload});
        contents += inner;
    }
};

} // namespace qev::test
