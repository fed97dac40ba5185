/*
 * Moves a person's edits between the editor's form, the event's record table and the master table.
 * SaveDataSUB2 writes a record's cells and settles its photo name and flag, while FillMasterRow
 * writes the person's master row for SaveMasterRecordDude and for the placement and carry
 * functions. Merges take over only the boxes that differ from what a form was filled with; kBoxes
 * lists them, and the date of birth is handled beside them. Records link master rows through field
 * set 1, field 2, which FreeMasterRow, PlaceLinkedMasterRows and the taken checks scan, and
 * ListCurrentEvent adds the case to a row's event list.
 */
#include "records/RecordUpdate.h"

#include "platform/Cp1252.h"
#include "records/DatesOfBirth.h"
#include "records/RecordFormFill.h"
#include "records/RecordPhotos.h"
#include "shell/TextHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

QByteArray bytes(const QString& text)
{
    return cp1252::encode(text);
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo x(a);
    const QFileInfo y(b);
    // Both files must exist; a missing one never counts as the same file.
    return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

// Removes an older record photo of that name; a picked file that is that
// very photo stays, since it is what the save copies next.
void KillRecordPhoto(const QString& folder, const QByteArray& name, const QString& chosen)
{
    const QString path = PhotoFile(folder, name);
    // An empty path, where the name gives no plain file in the folder, removes nothing.
    if (path.isEmpty() || !QFileInfo::exists(path) || sameFile(path, chosen))
        return;
    QFile::remove(path);
}

} // namespace

namespace {

// The boxes of the editor, each a field of the record and of the master row.
constexpr QString RecordForm::* kBoxes[] = {
    &RecordForm::first,     &RecordForm::middle,         &RecordForm::last,          &RecordForm::suffix,
    &RecordForm::id,        &RecordForm::sex,            &RecordForm::race,          &RecordForm::height,
    &RecordForm::weight,    &RecordForm::hair,           &RecordForm::eyes,          &RecordForm::phone,
    &RecordForm::cellPhone, &RecordForm::address,        &RecordForm::city,          &RecordForm::state,
    &RecordForm::zip,       &RecordForm::driversLicense, &RecordForm::idNumber1,     &RecordForm::cii,
    &RecordForm::fbi,       &RecordForm::doc,            &RecordForm::scars,         &RecordForm::mentalHealth,
    &RecordForm::medications, &RecordForm::weapons,      &RecordForm::gang,          &RecordForm::priorContacts,
    &RecordForm::involvement};

} // namespace

// The 29 boxes joined by tabs in kBoxes order; the date of birth is not part of the text.
QString TypedText(const RecordForm& form)
{
    QStringList texts;
    for (QString RecordForm::*box : kBoxes)
        texts.append(form.*box);
    return texts.join(u'\t');
}

RecordForm ChangesOnto(const RecordForm& latest, const RecordForm& typed, const RecordForm& filled)
{
    // Starts from latest and takes a typed box only where it differs from filled: filled last
    // "Lee", typed "Lea" and latest "Li" give "Lea", while untouched boxes keep latest's text. The
    // date of birth moves together with its stored form.
    RecordForm out = latest;
    for (QString RecordForm::* box : kBoxes)
        if (typed.*box != filled.*box)
            out.*box = typed.*box;
    if (typed.dob != filled.dob) {
        out.dob = typed.dob;
        out.dobAsStored = typed.dobAsStored;
    }
    return out;
}

RecordForm LostChangesAgain(const RecordForm& latest, const RecordForm& filled, const RecordForm& before,
                            const RecordForm& saved)
{
    // Starts from filled and restores a box whose value went from before to saved, when filled
    // still shows saved and latest holds before again: before "A", saved "B", filled "B" and
    // latest "A" give "A".
    RecordForm out = filled;
    for (QString RecordForm::* box : kBoxes)
        if (before.*box != saved.*box && filled.*box == saved.*box && latest.*box == before.*box)
            out.*box = before.*box;
    if (before.dob != saved.dob && filled.dob == saved.dob && latest.dob == before.dob) {
        out.dob = before.dob;
        out.dobAsStored = before.dobAsStored;
    }
    return out;
}

bool PhotoRemoved(const EditorPhotoState& photo)
{
    // A photo counts as removed when it is not shown after the user cleared it or loaded a new
    // one.
    return !photo.pictureShown && (photo.PictureCleared || photo.NewPicLoaded);
}

bool PhotoChanged(const EditorPhotoState& photo)
{
    return photo.NewPicLoaded || PhotoRemoved(photo);
}

int FreeMasterRow(const MasterRecord_CLS& MR, const RecordTable& RecordDATA)
{
    // Collects every row any record links through field set 1, field 2; texts that are not
    // numbers, or are below 1, are ignored.
    std::set<int> linked;
    for (int t = 0; t < RecordTable::PersonTypes; ++t)
        for (int r = 1; r <= RecordTable::MaxPersons; ++r) {
            bool ok = false;
            const int row = RecordDATA.cell(t, r, 1, 2).toInt(&ok);
            if (ok && row >= 1)
                linked.insert(row);
        }
    // Works on a copy: each linked row the table offers is marked in use there, and the next one
    // is requested, until a row no record links or a value below 1 comes back.
    MasterRecord_CLS free;
    free.MasterREC = MR.MasterREC;
    for (;;) {
        const int row = free.GetNewRECIndex();
        if (row < 1 || !linked.contains(row))
            return row;
        free.MasterREC.set(row, 0, "1");
    }
}

int MasterRowForSave(const MasterRecord_CLS& MR, const RecordTable& RecordDATA, int MRI)
{
    // A valid row index is kept as given; anything else gets a fresh row.
    if (MRI >= 1 && MRI <= MasterTable::LastRow)
        return MRI;
    return FreeMasterRow(MR, RecordDATA);
}

void SaveDataSUB2(RecordTable& RecordDATA, int t, int r, int recTypeQty, int MRI, const RecordForm& form,
                  EditorPhotoState& photo, const RecordUpdateContext& context)
{
    // An address outside persons 1..100 of types 0..7 writes nothing at all, not even the
    // quantity.
    if (t < 0 || t >= RecordTable::PersonTypes || r < 1 || r > RecordTable::MaxPersons)
        return;
    const QByteArray qty = QByteArray::number(recTypeQty);
    // The quantity goes both to register t + 1 and to the type's bookkeeping row at field set 1,
    // field 2.
    RecordDATA.reg(t + 1) = qty;
    RecordDATA.cell(t, 0, 1, 2) = qty;

    auto set = [&](int fs, int f, const QByteArray& value) { RecordDATA.cell(t, r, fs, f) = value; };
    const QString dob = DobToStore(form.dob, form.dobAsStored, context.DateFormat, context.today);
    set(1, 0, bytes(form.id.trimmed()));
    set(1, 1, bytes(form.first));
    set(1, 2, MRI < 1 ? "0" : QByteArray::number(MRI));
    set(1, 3, bytes(form.involvement));
    set(1, 4, bytes(form.sex));
    set(1, 5, bytes(form.race));
    set(1, 6, bytes(dob));
    set(1, 7, bytes(form.height));
    set(1, 8, bytes(form.weight));
    set(1, 9, bytes(form.hair));
    set(1, 10, bytes(form.eyes));
    set(2, 0, bytes(FormatPhone(form.phone, context.PhoneStyle)));
    set(2, 1, bytes(FormatPhone(form.cellPhone, context.PhoneStyle)));
    set(2, 2, bytes(form.address));
    set(2, 3, bytes(form.city));
    set(2, 4, bytes(form.state));
    set(2, 5, bytes(form.zip));
    set(2, 6, bytes(form.driversLicense));
    set(2, 7, bytes(form.idNumber1));
    set(2, 8, bytes(form.cii));
    set(2, 9, bytes(form.fbi));
    set(2, 10, bytes(form.doc));
    set(3, 1, bytes(form.scars));
    set(3, 2, bytes(form.mentalHealth));
    set(3, 3, bytes(form.medications));
    set(3, 4, bytes(form.weapons));
    set(3, 5, bytes(form.gang));
    set(3, 6, bytes(form.priorContacts));
    set(3, 7, bytes(form.middle));
    set(3, 9, bytes(form.last));
    set(3, 10, bytes(form.suffix));

    // The photo name and flag (field set 3, fields 0 and 8) are not among the cells written above;
    // the rules below settle them.
    QByteArray& name = RecordDATA.cell(t, r, 3, 0);
    QByteArray& flag = RecordDATA.cell(t, r, 3, 8);
    // A linked photo the box does not show (still on its way, or never
    // fetched) keeps its name and flag: only the user removes a photo.
    if (!photo.pictureShown && !PhotoRemoved(photo) && !name.isEmpty())
        return;
    // The record as the server holds it names no photo, and this user did
    // not load one: one the box still shows was removed at another station,
    // and stays removed.
    if (!PhotoChanged(photo) && name.isEmpty()) {
        flag = "FALSE";
        return;
    }
    // A shown photo is named after the case, type and record; a removed one leaves the name empty.
    name = photo.pictureShown ? EventPhotoName(context.CaseNumber, t, r) : QByteArray();

    // A new picture clears the flag so the copy below runs, after removing any older file under
    // the same name.
    if (photo.NewPicLoaded) {
        flag.clear();
        if (!name.isEmpty())
            KillRecordPhoto(context.MasterRecFolder, name, photo.ChosenPicPath);
    }
    bool copied = false;
    if (photo.pictureShown) {
        // The chosen file is copied to the work folder only when the target is a plain file name
        // and a file was picked; the flag becomes "TRUE" either way.
        if (flag != "TRUE" && !name.isEmpty()) {
            flag = "TRUE";
            const QString target = PhotoFile(context.MasterRecFolder, name);
            copied = !target.isEmpty() && !photo.ChosenPicPath.isEmpty()
                && StorePickedPhoto(photo.ChosenPicPath, target);
        } else {
            flag.clear();
        }
    } else {
        name.clear();
        flag = "FALSE";
    }
    // The photo is marked for sending only after a copy that succeeded, and only when it is a
    // master photo.
    if (copied && photo.PicForMaster)
        photo.NeedToSendPic = true;
}

namespace {

// The person's columns of master row MRI from the editor's boxes; the row is in use.
void FillMasterRow(MasterTable& table, int MRI, RecordForm& form, const RecordUpdateContext& context)
{
    // Texts are stored as Windows-1252 through MasterTable::set.
    auto set = [&](int column, const QString& value) { table.set(MRI, column, bytes(value)); };

    set(1, form.first.trimmed());
    set(2, form.middle.trimmed());
    set(3, form.last.trimmed());
    set(4, form.suffix.trimmed());
    set(5, DobToStore(form.dob, form.dobAsStored, context.DateFormat, context.today));
    set(6, form.sex);
    set(7, form.height);
    set(8, form.weight);
    set(9, form.hair);
    set(10, form.eyes);
    // The formatted numbers are also written back into the caller's form.
    form.phone = FormatPhone(form.phone, context.PhoneStyle);
    form.cellPhone = FormatPhone(form.cellPhone, context.PhoneStyle);
    set(11, form.phone);
    set(12, form.cellPhone);
    set(13, form.address);
    set(14, form.city);
    set(15, form.state);
    set(16, form.zip);
    set(17, form.driversLicense);
    set(18, form.idNumber1);
    set(19, form.cii);
    set(20, form.fbi);
    set(21, form.doc);
    set(22, form.id.trimmed());
    set(23, form.scars);
    set(24, form.mentalHealth);
    set(25, form.medications);
    set(27, form.weapons);
    set(28, form.gang);
    set(29, form.priorContacts);
    set(30, form.race);
    // Column 32 becomes "CASE#involvement" only when there is an involvement text; an empty one
    // leaves the column as it was.
    if (!form.involvement.isEmpty())
        set(32, context.CaseNumber + u'#' + form.involvement);
    // A "1" in column 0 marks the row in use, as MasterRowTaken and CarryRecordChanges read it.
    table.set(MRI, 0, "1");
}

} // namespace

bool SaveMasterRecordDude(MasterRecord_CLS& MR, int MRI, int t, int r, RecordForm& form,
                          const EditorPhotoState& photo, const RecordUpdateContext& context)
{
    // An invalid row writes and saves nothing.
    if (MRI < 1 || MRI > MasterTable::LastRow)
        return false;
    MasterTable& table = MR.MasterREC;
    FillMasterRow(table, MRI, form, context);
    if (photo.PicForMaster) {
        table.set(MRI, 33, "YES");
        table.set(MRI, 34, EventPhotoName(context.CaseNumber, t, r));
    }
    // Only a photo the user took away leaves the master row; one this window
    // does not show stays the person's.
    if (PhotoRemoved(photo))
        table.set(MRI, 26, QByteArray());
    else if (photo.pictureShown && table.value(MRI, 26).size() < 7)
        table.set(MRI, 26, MasterPhotoFileName(MR.GetPhotoName(MRI)));
    // True when RecordSave returns non-zero.
    return MR.RecordSave() != 0;
}

namespace {

// A record of the event other than (t, r) links master row `row`.
bool NamedByAnotherRecord(const RecordTable& RecordDATA, int row, int t, int r)
{
    for (int type = 0; type < RecordTable::PersonTypes; ++type)
        for (int record = 1; record <= RecordTable::MaxPersons; ++record) {
            if (type == t && record == r)
                continue;
            bool ok = false;
            // A cell that is not a number never matches, whatever row is asked for.
            if (RecordDATA.cell(type, record, 1, 2).toInt(&ok) == row && ok)
                return true;
        }
    return false;
}

} // namespace

bool MasterRowTaken(const MasterTable& MasterREC, const RecordTable& RecordDATA, int row, int t, int r,
                    bool writtenForThisPerson)
{
    // A row index outside 1..LastRow always counts as taken.
    if (row < 1 || row > MasterTable::LastRow)
        return true;
    // Unless the row was written for this person, a row marked in use or holding a first name
    // longer than one byte counts as taken.
    if (!writtenForThisPerson && (MasterREC.value(row, 0) == "1" || MasterREC.value(row, 1).size() > 1))
        return true;
    return NamedByAnotherRecord(RecordDATA, row, t, r);
}

int PlaceLinkedMasterRows(MasterTable& MasterREC, RecordTable& RecordDATA, const RecordUpdateContext& context)
{
    // The records naming each row, lowest row first: a row filled here is
    // in use by the time a higher one looks for the first empty row.
    std::map<int, std::vector<std::pair<int, int>>> named;
    for (int t = 0; t < RecordTable::PersonTypes; ++t)
        for (int r = 1; r <= RecordTable::MaxPersons; ++r) {
            bool ok = false;
            const int row = RecordDATA.cell(t, r, 1, 2).toInt(&ok);
            if (ok && row >= 1 && row <= MasterTable::LastRow)
                named[row].emplace_back(t, r);
        }
    int placed = 0;
    int firstEmpty = 1;
    for (const auto& [row, records] : named) {
        // A row already in use keeps its content; only linked empty rows are filled.
        if (!MasterREC.value(row, 0).isEmpty())
            continue;
        while (firstEmpty < row && !MasterREC.value(firstEmpty, 0).isEmpty())
            ++firstEmpty;
        // Example: rows 1 and 2 are in use, rows 3 and 4 are empty, and records name rows 3 and 5.
        // Row 3 is filled in place; row 5's records are then relinked to row 4, since row 3 is in
        // use by then.
        const int target = std::min(firstEmpty, row);
        if (target != row) {
            for (const auto& [t, r] : records)
                RecordDATA.cell(t, r, 1, 2) = QByteArray::number(target);
        }
        // The first record naming the row, lowest type and then lowest record, supplies the
        // person's data.
        const auto [t, r] = records.front();
        RecordForm form = FormFromRecord(RecordDATA, t, r);
        FillMasterRow(MasterREC, target, form, context);
        // The record's photo is the person's new master photo, as the save
        // that made the record links it.
        const QByteArray photo = RecordDATA.value(t, r, 3, 0);
        // A photo counts only when its flag reads "TRUE".
        if (!photo.isEmpty() && RecordDATA.value(t, r, 3, 8) == "TRUE") {
            MasterREC.set(target, 33, "YES");
            MasterREC.set(target, 34, photo);
        }
        ListCurrentEvent(MasterREC, target, context);
        ++placed;
    }
    return placed;
}

int CarryRecordChanges(MasterTable& MasterREC, const RecordTable& now, const RecordTable& before, int skipT,
                       int skipR, const RecordUpdateContext& context)
{
    // Persons match on trimmed first and last names only.
    const auto sameName = [](const RecordForm& a, const RecordForm& b) {
        return a.first.trimmed() == b.first.trimmed() && a.last.trimmed() == b.last.trimmed();
    };
    int carried = 0;
    for (int t = 0; t < RecordTable::PersonTypes; ++t)
        for (int r = 1; r <= RecordTable::MaxPersons; ++r) {
            if (t == skipT && r == skipR)
                continue;
            bool ok = false;
            const int row = now.value(t, r, 1, 2).toInt(&ok);
            // Only rows marked in use are updated here; a linked empty row is what
            // PlaceLinkedMasterRows fills.
            if (!ok || row < 1 || row > MasterTable::LastRow || MasterREC.value(row, 0) != "1")
                continue;
            const RecordForm held = FormFromRecord(now, t, r);
            RecordForm onRow;
            FillFromMaster(onRow, MasterREC, row);
            // A row that now holds another name is not overwritten.
            if (!sameName(held, onRow))
                continue;
            // The record as this station knew it, when it named the same
            // person on the same row; one added or linked since is what its
            // station saved, whole.
            bool linkedBefore = false;
            const bool known = before.value(t, r, 1, 2).toInt(&linkedBefore) == row && linkedBefore
                && sameName(held, FormFromRecord(before, t, r));
            // An unknown record is compared against an empty form, so ChangesOnto puts every
            // non-empty box of it over the row and keeps the row's text wherever the record's box
            // is empty.
            const RecordForm earlier = known ? FormFromRecord(before, t, r) : RecordForm{};
            const QByteArray photo = now.value(t, r, 3, 0);
            const QByteArray photoEarlier = known ? before.value(t, r, 3, 0) : QByteArray();
            // A record whose boxes, date of birth and photo name are all as this station knew them
            // changes nothing.
            bool changed = held.dob != earlier.dob || photo != photoEarlier;
            for (QString RecordForm::* box : kBoxes)
                changed = changed || held.*box != earlier.*box;
            if (!changed)
                continue;
            RecordForm merged = ChangesOnto(onRow, held, earlier);
            FillMasterRow(MasterREC, row, merged, context);
            CarryRecordPhoto(MasterREC, row, photo, photoEarlier);
            ListCurrentEvent(MasterREC, row, context);
            ++carried;
        }
    return carried;
}

bool CarryRecordPhoto(MasterTable& MasterREC, int row, const QByteArray& photo, const QByteArray& photoEarlier)
{
    if (row < 1 || row > MasterTable::LastRow || photo == photoEarlier)
        return false;
    // An empty photo clears only column 26; columns 33 and 34 keep their values.
    if (photo.isEmpty()) {
        MasterREC.set(row, 26, QByteArray());
        return true;
    }
    MasterREC.set(row, 33, "YES");
    MasterREC.set(row, 34, photo);
    // Column 26 is filled only when it holds fewer than 7 bytes, so an existing file name stays.
    if (MasterREC.value(row, 26).size() < 7)
        MasterREC.set(row, 26, MasterPhotoFileName(MasterPhotoPersonPart(MasterREC, row)));
    return true;
}

bool GiveRowBack(MasterTable& MasterREC, const RecordTable& RecordDATA, int row, int t, int r,
                 const RecordForm& person)
{
    if (row < 1 || row > MasterTable::LastRow)
        return false;
    // The row's stored first and last names must exactly equal the person's trimmed ones.
    if (cp1252::decode(MasterREC.value(row, 1)) != person.first.trimmed()
        || cp1252::decode(MasterREC.value(row, 3)) != person.last.trimmed())
        return false;
    // The row is emptied only while some other record still links it; otherwise it stays as it is.
    if (!NamedByAnotherRecord(RecordDATA, row, t, r))
        return false;
    for (int column = 0; column < MasterTable::Columns; ++column)
        MasterREC.set(row, column, QByteArray());
    return true;
}

bool ListCurrentEvent(MasterTable& MasterREC, int MRI, const RecordUpdateContext& context)
{
    if (MRI < 1 || MRI > MasterTable::LastRow || context.CaseNumber.isEmpty())
        return false;
    const QByteArray caseNumber = bytes(context.CaseNumber);
    // The entry is the case number, a '#', and today's date as MM/dd/yyyy.
    const QByteArray entry = caseNumber + '#' + bytes(context.today.toString(u"MM/dd/yyyy"_s));
    const QByteArray events = MasterREC.value(MRI, 31);
    RecordHistory history;
    // A list in which GetRecHIST finds no entries is replaced by this one entry.
    if (GetRecHIST(events, history) < 1) {
        MasterREC.set(MRI, 31, entry);
        return true;
    }
    // A case already listed adds nothing and returns false.
    for (int i = 0; i < history.HistCount; ++i) {
        if (history.HistCase.value(i) == caseNumber)
            return false;
    }
    // New entries go in front, separated by commas, so the list runs newest first.
    MasterREC.set(MRI, 31, entry + ',' + events);
    return true;
}

bool ProcessCaseAddition(MasterRecord_CLS& MR, int MRI, const RecordUpdateContext& context)
{
    if (!ListCurrentEvent(MR.MasterREC, MRI, context))
        return false;
    // The save's result is not checked; true means only that the entry was added.
    MR.RecordSave();
    return true;
}

} // namespace qev
