#pragma once

#include "audio/WAVPlayer.h"
#include "audio/WaveformPicture.h"
#include "platform/VbTimer.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>

namespace qev {

class Client;
class ServerLink;
struct PlayerStrip;

// The recording player strip of the main window: a downloaded MP3 is
// decoded by the outside decoder into the work file QevTMP.WAV, loaded into
// the window's player once the decoder has exited, drawn as a waveform and
// played with the strip's buttons, a cursor that follows the playing, seeks
// by click or drag on the waveform and a volume bar.
class RecordingPlayer : public QObject {
    Q_OBJECT
public:
    RecordingPlayer(Client& client, ServerLink& link, PlayerStrip& strip, QObject* parent = nullptr);
    ~RecordingPlayer() override;

    // The window's player.
    WAVPlayer clsPlayer;
    // Start playing as soon as a load succeeds; cleared by that start.
    bool PlayOnLoad = false;

    // The decoder's program file, found beside the client first, then on PATH.
    QString decoderName = QStringLiteral("lame");
    // How long the decoder may run before it is given up (and ended).
    int decoderLimitMs = 10 * 60 * 1000;
    // The name "Playing " shows once a recording is loaded: the row of the
    // recordings list that is selected. Empty: the decoded file's own name.
    std::function<QString()> selectedRecordingName;

    VbTimer Wait_For_It_TIMER{200};
    VbTimer WaveLoadTIM{1000};
    VbTimer tmrPos{20};

    QString workFile() const;
    // The recording (its MP3 file) the player was last given to decode:
    // WaveLoaded() tells whether its sound is loaded yet.
    const QString& recording() const { return recording_; }

    void ConvertMP3(const QString& mp3Path);
    // The way out: the player closes its file and device, a running decoder ends.
    void release();
    void LoadWAV();
    void PopulateGFX();
    void PlaceCur();
    void DrawGrid();
    void DrawVolBar(qint64 volume);
    static QString MinSecText(qint64 ms);
    // The volume bar's width in its own units: a volume per unit.
    static constexpr double kVolUnitsWide = 67000;

    void PlayButton_Click();
    void PauseButton_Click();
    void StopButton_Click();

    // The places the mouse works in, in the boxes' own units.
    qint64 cursorPosition() const { return cursor_; }
    double waveUnitsWide() const { return waveUnits_; }
    double volumeUnitsWide() const { return volUnits_; }
    // Mouse handling in the boxes' units (what a press at a pixel gives).
    void waveMouseDown(double x);
    void waveMouseMove(double x, bool leftHeld);
    void waveMouseUp(double x);
    void volMouse(double x, bool leftHeld);
    // The picture the waveform box shows under its cursor.
    const WaveformPicture& picture() const { return picture_; }
    qint64 drawnCursor() const { return drawnCursor_; }
    int loadTries() const { return loadTries_; }
    bool decoderRunning() const { return decoder_ && decoder_->state() != QProcess::NotRunning; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wait_For_It_TIM();
    void decoderEnded();
    void endDecoder();
    void tmrPosition();
    void clsPlayer_StatusChanged(int status);
    void setStatusText(const QString& text, const QColor& colour = Qt::black);
    void setBusy(bool busy);
    void paintWave();
    void paintVol();
    double waveX(int px) const;
    double volX(int px) const;

    Client& client_;
    ServerLink& link_;
    PlayerStrip& strip_;
    WaveformPicture picture_;
    QString recording_;
    QImage volImage_;
    QPointer<QProcess> decoder_;
    qint64 decoderStarted_ = 0;
    bool decoderDone_ = false;
    qint64 cursor_ = 0;
    qint64 drawnCursor_ = -1;
    bool seeking_ = false;
    int loadTries_ = 0;
    double waveUnits_ = 12;   // the grid's scale until a waveform is drawn
    // The bar has its scale from the start, so the first click already sets
    // the volume it points at.
    double volUnits_ = kVolUnitsWide;
    bool busy_ = false;
};

} // namespace qev
