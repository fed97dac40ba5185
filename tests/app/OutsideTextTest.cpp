// Text from outside (the server, a datagram) is shown as text: nothing of it
// is read as markup. And a label whose text changes reads as what it shows,
// with its fixed purpose as its description.
#include "app/StartedStation.h"

#include "shell/ConnectFormNEW.h"
#include "shell/StatusPanels.h"
#include "shell/UDPloc.h"
#include "support/ShownText.h"
#include "views/RichTextBox.h"

#include <QAccessible>
#include <QLabel>
#include <QTimer>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

// Markup that would show as a bold word and load a file the sender names.
const QByteArray kMarkup = "<b>Dana</b><img src=\"/tmp/qevtest-fifo\">";
const QString kMarkupText = QString::fromLatin1(kMarkup);

class OutsideText : public test::StartedStation {
protected:
    void arrive(const QByteArray& message) { s().protocol.dispatcher.WS1_DataArrival(message); }

    static void expectLiteral(const QLabel& label, const QString& expected)
    {
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(test::shownText(label), expected);
    }
};

TEST_F(OutsideText, EveryPlaceShowsMarkupLiterally)
{
    ASSERT_TRUE(start(*station));

    // The editing user the server names.
    arrive("IsEditing" + kMarkup);
    expectLiteral(*s().views.centre.Label6, u"Record File being edited by "_s + kMarkupText);

    // The proof-of-life stamp and its tooltip.
    arrive("NPOLUPDATE" + kMarkup);
    expectLiteral(*s().views.right.Label8, kMarkupText);
    EXPECT_EQ(test::shownToolTip(*s().views.right.Label8), kMarkupText);

    // The connect dialog's line with the located server's address.
    s().client.shell.ServerIP = kMarkupText;
    QString dialogLine;
    Qt::TextFormat dialogFormat = Qt::AutoText;
    whenShown([&] { return s().join.connectFormIfMade(); }, [&] {
        ConnectFormNEW& form = s().join.connectForm();
        form.ApplyConnectMethod();
        dialogLine = test::shownText(*form.Label1);
        dialogFormat = form.Label1->textFormat();
        s().join.closeConnectForm();
    });
    s().join.showConnectDialog();
    EXPECT_EQ(dialogFormat, Qt::PlainText);
    EXPECT_TRUE(dialogLine.endsWith(kMarkupText)) << dialogLine.toStdString();

    // The locator tool's line with the address a datagram gives.
    QString toolLine;
    Qt::TextFormat toolFormat = Qt::AutoText;
    QString toolLog;
    whenShown([&] { return s().locatorTool.window(); }, [&] {
        UDPloc* tool = s().locatorTool.window();
        tool->datagramArrived("VORNComSERVCTL" + kMarkup);
        toolLine = test::shownText(*tool->Label1);
        toolFormat = tool->Label1->textFormat();
        tool->close();
    });
    s().locatorTool.mnuUDP_Click();
    EXPECT_EQ(toolFormat, Qt::PlainText);
    EXPECT_EQ(toolLine, u"Server Located at: "_s + kMarkupText);
}

// What a screen reader reads: the value a label shows; what it is for comes
// as its description.
TEST_F(OutsideText, ChangingLabelsReadAsWhatTheyShow)
{
    ASSERT_TRUE(start(*station));
    arrive("NPOLUPDATE12/14/2026 10:42 - voice");
    arrive("IsEditingKim");
    s().views.centre.SearchResultText->setText(u"3 found"_s);
    s().views.buttons.CDown->setText(u"01:59:58"_s);

    const struct {
        QLabel* label;
        QString shows;
        QString purpose;
    } labels[] = {
        {s().views.buttons.CDown, u"01:59:58"_s, u"Deadline"_s},
        {s().views.centre.SearchResultText, u"3 found"_s, u"Search Result"_s},
        {s().views.right.Label8, u"12/14/2026 10:42 - voice"_s, u"Last Proof of Life"_s},
        {s().views.centre.Label6, u"Record File being edited by Kim"_s, u"Edit Lock"_s},
        {s().views.centre.Label9, u"NPP Updated"_s, QString()},
        {s().client.Main().StBar1->panel(6), u"Not Connected"_s, u"Status panel 6"_s},
        {s().client.Main().StBar1->panel(3), u"SpellCheck Unavailable"_s, u"Status panel 3"_s},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(l.label);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name), l.shows);
        EXPECT_EQ(reader->text(QAccessible::Description), l.purpose);
    }
}

} // namespace
} // namespace qev
