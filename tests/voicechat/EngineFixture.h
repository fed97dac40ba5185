#pragma once

#include "platform/Wait.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TestAlsaConfig.h"
#include "voicechat/EngineProgram.h"
#include "voicechat/StreamPlayer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <memory>
#include <vector>

namespace qev::test {

// Stands in for the sound card's output: keeps what the engine asks of it and
// every block it is handed.
struct PlayerLog {
    int inits = 0;
    int plays = 0;
    int pauses = 0;
    int deinits = 0;
    bool open = false;
    bool failInit = false;
    // Blocks handed over and not yet played through; a test sets it to 0
    // when the card has played everything it had.
    int queued = 0;
    QByteArray played;
    std::vector<qint64> blockSizes;
};

class RecordingPlayer final : public StreamPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {}
    bool Init(int, int, int, int) override
    {
        ++log_->inits;
        log_->open = !log_->failInit;
        return log_->open;
    }
    bool Deinit() override
    {
        const bool was = log_->open;
        log_->open = false;
        log_->queued = 0;
        ++log_->deinits;
        return was;
    }
    bool WriteSamples(const char* data, qint64 bytes, qint32) override
    {
        if (!log_->open)
            return false;
        log_->played.append(data, bytes);
        log_->blockSizes.push_back(bytes);
        ++log_->queued;
        return true;
    }
    bool Play() override
    {
        ++log_->plays;
        return log_->open;
    }
    bool Pause() override
    {
        ++log_->pauses;
        return log_->open;
    }
    int Buffers() const override { return log_->queued; }
    bool StopPlayback() override { return log_->open; }
    bool ClearBufferQueue() override { return true; }
    void StopDaProcess() override {}

private:
    std::shared_ptr<PlayerLog> log_;
};

// A 16-bit counter as sound, so every sample says where it came from.
inline QByteArray counterSound(qsizetype samples, quint16 first = 0)
{
    QByteArray b(samples * 2, '\0');
    for (qsizetype i = 0; i < samples; ++i)
        qToLittleEndian<quint16>(quint16(first + i), b.data() + 2 * i);
    return b;
}

// Defines the test home's ALSA "default" as a microphone that plays the file.
inline bool writeMicrophoneConfig(const QString& recordedPath)
{
    const bool written = writeAsoundrc("pcm.!default {\n"
                                       "    type file\n"
                                       "    slave.pcm \"null\"\n"
                                       "    file \"/dev/null\"\n"
                                       "    infile \"" + recordedPath.toUtf8() + "\"\n"
                                       "    format \"raw\"\n"
                                       "}\n");
    rereadAlsaConfig();
    return written;
}

// The engine as its program composes it, with recorders for the boxes, the
// player and the end of the process.
struct EngineUnderTest {
    RecordingMessageBoxes boxes;
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();
    int ended = 0;
    EngineProgram program{boxes, [this] { ++ended; },
                          VoiceEngine::Devices{"default", [log = player] {
                                                   return std::make_unique<RecordingPlayer>(log);
                                               }}};
    ZVC_Cls& cls = program.cls();
    VoiceEngine& engine = program.engine();
    ZVC_Form& form = program.form();
    QSignalSpy loads{&cls, &ZVC_Cls::SuccessfulLoad};
    QSignalSpy txing{&cls, &ZVC_Cls::SendSSTXing};
    QSignalSpy rxing{&cls, &ZVC_Cls::SendSSRXing};
    QSignalSpy ports{&cls, &ZVC_Cls::PortChange};
    QSignalSpy unloaded{&cls, &ZVC_Cls::ZVCUnloaded};
};

} // namespace qev::test
