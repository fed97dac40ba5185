#include "demoserver/DemoResponder.h"

#include "demoserver/DemoEvent.h"
#include "fakeserver/BulkTransfer.h"
#include "shell/Crc32.h"
#include "shell/ReceivedFiles.h"
#include "shell/Stuff324.h"

#include <QRegularExpression>

#include <algorithm>

namespace qev::demo {
namespace {

using To = Answer::To;

// A transfer as the server sends it: in pieces, the last one ending with the
// whole end marker.
QList<QByteArray> transfer(const QByteArray& payload, const QByteArray& code)
{
    const QByteArray whole = test::bulkTransfer(payload, code);
    QList<QByteArray> pieces = test::splitEvery(whole.chopped(6), 1024);
    if (pieces.isEmpty())
        pieces.append(QByteArray());
    pieces.last() += whole.last(6);
    return pieces;
}

void sendTransfer(QList<Answer>& out, const QByteArray& payload, const QByteArray& code)
{
    for (const QByteArray& piece : transfer(payload, code))
        out.append({To::Asker, piece});
}

QByteArray crcOf(const QByteArray& data)
{
    clsCRC crc;
    return CrcPairText(crc.CalculateBytes(data)).toLatin1();
}

// A request id: three upper-case hexadecimal digits.
bool isRequestId(QByteArrayView id)
{
    return id.size() == 3 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

QList<QByteArray> textLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

DemoResponder::DemoResponder(const QDateTime& start)
    : event_(makeDemoEvent(start))
{
}

void DemoResponder::setRecording(const QByteArray& mp3, const QByteArray& duration)
{
    recording_ = mp3;
    recordings_.clear();
    if (!mp3.isEmpty())
        recordings_.append({event_.recordingName, duration});
}

void DemoResponder::joined(int station, const QList<QByteArray>& soFar)
{
    Station& joining = at(station);
    // "QW" address, user name, version digits; the name may hold blanks.
    for (const QByteArray& read : soFar) {
        if (!read.startsWith("QW"))
            continue;
        const QByteArray rest = read.mid(2);
        const qsizetype first = rest.indexOf(' ');
        const qsizetype last = rest.lastIndexOf(' ');
        if (first > 0 && last > first) {
            joining.address = rest.left(first);
            joining.user = rest.mid(first + 1, last - first - 1);
        }
    }
}

QList<Answer> DemoResponder::received(int station, const QByteArray& read, const QDateTime& now)
{
    QList<Answer> out;
    QByteArray rest = read;
    while (!rest.isEmpty())
        rest = consume(station, rest, now, out);
    return out;
}

QList<Answer> DemoResponder::left(int station)
{
    QList<Answer> out;
    if (lockHolder_ == station) {
        lockHolder_.reset();
        out.append({To::Others, "OKEALL"});
    }
    stations_.erase(station);
    return out;
}

QList<Answer> DemoResponder::liveEntry(int n, const QDateTime& now)
{
    const LogEntry entry{notationHeader(now, "Demo Scribe"), {}, {liveEntryText(n)}};
    event_.mainLog.add(entry);
    QList<Answer> out{{To::Everyone, "LGUP" + DemoLog::fragment(entry)}};
    if (n % 3 == 2) {
        event_.deadline = now.addSecs(std::max(5, 90 - n) * 60);
        event_.proofOfLife = stamp(now) + " - demo proof of life, voice heard";
        out.append({To::Everyone, deadlineMessage(now)});
        out.append({To::Everyone, "SETNEWPOL" + event_.proofOfLife});
    }
    return out;
}

QString DemoResponder::lockHolder() const
{
    if (!lockHolder_)
        return {};
    const auto holder = stations_.find(*lockHolder_);
    return holder == stations_.end() ? QString() : QString::fromLatin1(holder->second.user);
}

// Takes one message off the front of `read` and answers it; returns what
// follows it in the same read (a station's two quick messages may arrive
// joined), or nothing when the message runs to the end of the read.
QByteArray DemoResponder::consume(int station, const QByteArray& read, const QDateTime& now, QList<Answer>& out)
{
    Station& asker = at(station);
    if (asker.upload.busy())
        return uploadBytes(station, read, out);

    // Requests of a keyword and a request id, answered with the event's data.
    struct Request {
        const char* keyword;
        std::function<void()> answer;
    };
    const Request requests[] = {
        {"REQGLOBALS", [&] { sendTransfer(out, event_.settings, "GLO"); }},
        {"REQTEAMLST", [&] { sendTransfer(out, event_.memberData, "MLS"); }},
        {"REQTEAMASS", [&] { sendTransfer(out, event_.assignments, "MAS"); }},
        {"REQHOTKEYS", [&] { sendTransfer(out, event_.hotKeys, "HOT"); }},
        {"REQCATLST", [&] { sendTransfer(out, event_.personTypes, "CAT"); }},
        {"REQMRF", [&] { sendTransfer(out, event_.masterFile, "MRF"); }},
        {"REQREC", [&] { sendTransfer(out, event_.recordFile, "REC"); }},
        {"NeedCaseNumber", [&] { out.append({To::Asker, "CaseNumber" + event_.caseNumber}); }},
        {"DEADLINEUP", [&] { out.append({To::Asker, deadlineMessage(now)}); }},
        {"UPDATEREQLPOL", [&] { out.append({To::Asker, "NPOLUPDATE" + event_.proofOfLife}); }},
        {"REQLOG", [&] { sendTransfer(out, event_.mainLog.rtf(), "LOG"); }},
        {"REQNPP", [&] { sendTransfer(out, event_.nppReport, "NPP"); }},
        {"REQADCOM", [&] { sendTransfer(out, event_.adminLog.rtf(), "ADM"); }},
        {"REQNOC", [&] { sendTransfer(out, event_.nocLog.rtf(), "NOC"); }},
        {"REQLUD", [&] { sendTransfer(out, recordingsListFile(event_.caseNumber, recordings_), "LUD"); }},
        {"REQLAT", [&] { sendTransfer(out, AttachmentListBytes(event_.attachments), "LST"); }},
        {"REQTXTPREFS", [&] { sendTransfer(out, event_.textColours, "TXP"); }},
        {"REQTXTD", [&] { sendTransfer(out, event_.conversations, "TXD"); }},
        {"REQSCN", [&] { sendTransfer(out, stationList(station), "SCN"); }},
        {"SyncInUpFldr", [&] {
             someStationLoaded_ = true;
             out.append({To::Asker, "SyncComplete"});
         }},
        // The server's operator takes no voice chat in the demo.
        {"REQVC", [&] { out.append({To::Asker, "VCDenied"}); }},
        {"StampLog", [&] {
             const LogEntry entry{stamp(now) + " - Team Roster Stamp By " + asker.user + ":", {},
                                  textLines(rosterLines())};
             event_.mainLog.add(entry);
             out.append({To::Everyone, "LGUP" + DemoLog::fragment(entry)});
         }},
        // Asked for right after the station's join; nothing to answer.
        {"DATAREQ", [] {}},
    };
    for (const Request& request : requests) {
        const QByteArray keyword(request.keyword);
        if (!read.startsWith(keyword))
            continue;
        const QByteArray id = read.mid(keyword.size(), 3);
        // Some are sent bare (the lock's proof-of-life request).
        if (!isRequestId(id) && read.size() != keyword.size())
            continue;
        request.answer();
        return read.mid(keyword.size() + (isRequestId(id) ? 3 : 0));
    }

    static const QRegularExpression textPane(QStringLiteral("^REQTXT([0-3])([0-9A-F]{3})"));
    if (const auto pane = textPane.match(QString::fromLatin1(read)); pane.hasMatch()) {
        const QByteArray digit = pane.captured(1).toLatin1();
        sendTransfer(out, event_.conversationPanes[size_t(digit.toInt())], "TX" + digit);
        return read.mid(pane.capturedLength());
    }
    if (read.startsWith("REQMP3") && read.size() >= 13 && isRequestId(read.mid(6, 3))) {
        bool ok = false;
        const int index = read.mid(9, 4).toInt(&ok, 16);
        if (ok && index >= 1 && index <= recordings_.size())
            sendTransfer(out, recording_, "MP3");
        return read.mid(13);
    }
    if (read.startsWith("REQATT") && read.size() > 9) {
        const QByteArray name = read.mid(9);
        if (event_.files.contains(name) && name.startsWith("ATCH-"))
            sendTransfer(out, event_.files.value(name), "ATH");
        return {};
    }
    if (read.startsWith("REQPICT") && read.size() > 10) {
        const QByteArray name = read.mid(10);
        if (event_.files.contains(name))
            sendTransfer(out, Stuff324::Encode(event_.files.value(name)), "PIC");
        return {};
    }
    if (read.startsWith("QA\x19")) {
        notation(station, read, now, out);
        return {};
    }
    if (read.startsWith("ADDCHANGEHK@")) {
        // Split at "@": header, hot key number, add or change.
        const QList<QByteArray> parts = read.split('@');
        if (parts.size() == 4)
            event_.mainLog.setLabel(parts[1], hotKeyName(event_, parts[2].toInt()));
        out.append({To::Everyone, read});
        return {};
    }
    for (const char* keyword : {"ADCOMM", "NOCNOTE"}) {
        if (!read.startsWith(keyword))
            continue;
        const bool noc = read.startsWith("NOCNOTE");
        const LogEntry entry{stamp(now) + " - " + asker.user + ":", {}, textLines(read.mid(qstrlen(keyword)))};
        (noc ? event_.nocLog : event_.adminLog).add(entry);
        out.append({To::Everyone, (noc ? "NOCUP" : "ADDUP") + DemoLog::fragment(entry)});
        return {};
    }
    if (read.startsWith("STNOTE")) {
        out.append({To::Everyone, "SNOCUP" + read.mid(6)});
        return {};
    }
    if (read.startsWith("qevqevcom|")) {
        // Relayed to the station named, with the sender's address in its place.
        QList<QByteArray> parts = read.split('|');
        if (parts.size() >= 3) {
            const QByteArray peerAddress = parts[2];
            parts[2] = asker.address;
            for (const auto& [other, peer] : stations_)
                if (other != station && peer.address == peerAddress)
                    out.append({To::One, parts.join('|'), other});
        }
        return {};
    }

    for (const char* word : {"NEWAREEDITING", "NOEDIT", "OKEDIT", "YESEDIT", "NOTEDIT", "QuickCheck"}) {
        if (read.startsWith(word)) {
            lockWord(station, word, out);
            return read.mid(qstrlen(word));
        }
    }

    // A record save and the uploads.
    if (read.startsWith("CONFIRMSTAT")) {
        out.append({To::Asker, "ComGud"});
        return read.mid(11);
    }
    if (read.startsWith("rCRCVAL") || read.startsWith("CRCVAL") || read.startsWith("RECIVE") || read.startsWith("SDAT"))
        return startUpload(station, read, out);

    // Sent by the station while it talks with the server's operator, as a
    // notice, or for files the demo does not have (master record photos,
    // conversation pictures, intel uploads); nothing to answer.
    for (const char* quiet : {"VCSSTL", "SSTxing", "SSRxing", "VCClosedUp", "VCRCancled", "ENDKIL", "ImReadyForNext",
                              "REQMPF", "GETTXTPIC@", "GETINUPFILE@", "GETINUPLOG@", "QW", "RD", "QEVARINVERSION?"}) {
        if (read.startsWith(quiet))
            return {};
    }
    unknown(read);
    return {};
}

// What announces an upload: the record file's CRC, a framed upload's CRC
// and its name, a simple upload's header.
QByteArray DemoResponder::startUpload(int station, const QByteArray& read, QList<Answer>& out)
{
    Station& asker = at(station);
    // "XX XX XX XX", or "Unknown" for a file the station could not read.
    const auto crcAfter = [&](qsizetype at) { return read.mid(at, read.mid(at).startsWith("Unknown") ? 7 : 11); };
    if (read.startsWith("rCRCVAL")) {
        asker.recordCrc = crcAfter(7);
        return read.mid(7 + asker.recordCrc.size());
    }
    if (read.startsWith("CRCVAL")) {
        asker.crc = crcAfter(6);
        out.append({To::Asker, "GiddyUp"});
        return read.mid(6 + asker.crc.size());
    }
    if (read.startsWith("RECIVE")) {
        // The type word, then the server name and a comma; the master record
        // file comes bare.
        const QByteArray type = read.mid(6, 3);
        if (type == "MRF") {
            asker.upload.startFramed(type, {});
            out.append({To::Asker, "Msg_Rec"});
            return read.mid(9);
        }
        qsizetype end = read.indexOf(',', 9);
        if (end < 0)
            end = read.size();
        const QByteArray name = read.mid(9, end - 9);
        // Only plain names are stored; anything else is refused.
        if (!IsPlainFileName(name)) {
            out.append({To::Asker, "TIMEOUT"});
            return {};
        }
        asker.upload.startFramed(type, name);
        out.append({To::Asker, "Msg_Rec"});
        return read.mid(end + 1);
    }
    if (const std::optional<QByteArray> rest = asker.upload.startSimple(read))
        return *rest;
    unknown(read);
    return {};
}

QByteArray DemoResponder::uploadBytes(int station, const QByteArray& read, QList<Answer>& out)
{
    const UploadReceiver::Taken taken = at(station).upload.take(read);
    for (const QByteArray& ack : taken.acks)
        out.append({To::Asker, ack});
    if (taken.broken && taken.acks.isEmpty())
        unknown(read);
    if (taken.file)
        fileArrived(station, *taken.file, out);
    return taken.rest;
}

// A whole file has arrived: checked against the CRC the station announced,
// kept, confirmed and announced to the stations that need to know.
void DemoResponder::fileArrived(int station, const UploadReceiver::File& file, QList<Answer>& out)
{
    Station& from = at(station);
    const QByteArray crc = crcOf(file.data);
    const auto matches = [&crc](const QByteArray& announced) { return announced == "Unknown" || announced == crc; };
    if (file.type == "REC") {
        if (!matches(from.recordCrc)) {
            out.append({To::Asker, "BADCRC" + crc});
            return;
        }
        event_.recordFile = file.data;
        out.append({To::Asker, "GotFILE"});
        // Every station fetches the records again (the saving one skips it).
        out.append({To::Everyone, "RHBU"});
    } else if (file.type == "LST") {
        AttachmentTable list;
        if (ReadAttachmentList(file.data, list)) {
            event_.attachments = list;
            out.append({To::Everyone, "AttachmentUpdate"});
        }
    } else if (file.type == "UML") {
        if (file.data.size() >= 5)
            event_.memberData = file.data;
    } else if (file.type == "UMA") {
        if (!file.data.isEmpty())
            event_.assignments = file.data;
    } else if (file.type == "PIC" && !file.name.isEmpty()) {
        // Announced without a CRC; nothing is awaited after its end.
        event_.files.insert(file.name, file.data);
    } else if (file.type == "ATT" && !file.name.isEmpty()) {
        if (!matches(from.crc)) {
            out.append({To::Asker, "BADCRC" + crc});
            return;
        }
        event_.files.insert(file.name, file.data);
        out.append({To::Asker, "AttachmentSaved"});
    } else if (file.type == "MRF") {
        if (!matches(from.crc)) {
            out.append({To::Asker, "BADCRC" + crc});
            return;
        }
        event_.masterFile = file.data;
        out.append({To::Asker, "MRFSaved"});
    } else {
        unknown("an upload of type " + file.type);
    }
}

// The station-wide records edit lock: one holder at a time; the others are
// told who holds it and when it is free again.
void DemoResponder::lockWord(int station, const QByteArray& word, QList<Answer>& out)
{
    const QByteArray user = at(station).user;
    const auto heldByOther = [&] { return lockHolder_ && *lockHolder_ != station; };
    if (word == "NOEDIT" || word == "YESEDIT") {
        if (heldByOther()) {
            out.append({To::Asker, "IsEditing" + at(*lockHolder_).user});
        } else if (!lockHolder_) {
            lockHolder_ = station;
            out.append({To::Others, "IsEditing" + user});
        }
    } else if (word == "OKEDIT" || word == "NOTEDIT") {
        if (lockHolder_ == station) {
            lockHolder_.reset();
            out.append({To::Others, "OKEALL"});
        }
    } else if (heldByOther()) { // "NEWAREEDITING", "QuickCheck": who holds it?
        out.append({To::Asker, "IsEditing" + at(*lockHolder_).user});
    } else {
        out.append({To::Asker, "OKEALL"});
    }
}

// "QA", then the font size, the hot key and the text, separated by code 25;
// the server writes it into the Main Log and sends it to every station.
void DemoResponder::notation(int station, const QByteArray& message, const QDateTime& now, QList<Answer>& out)
{
    const QList<QByteArray> fields = message.split('\x19');
    if (fields.size() < 4) {
        unknown(message);
        return;
    }
    const int hotKey = fields[2].toInt();
    QList<QByteArray> lines = textLines(fields.mid(3).join('\x19'));
    LogEntry entry{notationHeader(now, at(station).user), {}, {}};
    // The note's first line is its hot key's name.
    if (hotKey >= 1 && hotKey <= 11 && !lines.isEmpty())
        entry.label = lines.takeFirst();
    entry.lines = lines;
    event_.mainLog.add(entry);
    out.append({To::Everyone, "LGUP" + DemoLog::fragment(entry)});
}

QByteArray DemoResponder::deadlineMessage(const QDateTime& now) const
{
    const qint64 left = std::max<qint64>(0, now.secsTo(event_.deadline));
    const auto two = [](qint64 v) { return QByteArray::number(v).rightJustified(2, '0'); };
    // "1" keeps the station's count running.
    return QByteArray("CDTIME") + (left > 0 ? "1" : "0") + two(std::min<qint64>(99, left / 3600))
        + two(left / 60 % 60) + two(left % 60);
}

QByteArray DemoResponder::stationList(int asker) const
{
    QByteArray list;
    for (const auto& [station, peer] : stations_)
        if (station != asker && !peer.address.isEmpty())
            list += peer.user + '@' + peer.address + "\r\n";
    return list;
}

QByteArray DemoResponder::rosterLines() const
{
    QByteArray lines;
    const QList<QByteArray> items = textLines(event_.memberData);
    for (qsizetype i = 0; i + 1 < items.size(); i += 5)
        lines += items[i] + " - " + items[i + 1] + "\r\n";
    return lines;
}

void DemoResponder::unknown(const QByteArray& message)
{
    const QByteArray keyword = message.left(12);
    if (unknownSeen_.contains(keyword))
        return;
    unknownSeen_.append(keyword);
    if (unknownRequest)
        unknownRequest(message);
}

} // namespace qev::demo
