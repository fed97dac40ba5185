/*
 * Chooses the sound output on every call: QEV_WAVE_OUTPUT set to "paced" selects the single paced
 * test device, otherwise ALSA outputs are listed afresh and indexed by device id. Opening,
 * counting and naming all follow the same choice, so their ids agree.
 */
#include "platform/WaveSink.h"

#include "platform/AlsaWaveSink.h"
#include "platform/PacedWaveSink.h"

#include <alsa/version.h>

namespace qev {

WaveSink::~WaveSink() = default;

namespace waveoutput {

namespace {

bool paced()
{
    // Read on each call, so a change of the variable applies to the next open, count or name.
    return qgetenv("QEV_WAVE_OUTPUT") == "paced";
}

// The paced output's one device.
const QString kPacedName = QStringLiteral("Paced test output");

} // namespace

std::unique_ptr<WaveSink> open(int deviceId, const WaveFormat& format)
{
    if (paced()) {
        // Only -1 (default) and 0 reach the paced sink.
        if (deviceId < -1 || deviceId > 0)
            return nullptr;
        return std::make_unique<PacedWaveSink>(format, QString::fromLocal8Bit(qgetenv("QEV_WAVE_PACED_FILE")));
    }
    if (deviceId == -1)
        return AlsaWaveSink::open("default", format);
    const QList<AlsaOutput> outputs = alsaOutputs();
    if (deviceId < 0 || deviceId >= outputs.size())
        return nullptr;
    return AlsaWaveSink::open(outputs.at(deviceId).pcmName, format);
}

int deviceCount()
{
    return paced() ? 1 : int(alsaOutputs().size());
}

QString deviceName(int deviceId)
{
    QString name;
    if (paced()) {
        if (deviceId != 0)
            return QString();
        name = kPacedName;
    } else {
        const QList<AlsaOutput> outputs = alsaOutputs();
        if (deviceId < 0 || deviceId >= outputs.size())
            return QString();
        name = outputs.at(deviceId).displayName;
    }
    // The library's version stands for the driver's, which ALSA does not give per device.
    return name.left(31) + u' ' + QString::number(SND_LIB_MAJOR) + u'.' + QString::number(SND_LIB_MINOR);
}

} // namespace waveoutput

} // namespace qev
