#pragma once

#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QStringList>

namespace qev::test {

// Records the sounds asked for, by file name, and plays nothing.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    bool playAsync(const QString& path) override
    {
        played.append(QFileInfo(path).fileName());
        paths.append(path);
        return true;
    }
    void stop() override { ++stops; }

    QStringList played;
    QStringList paths;
    int stops = 0;
};

} // namespace qev::test
