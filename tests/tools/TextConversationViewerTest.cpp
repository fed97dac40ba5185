#include "tools/ToolsFixture.h"

#include "platform/Cp1252.h"
#include "shell/MainMenus.h"
#include "shell/TimerHost.h"
#include "support/AnsweredMeanwhile.h"
#include "support/Sanitized.h"
#include "support/StallMeter.h"
#include "support/ThreadCpuClock.h"
#include "tools/TextConvViewer.h"
#include "views/RichTextBox.h"
#include "views/UpdateNotices.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <iostream>
#include <tuple>

using namespace Qt::StringLiterals;

namespace qev::test {
namespace {

const QString kId = u"[0-9A-F]{3}"_s;

QByteArray lines(const QByteArrayList& items)
{
    return items.join("\r\n");
}

QByteArray paneRtf(const QByteArray& text)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0 " + text + "\\par}";
}

QByteArray textUpdate(const QByteArray& header, int pane, const QByteArray& direction, const QByteArray& body)
{
    return "TEXTUPDATE" + QByteArray(1, char(250)) +
           QByteArrayList{header, QByteArray::number(pane), direction, body}.join(char(254)) +
           QByteArray(1, char(250));
}

class TextConversationViewer : public ToolsFixture {
protected:
    TextConversations& conv() { return tools().conversations; }
    TextConvViewer* viewer() { return conv().viewer(); }
    QTabWidget* tabs() { return viewer()->SSTab1; }

    // The join at view only, the server's colours, and its answers to a
    // launch with conversations 2 and 4 in progress. A test adds what follows.
    static Script& scriptOpening(FakeServer& server, const QByteArray& deltaPane = paneRtf("Delta pane text"))
    {
        return granting(server, 2)
            .send(bulkTransfer("0,64,64\r\n255,255,0\r\n192,255,255\r\n255,255,255", "TXP"))
            .awaitMatch(u"REQTXTD"_s + kId)
            .send(bulkTransfer(lines({"1|False|One|1", "2|True|North Bank|5551234567", "3|0|Three|3",
                                      "4|True|Delta Line|5557654321"}),
                               "TXD"))
            .expectMatch(u"REQTXT1"_s + kId)
            .send(bulkTransfer(paneRtf("North pane text"), "TX1"))
            .expectMatch(u"REQTXT3"_s + kId)
            .send(bulkTransfer(deltaPane, "TX3"));
    }

    // Joins the server, which grants view only, and presses the "Text
    // Conversations" button, as the join left it.
    void launch(FakeServer& server)
    {
        joinAsGranted(server, 2);
        ASSERT_TRUE(QTest::qWaitFor([this] { return conv().tables.TxtBackColor.color() == QColor(0, 64, 64); }));
        ASSERT_TRUE(station->views.right.Text_Button->isEnabled());
        station->views.right.Text_Button->click();
        ASSERT_NE(viewer(), nullptr);
        ASSERT_TRUE(viewer()->rtb[3]->text().contains(u"Delta pane text"_s));
    }

    void openWithConversations2And4(FakeServer& server, const QByteArray& deltaPane = paneRtf("Delta pane text"))
    {
        scriptOpening(server, deltaPane);
        launch(server);
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    }

    // Where a character of a pane is on screen.
    static QPoint pointOf(RichTextBox* pane, int position)
    {
        QTextCursor c(pane->document());
        c.setPosition(pane->toDocPosition(position));
        return pane->cursorRect(c).center() + QPoint(2, 0);
    }
};

TEST_F(TextConversationViewer, TheButtonOpensTheActiveConversationsAndTakesItsNewsColourAway)
{
    // News while the viewer is closed: the button blinks and stays lit, and the sound plays.
    dispatch(textUpdate("Them 10:00", 1, "0", "hello"));
    EXPECT_EQ(sounds.played, QStringList{u"TM.wav"_s});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !client->TF().TxtButtonTIM.enabled(); }, 10000));
    EXPECT_TRUE(station->notices.textButtonLit());

    FakeServer server;
    openWithConversations2And4(server);
    EXPECT_FALSE(station->notices.textButtonLit());
    EXPECT_TRUE(station->features.state.TextConvViewerOpen);
    EXPECT_EQ(readAll(appFile(u"TxT.dat"_s)),
              lines({"1|False|One|1", "2|True|North Bank|5551234567", "3|0|Three|3", "4|True|Delta Line|5557654321"}) +
                  "\r\n");
    EXPECT_EQ(readAll(appFile(u"TxTCol.dat"_s)), "0,64,64\r\n255,255,0\r\n192,255,255\r\n255,255,255\r\n");

    TextConvViewer* v = viewer();
    EXPECT_EQ(v->windowTitle(), u"Text Conversation Viewer"_s);
    EXPECT_TRUE(v->testAttribute(Qt::WA_WState_Visible));
    EXPECT_TRUE(v->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(tabs()->isVisible());
    EXPECT_EQ((std::array<bool, 4>{tabs()->isTabVisible(0), tabs()->isTabVisible(1), tabs()->isTabVisible(2),
                                   tabs()->isTabVisible(3)}),
              (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(tabs()->tabText(1), u"North"_s);
    EXPECT_EQ(tabs()->tabText(3), u"Delta"_s);
    EXPECT_TRUE(v->rtb[1]->text().contains(u"North pane text"_s));
    EXPECT_TRUE(v->rtb[3]->text().contains(u"Delta pane text"_s));
    // Conversation 1 is not there, so the last one restored stays on screen.
    EXPECT_EQ(tabs()->currentIndex(), 3);
    EXPECT_EQ(v->Label2->text(), u"Delta Line"_s);
    EXPECT_EQ(v->Label3->text(), u"(555) 765-4321"_s);
    EXPECT_EQ(v->Label2->textFormat(), Qt::PlainText);
    EXPECT_TRUE(v->Command1->isEnabled());
    EXPECT_TRUE(v->Command3->isVisible());
    EXPECT_FALSE(v->Label1->isVisible()) << "the tab strip covers the no-conversations text";
    EXPECT_EQ(v->rtb[1]->palette().color(QPalette::Base), QColor(0, 64, 64));

    // Closing it: the next news blinks the button again.
    v->Command2->click();
    EXPECT_FALSE(station->features.state.TextConvViewerOpen);
    EXPECT_EQ(conv().viewer(), nullptr);
}

TEST_F(TextConversationViewer, WithoutConversationsOnlyTheNoticeShows)
{
    FakeServer server;
    granting(server, 2).awaitMatch(u"REQTXTD"_s + kId).send(bulkTransfer("", "TXD"));
    joinAsGranted(server, 2);
    const qsizetype joined = server.connection(0).received.size();
    ASSERT_TRUE(client->Main().menus.mnuTN->isEnabled());
    client->Main().menus.mnuTN->trigger();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(readAll(appFile(u"TxT.dat"_s)), "\r\n");
    EXPECT_FALSE(tabs()->isVisible());
    EXPECT_TRUE(viewer()->Label1->isVisible());
    EXPECT_EQ(viewer()->Label1->text(), u"There are no Text Conversations in progress."_s);
    EXPECT_FALSE(viewer()->Command1->isEnabled());
    EXPECT_FALSE(viewer()->Command3->isVisible());
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(u"REQTXTD"_s + kId))
                    .match(QString::fromLatin1(server.connection(0).received.mid(joined)))
                    .hasMatch())
        << "nothing is restored";
}

TEST_F(TextConversationViewer, MessagesLandInTheirPaneAndUnreadOnesMarkTheirTab)
{
    FakeServer server;
    openWithConversations2And4(server);
    TextConvViewer* v = viewer();
    sounds.played.clear();

    // Outgoing, to the conversation on screen: right-aligned, header then body
    // in their colours, a blank line after; no sound, no marker.
    dispatch(textUpdate("Me 10:01", 3, "1", "We hear you"));
    RichTextBox* pane = v->rtb[3];
    QTextCursor header = pane->document()->find(u"Me 10:01"_s);
    QTextCursor body = pane->document()->find(u"We hear you"_s);
    ASSERT_FALSE(header.isNull());
    ASSERT_FALSE(body.isNull());
    EXPECT_EQ(header.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(header.charFormat().foreground().color(), QColor(255, 255, 0));
    EXPECT_EQ(body.charFormat().foreground().color(), QColor(192, 255, 255));
    EXPECT_TRUE(pane->text().endsWith(u"We hear you\r\n\r\n"_s));
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_FALSE(conv().TxtTabAlert[4]);

    // Incoming, to another conversation: left-aligned in the incoming colour,
    // the sound plays and the tab's four markers blink red.
    dispatch(textUpdate("Them 10:02", 1, "0", "Who is this?"));
    QTextCursor incoming = v->rtb[1]->document()->find(u"Who is this?"_s);
    ASSERT_FALSE(incoming.isNull());
    EXPECT_EQ(incoming.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(incoming.charFormat().foreground().color(), QColor(255, 255, 255));
    EXPECT_EQ(sounds.played, QStringList{u"TM.wav"_s});
    EXPECT_TRUE(conv().TxtTabAlert[2]);
    for (int m = 0; m < 4; ++m)
        EXPECT_TRUE(v->markerShown(1 + 4 * m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->markerColour(1) == TextConversations::markerLitColour(); }, 10000));
    saveShot(v, u"TextConvViewer"_s);
    EXPECT_EQ(v->markerColour(13), TextConversations::markerLitColour());
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->markerColour(1) != TextConversations::markerLitColour(); }, 10000))
        << "it blinks";

    // Selecting the tab reads it: the flag goes and the markers stay unlit.
    tabs()->setCurrentIndex(1);
    EXPECT_FALSE(conv().TxtTabAlert[2]);
    EXPECT_EQ(v->Label2->text(), u"North Bank"_s);
    QTest::qWait(600);
    EXPECT_NE(v->markerColour(1), TextConversations::markerLitColour());

    // Malformed records show nothing.
    const QString before = v->rtb[0]->text() + v->rtb[1]->text() + v->rtb[2]->text() + v->rtb[3]->text();
    dispatch(textUpdate("Bad", 4, "0", "pane four"));
    dispatch("TEXTUPDATE" + QByteArray(1, char(250)) + "Bad" + char(254) + "1" + char(254) + "0");
    EXPECT_EQ(v->rtb[0]->text() + v->rtb[1]->text() + v->rtb[2]->text() + v->rtb[3]->text(), before);
}

TEST_F(TextConversationViewer, ALinkedFileIsFetchedOnceThenOpenedFromTheTextDataFolder)
{
    FakeServer server;
    scriptOpening(server).expectMatch(u"GETTXTPIC@photo\\.jpg@"_s + kId).send(bulkTransfer("JPEGDATA", "TDF"));
    launch(server);
    dispatch(textUpdate("Them 10:03", 3, "0", "see [photo.jpg] and [..\\evil.exe] now"));
    RichTextBox* pane = viewer()->rtb[3];
    pane->resize(500, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer()));

    // A click on a letter of the name selects the name without its brackets.
    const int name = int(pane->text().indexOf(u"photo.jpg"_s));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pointOf(pane, name + 2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return conv().TxtLinkFound; }, 10000));
    EXPECT_EQ(pane->selText(), u"photo.jpg"_s);
    EXPECT_EQ(conv().TxtLinkFile, "photo.jpg");

    // A double click fetches it, stores it in the text data folder and opens it.
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, pointOf(pane, name + 2));
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    const QString stored = client->shell.TextDataPath + u"/photo.jpg"_s;
    EXPECT_EQ(readAll(stored), "JPEGDATA\r\n");
    ASSERT_FALSE(opener.opened.empty());
    EXPECT_EQ(opener.opened.back(), stored);

    // Once there, it opens without a request.
    const qsizetype reads = server.connection(0).reads.size();
    opener.opened.clear();
    conv().openLink();
    EXPECT_EQ(opener.opened, std::vector<QString>{stored});

    // A name with a path is no link: nothing selected, nothing asked for.
    const int evil = int(pane->text().indexOf(u"evil.exe"_s));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pointOf(pane, evil + 1));
    QTest::qWait(50);
    EXPECT_FALSE(conv().TxtLinkFound);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, pointOf(pane, evil + 1));
    QTest::qWait(200);
    EXPECT_EQ(server.connection(0).reads.size(), reads);
    EXPECT_EQ(opener.opened.size(), 1u);
}

// A linked file is stored under the name asked for: a click on another link
// while it is on its way, or a late file of a link whose wait ran out, never
// puts one file's bytes under another's name.
TEST_F(TextConversationViewer, ALinkedFileIsStoredUnderTheNameItWasAskedFor)
{
    FakeServer server;
    scriptOpening(server)
        .expectMatch(u"GETTXTPIC@plan\\.pdf@"_s + kId)
        .pause(400)
        .send(bulkTransfer("PLAN", "TDF"))
        .expectMatch(u"GETTXTPIC@map\\.pdf@"_s + kId)
        .expectMatch(u"GETTXTPIC@note\\.txt@"_s + kId, 15000)
        .send(bulkTransfer("MAP", "TDF"))
        .send(bulkTransfer("NOTE", "TDF"));
    launch(server);
    dispatch(textUpdate("Them 10:03", 3, "0", "see [plan.pdf] or [photo.jpg]; later [map.pdf] and [note.txt]"));
    RichTextBox* pane = viewer()->rtb[3];
    pane->resize(700, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer()));
    const auto at = [pane](const QString& name) { return pointOf(pane, int(pane->text().indexOf(name)) + 2); };
    const QString folder = client->shell.TextDataPath + u'/';
    // The user selects the link, then double clicks it.
    const auto open = [&](const QString& name, const QString& clickedMeanwhile = {}) {
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, at(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return conv().TxtLinkFile == cp1252::encode(name); }, 10000));
        if (!clickedMeanwhile.isEmpty())
            QTimer::singleShot(100, pane, [&, clickedMeanwhile] {
                QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, at(clickedMeanwhile));
            });
        QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, at(name));
    };

    // The user clicks another link while the first file is on its way.
    open(u"plan.pdf"_s, u"photo.jpg"_s);
    EXPECT_EQ(conv().TxtLinkFile, "photo.jpg");
    EXPECT_EQ(readAll(folder + u"plan.pdf"_s), "PLAN\r\n");
    EXPECT_FALSE(QFile::exists(folder + u"photo.jpg"_s));
    EXPECT_EQ(opener.opened, std::vector<QString>{folder + u"plan.pdf"_s});

    // A wait that runs out; the file comes after the next link was asked for.
    conv().Safety_TIM.setInterval(300);
    open(u"map.pdf"_s);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Time Out Error"_s);
    conv().Safety_TIM.setInterval(6000);
    open(u"note.txt"_s);
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_EQ(readAll(folder + u"map.pdf"_s), "MAP\r\n");
    EXPECT_EQ(readAll(folder + u"note.txt"_s), "NOTE\r\n");
    EXPECT_EQ(opener.opened, (std::vector<QString>{folder + u"plan.pdf"_s, folder + u"note.txt"_s}));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(TextConversationViewer, TheServerChangingTheConversationsReloadsThemAll)
{
    FakeServer server;
    scriptOpening(server)
        .pause(300)
        .send("TEXT_RE_UP_ALL")
        .expectMatch(u"REQTXTD"_s + kId)
        .send(bulkTransfer(lines({"1|True|Alpha Team|5550001111", "2|False|North Bank|1", "3|False|x|3",
                                  "4|False|Delta Line|4"}),
                           "TXD"))
        .expectMatch(u"REQTXT0"_s + kId)
        .send(bulkTransfer(paneRtf("Alpha pane"), "TX0"));
    launch(server);
    conv().TxtTabAlert[2] = true;
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return tabs()->isTabVisible(0); }, 10000));
    EXPECT_FALSE(tabs()->isTabVisible(1));
    EXPECT_FALSE(tabs()->isTabVisible(3));
    EXPECT_EQ(tabs()->tabText(0), u"Alpha"_s);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_TRUE(viewer()->rtb[0]->text().contains(u"Alpha pane"_s));
    EXPECT_TRUE(conv().TxtTabAlert[2]) << "an unread conversation stays unread";
}

TEST_F(TextConversationViewer, AReloadLeavesEachPaneItsTextUntilNewTextReplacesIt)
{
    // The server changes the conversations: the first is new and comes, the
    // second never comes again, the fourth has lost its title.
    FakeServer server;
    scriptOpening(server)
        .expectMatch(u"REQTXTD"_s + kId)
        .send(bulkTransfer(lines({"1|True|Alpha Team|5550001111", "2|True|North Bank|5551234567", "3|False|x|3",
                                  "4|True||5557654321"}),
                           "TXD"))
        .expectMatch(u"REQTXT0"_s + kId)
        .send(bulkTransfer(paneRtf("Alpha pane"), "TX0"))
        .expectMatch(u"REQTXT1"_s + kId);
    launch(server);
    conv().Safety_TIM.setInterval(2000);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !conv().Safety_TIM.enabled(); }, 10000));

    dispatch("TEXT_RE_UP_ALL");
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"Try Again"_s);
    EXPECT_TRUE(viewer()->rtb[0]->text().contains(u"Alpha pane"_s));
    for (int t : {1, 3})
        EXPECT_TRUE(tabs()->isTabVisible(t)) << t;
    EXPECT_TRUE(viewer()->rtb[1]->text().contains(u"North pane text"_s)) << "the restore timed out";
    EXPECT_TRUE(viewer()->rtb[3]->text().contains(u"Delta pane text"_s)) << "the title is empty";
    EXPECT_EQ(tabs()->tabText(3), u"Delta"_s);
    QTest::qWait(100);
    EXPECT_EQ(server.connection(0).received.count("REQTXT3"), 1) << "no new text asked for the untitled one";
    tabs()->setCurrentIndex(1);
    EXPECT_TRUE(viewer()->rtb[1]->isVisible());
}

TEST_F(TextConversationViewer, WaitsShareOneGuardAndATimeOutIsToldNotHidden)
{
    // The index comes 700 ms late; the pane never comes. The restore's wait
    // ends when the guard started by the launcher runs out, not a whole
    // guard's time after its own request.
    conv().Safety_TIM.setInterval(1500);
    FakeServer server;
    granting(server, 2)
        .awaitMatch(u"REQTXTD"_s + kId)
        .pause(700)
        .send(bulkTransfer(lines({"1|True|Alpha Team|1", "2|0|b|2", "3|0|c|3", "4|0|d|4"}), "TXD"))
        .expectMatch(u"REQTXT0"_s + kId);
    joinAsGranted(server, 2);
    QElapsedTimer clock;
    qint64 boxAt = -1;
    boxes.whileOpen = [&](const BoxRequest&) { boxAt = clock.elapsed(); };
    clock.start();
    station->views.right.Text_Button->click();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Try Again"_s,
                                          u"Failed to recieve data from VORN Tessivane.\r\nThere might not be any "
                                          u"current conversations."_s,
                                          BoxIcon::Exclamation}));
    EXPECT_GE(boxAt, 1400);
    EXPECT_LT(boxAt, 2100);
    EXPECT_FALSE(station->protocol.state.ReqPending);
    EXPECT_TRUE(tabs()->isTabVisible(0)) << "the tab stays with what its pane held";

    // The link gone before the station noticed: the launcher says so.
    boxes.whileOpen = nullptr;
    boxes.shown.clear();
    client->WS1.abort();
    ASSERT_TRUE(station->views.right.Text_Button->isEnabled());
    station->views.right.Text_Button->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"No Connection"_s);
}

TEST_F(TextConversationViewer, EachWaitThatRunsOutSaysHowToTryAgain)
{
    FakeServer server;
    scriptOpening(server)
        .expectMatch(u"REQTXTD"_s + kId)
        .expectMatch(u"GETTXTPIC@late\\.pdf@"_s + kId)
        .expectMatch(u"REQTXT3"_s + kId);
    launch(server);
    conv().Safety_TIM.setInterval(300);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !conv().Safety_TIM.enabled(); }, 10000));
    const QString first = u"Failed to recieve data from VORN Tessivane.\r\n"_s;

    // The server changed its conversations but never sends the new index.
    dispatch("TEXT_RE_UP_ALL");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{u"Data TimeOut"_s, first + u"Close this window and re-open to try again."_s,
                                          BoxIcon::Exclamation}));
    EXPECT_FALSE(station->protocol.state.ReqPending);

    // A linked file that never comes.
    conv().TxtLinkFile = "late.pdf";
    conv().openLink();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], (BoxRequest{u"Time Out Error"_s, first + u"Double Click the file to try again."_s,
                                          BoxIcon::Exclamation}));
    EXPECT_TRUE(opener.opened.empty());

    // "Reload Current Conversation" asks for the pane on screen and does not wait.
    viewer()->setTabStripShown(true);
    tabs()->setTabVisible(3, true);
    tabs()->setCurrentIndex(3);
    viewer()->Command1->setEnabled(true);
    viewer()->Command1->click();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    EXPECT_FALSE(station->protocol.state.ReqPending);

    // Without the link, fetching a file says why it failed.
    client->WS1.abort();
    conv().openLink();
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].title, u"Data Transfer Error"_s);
    EXPECT_TRUE(boxes.shown[2].text.startsWith(
        u"An error occurred while attempting to obtain this file:\r\n\r\nError# "_s));
}

} // namespace
} // namespace qev::test

namespace qev::test {

// A conversation of 5 MB goes into its pane as a log goes into its box: in
// steps, the station answering meanwhile, the caret at its end once it is in.
// Its title's "&" shows as it is on the tab, not as a shortcut mark.
TEST_F(TextConversationViewer, ALongConversationGoesInInStepsAndItsTitleShowsItsAmpersands)
{
    QByteArray big = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red255\\green255\\blue0;}\\f0 ";
    for (int i = 0; big.size() < 5'300'000; ++i)
        big += "\\cf1 Them 10:" + QByteArray::number(i % 60) + "\\par\\cf0 the subject asks for a car, message "
               + QByteArray::number(i) + "\\par\\par\r\n";
    big += "the end of the conversation\\par}";
    FakeServer server;
    granting(server, 2)
        .send(bulkTransfer("0,64,64\r\n255,255,0\r\n192,255,255\r\n255,255,255", "TXP"))
        .awaitMatch(u"REQTXTD"_s + kId)
        .send(bulkTransfer(lines({"1|True|&Second R&D|5551234567", "2|0|b|2", "3|0|c|3", "4|0|d|4"}), "TXD"))
        .expectMatch(u"REQTXT0"_s + kId)
        .send(bulkTransfer(big, "TX0"));
    joinAsGranted(server, 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return conv().tables.TxtBackColor.color() == QColor(0, 64, 64); }));
    ASSERT_TRUE(station->views.right.Text_Button->isEnabled());
    StallMeter stalls;
    station->views.right.Text_Button->click();
    ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
    ASSERT_NE(viewer(), nullptr);
    RichTextBox& pane = *viewer()->rtb[0];
    EXPECT_TRUE(pane.settling()) << "the conversation goes in in steps";
    AnsweredMeanwhile answered(pane, stalls);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.settled; }, 300000));
    std::cout << "[ figures  ] a 5 MB conversation going in: " << answered.figures << "\n";
    EXPECT_TRUE(answered.bounded) << answered.figures;
    EXPECT_TRUE(pane.text().endsWith(u"the end of the conversation\r\n"_s));
    EXPECT_EQ(pane.selStart(), pane.textLength());
    EXPECT_EQ(tabs()->tabText(0), u"&&Second"_s) << "shown as \"&Second\"";
    EXPECT_EQ(viewer()->Label2->text(), u"&Second R&D"_s);
}

} // namespace qev::test

namespace qev::test {

// A message of a megabyte with no blank, to the conversation of 5 MB on
// screen that the user reads: it goes in in steps and shows, wrapped, without
// holding the station (it held it for over half a minute, then for some
// tenths of a second in the turn that brought it and in the turn that showed
// its end); only the part shown is laid out. A message that comes meanwhile
// follows it, and the pane ends as the messages put in at once leave it.
// Closing the viewer while one goes in stops it.
//
// Each turn of the event loop is timed on this thread's processor clock: the
// station's own work, which a loaded machine does not stretch. A sanitized
// build is some times slower.
TEST_F(TextConversationViewer, AMegabyteMessageWithoutABlankShowsWithoutHoldingTheStation)
{
    QByteArray conversation = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0 Delta pane text\\par ";
    for (int i = 0; conversation.size() < 5'000'000; ++i)
        conversation += "Them 10:" + QByteArray::number(i % 60) + "\\par the subject asks for a car, message "
                        + QByteArray::number(i) + "\\par\\par\r\n";
    conversation += "the end of the conversation\\par}";
    FakeServer server;
    openWithConversations2And4(server, conversation);
    TextConvViewer* v = viewer();
    v->resize(640, 480);
    v->show();
    tabs()->setCurrentIndex(3);
    RichTextBox* pane = v->rtb[3];
    pane->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->settling(); }, 120000));
    QByteArray body(1 << 20, 'x');
    for (qsizetype i = 0; i < body.size(); i += 7)
        body[i] = char('a' + i % 26);
    // Bytes the code page shows as letters of their own, and a line break
    // of each kind, across where the steps cut the message.
    body[16383] = char(0xE9);
    body[16384] = char(0x80);
    body.replace(32767, 2, "\r\n");
    body.replace(49151, 1, "\r");

    // The pane as it stands, with the two messages put in at once.
    RichTextBox once;
    once.useLogLayout();
    once.setTextRtf(pane->textRtf());
    for (const auto& [header, outgoing, text] : {std::tuple{u"Them 10:03"_s, false, cp1252::decode(body)},
                                                 {u"Me 10:04"_s, true, u"We read you"_s}}) {
        once.setSelStart(once.textLength());
        once.setSelAlignment(outgoing ? Qt::AlignRight : Qt::AlignLeft);
        once.setSelColor(QColor(255, 255, 0));
        once.setSelText(header + u"\r\n"_s);
        once.setSelColor(outgoing ? QColor(192, 255, 255) : QColor(255, 255, 255));
        once.setSelText(text + u"\r\n\r\n"_s);
    }
    QCoreApplication::processEvents();

    qint64 longest = 0;
    const auto turn = [&longest](const std::function<void()>& work) {
        ThreadCpuClock clock;
        work();
        longest = std::max(longest, clock.elapsed());
    };
    const QByteArray first = textUpdate("Them 10:03", 3, "0", body);
    const QByteArray second = textUpdate("Me 10:04", 3, "1", "We read you");
    turn([&] { dispatch(first); });
    turn([&] { dispatch(second); });
    EXPECT_TRUE(pane->settling()) << "the message goes in in steps";
    int turns = 0;
    while (pane->settling() && turns < 100'000) {
        turn([] { QCoreApplication::processEvents(); });
        ++turns;
        if (turns == 3)
            turn([&] { (void)pane->viewport()->grab(); }); // painted while it goes in
    }
    // Its end shown, as the user sees it once it is in.
    for (int i = 0; i < 5; ++i)
        turn([] { QCoreApplication::processEvents(); });
    turn([&] { (void)pane->viewport()->grab(); });
    saveShot(v, u"MegabyteMessage"_s);
    std::cout << "[ figures  ] a message of a megabyte without a blank into a conversation of 5 MB: longest turn "
              << longest << " ms of processor time, " << turns << " turns\n";
    EXPECT_GT(turns, 3);
    EXPECT_LT(longest, kSanitized ? 250 : 50);
    EXPECT_TRUE(pane->text().endsWith(cp1252::decode(body.right(100)) + u"\r\n\r\nMe 10:04\r\nWe read you\r\n\r\n"_s));
    EXPECT_TRUE(pane->textRtf() == once.textRtf()) << "as the messages put in at once leave it";
    EXPECT_EQ(pane->selStart(), pane->textLength());
    const QTextDocument& doc = *pane->document();
    const QTextBlock shown = doc.findBlock(pane->toDocPosition(pane->textLength() - 40));
    EXPECT_GT(doc.documentLayout()->blockBoundingRect(shown).height(),
              1000 * QFontMetricsF(doc.defaultFont()).lineSpacing())
        << "wrapped";
    EXPECT_GT(pane->verticalScrollBar()->value(), 0) << "its end in view";

    // Closed while a message goes in: it stops there, and the station goes on.
    dispatch(textUpdate("Them 10:05", 3, "0", body + body));
    ASSERT_TRUE(pane->settling());
    v->Command2->click();
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_FALSE(pane->settling());
    QTest::qWait(100);
    EXPECT_FALSE(pane->text().contains(u"Them 10:05"_s));
}

} // namespace qev::test
