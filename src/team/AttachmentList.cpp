/*
 * Turns the event's attachment table into the bytes of its list file and back, reads and writes
 * that file whole, and builds the texts that go into the list: size captions, attachment names,
 * extensions and cleaned descriptions. AttachmentListBytes writes a count and then four items per
 * entry, and ReadAttachmentList takes them back in that same order into table slots 1 upward. The
 * text helpers replace commas, quotes and line breaks before anything is written, so that each
 * item stays one item.
 */
#include "team/AttachmentList.h"

#include "platform/Cp1252.h"
#include "shell/GlobalParams.h"
#include "shell/ReceivedFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

QByteArray AttachmentListBytes(const AttachmentTable& table)
{
    const int count = std::clamp(table.AttachCount, 0, AttachmentTable::kMaxEntries);
    QByteArray bytes = ' ' + QByteArray::number(table.AttachCount) + " \r\n";
    // Entry 0 is never written; slots run from 1 to count.
    for (int i = 1; i <= count; ++i) {
        const AttachmentRec& e = table.Attachments[size_t(i)];
        // On disk the order is Description, Type, FileName, Size, not the order the struct
        // declares them in; ReadAttachmentList assigns items 0 to 3 in this same order.
        for (const QByteArray* field : {&e.Description, &e.Type, &e.FileName, &e.Size})
            bytes += *field + "\r\n";
    }
    return bytes;
}

bool ReadAttachmentList(const QByteArray& bytes, AttachmentTable& table)
{
    SequentialItemReader reader(bytes);
    const std::optional<QByteArray> countItem = reader.next();
    const std::optional<std::int16_t> claimed = countItem ? itemToInt16(*countItem) : std::nullopt;
    if (!claimed) {
        // No count that can be read: the table lists nothing.
        table.AttachCount = 0;
        return false;
    }
    // A negative count becomes 0 and reads as complete. A count of 1500 reads at most 1000 entries
    // and then returns false, because 1000 differs from 1500.
    const int wanted = std::max(0, int(*claimed));
    const int limit = std::min(wanted, AttachmentTable::kMaxEntries);

    int read = 0;
    while (read < limit) {
        // All four items are gathered before any is stored, so an entry cut short leaves its slot
        // untouched rather than half filled.
        std::array<QByteArray, 4> items;
        bool whole = true;
        for (QByteArray& item : items) {
            std::optional<QByteArray> next = reader.next();
            if (!next) {
                whole = false;
                break;
            }
            item = std::move(*next);
        }
        if (!whole)
            break;
        // The pre-increment fills slots 1 to read, which matches the writer's numbering.
        AttachmentRec& e = table.Attachments[size_t(++read)];
        e.Description = std::move(items[0]);
        e.Type = std::move(items[1]);
        e.FileName = std::move(items[2]);
        e.Size = std::move(items[3]);
    }
    // Only the entries read are listed: a count that claims more would make
    // the window and the next add use entries that hold nothing or another
    // list's leftovers.
    table.AttachCount = read;
    // With a count of 3, two full entries and one stray item, AttachCount becomes 2 and the call
    // returns false.
    return read == wanted;
}

void SaveAttachmentList(const QString& path, const AttachmentTable& table)
{
    ReplaceFileWhole(path, AttachmentListBytes(table));
}

void LoadAttachmentList(const QString& path, AttachmentTable& table)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    // The table is changed only once the file opens: a file with no readable count sets the count
    // to 0, and a short list sets it to what was read.
    ReadAttachmentList(file.readAll(), table);
}

QByteArray FileSizeText(qint64 size)
{
    if (size < 1024)
        return QByteArray::number(size) + " Bytes";
    // The unit is chosen before rounding, so 1048575 bytes rounds 102399 hundredths up to 102400
    // and reads "1024 KB", not "1 MB".
    const bool mega = size >= 1048576;
    const qint64 unit = mega ? 1048576 : 1024;
    // Hundredths, rounded half to even, in whole numbers so no binary
    // fraction tips a half either way.
    qint64 hundredths = size / unit * 100 + (size % unit) * 100 / unit;
    const qint64 rest = (size % unit) * 100 % unit;
    if (2 * rest > unit || (2 * rest == unit && hundredths % 2 != 0))
        ++hundredths;
    QByteArray text = QByteArray::number(hundredths / 100);
    const qint64 fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        // The digits are built by hand so that no locale's separator is used: fraction 50 gives
        // ".5", 5 gives ".05" and 12 gives ".12".
        text += char('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += char('0' + fraction % 10);
    }
    return text + (mega ? " MB" : " KB");
}

QByteArray FileSizeTextOf(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return "??";
    return FileSizeText(info.size());
}

QString FileNameOf(const QString& path)
{
    if (path.size() < 2)
        return QString();
    // With no "/" the whole path is returned, and a path ending in "/" gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString FileExtOf(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Only the name counts: a dot in a folder ("/data/v1.2/photo") is no
    // extension, and would put a "/" into the attachment's name.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // "a.tar.gz" gives "gz", ".profile" gives "profile", and "photo." gives an empty extension
    // rather than "UNK".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return u"UNK"_s;
    return name.mid(dot + 1);
}

QString AttachmentName(int number, const QString& caseNumber, const QString& extension)
{
    // Nothing is cleaned here; for example (3, "C12", "jpg") gives "ATCH-3-C12.jpg".
    return u"ATCH-"_s + QString::number(number) + u'-' + caseNumber + u'.' + extension;
}

QString ListItemText(QStringView typed)
{
    QString text;
    text.reserve(typed.size());
    for (const QChar c : typed)
        text += (c == u',' || c == u'\r' || c == u'\n') ? u' ' : c;
    qsizetype start = 0;
    // Only leading blanks, tabs and quotes go; trailing ones and quotes inside the text stay.
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t' || text[start] == u'"'))
        ++start;
    return text.mid(start);
}

QString ListSafeExtension(QStringView extension)
{
    QString text;
    text.reserve(extension.size());
    for (const QChar c : extension)
        text += (c == u',' || c == u'"' || c == u' ' || c.unicode() < 32 || c == u'\x7f') ? u'_' : c;
    return text;
}

} // namespace qev
