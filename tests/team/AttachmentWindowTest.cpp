#include "AttachmentFixture.h"
#include "support/ThreadCpuClock.h"

#include <QMimeData>
#include <QUrl>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class AttachmentWindowTest : public AttachmentFixture {
protected:
    void joinAndEnable(int level)
    {
        joinAt(level);
        station->views.EnableCTLS();
    }
};

TEST_F(AttachmentWindowTest, OpensFromTheMenuWithTheServersList)
{
    server.script().expectPrefix("REQLAT").send(bulkTransfer(serverList(3), "LST"));
    joinAndEnable(3);

    AttachFORM* form = openWindow();

    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), u" Attachments for C1"_s);
    EXPECT_TRUE(station->features.state.AttachFormOpen);
    EXPECT_TRUE(form->AddAttach->isEnabled());
    ASSERT_EQ(form->LV1->topLevelItemCount(), 3);
    const QTreeWidgetItem* row = form->LV1->topLevelItem(1);
    EXPECT_EQ(row->text(0), u"ATCH-2-C1.pdf"_s);
    EXPECT_EQ(row->text(1), u"Entry 2"_s);
    EXPECT_EQ(row->text(2), u"Acrobat DOC"_s);
    EXPECT_EQ(row->text(3), u"1.5 KB"_s);
    EXPECT_EQ(readFile(workFile(u"ATCH.lst"_s)), serverList(3));
    saveShot(form, u"AttachFORM"_s);

    form->EndItAll->click();
    doEvents();
    EXPECT_FALSE(station->features.state.AttachFormOpen);
}

TEST_F(AttachmentWindowTest, AMenuRequestWithoutAnswerKeepsTheWindowClosed)
{
    server.script().expectPrefix("REQLAT");
    joinAndEnable(2);

    EXPECT_FALSE(openWindow());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data Error"_s,
                                         u"Problem acquiring Attachment Data List from VORN Tessivane Server!        "_s,
                                         BoxIcon::Information}));
}

TEST_F(AttachmentWindowTest, FetchesAListedFileOnceAndOpensIt)
{
    const QByteArray pdf = binary(3000);
    QByteArray list = serverList(1);
    list.replace(" 1 ", " 2 ");
    list += "Escapes\r\nAcrobat DOC\r\n../outside.pdf\r\n1 KB\r\n";
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(list, "LST"));
    script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-1-C1\\.pdf"_s).send(bulkTransfer(pdf, "ATH"));
    joinAndEnable(2);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->AddAttach->isEnabled());

    // Nothing selected yet.
    form->ExamineButton->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{u"ERROR"_s, u"ERROR: Nothing Selected to examine.            "_s, BoxIcon::Critical}));

    form->LV1->setCurrentItem(form->LV1->topLevelItem(0));
    form->ExamineButton->click();
    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.pdf"_s)), pdf);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], workFile(u"ATCH-1-C1.pdf"_s));

    // The station has it now: a double click opens it without asking again.
    const qsizetype sent = server.connection(0).received.size();
    Q_EMIT form->LV1->itemDoubleClicked(form->LV1->topLevelItem(0), 0);
    EXPECT_EQ(opener.opened.size(), 2u);

    // A listed name that would leave the work folder is neither asked for nor opened.
    form->LV1->setCurrentItem(form->LV1->topLevelItem(1));
    form->ExamineButton->click();
    EXPECT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(boxes.shown.back().text, u"Problem acquiring Attachment File from VORN Tessivane Server!        "_s);
    QTest::qWait(50);
    EXPECT_EQ(server.connection(0).received.size(), sent);
}

// A fetch that gave up after its 8 s still gets its file, late: it is stored
// as that attachment even though the user asked for another meanwhile, and
// the later request waits for, stores and opens its own. A file nobody asked
// for is stored under no name.
TEST_F(AttachmentWindowTest, ALateFileIsStoredUnderTheNameItWasAskedFor)
{
    const QByteArray first = binary(2000, 1);
    const QByteArray second = binary(1500, 2);
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(2), "LST"));
    script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-1-C1\\.pdf"_s);
    script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-2-C1\\.pdf"_s, 15000)
        .send(bulkTransfer(first, "ATH"))
        .send(bulkTransfer(second, "ATH"))
        .pause(300)
        .send(bulkTransfer("nobody asked", "ATH"));
    joinAndEnable(2);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);

    form->LV1->setCurrentItem(form->LV1->topLevelItem(0));
    form->ExamineButton->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Problem acquiring Attachment File from VORN Tessivane Server!        "_s);
    EXPECT_TRUE(opener.opened.empty());

    form->LV1->setCurrentItem(form->LV1->topLevelItem(1));
    form->ExamineButton->click();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(opener.opened, std::vector<QString>{workFile(u"ATCH-2-C1.pdf"_s)});
    QTest::qWait(300);
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.pdf"_s)), first);
    EXPECT_EQ(readFile(workFile(u"ATCH-2-C1.pdf"_s)), second);
    QStringList files = QDir(client->shell.AppDataPath).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{u"ATCH-1-C1.pdf"_s, u"ATCH-2-C1.pdf"_s, u"ATCH.lst"_s}));
}

TEST_F(AttachmentWindowTest, TheDesktopsRefusalIsReported)
{
    server.script().expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    joinAndEnable(2);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);
    QFile(workFile(u"ATCH-1-C1.pdf"_s)).open(QIODevice::WriteOnly);
    opener.results = {shellopen::kNoAssociation};

    attachments().openAttachment(u"ATCH-1-C1.pdf"_s);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"File Load Error"_s,
                                         u"Unable to examine file.    \r\nNo association for file extension"_s,
                                         BoxIcon::Exclamation}));
}

TEST_F(AttachmentWindowTest, LiveUpdatesRefreshTheOpenWindowOnly)
{
    Script& script = server.script();
    script.send("AttachmentUpdate").pause(200);
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    script.send("AttachmentUpdate");
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(2), "LST"));
    joinAndEnable(2);
    // The first notice comes while the window is closed: nothing is asked.
    QTest::qWait(150);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([form] { return form->LV1->topLevelItemCount() == 2; }, 10000));
}

// This station's own add is skipped once, but not the other station's add
// whose notice came in the same wait: one request fetches both.
TEST_F(AttachmentWindowTest, AnotherStationsNoticeBesideTheOwnAddsIsNotSkipped)
{
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(2), "LST"));
    joinAndEnable(2);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->LV1->topLevelItemCount() == 1; }, 10000));

    // Both notices are read before the update runs: the add's own and the
    // other station's.
    attachments().SkipAttachUpdate = true;
    station->protocol.dispatcher.WS1_DataArrival("AttachmentUpdate");
    station->protocol.dispatcher.WS1_DataArrival("AttachmentUpdate");

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([form] { return form->LV1->topLevelItemCount() == 2; }, 10000));
    EXPECT_FALSE(attachments().SkipAttachUpdate);

    // A notice alone after the own add's is skipped, as before.
    attachments().SkipAttachUpdate = true;
    station->protocol.dispatcher.WS1_DataArrival("AttachmentUpdate");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !attachments().SkipAttachUpdate; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(server.connection(0).received.count("REQLAT"), 2);
}

TEST_F(AttachmentWindowTest, AThousandEntryListShowsQuickly)
{
    server.script().expectPrefix("REQLAT").send(bulkTransfer(serverList(1000), "LST"));
    joinAndEnable(2);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);
    ASSERT_EQ(form->LV1->topLevelItemCount(), 1000);

    // The work done, on the processor: a loaded machine stretches the wall
    // clock, not that.
    ThreadCpuClock clock;
    form->FillAttachList(attachments().list);
    form->repaint();
    const qint64 ms = clock.elapsed();

    EXPECT_EQ(form->LV1->topLevelItemCount(), 1000);
    EXPECT_EQ(form->LV1->topLevelItem(999)->text(0), u"ATCH-1000-C1.pdf"_s);
    EXPECT_LT(ms, 100);
}

TEST_F(AttachmentWindowTest, ViewOnlyStationsCannotAddByDrop)
{
    server.script().expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    joinAndEnable(2);
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);
    const qsizetype sent = server.connection(0).received.size();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(userFile(u"a.txt"_s, "text"))});
    EXPECT_TRUE(form->takeDrop(&data));
    QTest::qWait(100);

    EXPECT_FALSE(attachments().descriptionDialog());
    EXPECT_EQ(server.connection(0).received.size(), sent);
}

// ---- the window closed while it waits ------------------------------------------

// The station's own add of a file, from the window's button, as the server
// sees it once the list of `before` entries has been fetched.
QByteArray addedList(int before, const QByteArray& name, const QByteArray& size)
{
    QByteArray list = serverList(before).replace(' ' + QByteArray::number(before) + ' ',
                                                 ' ' + QByteArray::number(before + 1) + ' ');
    return list + "Map\r\nAcrobat DOC\r\n" + name + "\r\n" + size + "\r\n";
}

Script& serveAdd(Script& script, int before, const QByteArray& data)
{
    const QByteArray name = "ATCH-" + QByteArray::number(before + 1) + "-C1.pdf";
    const QByteArray list = addedList(before, name, "2.93 KB");
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(before), "LST"));
    listedBeforeTheBody(script, list);
    attachmentUploadExchange(script, data, name).send("AttachmentSaved");
    script.expectPrefix("REQLAT").send(bulkTransfer(list, "LST"));
    return listPutUp(script, list);
}

// The list that opens the window again, with `count` entries.
Script& reopen(Script& script, int count)
{
    return script.expectPrefix("REQLAT").send(bulkTransfer(serverList(count), "LST"));
}

class AttachmentClosingTest;

// One moment at which the user closes the attachment window while it waits.
struct ClosingCase {
    const char* name;
    // The server's part, after the list that opened the window (one entry).
    std::function<void(AttachmentClosingTest&, Script&)> serve;
    // Sets up when and how the window closes, then takes the user's action;
    // returns once the action has returned.
    std::function<void(AttachmentClosingTest&, AttachFORM&)> act;
    // What the action left, with the window gone.
    std::function<void(AttachmentClosingTest&)> check;
    // The same action again, in a window opened anew; the server's part
    // starts with the list that opens it.
    std::function<void(AttachmentClosingTest&, Script&)> serveAgain;
    std::function<void(AttachmentClosingTest&, AttachFORM&)> again;
};

void PrintTo(const ClosingCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttachmentClosingTest : public AttachmentFixture, public ::testing::WithParamInterface<ClosingCase> {
public:
    // For the cases of the table.
    using AttachmentFixture::attachments;
    using AttachmentFixture::describeAs;
    using AttachmentFixture::dialogs;
    using AttachmentFixture::opener;
    using AttachmentFixture::readFile;
    using AttachmentFixture::server;
    using AttachmentFixture::userFile;
    using AttachmentFixture::workFile;

    const QByteArray data = binary(3000);
    const QByteArray pdf = binary(2500, 9);

    // Closes the window once `when` holds, by its "Close" button, as the user
    // would while the station waits (a modal box in front of it leaves only
    // the window system's own close, which is what `byCloseBox` does).
    void closeWhen(std::function<bool()> when, bool byCloseBox = false)
    {
        auto* poll = new QTimer(client);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, client, [this, poll, when, byCloseBox] {
            AttachFORM* form = attachments().attachForm();
            if (!form || !when())
                return;
            poll->stop();
            poll->deleteLater();
            closedAt = server.connection(0).received.size();
            if (byCloseBox)
                form->close();
            else
                form->EndItAll->click();
        });
        poll->start();
    }

    bool sent(const QByteArray& keyword) const { return server.connection(0).received.contains(keyword); }
    // What the station sent after the window closed.
    QByteArray sentSinceClose() const { return server.connection(0).received.mid(closedAt); }

    void examine(AttachFORM& form, int row, bool byDoubleClick)
    {
        QTreeWidgetItem* item = form.LV1->topLevelItem(row);
        ASSERT_TRUE(item);
        form.LV1->setCurrentItem(item);
        if (!byDoubleClick) {
            form.ExamineButton->click();
            return;
        }
        const QPoint at = form.LV1->visualItemRect(item).center();
        // The second press of a double click arrives as the double click.
        QTest::mouseClick(form.LV1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.LV1->viewport(), Qt::LeftButton, {}, at);
    }

    qsizetype closedAt = -1;
};

// "Add Attachment" with the user's file, described as "Map".
void addDescribed(AttachmentClosingTest& t, AttachFORM& form)
{
    t.dialogs.answers = {t.userFile(u"plan.pdf"_s, t.data)};
    t.describeAs(u"Map"_s);
    form.AddAttach->click();
}

ClosingCase describing()
{
    return {"TheDescription",
            [](AttachmentClosingTest&, Script&) {},
            [](AttachmentClosingTest& t, AttachFORM& form) {
                t.dialogs.answers = {t.userFile(u"plan.pdf"_s, t.data)};
                t.closeWhen([&t] {
                    AttachDESC* d = t.attachments().descriptionDialog();
                    return d && d->isVisible();
                });
                form.AddAttach->click();
            },
            [](AttachmentClosingTest& t) {
                EXPECT_FALSE(t.attachments().descriptionDialog());
                EXPECT_EQ(t.sentSinceClose(), QByteArray());
            },
            [](AttachmentClosingTest& t, Script& script) { serveAdd(reopen(script, 1), 1, t.data); },
            addDescribed};
}

ClosingCase addsListRequest()
{
    return {"TheAddsListRequest",
            [](AttachmentClosingTest&, Script& script) {
                script.expectPrefix("REQLAT").pause(300).send(bulkTransfer(serverList(1), "LST"));
            },
            [](AttachmentClosingTest& t, AttachFORM& form) {
                t.closeWhen([&t] { return t.server.connection(0).received.count("REQLAT") == 2; });
                addDescribed(t, form);
            },
            [](AttachmentClosingTest& t) {
                // Nothing copied, nothing uploaded.
                EXPECT_FALSE(QFile::exists(t.workFile(u"ATCH-2-C1.pdf"_s)));
                EXPECT_EQ(t.sentSinceClose(), QByteArray());
            },
            [](AttachmentClosingTest& t, Script& script) { serveAdd(reopen(script, 1), 1, t.data); },
            addDescribed};
}

ClosingCase uploading()
{
    return {"TheUpload",
            [](AttachmentClosingTest& t, Script& script) { serveAdd(script, 1, t.data); },
            [](AttachmentClosingTest& t, AttachFORM& form) {
                t.closeWhen([&t] { return t.sent("4096QB"); }, true);
                addDescribed(t, form);
            },
            [](AttachmentClosingTest& t) {
                // The upload and its list went on to the end in their own box.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&t] { return t.server.connection(0).received.count("ELST") == 2; }, 5000));
                EXPECT_EQ(t.readFile(t.workFile(u"ATCH-2-C1.pdf"_s)), t.data);
                EXPECT_FALSE(t.attachments().uploadBox());
            },
            [](AttachmentClosingTest& t, Script& script) { serveAdd(reopen(script, 2), 2, t.data); },
            addDescribed};
}

// The fetch of a listed file; the server's live update comes while it waits,
// so the update waits behind it.
ClosingCase fetching(bool byDoubleClick)
{
    return {byDoubleClick ? "ADoubleClickFetch" : "TheExamineFetch",
            [](AttachmentClosingTest& t, Script& script) {
                script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-1-C1\\.pdf"_s).send("AttachmentUpdate").pause(300);
                script.send(bulkTransfer(t.pdf, "ATH"));
            },
            [byDoubleClick](AttachmentClosingTest& t, AttachFORM& form) {
                t.closeWhen([&t] { return t.sent("REQATT"); });
                t.examine(form, 0, byDoubleClick);
            },
            [](AttachmentClosingTest& t) {
                EXPECT_EQ(t.readFile(t.workFile(u"ATCH-1-C1.pdf"_s)), t.pdf);
                // Nothing opened for a window that is gone, and its update asks for no list.
                EXPECT_TRUE(t.opener.opened.empty());
                QTest::qWait(300);
                EXPECT_FALSE(t.sentSinceClose().contains("REQLAT"));
            },
            [](AttachmentClosingTest& t, Script& script) {
                reopen(script, 2)
                    .expectMatch(u"REQATT[0-9A-F]{3}ATCH-2-C1\\.pdf"_s)
                    .send(bulkTransfer(t.pdf, "ATH"));
            },
            [byDoubleClick](AttachmentClosingTest& t, AttachFORM& form) {
                t.examine(form, 1, byDoubleClick);
                EXPECT_TRUE(t.server.waitFinished()) << t.server.failure().toStdString();
                ASSERT_EQ(t.opener.opened.size(), 1u);
                EXPECT_EQ(t.opener.opened[0], t.workFile(u"ATCH-2-C1.pdf"_s));
            }};
}

// The live update's list request, which the server never answers: its
// time-out reports nothing to a window that is gone.
ClosingCase updating()
{
    return {"TheLiveUpdate",
            [](AttachmentClosingTest&, Script& script) { script.send("AttachmentUpdate").expectPrefix("REQLAT"); },
            [](AttachmentClosingTest& t, AttachFORM&) {
                t.closeWhen([&t] { return t.server.connection(0).received.count("REQLAT") == 2; });
                // Past the list request's own time (the request waits inside this wait).
                QTest::qWait(3600);
            },
            [](AttachmentClosingTest&) {},
            [](AttachmentClosingTest&, Script& script) {
                reopen(script, 1).send("AttachmentUpdate").expectPrefix("REQLAT").send(bulkTransfer(serverList(2), "LST"));
            },
            [](AttachmentClosingTest& t, AttachFORM& form) {
                EXPECT_TRUE(t.server.waitFinished()) << t.server.failure().toStdString();
                EXPECT_TRUE(QTest::qWaitFor([&form] { return form.LV1->topLevelItemCount() == 2; }, 5000));
            }};
}

// An update that comes just before the window closes asks for nothing.
ClosingCase updateDue()
{
    return {"AnUpdateDue",
            [](AttachmentClosingTest&, Script& script) { script.send("AttachmentUpdate"); },
            [](AttachmentClosingTest& t, AttachFORM& form) {
                QPointer<AttachFORM> window(&form);
                t.closeWhen([window] { return window && window->UpdateTIM.enabled(); });
                EXPECT_TRUE(QTest::qWaitFor([&t] { return !t.attachments().attachForm(); }, 5000));
                QTest::qWait(300);
            },
            [](AttachmentClosingTest& t) { EXPECT_EQ(t.sentSinceClose(), QByteArray()); },
            updating().serveAgain, updating().again};
}

TEST_P(AttachmentClosingTest, ClosingTheWindowEndsItsWorkAndTheNextTryWorks)
{
    const ClosingCase& c = GetParam();
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    c.serve(*this, script);
    c.serveAgain(*this, script);
    joinAt(3);
    station->views.EnableCTLS();
    AttachFORM* form = openWindow();
    ASSERT_TRUE(form);

    c.act(*this, *form);

    // The window went, and the action with it; nothing asked the user.
    ASSERT_GE(closedAt, 0) << "the window was never closed";
    EXPECT_FALSE(attachments().attachForm());
    EXPECT_FALSE(station->features.state.AttachFormOpen);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !attachments().adding(); }, 5000));
    c.check(*this);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString();
    EXPECT_EQ(boxes.beeps, 0);

    // The same again, in a window opened anew.
    form = openWindow();
    ASSERT_TRUE(form) << server.failure().toStdString();
    c.again(*this, *form);
    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString();
    EXPECT_EQ(boxes.beeps, 0);
    EXPECT_FALSE(attachments().adding());
}

INSTANTIATE_TEST_SUITE_P(WhileItWaitsOn, AttachmentClosingTest,
                         ::testing::Values(describing(), addsListRequest(), uploading(), fetching(false),
                                           fetching(true), updating(), updateDue()),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) { return info.param.name; });

} // namespace
