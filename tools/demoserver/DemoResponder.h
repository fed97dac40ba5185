#pragma once

#include "demoserver/DemoEvent.h"
#include "demoserver/DemoLog.h"
#include "demoserver/EventFiles.h"
#include "demoserver/UploadReceiver.h"
#include "team/AttachmentList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace qev::demo {

// One message the server sends because of a request.
struct Answer {
    enum class To {
        Asker,    // the station that asked
        Everyone, // every station, the asker included
        Others,   // every station but the asker
        One,      // the station named
    };
    To to = To::Asker;
    QByteArray message;
    int station = -1; // One: the station

    bool operator==(const Answer&) const = default;
};

// The team's server as far as the demo plays it: holds the demo event (its
// logs, records, attachments, recordings, roster, edit lock) and answers each
// request a station sends, as the server does. No socket: a station is a
// number, each read goes in, the answers come out with whom they are for.
class DemoResponder {
public:
    explicit DemoResponder(const QDateTime& start);

    // The recording the event lists, made when the demo starts; without one
    // the list is empty.
    void setRecording(const QByteArray& mp3, const QByteArray& duration);

    // A station whose join is done: what it sent so far names its user and
    // address (the permission request).
    void joined(int station, const QList<QByteArray>& soFar);
    // One read of the station's, as it arrived.
    QList<Answer> received(int station, const QByteArray& read, const QDateTime& now);
    // The station's connection closed: a lock it held is given back.
    QList<Answer> left(int station);

    // The n-th live entry (from 0) at `now`: a Main Log notation, and with
    // every third a new deadline and a new proof of life.
    QList<Answer> liveEntry(int n, const QDateTime& now);

    // A station has finished its data load (it asked for the folder sync).
    bool someStationLoaded() const { return someStationLoaded_; }

    // Told once per keyword the demo has no answer for.
    std::function<void(const QByteArray& message)> unknownRequest;

    const DemoLog& mainLog() const { return event_.mainLog; }
    QString lockHolder() const;
    QByteArray storedFile(const QByteArray& name) const { return event_.files.value(name); }
    const AttachmentTable& attachmentList() const { return event_.attachments; }

private:
    struct Station {
        QByteArray user = "Demo Station";
        QByteArray address;
        UploadReceiver upload;
        QByteArray crc;       // announced before a framed upload
        QByteArray recordCrc; // announced before the record file's upload
    };

    QByteArray consume(int station, const QByteArray& read, const QDateTime& now, QList<Answer>& out);
    QByteArray startUpload(int station, const QByteArray& read, QList<Answer>& out);
    QByteArray uploadBytes(int station, const QByteArray& read, QList<Answer>& out);
    void fileArrived(int station, const UploadReceiver::File& file, QList<Answer>& out);
    void lockWord(int station, const QByteArray& word, QList<Answer>& out);
    void notation(int station, const QByteArray& message, const QDateTime& now, QList<Answer>& out);
    QByteArray deadlineMessage(const QDateTime& now) const;
    QByteArray stationList(int asker) const;
    QByteArray rosterLines() const;
    void unknown(const QByteArray& message);

    Station& at(int station) { return stations_[station]; }

    DemoEvent event_;
    QList<Recording> recordings_;
    QByteArray recording_;
    std::map<int, Station> stations_;
    std::optional<int> lockHolder_;
    bool someStationLoaded_ = false;
    QList<QByteArray> unknownSeen_;
};

} // namespace qev::demo
