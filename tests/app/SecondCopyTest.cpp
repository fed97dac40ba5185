// A second client started by the same user while one runs, whatever adapter
// either copy ends up on: it ends at start-up, says why, and leaves the
// running copy's event files and its stream player alone.
#include "app/StartedStation.h"

#include "support/RecordingProcesses.h"

#include <QFile>
#include <QTreeWidget>

namespace qev {
namespace {

using namespace Qt::StringLiterals;
using test::ScriptedAdapterLister;

// Where the two copies stand when the second one starts.
struct CopyCase {
    const char* name;
    // The adapter the second copy's automatic choice lands on.
    QString secondAdapter;
    // The first copy moved to the other adapter from the menu before.
    bool firstChangedAdapter;
};

class SecondCopy : public test::StartedStation, public ::testing::WithParamInterface<CopyCase> {
protected:
    // Both ends of the test network, as a laptop with two adapters lists them.
    static void listBothAdapters(test::RecordingStation& copy, const QString& first)
    {
        const QString other = first == test::kStation ? test::kServerEnd : test::kStation;
        copy.outside.adapters.adapters = {ScriptedAdapterLister::adapter(u"lo"_s, 1, u"127.0.0.1"_s),
                                          ScriptedAdapterLister::adapter(u"qevnet0"_s, 2, first),
                                          ScriptedAdapterLister::adapter(u"qevnet1"_s, 3, other)};
    }

    // File > Network IP Selector, then a double click on `address`.
    void changeAdapterFromTheMenu(const QString& address)
    {
        whenShown([this] { return s().client.networkSelector(); }, [this, address] {
            NetworkSelector& selector = *s().client.networkSelector();
            const QList<QTreeWidgetItem*> rows = selector.LV1->findItems(address, Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1);
            selector.LV1->setCurrentItem(rows[0]);
            Q_EMIT selector.LV1->itemDoubleClicked(rows[0], 0);
        });
        s().client.mnuNetIP_Click();
    }
};

TEST_P(SecondCopy, EndsWithoutTouchingTheFirstCopysFilesOrPrograms)
{
    listBothAdapters(*station, test::kStation);
    ASSERT_TRUE(start(*station));
    ASSERT_EQ(s().client.WS1.localPort(), 5213);
    if (GetParam().firstChangedAdapter) {
        changeAdapterFromTheMenu(test::kServerEnd);
        ASSERT_EQ(s().client.WS1.localAddress().toString(), test::kServerEnd);
        ASSERT_EQ(s().client.WS1.localPort(), 5214);
    }
    const QHostAddress firstAddress = s().client.WS1.localAddress();
    const quint16 firstPort = s().client.WS1.localPort();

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
    listBothAdapters(*second, GetParam().secondAdapter);
    test::RecordingProcesses processes;
    (*second)->client.closing.setProcessControl(&processes);
    EXPECT_FALSE(start(*second));
    EXPECT_TRUE((*second)->client.hasEnded());
    EXPECT_FALSE((*second)->client.Main().isVisible());

    // It said why.
    ASSERT_EQ(second->outside.boxes.shown.size(), 1u);
    EXPECT_EQ(second->outside.boxes.shown[0].title, u"Program Already Running"_s);
    EXPECT_EQ(second->outside.boxes.shown[0].text,
              u"Another VORN Qevarin is already running for this user on this computer.\r\n\r\nUnable to continue."_s);
    EXPECT_EQ(second->outside.boxes.shown[0].icon, BoxIcon::Critical);

    // Nothing of the first copy's went with it.
    EXPECT_TRUE(processes.kills.empty());
    second.reset();
    for (const QString& path : files)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(s().client.WS1.localAddress(), firstAddress);
    EXPECT_EQ(s().client.WS1.localPort(), firstPort);
    EXPECT_FALSE(s().client.hasEnded());
    EXPECT_TRUE(s().client.Main().isVisible());

    // Once the first copy has ended, the user can start the program again.
    outside().boxes.answers = {BoxAnswer::Yes};
    s().client.Main().close();
    ASSERT_TRUE(s().client.hasEnded());
    station.reset();
    std::unique_ptr<test::RecordingStation> third = makeStation();
    listBothAdapters(*third, GetParam().secondAdapter);
    EXPECT_TRUE(start(*third));
    EXPECT_TRUE(third->outside.boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Copies, SecondCopy,
                         ::testing::Values(CopyCase{"SameAdapter", test::kStation, false},
                                           CopyCase{"OtherAdapter", test::kServerEnd, false},
                                           CopyCase{"AfterAMenuAdapterChange", test::kStation, true}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qev
