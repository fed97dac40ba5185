#pragma once

#include "records/RecordFixtures.h"

#include "app/Station.h"
#include "records/DataEntryForm.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeServer.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "support/RecordingStation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace qev::test {

using namespace Qt::StringLiterals;

struct Person {
    int type;
    QByteArray first, middle, last, suffix, photo;
};

// An event record file laid out by hand from its persons, in type order.
inline QByteArray recordFile(const QList<Person>& persons)
{
    QList<QByteArray> regs{"150"};
    for (int t = 0; t < 8; ++t) {
        int q = 0;
        for (const Person& p : persons)
            q += p.type == t;
        regs.append(QByteArray::number(q));
    }
    regs += {"", "Subject"};
    QList<QByteArray> texts = regs;
    for (int t = 0; t < 8; ++t)
        for (const Person& p : persons) {
            if (p.type != t)
                continue;
            QList<QByteArray> cells(33);
            cells[1] = p.first;
            cells[6] = "01/02/1970";
            cells[22] = p.photo;
            cells[22 + 7] = p.middle;
            cells[22 + 9] = p.last;
            cells[22 + 10] = p.suffix;
            texts += cells;
        }
    texts.append("END OF FILE");
    return fixedRecords(150, texts);
}

// A master record file of persons given by last and first name.
inline QByteArray masterFile(const QList<std::pair<QByteArray, QByteArray>>& names)
{
    QList<QByteArray> texts(36);
    texts[0] = "55";
    texts[1] = QByteArray::number(names.size());
    for (const auto& [last, first] : names) {
        QList<QByteArray> row(36);
        row[0] = "1";
        row[1] = first;
        row[3] = last;
        row[14] = "Springfield";
        texts += row;
    }
    return fixedRecords(55, texts);
}

// The station as the client program builds it, connected to the fake server
// at full access; the server's messages come through the real socket.
class RecordsStationFixture : public ::testing::Test {
protected:
    StationRecorders outside;
    RecordingMessageBoxes& boxes = outside.boxes;
    QTemporaryDir home;
    QString work;
    FakeServer server;
    std::unique_ptr<Station> station;
    Client* client = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        work = home.filePath(u"Qevarin"_s);
        ASSERT_TRUE(QDir().mkpath(work));
        station = std::make_unique<Station>(outside.seams());
        client = &station->client;
        ShellState& s = client->shell;
        s.AppDataPath = work;
        s.MasterRecFolder = work + u'/';
        s.CaseNumber = u"A7"_s;
        s.UserName = u"Alice"_s;
        s.AccessLevel = 4;
        s.HasConnected = true;
        records().IncidentRecs.RecordPath = work + u"/A7_Records.rmq"_s;
    }

    // Connects the station; a test that scripts the server does so first.
    void start()
    {
        ShellState& s = client->shell;
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }));
        ASSERT_TRUE(QTest::qWaitFor([this] { return server.connectionCount() == 1; }));
        s.IsConnected = true;
    }

    void TearDown() override
    {
        station->logs.FileListReqTim.setEnabled(false);
        station.reset();
    }

    PersonRecords& records() { return station->records; }
    CentrePanel& centre() { return station->views.centre; }
    BulkContentsFlags& flags() { return station->bulkContents.flags; }
    QByteArray sent() const { return server.connection(0).received; }
    // What the station sent from `from` on, after `ms` of letting events run.
    QByteArray sentWithin(int ms, qsizetype from)
    {
        QTest::qWait(ms);
        return sent().mid(from);
    }
    // What the station sent from `from` on, once `awaited` is among it
    // (however long a loaded machine takes), and whatever follows shortly.
    QByteArray sentOnce(const QByteArray& awaited, qsizetype from)
    {
        (void)QTest::qWaitFor([&] { return sent().mid(from).contains(awaited); }, 10000);
        return sentWithin(100, from);
    }
    // A message from the server, as the dispatcher takes it off the socket.
    void fromServer(const QByteArray& message) { station->protocol.dispatcher.WS1_DataArrival(message); }
    void loadRecords(const QByteArray& file)
    {
        fromServer(bulkTransfer(file, "REC"));
        // The recordings list the Main Log asks for after it is not wanted here.
        station->logs.FileListReqTim.setEnabled(false);
    }
    // Plays the server's part for the master records: every "REQMRF" the
    // station sends is answered with the file.
    void answerMasterRequests(const QByteArray& file)
    {
        masterAnswer.setInterval(10);
        QObject::connect(&masterAnswer, &QTimer::timeout, [this, file] {
            const qsizetype asked = sent().count("REQMRF");
            for (; answered < asked; ++answered)
                fromServer(bulkTransfer(file, "MRF"));
        });
        masterAnswer.start();
    }
    QTimer masterAnswer;
    qsizetype answered = 0;
    QTreeWidget* list() { return centre().LV1; }

    // What "Use Selected Record" hands the editor: record `record` of type
    // `type` reserved for the person of master row `row`, the lock held.
    void handOverFromMaster(int type, int record, int row)
    {
        RecordHandOver& h = records().handOver;
        RecordTable& data = records().IncidentRecs.RecordDATA;
        data.reg(type + 1) = QByteArray::number(record);
        data.cell(type, 0, 1, 2) = QByteArray::number(record);
        h.SelectedRecTyp = type;
        h.SelectedRecNum = record;
        h.NewRecord = true;
        h.UseExistingMR = true;
        h.MRI = row;
        h.EditLockHeld = true;
    }

    DataEntryForm* editor() { return client->Main().findChild<DataEntryForm*>(); }
    // Opens the editor as the edit or add road does and waits until it has
    // filled itself.
    DataEntryForm* openEditor()
    {
        records().handOver.EditorOpen = true;
        records().windows.showEditor();
        DataEntryForm* w = editor();
        EXPECT_TRUE(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w && !w->FinishLoadTim.enabled() && !w->PauseTIM.enabled()
                                                  && w->windowTitle() != u"Edit Record Data"_s; }, 5000));
        return w;
    }
};

} // namespace qev::test
