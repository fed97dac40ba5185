#include "notations/MainLogHotKeys.h"

#include "notations/BoxLogText.h"
#include "notations/HotKeys.h"
#include "notations/NotationEntry.h"
#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "protocol/EditingAccess.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/ServerLink.h"
#include "views/LogSearch.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// A menu caption shows "&" as it is, not as a shortcut mark.
QString menuText(const QString& name)
{
    QString t = name;
    return t.replace(u'&', u"&&"_s);
}

} // namespace

MainLogHotKeys::MainLogHotKeys(Client& client, MainViews& views, LogSearch& search, ServerLink& sender,
                               EditingAccess& editing, HotKeyTable& hotKeys, std::function<QString()> usePOL,
                               QObject* parent)
    : QObject(parent)
    , client_(client)
    , views_(views)
    , search_(search)
    , sender_(sender)
    , editing_(editing)
    , hotKeys_(hotKeys)
    , usePOL_(std::move(usePOL))
{
    mnuLHK = search_.mnuMLPop->addMenu(u"Locate Hot Key"_s);
    mnuLHK->setObjectName(u"mnuLHK"_s);
    for (int k = 1; k <= 11; ++k) {
        QAction* item = mnuLHK->addAction(k == 11 ? u"hk11"_s : u"HK%1"_s.arg(k));
        item->setObjectName(u"mnuHK%1"_s.arg(k));
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, item] { itemChosen(item->data().toInt()); });
        mnuHK[std::size_t(k - 1)] = item;
    }
    search_.prepareMainLogPopup = [this] { prepare(); };
}

MainLogHotKeys::~MainLogHotKeys()
{
    editing_.leave(this);
    search_.prepareMainLogPopup = {};
}

void MainLogHotKeys::prepare()
{
    // The level in force now: one the server sent during an upload counts
    // before its change has been applied.
    const bool editing = client_.shell.AccessLevel >= 3 && editing_.allowed();
    if (!MarkUsedHotKeys())
        for (HotKey& key : hotKeys_.HotKeys)
            key.Used = true;
    const RichTextBox& box = *views_.centre.RTB1;
    if (editing && box.selLength() < 1 && ReadNotationHeader()) {
        mnuLHK->setEnabled(true);
        mnuLHK->setTitle(NoteHasLabel ? kChange : kAdd);
        // The popup stays open as long as the user likes: a drop of the
        // access meanwhile closes it and takes the change items away.
        editing_.enter(this, [this] {
            search_.mnuMLPop->close();
            mnuLHK->setTitle(kLocate);
            BuildHotKeyMenu();
            return QString();
        });
    } else {
        mnuLHK->setTitle(kLocate);
    }
    BuildHotKeyMenu();
}

bool MainLogHotKeys::MarkUsedHotKeys()
{
    NotationEntry::markUsedHotKeys(BoxLogText(*views_.centre.RTB1), hotKeys_);
    return true;
}

bool MainLogHotKeys::ReadNotationHeader()
{
    NoteHeaderText.clear();
    NoteHasLabel = false;
    const RichTextBox& box = *views_.centre.RTB1;
    const std::optional<NotationEntry::Notation> n = NotationEntry::notationAt(BoxLogText(box), box.selStart());
    if (!n)
        return false;
    NoteHeaderText = n->header;
    NoteHasLabel = n->hasLabel;
    return true;
}

void MainLogHotKeys::HideHotKeyMenu()
{
    for (QAction* item : mnuHK)
        item->setVisible(false);
}

void MainLogHotKeys::BuildHotKeyMenu()
{
    HideHotKeyMenu();
    if (mnuLHK->title() != kLocate) {
        for (int k = 1; k <= 11; ++k) {
            QAction* item = mnuHK[std::size_t(k - 1)];
            item->setText(menuText(hotKeys_[k].Name));
            item->setData(k);
            item->setVisible(true);
        }
        return;
    }
    const int n = (usePOL_ && usePOL_() == u"1"_s) ? 11 : 10;
    bool any = false;
    for (int i = 1; i <= n; ++i)
        any = any || hotKeys_[i].Used;
    mnuLHK->setEnabled(any);
    if (!any)
        return;
    std::size_t next = 0;
    for (int i = 1; i <= n; ++i) {
        if (!hotKeys_[i].Used)
            continue;
        QAction* item = mnuHK[next++];
        item->setText(menuText(hotKeys_[i].Name));
        item->setData(i);
        item->setVisible(true);
    }
}

void MainLogHotKeys::itemChosen(int k)
{
    if (k < 1 || k > 11)
        return;
    if (SendHotKeyChange(k))
        return;
    search_.FHL(hotKeys_[k].Name, search_.findHighlightColor());
}

bool MainLogHotKeys::SendHotKeyChange(int k)
{
    const QString mode = mnuLHK->title();
    QByteArray suffix;
    if (mode == kAdd)
        suffix = "@1";
    else if (mode == kChange)
        suffix = "@0";
    else
        return false;
    hotKeys_[k].Used = true;
    // A change that does not go out is told as an unsent note is: the label
    // would otherwise silently never appear.
    if (!client_.shell.IsConnected || !client_.StatCheck()) {
        client_.NoConnectionNotice();
        return true;
    }
    const QString header = NoteHeaderText;
    if (!sender_.SocSND("ADDCHANGEHK@" + cp1252::encode(header) + "@" + QByteArray::number(k) + suffix)) {
        reportNotSent();
        return true;
    }
    // Behind an upload the change waits its turn, and is given up then when
    // editing access was withdrawn meanwhile, or lost with the link.
    sender_.whenRefused(&client_.Main(), [&client = client_, header] { tellRefused(client, header); });
    sender_.whenLost(&client_.Main(), [&client = client_, header] {
        client.boxes().show(u"HotKey Not Changed"_s,
                            u"The connection to the VORN Tessivane Server was lost before the hot key change went "_s
                            u"out. The notation "_s
                                + header + u" keeps its label as it was."_s,
                            BoxIcon::Exclamation);
    });
    return true;
}

void MainLogHotKeys::tellRefused(Client& client, const QString& header)
{
    client.boxes().show(u"HotKey Not Changed"_s,
                        u"Your editing access was withdrawn before the hot key change went out. The notation "_s
                            + header + u" keeps its label as it was."_s,
                        BoxIcon::Exclamation);
}

void MainLogHotKeys::reportNotSent()
{
    const SendFailure& failure = sender_.lastFailure();
    if (failure.refused) {
        tellRefused(client_, NoteHeaderText);
    } else if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
    } else {
        client_.boxes().show(u"TCP/IP Error"_s,
                             u"TCP/IP Communications Error: #"_s + QString::number(failure.number) + u" "_s
                                 + failure.description + u"\r\n\r\nThe hot key change was not sent."_s,
                             BoxIcon::Critical);
    }
}

} // namespace qev

#include "moc_MainLogHotKeys.cpp"
