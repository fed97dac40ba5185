// A second client started by the same user while one runs: it cannot have
// port 5213, so it ends at start-up, says why, and leaves the running copy's
// event files and its stream player alone.
#include "app/StartedStation.h"

#include "support/RecordingProcesses.h"

#include <QFile>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

class SecondCopy : public test::StartedStation {};

TEST_F(SecondCopy, EndsWithoutTouchingTheFirstCopysFilesOrPrograms)
{
    ASSERT_TRUE(start(*station));
    ASSERT_EQ(s().client.WS1.localPort(), 5213);
    const ShellState& shell = s().client.shell;
    // The running copy's event files, in each of its work folders.
    const QStringList files = {shell.AppDataPath + u"/Global.ini"_s, shell.AppDataPath + u"/2026-0042_Records.rmq"_s,
                               shell.IntelUploadPath + u"/intel.doc"_s, shell.TextDataPath + u"/TxT1.dat"_s};
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("the first copy's");
    }

    std::unique_ptr<test::RecordingStation> second = makeStation();
    test::RecordingProcesses processes;
    (*second)->client.closing.setProcessControl(&processes);
    EXPECT_FALSE(start(*second));
    EXPECT_TRUE((*second)->client.hasEnded());
    EXPECT_FALSE((*second)->client.Main().isVisible());

    // It said why.
    ASSERT_EQ(second->outside.boxes.shown.size(), 1u);
    EXPECT_EQ(second->outside.boxes.shown[0].title, u"Usable Socket Not Found"_s);
    EXPECT_TRUE(second->outside.boxes.shown[0].text.contains(u"Another VORN Qevarin may already be running"_s));

    // Nothing of the first copy's went with it.
    EXPECT_TRUE(processes.kills.empty());
    for (const QString& path : files)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    second.reset();
    EXPECT_EQ(s().client.WS1.localPort(), 5213);
    EXPECT_FALSE(s().client.hasEnded());
    EXPECT_TRUE(s().client.Main().isVisible());
}

} // namespace
} // namespace qev
