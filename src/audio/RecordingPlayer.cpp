/*
 * Runs the recording strip. ConvertMP3 starts the outside decoder writing the single work file.
 * Wait_For_It_TIMER, or the decoder's finished signal, then checks that the file exists. LoadWAV
 * opens the file in clsPlayer, retrying once a second through WaveLoadTIM. PopulateGFX then draws
 * the waveform and rescales waveUnits_ to the recording's length in milliseconds. During playing,
 * tmrPos moves cursor_ every 20 ms, and the event filter paints both boxes and turns mouse pixels
 * into milliseconds or volume. busy_ keeps the wait cursor's set and restore calls paired.
 */
#include "audio/RecordingPlayer.h"

#include "audio/OutsidePrograms.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "shell/Client.h"
#include "shell/ServerLink.h"
#include "views/SidePanels.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

qint64 roundEven(double v)
{
    // nearbyint uses the default to-nearest mode, so halves go to the even neighbour. For example,
    // 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(v));
}

} // namespace

RecordingPlayer::RecordingPlayer(Client& client, ServerLink& link, PlayerStrip& strip, QObject* parent)
    : QObject(parent)
    , client_(client)
    , link_(link)
    , strip_(strip)
{
    connect(&Wait_For_It_TIMER, &VbTimer::fired, this, &RecordingPlayer::Wait_For_It_TIM);
    connect(&WaveLoadTIM, &VbTimer::fired, this, [this] {
        // The timer is switched off before the load, so each arming gives one try. LoadWAV arms it
        // again only when it needs to retry.
        WaveLoadTIM.setEnabled(false);
        LoadWAV();
    });
    connect(&tmrPos, &VbTimer::fired, this, &RecordingPlayer::tmrPosition);
    connect(&clsPlayer, &WAVPlayer::StatusChanged, this, &RecordingPlayer::clsPlayer_StatusChanged);
    // End of stream is handled exactly like status 0, which re-enables Play and stops tmrPos.
    connect(&clsPlayer, &WAVPlayer::EndOfStream, this, [this] { clsPlayer_StatusChanged(0); });

    connect(strip_.PlayButton, &QPushButton::clicked, this, &RecordingPlayer::PlayButton_Click);
    connect(strip_.PauseButton, &QPushButton::clicked, this, &RecordingPlayer::PauseButton_Click);
    connect(strip_.StopButton, &QPushButton::clicked, this, &RecordingPlayer::StopButton_Click);
    strip_.PlayGRFX->installEventFilter(this);
    // With tracking off, move events reach the filter only while a button is held.
    strip_.PlayGRFX->setMouseTracking(false);
    strip_.Vol->installEventFilter(this);
    picture_.drawGrid(strip_.PlayGRFX->size());
}

RecordingPlayer::~RecordingPlayer()
{
    // The filters are removed before the strip's widgets can outlive this object. setBusy(false)
    // restores the cursor if a wait was still showing.
    strip_.PlayGRFX->removeEventFilter(this);
    strip_.Vol->removeEventFilter(this);
    endDecoder();
    setBusy(false);
}

void RecordingPlayer::endDecoder()
{
    if (!decoder_)
        return;
    // Disconnecting first keeps the finished signal raised by kill from reaching decoderEnded.
    // deleteLater, rather than delete, is used because this can run while the process is still
    // emitting.
    decoder_->disconnect(this);
    decoder_->kill();
    decoder_->waitForFinished(2000);
    decoder_->deleteLater();
    decoder_ = nullptr;
}

void RecordingPlayer::release()
{
    // All three timers stop, so no pending load or position tick touches the closed player.
    Wait_For_It_TIMER.setEnabled(false);
    WaveLoadTIM.setEnabled(false);
    tmrPos.setEnabled(false);
    endDecoder();
    clsPlayer.FileClose();
    recording_.clear();
    setBusy(false);
}

QString RecordingPlayer::workFile() const
{
    // Every decode goes to this one fixed file, so a new decode replaces the previous recording's
    // sound.
    return client_.shell.AppDataPath + u"/QevTMP.WAV"_s;
}

void RecordingPlayer::setStatusText(const QString& text, const QColor& colour)
{
    QPalette palette = strip_.NPLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    strip_.NPLabel->setPalette(palette);
    strip_.NPLabel->setText(text);
}

void RecordingPlayer::setBusy(bool busy)
{
    // Override cursors stack in QGuiApplication. Skipping repeated calls keeps exactly one cursor
    // pushed while busy, and none pushed after.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// ---- decoding ------------------------------------------------------------------

void RecordingPlayer::ConvertMP3(const QString& mp3Path)
{
    clsPlayer.FileClose();
    clsPlayer.setSelectedDevice(-1); // stopped by the close: never refused
    // A decoder still at work on an earlier pick writes the same work file.
    Wait_For_It_TIMER.setEnabled(false);
    WaveLoadTIM.setEnabled(false);
    endDecoder();
    // Removing the old file matters because Wait_For_It_TIM takes the file's existence as success.
    // A stale WAV would otherwise load as the new recording.
    QFile::remove(workFile());
    recording_ = mp3Path;
    setStatusText(u"Converting MP3 to WAV"_s);
    strip_.NPLabel->repaint();
    setBusy(true);

    // An argument list, never a command line: the names pass as they are.
    int failure = 0;
    const QString program = findOutsideProgram(decoderName);
    if (program.isEmpty()) {
        // The number is shown in the status text as "ShellExecute Failed - 2" or "- 5".
        failure = 2; // file not found
    } else {
        auto* decoder = new QProcess(this);
        decoder->setProgram(program);
        decoder->setArguments({u"--decode"_s, mp3Path, workFile()});
        decoder->setStandardOutputFile(QProcess::nullDevice());
        decoder->setStandardErrorFile(QProcess::nullDevice());
        decoder->start(QIODevice::ReadOnly);
        if (decoder->waitForStarted(5000)) {
            decoder_ = decoder;
            decoderStarted_ = QDateTime::currentMSecsSinceEpoch();
            connect(decoder, &QProcess::finished, this, &RecordingPlayer::decoderEnded);
        } else {
            failure = 5; // access denied
            delete decoder;
        }
    }
    if (failure == 0) {
        Wait_For_It_TIMER.setEnabled(true);
    } else {
        setBusy(false);
        client_.boxes().beep();
        setStatusText(u"ShellExecute Failed - "_s + QString::number(failure));
    }
    // This request goes out whether or not the decoder started.
    link_.SocSND("DEADLINEUP" + link_.GetReqID());
}

void RecordingPlayer::decoderEnded()
{
    // The file is whole the moment the decoder has gone: no need to wait
    // for the next tick.
    if (Wait_For_It_TIMER.enabled())
        Wait_For_It_TIM();
}

void RecordingPlayer::Wait_For_It_TIM()
{
    // The timer polls every 200 ms. A decoder still inside decoderLimitMs is left alone. Past that
    // limit it is killed, and its partial file is removed so the load below reports failure.
    if (decoderRunning()) {
        if (QDateTime::currentMSecsSinceEpoch() - decoderStarted_ <= decoderLimitMs)
            return;
        // A decoder that never ends is given up, and what it wrote with it.
        endDecoder();
        QFile::remove(workFile());
    }
    Wait_For_It_TIMER.setEnabled(false);
    if (decoder_) {
        // deleteLater is used because this can run from the decoder's own finished signal.
        decoder_->deleteLater();
        decoder_ = nullptr;
    }
    if (!QFileInfo::exists(workFile())) {
        setStatusText(u"MP3 Acquisition Failed..."_s);
        setBusy(false);
        return;
    }
    // A fresh count gives the load its full 15 tries.
    loadTries_ = 0;
    LoadWAV();
}

void RecordingPlayer::LoadWAV()
{
    if (clsPlayer.FileOpen(workFile())) {
        QString name = selectedRecordingName ? selectedRecordingName() : QString();
        if (name.isEmpty())
            name = QFileInfo(workFile()).completeBaseName();
        setStatusText(u"Playing "_s + name);
        PopulateGFX();
        if (PlayOnLoad) {
            PlayButton_Click();
            PlayOnLoad = false;
        }
        loadTries_ = 0;
        return;
    }
    ++loadTries_;
    // The first failure sets loadTries_ to 1 and the fourteenth sets it to 14, and each of those
    // retries. The fifteenth failure gives up and redraws the empty grid.
    if (loadTries_ > 14) {
        DrawGrid();
        loadTries_ = 0;
        setStatusText(u"Couldn't Load Audio Clip"_s);
        setBusy(false);
        return;
    }
    const QString caption = strip_.NPLabel->text();
    // The caption grows by one dot per try, starting at "Loading..", and turns red from try 7. A
    // caption not starting with "Load", such as "Converting MP3 to WAV", is replaced.
    setStatusText(caption.startsWith(u"Load"_s) ? caption + u'.' : u"Loading.."_s,
                  loadTries_ < 7 ? QColor(Qt::black) : QColor(255, 0, 0));
    WaveLoadTIM.setEnabled(true);
}

// ---- drawing -------------------------------------------------------------------

void RecordingPlayer::PopulateGFX()
{
    cursor_ = 0;
    qint64 volume = clsPlayer.Volume();
    // The volume is capped at 65534 in both the player and the bar.
    if (volume > 65534) {
        volume = 65534;
        clsPlayer.setVolume(volume);
    }
    DrawVolBar(volume);
    setBusy(true);
    DrawGrid();
    strip_.lblTime->setText(MinSecText(clsPlayer.Position()) + u'/' + MinSecText(clsPlayer.Duration()));
    // The grid and the time are painted before the file is read, so the strip shows something
    // while the waveform is being drawn.
    strip_.PlayGRFX->repaint();
    doEvents();

    switch (picture_.drawFile(workFile(), strip_.PlayGRFX->size())) {
    case WaveformPicture::Result::TooShort:
        setBusy(false);
        setStatusText(u"No Recording Loaded - 0 Bytes"_s);
        return;
    case WaveformPicture::Result::Unreadable:
        setBusy(false);
        setStatusText(u"ERROR #75"_s); // path/file access error
        strip_.PlayGRFX->update();
        return;
    case WaveformPicture::Result::Drawn:
        break;
    }
    drawnCursor_ = -1;
    // After this, one unit of the waveform box is one millisecond. The cursor, the mouse and the
    // overlay all use that scale.
    waveUnits_ = double(clsPlayer.Duration());
    strip_.PlayGRFX->update();
    setBusy(false);
}

void RecordingPlayer::DrawGrid()
{
    picture_.drawGrid(strip_.PlayGRFX->size());
    // 12 is the grid's own width in units. Clicks on an empty grid still map, but the wave
    // handlers ignore them while Duration() is 0.
    waveUnits_ = 12;
    drawnCursor_ = -1;
    strip_.PlayGRFX->update();
}

void RecordingPlayer::DrawVolBar(qint64 v)
{
    const QSize size = strip_.Vol->size().expandedTo(QSize(1, 1));
    volImage_ = QImage(size, QImage::Format_RGB32);
    volImage_.fill(Qt::black);
    volUnits_ = kVolUnitsWide;
    QPainter p(&volImage_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 255, 255), 3));
    const double sx = size.width() / kVolUnitsWide;
    const double sy = size.height() / 800.0;
    // The bar is a right triangle of width v and height v/100. For example, v = 65534 gives a =
    // 700 − 655 = 45, so the tip stands 655 of 800 units above the bottom.
    const double a = double(700 - roundEven(double(v) / 100.0));
    const auto pt = [&](double x, double y) { return QPointF(x * sx, y * sy); };
    p.drawLine(pt(1, 700), pt(double(v), a));
    p.drawLine(pt(double(v), a), pt(double(v), 700));
    p.drawLine(pt(1, 700), pt(double(v), 700));
    p.end();
    strip_.Vol->update();
}

void RecordingPlayer::PlaceCur()
{
    drawnCursor_ = cursor_;
    strip_.PlayGRFX->update();
}

QString RecordingPlayer::MinSecText(qint64 ms)
{
    // For example, 90500 ms rounds to 90 s, which gives "1:30". 65000 ms gives "1:05".
    const qint64 seconds = roundEven(double(ms) / 1000.0);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void RecordingPlayer::paintWave()
{
    QPainter p(strip_.PlayGRFX);
    const QRect area = strip_.PlayGRFX->rect();
    p.drawImage(area, picture_.image());
    if (drawnCursor_ > 0 && waveUnits_ > 0) {
        // The played part shows with its colours XOR-ed with red.
        const int right = int(double(drawnCursor_) / waveUnits_ * area.width());
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(0, 0, std::min(right, area.width()), area.height()), QColor(255, 0, 0));
    }
}

void RecordingPlayer::paintVol()
{
    QPainter p(strip_.Vol);
    if (volImage_.isNull())
        p.fillRect(strip_.Vol->rect(), Qt::black);
    else
        p.drawImage(strip_.Vol->rect(), volImage_);
}

// ---- playing -------------------------------------------------------------------

void RecordingPlayer::tmrPosition()
{
    // While the user drags, only the label follows the dragged cursor, so the player's position
    // does not pull the cursor back.
    if (seeking_) {
        strip_.lblTime->setText(MinSecText(cursor_) + u'/' + MinSecText(clsPlayer.Duration()));
        return;
    }
    cursor_ = clsPlayer.Position();
    PlaceCur();
    strip_.lblTime->setText(MinSecText(clsPlayer.Position()) + u'/' + MinSecText(clsPlayer.Duration()));
}

void RecordingPlayer::PlayButton_Click()
{
    // Sound of its own silences the live stream first.
    if (strip_.Check4->isChecked())
        strip_.Check4->setChecked(false);
    // The player refuses to start when no file is open. That beep and message are the only
    // feedback.
    if (!clsPlayer.PlaybackStart()) {
        client_.boxes().beep();
        setStatusText(u"No Sound File Loaded!"_s);
    }
}

void RecordingPlayer::PauseButton_Click()
{
    if (!clsPlayer.PlaybackPause())
        client_.boxes().beep();
}

void RecordingPlayer::StopButton_Click()
{
    if (!clsPlayer.PlaybackStop())
        client_.boxes().show(QCoreApplication::applicationName(), u"Couldn't stop!"_s, BoxIcon::Exclamation);
    cursor_ = 0;
    strip_.lblTime->setText(u"0:00/"_s + MinSecText(clsPlayer.Duration()));
    PlaceCur();
}

void RecordingPlayer::clsPlayer_StatusChanged(int status)
{
    // tmrPos runs only in status 2, the status that enables Pause. Statuses 0 and 1 stop it, and
    // status 0 also resets the time label to 0:00.
    switch (status) {
    case 0:
        strip_.PlayButton->setEnabled(true);
        strip_.PauseButton->setEnabled(false);
        strip_.StopButton->setEnabled(false);
        tmrPos.setEnabled(false);
        strip_.lblTime->setText(u"0:00/"_s + MinSecText(clsPlayer.Duration()));
        break;
    case 1:
        strip_.PlayButton->setEnabled(true);
        strip_.StopButton->setEnabled(true);
        strip_.PauseButton->setEnabled(false);
        tmrPos.setEnabled(false);
        break;
    case 2:
        strip_.PlayButton->setEnabled(false);
        strip_.PauseButton->setEnabled(true);
        strip_.StopButton->setEnabled(true);
        tmrPos.setEnabled(true);
        strip_.StopButton->setFocus();
        break;
    default:
        break;
    }
}

// ---- the mouse -------------------------------------------------------------------

void RecordingPlayer::waveMouseDown(double x)
{
    const qint64 duration = clsPlayer.Duration();
    // Duration 0 means nothing is loaded, so a press neither seeks nor marks seeking_.
    if (duration == 0)
        return;
    cursor_ = roundEven(x);
    strip_.lblTime->setText(MinSecText(cursor_) + u'/' + MinSecText(duration));
    seeking_ = true;
    PlaceCur();
}

void RecordingPlayer::waveMouseMove(double x, bool leftHeld)
{
    const qint64 duration = clsPlayer.Duration();
    // Moves count only with the left button held and strictly inside 0 to the duration. Drags past
    // either end leave the cursor at its last inside value.
    if (!leftHeld || duration == 0 || x <= 0 || x >= double(duration))
        return;
    cursor_ = roundEven(x);
    strip_.lblTime->setText(MinSecText(cursor_) + u'/' + MinSecText(duration));
    PlaceCur();
}

void RecordingPlayer::waveMouseUp(double x)
{
    const qint64 duration = clsPlayer.Duration();
    if (duration == 0)
        return;
    if (x > 0 && x < double(duration)) {
        // Seeks land on whole seconds. For example, x = 12345.6 gives roundEven(12.3456) = 12,
        // which gives 12000.
        cursor_ = 1000 * roundEven(x / 1000.0);
        clsPlayer.setPosition(cursor_);
        PlaceCur();
    }
    // seeking_ is cleared even for a release outside the wave, so tmrPosition moves the cursor
    // again.
    seeking_ = false;
}

void RecordingPlayer::volMouse(double x, bool leftHeld)
{
    // The bar is 67000 units wide, but only x below 65535 sets a volume, so the bar's right end
    // does nothing.
    if (!leftHeld || x <= -1 || x >= 65535)
        return;
    const qint64 volume = roundEven(x);
    DrawVolBar(volume);
    clsPlayer.setVolume(volume);
}

double RecordingPlayer::waveX(int px) const
{
    const int width = std::max(1, strip_.PlayGRFX->width());
    // For example, 200 px of a 400 px box gives 30000 units when waveUnits_ is 60000. The width is
    // clamped to 1 so a zero-width box cannot divide by zero.
    return double(px) / width * waveUnits_;
}

double RecordingPlayer::volX(int px) const
{
    const int width = std::max(1, strip_.Vol->width());
    return double(px) / width * volUnits_;
}

bool RecordingPlayer::eventFilter(QObject* watched, QEvent* event)
{
    const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
    if (watched == strip_.PlayGRFX) {
        switch (event->type()) {
        case QEvent::Paint:
            paintWave();
            // Returning true for Paint replaces the box's own painting with the picture and
            // overlay drawn here.
            return true;
        case QEvent::MouseButtonPress:
            waveMouseDown(waveX(int(mouse()->position().x())));
            return true;
        case QEvent::MouseMove:
            waveMouseMove(waveX(int(mouse()->position().x())), mouse()->buttons() & Qt::LeftButton);
            return true;
        case QEvent::MouseButtonRelease:
            waveMouseUp(waveX(int(mouse()->position().x())));
            return true;
        case QEvent::MouseButtonDblClick:
            PlayButton_Click();
            return true;
        default:
            return false;
        }
    }
    if (watched == strip_.Vol) {
        switch (event->type()) {
        case QEvent::Paint:
            paintVol();
            return true;
        case QEvent::MouseButtonPress:
        // A press counts too, because on press buttons() already includes the pressed button. So
        // one click sets the volume.
        case QEvent::MouseMove:
            volMouse(volX(int(mouse()->position().x())), mouse()->buttons() & Qt::LeftButton);
            return true;
        default:
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qev

#include "moc_RecordingPlayer.cpp"
