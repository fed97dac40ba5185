/*
 * Builds the attachment window's widgets at fixed positions, fills its list from an attachment
 * table, and passes each user action to the AttachmentFeature it was given. The window keeps no
 * attachment state of its own: the buttons, a double click on a row and its update timer all call
 * the feature's handlers. A dropped file is checked once on drag-enter and again on drop. The add
 * itself is queued, so the drop event returns before the add's waits and boxes begin.
 */
#include "team/AttachFORM.h"

#include "platform/Cp1252.h"
#include "team/AttachmentFeature.h"
#include "views/Twips.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

QFont buttonFont()
{
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

// The first dropped item that is a local file, or nothing.
QString firstLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    // Only the first URL is looked at: if it is not a local file, the whole drop is refused, even
    // when a later URL is local.
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return QString();
    return urls.front().toLocalFile();
}

} // namespace

AttachFORM::AttachFORM(AttachmentFeature& feature, const QString& caseNumber, bool canAdd, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , feature_(feature)
{
    setObjectName(u"AttachFORM"_s);
    setWindowTitle(u" Attachments for "_s + caseNumber);
    setFixedSize(px(12885), px(4350));
    setAcceptDrops(true);

    LV1 = new QTreeWidget(this);
    LV1->setObjectName(u"LV1"_s);
    LV1->setGeometry(px(120), px(120), px(12615), px(3375));
    LV1->setRootIsDecorated(false);
    LV1->setUniformRowHeights(true);
    LV1->setSelectionMode(QAbstractItemView::SingleSelection);
    LV1->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV1->setHeaderLabels({u"File Name"_s, u"File Description"_s, u"Type"_s, u"Size"_s});
    LV1->setColumnWidth(0, px(2250));
    LV1->setColumnWidth(1, px(7485));
    LV1->setColumnWidth(2, px(1410));
    LV1->setColumnWidth(3, px(1400));
    // The window takes dropped files; the list would otherwise refuse them.
    LV1->setAcceptDrops(false);
    LV1->viewport()->setAcceptDrops(false);

    const auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(px(left), px(3720), px(2175), px(495));
        b->setFont(buttonFont());
        // QDialog buttons are auto-default, so Enter would press whichever button has focus; with
        // this off, Enter never starts an add or closes the window.
        b->setAutoDefault(false);
        return b;
    };
    AddAttach = button("AddAttach", u"Add Attachment"_s, 120);
    // AddAttach_Click checks for access level 3 again, so a click that arrives anyway adds nothing
    // without that level.
    AddAttach->setEnabled(canAdd);
    ExamineButton = button("ExamineButton", u"Examine Attachment"_s, 5280);
    EndItAll = button("EndItAll", u"Close"_s, 10560);

    sizeNote = new QLabel(u"Max File Size = 300MB "_s, this);
    sizeNote->setGeometry(px(120), px(3480), px(2175), px(255));
    sizeNote->setAlignment(Qt::AlignCenter);
    QFont small(u"Tahoma"_s);
    small.setPointSizeF(6.75);
    sizeNote->setFont(small);
    QPalette grey = sizeNote->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    sizeNote->setPalette(grey);

    connect(AddAttach, &QPushButton::clicked, &feature_, &AttachmentFeature::AddAttach_Click);
    connect(ExamineButton, &QPushButton::clicked, this, &AttachFORM::ExamineButton_Click);
    connect(LV1, &QTreeWidget::itemDoubleClicked, this, [this] { ExamineButton_Click(); });
    connect(EndItAll, &QPushButton::clicked, this, &QDialog::close);
    // The connection's context is the feature, and the timer is a member of this window, so the
    // call stops when either one is destroyed.
    connect(&UpdateTIM, &VbTimer::fired, &feature_, [f = &feature_] { f->UpdateTIM_Timer(); });
}

void AttachFORM::FillAttachList(const AttachmentTable& table)
{
    LV1->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(table.AttachCount);
    // Entries are numbered from 1. The second bound stops the loop at kMaxEntries even when a
    // loaded AttachCount is larger. For example, AttachCount 3 gives rows from entries 1, 2 and 3.
    for (int i = 1; i <= table.AttachCount && i <= AttachmentTable::kMaxEntries; ++i) {
        const AttachmentRec& e = table.Attachments[size_t(i)];
        // Item views show their texts as plain text: a list from the server
        // never turns into markup.
        rows.append(new QTreeWidgetItem(QStringList{cp1252::decode(e.FileName), cp1252::decode(e.Description),
                                                    cp1252::decode(e.Type), cp1252::decode(e.Size)}));
    }
    LV1->addTopLevelItems(rows);
}

void AttachFORM::ExamineButton_Click()
{
    const QList<QTreeWidgetItem*> selected = LV1->selectedItems();
    // Column 0 holds the file name. With no row selected, nullopt is passed and the feature shows
    // "Nothing Selected"; an empty name is ignored there.
    feature_.examineRow(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.front()->text(0)));
}

void AttachFORM::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted is refused, so the pointer shows no-drop and dropEvent is not
    // called for it.
    if (!firstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AttachFORM::dropEvent(QDropEvent* event)
{
    if (takeDrop(event->mimeData()))
        event->acceptProposedAction();
}

bool AttachFORM::takeDrop(const QMimeData* data)
{
    const QString path = firstLocalFile(data);
    if (path.isEmpty())
        return false;
    // The add runs its own waits and boxes; the drop itself ends first.
    QMetaObject::invokeMethod(this, [f = &feature_, path] { f->GotADrop(path); }, Qt::QueuedConnection);
    return true;
}

} // namespace qev
