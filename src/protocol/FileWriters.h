#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qev {

class MessageBoxes;
struct BulkContent;
struct ShellState;

// What a writer did with its payload.
enum class Stored {
    Nothing, // the payload was too short for the file: the old one stays
    Written,
    Failed,  // refused name or failed write: the old file stays as it was
};

// The writers of the files the server sends: each stores what arrived byte
// for byte under its fixed name in the work folders, or under a name the
// server or a user's pick gave, which must pass IsPlainFileName. Every file
// is replaced whole, so a shorter file keeps no stale tail and a failed
// write keeps the old copy. Text files written "as a line" get a CR LF after
// the payload.
//
// The writers that the later subsystems read back (hot keys, person types,
// roster, attachments, text conversations, situation board) only store; the
// reading is the owner's.
class FileWriters {
public:
    FileWriters(const ShellState& shell, MessageBoxes& boxes);

    // A file in AppDataPath, in the intel upload folder or in the text data
    // folder; `name` is taken as it stands.
    QString appDataFile(const QString& name) const;
    QString intelUploadFile(const QString& name) const;
    QString textDataFile(const QString& name) const;

    // "SLIST.lst": the event's stations. Lets pending events run once after
    // writing.
    Stored StoreQevListFile(QByteArrayView payload);
    // "SB.dat": the situation board data, as a line. True once written; an
    // empty payload gives false. Lets pending events run once.
    bool StoreSBDataFile(QByteArrayView payload);
    // "ATCH.lst": the attachment list. Lets pending events run once.
    Stored StoreAttachmentListFile(QByteArrayView payload);
    // One attachment, under the requested name. Lets pending events run once.
    Stored StoreAttachmentFile(QByteArrayView data, const QByteArray& ReqAttachName);
    // "TxTCol.dat" and "TxT.dat" of the text conversations, as a line each.
    Stored StoreTxTColFile(QByteArrayView payload);
    Stored StoreTxTFile(QByteArrayView payload);
    // The file named by a conversation's link, in the text data folder, as a line.
    Stored StoreTextDataFile(QByteArrayView payload, const QByteArray& TxtLinkFile);
    // An intel upload file under the name the server gave, byte for byte,
    // and the intel upload log (case number + "_InUpLog.rtf") as a line, both
    // in the intel upload folder.
    Stored StoreIntelUploadFile(QByteArrayView payload, const QByteArray& InUpFileName);
    Stored StoreInUpLogFile(QByteArrayView payload);
    QString inUpLogName() const;
    QString inUpLogPath() const;
    // "MemberData.dat" and "CATyps.dat" (nothing below 5 bytes) and
    // "Tasgn.dat" (nothing when empty). A failure beeps.
    Stored StoreMemberDataFile(QByteArrayView payload);
    Stored StoreCATypsFile(QByteArrayView payload);
    Stored StoreTasgnFile(QByteArrayView payload);
    // "HOT.dat": the hot key names. Lets pending events run once.
    Stored StoreHOTListFile(QByteArrayView payload);
    // A record photo in the printable three-to-four coding, decoded and
    // stored under `name` (case number + "_Pic.jpg" when empty). False, with
    // a beep, when it cannot be decoded or written.
    bool RecPicSave(QByteArrayView payload, const QByteArray& name = {});

    // The record files and the master record photo, byte for byte.
    // SaveEM2: case number + ".mdb"; SaveEM: case number + "_Records.rmq";
    // SaveMRF: "MasterREC.rmq" in MasterRecFolder; SaveRMRPhoto:
    // `MasterPhotoName` in MasterRecFolder.
    bool SaveEM2(const BulkContent& content);
    bool SaveEM(const BulkContent& content);
    bool SaveMRF(const BulkContent& content);
    bool SaveRMRPhoto(const BulkContent& content, const QByteArray& MasterPhotoName);
    QString recordFilePath() const;

    // "FL.Tmp": the recordings list, tried up to `attempts` times.
    bool StoreRecordingsList(QByteArrayView payload, int attempts = 10);
    // A recording under the name the recordings list gave it. Empty when the
    // name is refused, else the file's path (also when the write failed).
    QString StoreRecording(QByteArrayView data, const QByteArray& fileName);

private:
    Stored writeNamed(const QString& folder, const QByteArray& name, QByteArrayView bytes, bool asLine);
    Stored writeFixed(const QString& path, QByteArrayView bytes, bool asLine);
    Stored beepOnFailure(Stored result);
    QString caseFile(const char* suffix) const;

    const ShellState& shell_;
    MessageBoxes& boxes_;
};

} // namespace qev
