#pragma once

#include "platform/VbTimer.h"
#include "protocol/OpenRequests.h"
#include "tools/ConversationFiles.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <array>

class QWidget;

namespace qev {

class BulkContents;
class Client;
class FeatureMessages;
class GlobalParameters;
class MainViews;
class ServerProtocol;
class TextConvViewer;
class UpdateNotices;

// The text conversations of the event: the launchers on the main window, the
// viewer with its four live conversations, the unread markers, the messages
// that arrive for it and the "[name.ext]" file links in the panes.
//
// The waits here share one guard of 6 s (Safety_TIM): a wait turns it on
// without restarting it when it already runs, and a wait that succeeds leaves
// it running, so waits that follow one another share the time the first one
// started. Each wait ends when the server's transfer clears ReqPending or the
// guard has run out, the guard tested first.
class TextConversations : public QObject {
    Q_OBJECT
public:
    TextConversations(Client& client, ServerProtocol& protocol, MainViews& views, UpdateNotices& notices,
                      FeatureMessages& features, BulkContents& bulk, const GlobalParameters& globals,
                      QObject* parent = nullptr);
    ~TextConversations() override;

    ConversationTables tables;
    // Conversation n (1 to 4) has text that arrived while its tab was not
    // selected; element 0 is never set.
    std::array<bool, 5> TxtTabAlert{};
    // The last press in a pane and the link found there.
    int TxtLinkPane = 0;
    int TxtLinkCaret = 0;
    int TxtLinkStart = 0;
    int TxtLinkEnd = 0;
    bool TxtLinkFound = false;
    QByteArray TxtLinkFile;

    VbTimer Safety_TIM{6000};
    VbTimer TxCheckr_TIM{10};

    // The viewer while it is loaded, else null.
    TextConvViewer* viewer() const;
    bool viewerOpen() const;

    // The launchers: the "Text Conversations" button and the View menu's item.
    void Text_Button_Click();
    void mnuTN_Click();

    // The server's messages and transfers for the open viewer.
    void InsertText(const QByteArray& record);
    void ReUpAll();
    void conversationPane(int pane, const QByteArray& rtf);

    // The files the server sent, read into the tables.
    bool LoadTxTCol();
    bool LoadUpTextFiles();

    // The viewer's own steps.
    void LoadUpTextF();
    bool RestoreConversation(int n);
    bool ManageAlerts(int mode, int tab = 0);
    void AlertTIM_Timer();
    void tabChanged();
    void reloadCurrentConversation();
    void openTextDataFolder();
    void paneMousePressed(int pane, Qt::MouseButton button);
    void FinishCheck();
    void paneDoubleClicked(int pane);
    void openLink();

    // The colour of an unread marker that is lit.
    static QColor markerLitColour();

private:
    void launch(bool fromButton);
    void loadViewer();
    void hideConversations();
    bool waitForServer(QWidget* busy);
    void timeOutBox(const QString& secondLine, const QString& title);
    TextConvViewer& ensureViewer();
    QColor buttonFace() const;

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    UpdateNotices& notices_;
    FeatureMessages& features_;
    BulkContents& bulk_;
    const GlobalParameters& globals_;
    QPointer<TextConvViewer> viewer_;
};

} // namespace qev
