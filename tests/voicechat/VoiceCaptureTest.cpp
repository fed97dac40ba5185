#include "voicechat/VoiceCapture.h"

#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <vector>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

// The test's home defines a capture device that reads a recorded file: ALSA's
// file plugin over the null device, which runs as fast as it is read.
class VoiceCapture_ : public ::testing::Test {
protected:
    static QString home() { return QDir::homePath(); }
    static QString recordedPath() { return home() + u"/mic.raw"_s; }

    static void SetUpTestSuite()
    {
        // Ten seconds of a 16-bit counter, so every sample says where it came from.
        QByteArray samples(44100 * 10 * 2, '\0');
        for (int i = 0; i < samples.size() / 2; ++i)
            qToLittleEndian<quint16>(quint16(i), samples.data() + 2 * i);
        QFile mic(recordedPath());
        ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
        mic.write(samples);
        mic.close();
        QFile rc(home() + u"/.asoundrc"_s);
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("pcm.!default {\n"
                 "    type file\n"
                 "    slave.pcm \"null\"\n"
                 "    file \"/dev/null\"\n"
                 "    infile \"" + recordedPath().toUtf8() + "\"\n"
                 "    format \"raw\"\n"
                 "}\n");
    }

    struct Taken {
        int index;
        QByteArray data;
    };

    test::RecordingMessageBoxes boxes;
    std::vector<Taken> taken;
    VoiceCapture capture{boxes, [this](int i, const char* data, int bytes) {
                             taken.push_back({i, QByteArray(data, bytes)});
                         }};
};

TEST_F(VoiceCapture_, BuffersArriveWholeInCaptureOrderAtTheSpeedOfSound)
{
    ASSERT_TRUE(capture.InitInput(44100));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(capture.StartInput());
    EXPECT_TRUE(capture.StartInput()); // already capturing: nothing changes
    // Some 700 ms of sound. A busy machine may hand them on later than that,
    // never sooner.
    EXPECT_TRUE(QTest::qWaitFor([&] { return taken.size() >= 30; }, 20000));
    const qint64 ms = clock.elapsed();
    capture.StopInput();
    EXPECT_TRUE(boxes.shown.empty());

    // Paced by the clock: about 43 buffers a second, never more than the time allows.
    const qint64 allowed = ms * 44100 / 1000 / 1024;
    EXPECT_LE(qint64(taken.size()), allowed + 1) << "after " << ms << " ms";

    // The ring wraps several times; the sound still runs on without a gap.
    ASSERT_GT(taken.size(), 20u);
    quint16 next = qFromLittleEndian<quint16>(taken[0].data.constData());
    for (size_t b = 0; b < taken.size(); ++b) {
        EXPECT_EQ(taken[b].index, int(b % 10));
        ASSERT_EQ(taken[b].data.size(), 2048);
        for (int s = 0; s < 1024; ++s, ++next)
            ASSERT_EQ(qFromLittleEndian<quint16>(taken[b].data.constData() + 2 * s), next)
                << "buffer " << b << " sample " << s;
    }
    // The level display's copy is the last buffer's samples.
    EXPECT_EQ(quint16(capture.InData()[1023]), quint16(next - 1));

    const size_t count = taken.size();
    QTest::qWait(100);
    EXPECT_EQ(taken.size(), count) << "nothing is handed on after the stop";
}

TEST_F(VoiceCapture_, ADeviceThatCannotBeOpenedSaysSoEachTime)
{
    VoiceCapture missing(boxes, [this](int i, const char* data, int bytes) {
        taken.push_back({i, QByteArray(data, bytes)});
    }, "qev_no_such_capture_device");
    ASSERT_TRUE(missing.InitInput(44100));
    EXPECT_FALSE(missing.StartInput());
    EXPECT_FALSE(missing.StartInput());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, u"Hardware Error"_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(u"ERROR accessing input device: Code -"_s)) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains(u" - "_s));
    EXPECT_FALSE(missing.capturing());
    QTest::qWait(50);
    EXPECT_TRUE(taken.empty());
}

} // namespace
} // namespace qev
