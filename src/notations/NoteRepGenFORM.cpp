#include "notations/NoteRepGenFORM.h"

#include "notations/NotationEntry.h"
#include "notations/ReportScans.h"
#include "platform/MessageBox.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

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

void NoteRepGenFORM::load(const RichTextBox& mainLog)
{
    SearchText->clear();
    RTB->clear();
    working_ = mainLog.text();
    AuthorNames.clear();
    loading = true;
    if (!EnumerateAuthors()) {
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
        Combo1->addItem(kAll);
        Combo1->addItem(kSeparator);
        Combo1->addItems(AuthorNames);
        Combo1->setCurrentIndex(-1);
        Combo1->setEditText(QString());
    }
    loading = false;
    status->setText(QString::number(count) + (count == 1 ? u" Name Located"_s : u" Names Located"_s));
}

bool NoteRepGenFORM::EnumerateAuthors()
{
    Combo1->clear();
    count = 0;
    const std::optional<QStringList> names = NotationEntry::authorsOf(working_);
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
        writeTitle(*RTB, u"Event: "_s + context_.caseNumber,
                   all ? u"List of All Notation Entries"_s : u"Notation Entries by "_s + name);
        const QList<ReportScans::Entry> entries = ReportScans::notationEntries(working_, name, all);
        appendEntries(*RTB, entries);
        count = int(entries.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void NoteRepGenFORM::Combo1_Click(const QString& text)
{
    if (loading || text.isEmpty())
        return;
    chosenName = text;
    RTB->clear();
    if (!BuildNotationReport(text)) {
        context_.boxes.show(u"DataMine Error"_s, u"Error Mining data from Main Log."_s, BoxIcon::Critical);
        return;
    }
    status->setText(entriesLocated(count));
    reportShown();
}

} // namespace qev
