/*
 * Stores payloads from the server as files in the folders named by ShellState (AppDataPath,
 * IntelUploadPath, TextDataPath, MasterRecFolder). Each writer picks a path: a fixed name, a name
 * built from the case number, or a name from outside that must pass IsPlainFileName and is decoded
 * as cp1252. All writes go through writeFixed, which may add CR LF and hands the bytes to
 * ReplaceFileWhole, then maps the result to Stored. Some writers then call doEvents, and some beep
 * through MessageBoxes on Failed. A name built from the case number is empty while no case number
 * is known, so those writers fail or return false.
 */
#include "protocol/FileWriters.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/Wait.h"
#include "protocol/BulkReceiver.h"
#include "shell/CodecError.h"
#include "shell/ReceivedFiles.h"
#include "shell/ShellState.h"
#include "shell/Stuff324.h"

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Reserving two extra bytes lets the CR LF be appended without another allocation; "abc" becomes
// the 5 bytes "abc\r\n".
QByteArray asLine(QByteArrayView bytes)
{
    QByteArray line;
    line.reserve(bytes.size() + 2);
    line.append(bytes);
    line.append("\r\n");
    return line;
}

QString joinPath(const QString& folder, const QString& name)
{
    // Adds a separator only when the folder lacks one, so "data/" and "data" both give
    // "data/SB.dat".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

FileWriters::FileWriters(const ShellState& shell, MessageBoxes& boxes)
    : shell_(shell)
    , boxes_(boxes)
{
}

QString FileWriters::appDataFile(const QString& name) const
{
    return joinPath(shell_.AppDataPath, name);
}

QString FileWriters::intelUploadFile(const QString& name) const
{
    return joinPath(shell_.IntelUploadPath, name);
}

QString FileWriters::textDataFile(const QString& name) const
{
    return joinPath(shell_.TextDataPath, name);
}

Stored FileWriters::writeFixed(const QString& path, QByteArrayView bytes, bool line)
{
    // Only the line form builds a copy with CR LF; otherwise the caller's bytes are written as
    // they are.
    const bool ok = line ? ReplaceFileWhole(path, asLine(bytes)) : ReplaceFileWhole(path, bytes);
    return ok ? Stored::Written : Stored::Failed;
}

// A name from outside is used only as a plain name inside its folder.
Stored FileWriters::writeNamed(const QString& folder, const QByteArray& name, QByteArrayView bytes, bool line)
{
    // A refused name counts as Failed, so callers wrapped in beepOnFailure also beep for it.
    if (!IsPlainFileName(QByteArrayView(name)))
        return Stored::Failed;
    return writeFixed(joinPath(folder, cp1252::decode(name)), bytes, line);
}

Stored FileWriters::beepOnFailure(Stored result)
{
    // Only Failed beeps; Nothing, a payload too short to store, stays silent.
    if (result == Stored::Failed)
        boxes_.beep();
    return result;
}

// A file named after the event's case number; empty while no case number is known.
QString FileWriters::caseFile(const char* suffix) const
{
    return CaseFileName(shell_.CaseNumber, QString::fromLatin1(suffix));
}

// ---- neighbouring subsystems' files ------------------------------------------

Stored FileWriters::StoreQevListFile(QByteArrayView payload)
{
    // An empty payload returns before the disk is touched, so the old list stays.
    if (payload.isEmpty())
        return Stored::Nothing;
    const Stored result = writeFixed(appDataFile(u"SLIST.lst"_s), payload, false);
    // Pending events run after the write whether it succeeded or not.
    doEvents();
    return result;
}

bool FileWriters::StoreSBDataFile(QByteArrayView payload)
{
    if (payload.isEmpty())
        return false;
    const Stored result = writeFixed(appDataFile(u"SB.dat"_s), payload, true);
    doEvents();
    // Failed and an empty payload both come back as false here.
    return result == Stored::Written;
}

Stored FileWriters::StoreAttachmentListFile(QByteArrayView payload)
{
    if (payload.isEmpty())
        return Stored::Nothing;
    const Stored result = writeFixed(appDataFile(u"ATCH.lst"_s), payload, false);
    doEvents();
    return result;
}

Stored FileWriters::StoreAttachmentFile(QByteArrayView data, const QByteArray& ReqAttachName)
{
    const Stored result = writeNamed(shell_.AppDataPath, ReqAttachName, data, false);
    doEvents();
    return result;
}

Stored FileWriters::StoreTxTColFile(QByteArrayView payload)
{
    // No empty check here: an empty payload still replaces the file with just the two bytes CR LF.
    return writeFixed(appDataFile(u"TxTCol.dat"_s), payload, true);
}

Stored FileWriters::StoreTxTFile(QByteArrayView payload)
{
    return writeFixed(appDataFile(u"TxT.dat"_s), payload, true);
}

Stored FileWriters::StoreTextDataFile(QByteArrayView payload, const QByteArray& TxtLinkFile)
{
    return writeNamed(shell_.TextDataPath, TxtLinkFile, payload, true);
}

Stored FileWriters::StoreIntelUploadFile(QByteArrayView payload, const QByteArray& InUpFileName)
{
    // Intel uploads are any kind of file (pictures, documents, archives): a
    // line end added after them would corrupt them, so they are kept as sent.
    return writeNamed(shell_.IntelUploadPath, InUpFileName, payload, false);
}

QString FileWriters::inUpLogName() const
{
    return caseFile("_InUpLog.rtf");
}

QString FileWriters::inUpLogPath() const
{
    const QString name = inUpLogName();
    // An empty name stays an empty path instead of becoming the bare folder.
    return name.isEmpty() ? QString() : intelUploadFile(name);
}

Stored FileWriters::StoreInUpLogFile(QByteArrayView payload)
{
    const QString path = inUpLogPath();
    // Without a case number the log is not written and nothing beeps.
    if (path.isEmpty())
        return Stored::Failed;
    return writeFixed(path, payload, true);
}

Stored FileWriters::StoreMemberDataFile(QByteArrayView payload)
{
    // Payloads of 0 to 4 bytes give Nothing and keep the old file; 5 bytes or more are written.
    if (payload.size() < 5)
        return Stored::Nothing;
    return beepOnFailure(writeFixed(appDataFile(u"MemberData.dat"_s), payload, false));
}

Stored FileWriters::StoreCATypsFile(QByteArrayView payload)
{
    if (payload.size() < 5)
        return Stored::Nothing;
    return beepOnFailure(writeFixed(appDataFile(u"CATyps.dat"_s), payload, false));
}

Stored FileWriters::StoreTasgnFile(QByteArrayView payload)
{
    if (payload.isEmpty())
        return Stored::Nothing;
    return beepOnFailure(writeFixed(appDataFile(u"Tasgn.dat"_s), payload, false));
}

Stored FileWriters::StoreHOTListFile(QByteArrayView payload)
{
    if (payload.isEmpty())
        return Stored::Nothing;
    const Stored result = writeFixed(appDataFile(u"HOT.dat"_s), payload, false);
    doEvents();
    return result;
}

bool FileWriters::RecPicSave(QByteArrayView payload, const QByteArray& name)
{
    QByteArray photo;
    try {
        // A payload that cannot be decoded throws CodecError; the beep and false come before any
        // file is touched.
        Stuff324::Decode(payload, photo);
    } catch (const CodecError&) {
        boxes_.beep();
        return false;
    }
    Stored result = Stored::Failed;
    // With no name given, the case-number name is used; if that is empty too, result stays Failed
    // and the call beeps.
    if (name.isEmpty()) {
        const QString fileName = caseFile("_Pic.jpg");
        if (!fileName.isEmpty())
            result = writeFixed(appDataFile(fileName), photo, false);
    } else {
        result = writeNamed(shell_.AppDataPath, name, photo, false);
    }
    return beepOnFailure(result) == Stored::Written;
}

// ---- the record files ----------------------------------------------------------

QString FileWriters::recordFilePath() const
{
    const QString name = caseFile("_Records.rmq");
    return name.isEmpty() ? QString() : appDataFile(name);
}

bool FileWriters::SaveEM2(const BulkContent& content)
{
    // Unlike RecPicSave, the record saves never beep; false covers both a missing case number and
    // a failed write.
    const QString name = caseFile(".mdb");
    return !name.isEmpty() && writeFixed(appDataFile(name), content.payload, false) == Stored::Written;
}

bool FileWriters::SaveEM(const BulkContent& content)
{
    const QString path = recordFilePath();
    return !path.isEmpty() && writeFixed(path, content.payload, false) == Stored::Written;
}

bool FileWriters::SaveMRF(const BulkContent& content)
{
    // The master record needs no case number: its name and folder are fixed.
    return writeFixed(joinPath(shell_.MasterRecFolder, u"MasterREC.rmq"_s), content.payload, false) ==
           Stored::Written;
}

bool FileWriters::SaveRMRPhoto(const BulkContent& content, const QByteArray& MasterPhotoName)
{
    return writeNamed(shell_.MasterRecFolder, MasterPhotoName, content.payload, false) == Stored::Written;
}

// ---- recordings ------------------------------------------------------------------

bool FileWriters::StoreRecordingsList(QByteArrayView payload, int attempts)
{
    const QString path = appDataFile(u"FL.Tmp"_s);
    // Each try replaces the whole file and the loop stops at the first success; with the default
    // 10, ten failed writes give false, and attempts of 0 or less give false without writing.
    for (int i = 0; i < attempts; ++i)
        if (writeFixed(path, payload, false) == Stored::Written)
            return true;
    return false;
}

QString FileWriters::StoreRecording(QByteArrayView data, const QByteArray& fileName)
{
    // A refused name gives an empty path, so the caller can tell a refusal from a write that
    // failed.
    if (!IsPlainFileName(QByteArrayView(fileName)))
        return QString();
    const QString path = appDataFile(cp1252::decode(fileName));
    // A failed write is not reported: the decoder is started on what the
    // folder holds, and the player's wait ends on its own time limit.
    writeFixed(path, data, false);
    // The path is returned whether or not the write succeeded.
    return path;
}

} // namespace qev
