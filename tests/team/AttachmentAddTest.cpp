#include "AttachmentFixture.h"

#include "notations/AddNote.h"
#include "views/RichTextBox.h"

#include <QMimeData>
#include <QThread>
#include <QUrl>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

class AttachmentAddTest : public AttachmentFixture {
protected:
    // The window opened from the menu; the whole script, starting with the
    // menu's list request, is written before the station joins.
    AttachFORM* openAt(int level)
    {
        joinAt(level);
        station->views.EnableCTLS();
        return openWindow();
    }

    // A first add of `data` on an empty list, up to the server's reading of
    // its first block.
    static Script& serveUpToTheFirstBlock(Script& script, const QByteArray& data)
    {
        script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
        script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
        listedBeforeTheBody(script, listPlus(serverList(0), "Call", "Binary File", "ATCH-1-C1.bin", data.size()));
        script.expect("CRCVAL" + crcTextOf(data)).send("GiddyUp");
        script.expect("RECIVEATTATCH-1-C1.bin,").send("Msg_Rec");
        script.expect("4096QB").send("Msg_Rec");
        return script.expectJoined(data.mid(0, 4096));
    }
};

TEST_F(AttachmentAddTest, AFileChosenInTheDialogIsCopiedUploadedAndListedEverywhere)
{
    const QByteArray data = binary(12345);
    // Another station added one meanwhile: the new file is number 2.
    const QByteArray serverNow = serverList(1);
    const QByteArray newList = serverNow.sliced(0).replace(" 1 ", " 2 ") +
                               "Map  east side\r\nAcrobat DOC\r\nATCH-2-C1.pdf\r\n12.06 KB\r\n";
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverNow, "LST"));
    listedBeforeTheBody(script, newList);
    attachmentUploadExchange(script, data, "ATCH-2-C1.pdf").send("AttachmentSaved");
    // The list goes up as the server holds it now, with the new entry.
    script.expectPrefix("REQLAT").send(bulkTransfer(serverNow, "LST"));
    listPutUp(script, newList);
    // The server tells every station; this one skips the notice of its own add once.
    script.send("AttachmentUpdate").pause(300);
    script.send("AttachmentUpdate");
    script.expectPrefix("REQLAT").send(bulkTransfer(newList, "LST"));
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    const QString source = userFile(u"plan.pdf"_s, data);
    dialogs.answers = {source};
    // A comma, a leading double quote and a line break, typed or pasted.
    describeAs(u"\"Map, east\nside"_s);

    form->AddAttach->click();

    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].title, u"Open Attachment File"_s);
    EXPECT_EQ(dialogs.openRequests[0].directory, client->shell.IntelUploadPath);
    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-2-C1.pdf"_s)), data);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(workFile(u"ATCH.lst"_s)) == newList; }, 10000));
    ASSERT_EQ(form->LV1->topLevelItemCount(), 2);
    EXPECT_EQ(form->LV1->topLevelItem(1)->text(1), u"Map  east side"_s);
    EXPECT_FALSE(attachments().uploadBox());
    EXPECT_FALSE(attachments().adding());
}

TEST_F(AttachmentAddTest, ACorruptArrivalIsReportedAndLeavesNothingToStandInForTheNumber)
{
    const QByteArray data = binary(5000);
    // Another station then adds its own file under the number the failed add had.
    const QByteArray theirs = binary(700, 11);
    QByteArray theirList = serverList(1).replace(" 1 ", " 2 ");
    theirList += "Theirs\r\nBIN\r\nATCH-2-C1.bin\r\n700 Bytes\r\n";
    Script& script = server.script();
    const QByteArray withEntry = listPlus(serverList(1), "Recording", "Binary File", "ATCH-2-C1.bin", data.size());
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    listedBeforeTheBody(script, withEntry);
    attachmentUploadExchange(script, data, "ATCH-2-C1.bin").send("BADCRC0A 0B 0C 0D");
    script.expect("ENDKIL");
    // The entry that held the number comes off the server's list again.
    script.expectPrefix("REQLAT").send(bulkTransfer(withEntry, "LST"));
    listPutUp(script, serverList(1));
    // The first notice is this station's own add's, skipped once.
    script.send("AttachmentUpdate").pause(300).send("AttachmentUpdate");
    script.expectPrefix("REQLAT").send(bulkTransfer(theirList, "LST"));
    script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-2-C1\\.bin"_s).send(bulkTransfer(theirs, "ATH"));
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    // One add at a time: a second drop while the first is being described
    // only beeps.
    const QString second = userFile(u"second.bin"_s, "2");
    whenShown<AttachDESC>([this] { return attachments().descriptionDialog(); },
                          [this, second](AttachDESC&) { attachments().GotADrop(second); });
    describeAs(u"Recording"_s);
    // The drop of several files takes the first.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(userFile(u"call.bin"_s, data)),
                     QUrl::fromLocalFile(userFile(u"other.bin"_s, "x"))});
    EXPECT_TRUE(form->takeDrop(&dropped));

    EXPECT_TRUE(QTest::qWaitFor([&] { return form->LV1->topLevelItemCount() == 2; }, 15000));
    ASSERT_EQ(boxTitles(), (std::vector<QString>{u"ERROR"_s}));
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(boxes.shown[0].text, u"VORN Tessivane Reporting that the Data arrived Corrupt.            "_s);
    EXPECT_FALSE(attachments().adding());
    // The failed copy is gone with its list entry ...
    EXPECT_FALSE(QFile::exists(workFile(u"ATCH-2-C1.bin"_s)));

    // ... so opening the other station's attachment fetches the real file.
    form->LV1->setCurrentItem(form->LV1->topLevelItem(1));
    form->ExamineButton->click();
    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-2-C1.bin"_s)), theirs);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], workFile(u"ATCH-2-C1.bin"_s));
}

// The confirmed attachment's list goes up even while another file holds the
// link: the server must not keep the file without its entry.
TEST_F(AttachmentAddTest, TheListUploadWaitsBehindAnotherUpload)
{
    const QByteArray data = binary(3000);
    const QByteArray roster = binary(6000, 5);
    const QString rosterPath = userFile(u"MemberData.dat"_s, roster);
    QByteArray newList = serverList(0).replace(" 0 ", " 1 ");
    newList += "Map\r\nAcrobat DOC\r\nATCH-1-C1.pdf\r\n2.93 KB\r\n";
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    listedBeforeTheBody(script, newList);
    attachmentUploadExchange(script, data, "ATCH-1-C1.pdf").send("AttachmentSaved");
    script.expectJoined(SimpleUpload::SdatHeader(roster.size()) + roster + "EUML", 5000);
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    listPutUp(script, newList);
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    dialogs.answers = {userFile(u"plan.pdf"_s, data)};
    describeAs(u"Map"_s);
    // Once the confirmation has armed the list upload, another upload starts
    // and is held up (a busy machine) past the moment the list is due.
    bool heldUp = false;
    UploadResult other = UploadResult::NoPath;
    const QMetaObject::Connection stall = QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, [&] {
        if (!heldUp && station->protocol.upload.busy()) {
            heldUp = true;
            QThread::msleep(300);
        }
    });
    whenShown<ATTSaveForm>([this]() -> ATTSaveForm* { return attachments().ATUDTIM.enabled() ? attachments().uploadBox() : nullptr; },
                           [&](ATTSaveForm&) { other = station->protocol.upload.SendFile(rosterPath, "UML"); });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    QObject::disconnect(stall);
    EXPECT_TRUE(heldUp);
    EXPECT_EQ(other, UploadResult::Sent);
    EXPECT_EQ(boxes.beeps, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(attachments().adding());
    EXPECT_FALSE(attachments().uploadBox());
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.pdf"_s)), data);
}

// A note the user sends while the attachment list goes up waits behind the
// list's end marker: the server reads the whole list, then the note.
TEST_F(AttachmentAddTest, ANoteSentDuringTheListUploadFollowsIt)
{
    const QByteArray data = binary(3000);
    QByteArray newList = serverList(0).replace(" 0 ", " 1 ");
    newList += "Map\r\nAcrobat DOC\r\nATCH-1-C1.pdf\r\n2.93 KB\r\n";
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    listedBeforeTheBody(script, newList);
    attachmentUploadExchange(script, data, "ATCH-1-C1.pdf").send("AttachmentSaved");
    script.expectPrefix("REQLAT").send(bulkTransfer(newList, "LST"));
    script.expectJoined(SimpleUpload::SdatHeader(newList.size()) + newList + "ELST", 5000);
    script.expectPrefix("QA");
    // The note went out as the list's upload ended, ahead of the list's read back.
    script.expectPrefix("REQLAT").send(bulkTransfer(newList, "LST"));
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    AddNote* note = typeNote(u"Door opened"_s);
    ASSERT_TRUE(note);
    dialogs.answers = {userFile(u"plan.pdf"_s, data)};
    describeAs(u"Map"_s);
    // The user sends the note while the list is going up.
    bool sentDuringUpload = false;
    const QMetaObject::Connection watch = QObject::connect(&client->WS1, &QTcpSocket::bytesWritten, [&] {
        // The list's upload after the attachment's.
        if (!sentDuringUpload && station->protocol.upload.busy() && !station->protocol.sender.uploadUnderWay() &&
            server.connection(0).received.contains("ENDATT")) {
            sentDuringUpload = true;
            QTimer::singleShot(0, note, [note] { note->Command3->click(); });
        }
    });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    QObject::disconnect(watch);
    EXPECT_TRUE(sentDuringUpload);
    EXPECT_TRUE(boxes.shown.empty());
    const QByteArray& received = server.connection(0).received;
    const qsizetype listEnd = received.lastIndexOf("ELST");
    EXPECT_TRUE(received.mid(listEnd).contains("Door opened")) << printable(received.mid(listEnd)).toStdString();
}

// Another station's list went up between this add's read of the list and its
// read back, built on a read without this add's entry: that add may have
// taken the same number, so this one moves to a number of its own before
// its body goes.
struct RacedListCase {
    const char* name;
    // The server's list when this add reads it back.
    QByteArray readBack;
    // The list this add then puts up.
    QByteArray moved;
};

class RacedList : public AttachmentAddTest, public ::testing::WithParamInterface<RacedListCase> {};

const QByteArray kTheirs = "Theirs\r\nAcrobat DOC\r\nATCH-1-C1.pdf\r\n1.5 KB\r\n";
const qsizetype kRacedSize = 3000;

TEST_P(RacedList, TheAddMovesToAFreeNumberBeforeItsBody)
{
    const RacedListCase& c = GetParam();
    const QByteArray data = binary(kRacedSize);
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    const QByteArray first = listPlus(serverList(0), "Map", "Acrobat DOC", "ATCH-1-C1.pdf", kRacedSize);
    script.expectJoined(SimpleUpload::SdatHeader(first.size()) + first + "ELST", 5000);
    // Both lists are announced before the answer to the read back.
    script.send("AttachmentUpdate").send("AttachmentUpdate");
    script.expectPrefix("REQLAT").send(bulkTransfer(c.readBack, "LST"));
    listedBeforeTheBody(script, c.moved);
    attachmentUploadExchange(script, data, "ATCH-2-C1.pdf").send("AttachmentSaved");
    script.expectPrefix("REQLAT").send(bulkTransfer(c.moved, "LST"));
    listPutUp(script, c.moved);
    // Two notices came during the add: the window fetches the list once it has ended.
    script.expectPrefix("REQLAT").send(bulkTransfer(c.moved, "LST"));
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    dialogs.answers = {userFile(u"plan.pdf"_s, data)};
    describeAs(u"Map"_s);

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_FALSE(attachments().adding());
    EXPECT_EQ(readFile(workFile(u"ATCH-2-C1.pdf"_s)), data);
    EXPECT_FALSE(QFile::exists(workFile(u"ATCH-1-C1.pdf"_s)));
}

const QByteArray kOwnAt1 = listPlus(serverList(0), "Map", "Acrobat DOC", "ATCH-1-C1.pdf", kRacedSize);
const QByteArray kTheirsAt1 = " 1 \r\n" + kTheirs;

INSTANTIATE_TEST_SUITE_P(
    AddRaced, RacedList,
    ::testing::Values(
        // Theirs replaced this add's list: their entry holds number 1.
        RacedListCase{"TheirListStoredLast", kTheirsAt1,
                      listPlus(kTheirsAt1, "Map", "Acrobat DOC", "ATCH-2-C1.pdf", kRacedSize)},
        // This add's list replaced theirs: their add may still hold number 1,
        // and lists its entry again once its file is stored.
        RacedListCase{"ThisListStoredLast", kOwnAt1,
                      listPlus(serverList(0), "Map", "Acrobat DOC", "ATCH-2-C1.pdf", kRacedSize)}),
    [](const ::testing::TestParamInfo<RacedListCase>& info) { return info.param.name; });

// "Cancel" before the body has started: the add ends without a box, and the
// entry that held its number comes off the server's list again.
TEST_F(AttachmentAddTest, CancelBeforeTheBodyTakesTheEntryBackOff)
{
    const QByteArray data = binary(3000);
    const QByteArray withEntry = listPlus(serverList(1), "Map", "Acrobat DOC", "ATCH-2-C1.pdf", data.size());
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(1), "LST"));
    script.expectJoined(SimpleUpload::SdatHeader(withEntry.size()) + withEntry + "ELST", 5000);
    script.expectPrefix("REQLAT").pause(400).send(bulkTransfer(withEntry, "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(withEntry, "LST"));
    listPutUp(script, serverList(1));
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    dialogs.answers = {userFile(u"plan.pdf"_s, data)};
    describeAs(u"Map"_s);
    whenShown<ATTSaveForm>([this] { return attachments().uploadBox(); },
                           [](ATTSaveForm& box) { QTimer::singleShot(100, &box, [&box] { box.Cancel->click(); }); });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_FALSE(attachments().adding());
    EXPECT_FALSE(attachments().uploadBox());
    EXPECT_FALSE(server.connection(0).received.contains("CRCVAL"));
    EXPECT_FALSE(QFile::exists(workFile(u"ATCH-2-C1.pdf"_s)));
    EXPECT_EQ(form->LV1->topLevelItemCount(), 1);
}

TEST_F(AttachmentAddTest, ALinkLostDuringTheUploadEndsTheAdd)
{
    const QByteArray data = binary(20000);
    serveUpToTheFirstBlock(server.script(), data).close();
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    describeAs(u"Call"_s);
    dialogs.answers = {userFile(u"call.bin"_s, data)};
    whenShown<ATTSaveForm>([this] { return attachments().uploadBox(); },
                           [](ATTSaveForm& box) { QTimer::singleShot(30, &box, [&box] { saveShot(&box, u"ATTSaveForm"_s); }); });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(attachments().adding());
    EXPECT_FALSE(station->protocol.state.BigXfer);
    const std::vector<QString> titles = boxTitles();
    ASSERT_GE(titles.size(), 2u) << boxes.shown[0].title.toStdString() << ": " << boxes.shown[0].text.toStdString();
    EXPECT_EQ(titles[0], u"Failed"_s);
    EXPECT_EQ(titles[1], u"ERROR"_s);
    EXPECT_EQ(boxes.shown[1].text, u"Failed to send Attachment File to VORN Tessivane II Server!  "_s);
}

// A block the server answers later than its step: the add gives up while the
// server may still be reading the block, so whatever the station wrote next
// would be taken as the file's bytes. The link ends instead: nothing of the
// station's follows the block, and the user is told.
TEST_F(AttachmentAddTest, ABlockAnsweredAfterItsStepEndsTheLink)
{
    const QByteArray data = binary(20000);
    serveUpToTheFirstBlock(server.script(), data);
    AttachFORM* form = openAt(3);
    ASSERT_TRUE(form);
    describeAs(u"Call"_s);
    dialogs.answers = {userFile(u"call.bin"_s, data)};

    form->AddAttach->click();

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attachments().adding(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.connection(0).open; }, 10000));
    const QByteArray received = server.connection(0).received;
    EXPECT_TRUE(received.endsWith(data.mid(0, 4096))) << "nothing after the block: "
                                                      << printable(received.right(40)).toStdString();
    EXPECT_FALSE(station->protocol.state.BigXfer);
    EXPECT_FALSE(boxes.shown.empty());
}

TEST_F(AttachmentAddTest, SizeLimitAndACancelledDescriptionSendNothing)
{
    server.script().expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    openAt(3);
    const qsizetype sent = server.connection(0).received.size();

    struct Case {
        qint64 size;
        bool describes;
    };
    for (const Case c : {Case{310'000'001, false}, Case{310'000'000, true}}) {
        SCOPED_TRACE(c.size);
        boxes.shown.clear();
        const QString path = userFile(u"big.bin"_s, QByteArray());
        ASSERT_TRUE(QFile::resize(path, c.size));
        if (c.describes) {
            // The dialog closed without a text, then the user confirms the cancel.
            whenShown<AttachDESC>([this] { return attachments().descriptionDialog(); },
                                  [](AttachDESC& d) { d.close(); });
            boxes.answers = {BoxAnswer::Yes};
        }
        attachments().AddAttachmentFile(path);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, c.describes ? u"Cancel Attachment"_s : u"File Too Large"_s);
    }
    QTest::qWait(50);
    EXPECT_EQ(server.connection(0).received.size(), sent);
    EXPECT_EQ(attachments().list.AttachCount, 0);
}

// A description the server's list cannot take as typed is named, and stays
// in its dialog to be changed; the add waits for it, and nothing goes out.
TEST_F(AttachmentAddTest, ADescriptionThatCannotGoIsNamedAndKeptInItsDialog)
{
    server.script().expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    openAt(3);
    const qsizetype sent = server.connection(0).received.size();
    const QString typed = u"Floor plan \u2192 east wing"_s;
    bool kept = false;
    whenShown<AttachDESC>([this] { return attachments().descriptionDialog(); },
                          [&](AttachDESC& d) {
                              d.Text1->setText(typed);
                              d.Done->click();
                              kept = d.isVisible() && d.Text1->text() == typed;
                              // Closed without a text, the user confirms the cancel.
                              d.close();
                          });
    boxes.answers = {BoxAnswer::Ok, BoxAnswer::Yes};
    attachments().AddAttachmentFile(userFile(u"plan.pdf"_s, "%PDF-1.4 plan"));
    EXPECT_TRUE(kept);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, u"Text Not Sent"_s);
    EXPECT_EQ(boxes.shown[0].text, u"The VORN Tessivane Server cannot take these characters as typed: \u2192"
                                   u"\r\nYour text is kept: change or remove them, then send it again."_s);
    EXPECT_EQ(boxes.shown[1].title, u"Cancel Attachment"_s);
    QTest::qWait(50);
    EXPECT_EQ(server.connection(0).received.size(), sent);
    EXPECT_EQ(attachments().list.AttachCount, 0);
}

TEST_F(AttachmentAddTest, AnEmptyFileStopsAtTheCopy)
{
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    openAt(3);
    describeAs(u"Nothing"_s);
    const QString path = userFile(u"empty.txt"_s, QByteArray());

    attachments().AddAttachmentFile(path);

    EXPECT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data Error"_s,
                                         u"Unable to Copy "_s + path + u" to this PC:   \r\nError# 0 - "_s,
                                         BoxIcon::Critical}));
    EXPECT_EQ(attachments().list.AttachCount, 0);
}

TEST(AttachmentCopy, CopiesInBlocksWhateverTheSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingStation station;
    for (const qsizetype size : {qsizetype(1), qsizetype(3999), qsizetype(4000), qsizetype(8001)}) {
        SCOPED_TRACE(size);
        const QByteArray data = binary(size);
        const QString source = dir.filePath(u"in"_s);
        const QString target = dir.filePath(u"out"_s);
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(data);
        in.close();
        qint64 lastValue = -1;
        qint64 lastMaximum = -1;
        EXPECT_TRUE(station->attachments.CopyInBlocks(source, target, [&](qint64 v, qint64 m) {
            lastValue = v;
            lastMaximum = m;
        }));
        EXPECT_EQ(lastValue, lastMaximum);
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), data);
    }
}

} // namespace
