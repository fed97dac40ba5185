#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

namespace qev {

// One attachment of the event, as ATCH.lst holds it (code-page bytes).
struct AttachmentRec {
    QByteArray FileName;
    QByteArray Description;
    QByteArray Type;
    QByteArray Size;

    bool operator==(const AttachmentRec&) const = default;
};

// The event's attachment list: entries 1 to AttachCount of a table of 1000
// (entry 0 is never used). Erasing empties the entries and keeps the count,
// so a list request that fails leaves an empty table and the earlier count.
struct AttachmentTable {
    static constexpr int kMaxEntries = 1000;

    std::array<AttachmentRec, kMaxEntries + 1> Attachments{};
    int AttachCount = 0;

    void Erase() { Attachments.fill(AttachmentRec{}); }
};

// ATCH.lst: the count with a blank on each side (" 3 "), then per entry four
// lines: Description, Type, FileName, Size. Lines end in CR LF.
QByteArray AttachmentListBytes(const AttachmentTable& table);

// Reads ATCH.lst's items into the table. The count read is kept to the
// entries the file really holds, and to the table's 1000, so a list that
// claims more is read up to what it holds and never past it. Returns false
// when the file claimed more than it held (what was read is kept).
bool ReadAttachmentList(const QByteArray& bytes, AttachmentTable& table);

// The list file on disk: written whole (write and rename), read whole.
// Errors are not reported; a missing file leaves the table as it was.
void SaveAttachmentList(const QString& path, const AttachmentTable& table);
void LoadAttachmentList(const QString& path, AttachmentTable& table);

// "512 Bytes", "1.5 KB", "12.34 MB": two decimals rounded half to even,
// trailing zeros dropped, always "." as the separator (the list is shared by
// every station, whatever its locale); "??" for a path that cannot be measured.
QByteArray FileSizeText(qint64 size);
QByteArray FileSizeTextOf(const QString& path);

// The extension of the file's own name (not of its folders): the text after
// the name's last "."; "UNK" when the name has none; empty for an empty path.
QString FileExtOf(const QString& path);
// The file's name without its folder; empty for a path shorter than 2.
QString FileNameOf(const QString& path);

// "ATCH-" + number + "-" + case number + "." + extension.
QString AttachmentName(int number, const QString& caseNumber, const QString& extension);

// A text typed for the list (a description) in the form the list can hold:
// commas and line breaks become blanks and leading blanks and double quotes
// go, so it reads back as the one item it was written as.
QString ListItemText(QStringView typed);
// An extension for an attachment's name: the characters that would split the
// list's items or the server's announcement (comma, double quote, blank,
// control characters) become "_".
QString ListSafeExtension(QStringView extension);

} // namespace qev
