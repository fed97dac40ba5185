/*
 * Builds the fixed-size dialog that picks a station to connect to, and the dialog deletes itself
 * when closed. It lists slots 1 to kSlots of the StationList, leaving out this station's own
 * address and any slot without a name. A double click on the selected row looks up a name by that
 * row's address, passes the address and name to picked, then closes. Cancel closes without calling
 * picked.
 */
#include "audio/QevConversation_FRM.h"

#include "audio/StationList.h"
#include "views/Twips.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

QFont tahomaFont(qreal points)
{
    QFont f(u"Tahoma"_s);
    f.setPointSizeF(points);
    return f;
}

} // namespace

QevConversation_FRM::QevConversation_FRM(const StationList& stations, const QString& ownAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , stations_(stations)
{
    setObjectName(u"QevConversation_FRM"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(px(6615), px(4110));
    // The count in the title is QevCount minus one. It is not the number of rows listed.
    setWindowTitle(u"Available Qevarin Connections: "_s + QString::number(stations.QevCount - 1));

    Label1 = new QLabel(u"Double Click to request connection"_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(tahomaFont(15.75));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(px(120), px(60), px(6315), px(480));

    LV = new QTreeWidget(this);
    LV->setObjectName(u"LV"_s);
    LV->setRootIsDecorated(false);
    LV->setHeaderLabels({u"User"_s, u"IP"_s});
    LV->setColumnWidth(0, px(3825));
    LV->setColumnWidth(1, px(2475));
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->setGeometry(px(120), px(600), px(6315), px(2520));
    for (int slot = 1; slot <= StationList::kSlots; ++slot) {
        const QString address = stations.StationIP(slot);
        const QString name = stations.StationName(slot);
        // A slot that has an address but an empty name is left out. So are all slots holding this
        // station's address.
        if (address == ownAddress || name.isEmpty())
            continue;
        new QTreeWidgetItem(LV, {name, address});
    }
    // The lambda ignores which item was double-clicked, and LV_DblClick reads the current item
    // instead.
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { LV_DblClick(); });

    Command1 = new QPushButton(u"Cancel"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setFont(tahomaFont(12));
    Command1->setGeometry(px(2520), px(3240), px(1455), px(495));
    // WA_DeleteOnClose makes this close delete the dialog, so stations_ is not read after that.
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);
}

void QevConversation_FRM::LV_DblClick()
{
    const QTreeWidgetItem* row = LV->currentItem();
    // Nothing happens with no current row, or when the current row isn't selected.
    if (!row || !row->isSelected())
        return;
    const QString address = row->text(1);
    // The name comes from the first slot holding this address. If two slots share an address, it
    // can differ from the name shown in the row.
    const std::optional<QString> name = stations_.firstNameOf(address);
    // picked may be unset. The window closes either way.
    if (picked)
        picked(address, name);
    close();
}

} // namespace qev
