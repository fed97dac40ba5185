#pragma once

#include <QDeadlineTimer>

#include <functional>

typedef struct _snd_pcm snd_pcm_t;

namespace qev {

// Brings an ALSA device back after it ran dry (-EPIPE) or the machine slept
// (-ESTRPIPE), without ever putting the program's one thread to sleep.
// ALSA's own recovery sleeps a second at a time for as long as a waking
// driver says "try again"; here each call asks the device once, and the
// caller asks again on its next tick. A device that has not woken within the
// limit is prepared afresh instead, as ALSA does when a resume fails.
class AlsaRecovery {
public:
    enum class Result {
        Resumed,  // the device goes on where it stopped
        Prepared, // the device was set up afresh and must be started again
        Later,    // still waking: try again on a later tick
        Failed,   // the device cannot be brought back
    };
    static constexpr int kWakeLimitMs = 5000;

    explicit AlsaRecovery(int wakeLimitMs = kWakeLimitMs) : wakeLimitMs_(wakeLimitMs) {}

    // One step of recovery from `error`, a negative ALSA result.
    Result recover(snd_pcm_t* pcm, int error);
    // The same with the device's resume and prepare given as calls.
    Result recover(int error, const std::function<int()>& resume, const std::function<int()>& prepare);

    // A resume is under way (the device said "try again" and the limit has
    // not run out).
    bool waking() const { return waking_; }
    // The device was set up afresh or closed: a wake under way is over, and
    // the next suspend gets the whole limit again.
    void reset() { waking_ = false; }

private:
    int wakeLimitMs_;
    bool waking_ = false;
    QDeadlineTimer wakeDeadline_;
};

} // namespace qev
