// What the user writes, through the station main() builds joined to the demo
// event on the fake server: it goes to the log the user chose, as the text
// the user chose, or the user is told that it did not go.
#include "app/DemoJoinedStation.h"

#include "fakeserver/BulkTransfer.h"
#include "notations/AddNote.h"
#include "notations/MainLogHotKeys.h"
#include "notations/Notations.h"
#include "platform/Cp1252.h"
#include "platform/Wait.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "views/LogSearch.h"
#include "views/MessageSending.h"
#include "views/RichTextBox.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

class WrittenText : public test::DemoJoinedStation {
protected:
    RichTextBox& box(RichTextBox* CentrePanel::*which) { return *(s().views.centre.*which); }
    MainViews& views() { return s().views; }

    // Dana joins the demo event with full access and the NOC view.
    void joinTheEvent()
    {
        ASSERT_NO_FATAL_FAILURE(test::DemoJoinedStation::joinTheEvent());
        server.sendTo(link, "YESNOC");
        ASSERT_TRUE(waitUntil([&] { return views().buttons.Command24->isVisible(); }, 10000));
    }

    // No transfer is arriving.
    bool settled()
    {
        return waitUntil([&] { return !s().protocol.state.DatREC && !s().protocol.state.ReqPending; }, 20000);
    }

    // A view button clicked, and the log it asks for arrived in `log`.
    void openView(QPushButton* button, int tab, RichTextBox& log)
    {
        log.setText(QString());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(s().client.shell.CurrentTab, tab);
        ASSERT_TRUE(waitUntil([&] { return log.textLength() > 0; }, 10000))
            << test::printable(received()).toStdString();
        ASSERT_TRUE(settled());
    }

    // The server ends the link; the station's watchdog reports it.
    void linkLost()
    {
        server.drop(link);
        ASSERT_TRUE(waitUntil([&] { return boxShown(u"No Connection"_s, u"Connection with HOST was lost!"_s); },
                              10000));
    }
};

// Another station saves its records while the NOC view is on screen: the
// records list refreshes by itself, and the message typed next still goes to
// the NOC log, not to the ADMIN COMM log that every station reads.
TEST_F(WrittenText, NocTextStaysInTheNocLogWhenTheRecordsRefreshByThemselves)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    ASSERT_NO_FATAL_FAILURE(openView(views().buttons.Command24, 4, box(&CentrePanel::RTBNOC)));
    ASSERT_TRUE(box(&CentrePanel::RTBNOC).isVisible());

    const qsizetype before = received().size();
    server.sendTo(link, "RHBU");
    ASSERT_TRUE(waitUntil([&] { return received().indexOf("REQREC", before) >= 0; }, 10000))
        << test::printable(received().mid(before)).toStdString();
    ASSERT_TRUE(settled());

    QTest::keyClicks(&box(&CentrePanel::RTBC2), u"for the NOC only"_s);
    QTest::mouseClick(views().centre.Command10, Qt::LeftButton);
    EXPECT_TRUE(receives("NOCNOTEfor the NOC only")) << test::printable(received().mid(before)).toStdString();
    EXPECT_FALSE(received().contains("ADCOMMfor the NOC only"));
    EXPECT_TRUE(s().client.shell.NOCMode);
    EXPECT_EQ(s().client.shell.CurrentTab, 4);
}

// Text with characters the server cannot take, typed or pasted into the
// ADMIN COMM line or as a sticky note: the user is told which, the text stays
// as typed, and nothing of it goes out. Changed, it goes byte for byte.
TEST_F(WrittenText, TextThatCannotGoIsNamedAndKeptWhereverItIsTyped)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    ASSERT_NO_FATAL_FAILURE(openView(views().buttons.Command13, 3, box(&CentrePanel::RTBC1)));
    RichTextBox& line = box(&CentrePanel::RTBC2);
    RichTextBox& sticky = box(&CentrePanel::InText);
    const auto refusedBox = [&](const QString& named) {
        return BoxRequest{u"Text Not Sent"_s,
                          u"The VORN Tessivane Server cannot take these characters as typed: "_s + named
                              + u"\r\nYour text is kept: change or remove them, then send it again."_s,
                          BoxIcon::Exclamation};
    };

    struct Case {
        RichTextBox* input;
        QPushButton* send;
        QString typed;
        QString named;
    };
    const Case cases[] = {
        {&line, views().centre.Command10, u"Car moved \u2192 north \u2713"_s, u"\u2192  \u2713"_s},
        {&line, views().centre.Command10, u"ADCOMM\u0019x"_s, u"code 25"_s},
        {&sticky, views().centre.Command22, u"Shots heard \U0001F52B"_s, u"\U0001F52B"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.input->setText(c.typed);
        boxes().shown.clear();
        c.send->click();
        ASSERT_EQ(boxes().shown.size(), 1u);
        EXPECT_EQ(boxes().shown.back(), refusedBox(c.named));
        EXPECT_EQ(c.input->text(), c.typed);
    }
    QTest::qWait(300);
    EXPECT_FALSE(received().contains("Car moved"));
    EXPECT_FALSE(received().contains("ADCOMMADCOMM"));
    EXPECT_FALSE(received().contains("Shots heard"));

    line.setText(u"Car moved, caf\u00e9 \u20ac"_s);
    views().centre.Command10->click();
    EXPECT_TRUE(receives("ADCOMMCar moved, caf\xe9 \x80"));
}

// A log update that lands while a popup menu is open moves the box's
// selection; the menu still acts on what was selected when it opened.
TEST_F(WrittenText, PopupMenusActOnTheTextSelectedWhenTheyOpened)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());

    // "Copy Selected Text" while a live entry arrives in the Main Log.
    ASSERT_EQ(s().client.shell.CurrentTab, 1);
    RichTextBox& mainLog = box(&CentrePanel::RTB1);
    mainLog.select(int(mainLog.text().indexOf(u"DEMO EVENT"_s)), 10);
    QTest::mousePress(mainLog.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QMenu* popup = s().search.mnuMLPop;
    ASSERT_TRUE(popup->isVisible());
    QAction* copy = popup->findChild<QAction*>(u"mnuMLCopyText"_s);
    ASSERT_TRUE(copy && copy->isEnabled());
    QGuiApplication::clipboard()->setText(u"before"_s);
    server.sendTo(link, "LGUP{\\rtf1\\ansi 12/14/2026 16:05:00 - a late entry\\par}");
    ASSERT_TRUE(waitUntil([&] { return mainLog.text().contains(u"a late entry"_s); }, 10000));
    copy->trigger();
    popup->hide();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"DEMO EVENT"_s);

    // "Send Selected Text to the NOC Log" while another station's message
    // arrives in the ADMIN COMM log.
    ASSERT_NO_FATAL_FAILURE(openView(views().buttons.Command13, 3, box(&CentrePanel::RTBC1)));
    RichTextBox& admin = box(&CentrePanel::RTBC1);
    ASSERT_GT(admin.textLength(), 20);
    admin.select(2, 14);
    const QString forwarded = admin.selText();
    QTest::mousePress(admin.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(s().messages.mnuPopUp3->isVisible());
    server.sendTo(link, "ADDUP{\\rtf1\\ansi Lee: the car is on its way\\par}");
    ASSERT_TRUE(waitUntil([&] { return admin.text().contains(u"the car is on its way"_s); }, 10000));
    s().messages.mnuSendToNOC->trigger();
    s().messages.mnuPopUp3->hide();
    EXPECT_TRUE(receives("NOCNOTE" + cp1252::encode(forwarded)));
    EXPECT_EQ(received().count("NOCNOTE"), 1);
}

// After a lost link the station keeps the typed message and the note, but
// the only way on is a restart: the way out warns before they are lost, and
// the user may stay to copy them.
TEST_F(WrittenText, TheWayOutWarnsOfTextKeptAfterALostLink)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QTest::mouseClick(views().centre.Command2, Qt::LeftButton);
    AddNote* note = s().notations.addNote();
    ASSERT_TRUE(note && note->isVisible());
    // The window empties its box once, just after it opens.
    ASSERT_TRUE(waitUntil([&] { return !note->Timer1.enabled(); }, 10000));
    QTest::keyClicks(note->RTB2, u"He asked for his sister"_s);
    ASSERT_NO_FATAL_FAILURE(openView(views().buttons.Command13, 3, box(&CentrePanel::RTBC1)));
    QTest::keyClicks(&box(&CentrePanel::RTBC2), u"Move the car back"_s);
    ASSERT_NO_FATAL_FAILURE(linkLost());

    // The note cannot go: it stays, and so does its window.
    QTest::mouseClick(note->Command1, Qt::LeftButton);
    EXPECT_TRUE(note->isVisible());

    // "Restart Required", then the way out: the user stays.
    boxes().answers = {BoxAnswer::Ok, BoxAnswer::No};
    s().client.Main().menus.mnuConnect->trigger();
    ASSERT_TRUE(boxShown(u"Restart Required"_s, u"You must restart"_s));
    ASSERT_TRUE(boxShown(u"Unsent Text"_s, u"Text you wrote has not been sent"_s));
    const BoxRequest& warning = boxes().shown.back();
    EXPECT_EQ(warning.icon, BoxIcon::Exclamation);
    EXPECT_EQ(warning.buttons, BoxButtons::YesNo);
    EXPECT_TRUE(warning.text.contains(u"the notation in the notation window"_s)) << warning.text.toStdString();
    EXPECT_TRUE(warning.text.contains(u"the message for the ADMIN COMM or NOC log"_s));
    EXPECT_FALSE(s().client.hasEnded());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->RTB2->text(), u"He asked for his sister"_s);
    EXPECT_EQ(box(&CentrePanel::RTBC2).text(), u"Move the car back"_s);

    // Asked again, the user goes.
    boxes().answers = {BoxAnswer::Yes};
    s().client.Main().close();
    EXPECT_TRUE(waitUntil([&] { return s().client.hasEnded(); }, 10000));
}

// A hot key chosen for a notation after the link went: the user is told, as
// for a note, instead of the label silently never coming.
TEST_F(WrittenText, AHotKeyChangeWithTheLinkDownTellsTheUser)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    RichTextBox& mainLog = box(&CentrePanel::RTB1);
    const qsizetype header = mainLog.text().indexOf(u"Notation By"_s, 30);
    ASSERT_GT(header, 0);
    mainLog.setSelStart(int(header) + 20);
    QTest::mousePress(mainLog.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    MainLogHotKeys& hotKeys = s().hotKeyMenu;
    ASSERT_NE(hotKeys.mnuLHK->title(), MainLogHotKeys::kLocate);
    ASSERT_NO_FATAL_FAILURE(linkLost());
    const size_t shownBefore = boxes().shown.size();

    hotKeys.mnuHK[2]->trigger();
    s().search.mnuMLPop->hide();
    ASSERT_EQ(boxes().shown.size(), shownBefore + 1);
    EXPECT_EQ(boxes().shown.back().title, u"No Connection"_s);
    EXPECT_EQ(boxes().shown.back().text, u"You are not connected to the VORN Tessivane Server."_s);
    EXPECT_FALSE(received().contains("ADDCHANGEHK"));
}

// "Auto Update and Scroll" ticked again while a transfer arrives: the
// reload it asks for goes out once the transfer has ended.
TEST_F(WrittenText, ReTickingAutoUpdateDuringATransferReloadsAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    ASSERT_TRUE(settled());
    const QByteArray whole = test::bulkTransfer(QByteArray("NPP report line, ").repeated(40), "NPP");
    QList<QByteArray> pieces = test::splitEvery(whole.chopped(6), 160);
    pieces.last() += whole.last(6);
    ASSERT_GE(pieces.size(), 4);

    server.sendTo(link, pieces.takeFirst());
    ASSERT_TRUE(waitUntil([&] { return s().protocol.state.DatREC; }, 10000));
    QCheckBox& autoUpdate = *views().centre.Check3;
    const qsizetype before = received().size();
    autoUpdate.click();
    autoUpdate.click();
    ASSERT_TRUE(autoUpdate.isChecked());

    // Pieces keep coming, each well inside the receiver's stall watch.
    while (pieces.size() > 1) {
        QTest::qWait(200);
        if (s().protocol.state.DatREC)
            EXPECT_LT(received().indexOf("REQLOG", before), 0) << "asked for while the transfer still arrives";
        server.sendTo(link, pieces.takeFirst());
    }
    server.sendTo(link, pieces.takeFirst());
    ASSERT_TRUE(waitUntil([&] { return received().indexOf("REQLOG", before) >= 0; }, 10000));
    EXPECT_EQ(received().mid(before).count("REQLOG"), 1);
    EXPECT_TRUE(waitUntil([&] { return box(&CentrePanel::RTB2).text().contains(u"NPP report line"_s); }, 10000));
}

} // namespace
} // namespace qev
