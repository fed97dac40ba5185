#include "tools/TextConversations.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/PlainText.h"
#include "platform/ShellOpen.h"
#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ShellHelpers.h"
#include "shell/StandBy.h"
#include "shell/TextHelpers.h"
#include "tools/ConversationText.h"
#include "tools/TextConvViewer.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"
#include "views/UpdateNotices.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString crlf = u"\r\n"_s;
const QString kFailedToReceive = u"Failed to recieve data from VORN Tessivane."_s;

void setPaneBackground(RichTextBox* pane, const QColor& colour)
{
    QPalette p = pane->palette();
    p.setColor(QPalette::Base, colour);
    pane->setPalette(p);
}

QString firstWord(const QString& title)
{
    return title.section(u' ', 0, 0);
}

} // namespace

TextConversations::TextConversations(Client& client, ServerProtocol& protocol, MainViews& views,
                                     UpdateNotices& notices, FeatureMessages& features, BulkContents& bulk,
                                     const GlobalParameters& globals, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , notices_(notices)
    , features_(features)
    , bulk_(bulk)
    , globals_(globals)
{
    connect(&Safety_TIM, &VbTimer::fired, this, [this] { Safety_TIM.setEnabled(false); });
    connect(&TxCheckr_TIM, &VbTimer::fired, this, [this] {
        TxCheckr_TIM.setEnabled(false);
        FinishCheck();
    });
}

TextConversations::~TextConversations()
{
    delete viewer_.data();
}

TextConvViewer* TextConversations::viewer() const
{
    return viewerOpen() ? viewer_.data() : nullptr;
}

bool TextConversations::viewerOpen() const
{
    return features_.state.TextConvViewerOpen && viewer_;
}

QColor TextConversations::markerLitColour()
{
    return QColor(255, 0, 0);
}

QColor TextConversations::buttonFace() const
{
    return client_.Main().palette().color(QPalette::Button);
}

bool TextConversations::LoadTxTCol()
{
    return qev::LoadTxTCol(client_.shell.AppDataPath, tables);
}

bool TextConversations::LoadUpTextFiles()
{
    return qev::LoadUpTextFiles(client_.shell.AppDataPath, tables);
}

// ---- launchers -----------------------------------------------------------------

void TextConversations::Text_Button_Click()
{
    launch(true);
}

void TextConversations::mnuTN_Click()
{
    launch(false);
}

void TextConversations::launch(bool fromButton)
{
    if (client_.shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    protocol_.sender.sendRequest("REQTXTD");
    const bool answered = waitForServer(&client_.Main());
    if (client_.hasEnded())
        return;
    if (!answered) {
        timeOutBox(u"There might not be any current conversations."_s, u"Try Again"_s);
        return;
    }
    if (fromButton)
        notices_.clearTextButton();
    if (viewerOpen()) {
        viewer_->raise();
        viewer_->activateWindow();
        return;
    }
    loadViewer();
}

bool TextConversations::waitForServer(QWidget* busy)
{
    protocol_.state.ReqPending = true;
    Safety_TIM.setEnabled(true);
    const QPointer<QWidget> pointerOwner = busy;
    if (pointerOwner)
        pointerOwner->setCursor(Qt::WaitCursor);
    waitUntil([this] { return !Safety_TIM.enabled() || !protocol_.state.ReqPending || client_.hasEnded(); });
    if (pointerOwner)
        pointerOwner->unsetCursor();
    return Safety_TIM.enabled() && !protocol_.state.ReqPending;
}

void TextConversations::timeOutBox(const QString& secondLine, const QString& title)
{
    client_.boxes().show(title, kFailedToReceive + crlf + secondLine, BoxIcon::Exclamation);
    protocol_.state.ReqPending = false;
}

// ---- the viewer ------------------------------------------------------------------

TextConvViewer& TextConversations::ensureViewer()
{
    if (viewer_)
        return *viewer_;
    auto* v = new TextConvViewer(&client_.Main());
    viewer_ = v;
    connect(&v->AlertTIM, &VbTimer::fired, this, &TextConversations::AlertTIM_Timer);
    connect(v->SSTab1, &QTabWidget::currentChanged, this, &TextConversations::tabChanged);
    connect(v->Command1, &QPushButton::clicked, this, &TextConversations::reloadCurrentConversation);
    connect(v->Command3, &QPushButton::clicked, this, &TextConversations::openTextDataFolder);
    for (int i = 0; i < 4; ++i) {
        connect(v->rtb[i], &RichTextBox::mousePressed, this,
                [this, i](Qt::MouseButton button, QPoint) { paneMousePressed(i, button); });
        connect(v->rtb[i], &RichTextBox::doubleClicked, this, [this, i] { paneDoubleClicked(i); });
    }
    v->onClosed = [this] {
        features_.state.TextConvViewerOpen = false;
        // What was still going into the panes stops: the next opening asks
        // for every conversation again.
        if (viewer_)
            for (RichTextBox* pane : viewer_->rtb)
                pane->setText(QString());
    };
    return *v;
}

void TextConversations::hideConversations()
{
    // The panes keep their text: a conversation that cannot be fetched again
    // still shows what the user was reading.
    TextConvViewer& v = *viewer_;
    for (int t = 0; t < 4; ++t)
        v.SSTab1->setTabVisible(t, false);
    v.setTabStripShown(false);
    v.Command3->hide();
    v.Command1->setEnabled(false);
    v.setBannerColours(tables.TxtBackColor.color(), tables.TxtInColor.color(), tables.TxtHeaderColor.color());
    v.Label2->clear();
    v.Label3->clear();
}

void TextConversations::loadViewer()
{
    TextConvViewer& v = ensureViewer();
    // A window loaded anew starts with empty panes and no tabs.
    for (int t = 0; t < 4; ++t) {
        v.SSTab1->setTabText(t, QString());
        v.rtb[t]->setText(QString());
    }
    MakeTopmost(true, &v);
    features_.state.TextConvViewerOpen = true;
    hideConversations();
    ManageAlerts(4);
    v.AlertTIM.setEnabled(true);
    v.show();
    LoadUpTextF();
}

void TextConversations::LoadUpTextF()
{
    if (!LoadUpTextFiles())
        return;
    for (int n = 1; n <= 4; ++n) {
        if (!viewerOpen())
            return;
        if (!tables.TxtActive[n])
            continue;
        RestoreConversation(n);
        if (TextConvViewer* v = viewer())
            v->Command3->show();
    }
}

bool TextConversations::RestoreConversation(int n)
{
    TextConvViewer* v = viewer();
    if (!v || n < 1 || n > 4)
        return false;
    const int t = n - 1;
    v->SSTab1->setTabVisible(t, true);
    const QString& title = tables.TxtTitle[n];
    if (title.isEmpty())
        return false;
    v->SSTab1->setTabText(t, plainCaption(firstWord(title)));

    protocol_.sender.sendRequest("REQTXT" + QByteArray::number(t));
    const bool answered = waitForServer(v);
    if (client_.hasEnded())
        return false;
    if (!answered) {
        timeOutBox(u"There might not be any current conversations."_s, u"Try Again"_s);
        return false;
    }
    v = viewer();
    if (!v)
        return false;
    RichTextBox* pane = v->rtb[t];
    setPaneBackground(pane, tables.TxtBackColor.color());
    // At the end of the conversation once it is in.
    pane->queueWork([header = tables.TxtHeaderColor.color()](RichTextBox& box, const QDeadlineTimer&) {
        box.setSelStart(box.textLength());
        box.setSelAlignment(Qt::AlignHCenter);
        box.setSelColor(header);
        return true;
    });
    v->setTabStripShown(true);
    v->SSTab1->setCurrentIndex(t);
    ManageAlerts(3, t);
    v->Label2->setText(title);
    v->Label3->setText(FormatPhone(tables.TxtPhone[n], globals_.GlobalP.PhoneStyle));
    // Tab 0 comes to the front when its conversation is there; otherwise the
    // restored one stays on screen.
    if (v->SSTab1->isTabVisible(0))
        v->SSTab1->setCurrentIndex(0);
    v->Command1->setEnabled(true);
    return true;
}

bool TextConversations::ManageAlerts(int mode, int tab)
{
    TextConvViewer* v = viewer_.data();
    if (!v)
        return false;
    if (mode == 3) {
        if (tab < 0 || tab > 3)
            return false;
        for (int m = 0; m < 4; ++m)
            v->setMarkerShown(tab + 4 * m, true);
        return true;
    }
    if (mode == 4) {
        for (int i = 0; i < 16; ++i) {
            v->setMarkerShown(i, false);
            v->setMarkerColour(i, buttonFace());
        }
        return true;
    }
    return false;
}

void TextConversations::AlertTIM_Timer()
{
    TextConvViewer* v = viewer();
    if (!v)
        return;
    for (int k = 1; k <= 4; ++k) {
        const int j = k - 1;
        const bool lit = v->markerColour(j) == markerLitColour();
        if (TxtTabAlert[k]) {
            const QColor next = lit ? buttonFace() : markerLitColour();
            for (int m = 0; m < 4; ++m)
                v->setMarkerColour(j + 4 * m, next);
        } else if (lit) {
            for (int m = 0; m < 4; ++m)
                v->setMarkerColour(j + 4 * m, buttonFace());
        }
    }
}

void TextConversations::tabChanged()
{
    TextConvViewer* v = viewer();
    if (!v)
        return;
    const int index = v->SSTab1->currentIndex();
    if (index < 0 || index > 3)
        return;
    const int k = index + 1;
    TxtTabAlert[k] = false;
    for (int t = 0; t < 4; ++t)
        v->SSTab1->tabBar()->setTabTextColor(t, Qt::black);
    v->Label2->setText(tables.TxtTitle[k]);
    v->Label3->setText(FormatPhone(tables.TxtPhone[k], globals_.GlobalP.PhoneStyle));
    v->setBannerColours(tables.TxtBackColor.color(), tables.TxtInColor.color(), tables.TxtHeaderColor.color());
}

// ---- what the server sends the open viewer ------------------------------------------

void TextConversations::conversationPane(int pane, const QByteArray& rtf)
{
    // A pane that arrives while the viewer is closed is not kept: the next
    // opening asks for every conversation again.
    TextConvViewer* v = viewer();
    if (!v || pane < 0 || pane > 3)
        return;
    // In steps, as a log goes in, the caret at its end once it is in: a
    // conversation grows over an event as a log does.
    v->rtb[pane]->replaceRtf(rtf);
}

void TextConversations::InsertText(const QByteArray& record)
{
    TextConvViewer* v = viewer();
    if (!v)
        return;
    const std::optional<ConversationRecord> message = parseConversationRecord(record);
    if (!message)
        return;
    RichTextBox* pane = v->rtb[message->pane];
    setPaneBackground(pane, tables.TxtBackColor.color());
    // After what still goes into the pane (a conversation loading), in its
    // turn; the text in steps, as a long message does not hold the station.
    pane->queueWork([outgoing = message->outgoing, header = tables.TxtHeaderColor.color()](RichTextBox& box,
                                                                                         const QDeadlineTimer&) {
        box.setSelStart(box.textLength());
        box.setSelAlignment(outgoing ? Qt::AlignRight : Qt::AlignLeft);
        box.setSelColor(header);
        return true;
    });
    pane->queueSelText(message->header + crlf);
    pane->queueWork([body = message->outgoing ? tables.TxtOutColor.color() : tables.TxtInColor.color()](
                        RichTextBox& box, const QDeadlineTimer&) {
        box.setSelColor(body);
        return true;
    });
    pane->queueSelText(message->record, message->bodyFrom, message->bodyTo, crlf + crlf);
    pane->queueWork([](RichTextBox& box, const QDeadlineTimer&) {
        box.setSelStart(box.textLength());
        return true;
    });
    if (message->pane != v->SSTab1->currentIndex()) {
        TxtTabAlert[message->pane + 1] = true;
        features_.PlayTextSound();
    }
}

void TextConversations::ReUpAll()
{
    TextConvViewer* v = viewer();
    if (!v)
        return;
    const int remembered = v->SSTab1->currentIndex();
    hideConversations();
    ManageAlerts(4);

    protocol_.sender.sendRequest("REQTXTD");
    const bool answered = waitForServer(v);
    if (client_.hasEnded())
        return;
    if (!answered) {
        timeOutBox(u"Close this window and re-open to try again."_s, u"Data TimeOut"_s);
        return;
    }
    LoadUpTextF();
    if (TextConvViewer* open = viewer(); open && remembered >= 0 && open->SSTab1->isTabVisible(remembered))
        open->SSTab1->setCurrentIndex(remembered);
}

// ---- buttons --------------------------------------------------------------------

void TextConversations::reloadCurrentConversation()
{
    TextConvViewer* v = viewer();
    if (!v || client_.shell.AccessLevel < 2)
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    protocol_.sender.sendRequest("REQTXT" + QByteArray::number(std::max(0, v->SSTab1->currentIndex())));
}

void TextConversations::openTextDataFolder()
{
    client_.opener().open(client_.shell.TextDataPath + u'/');
}

// ---- file links -------------------------------------------------------------------

void TextConversations::paneMousePressed(int pane, Qt::MouseButton button)
{
    TxtLinkPane = pane;
    if (button != Qt::LeftButton)
        return;
    TextConvViewer* v = viewer();
    TxtLinkFound = false;
    TxtLinkCaret = v ? v->rtb[pane]->selStart() : 0;
    TxtLinkFile.clear();
    TxtLinkStart = 0;
    TxtLinkEnd = 0;
    TxCheckr_TIM.setEnabled(true);
}

void TextConversations::FinishCheck()
{
    TextConvViewer* v = viewer();
    if (!v || TxtLinkPane < 0 || TxtLinkPane > 3)
        return;
    RichTextBox* pane = v->rtb[TxtLinkPane];
    TxtLinkCaret = pane->selStart();
    TxtLinkFound = false;
    const std::optional<TextLink> link = findTextLink(pane->text(), TxtLinkCaret);
    if (!link)
        return;
    TxtLinkStart = link->start;
    TxtLinkEnd = link->end;
    TxtLinkFile = cp1252::encode(link->file);
    TxtLinkFound = true;
    pane->select(TxtLinkStart, TxtLinkEnd - TxtLinkStart);
}

void TextConversations::paneDoubleClicked(int pane)
{
    // The second press of a double click starts a new check; the caret is
    // already in place, so the check runs now rather than after it.
    if (pane == TxtLinkPane && TxCheckr_TIM.enabled()) {
        TxCheckr_TIM.setEnabled(false);
        FinishCheck();
    }
    if (TxtLinkFound && !TxtLinkFile.isEmpty())
        openLink();
}

void TextConversations::openLink()
{
    const QByteArray name = TxtLinkFile;
    if (!IsTextLinkName(cp1252::decode(name)))
        return;
    const QString path = bulk_.writers.textDataFile(cp1252::decode(name));
    if (FileExists(path)) {
        client_.Examine(path);
        return;
    }
    // The file is stored under this name whenever it comes, whatever the
    // user clicks meanwhile.
    OpenRequests<QByteArray>& requested = bulk_.flags.textLinkRequests;
    const auto ticket = requested.asked(name);
    const bool sent = protocol_.sender.sendRequest("GETTXTPIC@" + name + "@");
    if (!sent)
        requested.withdraw(ticket);
    if (!sent) {
        const SendFailure& failure = protocol_.sender.lastFailure();
        client_.boxes().show(u"Data Transfer Error"_s,
                             u"An error occurred while attempting to obtain this file:"_s + crlf + crlf +
                                 u"Error# "_s + QString::number(failure.number) + u" - "_s + failure.description,
                             BoxIcon::Exclamation);
        return;
    }
    bool answered = waitForServer(viewer());
    // A late file of a link asked for earlier came first: this one's is
    // still on its way, within the same time limit.
    while (answered && requested.isOpen(ticket) && !client_.hasEnded())
        answered = waitForServer(viewer());
    if (client_.hasEnded())
        return;
    if (!answered) {
        timeOutBox(u"Double Click the file to try again."_s, u"Time Out Error"_s);
        return;
    }
    client_.Examine(path);
}

} // namespace qev
