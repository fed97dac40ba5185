// An attachment add whose server falls silent inside the body, through the
// station main() builds, joined to the demo event with its link watchdog
// running: the station ends the link and says why. A station reconnects only
// once started again; the entry the add reserved in the server's list comes
// off it as soon as that start has joined, without another add.
#include "app/DemoJoinedStation.h"

#include "protocol/BlockUpload.h"
#include "shell/MainMenus.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

// The demo server, except that from a number of bytes into a framed body it
// stops answering the station that sends it, until that link ends.
class SilentInsideTheBody final : public test::FakeServer::Responder {
public:
    SilentInsideTheBody(test::FakeServer& server, test::FakeServer::Responder& demo)
        : server_(server)
        , demo_(demo)
    {
        server_.setResponder(this);
    }
    ~SilentInsideTheBody() override { server_.setResponder(&demo_); }

    qsizetype silentFrom = 3 * 4096;
    // The station the server went silent to.
    int silentTo = -1;

    void joined(int station, const test::FakeServer::Connection& soFar) override { demo_.joined(station, soFar); }
    void received(int station, const QByteArray& read) override
    {
        if (station == silentTo)
            return;
        const QByteArray& all = server_.connection(station).received;
        const qsizetype body = all.lastIndexOf("4096QB");
        if (silentTo < 0 && body >= 0 && all.size() - read.size() - (body + 6) >= silentFrom) {
            silentTo = station;
            return;
        }
        demo_.received(station, read);
    }
    void left(int station) override { demo_.left(station); }

private:
    test::FakeServer& server_;
    test::FakeServer::Responder& demo_;
};

class UnfinishedAttachment : public test::DemoJoinedStation {
protected:
    QTemporaryDir files;

    bool demoLists(const QByteArray& description) const
    {
        const AttachmentTable& list = responder.attachmentList();
        const auto first = list.Attachments.begin() + 1;
        const auto last = first + std::clamp(list.AttachCount, 0, AttachmentTable::kMaxEntries);
        return std::any_of(first, last, [&](const AttachmentRec& e) { return e.Description == description; });
    }

    void addAnAttachment(const QByteArray& bytes)
    {
        DemoJoinedStation::addAnAttachment(files.filePath(u"scene.bin"_s), bytes);
    }
};

TEST_F(UnfinishedAttachment, TheStationSaysItEndedTheLinkAndTakesTheEntryBackOnceStartedAgain)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    SilentInsideTheBody silent(server, *serving);
    ASSERT_NO_FATAL_FAILURE(addAnAttachment(QByteArray(10 * 4096, 'k')));

    // The watchdog finds the link the station ended, and says why it ended.
    ASSERT_TRUE(waitUntil([&] { return boxShown(u"No Connection"_s); }, 15000));
    const std::vector<BoxRequest>& shown = outside().boxes.shown;
    EXPECT_EQ(shown.back(),
              (BoxRequest{u"No Connection"_s, BlockUpload::SilentServerText(), BoxIcon::Exclamation}));
    EXPECT_TRUE(boxShown(u"Failed"_s, u"Send Failed\r\n"_s + BlockUpload::SilentServerText()));
    EXPECT_FALSE(boxShown(u"No Connection"_s, u"Connection with HOST was lost!"_s));
    // Reserved before the body; nobody can take it back while the link is down.
    EXPECT_TRUE(demoLists("Back door"));
    const QString owed = s().attachments.owedEntryPath();
    ASSERT_FALSE(owed.isEmpty());
    EXPECT_TRUE(QFile::exists(owed));

    // The user closes the program (no link: nothing is asked) and starts it
    // again; what is owed outlives the work folder.
    s().client.Main().close();
    ASSERT_TRUE(s().client.hasEnded());
    station.reset();
    EXPECT_TRUE(QFile::exists(owed));
    station = makeStation();
    ASSERT_TRUE(start(*station));
    outside().boxes.shown.clear();
    const int connections = server.connectionCount();
    demo::scriptDemoJoin(server.script(1));
    connectAsDana();
    ASSERT_TRUE(waitUntil([&] { return !server.servedStations().isEmpty(); }, 20000)) << server.failure().toStdString();
    // Once the join's load has ended, with no add of the user's.
    EXPECT_TRUE(waitUntil([&] { return !demoLists("Back door"); }, 40000));
    EXPECT_FALSE(s().load.running());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(owed); }, 5000));
    for (int c = connections; c < server.connectionCount(); ++c)
        EXPECT_FALSE(server.connection(c).received.contains("RECIVEATT"));
    EXPECT_TRUE(outside().boxes.shown.empty()) << outside().boxes.shown.front().title.toStdString() << ": "
                                               << outside().boxes.shown.front().text.toStdString();
    EXPECT_EQ(s().client.WS1.state(), QAbstractSocket::ConnectedState);
}

} // namespace
} // namespace qev
