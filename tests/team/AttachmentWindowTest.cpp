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

} // namespace
