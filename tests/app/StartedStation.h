#pragma once

#include "shell/ClientFixture.h"
#include "support/RecordingStation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <functional>
#include <memory>

namespace qev::test {

// The station main() builds, started as a user starts it on the test
// namespace's station address: a clean data folder, no settings file (so
// the connect dialog waits for the user), the splash clicked away.
class StartedStation : public ::testing::Test {
protected:
    std::unique_ptr<RecordingStation> station;

    Station& s() { return **station; }
    StationRecorders& outside() { return station->outside; }

    static QString dataRoot() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

    void SetUp() override
    {
        QDir(dataRoot() + QStringLiteral("/CorvelTechnologies")).removeRecursively();
        station = makeStation();
    }

    void TearDown() override { station.reset(); }

    static std::unique_ptr<RecordingStation> makeStation()
    {
        auto made = std::make_unique<RecordingStation>();
        made->outside.adapters.adapters = {
            ScriptedAdapterLister::adapter(QStringLiteral("lo"), 1, QStringLiteral("127.0.0.1")),
            ScriptedAdapterLister::adapter(QStringLiteral("qevnet0"), 2, kStation)};
        return made;
    }

    // Runs `act` once the window `find` gives is on the screen (modal windows
    // run their own loop, so a test acts from inside it). The watch ends with
    // `owner`, by default the fixture's station.
    void whenShown(std::function<QWidget*()> find, std::function<void()> act, QObject* owner = nullptr)
    {
        auto* poll = new QTimer(owner ? owner : &s().client);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, find, act] {
            if (QWidget* w = find(); w && w->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act();
            }
        });
        poll->start();
    }

    // Starts it, clicking the splash away as soon as it shows.
    static bool start(RecordingStation& target)
    {
        Client& client = target->client;
        auto* poll = new QTimer(&client);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, &client, [&client, poll] {
            if (AboutBox* about = client.frmAbout(); about && about->isVisible()) {
                poll->stop();
                poll->deleteLater();
                QTest::mouseClick(about->Label3, Qt::LeftButton);
            }
        });
        poll->start();
        return client.start();
    }
};

} // namespace qev::test
