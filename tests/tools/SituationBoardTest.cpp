/*
 * Checks that the situation board button runs the viewer program exactly once, passing the server
 * address as a single argument, and that the request is logged with its own id but never sent.
 * SetUp copies the program into a temporary program folder under a per-process name and points the
 * record variable at a file. It also aims the board at that folder, logs to a temporary desktop,
 * and sets the access that lets the button work. waitForStart reads the file the started program
 * writes and keeps its process id. TearDown then kills each such process and waits until it is
 * gone or a zombie.
 */
#include "tools/ToolsFixture.h"

#include "shell/DebugLog.h"
#include "shell/StatusPanels.h"

#include <QPushButton>

#include <csignal>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

// The viewer is a stand-in program under a name that exists only in this
// test, copied where the client looks for the viewer.
class SituationBoard_ : public ToolsFixture {
protected:
    QString record;
    // The name ends in the process id modulo 100000, so test processes running at the same time
    // seldom share a name; for example, pid 1234567 gives qevSbView34567.
    QString viewerName = u"qevSbView%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    QTemporaryDir desktop;
    // Filled by waitForStart from the first record line and emptied by nobody; TearDown kills
    // every entry.
    QList<long> started;

    void SetUp() override
    {
        ToolsFixture::SetUp();
        const QString folder = work.filePath(u"prog/Marquent"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_BOARD_STANDIN), folder + u'/' + viewerName));
        // Owner read and execute only; without the execute bit the click could not start the
        // program.
        ASSERT_TRUE(QFile::setPermissions(folder + u'/' + viewerName, QFile::ReadOwner | QFile::ExeOwner));
        record = work.filePath(u"started.txt"_s);
        // Set before any click so the child inherits it and knows where to write its record.
        qputenv("QEV_BOARD_STANDIN_RECORD", QFile::encodeName(record));
        SituationBoard& board = tools().situationBoard;
        board.programFolder = work.filePath(u"prog"_s);
        board.viewerName = viewerName;

        client->shell.ServerIP = u"10.231.0.9"_s;
        client->debugLog.setStartUp(desktop.path(), QDateTime::currentDateTime());
        client->debugLog.TestModeLogging = true;
        // Level 2 with panel 3 reading "View Only" is the state in which the button acts; the
        // second test steps down from here.
        standAt(2);
        client->setPanel(3, u"View Only"_s);
    }

    void TearDown() override
    {
        // Ends the stand-ins this test started, by their process ids.
        for (const long pid : started) {
            ::kill(pid_t(pid), SIGKILL);
            // Gone, or only waiting for its parent to collect it.
            EXPECT_TRUE(QTest::qWaitFor(
                [pid] {
                    // An unreadable status file comes back empty, which is taken to mean the
                    // process no longer exists.
                    const QByteArray status = readAll(u"/proc/%1/status"_s.arg(pid));
                    return status.isEmpty() || status.contains("State:\tZ");
                },
                10000));
        }
        ToolsFixture::TearDown();
    }

    void click() { station->views.centre.SitBrd_Button->click(); }

    QList<QByteArray> sendLines() const
    {
        QList<QByteArray> lines;
        // Keeps only SEND lines, cut from " -:- " onward and stripped of a trailing carriage
        // return, so timestamps and line endings do not affect the comparison.
        for (const QByteArray& line : readAll(client->debugLog.DebugLogPath).split('\n'))
            if (line.contains(" -:- SEND: ["))
                lines.append(line.mid(line.indexOf(" -:- ")).chopped(line.endsWith("\r") ? 1 : 0));
        return lines;
    }

    // The stand-in's record: process id, working folder, arguments.
    QList<QByteArray> waitForStart()
    {
        // The record file appears only once the program is running; the wait is up to five
        // seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(record); }, 5000));
        QList<QByteArray> lines = readAll(record).split('\n');
        // The record ends with a newline, so the split leaves one empty last element.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        if (!lines.isEmpty())
            started.append(lines[0].toLong());
        return lines;
    }
};

TEST_F(SituationBoard_, TheButtonStartsTheViewerOnceWithTheServerAddress)
{
    const QByteArray before = station->protocol.sender.GetReqID();
    click();
    const QList<QByteArray> start = waitForStart();
    ASSERT_EQ(start.size(), 3);
    EXPECT_EQ(start[1], "/");
    EXPECT_EQ(start[2], "S10.231.0.9") << "one argument, no blank, no quotes";

    // The request is logged with its own id, but nothing goes to the server.
    const QByteArray id = QByteArray::number(before.toInt(nullptr, 16) + 1, 16).toUpper().rightJustified(3, '0');
    EXPECT_EQ(sendLines(), QList<QByteArray>{" -:- SEND: [REQSBD" + id + "]"});
    EXPECT_EQ(station->protocol.sender.GetReqID(),
              QByteArray::number(id.toInt(nullptr, 16) + 1, 16).toUpper().rightJustified(3, '0'));

    // While it runs the button does nothing: no second viewer, no id, no line.
    QFile::remove(record);
    // Each GetReqID call advances the counter, so the check below expects next + 1 only if the
    // click used no id.
    const QByteArray next = station->protocol.sender.GetReqID();
    click();
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(sendLines().size(), 1);
    EXPECT_EQ(station->protocol.sender.GetReqID(),
              QByteArray::number(next.toInt(nullptr, 16) + 1, 16).toUpper().rightJustified(3, '0'));
}

TEST_F(SituationBoard_, WithoutAccessTheButtonDoesNothing)
{
    struct Case {
        const char* what;
        int level;
        QString panel;
    };
    const Case cases[] = {
        {"not connected", 0, u"View Only"_s},
        {"no access", 1, u"View Only"_s},
        {"the status bar says Access Denied", 2, u"Access Denied"_s},
    };
    for (const Case& c : cases) {
        // Each case sets its own level and panel first, and waits 200 ms before checking that
        // nothing started or was logged.
        standAt(c.level);
        client->setPanel(3, c.panel);
        click();
        QTest::qWait(200);
        EXPECT_FALSE(QFile::exists(record)) << c.what;
        EXPECT_TRUE(sendLines().isEmpty()) << c.what;
    }
}

} // namespace
} // namespace qev::test
