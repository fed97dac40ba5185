// A long message arriving in a conversation the user is reading: the station
// joined to the fake server, the conversation viewer open on a pane that
// holds a conversation of 5 MB, and a "TEXTUPDATE" whose body is a megabyte
// with no blank handed to the dispatcher. Timed from that turn to the message
// wholly in and painted; "longest_turn_ms" is the most wall time one turn of
// the event loop took meanwhile, "longest_turn_cpu_ms" the most processor
// time. The goal is a turn of at most 50 ms.
//
// It talks to the fake server at its address in the test namespace: run it
// as the tests run, through tests/support/run-isolated.
#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "platform/Wait.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "support/SilentSeams.h"
#include "tools/TextConvViewer.h"
#include "views/RichTextBox.h"

#include "BenchmarkMain.h"
#include "LongestTurn.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"[0-9A-F]{3}"_s;

// A conversation as the server keeps it, of about `bytes` bytes of RTF.
QByteArray conversationRtf(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red255\\green255\\blue0;}\\f0 ";
    for (int i = 0; rtf.size() < bytes; ++i)
        rtf += "\\cf1 Them 10:" + QByteArray::number(i % 60) + "\\par\\cf0 the subject asks for a car, message "
               + QByteArray::number(i) + "\\par\\par\r\n";
    return rtf + "the end of the conversation\\par}";
}

QByteArray textUpdate(const QByteArray& header, int pane, const QByteArray& direction, const QByteArray& body)
{
    return "TEXTUPDATE" + QByteArray(1, char(250))
           + QByteArrayList{header, QByteArray::number(pane), direction, body}.join(char(254))
           + QByteArray(1, char(250));
}

// The station with its viewer open on conversation 4, which holds 5 MB.
struct ReadingStation {
    qev::test::SilentSeams seams;
    QTemporaryDir work;
    qev::Station station{seams.stationSeams()};
    qev::test::FakeServer server;
    qev::TextConvViewer* viewer = nullptr;
    qev::RichTextBox* pane = nullptr;

    bool open()
    {
        qev::Client& client = station.client;
        client.shell.AppDataPath = work.filePath(u"VORN"_s);
        client.shell.TextDataPath = client.shell.AppDataPath + u"/TextDATA"_s;
        client.shell.IntelUploadPath = client.shell.AppDataPath + u"/IntelUpload"_s;
        QDir().mkpath(client.shell.TextDataPath);
        QDir().mkpath(client.shell.IntelUploadPath);
        client.Main().resize(1024, 700);
        client.Main().show();

        server.script()
            .send("PARTIAL")
            .awaitMatch(u"QEVARINVERSION\\?"_s + kId)
            .send("QEVVEROK")
            .send("QZVORN")
            .awaitMatch(u"REQLOG"_s + kId)
            .send(qev::test::bulkTransfer("{\\rtf1\\ansi 12/14/2026 10:42:07 - Event opened\\par}", "LOG"))
            .awaitMatch(u"NOTEDIT"_s)
            .send(qev::test::bulkTransfer("0,64,64\r\n255,255,0\r\n192,255,255\r\n255,255,255", "TXP"))
            .awaitMatch(u"REQTXTD"_s + kId)
            .send(qev::test::bulkTransfer("1|0|a|1\r\n2|0|b|2\r\n3|0|c|3\r\n4|True|Delta Line|5557654321", "TXD"))
            .expectMatch(u"REQTXT3"_s + kId)
            .send(qev::test::bulkTransfer(conversationRtf(5'000'000), "TX3"));
        if (!server.listen())
            return false;
        client.WS1.connectToHost(qev::test::FakeServer::address(), qev::test::FakeServer::defaultPort);
        client.shell.IsConnected = true;
        client.shell.HasConnected = true;
        const auto joined = [&] {
            const QByteArray sent = server.connectionCount() == 1 ? server.connection(0).received : QByteArray();
            // The conversations' colours in, so that their transfer does
            // not answer the launch's request.
            return client.shell.AccessLevel == 2 && sent.contains("NOTEDIT")
                   && station.tools.conversations.tables.TxtBackColor.color() == QColor(0, 64, 64)
                   && station.views.right.Text_Button->isEnabled();
        };
        if (!qev::waitUntil(joined, 20000))
            return false;
        station.views.right.Text_Button->click();
        viewer = station.tools.conversations.viewer();
        if (!viewer || !server.waitFinished(60000))
            return false;
        viewer->resize(640, 480);
        viewer->SSTab1->setCurrentIndex(3);
        pane = viewer->rtb[3];
        pane->setFocus();
        return qev::waitUntil([&] { return !pane->settling(); }, 120000);
    }
};

void BM_MegabyteWithoutBlankIntoFiveMegabyteConversation(benchmark::State& state)
{
    ReadingStation reading;
    if (!reading.open()) {
        const std::string why = "the viewer did not open on the conversation (run it through run-isolated): "
                                + reading.server.failure().toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    QByteArray body(1 << 20, 'x');
    for (qsizetype i = 0; i < body.size(); i += 7)
        body[i] = char('a' + i % 26);
    qev::RichTextBox& pane = *reading.pane;
    qev::Station& station = reading.station;
    QApplication::processEvents();

    const QByteArray message = textUpdate("Them 10:03", 3, "0", body);

    qev::bench::LongestTurn longest;
    for (auto _ : state) {
        longest.time([&] { station.protocol.dispatcher.WS1_DataArrival(message); });
        longest.until([&] { return !pane.settling(); });
        // The last screen painted, and the turns after it settle the view.
        for (int i = 0; i < 5; ++i)
            longest.time([] { QCoreApplication::processEvents(); });
    }
    state.counters["longest_turn_ms"] = longest.wallMs;
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
    state.counters["goal_ms"] = 50;
}

} // namespace

BENCHMARK(BM_MegabyteWithoutBlankIntoFiveMegabyteConversation)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

QEV_BENCHMARK_MAIN()
