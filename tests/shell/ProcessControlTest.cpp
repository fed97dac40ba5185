#include "shell/ProcessControl.h"

#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions kReadExecAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// The base name of a process's executable, as far as /proc tells it.
QString executableOf(qint64 pid)
{
    const QString target = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
    return target.mid(target.lastIndexOf(u'/') + 1);
}

// Starts copies of sleep under names that exist only in this test run (they
// carry the test's pid, so parallel runs never see each other's helpers) and
// ends, at the end, whatever of them is still running. Nothing else is ever
// signalled by this test.
class ProcessControlTest : public ::testing::Test {
protected:
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString nameA = u"QevProcA"_s + pid;
    const QString nameB = u"QevProcB"_s + pid;
    const QString longerA = u"XQevProcA"_s + pid; // ends with nameA

    QTemporaryDir dir;
    test::RecordingMessageBoxes boxes;
    ProcFsProcessControl control{boxes};
    std::vector<std::unique_ptr<QProcess>> started;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Another user must be able to run the copies too.
        QFile::setPermissions(dir.path(), kReadExecAll);
    }

    void TearDown() override
    {
        for (auto& process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString programFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), path));
            QFile::setPermissions(path, kReadExecAll);
        }
        return path;
    }

    // Starts the named copy, through `launcher` when given, and waits until the
    // process runs the copy itself.
    QProcess* start(const QString& name, const QStringList& launcher = {})
    {
        auto process = std::make_unique<QProcess>();
        QStringList arguments = launcher;
        arguments << programFile(name) << u"120"_s;
        process->setProgram(arguments.takeFirst());
        process->setArguments(arguments);
        process->start();
        EXPECT_TRUE(process->waitForStarted(5000)) << qPrintable(process->errorString());
        const qint64 id = process->processId();
        EXPECT_TRUE(QTest::qWaitFor([&] { return executableOf(id) == name; }, 5000));
        started.push_back(std::move(process));
        return started.back().get();
    }

    static bool endsWithin(QProcess* process, int ms = 5000)
    {
        return process->waitForFinished(ms) && process->exitStatus() == QProcess::CrashExit;
    }

    static bool stillRuns(QProcess* process)
    {
        QTest::qWait(150); // a SIGKILL, had one been sent, has landed by now
        return process->state() == QProcess::Running;
    }
};

TEST_F(ProcessControlTest, CheckModeFindsARunningProgramAndEndsNothing)
{
    EXPECT_FALSE(control.IsProcessRunning(nameA + u".exe"_s));
    EXPECT_FALSE(control.KillProcessByName(nameA + u".exe"_s, false));
    EXPECT_FALSE(control.KillProcessByName(nameA + u".exe"_s, true));

    QProcess* running = start(nameA);
    EXPECT_TRUE(control.IsProcessRunning(nameA + u".exe"_s));
    EXPECT_TRUE(control.KillProcessByName(nameA + u".exe"_s, false));
    EXPECT_TRUE(stillRuns(running));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ProcessControlTest, MatchesTheWholeProgramNameInAnyCase)
{
    start(nameA);
    start(longerA);
    struct Case { QString name; bool running; };
    const Case cases[] = {
        {nameA, true},
        {nameA + u".exe"_s, true},
        {nameA.toUpper() + u".EXE"_s, true},
        {nameA.toLower() + u".Exe"_s, true},
        {nameA.mid(1) + u".exe"_s, false},   // only the end of a running program's name
        {nameA.chopped(1) + u".exe"_s, false}, // only its start
        {nameA + u".ex"_s, false},
        {nameA + u".exe.exe"_s, false},
        {u".exe"_s, false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control.IsProcessRunning(c.name), c.running) << qPrintable(c.name);
        EXPECT_EQ(control.KillProcessByName(c.name, false), c.running) << qPrintable(c.name);
    }
    EXPECT_TRUE(control.IsProcessRunning(u"  "_s + nameA + u".exe "_s)) << "the name is trimmed";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ProcessControlTest, KillModeEndsEveryMatchAndNothingElse)
{
    QProcess* matching[] = {start(nameA), start(nameA), start(nameA)};
    QProcess* longer = start(longerA);
    QProcess* other = start(nameB);

    EXPECT_TRUE(control.KillProcessByName(nameA.toUpper() + u".exe"_s, true));
    for (QProcess* process : matching)
        EXPECT_TRUE(endsWithin(process));
    EXPECT_TRUE(stillRuns(longer));
    EXPECT_TRUE(stillRuns(other));
    EXPECT_FALSE(control.IsProcessRunning(nameA));
    EXPECT_FALSE(control.KillProcessByName(nameA, true));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ProcessControlTest, FindsAProgramWhoseFileWasRemovedWhileItRuns)
{
    QProcess* running = start(nameA);
    ASSERT_TRUE(QFile::remove(dir.filePath(nameA)));
    EXPECT_TRUE(control.IsProcessRunning(nameA + u".exe"_s));
    EXPECT_TRUE(control.KillProcessByName(nameA + u".exe"_s, true));
    EXPECT_TRUE(endsWithin(running));
}

TEST_F(ProcessControlTest, AnotherUsersProcessIsNeverTouched)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    const QStringList asNobody{u"setpriv"_s, u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s};
    QProcess* foreign = start(nameA, asNobody);
    QProcess* own = start(nameA);

    EXPECT_TRUE(control.KillProcessByName(nameA + u".exe"_s, true));
    EXPECT_TRUE(endsWithin(own));
    EXPECT_TRUE(stillRuns(foreign));
    EXPECT_FALSE(control.IsProcessRunning(nameA + u".exe"_s));
    EXPECT_FALSE(control.KillProcessByName(nameA + u".exe"_s, false));
    EXPECT_FALSE(control.TerminateProcessById(std::int32_t(foreign->processId()), 0));
    EXPECT_TRUE(stillRuns(foreign));
}

TEST_F(ProcessControlTest, TerminateProcessByIdEndsOneProcess)
{
    QProcess* target = start(nameA);
    QProcess* bystander = start(nameA);
    EXPECT_TRUE(control.TerminateProcessById(std::int32_t(target->processId()), 0));
    EXPECT_TRUE(endsWithin(target));
    EXPECT_TRUE(stillRuns(bystander));
}

// To the system, 0 and negative ids name process groups. Tried in a child that
// leads a group of its own, so a fault could only ever end that child.
TEST_F(ProcessControlTest, TerminateProcessByIdRefusesGroupIds)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        const bool ended = control.TerminateProcessById(0, 0) || control.TerminateProcessById(-::getpgrp(), 0);
        ::_exit(ended ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A process list laid out by hand, for the cases real processes cannot show on
// demand. Only check mode runs on it: nothing here may be signalled.
TEST(ProcessControlListing, ReadsTheProcessListAsTheSystemLaysItOut)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const QString uid = QString::number(::getuid());
    auto add = [&](qint64 pid, const QString& exe, const QString& comm, const QString& owner, char state) {
        const QString folder = proc.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!exe.isEmpty()) {
            ASSERT_TRUE(QFile::link(exe, folder + u"/exe"_s));
        }
        QFile commFile(folder + u"/comm"_s);
        ASSERT_TRUE(commFile.open(QIODevice::WriteOnly));
        commFile.write(comm.toUtf8() + '\n');
        QFile status(folder + u"/status"_s);
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write("Name:\t" + comm.toUtf8() + "\nState:\t" + state + " (x)\nTgid:\t1\nUid:\t"
                     + owner.toUtf8() + '\t' + owner.toUtf8() + "\t0\t0\nGid:\t0\t0\t0\t0\n");
    };
    const QString other = uid == u"65534"_s ? u"65533"_s : u"65534"_s;
    add(QCoreApplication::applicationPid(), u"/opt/qev/OwnProgram"_s, u"OwnProgram"_s, uid, 'S');
    add(2100000001, u"/opt/qev/Replaced (deleted)"_s, u"Replaced"_s, uid, 'S');
    add(2100000002, {}, u"ShortComm"_s, uid, 'S');
    add(2100000003, {}, u"AbcdefghijklmnO"_s, uid, 'S'); // the kernel's cut of AbcdefghijklmnOP
    add(2100000004, u"/opt/qev/Foreign"_s, u"Foreign"_s, other, 'S');
    add(2100000005, {}, u"Ended"_s, uid, 'Z');
    add(2100000006, u"/opt/qev/Sleeper"_s, u"Renamed"_s, uid, 'D');
    ASSERT_TRUE(QDir().mkpath(proc.filePath(u"sys"_s)));

    test::RecordingMessageBoxes boxes;
    ProcFsProcessControl listing(boxes, proc.path());
    struct Case { QString name; bool running; };
    const Case cases[] = {
        {u"OwnProgram.exe"_s, false},     // the client itself
        {u"Replaced.exe"_s, true},        // its file was replaced while it ran
        {u"ShortComm.exe"_s, true},       // no executable link: the process's own name stands in
        {u"AbcdefghijklmnO.exe"_s, true},
        {u"AbcdefghijklmnOP.exe"_s, false}, // longer than the kernel keeps: the cut name is no proof
        {u"Foreign.exe"_s, false},
        {u"Ended.exe"_s, false},
        {u"Sleeper.exe"_s, true},
        {u"Renamed.exe"_s, false},        // the executable decides, not the name a process gave itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing.IsProcessRunning(c.name), c.running) << qPrintable(c.name);
        EXPECT_EQ(listing.KillProcessByName(c.name, false), c.running) << qPrintable(c.name);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(ProcessControlListing, AnUnreadableListShowsTheBoxOnlyWhenKillingByName)
{
    test::RecordingMessageBoxes boxes;
    ProcFsProcessControl listing(boxes, u"/nonexistent/proc"_s);

    EXPECT_FALSE(listing.IsProcessRunning(u"LAME.exe"_s));
    EXPECT_TRUE(boxes.shown.empty());

    EXPECT_FALSE(listing.KillProcessByName(u"LAME.exe"_s, false));
    EXPECT_FALSE(listing.KillProcessByName(u"Fennlow.exe"_s, true));
    const BoxRequest expected{u"Server Error"_s,
                              u"Error Terminating a Running Incidence of the DUDURode Server!\r\n"
                              u"Networking will not be available!"_s,
                              BoxIcon::Information, BoxButtons::Ok};
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], expected);
    EXPECT_EQ(boxes.shown[1], expected);
}

} // namespace
