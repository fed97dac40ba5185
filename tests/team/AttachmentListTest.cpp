/*
 * Checks the attachment list's text form against literal bytes: a table written as a count line
 * and four CRLF lines per entry, read back even when the count disagrees with what follows, typed
 * texts cleaned so each stays one item, sizes and names derived from numbers and paths, and the
 * list saved to and loaded from a file. Each test builds an AttachmentTable by hand and calls the
 * free functions directly.
 */
#include "team/AttachmentList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// Takes the fields in list order, description first, but AttachmentRec is built with the file name
// first.
AttachmentRec entry(const QByteArray& description, const QByteArray& type, const QByteArray& name,
                    const QByteArray& size)
{
    return AttachmentRec{name, description, type, size};
}

TEST(AttachmentList, WritesTheCountAndFourLinesPerEntryAndReadsThemBack)
{
    AttachmentTable table;
    // An empty table is still one line: the count between two spaces.
    EXPECT_EQ(AttachmentListBytes(table), QByteArray(" 0 \r\n"));

    table.AttachCount = 2;
    table.Attachments[1] = entry("Floor plan", "Photo", "ATCH-1-C1.jpg", "1.5 KB");
    // An empty description keeps its own line, so the entry still spans four lines.
    table.Attachments[2] = entry("", "UNK", "ATCH-2-C1.UNK", "12 Bytes");
    const QByteArray bytes = AttachmentListBytes(table);
    EXPECT_EQ(bytes, QByteArray(" 2 \r\nFloor plan\r\nPhoto\r\nATCH-1-C1.jpg\r\n1.5 KB\r\n"
                                "\r\nUNK\r\nATCH-2-C1.UNK\r\n12 Bytes\r\n"));

    AttachmentTable read;
    EXPECT_TRUE(ReadAttachmentList(bytes, read));
    EXPECT_EQ(read.AttachCount, 2);
    EXPECT_EQ(read.Attachments[1], table.Attachments[1]);
    EXPECT_EQ(read.Attachments[2], table.Attachments[2]);
}

TEST(AttachmentList, AListClaimingMoreThanItHoldsIsReadUpToWhatItHolds)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int count;
    };
    QByteArray thousandAndOne = " 1001 \r\n";
    for (int i = 1; i <= 1001; ++i)
        thousandAndOne += "d" + QByteArray::number(i) + "\r\nPhoto\r\nATCH-" + QByteArray::number(i) + "-C1.jpg\r\n1 KB\r\n";
    // The expected count is the number of whole entries read, never the claimed number.
    const Case cases[] = {
        {"claims 5, holds 2", " 5 \r\na\r\nPhoto\r\nATCH-1-C1.jpg\r\n1 KB\r\nb\r\nPhoto\r\nATCH-2-C1.jpg\r\n2 KB\r\n", 2},
        {"ends inside an entry", " 2 \r\na\r\nPhoto\r\nATCH-1-C1.jpg\r\n1 KB\r\nb\r\nPhoto\r\n", 1},
        {"claims 30000 and holds nothing", " 30000 \r\n", 0},
        {"a count too large for the field", " 99999 \r\na\r\nb\r\nc\r\nd\r\n", 0},
        {"a negative count", " -4 \r\na\r\nb\r\nc\r\nd\r\n", 0},
        {"more than the table takes", thousandAndOne, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachmentTable table;
        // Preset to 7 so a read that left the count alone would fail.
        table.AttachCount = 7;
        ReadAttachmentList(c.bytes, table);
        EXPECT_EQ(table.AttachCount, c.count);
    }
    AttachmentTable table;
    // Past the table's capacity the read reports false yet keeps the first 1000 entries.
    EXPECT_FALSE(ReadAttachmentList(thousandAndOne, table));
    EXPECT_EQ(table.Attachments[1000].FileName, QByteArray("ATCH-1000-C1.jpg"));
}

TEST(AttachmentList, TypedTextsRoundTripAsOneItemEach)
{
    // A comma, a leading double quote and a line break in a description
    // would split it and shift every later item of the list.
    const QString typed = u"\"Map, east side\r\nsecond line"_s;
    // The leading quote goes, and the comma and each of CR and LF become a space, hence the
    // doubled spaces.
    const QString stored = ListItemText(typed);
    EXPECT_EQ(stored, u"Map  east side  second line"_s);

    AttachmentTable table;
    table.AttachCount = 2;
    table.Attachments[1] = entry(stored.toLatin1(), "Photo", "ATCH-1-C1.jpg", "2 KB");
    table.Attachments[2] = entry("after", "Text DOC", "ATCH-2-C1.txt", "3 Bytes");
    AttachmentTable read;
    EXPECT_TRUE(ReadAttachmentList(AttachmentListBytes(table), read));
    EXPECT_EQ(read.Attachments[1], table.Attachments[1]);
    EXPECT_EQ(read.Attachments[2], table.Attachments[2]);

    // Leading spaces and leading quotes are stripped; a quote inside the text stays.
    EXPECT_EQ(ListItemText(u"  \"\"quoted\" text"_s), u"quoted\" text"_s);
    EXPECT_EQ(ListSafeExtension(u"t,x\"t "_s), u"t_x_t_"_s);
}

TEST(AttachmentList, SizesUseAPointWhateverTheLocale)
{
    const QLocale old;
    // German writes decimals with a comma; the sizes must still use a point, and the default is
    // put back afterwards.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Sizes take two decimals without trailing zeros: 1536/1024 gives 1.5 KB, 1029/1024 rounds to
    // 1 KB, and 1048575 stays in KB as 1024 KB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 Bytes"},         {1023, "1023 Bytes"},     {1024, "1 KB"},        {1536, "1.5 KB"},
        {1029, "1 KB"},         {1030, "1.01 KB"},        {1044, "1.02 KB"},     {1034, "1.01 KB"},
        {1048575, "1024 KB"},   {1048576, "1 MB"},        {12939428, "12.34 MB"}, {310000000, "295.64 MB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FileSizeText(size), QByteArray(text)) << size;
    QLocale::setDefault(old);
    EXPECT_EQ(FileSizeTextOf(QString()), QByteArray("??"));
}

TEST(AttachmentList, TheExtensionComesFromTheFileNameAlone)
{
    // Only the last dot of the file name counts: the dot in the folder v1.2 gives UNK, and a
    // trailing dot gives an empty extension.
    const std::pair<QString, QString> cases[] = {
        {u"/home/u/photo.JPG"_s, u"JPG"_s},
        {u"/data/v1.2/photo"_s, u"UNK"_s},
        {u"/data/archive.tar.gz"_s, u"gz"_s},
        {u"/data/trailing."_s, QString()},
        {QString(), QString()},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(FileExtOf(path), ext) << path.toStdString();
    EXPECT_EQ(FileNameOf(u"/data/v1.2/photo"_s), u"photo"_s);
    // A name with no folder separator yields an empty file name.
    EXPECT_EQ(FileNameOf(u"a"_s), QString());
    EXPECT_EQ(AttachmentName(12, u"C-77"_s, u"pdf"_s), u"ATCH-12-C-77.pdf"_s);
}

TEST(AttachmentList, TheFileIsReplacedWholeAndAMissingFileChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"ATCH.lst"_s);
    AttachmentTable table;
    table.AttachCount = 1;
    table.Attachments[1] = entry("a", "Photo", "ATCH-1-C1.jpg", "1 KB");
    SaveAttachmentList(path, table);

    AttachmentTable read;
    // A missing file leaves the table at count 0.
    LoadAttachmentList(dir.filePath(u"missing.lst"_s), read);
    EXPECT_EQ(read.AttachCount, 0);
    LoadAttachmentList(path, read);
    EXPECT_EQ(read.AttachCount, 1);
    EXPECT_EQ(read.Attachments[1], table.Attachments[1]);

    // After an erase the count stays, as a failed list request leaves it.
    read.Erase();
    EXPECT_EQ(read.AttachCount, 1);
    EXPECT_TRUE(read.Attachments[1].FileName.isEmpty());
}

} // namespace
