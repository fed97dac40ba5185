#include "protocol/ProtocolFixture.h"

#include "platform/PacedSocketWriter.h"
#include "shell/MainWindow.h"
#include "views/MainViews.h"
#include "views/MessageSending.h"
#include "views/RichTextBox.h"
#include "views/UpdateNotices.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <vector>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// The main window's views with the message senders, against the fake server.
class MessageSendingTest : public ProtocolFixture {
protected:
    std::unique_ptr<MainViews> views;
    std::unique_ptr<MessageSending> messages;
    // Each start of the send animation, with whether it drops the selection.
    std::vector<bool> animations;

    void SetUp() override
    {
        ProtocolFixture::SetUp();
        animations.clear();
        views = std::make_unique<MainViews>(*client, *protocol);
        messages = std::make_unique<MessageSending>(*client, *protocol, *views);
        messages->startSendAnimation = [this](bool deselectAfter) { animations.push_back(deselectAfter); };
        client->Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->Main()));
        logToDesktop();
    }

    void TearDown() override
    {
        messages.reset();
        views.reset();
        ProtocolFixture::TearDown();
    }

    RichTextBox* input() { return views->centre.RTBC2; }
    RichTextBox* adminLog() { return views->centre.RTBC1; }

    void joinAt(FakeServer& server, int level)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        client->shell.IsConnected = true;
        client->shell.AccessLevel = level;
        views->EnableCTLS();
    }

    // What reached the server once the client had time to send: at least
    // `awaited` bytes, however long a loaded machine takes, and whatever
    // else follows in a short while.
    QByteArray receivedAfterAWhile(FakeServer& server, qsizetype awaited = 0)
    {
        const auto received = [&] { return server.connectionCount() ? server.connection(0).received : QByteArray(); };
        (void)QTest::qWaitFor([&] { return received().size() >= awaited; }, 10000);
        QTest::qWait(150);
        return received();
    }

    bool sendLineWritten(const QByteArray& message) { return logRecords().contains(" -:- SEND: [" + message + "]"); }

    void pressEnter() { QTest::keyClick(input(), Qt::Key_Return); }

    // The right button in the ADMIN COMM log opens the popup; `meanwhile`
    // happens while it is open, then its item is chosen.
    void forward(const std::function<void()>& meanwhile = {})
    {
        adminLog()->show();
        QTest::mousePress(adminLog()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        ASSERT_TRUE(messages->mnuPopUp3->isVisible());
        if (meanwhile)
            meanwhile();
        messages->mnuSendToNOC->trigger();
        messages->mnuPopUp3->hide();
    }
};

// Outside NOC mode the text goes to the ADMIN COMM log, in NOC mode to the
// NOC log with the send animation; the keyword is directly followed by the
// text, byte for byte in the code page, and nothing follows it.
TEST_F(MessageSendingTest, SendMessageSendsTheWholeTextAfterItsKeyword)
{
    struct Case {
        const char* name;
        bool nocMode;
        bool byEnter;
        QString text;
        QByteArray wire;
        bool animated;
    };
    const Case cases[] = {
        {"ADMIN COMM by click", false, false, u"Subject asks for caf\u00e9 "_s, "ADCOMMSubject asks for caf\xe9 ", false},
        {"NOC by Enter", true, true, u"TAC in position"_s, "NOCNOTETAC in position", true},
        {"pasted lines go along", false, true, u"first\r\n  second"_s, "ADCOMMfirst\r\n  second", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FakeServer server;
        server.script().expect(c.wire);
        joinAt(server, 2);
        client->shell.NOCMode = c.nocMode;
        input()->setText(c.text);

        if (c.byEnter)
            pressEnter();
        else
            QTest::mouseClick(views->centre.Command10, Qt::LeftButton);

        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        EXPECT_EQ(receivedAfterAWhile(server), c.wire);
        EXPECT_TRUE(input()->text().isEmpty()) << "no line break from Enter either";
        EXPECT_TRUE(input()->hasFocus());
        EXPECT_EQ(animations, c.animated ? std::vector<bool>{false} : std::vector<bool>{});
        if (!c.wire.contains('\r'))
            EXPECT_TRUE(sendLineWritten(c.wire));
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(MessageSendingTest, NothingIsSentBelowViewOnlyOrFromAnEmptyBox)
{
    struct Case {
        const char* name;
        int level;
        QString text;
    };
    const Case cases[] = {
        {"not connected", 0, u"hello"_s},
        {"no access", 1, u"hello"_s},
        {"empty box", 2, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FakeServer server;
        joinAt(server, c.level);
        input()->setText(c.text);
        QTest::mouseClick(views->centre.Command10, Qt::LeftButton);
        pressEnter();
        EXPECT_TRUE(receivedAfterAWhile(server).isEmpty());
        EXPECT_EQ(input()->text(), c.text);
        EXPECT_TRUE(logRecords().isEmpty() || !logRecords().join().contains("SEND"));
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// Text typed while the link is down stays in the box, and the user is told.
TEST_F(MessageSendingTest, TextTypedWhileNotConnectedIsKeptAndTheUserIsTold)
{
    FakeServer server;
    joinAt(server, 3);
    client->shell.IsConnected = false;
    QTest::keyClicks(input(), u"Hostage count is four"_s);

    pressEnter();

    EXPECT_TRUE(receivedAfterAWhile(server).isEmpty());
    EXPECT_EQ(input()->text(), u"Hostage count is four"_s);
    EXPECT_EQ(input()->selLength(), 0);
    EXPECT_EQ(input()->selStart(), input()->textLength());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"No Connection"_s,
                                          u"You are not connected to the VORN Tessivane Server.\r\n\r\n"
                                          u"Your message was not sent. It is kept for you to send again."_s,
                                          BoxIcon::Exclamation, BoxButtons::Ok}));

    // Back on line, the same text goes out.
    boxes.shown.clear();
    client->shell.IsConnected = true;
    pressEnter();
    const QByteArray wire = "ADCOMMHostage count is four";
    EXPECT_EQ(receivedAfterAWhile(server, wire.size()), wire);
    EXPECT_TRUE(input()->text().isEmpty());
}

// A message sent while a file upload holds the link is accepted and follows
// the upload's end.
TEST_F(MessageSendingTest, AMessageSentDuringAnUploadFollowsIt)
{
    FakeServer server;
    joinAt(server, 4);
    client->shell.NOCMode = true;
    std::optional<PacedSocketWriter::Unit> unit = sender().writer().openUnit();
    ASSERT_TRUE(unit);
    ASSERT_TRUE(unit->write("RECIVEMRF"));
    input()->setText(u"Need a callback"_s);

    QTest::mouseClick(views->centre.Command10, Qt::LeftButton);

    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(receivedAfterAWhile(server, 9), "RECIVEMRF");
    ASSERT_TRUE(unit->write("ENDMRF"));
    unit.reset();
    EXPECT_EQ(receivedAfterAWhile(server, 37), "RECIVEMRFENDMRFNOCNOTENeed a callback");
}

// A write that fails although the station counts as connected is reported
// as the program's other senders report it, and the text is kept.
TEST_F(MessageSendingTest, AFailedWriteIsReportedAndTheTextKept)
{
    client->shell.IsConnected = true;
    client->shell.AccessLevel = 3;
    views->EnableCTLS();
    input()->setText(u"Shots fired"_s);

    QTest::mouseClick(views->centre.Command10, Qt::LeftButton);

    EXPECT_EQ(input()->text(), u"Shots fired"_s);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"TCP/IP Error"_s);
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(u"TCP/IP Communications Error: #"_s)) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.endsWith(u"It is kept for you to send again."_s)) << boxes.shown[0].text.toStdString();
}

// A transfer whose watchdog still runs keeps the text untouched; once the
// watchdog has stopped, the click drops the stale transfer and sends.
TEST_F(MessageSendingTest, SendMessageWaitsForARunningTransfer)
{
    FakeServer server;
    joinAt(server, 2);
    dispatch("STARTDAT0210abc");
    ASSERT_TRUE(state().DatREC);
    ASSERT_TRUE(protocol->receiver.SensingTIM.enabled());
    input()->setText(u"Copy that"_s);

    QTest::mouseClick(views->centre.Command10, Qt::LeftButton);
    EXPECT_TRUE(receivedAfterAWhile(server).isEmpty());
    EXPECT_EQ(input()->text(), u"Copy that"_s);
    EXPECT_TRUE(state().DatREC);

    protocol->receiver.SensingTIM.setEnabled(false);
    QTest::mouseClick(views->centre.Command10, Qt::LeftButton);
    EXPECT_FALSE(state().DatREC);
    EXPECT_FALSE(state().ReqPending);
    const QByteArray wire = "ADCOMMCopy that";
    EXPECT_EQ(receivedAfterAWhile(server, wire.size()), wire);
}

// The box takes no 501st character, typed or pasted, so no message carries
// more than 500.
TEST_F(MessageSendingTest, TheInputBoxTakesAtMost500Characters)
{
    FakeServer server;
    joinAt(server, 2);
    input()->setFocus();
    QTest::keyClicks(input(), QString(495, u'a'));
    QApplication::clipboard()->setText(u"0123456789"_s);
    input()->paste();
    QTest::keyClicks(input(), u"zz"_s);
    EXPECT_EQ(input()->textLength(), 500);

    QTest::mouseClick(views->centre.Command10, Qt::LeftButton);
    const QByteArray wire = "ADCOMM" + QByteArray(495, 'a') + "01234";
    EXPECT_EQ(receivedAfterAWhile(server, wire.size()), wire);
}

// The forwarding popup opens on the right button only with editing or full
// access, the NOC view granted and two characters or more selected.
TEST_F(MessageSendingTest, TheForwardingPopupNeedsAccessTheNocViewAndASelection)
{
    struct Case {
        const char* name;
        int level;
        bool nocButton;
        int selected;
        Qt::MouseButton button;
        bool opens;
    };
    const Case cases[] = {
        {"view only", 2, true, 5, Qt::RightButton, false},
        {"one character", 3, true, 1, Qt::RightButton, false},
        {"two characters", 3, true, 2, Qt::RightButton, true},
        {"no NOC view", 4, false, 5, Qt::RightButton, false},
        {"full access", 4, true, 5, Qt::RightButton, true},
        {"left button", 4, true, 5, Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        client->shell.AccessLevel = c.level;
        client->shell.IsConnected = true;
        views->buttons.setNocButtonShown(c.nocButton);
        views->centre.RTBC1->show();
        adminLog()->setText(u"Negotiator: the subject agreed\r\nto talk"_s);
        adminLog()->select(12, c.selected);

        QTest::mousePress(adminLog()->viewport(), c.button, {}, QPoint(5, 5));
        EXPECT_EQ(messages->mnuPopUp3->isVisible(), c.opens);
        if (c.button == Qt::RightButton)
            EXPECT_EQ(adminLog()->selLength(), c.selected) << "the right button keeps the selection";
        messages->mnuPopUp3->hide();
    }
    EXPECT_EQ(messages->mnuSendToNOC->text(), u"Send Selected Text to the NOC Log"_s);
}

TEST_F(MessageSendingTest, ForwardingSendsTheSelectionToTheNocLog)
{
    FakeServer server;
    const QByteArray wire = "NOCNOTEsubject agreed\r\nto";
    server.script().expect(wire);
    joinAt(server, 3);
    views->buttons.setNocButtonShown(true);
    adminLog()->setText(u"Negotiator: the subject agreed\r\nto talk"_s);
    adminLog()->select(16, 18);

    forward();

    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(receivedAfterAWhile(server), wire);
    EXPECT_EQ(animations, std::vector<bool>{true});
    EXPECT_EQ(client->Main().cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(adminLog()->selLength(), 18) << "the animation's end drops it";
    EXPECT_TRUE(boxes.shown.empty());

    // Not connected, the item does nothing and the selection stays.
    animations.clear();
    client->shell.IsConnected = false;
    forward();
    EXPECT_EQ(receivedAfterAWhile(server), wire);
    EXPECT_TRUE(animations.empty());
    EXPECT_EQ(adminLog()->selLength(), 18);
    EXPECT_TRUE(boxes.shown.empty());
}

// With the update notices as in the client: the send animation runs to its
// end, then the pointer is normal again and the forwarded text deselected.
TEST_F(MessageSendingTest, TheSendAnimationEndsTheForward)
{
    UpdateNotices notices(*client, *views);
    messages->startSendAnimation = [&notices](bool deselectAfter) { notices.startSendAnimation(deselectAfter); };
    FakeServer server;
    server.script().expect("NOCNOTEsubject");
    joinAt(server, 4);
    views->buttons.setNocButtonShown(true);
    adminLog()->setText(u"Negotiator: the subject agreed\r\nto talk"_s);
    adminLog()->select(16, 7);

    forward();
    EXPECT_EQ(client->Main().cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(notices.SendPBtim.enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.SendPBtim.enabled(); }, 10000));
    EXPECT_EQ(adminLog()->selLength(), 0);
    EXPECT_EQ(client->Main().cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(views->centre.PB2->value(), 0);
    EXPECT_FALSE(notices.DeselectAfterSend);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
}

} // namespace
