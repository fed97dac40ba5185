#pragma once

#include <QString>

namespace qev {

// Plays the short notification sounds (alerts, text messages, the locator
// tool's clicks) without blocking the caller. A new sound replaces the one
// still playing, as the old asynchronous sound call did. A missing or
// unreadable file plays nothing and returns false.
class SoundPlayer {
public:
    virtual ~SoundPlayer();
    virtual bool playAsync(const QString& path) = 0;
    // Stops the sound that is playing, if any.
    virtual void stop() = 0;
};

// Plays nothing; the client uses it until main hands it a real player.
class SilentSoundPlayer final : public SoundPlayer {
public:
    bool playAsync(const QString&) override { return false; }
    void stop() override {}
};

} // namespace qev
