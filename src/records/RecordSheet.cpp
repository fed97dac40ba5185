/*
 * Builds the printable record sheet of one person. ReadRecordSheet gathers the record's cells,
 * type name, labels and age, and, unless records are read only, the person's prior cases from the
 * master row the record names. WriteRecordSheet then clears a text document and writes it through
 * SheetPen, which keeps a font size and bold setting across writes. Each section writer returns
 * whether it wrote anything, and an empty section gets the no-data line.
 */
#include "records/RecordSheet.h"

#include "platform/Cp1252.h"
#include "records/DatesOfBirth.h"
#include "records/FixedRecordFile.h"
#include "records/MasterRecordFile.h"
#include "records/PersonTypes.h"
#include "records/RecordFormFill.h"
#include "records/RecordTable.h"
#include "shell/GlobalParams.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

const QString kFive = u"     "_s;
const QString kNoData = u"(No Data Available for this section)\n"_s;

// A cell's text with each line break as one break of the document.
QString lines(const QString& text)
{
    // CRLF is replaced before a lone CR, so a Windows break becomes one break, not two.
    QString t = text;
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    return t;
}

// Writes at the end of the document with the settings a rich text box
// writes with: the paragraph's alignment, and a font size and bold setting
// that stay until they are changed.
class SheetPen {
public:
    explicit SheetPen(QTextDocument& doc) : cursor_(&doc) {}

    // Sets the alignment of the block the cursor stands in.
    void align(Qt::Alignment a)
    {
        QTextBlockFormat f = cursor_.blockFormat();
        f.setAlignment(a);
        cursor_.setBlockFormat(f);
    }
    // Size and weight live in format_ and apply to every later write until changed. Bold in
    // particular stays on after heading until an item or an explicit call turns it off.
    void size(qreal points) { format_.setFontPointSize(points); }
    void bold(bool on) { format_.setFontWeight(on ? QFont::Bold : QFont::Normal); }
    void write(const QString& text) { cursor_.insertText(lines(text), format_); }
    void picture(const QImage& image)
    {
        // The counter is shared by every pen, so each picture gets a resource name no earlier
        // picture used, in any document.
        static int counter = 0;
        const QString name = u"qev-sheet-photo:%1"_s.arg(++counter);
        cursor_.document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        // The image takes the pen's current character format, like the text around it.
        f.merge(format_);
        f.setName(name);
        f.setWidth(image.width());
        f.setHeight(image.height());
        cursor_.insertImage(f);
    }

    // A bold label and its regular value with what follows it; nothing when
    // the value is empty. True when written.
    bool item(const QString& label, const QString& value, const QString& after = {})
    {
        if (value.isEmpty())
            return false;
        bold(true);
        write(label);
        bold(false);
        write(value + after);
        return true;
    }
    // A bold heading on a line of its own, then the regular text and a line
    // break; nothing when the text is empty.
    bool headed(const QString& heading, const QString& text) { return item(heading + u'\n', text, u"\n"_s); }

    void rule()
    {
        align(Qt::AlignHCenter);
        size(8.5);
        write(QString(92, u'_') + u'\n');
    }
    void heading(const QString& title)
    {
        rule();
        align(Qt::AlignHCenter);
        size(14);
        bold(true);
        write(title + u'\n');
        align(Qt::AlignLeft);
        size(10);
    }
    // A section of items opens with an empty line.
    void section(const QString& title)
    {
        heading(title);
        write(u"\n"_s);
    }
    void noData()
    {
        align(Qt::AlignHCenter);
        write(kNoData);
        align(Qt::AlignLeft);
    }

private:
    QTextCursor cursor_;
    QTextCharFormat format_;
};

// Example: with only sex "M" and race "W" set, the line reads "Sex: M     Race: W     " and a
// break follows. The DOB item adds the age in parentheses when one was computed.
bool descriptors(SheetPen& pen, const RecordSheetContent& s)
{
    const RecordForm& c = s.cells;
    bool line = false;
    line |= pen.item(u"Sex: "_s, c.sex, kFive);
    line |= pen.item(u"Race: "_s, c.race, kFive);
    line |= pen.item(u"DOB: "_s, c.dob, s.age.isEmpty() ? u"    "_s : u" ("_s + s.age + u"yrs)    "_s);
    line |= pen.item(u"Ht: "_s, c.height, kFive);
    line |= pen.item(u"Wt: "_s, c.weight, kFive);
    line |= pen.item(u"Hair: "_s, c.hair, kFive);
    line |= pen.item(u"Eyes: "_s, c.eyes);
    if (line)
        pen.write(u"\n"_s);
    bool any = line;
    if (!c.scars.isEmpty()) {
        pen.bold(true);
        pen.write(u"Scars, Marks and Tattoos:\n"_s);
        pen.bold(false);
        pen.write(c.scars);
        pen.write(u"\n"_s);
        any = true;
    }
    return any;
}

bool personalInformation(SheetPen& pen, const RecordSheetContent& s)
{
    const RecordForm& c = s.cells;
    bool any = false;

    // Items on one line share a break that is written only when at least one of them appeared. The
    // city line ends with two breaks and the identification block with an extra one.
    bool line = pen.item(u"Phone Number: "_s, c.phone, kFive);
    line |= pen.item(u"Cell Phone Number: "_s, c.cellPhone);
    if (line)
        pen.write(u"\n"_s);
    any |= line;

    any |= pen.item(u"Address: "_s, c.address, u"\n"_s);

    line = pen.item(u"City: "_s, c.city, kFive);
    line |= pen.item(u"State: "_s, c.state, kFive);
    line |= pen.item(u"ZIP: "_s, c.zip);
    if (line)
        pen.write(u"\n\n"_s);
    any |= line;

    bool block = pen.item(u"Driver's License Number: "_s, c.driversLicense, u"\n"_s);
    block |= pen.item(s.socialLabel, c.idNumber1, u"\n"_s);
    block |= pen.item(s.ciiLabel, c.cii, u"\n"_s);
    block |= pen.item(s.fbiLabel, c.fbi, u"\n"_s);
    block |= pen.item(s.docLabel, c.doc, u"\n"_s);
    if (block)
        pen.write(u"\n"_s);
    any |= block;

    block = pen.headed(u"Mental Health History:"_s, c.mentalHealth);
    block |= pen.headed(u"Known Medications/Narcotic Use/Alcohol Use:"_s, c.medications);
    if (block)
        pen.write(u"\n"_s);
    // True when any block wrote text, so the caller writes the no-data line only for an empty
    // section.
    return any || block;
}

bool priorContactHistory(SheetPen& pen, const RecordSheetContent& s)
{
    const RecordForm& c = s.cells;
    bool block = pen.headed(u"Weapons Registered:"_s, c.weapons);
    block |= pen.headed(u"Gang Affiliation"_s, c.gang);
    block |= pen.headed(u"Prior Contacts:"_s, c.priorContacts);
    if (s.priorCases) {
        // The heading alone counts, even when only the current event was listed.
        pen.bold(true);
        pen.write(u"Prior Involved Cases:\n"_s);
        pen.bold(false);
        pen.size(10);
        // Cases are written in the order ReadRecordSheet collected them.
        for (const SheetCase& e : *s.priorCases)
            pen.write(u"Case: "_s + e.caseNumber + u" on "_s + e.date + u'\n');
        block = true;
    }
    if (block)
        pen.write(u"\n"_s);
    return block;
}

QString label(const QString& text)
{
    return text + u": "_s;
}

} // namespace

QString RecordSheetContent::fullName() const
{
    // Later parts are joined by single spaces and skipped when empty. An empty first name leaves a
    // leading space.
    QString name = cells.first;
    for (const QString* part : {&cells.middle, &cells.last, &cells.suffix})
        if (!part->isEmpty())
            name += u' ' + *part;
    return name;
}

RecordSheetContent ReadRecordSheet(const RecordTable& data, int type, int record, const MasterTable& master,
                                   const PersonTypes& types, const GlobalParms& globals,
                                   const QString& caseNumber, QDate today)
{
    RecordSheetContent s;
    s.typeName = cp1252::decode(types.RecTypeName(type));
    s.cells = FormFromRecord(data, type, record);
    // The sheet shows the date of birth as stored, replacing the box text that FormFromRecord
    // derived.
    s.cells.dob = cp1252::decode(data.value(type, record, 1, 6));
    if (!s.cells.dob.isEmpty())
        s.age = AgeFromDOB(s.cells.dob, globals.DateFormat, today);
    s.socialLabel = label(globals.socialLabel());
    s.ciiLabel = label(globals.ciiLabel());
    s.fbiLabel = label(globals.fbiLabel());
    s.docLabel = label(globals.docLabel());

    // With read-only records, priorCases stays unset, so the sheet leaves out the prior cases
    // heading.
    if (globals.RecordsReadOnly)
        return s;
    // A record without a master row, or with one the table cannot hold, has
    // no prior events.
    const std::optional<qint32> row = recordfile::wholeNumber(data.value(type, record, 1, 2));
    if (!row || *row < 1 || *row > MasterTable::LastRow)
        return s;
    RecordHistory history;
    // Set 1 field 2 names the master row, whose column 31 holds the history. Once an entry is
    // read, priorCases is set even if every case is skipped, and cases keep the history's order.
    if (GetRecHIST(master.value(*row, 31), history) < 1)
        return s;
    const QByteArray current = cp1252::encode(caseNumber);
    QList<SheetCase> cases;
    for (int i = 0; i < history.HistCount; ++i) {
        const QByteArray& c = history.HistCase.at(i);
        if (c.isEmpty() || c == current)
            continue;
        cases.append({cp1252::decode(c), cp1252::decode(history.HistDate.value(i))});
    }
    s.priorCases = cases;
    return s;
}

void WriteRecordSheet(QTextDocument& doc, const RecordSheetContent& s, const QString& status, const QImage& photo)
{
    doc.clear();
    SheetPen pen(doc);

    pen.align(Qt::AlignHCenter);
    pen.size(12);
    pen.write(s.typeName + u" Record Sheet for\n"_s);
    pen.size(18);
    pen.bold(true);
    pen.write(s.fullName() + u'\n');
    pen.size(8);
    // A status text replaces the photo; the photo is placed only when no status is given.
    if (!status.isEmpty())
        pen.write(u"\n("_s + status + u')');
    else if (!photo.isNull())
        pen.picture(photo);
    pen.write(u"\n"_s);
    if (!s.cells.id.isEmpty()) {
        pen.size(10);
        pen.write(u"ID#: "_s + s.cells.id + u'\n');
    }

    // Each section opens with a rule, a title and an empty line. When its writer reports nothing,
    // the centred no-data line stands in.
    pen.section(u"DESCRIPTORS:"_s);
    if (!descriptors(pen, s))
        pen.noData();

    pen.section(u"PERSONAL INFORMATION:"_s);
    if (!personalInformation(pen, s))
        pen.noData();

    pen.section(u"PRIOR CONTACT HISTORY:"_s);
    if (!priorContactHistory(pen, s))
        pen.noData();

    // The involvement part has no empty line after its heading and is left out entirely when
    // empty.
    if (!s.cells.involvement.isEmpty()) {
        pen.heading(u"INVOLVEMENT INFO:"_s);
        pen.bold(true);
        pen.write(s.cells.involvement + u'\n');
    }
}

} // namespace qev
