/*
 * Builds the centre of the main window, switches it between its five views and keeps its controls
 * placed as the window's size changes. The pane's resize runs Form_Resize, which runs FixScreen:
 * currentLayout reads each named control's geometry in twips, layoutPass recomputes it, and
 * applyLayout writes back only the controls that changed. The player strip follows later through
 * two timers, TimerRS for the first step and CleanerTIM for the final one. Each view button checks
 * access, load, transfer and connection state, sets CurrentTab and NOCMode in the shell state and
 * calls its hooks. It then calls ShowCurrentView, which shows the view's controls and reruns the
 * layout. The client's hooks point back at this object and are cleared when it is destroyed.
 */
#include "views/MainViews.h"

#include "platform/Wait.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ReceivedFiles.h"
#include "shell/TimerHost.h"
#include "views/FileListBox.h"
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
#include <QStatusBar>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Command9's captions: the ADMIN COMM button sets the first and the NOC button the second.
const QString kAdminReloadCaption = u"Reload the Full ADMIN COMM Log File"_s;
const QString kNocReloadCaption = u"Reload the Full NOC COMM Log File"_s;

// The centre of the main window; every pass of the layout follows its size.
class ViewsPane : public QWidget {
public:
    // onResize runs after Qt's own resize handling, so it sees the new size; MainViews passes
    // Form_Resize.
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
    // An unset step does nothing. A std::exception thrown by the step is swallowed so the caller's
    // next statements still run; other exception types still propagate.
    if (!step)
        return;
    try {
        step();
    } catch (const std::exception&) {
    }
}

// An unset query counts as false. For example, an unset dataLoadRunning reads as "no load
// running", so the view buttons may act.
bool ask(const std::function<bool()>& query)
{
    return query && query();
}

// Runs the hook only when one is set.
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
    // Converts twips to pixels; only the size is clamped at zero, a negative left or top is kept.
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

// Reads a widget's current geometry back in twips, the units place and the layout model use.
int left(const QWidget* w) { return twips(w->x()); }
int top(const QWidget* w) { return twips(w->y()); }
int width(const QWidget* w) { return twips(w->width()); }
int height(const QWidget* w) { return twips(w->height()); }


// Widths are in twips and go to columns 0, 1, 2 and so on in order; columns past the list keep
// their widths.
void setColumnWidths(QTreeWidget* list, std::initializer_list<int> widths)
{
    int column = 0;
    for (int w : widths)
        list->setColumnWidth(column++, px(w));
}

} // namespace

// The panels are built into the pane before the design places are applied, because controls are
// found by object name among the pane's children.
MainViews::MainViews(Client& client, ServerProtocol& protocol, QObject* parent)
    : QObject(parent)
    , client_(client)
    , protocol_(protocol)
{
    MainWindow& main = client_.Main();
    pane_ = new ViewsPane([this] { Form_Resize(); }, &main);
    buttons.build(pane_);
    centre.build(pane_);
    right.build(pane_);
    player.build(pane_);
    // The design's places; the passes move what follows the window's size.
    const LayoutModel design = designLayout();
    // Names with no widget in the pane are skipped. Design rects are set directly here, not
    // through a pass, so nothing counts them as changed.
    for (const auto& [name, r] : design.rects())
        if (QWidget* w = control(name))
            w->setGeometry(px(r.left), px(r.top), px(r.width), px(r.height));
    connect(&TimerRS, &VbTimer::fired, this, [this] {
        // Disabling first makes the timer a one-shot; FixScreen enables it again for each pass.
        TimerRS.setEnabled(false);
        LayoutModel model = currentLayout();
        playerStripFirstStep(model, outerW(), statusBarTop());
        applyLayout(model);
    });
    connect(&client_.TF().CleanerTIM, &VbTimer::fired, this, [this] {
        client_.TF().CleanerTIM.setEnabled(false);
        CleanUpPlayer();
    });
    main.setCentralWidget(pane_);
    // The window's places were made for its design type size; controls with
    // a type of their own keep it.
    QFont font = pane_->font();
    // Set on the pane, so child controls without a font of their own inherit this size.
    font.setPointSizeF(8.25);
    pane_->setFont(font);
    // Transfer progress shows on PB1. The callback moves the Main Log's caret to the end once it
    // settles, but only while Check3 is ticked.
    transferView_ = std::make_unique<ProgressBarTransferView>(buttons.PB1, [this] {
        if (centre.Check3->isChecked())
            centre.RTB1->caretToEndWhenSettled(this);
    });
    // The receiver keeps this view until the destructor hands it nullptr, which happens before
    // transferView_ is destroyed with the members.
    protocol_.receiver.setView(transferView_.get());

    connect(buttons.Command11, &QPushButton::clicked, this, &MainViews::Command11_Click);
    connect(buttons.Command12, &QPushButton::clicked, this, &MainViews::Command12_Click);
    connect(buttons.Command13, &QPushButton::clicked, this, &MainViews::Command13_Click);
    connect(buttons.Command24, &QPushButton::clicked, this, &MainViews::Command24_Click);
    connect(buttons.Command14, &QPushButton::clicked, this, &MainViews::Command14_Click);

    client_.hooks.viewsStartState = [this](char group) { startState(group); };
    client_.hooks.DisableCTLS = [this] { DisableCTLS(); };
    client_.hooks.disableRecordingsList = [this] { right.LV->setEnabled(false); };
}

MainViews::~MainViews()
{
    // Runs in the destructor body, so the receiver drops the view before the unique_ptr member
    // frees it.
    protocol_.receiver.setView(nullptr);
    // The hooks point here; the client may outlive the views.
    client_.hooks.viewsStartState = nullptr;
    client_.hooks.DisableCTLS = nullptr;
    client_.hooks.disableRecordingsList = nullptr;
}

ShellState& MainViews::shell()
{
    return client_.shell;
}

// ---- start state -----------------------------------------------------------

void MainViews::startState(char group)
{
    // Three groups of start-up settings; any other character changes nothing. Group 'A' puts
    // Label1 and LV at 3220 and 3600, the tops arrangeRightColumn gives with the proof-of-life
    // frame hidden.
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
        // Group 'C' forgets the file, greys the recordings list and leaves the Main Log as the
        // only view, with its button green and bold.
        right.File1->FileName.clear();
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
    // Needs access level 2 or more and no data load running; an unset load hook counts as not
    // running.
    return client_.shell.AccessLevel >= 2 && !ask(hooks.dataLoadRunning);
}

void MainViews::hideNppNotice()
{
    centre.Label9->hide();
    Lab9TIM.setEnabled(false);
}

void MainViews::Command11_Click()
{
    // Checks run in order: access and load first, then a stalled transfer, then the connection.
    // Only a failed connection check shows a notice; every failure leaves the view as it was.
    if (!viewButtonMayAct() || !protocol_.receiver.stalledTransferCheck())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    // Clearing FindActive ends any search in progress.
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
    // A failing reload must not stop the focus and caption settings below.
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
    // Voice chat is offered only while no recording runs; an unset hook leaves it enabled.
    centre.VoiceChatREQ_Button->setEnabled(!ask(hooks.recordingOn));
    setShown({centre.Command22, centre.InText, centre.PB2}, true);
    hideNppNotice();
    // The same top as the last step of layoutPass (Frame5's top + 2640).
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
    // While a records edit check runs, the button does nothing, not even the connection notice.
    if (ask(hooks.recordsEditCheckRunning))
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    if (hooks.setRecordPath) {
        const QString name = CaseFileName(shell().CaseNumber, u"_Records.rmq");
        // An empty file name gives an empty path, not AppDataPath followed by a slash.
        const QString path = name.isEmpty() ? QString() : shell().AppDataPath + u"/"_s + name;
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
    // Each view button other than the current one goes back to its face colour and normal weight,
    // except the red ones, which keep their look.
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
    // Nothing is arranged for a station that has never connected, or at access level 1.
    if ((!s.IsConnected && !s.HasConnected) || s.AccessLevel == 1)
        return;

    CentrePanel& c = centre;
    RightColumn& r = right;
    MainMenus& menus = client_.Main().menus;
    // IsConnected decides which commands are enabled; HasConnected decides which views are shown.
    // After a disconnect the views still switch but the commands stay as they were.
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
        // Only NOC mode shows the sticky note list, voice chat, situation board and message input;
        // otherwise they are hidden as in the other views.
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
        // At level 3 or more the record commands are enabled unless another station's edit lock
        // holds them, in which case they are left as they are. Below level 3 they are always
        // disabled.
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

    // FixScreen then sets RTBC2's left and width again from the window's size.
    placeMessageInput();
    FixScreen();
}

// In NOC mode the input box sits beside the sticky note list, which takes the
// left 4000 twips of the panel.
void MainViews::placeMessageInput()
{
    // With the design sizes, NOC mode gives left 4240 and width 8635 − 4000 = 4635. Otherwise it
    // gives left 240 and width 9100 − 465 = 8635.
    RichTextBox* input = centre.RTBC2;
    if (shell().NOCMode)
        place(input, 4240, top(input), width(centre.RTBC1) - 4000, height(input));
    else
        place(input, 240, top(input), width(centre.Frame6) - 465, height(input));
}

// ---- control enabling --------------------------------------------------------

void MainViews::EnableCTLS()
{
    // Puts back what DisableCTLS took away; editing commands and menus still need access level 3.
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

// Reached through client_.hooks.DisableCTLS as well as directly.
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

namespace {

// Every control the layout places or reads, by name.
const QStringList& layoutNames()
{
    // Built once, on the first call. It holds the design's names in the map's sorted order, plus
    // CDown, which the design lacks but layoutPass places.
    static const QStringList names = [] {
        QStringList n;
        const LayoutModel design = designLayout();
        for (const auto& [name, rect] : design.rects())
            n.append(name);
        n.append(u"CDown"_s);
        return n;
    }();
    return names;
}

} // namespace

QWidget* MainViews::control(const QString& name) const
{
    // findChild searches every descendant of the pane by object name and returns nullptr when
    // there is none.
    return pane_->findChild<QWidget*>(name);
}

LayoutModel MainViews::currentLayout() const
{
    // Only controls present in the pane enter the model. Settings that name absent ones are
    // refused by the model and counted, and the rest of the pass continues.
    LayoutModel model;
    for (const QString& name : layoutNames())
        if (const QWidget* w = control(name))
            model.add(name, {left(w), top(w), width(w), height(w)});
    return model;
}

void MainViews::applyLayout(const LayoutModel& model)
{
    // Only changed controls are written, so controls the pass did not move keep their exact pixel
    // geometry, with no trip through twips.
    for (const QString& name : model.changed()) {
        QWidget* w = control(name);
        const std::optional<TwipRect> r = model.rect(name);
        if (w && r)
            w->setGeometry(px(r->left), px(r->top), px(r->width), px(r->height));
    }
}

int MainViews::outerW() const
{
    // The pass arithmetic counts the sizing borders and caption, so the Qt size is widened by
    // them.
    return outerWidth(client_.Main().width());
}

int MainViews::outerH() const
{
    return outerHeight(client_.Main().height());
}

int MainViews::statusBarTop() const
{
    const QWidget* bar = client_.Main().statusBar();
    // With no visible status bar, the pane's bottom stands in for its top. Otherwise the bar's
    // position is mapped from the window into the pane's coordinates.
    if (!bar || bar->isHidden())
        return twips(pane_->height());
    return twips(pane_->mapFrom(&client_.Main(), bar->pos()).y());
}

void MainViews::FixScreen()
{
    LayoutModel model = currentLayout();
    LayoutInput in;
    in.W = outerW();
    in.H = outerH();
    in.currentTab = shell().CurrentTab;
    in.nocMode = shell().NOCMode;
    // The pass needs the proof-of-life and countdown states because they shorten the recordings
    // list and the progress bar.
    in.polVisible = right.POLVisible;
    if (const QWidget* countdown = control(u"CDown"_s))
        in.countdownVisible = !countdown->isHidden();
    layoutPass(model, in);
    applyLayout(model);
    right.LV->setColumnWidth(0, px(1650)); // "File Name"
    right.LV->setColumnWidth(1, px(810));  // "Duration"

    // The player strip follows in two deferred steps; a burst of passes
    // places it finally once, after the last.
    TimerRS.setEnabled(true);
    // Disabling then enabling restarts the countdown, so a burst of passes ends in one final
    // player step after the last of them.
    VbTimer& cleaner = client_.TF().CleanerTIM;
    cleaner.setEnabled(false);
    cleaner.setEnabled(true);
}

void MainViews::Form_Resize()
{
    FixScreen();
    // The player refresh is stopped while queued events run, then restarted only when
    // GlobParmsTimInteger is above 10.
    VbTimer& refresh = client_.TF().PlayerRefreshTIM;
    refresh.setEnabled(false);
    // What is already queued (a load step among it) runs before the load
    // state is read.
    doEvents();
    if (shell().GlobParmsTimInteger > 10)
        refresh.setEnabled(true);
}

void MainViews::CleanUpPlayer()
{
    LayoutModel model = currentLayout();
    playerStripFinalStep(model, outerW(), statusBarTop());
    applyLayout(model);
    // Command19 is only ever hidden here, when Check4 is unticked; it is never shown here.
    if (!player.Check4->isChecked())
        player.Command19->hide();
}

} // namespace qev
