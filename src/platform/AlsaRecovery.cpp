/*
 * Each call handles one ALSA error: -EINTR counts as resumed, -EPIPE prepares the device afresh,
 * anything but -ESTRPIPE fails, and a suspend tries one resume, answering Later while it says
 * -EAGAIN and the deadline lasts.
 */
#include "platform/AlsaRecovery.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace qev {

AlsaRecovery::Result AlsaRecovery::recover(snd_pcm_t* pcm, int error)
{
    return recover(error, [pcm] { return snd_pcm_resume(pcm); }, [pcm] { return snd_pcm_prepare(pcm); });
}

AlsaRecovery::Result AlsaRecovery::recover(int error, const std::function<int()>& resume,
                                           const std::function<int()>& prepare)
{
    const auto afresh = [&] {
        waking_ = false;
        return prepare() < 0 ? Result::Failed : Result::Prepared;
    };
    if (error == -EINTR)
        return Result::Resumed;
    if (error == -EPIPE)
        return afresh();
    if (error != -ESTRPIPE) {
        waking_ = false;
        return Result::Failed;
    }
    // The deadline is set only on the first call of a wake, so the retries share one limit.
    if (!waking_) {
        waking_ = true;
        wakeDeadline_.setRemainingTime(wakeLimitMs_);
    }
    const int resumed = resume();
    if (resumed == 0) {
        waking_ = false;
        return Result::Resumed;
    }
    if (resumed == -EAGAIN && !wakeDeadline_.hasExpired())
        return Result::Later;
    // It cannot resume (or took too long): it starts again from now.
    return afresh();
}

} // namespace qev
