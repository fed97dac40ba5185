/*
 * Lists the Main Log's notation authors and builds a report for the name chosen, doing both in
 * steps. load queues a snapshot of the log, keeps its text in working_ and scans that text for
 * authors through the report box's work queue. authorsFound then fills the list from the event
 * loop. Each choice writes a title and queues an entry scan of working_, and its count arrives
 * when the scan ends.
 */
#include "notations/NoteRepGenFORM.h"

#include "notations/LogSnapshot.h"
#include "notations/NotationEntry.h"
#include "notations/ReportScans.h"
#include "platform/MessageBox.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace qev {

NoteRepGenFORM::NoteRepGenFORM(ReportContext context, QWidget* parent)
    : ReportWindow(std::move(context), 20, parent)
{
    setObjectName(u"NoteRepGenFORM"_s);
    setWindowTitle(u"Notation Explorer and Report Generator"_s);
    setModal(true);
    // Designed 6405 high, where the panel cuts "Print Report" in half; the
    // window's smallest height, which holds it, wins.
    resize(px(13140 - 120), px(6405 - 405));
    heading->setText(u"Select a Name"_s);
    Combo1 = new QComboBox(selectorBox);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(px(120), px(480), px(2415), px(315));
    connect(Combo1, &QComboBox::textActivated, this, &NoteRepGenFORM::Combo1_Click);
    // Enter in the search box is Find, and goes no further.
    connect(SearchText, &QLineEdit::returnPressed, this, &NoteRepGenFORM::FindNext);
}

NoteRepGenFORM::~NoteRepGenFORM() = default;

void NoteRepGenFORM::load(RichTextBox& mainLog)
{
    SearchText->clear();
    RTB->setText(QString());
    AuthorNames.clear();
    // authorsFound clears both flags, but it clears loading only when a list came, so after a
    // failure every choice stays ignored.
    loading = true;
    listing_ = true;
    takeSnapshot(mainLog, 0, 0, [this](std::shared_ptr<const LogSnapshot> working) {
        working_ = working->text();
        auto scan = std::make_shared<NotationEntry::AuthorScan>(working_);
        // A step returns false to be called again and true once finished; the shared scan keeps
        // its place between steps.
        RTB->queueWork([this, scan](RichTextBox&, const QDeadlineTimer& deadline) {
            if (!scan->step(deadline))
                return false;
            // The list is filled (or the failure told) from the event loop,
            // not from inside the box's step.
            QTimer::singleShot(0, this, [this, scan] { authorsFound(scan->names()); });
            return true;
        });
    });
}

void NoteRepGenFORM::authorsFound(const std::optional<QStringList>& names)
{
    listing_ = false;
    if (!EnumerateAuthors(names)) {
        context_.boxes.show(u"Name Enumeration"_s, u"Failed to Enumerate Names! "_s, BoxIcon::Information);
        Combo1->setEnabled(false);
        Combo1->setEditText(u"  FAILED"_s);
        return;
    }
    Combo1->clear();
    Combo1->setEditText(QString());
    if (AuthorNames.isEmpty()) {
        Combo1->setEnabled(false);
        Combo1->setEditText(u"  None Found"_s);
    } else {
        // Names {"A", "", "B"} give the items All Notations, the separator, A and B, a count of 2
        // and "2 Names Located".
        Combo1->addItem(kAll);
        Combo1->addItem(kSeparator);
        Combo1->addItems(AuthorNames);
        Combo1->setCurrentIndex(-1);
        Combo1->setEditText(QString());
    }
    loading = false;
    status->setText(QString::number(count) + (count == 1 ? u" Name Located"_s : u" Names Located"_s));
}

bool NoteRepGenFORM::EnumerateAuthors(const std::optional<QStringList>& names)
{
    // AuthorNames is cleared by load, not here, so the names are appended to whatever it holds.
    Combo1->clear();
    count = 0;
    if (!names)
        return false;
    // An empty name is never listed.
    for (const QString& name : *names)
        if (!name.isEmpty())
            AuthorNames.append(name);
    count = int(AuthorNames.size());
    return true;
}

bool NoteRepGenFORM::BuildNotationReport(const QString& name)
{
    try {
        const bool all = name == kAll;
        count = 0;
        // A report still going in gives way to this one.
        RTB->setText(QString());
        writeTitle(*RTB, u"Event: "_s + context_.caseNumber,
                   all ? u"List of All Notation Entries"_s : u"Notation Entries by "_s + name);
        // The scan reads working_, the snapshot's text, not the live log.
        auto scan = std::make_shared<ReportScans::EntryScan>(ReportScans::EntryScan::notations(working_, name, all));
        queueEntries(*RTB, std::move(scan), [this](int found) {
            // A found of -1 means the scan threw; the box is shown from the event loop, outside
            // the box's step.
            if (found < 0) {
                QTimer::singleShot(0, this, [this] {
                    context_.boxes.show(u"DataMine Error"_s, u"Error Mining data from Main Log."_s,
                                        BoxIcon::Critical);
                });
                return;
            }
            count = found;
            status->setText(entriesLocated(count));
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void NoteRepGenFORM::Combo1_Click(const QString& text)
{
    // A choice is ignored while the author list is loading or has failed, and for an empty text.
    if (loading || text.isEmpty())
        return;
    // A chosen name makes entryStatus show the entry count instead of 0.
    chosenName = text;
    if (!BuildNotationReport(text)) {
        context_.boxes.show(u"DataMine Error"_s, u"Error Mining data from Main Log."_s, BoxIcon::Critical);
        return;
    }
    // The count shows once the report is in.
    if (RTB->settling())
        status->clear();
    // Resets Find to start again from the top and queues the focus back to the search box.
    reportShown();
}

} // namespace qev
