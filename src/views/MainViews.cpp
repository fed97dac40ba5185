#include "views/MainViews.h"

#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kAdminReloadCaption = u"Reload the Full ADMIN COMM Log File"_s;
const QString kNocReloadCaption = u"Reload the Full NOC COMM Log File"_s;

// The centre of the main window; every pass of the layout follows its size.
class ViewsPane : public QWidget {
public:
    ViewsPane(std::function<void()> onResize, QWidget* parent)
        : QWidget(parent)
        , onResize_(std::move(onResize))
    {
        setObjectName(u"ViewsPane"_s);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        onResize_();
    }

private:
    std::function<void()> onResize_;
};

// Statements of the ADMIN, NOC and Records buttons whose failure must not
// stop the rest of the switch.
void ignoringErrors(const std::function<void()>& step)
{
    if (!step)
        return;
    try {
        step();
    } catch (const std::exception&) {
    }
}

bool ask(const std::function<bool()>& query)
{
    return query && query();
}

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void setShown(std::initializer_list<QWidget*> widgets, bool shown)
{
    for (QWidget* w : widgets)
        w->setVisible(shown);
}

void setEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* w : widgets)
        w->setEnabled(enabled);
}

// Places `w` in twips, in its parent's coordinates.
void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

int left(const QWidget* w) { return twips(w->x()); }
int top(const QWidget* w) { return twips(w->y()); }
int width(const QWidget* w) { return twips(w->width()); }
int height(const QWidget* w) { return twips(w->height()); }

// The case number prefixes the event's file names, so a path is built from it
// only when it names a file in the folder itself.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    for (const QChar ch : name)
        if (ch == u'/' || ch == u'\\' || ch == u':' || ch.category() == QChar::Other_Control)
            return false;
    return true;
}

void setColumnWidths(QTreeWidget* list, std::initializer_list<int> widths)
{
    int column = 0;
    for (int w : widths)
        list->setColumnWidth(column++, px(w));
}

} // namespace

MainViews::MainViews(Client& client, ServerProtocol& protocol, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
{
    MainWindow& main = client_.Main();
    pane_ = new ViewsPane([this] { FixScreen(); }, &main);
    buttons.build(pane_);
    centre.build(pane_);
    right.build(pane_);
    player.build(pane_);
    // Design places that no layout pass moves.
    place(right.Frame5, 0, 240, width(right.Frame5), height(right.Frame5));
    main.setCentralWidget(pane_);
    transferView_ = std::make_unique<ProgressBarTransferView>(buttons.PB1, [this] {
        if (centre.Check3->isChecked())
            centre.RTB1->setSelStart(centre.RTB1->textLength());
    });
    protocol_.receiver.setView(transferView_.get());

    connect(buttons.Command11, &QPushButton::clicked, this, &MainViews::Command11_Click);
    connect(buttons.Command12, &QPushButton::clicked, this, &MainViews::Command12_Click);
    connect(buttons.Command13, &QPushButton::clicked, this, &MainViews::Command13_Click);
    connect(buttons.Command24, &QPushButton::clicked, this, &MainViews::Command24_Click);
    connect(buttons.Command14, &QPushButton::clicked, this, &MainViews::Command14_Click);

    client_.hooks.viewsStartState = [this](char group) { startState(group); };
    client_.hooks.DisableCTLS = [this] { DisableCTLS(); };
    client_.hooks.disableRecordingsList = [this] { right.LV->setEnabled(false); };
    client_.hooks.dropLiveStream = [this] {
        if (player.Check4->isChecked()) {
            player.Check4->setChecked(false);
            player.Check4->setStyleSheet(QString());
        }
        player.Check4->setEnabled(false);
    };
}

MainViews::~MainViews()
{
    protocol_.receiver.setView(nullptr);
    // The hooks point here; the client may outlive the views.
    client_.hooks.viewsStartState = nullptr;
    client_.hooks.DisableCTLS = nullptr;
    client_.hooks.disableRecordingsList = nullptr;
    client_.hooks.dropLiveStream = nullptr;
}

ShellState& MainViews::shell()
{
    return client_.shell;
}

// ---- start state -----------------------------------------------------------

void MainViews::startState(char group)
{
    switch (group) {
    case 'A':
        right.Frame4->hide();
        hideNppNotice();
        place(right.Label1, left(right.Label1), 3220, width(right.Label1), height(right.Label1));
        place(right.LV, left(right.LV), 3600, width(right.LV), height(right.LV));
        right.LV->setColumnWidth(1, px(810));
        right.LV->setColumnWidth(0, px(1650));
        break;
    case 'B':
        buttons.setNocButtonShown(false);
        centre.LV1->resize(px(11295), centre.LV1->height());
        setColumnWidths(centre.LV1, {1000, 2700, 1500, 885, 1290, 800, 800, 800, 800, 1000, 2000});
        setColumnWidths(centre.SV1, {500, 7000});
        right.LV->setColumnWidth(0, px(2400));
        break;
    case 'C':
        right.LV->setEnabled(false);
        right.LV->viewport()->update();
        for (RichTextBox* box : {centre.RTB1, centre.RTB2, centre.RTBNOC})
            place(box, left(box), 240, width(box), height(box));
        centre.RTB1->show();
        setShown({centre.RTB2, centre.RTBNOC, centre.RTBC1, centre.RTBC2}, false);
        buttons.Command11->setBackColor(ViewButton::green());
        buttons.Command11->setBold(true);
        buttons.Command12->setBold(false);
        buttons.Command13->setBold(false);
        centre.Frame2->hide();
        player.Frame3->setEnabled(false);
        break;
    default:
        break;
    }
}

// ---- the view buttons --------------------------------------------------------

bool MainViews::viewButtonMayAct() const
{
    return client_.shell.AccessLevel >= 2 && !ask(hooks.dataLoadRunning);
}

void MainViews::hideNppNotice()
{
    centre.Label9->hide();
    Lab9TIM.setEnabled(false);
}

void MainViews::Command11_Click()
{
    if (!viewButtonMayAct() || !protocol_.receiver.stalledTransferCheck())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    FindActive = false;
    shell().NOCMode = false;
    hideNppNotice();
    shell().CurrentTab = 1;
    call(hooks.refreshMainLog);
    ShowCurrentView();
}

void MainViews::Command12_Click()
{
    if (!viewButtonMayAct() || !protocol_.receiver.stalledTransferCheck())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    // The "NPP Updated" notice belongs to this view and stays.
    shell().NOCMode = false;
    shell().CurrentTab = 2;
    FindActive = false;
    call(hooks.refreshNppReport);
    ShowCurrentView();
}

void MainViews::Command13_Click()
{
    if (!viewButtonMayAct() || !protocol_.receiver.stalledTransferCheck())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    shell().CurrentTab = 3;
    FindActive = false;
    shell().NOCMode = false;
    setShown({centre.Check2, centre.SV1}, false);
    centre.VoiceChatREQ_Button->setText(u"QEV to QEV Voice Chat"_s);
    centre.VoiceChatREQ_Button->show();
    setShown({centre.Command22, centre.InText, centre.PB2}, false);
    hideNppNotice();
    ignoringErrors(hooks.reloadMessageLog);
    centre.RTBC2->setFocus();
    centre.Command9->setText(kAdminReloadCaption);
    ShowCurrentView();
}

void MainViews::Command24_Click()
{
    if (!viewButtonMayAct() || !protocol_.receiver.stalledTransferCheck())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    shell().CurrentTab = 4;
    FindActive = false;
    shell().NOCMode = true;
    setShown({centre.Check2, centre.SV1}, true);
    centre.VoiceChatREQ_Button->setText(u"Request Voice Chat"_s);
    centre.VoiceChatREQ_Button->show();
    centre.VoiceChatREQ_Button->setEnabled(!ask(hooks.recordingOn));
    setShown({centre.Command22, centre.InText, centre.PB2}, true);
    hideNppNotice();
    place(right.IntULbtn, left(right.IntULbtn), top(right.Frame5) + 2640, width(right.IntULbtn),
          height(right.IntULbtn));
    centre.Command9->setText(kNocReloadCaption);
    ShowCurrentView();
    // After arranging: the reload asks for the NOC log because NOCMode is set.
    ignoringErrors(hooks.reloadMessageLog);
}

void MainViews::Command14_Click()
{
    if (!viewButtonMayAct() || !protocol_.receiver.stalledTransferCheck())
        return;
    if (ask(hooks.recordsEditCheckRunning))
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    if (hooks.setRecordPath) {
        // A refused case number leaves the store without a file to open.
        const QString& caseNumber = shell().CaseNumber;
        const QString path =
            isPlainName(caseNumber) ? shell().AppDataPath + u"/"_s + caseNumber + u"_Records.rmq"_s : QString();
        ignoringErrors([&] { hooks.setRecordPath(path); });
    }
    shell().NOCMode = false;
    shell().CurrentTab = 5;
    hideNppNotice();
    ShowCurrentView();
    ignoringErrors(hooks.refreshRecordsList);
    ignoringErrors(hooks.startEditStatusProbe);
}

// ---- arranging the panel -----------------------------------------------------

void MainViews::ClearThemUp()
{
    ViewButton* current = buttons.forView(shell().CurrentTab);
    for (ViewButton* b : {buttons.Command11, buttons.Command12, buttons.Command13, buttons.Command24,
                          buttons.Command14}) {
        if (b == current || b->isRed())
            continue;
        b->setFaceColor();
        b->setBold(false);
    }
}

void MainViews::ShowCurrentView()
{
    ShellState& s = shell();
    if ((!s.IsConnected && !s.HasConnected) || s.AccessLevel == 1)
        return;

    CentrePanel& c = centre;
    RightColumn& r = right;
    MainMenus& menus = client_.Main().menus;
    const bool connected = s.IsConnected;
    const bool panel = s.HasConnected;
    const bool editing = s.AccessLevel >= 3;
    const auto makeCurrent = [this](ViewButton* b) {
        ClearThemUp();
        b->setBackColor(ViewButton::green());
        b->setBold(true);
    };
    const auto hideNocControls = [&c] {
        setShown({c.SV1, c.VoiceChatREQ_Button, c.SitBrd_Button, c.Command22, c.InText, c.PB2}, false);
    };
    // The ADMIN COMM view and the NOC view share the message strip.
    const auto messageViewButtons = [&c, &r] {
        setEnabled({c.Command1, c.Command3, c.Command2}, false);
        r.Command4->setEnabled(true);
        setEnabled({r.Command6, r.Command7, r.Command8}, false);
    };

    switch (s.CurrentTab) {
    case 1:
        hideNocControls();
        if (connected) {
            c.Command1->setEnabled(true);
            c.Command1->show();
            c.Command3->hide();
            setEnabled({r.Command4, r.Text_Button, r.IntULbtn, r.Command6, r.Command7, r.Command8}, true);
            setShown({c.Command2, c.Check3}, true);
            c.Command2->setEnabled(editing);
            menus.mnuTeamAtt->setEnabled(editing);
            menus.mnuStamp->setEnabled(editing);
        }
        if (panel) {
            c.RTB1->show();
            setShown({c.LV1, c.RTB2, c.RTBC1, c.RTBC2, c.RTBNOC}, false);
            makeCurrent(buttons.Command11);
            setShown({c.Frame2, c.Frame7}, false);
            c.Frame1->show();
        }
        break;
    case 2:
        hideNocControls();
        if (connected) {
            c.Command1->hide();
            c.Command3->setEnabled(true);
            c.Command3->show();
            setShown({c.Command2, c.Check3}, false);
            r.Command4->setEnabled(true);
            setEnabled({r.Command6, r.Command7, r.Command8}, false);
        }
        if (panel) {
            c.RTB2->show();
            setShown({c.LV1, c.RTBNOC, c.RTB1, c.RTBC1, c.RTBC2}, false);
            makeCurrent(buttons.Command12);
            setShown({c.Frame2, c.Frame7}, false);
            c.Frame1->show();
        }
        break;
    case 3:
        hideNocControls();
        if (connected)
            messageViewButtons();
        if (panel) {
            setShown({c.RTBC1, c.RTBC2}, true);
            setShown({c.LV1, c.RTB1, c.RTB2, c.RTBNOC}, false);
            makeCurrent(buttons.Command13);
            c.Frame2->show();
            c.VoiceChatREQ_Button->show();
            c.VoiceChatREQ_Button->setEnabled(true);
            setShown({c.Frame7, c.Frame1}, false);
        }
        break;
    case 4:
        if (s.NOCMode) {
            setShown({c.VoiceChatREQ_Button, c.SitBrd_Button}, true);
            c.VoiceChatREQ_Button->setEnabled(!ask(hooks.recordingOn));
            setShown({c.SV1, c.Command22, c.InText, c.PB2}, true);
        } else {
            hideNocControls();
        }
        if (connected)
            messageViewButtons();
        if (panel) {
            if (s.NOCMode) {
                setShown({c.RTBC2, c.RTBNOC}, true);
                setShown({c.LV1, c.RTB1, c.RTB2, c.RTBC1}, false);
            } else {
                // Without NOC mode the log boxes are left as they are.
                c.LV1->hide();
            }
            makeCurrent(buttons.Command24);
            c.Frame2->show();
            setShown({c.Frame7, c.Frame1}, false);
        }
        break;
    case 5:
        hideNocControls();
        if (connected) {
            setEnabled({c.Command1, c.Command3, c.Command2}, false);
            setEnabled({r.Command4, r.Command6, r.Command7, r.Command8}, false);
        }
        if (panel) {
            c.LV1->show();
            setShown({c.RTB1, c.RTB2, c.RTBC1, c.RTBC2, c.RTBNOC}, false);
            makeCurrent(buttons.Command14);
            c.Frame2->hide();
            c.Frame7->show();
            c.Frame1->hide();
        }
        break;
    default:
        break;
    }

    // The record commands follow the access level and the edit lock, whatever
    // the connection flags say.
    if (s.CurrentTab == 5) {
        if (editing) {
            if (!ask(hooks.recordsLocked)) {
                setEnabled({c.Command17, c.Command16}, true);
                c.mnuPopEdit->setEnabled(true);
                c.mnuPopRSR->setEnabled(true);
            }
        } else {
            setEnabled({c.Command16, c.Command17}, false);
        }
    }

    placeMessageInput();
    FixScreen();
}

// In NOC mode the input box sits beside the sticky note list, which takes the
// left 4000 twips of the panel.
void MainViews::placeMessageInput()
{
    RichTextBox* input = centre.RTBC2;
    if (shell().NOCMode)
        place(input, 4240, top(input), width(centre.RTBC1) - 4000, height(input));
    else
        place(input, 240, top(input), width(centre.Frame6) - 465, height(input));
}

// ---- control enabling --------------------------------------------------------

void MainViews::EnableCTLS()
{
    CentrePanel& c = centre;
    RightColumn& r = right;
    MainMenus& menus = client_.Main().menus;
    const bool editing = shell().AccessLevel >= 3;

    c.Command1->setEnabled(true);
    c.Command2->setEnabled(editing);
    menus.mnuTeamAtt->setEnabled(editing);
    menus.mnuStamp->setEnabled(editing);
    menus.mnuAttach->setEnabled(true);
    r.Text1->setEnabled(true);
    setEnabled({c.Command3, r.Command4, r.Text_Button, r.IntULbtn, r.Command6, r.Command7, r.Command8, c.Command9,
                c.Command10},
               true);
    // The edit lock of another station keeps the record commands as it set them.
    if (!ask(hooks.recordsLocked))
        setEnabled({c.Command17, c.Command16}, true);
    setEnabled({c.Command18, c.Command20}, true);
    c.RTBC2->setLocked(false);
    r.LV->setEnabled(true);
}

void MainViews::DisableCTLS()
{
    CentrePanel& c = centre;
    RightColumn& r = right;
    MainMenus& menus = client_.Main().menus;

    // "Attachments" and the recordings list are left to the callers.
    setEnabled({c.Command1, c.Command2, c.Command3, r.Command4, r.Text_Button, r.IntULbtn, r.Command6, r.Command7,
                r.Command8, c.Command9, c.Command10, c.Command16, c.Command17, c.Command18, c.Command20},
               false);
    menus.mnuTeamAtt->setEnabled(false);
    menus.mnuStamp->setEnabled(false);
    r.Text1->setEnabled(false);
    // The typed message stays readable.
    c.RTBC2->setLocked(true);
}

// ---- layout ------------------------------------------------------------------

void MainViews::FixScreen()
{
    CentrePanel& c = centre;
    RightColumn& r = right;
    // The window's outer size in twips: the pane plus what lies around it
    // (borders, caption, menu bar and status bar).
    const int W = twips(pane_->width()) + 120;
    const int H = twips(pane_->height()) + 1080;

    // Right column.
    place(r.Frame5, W - 2655, top(r.Frame5), width(r.Frame5), height(r.Frame5));
    place(r.Frame4, left(r.Frame5), top(r.Frame4), width(r.Frame5), height(r.Frame4));
    place(r.Label1, W - 2655, top(r.Label1), width(r.Label1), height(r.Label1));
    place(r.Text_Button, left(r.Frame5) + 120, top(r.Frame5) + 2040, width(r.Text_Button), height(r.Text_Button));
    place(r.IntULbtn, left(r.Frame5) + 120, top(r.Frame5) + 2640, width(r.IntULbtn), height(r.IntULbtn));
    const bool polVisible = !r.Frame4->isHidden();
    place(r.LV, W - 2750, top(r.LV), 2460 + 150, H - (polVisible ? 6990 : 6270));
    place(r.Frame8, left(r.LV) + 135, top(r.LV) + 480, width(r.Frame8), height(r.Frame8));

    // Centre panel.
    const int F = W - 2900;
    const int G = H - 3060;
    place(c.Frame6, 120, 400, F, G);
    place(c.RTB1, 120, 240, F - 225, G - 1600);
    place(c.RTB2, 120, 240, F - 225, G - 1600);
    place(c.RTBC1, 240, top(c.RTB1), F - 465, G - 2600);
    place(c.RTBNOC, 4240, 240, width(c.RTBC1) - 4000, height(c.RTBC1));
    const int inputTop = height(c.RTBC1) + 275;
    place(c.RTBC2, 240, inputTop, F - 465, 1100);
    placeMessageInput();
    place(c.Frame2, 240, top(c.RTBC2) + 1100, F - 465, 1095);
    place(c.LV1, 120, 160, width(c.RTB1), G - 1500);
    place(c.Frame7, 120, G - 1350, width(c.LV1), 1215);
    place(c.Frame1, 120, top(c.Frame7), width(c.RTB1), 1215);
    place(c.SV1, 200, top(c.RTB1), 3900, height(c.RTBNOC));
    place(c.Command22, 240, top(c.RTBC2) + 100, 1095, 735);
    place(c.InText, width(c.Command22) + 320, top(c.RTBC2) + 325, 2700, 340);
    place(c.PB2, 240, top(c.Command22) + 800, 3900, 200);

    // The strips' buttons.
    const int stripButton = 735;
    place(c.Check3, 120, 120, 2400, 300);
    place(c.SearchResultText, 120, 480, 3000, 300);
    place(c.Label9, 120, 840, 2000, 255);
    place(c.Command1, width(c.Frame1) - 1575, 240, 1455, stripButton);
    place(c.Command3, width(c.Frame1) - 1575, 240, 1455, stripButton);
    place(c.Command2, width(c.Frame1) / 2 - 1138, 240, 2275, stripButton);
    place(c.Command16, 120, 240, 1335, stripButton);
    place(c.Command17, 1560, 240, 1335, stripButton);
    place(c.Command18, width(c.Frame7) / 2 - 1138, 240, 2275, stripButton);
    place(c.Command20, width(c.Frame7) - 1575, 240, 1455, stripButton);
    place(c.Label6, left(c.Command17) + 1440, top(c.Command17), left(c.Command18) - 105 - (left(c.Command17) + 1440),
          stripButton);
    place(c.Check1, 120, 120, 2400, 300);
    place(c.Check2, 120, 480, 2400, 300);
    place(c.VoiceChatREQ_Button, 2640, 180, 1935, stripButton);
    place(c.SitBrd_Button, 4680, 180, 1575, stripButton);
    // "Send Message" is centred in the free room left of the reload button,
    // which is placed after it.
    const int reloadLeft = left(c.Command9);
    int freeFrom = left(c.RTBNOC);
    if (shell().CurrentTab == 4)
        freeFrom = left(c.SitBrd_Button) + width(c.SitBrd_Button);
    else if (shell().CurrentTab == 3)
        freeFrom = left(c.VoiceChatREQ_Button) + width(c.VoiceChatREQ_Button);
    const int sendWidth = 1815;
    place(c.Command10, (freeFrom + reloadLeft) / 2 - sendWidth / 2, 180, sendWidth, stripButton);
    place(c.Command9, width(c.Frame2) - 2415, 180, 2295, stripButton);

    // Top row.
    place(buttons.PB1, 7800, 120, F - 7680, 255);

    // Player strip, above the status bar.
    place(player.Frame3, 120, H - 1080 - 1200, W - 420, 1140);
    place(player.Check4, width(player.Frame3) - 2200, 240, 2100, 300);
}

} // namespace qev
