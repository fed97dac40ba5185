#pragma once

#include "platform/VbTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace qev {

class Client;
class MainViews;
class ServerProtocol;

// What the Main Log's links need of the attachments and the recordings,
// filled where the station is put together.
struct LogLinkSeams {
    // Fetches the attachment ("REQATT") unless the work folder has it, then
    // opens it with its program.
    std::function<void(const QString& name)> openAttachment;

    // The recordings list: the file name of row `row` (1 up, ".mp3"
    // included); the row a request names; asking the server for a row's
    // recording ("REQMP3"), whose arrival loads it.
    std::function<QByteArray(int row)> recordingName;
    std::function<void(int row)> setRequestIndex;
    std::function<void(int row)> requestRecording;
    // A requested recording is still on its way: no other is picked meanwhile.
    std::function<bool()> recordingOnItsWay;
    // The recording last chosen for playing, and choosing it.
    std::function<QByteArray()> selMP3;
    std::function<void(const QByteArray& name)> setSelMP3;

    // The player: decode and load a recording, play once loaded, whether one
    // is loaded, seek (ms), redraw the play cursor, start playing.
    std::function<void(const QString& path)> ConvertMP3;
    std::function<void(bool on)> setPlayOnLoad;
    std::function<bool()> WaveLoaded;
    // The recording (its MP3 file) the player was last given, loaded or not.
    std::function<QString()> recordingInPlayer;
    std::function<void(qint64 ms)> setPosition;
    std::function<void()> PlaceCur;
    std::function<void()> PlaybackStart;
};

// The links of the Main Log: a click selects the recording or attachment
// name it landed on (checked 20 and 38 ms later, from the caret of that
// moment); a double click opens the attachment, plays the recording, or
// plays the notation's recording from 10 s before the notation was made.
// The hot key report reaches the same jump with a notation's header.
class LogLinks : public QObject {
    Q_OBJECT
public:
    // `noteAudioOffset` is shared with the arrival of a requested recording,
    // which seeks by it and clears it.
    LogLinks(Client& client, ServerProtocol& protocol, MainViews& views, int& noteAudioOffset,
             QObject* parent = nullptr);
    ~LogLinks() override;

    LogLinkSeams seams;

    VbTimer MP3LOCLOG_TIM{20};
    VbTimer ATT_Chk_Timer{38};
    VbTimer NoteAC_Tim{20};

    int MP3ClickPos = 0;
    int MP3LinkStart = 0;
    int MP3LinkEnd = 0;
    QString MP3LinkName;
    bool MP3LinkFound = false;
    int AttClickPos = 0;
    int AttLinkStart = 0;
    int AttLinkEnd = 0;
    QString AttLinkName;
    bool AttLinkFound = false;
    int NoteScanPos = 0;
    QString NoteTimeText;
    QString NoteMP3Name;
    bool NoteMP3Found = false;

    void RTB1_MouseDown(Qt::MouseButton button);
    void RTB1_DblClick();
    void ContinueMP3Check();
    void ContinueATTCheck();
    void ContinueNoteAudioCheck();
    bool LandedMP3();
    bool LandedATT();
    bool LandedNOTE();
    bool FindNoteByHeader(const QString& header);
    // The hot key report's jump to a notation's recording. The header is
    // looked for in the whole Main Log, so the jump waits until what goes
    // into it is in; it is the `report` window's work, and ends with it.
    void HKNoteAudioCheck(const QString& header, const QObject* report);

private:
    enum class Jump { MainLog, HotKeyReport };
    enum class Fetch { NotMade, OnStation, Requested };

    // Selects the recordings list's row showing `rowText`; false for none.
    bool selectRow(const QString& rowText);
    // The checks before a recording is loaded or asked for; the selected row
    // (1 up), or 0 when nothing is to be done.
    int requestChecks();
    // Loads the row's recording when the station has it, else asks for it.
    Fetch loadOrRequest(int row, const QString& name);
    void play(Jump jump);
    QString workFile(const QString& name) const;

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    int& noteAudioOffset_;
};

} // namespace qev
