/*
 * Unit tests for the two sticky-note file formats and the handler that uses them, with no window
 * involved. StickyNotes.ini holds one note per line, 100 lines, through writeStickyNotesFile and
 * readStickyNotesFile. A collection (.vsn) file is a run of fixed-length records, each a two-byte
 * little-endian text length followed by the text and zero padding. The first record holds the
 * record length as decimal text. The second holds the number of records that follow it: one per
 * non-blank note, plus a trailing empty record. readStickyCollection reports Read, NotAFile or
 * Failed, with an error number and text for a failure.
 */
#include "tools/StickyHandler.h"
#include "tools/StickyNotesFile.h"
#include "tools/StickyOrganizing.h"
#include "tools/StickyVsnFile.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace qev;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty file look
// the same to the caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the open succeeds and every byte is written.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Builds "note 1" to "note count", each ended by CR LF; for example, lines(2) is "note 1\r\nnote
// 2\r\n".
QByteArray lines(int count, const QByteArray& prefix = "note ")
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += prefix + QByteArray::number(i) + "\r\n";
    return bytes;
}

// One record of a collection file as the format lays it out.
QByteArray record(const QByteArray& text, int length)
{
    // The caller must pass a length of at least text size plus 2. For example, record("7", 26) is
    // 0x01 0x00 '7' followed by 23 zero bytes.
    QByteArray r;
    r += char(text.size() & 0xFF);
    r += char(text.size() >> 8);
    r += text;
    r.append(length - r.size(), '\0');
    return r;
}

// Runs the collection reader over bytes in memory through a QBuffer, so the cases need no files.
StickyCollectionRead readBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readStickyCollection(buffer);
}

} // namespace

// ---- StickyNotes.ini ---------------------------------------------------------

TEST(StickyNotesFile, DefaultsAreTheSixNotesAndBlankLines)
{
    const QByteArray bytes = stickyNotesFileBytes(defaultStickyNotes());
    // Six notes of 51 bytes, 94 blank slots written as a single space each, and 100 CR LF pairs
    // add up to 51 + 94 + 200 = 345.
    EXPECT_EQ(bytes.size(), 345);
    EXPECT_TRUE(bytes.startsWith("Stay Calm\r\nRelax\r\nListen\r\nActive Listening\r\nEmpathy\r\nCome Out\r\n \r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 100);
}

TEST(StickyNotesFile, RoundTripKeepsBothBlankFormsAndALineBreakShiftsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"StickyNotes.ini"_s);
    StickySlots slots = defaultStickyNotes();
    slots[2] = "";
    slots[3] = " ";
    slots[7] = "first line\r\nsecond line";
    slots[8] = "lone\nfeed and lone\rreturn";
    slots[9] = QByteArray("nul\0byte", 8);
    slots[10] = "caf\xE9 \x80 \x81"; // code page bytes stay as they are
    slots[100] = "last";
    ASSERT_TRUE(writeStickyNotesFile(path, slots));

    // Line breaks inside notes are replaced on write, so the file still has exactly one CR LF per
    // slot.
    EXPECT_EQ(readAll(path).count("\r\n"), 100);
    const std::optional<StickySlots> read = readStickyNotesFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[1], "Stay Calm");
    EXPECT_EQ((*read)[2], "");
    EXPECT_EQ((*read)[3], " ");
    // A CR LF pair becomes two spaces, while a lone LF, a lone CR or a NUL each becomes one space.
    EXPECT_EQ((*read)[7], "first line  second line");
    EXPECT_EQ((*read)[8], "lone feed and lone return");
    EXPECT_EQ((*read)[9], "nul byte");
    EXPECT_EQ((*read)[10], "caf\xE9 \x80 \x81");
    // Slot 11 was never set, so it reads back as the default blank " ".
    EXPECT_EQ((*read)[11], " ");
    EXPECT_EQ((*read)[100], "last");
}

// A short file (an editor stripped its trailing blank lines) keeps the
// notes it holds; only a file with no line at all gives nothing.
TEST(StickyNotesFile, ReadsTheFirstHundredLinesAndKeepsAShortFilesNotes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"StickyNotes.ini"_s);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool read;
        QByteArray slot99;
        QByteArray slot100;
    };
    // A file with fewer than 100 lines fills the missing slots with " ", lines past the hundredth
    // are ignored, and LF-only line ends are accepted; only an empty file gives no result.
    const Case cases[] = {
        {"99 lines", lines(99), true, "note 99", " "},
        {"99 lines, the last without its line end", lines(99).chopped(2), true, "note 99", " "},
        {"one line", lines(1), true, " ", " "},
        {"100 lines", lines(100), true, "note 99", "note 100"},
        {"100 lines, the last without its line end", lines(100).chopped(2), true, "note 99", "note 100"},
        {"120 lines", lines(120), true, "note 99", "note 100"},
        {"100 lines ended by line feeds only", lines(100).replace("\r\n", "\n"), true, "note 99", "note 100"},
        {"empty", QByteArray(), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(path, c.bytes));
        const std::optional<StickySlots> read = readStickyNotesFile(path);
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ((*read)[1], "note 1");
            EXPECT_EQ((*read)[99], c.slot99);
            EXPECT_EQ((*read)[100], c.slot100);
        }
    }
    // A missing file gives no result, the same as an empty one.
    EXPECT_FALSE(readStickyNotesFile(dir.filePath(u"missing.ini"_s)));
}

// Long notes read back the same wherever their line ends fall: a CR LF
// split across the reader's buffers, a lone CR or LF at a buffer's edge, a
// note longer than several buffers, empty notes among them.
TEST(StickyNotesFile, LongNotesReadTheSameWhereverTheirLineEndsFall)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"StickyNotes.ini"_s);
    const QByteArray endings[] = {"\r\n", "\n", "\r"};
    const int offsets[] = {-1, 0, 1, -2};
    StickySlots notes;
    QByteArray bytes;
    for (int slot = 1; slot <= kStickySlots; ++slot) {
        // The line end starts next to a multiple of 64 KiB.
        const qsizetype target = qsizetype(slot) * 65536 + offsets[slot % 4] + (slot > 50 ? 700000 : 0);
        const QByteArray stem = QByteArray::number(slot);
        const qsizetype length = target - bytes.size();
        // Guarantees the slot number fits inside the note, so the padding length is never
        // negative.
        ASSERT_GT(length, stem.size());
        // Every tenth slot stays an empty note, so empty lines sit between the long ones.
        if (slot % 10 != 0)
            notes[slot] = stem + QByteArray(length - stem.size(), char('a' + slot % 26));
        // The endings rotate through CR LF, LF and CR by slot % 3, so each kind meets each buffer
        // offset.
        bytes += notes[slot] + endings[slot % 3];
    }
    ASSERT_GT(bytes.size(), 7'000'000);
    ASSERT_TRUE(writeAll(path, bytes));
    const std::optional<StickySlots> read = readStickyNotesFile(path);
    ASSERT_TRUE(read);
    for (int slot = 1; slot <= kStickySlots; ++slot)
        ASSERT_TRUE((*read)[slot] == notes[slot]) << "slot " << slot << ": " << (*read)[slot].size() << " bytes read of "
                                                   << notes[slot].size();
}

TEST(StickyNotesFile, AFailedSaveLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"StickyNotes.ini"_s);
    ASSERT_TRUE(writeStickyNotesFile(path, defaultStickyNotes()));
    const QByteArray before = readAll(path);

    StickySlots longer;
    for (int slot = 1; slot <= kStickySlots; ++slot)
        longer[slot] = "a note long enough to pass the limit " + QByteArray::number(slot);
    {
        // While the limit object exists, writes beyond 200 bytes fail; the block ends its lifetime
        // before the checks that follow.
        const test::FileSizeLimit limit(200);
        EXPECT_FALSE(writeStickyNotesFile(path, longer));
    }
    EXPECT_EQ(readAll(path), before);
    // The failed save leaves no extra file in the folder next to the original.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"StickyNotes.ini"_s});
    // The next start still reads every note.
    EXPECT_TRUE(readStickyNotesFile(path));
}

// ---- collection files ---------------------------------------------------------

TEST(StickyCollectionFile, TheDefaultsExportAsNineRecordsOf26Bytes)
{
    const std::optional<QByteArray> bytes = stickyCollectionBytes(defaultStickyNotes());
    ASSERT_TRUE(bytes);
    // "Active Listening" is the longest note at 16 bytes and the records are 26 bytes long; the
    // count of 7 covers six notes plus the trailing empty record.
    const QByteArray expected = record("26", 26) + record("7", 26) + record("Stay Calm", 26) + record("Relax", 26)
                                + record("Listen", 26) + record("Active Listening", 26) + record("Empathy", 26)
                                + record("Come Out", 26) + record("", 26);
    EXPECT_EQ(*bytes, expected);
}

TEST(StickyCollectionFile, BlankSlotsAreLeftOutAndTheReadGivesSlotsOneToN)
{
    StickySlots slots;
    slots[4] = "x";
    slots[90] = "ninety";
    slots[5] = " ";
    const std::optional<QByteArray> bytes = stickyCollectionBytes(slots);
    ASSERT_TRUE(bytes);
    // The " " in slot 5 is left out; with "ninety" (6 bytes) as the longest note, records are 16
    // bytes long and the count is 3.
    EXPECT_EQ(*bytes, record("16", 16) + record("3", 16) + record("x", 16) + record("ninety", 16) + record("", 16));
    // The shortest record length is 11.
    StickySlots one;
    one[1] = "a";
    // Even a one-byte note gives a record length of 11, checked through the first four bytes.
    EXPECT_EQ(stickyCollectionBytes(one)->left(2 + 2), QByteArray("\x02\x00" "11", 4));

    // Reading packs the notes into slots 1 to N in file order, and the trailing empty record reads
    // as "".
    const StickyCollectionRead read = readBytes(*bytes);
    ASSERT_EQ(read.outcome, StickyCollectionRead::Outcome::Read);
    EXPECT_EQ(read.notes[1], "x");
    EXPECT_EQ(read.notes[2], "ninety");
    EXPECT_EQ(read.notes[3], "");
}

TEST(StickyCollectionFile, RefusesEverySizeAndCountItCannotTrust)
{
    using O = StickyCollectionRead::Outcome;
    const QByteArray good = *stickyCollectionBytes(defaultStickyNotes());
    // 101 notes with a count of 102 goes past the 100 slots and must fail with error 9.
    QByteArray tooMany = record("20", 20) + record("102", 20);
    for (int i = 0; i < 101; ++i)
        tooMany += record("n", 20);
    QByteArray noteTooLong = good;
    // A record of 26 bytes leaves 24 for text after the two length bytes, so a claimed length of
    // 25 must fail with 59.
    noteTooLong[52] = char(25); // "Stay Calm" claims 25 bytes in a 26-byte record
    // The cut keeps the length prefix and three bytes of "Stay Calm", so the read runs past the
    // end of the data.
    QByteArray noteBeyondFile = good.left(52 + 2 + 3);

    struct Case {
        const char* what;
        QByteArray bytes;
        O outcome;
        int number;
    };
    // Input that cannot be a collection (empty, an empty first record, a record length below 11,
    // or a negative one) is NotAFile with number 0; damaged input is Failed with an error number.
    const Case cases[] = {
        {"empty file", QByteArray(), O::NotAFile, 0},
        {"one byte", QByteArray("\x02", 1), O::Failed, 62},
        {"empty first record", record("", 26), O::NotAFile, 0},
        {"record length 10", record("10", 10) + record("2", 10) + record("a", 10), O::NotAFile, 0},
        {"negative record length", record("-5", 10), O::NotAFile, 0},
        {"first record not a number", record("MZ\x90", 10), O::Failed, 13},
        {"first record longer than 8 bytes", QByteArray("\x09\x00" "123456789", 11), O::Failed, 59},
        {"record length beyond the format", record("40000", 10), O::Failed, 6},
        {"no count record", record("26", 26), O::Failed, 13},
        {"count not a number", record("26", 26) + record("seven", 26), O::Failed, 13},
        {"more than 100 notes", tooMany, O::Failed, 9},
        {"a note longer than its record", noteTooLong, O::Failed, 59},
        {"a note cut off by the end of the file", noteBeyondFile, O::Failed, 62},
        {"a count record cut off", good.left(26 + 1), O::Failed, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StickyCollectionRead read = readBytes(c.bytes);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.errorNumber, c.number);
        if (c.outcome == O::Failed)
            EXPECT_FALSE(read.errorText.isEmpty());
    }
}

TEST(StickyCollectionFile, WhatTheFileDoesNotNeedIsNotRead)
{
    // Records wholly past the end read as empty notes; a tail after the
    // last record and a count of one or less are fine.
    const QByteArray good = *stickyCollectionBytes(defaultStickyNotes());
    // The first 26 * 6 bytes hold the length and count records and four notes, and the missing
    // records read as empty.
    StickyCollectionRead read = readBytes(good.left(26 * 6));
    ASSERT_EQ(read.outcome, StickyCollectionRead::Outcome::Read);
    EXPECT_EQ(read.notes[4], "Active Listening");
    EXPECT_EQ(read.notes[5], "");
    // Bytes after the last record are ignored.
    EXPECT_EQ(readBytes(good + QByteArray(5000, 'x')).notes[6], "Come Out");
    // A count of 1 covers only the trailing empty record, so the read succeeds with no notes.
    read = readBytes(record("26", 26) + record("1", 26));
    EXPECT_EQ(read.outcome, StickyCollectionRead::Outcome::Read);
    EXPECT_EQ(countNotes(read.notes), 0);
    // A line break in a note cannot enter the collection.
    StickySlots slots;
    slots[1] = "two\r\nlines";
    // The CR LF is written as two spaces, so the note reads back on a single line.
    EXPECT_EQ(readBytes(*stickyCollectionBytes(slots)).notes[1], "two  lines");
}

TEST(StickyHandler, ExportThenImportGivesTheSameNotesAndFailuresKeepTheBuffer)
{
    QTemporaryDir dir;
    StickySlots preset = defaultStickyNotes();
    preset[50] = "a note far down the list, with \xE9";
    StickySlots work;
    StickyHandler handler(preset, work, u"/opt/program"_s);
    handler.FilePath = dir.filePath(u"MyStickyNotes.vsn"_s);
    // The 4096-byte file checks that the export truncates the file rather than overwriting it in
    // place.
    ASSERT_TRUE(writeAll(handler.FilePath, QByteArray(4096, 'o'))); // an older, longer file
    ASSERT_TRUE(handler.ExportStickys());
    // ImportStickies fills the work buffer, not the preset slots.
    ASSERT_TRUE(handler.ImportStickies(handler.FilePath));
    EXPECT_EQ(notesInOrder(work), notesInOrder(preset));
    // Ten records of 42 bytes: nothing of the older file is left.
    EXPECT_EQ(readAll(handler.FilePath).size(), 10 * 42);

    // A failing file leaves the buffer as it was and names the failure.
    const StickySlots before = work;
    const QString broken = dir.filePath(u"broken.vsn"_s);
    // The cut at 42 * 3 + 5 stops three bytes into the second note's text, which gives error 62.
    ASSERT_TRUE(writeAll(broken, readAll(handler.FilePath).left(42 * 3 + 5)));
    EXPECT_FALSE(handler.ImportStickies(broken));
    EXPECT_EQ(work, before);
    EXPECT_EQ(handler.nErrNumb, u"62"_s);
    EXPECT_EQ(handler.nErrString, u"Input past end of file"_s);
    // A missing file is refused, keeps the last failure and is not created.
    const QString missing = dir.filePath(u"missing.vsn"_s);
    EXPECT_FALSE(handler.ImportStickies(missing));
    EXPECT_FALSE(QFile::exists(missing));
    // A missing file leaves nErrNumb from the previous failure unchanged.
    EXPECT_EQ(handler.nErrNumb, u"62"_s);
}

TEST(StickyHandler, FoldersOfPaths)
{
    StickySlots preset;
    StickySlots work;
    const StickyHandler handler(preset, work, u"/opt/program"_s);
    // GetDefPath keeps everything before the last '/' or '\', and gives an empty string when there
    // is no separator.
    EXPECT_EQ(handler.GetDefPath(u"/home/user/notes/My.vsn"_s), u"/home/user/notes"_s);
    EXPECT_EQ(handler.GetDefPath(u"C:\\Notes\\My.vsn"_s), u"C:\\Notes"_s);
    EXPECT_EQ(handler.GetDefPath(u"My.vsn"_s), QString());
    // A trailing separator leaves an empty last name, so the folder returned is the parent,
    // "/home".
    EXPECT_EQ(handler.GetDefPath(u"/home/user/"_s), u"/home"_s);
    // A new handler's dialog folder is the folder passed to its constructor.
    EXPECT_EQ(handler.dialogFolder(), u"/opt/program"_s);
}
