/*
 * Tests the debug log: its file name taken from the start-up time, the exact forms of its
 * timestamped send, resend, receive and note lines, and how DebugLog writes them to the desktop.
 * The fixture points each log at a fresh temporary desktop through setStartUp, after which
 * DebugLogStart writes the header, DebugLogAppend adds a record and DebugLogCreate replaces the
 * file. Writes happen only with TestModeLogging set; otherwise every call reports success and
 * touches nothing. logOrBeep is checked as the wrapper that beeps once through the message-box
 * seam when a write fails.
 */
#include "shell/DebugLog.h"
#include "shell/DebugLogLines.h"

#include "support/RecordingMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kStartUp(QDate(2026, 3, 5), QTime(14, 7, 9));
const QDateTime kLater(QDate(2026, 3, 5), QTime(14, 8, 30));

const QByteArray kHeader =
    "                 Corvel Technologies VORN Qevarin DeBug data collection - \r\n"
    "          -------------------------------------------------------------------------\r\n"
    "                               TCP RemoteHostIP: 10.213.13.1\r\n"
    "                               TCP Socket Local IP: 10.213.13.2\r\n"
    "          -------------------------------------------------------------------------\r\n"
    "                   \r\n";

QStringList entries(const QString& folder)
{
    // Hidden entries are listed too, so a stray dot-file left by a write still fails the checks on
    // folder contents.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QByteArray contents(const QString& file)
{
    QFile f(file);
    // A missing file reads as a marker text rather than empty bytes, so it can never match an
    // expected empty or header content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DebugLogFile : public ::testing::Test {
protected:
    QTemporaryDir desktop;
    DebugLog log;

    void SetUp() override { log.setStartUp(desktop.path(), kStartUp); }
};

TEST(DebugLogName, ComesFromTheStartUpTime)
{
    // The name holds month, day, year, then hours, minutes, seconds, each zero padded: 5 March
    // 2026 at 14:07:09 gives 03052026_140709.
    struct Case { QDateTime startUp; QString name; };
    const Case cases[] = {
        {kStartUp, u"CORVELTECH_Qevarin_DeBug_Data_03052026_140709.txt"_s},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), u"CORVELTECH_Qevarin_DeBug_Data_12311999_235958.txt"_s},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)), u"CORVELTECH_Qevarin_DeBug_Data_01012027_000000.txt"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugLogFileName(c.startUp), c.name);

    DebugLog log;
    log.setStartUp(u"/home/op/Desktop"_s, kStartUp);
    EXPECT_EQ(log.DeskTopPath, u"/home/op/Desktop"_s);
    // The path is the desktop folder joined to that name with a slash.
    EXPECT_EQ(log.DebugLogPath, u"/home/op/Desktop/CORVELTECH_Qevarin_DeBug_Data_03052026_140709.txt"_s);
    EXPECT_FALSE(log.TestModeLogging);
}

TEST(DebugLogLines, HaveTheirExactForms)
{
    // Unlike the file name, the stamp leaves month and day unpadded but pads the time, so 5 March
    // gives 3/5/2026.
    EXPECT_EQ(DebugStamp(kStartUp), "3/5/2026-14:07:09");
    EXPECT_EQ(DebugStamp(QDateTime(QDate(1999, 12, 31), QTime(0, 0, 5))), "12/31/1999-00:00:05");

    EXPECT_EQ(SendLine("REQLOG0A3", kStartUp), "3/5/2026-14:07:09 -:- SEND: [REQLOG0A3]");
    EXPECT_EQ(ResendLine("REQLOG 0A4", kStartUp), "3/5/2026-14:07:09 -:- RESEND: [REQLOG 0A4]");
    // NoteLine puts the text straight after the stamp, so a note brings its own leading space and
    // an empty note leaves the stamp alone.
    EXPECT_EQ(NoteLine(" LoadParms(0) = True", kStartUp), "3/5/2026-14:07:09 LoadParms(0) = True");
    EXPECT_EQ(NoteLine({}, kStartUp), "3/5/2026-14:07:09");

    // Four letters plus 116 fillers make the 120 bytes the line reports.
    const QByteArray message = "LGUP" + QByteArray(116, 'x');
    EXPECT_EQ(RecieveLine(message, message.size(), kStartUp),
              "3/5/2026-14:07:09 -:- RECIEVE: [" + message + "]{120 bytes}");
    // The count is what the socket reported for the read, not recounted.
    EXPECT_TRUE(RecieveLine("OK", 4096, kStartUp).endsWith("[OK]{4096 bytes}"));
}

TEST(DebugLogLines, TakeTheClockWhenBuilt)
{
    const QByteArray line = SendLine("REQNPP065");
    // Without a time argument the current clock is used, so only the shape is checked; month and
    // day may have one or two digits.
    const QRegularExpression form(u"^\\d{1,2}/\\d{1,2}/\\d{4}-\\d{2}:\\d{2}:\\d{2} -:- SEND: \\[REQNPP065\\]$"_s);
    EXPECT_TRUE(form.match(QString::fromLatin1(line)).hasMatch()) << line.toStdString();
}

TEST_F(DebugLogFile, OffWritesNothingAndReportsSuccess)
{
    EXPECT_TRUE(log.DebugLogAppend(QByteArray("x")));
    EXPECT_TRUE(log.DebugLogCreate(QByteArray("x")));
    EXPECT_TRUE(log.DebugLogStart(u"10.213.13.1"_s, u"10.213.13.2"_s));
    EXPECT_TRUE(entries(desktop.path()).isEmpty());

    // Even without a desktop: outside test mode nobody may beep.
    DebugLog noDesktop;
    noDesktop.setStartUp(u"UTL"_s, kStartUp);
    test::RecordingMessageBoxes boxes;
    EXPECT_TRUE(noDesktop.DebugLogAppend(QByteArray("x")));
    EXPECT_TRUE(logOrBeep(noDesktop, boxes, "x"));
    EXPECT_EQ(boxes.beeps, 0);
}

TEST_F(DebugLogFile, HoldsTheHeaderAndEveryRecordKind)
{
    log.TestModeLogging = true;
    ASSERT_TRUE(log.DebugLogStart(u"10.213.13.1"_s, u"10.213.13.2"_s));
    EXPECT_EQ(contents(log.DebugLogPath), kHeader);

    EXPECT_TRUE(log.DebugLogAppend(SendLine("REQLOG0A3", kLater)));
    EXPECT_TRUE(log.DebugLogAppend(ResendLine("REQLOG 0A4", kLater)));
    EXPECT_TRUE(log.DebugLogAppend(RecieveLine("CDTIME\x01\xE9", 8, kLater)));
    EXPECT_TRUE(log.DebugLogAppend(NoteLine(" LoadParms(0) = True", kLater)));
    EXPECT_TRUE(log.DebugLogAppend(NoteLine({}, kLater)));
    // A record that already holds line breaks still gets only one CR LF after it.
    EXPECT_TRUE(log.DebugLogAppend(QByteArray("first\r\nsecond\r\nthird")));
    // Text is stored in the single-byte code page.
    EXPECT_TRUE(log.DebugLogAppend(u" Jos\u00E9 \u20AC5"_s));

    // The literal is split after \x80 so that the 5 is not read as another hex digit of the
    // escape.
    EXPECT_EQ(contents(log.DebugLogPath), kHeader +
        "3/5/2026-14:08:30 -:- SEND: [REQLOG0A3]\r\n"
        "3/5/2026-14:08:30 -:- RESEND: [REQLOG 0A4]\r\n"
        "3/5/2026-14:08:30 -:- RECIEVE: [CDTIME\x01\xE9]{8 bytes}\r\n"
        "3/5/2026-14:08:30 LoadParms(0) = True\r\n"
        "3/5/2026-14:08:30\r\n"
        "first\r\nsecond\r\nthird\r\n"
        " Jos\xE9 \x80" "5\r\n");
    // The whole session leaves exactly one file on the desktop.
    EXPECT_EQ(entries(desktop.path()), QStringList{QFileInfo(log.DebugLogPath).fileName()});
}

TEST_F(DebugLogFile, StartingAgainReplacesTheFile)
{
    log.TestModeLogging = true;
    // Appending before any start creates the file, and its 5000 bytes must be gone once
    // DebugLogStart truncates it.
    ASSERT_TRUE(log.DebugLogAppend(QByteArray(5000, 'o')));
    ASSERT_TRUE(log.DebugLogStart(u"10.213.13.1"_s, u"10.213.13.2"_s));
    EXPECT_EQ(contents(log.DebugLogPath), kHeader);

    EXPECT_TRUE(log.DebugLogCreate(u"fresh"_s));
    EXPECT_EQ(contents(log.DebugLogPath), "fresh\r\n");
}

// The log holds whole record files: only its owner reads it, whichever
// write made it, and a log an earlier run left open to others is closed.
TEST_F(DebugLogFile, OnlyItsOwnerMayReadIt)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = [](const QString& path) {
        return QFile::permissions(path)
               & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    };
    log.TestModeLogging = true;
    for (const auto& write : std::initializer_list<std::function<bool()>>{
             [&] { return log.DebugLogAppend(QByteArray("first")); },
             [&] { return log.DebugLogStart(u"10.213.13.1"_s, u"10.213.13.2"_s); },
             [&] { return log.DebugLogCreate(u"fresh"_s); }}) {
        // Removing first makes each write create the file itself; on the first pass there is no
        // file yet, hence the exists check.
        ASSERT_TRUE(QFile::remove(log.DebugLogPath) || !QFileInfo::exists(log.DebugLogPath));
        ASSERT_TRUE(write());
        EXPECT_FALSE(others(log.DebugLogPath)) << std::hex << int(QFile::permissions(log.DebugLogPath));
        EXPECT_TRUE(QFile::permissions(log.DebugLogPath) & QFileDevice::ReadOwner);
    }

    // Widens the mode as an earlier run might have left it; the next append must narrow it again
    // while keeping the earlier content.
    ASSERT_TRUE(QFile::setPermissions(log.DebugLogPath, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(log.DebugLogAppend(QByteArray("second")));
    EXPECT_FALSE(others(log.DebugLogPath));
    EXPECT_EQ(contents(log.DebugLogPath), "fresh\r\nsecond\r\n");
}

TEST_F(DebugLogFile, WithoutAUsableDesktopNothingIsWrittenAnywhere)
{
    // A working folder that holds a "UTL" folder, so a log that took the
    // marker for a folder name would leave a file here.
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkdir(u"UTL"_s));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));

    QFile plainFile(desktop.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    // A log that took an empty desktop for a folder would write to the root.
    const QString inRoot = u"/"_s + DebugLogFileName(kStartUp);
    const bool wasInRoot = QFileInfo::exists(inRoot);

    // The four desktops: the marker text, an empty path, a plain file and a folder that does not
    // exist.
    const QString cases[] = {u"UTL"_s, QString(), plainFile.fileName(), desktop.filePath(u"removed"_s)};
    for (const QString& deskTop : cases) {
        DebugLog broken;
        broken.setStartUp(deskTop, kStartUp);
        broken.TestModeLogging = true;
        test::RecordingMessageBoxes boxes;
        EXPECT_FALSE(broken.DebugLogStart(u"10.213.13.1"_s, u"10.213.13.2"_s)) << deskTop.toStdString();
        EXPECT_FALSE(broken.DebugLogAppend(QByteArray("x"))) << deskTop.toStdString();
        EXPECT_FALSE(broken.DebugLogCreate(u"x"_s)) << deskTop.toStdString();
        EXPECT_FALSE(logOrBeep(broken, boxes, SendLine("REQLOG0A3")));
        // Each case has its own boxes, so exactly one beep per case shows that logOrBeep beeps
        // once for the failed record.
        EXPECT_EQ(boxes.beeps, 1);
    }
    QDir::setCurrent(previous);

    EXPECT_TRUE(entries(work.filePath(u"UTL"_s)).isEmpty());
    EXPECT_EQ(entries(work.path()), QStringList{u"UTL"_s});
    EXPECT_EQ(entries(desktop.path()), QStringList{u"not-a-folder"_s});
    // Only a file that appeared during this test counts, so one left by something else is neither
    // blamed nor deleted.
    if (!wasInRoot && QFileInfo::exists(inRoot)) {
        QFile::remove(inRoot);
        ADD_FAILURE() << "the log was written to the root folder";
    }
}

TEST_F(DebugLogFile, AppendCreatesAMissingFileAndBeepsOnlyOnFailure)
{
    log.TestModeLogging = true;
    test::RecordingMessageBoxes boxes;
    EXPECT_TRUE(logOrBeep(log, boxes, "one"));
    EXPECT_TRUE(logOrBeep(log, boxes, "two"));
    EXPECT_EQ(contents(log.DebugLogPath), "one\r\ntwo\r\n");
    EXPECT_EQ(boxes.beeps, 0);

    // The desktop goes away while the client runs: the record is lost, the
    // writer hears about it and carries on.
    ASSERT_TRUE(desktop.remove());
    EXPECT_FALSE(logOrBeep(log, boxes, "three"));
    EXPECT_EQ(boxes.beeps, 1);
}

TEST_F(DebugLogFile, AFullDiskIsAFailedWrite)
{
    if (!QFileInfo::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full here";
    log.TestModeLogging = true;
    // On /dev/full opens succeed but every write fails for lack of space, so this checks the write
    // result rather than the open.
    log.DebugLogPath = u"/dev/full"_s;
    test::RecordingMessageBoxes boxes;
    EXPECT_FALSE(logOrBeep(log, boxes, SendLine("REQLOG0A3")));
    EXPECT_FALSE(log.DebugLogStart(u"10.213.13.1"_s, u"10.213.13.2"_s));
    // The count stays at one: DebugLogStart reports its failure without beeping, and only
    // logOrBeep beeps.
    EXPECT_EQ(boxes.beeps, 1);
}

} // namespace
