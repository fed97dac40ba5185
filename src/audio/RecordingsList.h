#pragma once

#include "platform/VbTimer.h"
#include "protocol/OpenRequests.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QPoint;

namespace qev {

class Client;
class MainViews;
class RecordingPlayer;
class ServerProtocol;

// What the recordings list file "FL.Tmp" holds: two items the client skips,
// the count n, then n pairs of file name and duration text.
struct RecordingsListFile {
    // The count as the file gives it (0 when it gives none).
    int count = 0;
    // The pairs read, in order, at most kMaxRecordings.
    QList<QByteArray> names;
    QList<QByteArray> durations;
    // False when the file ended early, the count was no number in range or
    // it named more than kMaxRecordings.
    bool whole = false;
};
RecordingsListFile readRecordingsList(const QByteArray& bytes);

// The recordings list `LV` of the main window: filled from the server's list
// file, refreshed by a header click, and the way a recording is picked: a
// copy already in the work folder goes to the player's decoder, any other is
// asked of the server by its row ("REQMP3" and the row as four hexadecimal
// digits) and reaches the decoder when it has arrived. The arriving file is
// named as the list named its row when it was asked for (`requested`, which
// the content step answers); while one is on its way, a pick by click or
// double click is refused.
class RecordingsList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecordings = 10000;

    RecordingsList(Client& client, ServerProtocol& protocol, MainViews& views, RecordingPlayer& player,
                   OpenRequests<QByteArray>& requested, QObject* parent = nullptr);
    ~RecordingsList() override;

    // Recording i (1 to MP3Count) as the last list read gave it.
    QByteArray MP3List(int i) const;
    QByteArray MP3Dur(int i) const;
    int MP3Count = 0;
    // The row last picked or asked for with "REQMP3".
    int MP3ReqIndex = 0;
    // The row text + ".mp3" of the recording picked for playing.
    QByteArray SelMP3;

    // "REQMP3"'s index bytes: index \ 256 and index mod 256, two upper-case
    // hexadecimal digits each.
    static QByteArray indexBytes(int index);

    // Watches a requested recording until it arrives or is given up (the
    // requests' own limit, or its transfer lost).
    VbTimer downloadWatch{1000};

    // A requested recording is still awaited.
    bool downloading() const;

    // A new connection: no recordings known, no rows.
    void clear();
    // The list file has been stored: fill the rows from it.
    void LVmp3TIM_Timer();
    void LV_ColumnClick();
    void LV_MouseDown(const QPoint& globalPos);
    void LV_Click();
    void LV_DblClick();
    void mnuReGetMP3_Click();

    QMenu& mnump3() { return *mnump3_; }

    // Asks the server for the row's recording ("REQMP3"); its arrival loads
    // it. The progress bar shows and the link watchdog waits meanwhile.
    void requestRecording(int index);

private:
    // The stalled-transfer step every pick runs first; false: a transfer
    // is under way, nothing more happens.
    bool stalledTransferStep();
    // The selected row (1 up), or 0 when none is.
    int selectedRow() const;
    QString rowText(int row) const;
    // The file of the work folder a row's local copy has, when its name is plain.
    QString localFile(const QByteArray& name) const;
    void loadError();
    void watchDownload();
    void downloadOver();

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    RecordingPlayer& player_;
    QList<QByteArray> names_;
    QList<QByteArray> durations_;
    OpenRequests<QByteArray>& requested_;
    QMenu* mnump3_;
};

} // namespace qev
