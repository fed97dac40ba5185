// What the user asks for while an upload holds the link goes out behind it,
// and is answered and stored as if asked then: through the composed station,
// with the server slow to answer an attachment's announcement while the
// request is made.
#include "TeamFixture.h"

#include "notations/AddNote.h"
#include "shell/AboutBox.h"

#include <QElapsedTimer>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kFirst = binary(3000, 5);
const QByteArray kSecond = binary(2000, 9);

// The server's list with two files, and with the add's entry behind them.
QByteArray listWith(const QByteArray& added = {})
{
    QByteArray list = serverList(2);
    if (!added.isEmpty())
        list = listPlus(list, "Call", "Binary File", added, 12000);
    return list;
}

class RequestsDuringUpload : public TeamFixture {
public:
    // What the rows below use.
    using TeamFixture::opener;
    using TeamFixture::readFile;
    using TeamFixture::roster;
    using TeamFixture::station;
    using TeamFixture::workFile;
    AttachFORM* form = nullptr;

    void select(const QString& name)
    {
        for (int i = 0; i < form->LV1->topLevelItemCount(); ++i)
            if (form->LV1->topLevelItem(i)->text(0) == name)
                form->LV1->setCurrentItem(form->LV1->topLevelItem(i));
    }

protected:
    const QByteArray data = binary(12000);

    QByteArray received() const { return server.connection(0).received; }
    ProtocolState& protocolState() { return station->protocol.state; }

    // Runs `act` once, when the server has read `word` (before it answers).
    void whenServerReads(const QByteArray& word, std::function<void()> act)
    {
        server.received = [this, word, act = std::move(act), done = false](int) mutable {
            if (!done && received().contains(word)) {
                done = true;
                // From the event loop, as a user's click or a timer comes.
                QTimer::singleShot(0, client, act);
            }
        };
    }

    // The window open on the server's list, and the add of a third file up
    // to its announcement, which the server answers only after a while.
    Script& serveTheAddUpToItsAnnouncement()
    {
        Script& script = server.script();
        script.expectPrefix("REQLAT").send(bulkTransfer(listWith(), "LST"));
        script.expectPrefix("REQLAT").send(bulkTransfer(listWith(), "LST"));
        listedBeforeTheBody(script, listWith("ATCH-3-C1.bin"));
        script.expect("CRCVAL" + crcTextOf(data)).send("GiddyUp");
        return script.expect("RECIVEATTATCH-3-C1.bin,").pause(800).send("Msg_Rec");
    }

    // The add's list going up after its confirmation.
    void serveTheAddsEnd(Script& script)
    {
        script.expectPrefix("REQLAT", 10000).send(bulkTransfer(listWith("ATCH-3-C1.bin"), "LST"));
        listPutUp(script, listWith("ATCH-3-C1.bin"));
    }
};

// One request the user makes while the add's file holds the link: what the
// server reads of it after the upload (and answers), and what the station
// then shows.
struct DuringUpload {
    const char* name;
    std::function<void(RequestsDuringUpload&)> ask;
    std::function<void(Script&)> answer;
    std::function<bool(RequestsDuringUpload&)> done;
};

class RequestDuringUpload : public RequestsDuringUpload, public ::testing::WithParamInterface<DuringUpload> {};

// Nothing of the request goes inside the upload, no box says it failed, and
// it is answered after the upload: a file under its own name.
TEST_P(RequestDuringUpload, GoesOutAfterTheUploadAndIsAnsweredThen)
{
    const DuringUpload& row = GetParam();
    Script& script = serveTheAddUpToItsAnnouncement();
    attachmentBodyExchange(script, data).pause(300).send("AttachmentSaved");
    row.answer(script);
    serveTheAddsEnd(script);
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));
    whenServerReads("RECIVEATT", [&] { row.ask(*this); });

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(20000)) << server.failure().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.done(*this); }, 10000));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString() << ": "
                                     << boxes.shown.front().text.toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-3-C1.bin"_s)), data);
    // The request went out after the upload's end, not inside it.
    const QByteArray sent = received();
    const qsizetype end = sent.indexOf("ENDATT");
    for (const QByteArray word : {"REQATT", "REQTEAMLST"})
        if (const qsizetype at = sent.indexOf(word); at >= 0)
            EXPECT_GT(at, end) << word.toStdString();
}

// The user examines one file during the upload and another after it: each
// is stored under its own name, and each opens with its own bytes.
TEST_F(RequestsDuringUpload, EachFileAskedForIsStoredUnderItsOwnName)
{
    Script& script = serveTheAddUpToItsAnnouncement();
    attachmentBodyExchange(script, data).pause(300).send("AttachmentSaved");
    script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-1-C1\\.pdf"_s, 10000).send(bulkTransfer(kFirst, "ATH"));
    serveTheAddsEnd(script);
    script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-2-C1\\.pdf"_s, 10000).send(bulkTransfer(kSecond, "ATH"));
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));
    whenServerReads("RECIVEATT", [&] {
        select(u"ATCH-1-C1.pdf"_s);
        form->ExamineButton->click();
    });

    form->AddAttach->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attachments().adding() && opener.opened.size() == 1; }, 20000));
    select(u"ATCH-2-C1.pdf"_s);
    form->ExamineButton->click();

    EXPECT_TRUE(server.waitFinished(20000)) << server.failure().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString() << ": "
                                     << boxes.shown.front().text.toStdString();
    EXPECT_EQ(readFile(workFile(u"ATCH-1-C1.pdf"_s)), kFirst);
    EXPECT_EQ(readFile(workFile(u"ATCH-2-C1.pdf"_s)), kSecond);
    EXPECT_EQ(opener.opened, (std::vector<QString>{workFile(u"ATCH-1-C1.pdf"_s), workFile(u"ATCH-2-C1.pdf"_s)}));
}

// Two intel files the server announces as the add begins are asked for at
// once and answered while the body goes up, each block answered late within
// its step, so that the body lasts longer than a request may go unanswered:
// the answers wait for the upload's end, and each file is stored under its
// own name with its own bytes.
TEST_F(RequestsDuringUpload, FilesAnsweredDuringALongUploadKeepTheirOwnNames)
{
    const QByteArray alpha = binary(1500, 11);
    const QByteArray bravo = binary(1700, 13);
    constexpr int kLateMs = 700;
    // Well below the body's three late answers, well above the rest of the
    // exchange.
    protocolState().intelFiles.setLimit(std::chrono::milliseconds(1000));
    Script& script = server.script();
    script.expectPrefix("REQLAT").send(bulkTransfer(listWith(), "LST"));
    script.expectPrefix("REQLAT").send(bulkTransfer(listWith(), "LST"));
    listedBeforeTheBody(script, listWith("ATCH-3-C1.bin"));
    script.expect("CRCVAL" + crcTextOf(data)).send("NewIUF@Alpha plan.bin").send("NewIUF@Bravo plan.bin");
    script.expectMatch(u"GETINUPFILE@Alpha plan\\.bin@[0-9A-F]{3}"_s);
    script.expectMatch(u"GETINUPFILE@Bravo plan\\.bin@[0-9A-F]{3}"_s).send("GiddyUp");
    script.expect("RECIVEATTATCH-3-C1.bin,").send("Msg_Rec");
    attachmentBodyExchange(script, data, {bulkTransfer(alpha, "IUP"), bulkTransfer(bravo, "IUP")}, kLateMs);
    script.expectMatch(u"GETINUPLOG@[0-9A-F]{3}"_s, 10000).expectMatch(u"GETINUPLOG@[0-9A-F]{3}"_s);
    script.pause(300).send("AttachmentSaved");
    serveTheAddsEnd(script);
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(30000)) << server.failure().toStdString();
    const QString intel = client->shell.IntelUploadPath + u'/';
    EXPECT_EQ(readFile(intel + u"Alpha plan.bin"_s), alpha);
    EXPECT_EQ(readFile(intel + u"Bravo plan.bin"_s), bravo);
    EXPECT_EQ(readFile(workFile(u"ATCH-3-C1.bin"_s)), data);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString() << ": "
                                     << boxes.shown.front().text.toStdString();
}

// A window the user opens during the body and leaves open runs its own
// event loop on top of the add's: the blocks go on under it, each as soon as
// the one before is answered, to the end keyword.
TEST_F(RequestsDuringUpload, AWindowLeftOpenDuringTheBodyDoesNotHoldTheUpload)
{
    Script& script = serveTheAddUpToItsAnnouncement();
    attachmentBodyExchange(script, data).pause(300).send("AttachmentSaved");
    serveTheAddsEnd(script);
    ASSERT_NO_FATAL_FAILURE(openAndAdd(form, data));
    whenServerReads("4096QB", [&] { client->Main().menus.mnuAbout->trigger(); });
    // Once the window is up, the user leaves it open until the whole body
    // has gone (or far longer than the body takes), and then closes it.
    bool bodyGoneUnderTheWindow = false;
    QElapsedTimer open;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        AboutBox* about = client->frmAbout();
        if (!about || !about->isVisible())
            return;
        if (!open.isValid())
            open.start();
        bodyGoneUnderTheWindow = received().contains("ENDATT");
        if (bodyGoneUnderTheWindow || open.elapsed() > 15000) {
            user.stop();
            about->close();
        }
    });
    user.start();

    form->AddAttach->click();

    EXPECT_TRUE(server.waitFinished(30000)) << server.failure().toStdString();
    EXPECT_TRUE(open.isValid()) << "the window came up during the body";
    EXPECT_TRUE(bodyGoneUnderTheWindow);
    EXPECT_EQ(readFile(workFile(u"ATCH-3-C1.bin"_s)), data);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().title.toStdString() << ": "
                                     << boxes.shown.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestDuringUpload,
    ::testing::Values(
        // "Examine" in the window asks for the first file; once it is stored
        // the user examines the second, which is stored under its own name.
        DuringUpload{"ExamineInTheWindow",
                     [](RequestsDuringUpload& t) {
                         t.select(u"ATCH-1-C1.pdf"_s);
                         t.form->ExamineButton->click();
                     },
                     [](Script& script) {
                         script.expectMatch(u"REQATT[0-9A-F]{3}ATCH-1-C1\\.pdf"_s, 10000)
                             .send(bulkTransfer(kFirst, "ATH"));
                     },
                     [](RequestsDuringUpload& t) {
                         return t.readFile(t.workFile(u"ATCH-1-C1.pdf"_s)) == kFirst && t.opener.opened.size() == 1;
                     }},
        // The Attachments menu asks for the list again.
        DuringUpload{"AttachmentsMenu",
                     [](RequestsDuringUpload& t) {
                         t.station->client.Main().menus.mnuAttach->trigger();
                     },
                     [](Script& script) {
                         script.expectPrefix("REQLAT", 10000).send(bulkTransfer(listWith("ATCH-3-C1.bin"), "LST"));
                     },
                     [](RequestsDuringUpload& t) {
                         return t.form->LV1->topLevelItemCount() == 3;
                     }}),
    [](const ::testing::TestParamInfo<DuringUpload>& info) { return std::string(info.param.name); });

} // namespace
