#pragma once

#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QStringList>

#include <functional>

namespace qev::test {

// Records the sounds asked for, by file name, and plays nothing.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    bool playAsync(const QString& path) override
    {
        played.append(QFileInfo(path).fileName());
        paths.append(path);
        if (onPlay)
            onPlay(QFileInfo(path).fileName());
        return true;
    }
    void stop() override { ++stops; }

    QStringList played;
    QStringList paths;
    int stops = 0;
    // Called with each file name as it is asked for: a test acts at that moment.
    std::function<void(const QString& name)> onPlay;
};

} // namespace qev::test
