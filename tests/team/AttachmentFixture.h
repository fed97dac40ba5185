#pragma once

#include "app/Station.h"
#include "fakeserver/BulkTransfer.h"
#include "fakeserver/FakeScript.h"
#include "fakeserver/FakeServer.h"
#include "fakeserver/FramedUploadScript.h"
#include "notations/AddNote.h"
#include "platform/Wait.h"
#include "protocol/SendFile.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "support/RecordingStation.h"
#include "team/AttachmentList.h"
#include "views/RichTextBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << qev::test::printable(bytes).toStdString() << '"';
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qev::test {

// Bytes that are not text: every value, repeated.
inline QByteArray binary(qsizetype size, int seed = 3)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(static_cast<unsigned char>((i * 7 + seed) % 256));
    return bytes;
}

// The whole station as main() builds it, with test doubles for the user's
// boxes, dialogs and the desktop's opener, joined to the fake server at an
// access level, with the event's case number and its work folders.
class AttachmentFixture : public ::testing::Test {
protected:
    StationRecorders outside;
    RecordingMessageBoxes& boxes = outside.boxes;
    RecordingShellOpener& opener = outside.shellOpener;
    ScriptedFileDialogs& dialogs = outside.fileDialogs;
    QTemporaryDir folders;
    std::unique_ptr<Station> station;
    Client* client = nullptr;
    FakeServer server;

    void SetUp() override
    {
        ASSERT_TRUE(folders.isValid());
        station = std::make_unique<Station>(outside.seams());
        client = &station->client;
        ShellState& s = client->shell;
        s.AppDataPath = folders.filePath(QStringLiteral("Qevarin"));
        s.IntelUploadPath = s.AppDataPath + QStringLiteral("/IntelUpload");
        QDir().mkpath(s.IntelUploadPath);
        QDir().mkpath(folders.filePath(QStringLiteral("mine")));
        s.CaseNumber = QStringLiteral("C1");
    }

    void TearDown() override
    {
        client = nullptr;
        station.reset();
    }

    AttachmentFeature& attachments() { return station->attachments; }

    void joinAt(int level)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        client->WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->WS1.state() == QAbstractSocket::ConnectedState; }, 5000));
        client->shell.AccessLevel = level;
        client->shell.IsConnected = true;
    }

    // A file of the user's, outside the work folder.
    QString userFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folders.filePath(QStringLiteral("mine/") + name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }

    QString workFile(const QString& name) const { return client->shell.AppDataPath + u'/' + name; }

    static QByteArray readFile(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Runs `act` once `find` gives a visible window (the station waits inside
    // its own loops meanwhile, so the test acts from a timer as a user would).
    template <typename W>
    void whenShown(std::function<W*()> find, std::function<void(W&)> act)
    {
        auto* poll = new QTimer(client);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, client, [poll, find, act] {
            W* w = find();
            if (w && w->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(*w);
            }
        });
        poll->start();
    }

    // Types `text` into the description dialog and presses "Done" once it shows.
    void describeAs(const QString& text)
    {
        whenShown<AttachDESC>([this] { return attachments().descriptionDialog(); },
                              [text](AttachDESC& d) {
                                  d.Text1->setText(text);
                                  saveShot(&d, QStringLiteral("AttachDESC"));
                                  d.Done->click();
                              });
    }

    // Opens the window from the menu; the server's list answer must be scripted.
    // Opens the notation window from the Main Log's button and types `text`
    // into it as the user does; null when the window did not come up ready.
    AddNote* typeNote(const QString& text)
    {
        QTest::mouseClick(station->views.centre.Command2, Qt::LeftButton);
        AddNote* note = station->notations.addNote();
        if (!note || !note->isVisible()
            || !QTest::qWaitFor([&] { return !note->Timer1.enabled() && !note->RemoveBoldTIM.enabled(); }, 5000))
            return nullptr;
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(note->RTB2, &press);
        }
        return note;
    }

    AttachFORM* openWindow()
    {
        client->Main().menus.mnuAttach->trigger();
        return attachments().attachForm();
    }

    // The list window open at full access as `form`, and an add of `bytes`
    // under way once the description is given; the server's answers must be
    // scripted.
    void openAndAdd(AttachFORM*& form, const QByteArray& bytes)
    {
        joinAt(3);
        station->views.EnableCTLS();
        form = openWindow();
        ASSERT_TRUE(form);
        describeAs(QStringLiteral("Call"));
        dialogs.answers = {userFile(QStringLiteral("call.bin"), bytes)};
    }

    // A picture of the window for people to look at, when QEV_TEST_ARTEFACTS
    // names a folder.
    static void saveShot(QWidget* window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QEV_TEST_ARTEFACTS");
        if (folder.isEmpty() || !window)
            return;
        QDir().mkpath(folder);
        window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    std::vector<QString> boxTitles() const
    {
        std::vector<QString> titles;
        for (const BoxRequest& b : boxes.shown)
            titles.push_back(b.title);
        return titles;
    }
};

// A further station of the event, built as main() builds it on `outside`'s
// recorders, with its work folders under `home`, joined to the server as its
// next connection with editing access as `user`. Null when it did not join.
inline std::unique_ptr<Station> joinedStation(StationRecorders& outside, const QString& home, FakeServer& server,
                                              const QString& user)
{
    auto other = std::make_unique<Station>(outside.seams());
    ShellState& o = other->client.shell;
    o.AppDataPath = home + QStringLiteral("/Qevarin");
    o.IntelUploadPath = o.AppDataPath + QStringLiteral("/IntelUpload");
    QDir().mkpath(o.IntelUploadPath);
    o.CaseNumber = QStringLiteral("C1");
    o.UserName = user;
    const int connections = server.connectionCount();
    other->client.WS1.connectToHost(FakeServer::address(), FakeServer::defaultPort);
    if (!QTest::qWaitFor([&] { return server.connectionCount() == connections + 1; }, 10000) ||
        !QTest::qWaitFor([&] { return other->client.WS1.state() == QAbstractSocket::ConnectedState; }))
        return nullptr;
    o.AccessLevel = 3;
    o.IsConnected = true;
    return other;
}

// ATCH.lst as the server sends it, with `count` entries.
inline QByteArray serverList(int count)
{
    QByteArray bytes = ' ' + QByteArray::number(count) + " \r\n";
    for (int i = 1; i <= count; ++i)
        bytes += "Entry " + QByteArray::number(i) + "\r\nAcrobat DOC\r\nATCH-" + QByteArray::number(i) +
                 "-C1.pdf\r\n1.5 KB\r\n";
    return bytes;
}

// `list` as the server sends it, with one more entry at its end.
inline QByteArray listPlus(const QByteArray& list, const QByteArray& description, const QByteArray& type,
                           const QByteArray& name, qint64 size)
{
    const qsizetype eol = list.indexOf("\r\n");
    const int count = list.left(eol).trimmed().toInt();
    return ' ' + QByteArray::number(count + 1) + ' ' + list.mid(eol) + description + "\r\n" + type + "\r\n" +
           name + "\r\n" + FileSizeText(size) + "\r\n";
}

// Every list the station puts up it reads back, to see that it holds.
inline Script& listPutUp(Script& script, const QByteArray& list)
{
    script.expectJoined(SimpleUpload::SdatHeader(list.size()) + list + "ELST", 5000);
    return script.expectPrefix("REQLAT").send(bulkTransfer(list, "LST"));
}

// Before its body an add puts its entry into the server's list, so that an
// add at another station meanwhile numbers its file after it: the list with
// the entry comes up and the add reads it back.
inline Script& listedBeforeTheBody(Script& script, const QByteArray& withEntry)
{
    return listPutUp(script, withEntry);
}

} // namespace qev::test
