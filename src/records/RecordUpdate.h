#pragma once

#include "records/IncidentRecordFile.h"
#include "records/MasterRecordFile.h"

#include <QDate>
#include <QString>

namespace qev {

// What the record editor's boxes and lists hold, as typed.
struct RecordForm {
    QString first;          // Text1(0)
    QString middle;         // Text1(1)
    QString last;           // Text1(2)
    QString suffix;         // Text1(3)
    QString id;             // Text4
    QString sex;            // Combo2
    QString race;           // Combo3
    QString dob;            // Text5
    QString dobAsStored;    // the stored date Text5 was filled from
    QString height;         // Text6
    QString weight;         // Text7
    QString hair;           // Combo4
    QString eyes;           // Combo5
    QString phone;          // Text8
    QString cellPhone;      // Text9
    QString address;        // Text10
    QString city;           // Text11
    QString state;          // Combo6
    QString zip;            // Text12
    QString driversLicense; // Text13
    QString idNumber1;      // Text14, labelled by GlobalP.SocialText
    QString cii;            // Text15
    QString fbi;            // Text16
    QString doc;            // Text17
    QString scars;          // Text18
    QString mentalHealth;   // Text20
    QString medications;    // Text21
    QString weapons;        // Text19
    QString gang;           // Text23
    QString priorContacts;  // Text24
    QString involvement;    // Text22
};

// What the user changed, written onto the person as the server holds them
// now: each box that differs from what the editor was filled with (`filled`)
// takes the typed text, every other box the text of `latest`, so a save
// never puts back a field another station saved meanwhile. The date of birth
// goes with the stored date it was filled from.
RecordForm ChangesOnto(const RecordForm& latest, const RecordForm& typed, const RecordForm& filled);

// What a save counts the user's changes from (`filled`), after earlier
// saves of the same window changed boxes from `before` to `saved`: a box
// those saves changed, which the user left as saved and which `latest` holds
// at its value from before again, lost its change with their file (another
// station's, made before it, replaced it). It counts from its value before,
// so ChangesOnto writes the user's value onto `latest` again.
RecordForm LostChangesAgain(const RecordForm& latest, const RecordForm& filled, const RecordForm& before,
                            const RecordForm& saved);

// Every box's text, one after the other, for a look at what was typed.
QString TypedText(const RecordForm& form);

// The editor's picture state that the update reads and writes.
struct EditorPhotoState {
    // The picture box shows a picture.
    bool pictureShown = false;
    // A new picture was put into the box since the window opened.
    bool NewPicLoaded = false;
    // The picture is also the master row's new picture.
    bool PicForMaster = false;
    // The file the picture came from.
    QString ChosenPicPath;
    // The record photo is to be uploaded by this save.
    bool NeedToSendPic = false;
    // "Clear" took the picture away and nothing was loaded since.
    bool PictureCleared = false;
};

// The user took the photo away: cleared it, or loaded a file that shows no
// picture. A photo the box merely does not show (it has not arrived over a
// slow link) stays linked to the record and the master row.
bool PhotoRemoved(const EditorPhotoState& photo);
// The user loaded a picture or took the photo away in this window: only
// then does a save write the photo cells; otherwise they keep the server's.
bool PhotoChanged(const EditorPhotoState& photo);

// The event and station settings the update needs.
struct RecordUpdateContext {
    QString CaseNumber;
    // The work folder that holds the photos.
    QString MasterRecFolder;
    int DateFormat = 1;
    QString PhoneStyle;
    QDate today = QDate::currentDate();
};

// The first master row free for a new person: not in use, and named by no
// record of the event. A record whose save reached the server but whose
// master row did not still holds its row. 0 when no row is free.
int FreeMasterRow(const MasterRecord_CLS& MR, const RecordTable& RecordDATA);

// The master row a record is saved into. A record linked to a person row
// keeps it; an unlinked one gets the first free row, so the save never
// writes over another person or the header row. 0 when no row is free.
int MasterRowForSave(const MasterRecord_CLS& MR, const RecordTable& RecordDATA, int MRI);

// Copies the editor into record (t, r) of the event table, sets the type's
// registers to recTypeQty, names the record photo and applies the photo
// rules: a picture loaded since the window opened is copied into the work
// folder under the record photo name. Writes no record file.
void SaveDataSUB2(RecordTable& RecordDATA, int t, int r, int recTypeQty, int MRI, const RecordForm& form,
                  EditorPhotoState& photo, const RecordUpdateContext& context);

// Copies the editor into master row MRI and writes the master record file.
// The two phone boxes are replaced by their formatted text. False, and
// nothing changed, for a row outside 1..1000; otherwise the file's save result.
bool SaveMasterRecordDude(MasterRecord_CLS& MR, int MRI, int t, int r, RecordForm& form,
                          const EditorPhotoState& photo, const RecordUpdateContext& context);

// A new person's master row, chosen when the person was created, is no
// longer free for record (t, r): the table holds a person there, or another
// record of the event names it (a save elsewhere took it meanwhile). A row
// that holds this very person because this save wrote them there is theirs
// (`writtenForThisPerson`) unless another record names it.
bool MasterRowTaken(const MasterTable& MasterREC, const RecordTable& RecordDATA, int row, int t, int r,
                    bool writtenForThisPerson = false);

// Master rows that a record of the event names but the master table does
// not hold (the record reached the server, its master row never did) get
// that person from the record. The master file keeps its rows in order and
// a load numbers them afresh, so a person placed beyond the first empty row
// would come back under another number than the record names, and each
// later save would add another copy: such a person takes the first empty
// row, and every record naming the old row is linked to it. The number of
// rows filled.
int PlaceLinkedMasterRows(MasterTable& MasterREC, RecordTable& RecordDATA, const RecordUpdateContext& context);

// Another station's change of a person reaches the master file with that
// station's own master upload, which a later upload of the whole file can
// replace, or which the server stores after this station read the file.
// Every person of the event (but record `skipR` of type `skipT`) whose
// record in `now` differs from `before` gets those fields on the master row
// the record links, when that row names the same person; a record `before`
// did not hold for that person on that row (added, or linked from the
// master records, since) counts as changed in every field it fills. A photo
// the record gained is the row's new master photo (columns 33, 34 and the
// link in 26), one it lost takes the link away; the row lists the event.
// The number of rows changed.
int CarryRecordChanges(MasterTable& MasterREC, const RecordTable& now, const RecordTable& before, int skipT,
                       int skipR, const RecordUpdateContext& context);

// A record's photo name went from `photoEarlier` to `photo` at another
// station, whose master upload linked it from the row as the person's new
// master photo (columns 33, 34 and the link in 26), or took the link away.
// The same onto master row `row`; false when the name did not change.
bool CarryRecordPhoto(MasterTable& MasterREC, int row, const QByteArray& photo, const QByteArray& photoEarlier);

// Master row `row` holds `person` because this save wrote them there, and
// another record of the event than (t, r) now names it: the person has left
// it, and it is emptied for PlaceLinkedMasterRows to fill from that record.
// True when emptied.
bool GiveRowBack(MasterTable& MasterREC, const RecordTable& RecordDATA, int row, int t, int r,
                 const RecordForm& person);

// Puts the current event with today's date in front of master row MRI's
// event list unless it is listed already, and then writes the master record
// file. False when nothing was added (listed already, or no person row).
bool ProcessCaseAddition(MasterRecord_CLS& MR, int MRI, const RecordUpdateContext& context);
// The same in the table alone, for a row the save writes next.
bool ListCurrentEvent(MasterTable& MasterREC, int MRI, const RecordUpdateContext& context);

} // namespace qev
