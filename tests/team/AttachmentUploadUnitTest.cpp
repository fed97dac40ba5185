// An attachment's framed upload is one unit on the wire, from its
// announcement to its end keyword's acknowledgement: what the station sends
// meanwhile follows it, and what the server sends meanwhile is handled after
// it, in order.
#include "AttachmentFixture.h"

#include "notations/AddNote.h"
#include "records/RecordsLock.h"
#include "views/BulkContents.h"
#include "views/RichTextBox.h"

#include <QFile>
#include <QLabel>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray listWith(const QByteArray& name)
{
    return serverList(0).replace(" 0 ", " 1 ") + "Call\r\nBinary File\r\n" + name + "\r\n11.72 KB\r\n";
}

class AttachmentUploadUnit : public AttachmentFixture {
protected:
    const QByteArray data = binary(12000);
    AttachFORM* form = nullptr;

    QByteArray received() const { return server.connection(0).received; }

    // The window's list, the add's list with its entry put up and read back,
    // the CRC, up to the announcement of the file, which the caller answers.
    Script& serveUpToTheAnnouncement(Script& script) const
    {
        script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
        script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
        listedBeforeTheBody(script, listWith("ATCH-1-C1.bin"));
        script.expect("CRCVAL" + crcTextOf(data)).send("GiddyUp");
        return script.expect("RECIVEATTATCH-1-C1.bin,");
    }

    // Runs `act` once, when the server has read `word` (before it answers).
    void whenServerReads(const QByteArray& word, std::function<void()> act)
    {
        server.received = [this, word, act = std::move(act), done = false](int) mutable {
            if (!done && received().contains(word)) {
                done = true;
                act();
            }
        };
    }
};

// The server takes its time over the announcement; meanwhile the user sends a
// notation and a timer of the records lock asks who edits. Both wait behind
// the upload: the server reads the announcement, the body and the end
// keyword and nothing else between them, then the two messages in order.
TEST_F(AttachmentUploadUnit, NothingElseGoesOutFromTheAnnouncementToTheEnd)
{
    Script& script = server.script();
    serveUpToTheAnnouncement(script).pause(400).send("Msg_Rec");
    attachmentBodyExchange(script, data).send("AttachmentSaved");
    script.expect("NEWAREEDITING");
    script.expectPrefix("QA");
    // The list goes up as the server holds it then.
    script.expectPrefix("REQLAT").send(bulkTransfer(serverList(0), "LST"));
    listPutUp(script, listWith("ATCH-1-C1.bin"));
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));
    AddNote* note = typeNote(u"Door opened"_s);
    ASSERT_TRUE(note);
    bool noteAccepted = false;
    whenServerReads("RECIVEATT", [&] {
        Q_EMIT station->records.lock.CheckEditStatusTIM.fired();
        note->Command3->click();
        noteAccepted = note->RTB2->textLength() == 0 || !note->isVisible();
    });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(noteAccepted) << "the note is the user's no more: it is on its way";
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.bin"_s)), data);
    EXPECT_FALSE(attachments().adding());
}

// A message the server sends while the body is on the wire, and how the
// station shows that it acted on it.
struct DuringBody {
    const char* name;
    QByteArray message;
    std::function<bool(Station&, const QByteArray& sent)> acted;
};

QByteArray liveEntry(const QByteArray& text)
{
    return "LGUP{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par " + text + "}";
}

class MessageDuringTheBody : public AttachmentUploadUnit, public ::testing::WithParamInterface<DuringBody> {};

// Nothing the server says during an upload is lost, and none of it acts
// before the upload's end: the station reads it once the end keyword is
// acknowledged.
TEST_P(MessageDuringTheBody, ActsAfterTheUpload)
{
    const DuringBody& row = GetParam();
    Script& script = server.script();
    serveUpToTheAnnouncement(script).send("Msg_Rec");
    attachmentBodyExchange(script, data, {row.message}).send("AttachmentSaved");
    // The list goes up as the server holds it then.
    script.awaitMatch(u"^REQLAT"_s, 10000).send(bulkTransfer(serverList(0), "LST"));
    script.awaitMatch(u"ELST$"_s, 10000);
    script.awaitMatch(u"^REQLAT"_s, 10000).send(bulkTransfer(listWith("ATCH-1-C1.bin"), "LST"));
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));
    bool actedDuringUpload = true;
    whenServerReads("ENDATT", [&] { actedDuringUpload = row.acted(*station, received()); });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_FALSE(actedDuringUpload);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.acted(*station, received()); }, 10000));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.bin"_s)), data);
}

// What the station sent after the upload's end keyword.
QByteArray afterTheUpload(const QByteArray& sent)
{
    const qsizetype end = sent.indexOf("ENDATT");
    return end < 0 ? QByteArray() : sent.mid(end);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageDuringTheBody,
    ::testing::Values(
        DuringBody{"LiveEntry", liveEntry("Shots fired"),
                   [](Station& s, const QByteArray&) {
                       return s.views.centre.RTB1->text().contains(u"Shots fired"_s);
                   }},
        DuringBody{"IntelNotice", "NewIUF@Map.pdf",
                   [](Station&, const QByteArray& sent) {
                       return afterTheUpload(sent).contains("GETINUPFILE@Map.pdf@");
                   }},
        DuringBody{"AnotherStationEdits", "IsEditingBob",
                   [](Station& s, const QByteArray&) {
                       return s.views.centre.Label6->text() == u"Record File being edited by Bob"_s
                              && !s.views.centre.Command16->isEnabled() && !s.views.centre.Command17->isEnabled();
                   }},
        DuringBody{"RecordsChanged", "RHBU",
                   [](Station&, const QByteArray& sent) {
                       return afterTheUpload(sent).contains("REQREC");
                   }},
        DuringBody{"Transfer", bulkTransfer("Dana 10.0.0.7\r\n", "SCN"),
                   [](Station& s, const QByteArray&) {
                       return s.bulkContents.flags.StationListIn;
                   }}),
    [](const ::testing::TestParamInfo<DuringBody>& info) { return std::string(info.param.name); });

// A transfer whose writes arrive during the body, one of them starting with
// an acknowledgement's word (a log line cut there by the network): its
// header waits with the rest, but the bytes behind it are the transfer's
// from the moment they arrive. The upload goes on, and the file is stored
// whole after it.
TEST_F(AttachmentUploadUnit, ATransferDuringTheBodyIsFramedAsItArrives)
{
    const QByteArray list = "Dana 10.0.0.7 at the gate\r\nTIMEOUT called by Team 2\r\n";
    Script& script = server.script();
    serveUpToTheAnnouncement(script).send("Msg_Rec");
    attachmentBodyExchange(script, data, splitAt(bulkTransfer(list, "SCN"), {12 + 27})).send("AttachmentSaved");
    script.awaitMatch(u"^REQLAT"_s, 10000).send(bulkTransfer(serverList(0), "LST"));
    script.awaitMatch(u"ELST$"_s, 10000);
    script.awaitMatch(u"^REQLAT"_s, 10000).send(bulkTransfer(listWith("ATCH-1-C1.bin"), "LST"));
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));
    QFile::remove(workFile(u"SLIST.lst"_s));

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.bin"_s)), data);
    EXPECT_TRUE(QTest::qWaitFor([&] { return station->bulkContents.flags.StationListIn; }, 10000));
    EXPECT_EQ(readFile(workFile(u"SLIST.lst"_s)), list);
}

// Several messages during one body are handled after it in the order the
// server sent them.
TEST_F(AttachmentUploadUnit, MessagesDuringTheBodyKeepTheirOrder)
{
    Script& script = server.script();
    serveUpToTheAnnouncement(script).send("Msg_Rec");
    attachmentBodyExchange(script, data,
                           {liveEntry("first"), "NewIUF@A.pdf", liveEntry("second"), "NewIUF@B.pdf", liveEntry("third")})
        .send("AttachmentSaved");
    // The list goes up as the server holds it then.
    script.awaitMatch(u"^REQLAT"_s, 10000).send(bulkTransfer(serverList(0), "LST"));
    script.awaitMatch(u"ELST$"_s, 10000);
    script.awaitMatch(u"^REQLAT"_s, 10000).send(bulkTransfer(listWith("ATCH-1-C1.bin"), "LST"));
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(15000)) << server.failure().toStdString();
    RichTextBox* log = station->views.centre.RTB1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->text().contains(u"third"_s); }, 10000));
    const QString shown = log->text();
    EXPECT_LT(shown.indexOf(u"first"_s), shown.indexOf(u"second"_s));
    EXPECT_LT(shown.indexOf(u"second"_s), shown.indexOf(u"third"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return afterTheUpload(received()).contains("GETINUPFILE@B.pdf@"); }, 10000));
    const QByteArray after = afterTheUpload(received());
    EXPECT_LT(after.indexOf("GETINUPFILE@A.pdf@"), after.indexOf("GETINUPFILE@B.pdf@"));
    EXPECT_GT(after.indexOf("GETINUPFILE@A.pdf@"), 0);
}

} // namespace
