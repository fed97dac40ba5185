#include "audio/AudioStation.h"
#include "support/PrivateStandIn.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

using namespace test;

// The stand-in player, built beside this test and run as a copy under this
// run's own name.
PrivateStandIn& standIn()
{
    // Built once per run on first use; SetUp stops each test with a fatal failure if ready() is
    // false.
    static PrivateStandIn copy(QCoreApplication::applicationDirPath() + u"/QevTestStreamPlayer"_s);
    return copy;
}

class LiveStreamSwitchStation : public AudioStation {
protected:
    QString log;

    void SetUp() override
    {
        AudioStation::SetUp();
        ASSERT_TRUE(standIn().ready());
        log = QDir::homePath() + u"/standin.log"_s;
        QFile::remove(log);
        qputenv("QEV_STANDIN_LOG", log.toLocal8Bit());
        station->recordings.stream.programName = standIn().name();
    }
    void TearDown() override
    {
        // Whatever copy a failed test left running ends with it.
        for (const int pid : startedPids())
            ::kill(pid, SIGKILL);
        AudioStation::TearDown();
    }

    QCheckBox& box() { return *station->views.player.Check4; }

    QList<int> startedPids()
    {
        QList<int> pids;
        // Any line starting with "start " counts, wherever it is in the log; the text after those
        // six characters is the pid, and toInt gives 0 for anything that is not a number.
        for (const QByteArray& line : readFile(log).split('\n'))
            if (line.startsWith("start "))
                pids << line.mid(6).toInt();
        return pids;
    }
    // Signal 0 only tests that the pid exists. The /proc exe link is missing once the process has
    // ended, so a process that has ended but not been reaped does not count as alive.
    static bool alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0 && QFileInfo::exists(u"/proc/%1/exe"_s.arg(pid)); }
    static bool gone(int pid)
    {
        // Reaped by the test's own wait, or left a zombie by the detached start.
        return QTest::qWaitFor([pid] {
            const QByteArray stat = readFile(u"/proc/%1/stat"_s.arg(pid));
            // A missing stat file means the process is reaped; " Z " after the command's closing
            // bracket is the zombie state field.
            return stat.isEmpty() || stat.contains(") Z ");
        }, 5000);
    }
};

TEST_F(LiveStreamSwitchStation, TickingStartsThePlayerWithItsArgumentUntickingEndsIt)
{
    FakeServer server;
    join(server, 2);
    box().setChecked(true);
    // The log is polled for up to five seconds, because the start is not expected to be logged at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return startedPids().size() == 1; }, 5000));
    const int pid = startedPids().front();
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(readFile(log).split('\n').mid(1, 2),
              QList<QByteArray>({"/e,", (QCoreApplication::applicationDirPath() + u'/').toLocal8Bit()}));
    // A running stream shows as a green style sheet on the box, and ending it clears the sheet.
    EXPECT_TRUE(box().styleSheet().contains(u"rgb(0, 255, 0)"_s));

    box().setChecked(false);
    EXPECT_TRUE(gone(pid));
    EXPECT_TRUE(box().styleSheet().isEmpty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LiveStreamSwitchStation, PlayingARecordingSilencesTheStream)
{
    FakeServer server;
    join(server, 2);
    box().setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return startedPids().size() == 1; }, 5000));
    // Pressing Play, even with no recording loaded, unticks the box and ends the stream.
    station->recordings.player.PlayButton_Click();
    EXPECT_FALSE(box().isChecked());
    EXPECT_TRUE(gone(startedPids().front()));
    EXPECT_EQ(station->views.player.NPLabel->text(), u"No Sound File Loaded!"_s);
}

TEST_F(LiveStreamSwitchStation, APlayerThatCannotStartIsReportedAndTheBoxUnticked)
{
    FakeServer server;
    join(server, 2);
    // The start of a program that cannot be found fails at once, so the box and its report are
    // checked without waiting.
    station->recordings.stream.programName = u"qevtest-no-such-player"_s;
    box().setChecked(true);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Stream Receiver Failed"_s);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to Start Streaming Receiver!\r\nError# 53 - File not found"_s);
    EXPECT_FALSE(box().isChecked());
    EXPECT_TRUE(box().styleSheet().isEmpty());
    EXPECT_EQ(boxes.shown.size(), 1u) << "the untick it makes does not end anything";
}

TEST_F(LiveStreamSwitchStation, WithoutAccessTheBoxStartsNothing)
{
    FakeServer server;
    join(server, 2);
    box().setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return startedPids().size() == 1; }, 5000));
    const int pid = startedPids().front();
    // The link is lost: the shell lowers the level first, then unticks, and
    // ends the player the box can no longer stop.
    client->shell.AccessLevel = 1;
    client->hooks.dropLiveStream();
    EXPECT_FALSE(box().isChecked());
    EXPECT_FALSE(box().isEnabled());
    EXPECT_TRUE(gone(pid));
    // A tick at level 1 must start nothing: after 200 ms the log still holds only the one start.
    box().setChecked(true);
    QTest::qWait(200);
    EXPECT_EQ(startedPids().size(), 1);
}

} // namespace
} // namespace qev
