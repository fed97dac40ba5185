/*
 * Maps record storage to the person editor's boxes. FormFromRecord reads one record's cells of the
 * event table, and FillFromMaster overwrites the boxes from a master row. CheckDobBox turns a
 * typed date of birth into the age line, and PriorEvents lists a person's other events. Every
 * stored byte text is decoded through cp1252 first.
 */
#include "records/RecordFormFill.h"

#include "platform/Cp1252.h"
#include "records/DatesOfBirth.h"

using namespace Qt::StringLiterals;

namespace qev {

namespace {

QString text(const QByteArray& cell)
{
    return cp1252::decode(cell);
}

} // namespace

// Sets 1 and 2 fill the description and contact boxes in field order, skipping set 1 field 2. Set
// 3 adds the notes from fields 1..6 and the middle, last and suffix names from fields 7, 9 and 10.
// dob is derived by DobBoxText while dobAsStored keeps the original.
RecordForm FormFromRecord(const RecordTable& RecordDATA, int t, int r)
{
    RecordForm form;
    auto cell = [&](int fs, int f) { return text(RecordDATA.value(t, r, fs, f)); };
    form.id = cell(1, 0);
    form.first = cell(1, 1);
    form.involvement = cell(1, 3);
    form.sex = cell(1, 4);
    form.race = cell(1, 5);
    form.dobAsStored = cell(1, 6);
    form.dob = DobBoxText(form.dobAsStored);
    form.height = cell(1, 7);
    form.weight = cell(1, 8);
    form.hair = cell(1, 9);
    form.eyes = cell(1, 10);
    form.phone = cell(2, 0);
    form.cellPhone = cell(2, 1);
    form.address = cell(2, 2);
    form.city = cell(2, 3);
    form.state = cell(2, 4);
    form.zip = cell(2, 5);
    form.driversLicense = cell(2, 6);
    form.idNumber1 = cell(2, 7);
    form.cii = cell(2, 8);
    form.fbi = cell(2, 9);
    form.doc = cell(2, 10);
    form.scars = cell(3, 1);
    form.mentalHealth = cell(3, 2);
    form.medications = cell(3, 3);
    form.weapons = cell(3, 4);
    form.gang = cell(3, 5);
    form.priorContacts = cell(3, 6);
    form.middle = cell(3, 7);
    form.last = cell(3, 9);
    form.suffix = cell(3, 10);
    return form;
}

void FillFromMaster(RecordForm& form, const MasterTable& MasterREC, int row)
{
    auto column = [&](int c) { return text(MasterREC.value(row, c)); };
    // Master columns follow their own order, not the record's: the id comes from column 22 and the
    // four name parts from columns 1..4.
    form.id = column(22);
    form.first = column(1);
    form.middle = column(2);
    form.last = column(3);
    form.suffix = column(4);
    form.dobAsStored = column(5);
    form.dob = DobBoxText(form.dobAsStored);
    form.height = column(7);
    form.weight = column(8);
    form.phone = column(11);
    form.cellPhone = column(12);
    form.address = column(13);
    form.city = column(14);
    form.zip = column(16);
    form.driversLicense = column(17);
    form.idNumber1 = column(18);
    form.cii = column(19);
    form.fbi = column(20);
    form.doc = column(21);
    form.scars = column(23);
    form.mentalHealth = column(24);
    form.medications = column(25);
    form.weapons = column(27);
    form.gang = column(28);
    form.priorContacts = column(29);
    // Lists keep their choice when the column is empty.
    form.sex = column(6);
    form.race = column(30);
    form.hair = column(9);
    form.eyes = column(10);
    form.state = column(15);
}

DobBoxState CheckDobBox(const QString& text, int dateFormat, QDate today)
{
    // An "ERROR" result sets only the error flag. A leading '?' is dropped before the length test,
    // so "?AB" becomes "AB", which is too short, and the age line is cleared without an error.
    QString parsed = ParseDOB(text, dateFormat, today);
    if (parsed == u"ERROR"_s)
        return {true, {}};
    if (parsed.startsWith(u'?'))
        parsed.remove(0, 1);
    if (parsed.size() < 3)
        return {false, QString()};
    return {false, parsed + u"  -  "_s + AgeText(parsed, dateFormat, today)};
}

QList<PriorEvent> PriorEvents(const QByteArray& events, const QString& caseNumber)
{
    RecordHistory history;
    QList<PriorEvent> shown;
    // Nothing is listed when the history yields no entry. prepend reverses the history's order,
    // and empty case numbers and the current case are skipped.
    if (GetRecHIST(events, history) < 1)
        return shown;
    const QByteArray current = cp1252::encode(caseNumber);
    for (int i = 0; i < history.HistCount; ++i) {
        const QByteArray& c = history.HistCase.at(i);
        if (c.isEmpty() || c == current)
            continue;
        shown.prepend({text(c), text(history.HistDate.value(i))});
    }
    return shown;
}

} // namespace qev
