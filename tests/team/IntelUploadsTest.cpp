#include "TeamFixture.h"

#include "shell/ReceivedFiles.h"
#include "views/Twips.h"

#include <QTextCursor>

#include <optional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// Every byte value, line ends of every kind among them: what a picture or an
// archive holds.
const QByteArray kUpload = binary(5000) + "\r\n\n\r" + QByteArray(3, '\0');

const QByteArray kLog = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0 12:01 Uploaded [map 1.png] by Ann\\par "
                        "12:05 Uploaded [../passwd.txt] by Bob\\par "
                        "12:09 Uploaded [gone.pdf] by Cy\\par}";

class IntelUploadsTest : public TeamFixture {
protected:
    QString intelFile(const QString& name) const { return client->shell.IntelUploadPath + u'/' + name; }

    // The place in the log viewer's text of `what`, plus `offset`.
    static int positionOf(RichTextBox* box, const QString& what, int offset = 0)
    {
        const int at = int(box->text().indexOf(what));
        EXPECT_GE(at, 0) << what.toStdString();
        return at + offset;
    }

    // A press on the log at a text position, as the mouse gives it.
    static void pressAt(RichTextBox* box, int position, bool twice = false)
    {
        QTextCursor cursor(box->document());
        cursor.setPosition(box->toDocPosition(position));
        const QPoint point = box->cursorRect(cursor).center() + QPoint(1, 0);
        if (twice)
            QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, point);
        else
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, point);
    }
};

TEST_F(IntelUploadsTest, AnAnnouncedFileIsFetchedStoredAsSentAndAnnounced)
{
    server.script()
        .send("NewIUF@map 1.png")
        .expectMatch(u"GETINUPFILE@map 1\\.png@[0-9A-F]{3}"_s)
        .send(bulkTransfer(kUpload, "IUP"))
        .expectMatch(u"GETINUPLOG@[0-9A-F]{3}"_s)
        .send(bulkTransfer(kLog, "IUL"));
    joinAt(2);
    station->views.EnableCTLS();

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(intelFile(u"C1_InUpLog.rtf"_s)); }, 5000));
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(readFile(intelFile(u"map 1.png"_s)), kUpload);
    // The log was stored; no viewer was open to show it.
    EXPECT_EQ(readFile(intelFile(u"C1_InUpLog.rtf"_s)), kLog + "\r\n");
    EXPECT_EQ(intel().logViewer(), nullptr);

    RightColumn& r = right();
    EXPECT_FALSE(r.Frame8->isHidden());
    EXPECT_EQ(r.Label3->text(), u"map 1.png"_s);
    EXPECT_EQ(r.IntULbtn->text(), u"New Intel Upload"_s);
    EXPECT_TRUE(intel().IntULbtn_TIM.enabled());
    const QColor first = intel().buttonColour();
    EXPECT_TRUE(QTest::qWaitFor([&] { return intel().buttonColour() != first; }, 10000));
    EXPECT_TRUE(intel().buttonColour() == IntelUploads::blinkColour() ||
                intel().buttonColour() == IntelUploads::noticeColour());

    // The press stops the blink and opens the folder.
    r.IntULbtn->click();
    EXPECT_FALSE(intel().IntULbtn_TIM.enabled());
    EXPECT_FALSE(intel().buttonColour().isValid());
    EXPECT_EQ(r.IntULbtn->text(), u"Intel Upload Files"_s);
    ASSERT_FALSE(opener.opened.empty());
    EXPECT_EQ(opener.opened.back(), client->shell.IntelUploadPath + u'/');
    saveShot(&client->Main(), u"IntelUploadNotice"_s);
}

TEST_F(IntelUploadsTest, NamesThatLeaveTheFolderAreNeitherAskedForNorWritten)
{
    server.script()
        .send("NewIUF@../escape.sh")
        .pause(200)
        .send("SyncNAME@../../outside.txt")
        .send(bulkTransfer("synced", "IUP"))
        .expectJoined("ImReadyForNext")
        .expectMatch(u"GETINUPLOG@[0-9A-F]{3}"_s);
    joinAt(2);

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(server.connection(0).received.contains("GETINUPFILE"));
    EXPECT_FALSE(QFileInfo::exists(folders.filePath(u"outside.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(client->shell.AppDataPath + u"/escape.sh"_s));
    EXPECT_TRUE(QDir(client->shell.IntelUploadPath).isEmpty());
    // A file of the folder sync brings no notice.
    EXPECT_TRUE(right().Frame8->isHidden());
}

// Files announced one after the other, during the folder sync too, arrive in
// the order announced, each under its own name; a file nobody announced is
// stored under none.
TEST_F(IntelUploadsTest, EachFileIsStoredUnderTheNameTheServerAnnouncedForIt)
{
    const QByteArray synced = binary(700, 5);
    const QByteArray first = binary(900, 6);
    const QByteArray second = binary(800, 7);
    const QString log = u"GETINUPLOG@[0-9A-F]{3}"_s;
    server.script()
        .send("SyncNAME@synced.doc")
        .send("NewIUF@a.png")
        .expectMatch(u"GETINUPFILE@a\\.png@[0-9A-F]{3}"_s)
        .send("NewIUF@b.png")
        .expectMatch(u"GETINUPFILE@b\\.png@[0-9A-F]{3}"_s)
        .send(bulkTransfer(synced, "IUP"))
        .expectJoined("ImReadyForNext")
        .expectMatch(log)
        .send(bulkTransfer(first, "IUP"))
        .expectMatch(log)
        .send(bulkTransfer(second, "IUP"))
        .expectMatch(log)
        .send(bulkTransfer("nobody announced this", "IUP"))
        .pause(300);
    joinAt(2);
    station->views.EnableCTLS();

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(readFile(intelFile(u"synced.doc"_s)), synced);
    EXPECT_EQ(readFile(intelFile(u"a.png"_s)), first);
    EXPECT_EQ(readFile(intelFile(u"b.png"_s)), second);
    EXPECT_EQ(QDir(client->shell.IntelUploadPath).entryList(QDir::Files).size(), 3);
    // Nothing more was asked for or answered after the file nobody announced.
    EXPECT_EQ(server.connection(0).received.count("GETINUPLOG@"), 3);
    EXPECT_EQ(server.connection(0).received.count("ImReadyForNext"), 1);
    EXPECT_EQ(right().Label3->text(), u"b.png"_s);
}

// The folder sync's server sends its next file once the station is ready for
// it: a file whose transfer stalls and never ends does not stop the sync.
TEST_F(IntelUploadsTest, AFolderSyncGoesOnPastAFileThatStalled)
{
    const QByteArray lost = binary(2000, 8);
    const QByteArray next = binary(600, 9);
    station->protocol.receiver.SensingTIM.setInterval(300);
    server.script()
        .send("SyncNAME@lost.doc")
        .send(bulkTransfer(lost, "IUP").first(600))
        .expectJoined("ImReadyForNext", 10000)
        .send("SyncNAME@next.doc")
        .send(bulkTransfer(next, "IUP"))
        .expectJoined("ImReadyForNext")
        .send("SyncComplete")
        .pause(300);
    joinAt(2);

    ASSERT_TRUE(server.waitFinished(20000)) << server.failure().toStdString();
    EXPECT_EQ(readFile(intelFile(u"next.doc"_s)), next);
    EXPECT_FALSE(QFileInfo::exists(intelFile(u"lost.doc"_s)));
    EXPECT_EQ(server.connection(0).received.count("ImReadyForNext"), 2);
}

TEST_F(IntelUploadsTest, TheNoticeSlidesOutRestsAndSlidesBack)
{
    client->Main().show();
    RightColumn& r = right();
    const int L = twips(r.LV->x());
    ASSERT_EQ(r.Frame8->x(), px(L + 135));

    intel().newIntelUploadNotice("brief.docx");
    ASSERT_TRUE(QTest::qWaitFor([&] { return intel().frame8tim_WAIT.enabled(); }, 10000));
    EXPECT_EQ(r.Frame8->x(), px(L - 2365));
    EXPECT_TRUE(r.Frame8->isVisible());

    // A click while it rests brings it back at once and opens the folder.
    QTest::mouseClick(r.Label3, Qt::LeftButton);
    EXPECT_FALSE(intel().frame8tim_WAIT.enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.Frame8->isHidden(); }, 10000));
    EXPECT_EQ(r.Frame8->x(), px(L + 135));
    EXPECT_EQ(opener.opened, std::vector<QString>{client->shell.IntelUploadPath + u'/'});

    // Left alone it rests four seconds (four ticks of a second, however late
    // a loaded machine runs them) in place, then goes back.
    intel().newIntelUploadNotice("brief 2.docx");
    ASSERT_TRUE(QTest::qWaitFor([&] { return intel().frame8tim_WAIT.enabled(); }, 10000));
    EXPECT_EQ(intel().frame8tim_WAIT.interval(), 1000);
    int restTicks = 0;
    std::optional<int> xAtRestEnd;
    const QMetaObject::Connection rest = QObject::connect(&intel().frame8tim_WAIT, &VbTimer::fired, [&] {
        ++restTicks;
        if (!intel().frame8tim_WAIT.enabled())
            xAtRestEnd = r.Frame8->x();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return xAtRestEnd.has_value(); }, 20000));
    QObject::disconnect(rest);
    EXPECT_EQ(restTicks, 4);
    EXPECT_EQ(xAtRestEnd, std::optional<int>(px(L - 2365)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.Frame8->isHidden(); }, 10000));
    EXPECT_EQ(r.Frame8->x(), px(L + 135));
}

TEST_F(IntelUploadsTest, TheLogViewerOpensItsLinksFromTheFolderOnly)
{
    ASSERT_TRUE(ReplaceFileWhole(intelFile(u"map 1.png"_s), kUpload));
    server.script()
        .expectMatch(u"GETINUPLOG@[0-9A-F]{3}"_s)
        .send(bulkTransfer(kLog, "IUL"))
        .expectMatch(u"GETINUPLOG@[0-9A-F]{3}"_s);
    joinAt(2);

    client->Main().menus.mnuVIUL->trigger();
    InUpLogViewer* viewer = intel().logViewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), u"Intel Upload Lof File Viewer"_s);
    RichTextBox* log = viewer->rtb;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->text().contains(u"Uploaded"_s); }, 5000));
    saveShot(viewer, u"InUpLogViewer"_s);

    // A click inside the brackets selects the name; a double click opens it.
    pressAt(log, positionOf(log, u"map 1"_s, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return intel().TxtLinkFound; }, 10000));
    EXPECT_EQ(log->selText(), u"map 1.png"_s);
    pressAt(log, positionOf(log, u"map 1"_s, 2), true);
    ASSERT_EQ(opener.opened, std::vector<QString>{intelFile(u"map 1.png"_s)});

    // A name with a path is no link.
    pressAt(log, positionOf(log, u"passwd"_s, 1));
    QTest::qWait(60);
    EXPECT_FALSE(intel().TxtLinkFound);
    pressAt(log, positionOf(log, u"passwd"_s, 1), true);
    EXPECT_EQ(opener.opened.size(), 1u);

    // A file not in the folder is not fetched: the opener's failure is shown.
    opener.results.push_back(shellopen::kFileNotFound);
    pressAt(log, positionOf(log, u"gone"_s, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return intel().TxtLinkFound; }, 10000));
    pressAt(log, positionOf(log, u"gone"_s, 1), true);
    EXPECT_EQ(opener.opened.back(), intelFile(u"gone.pdf"_s));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"File Load Error"_s);

    viewer->Command1->click();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    viewer->close();
    EXPECT_FALSE(intel().InUpLogViewerOpen);
}

} // namespace
