/*
 * Drives sticky-note export and import end to end through the fixture's station, using scripted
 * file-dialog answers and recorded message boxes. Each test queues a path in dialogs.answers and
 * triggers mnuSAVESTICKY or mnuLOADSTICKY. It then checks the bytes written, the ImportNotes
 * window, the boxes shown and sticky->PresetNotes. SetUp runs the fixture's start-up load first,
 * so every test begins with the default notes loaded and listed. Exported and imported files live
 * in their own temporary folder, apart from the Stickies folder that holds StickyNotes.ini.
 */
#include "tools/StickyFixture.h"

#include "tools/StickyImport.h"
#include "tools/StickyNotesFile.h"
#include "tools/StickyOrganizing.h"
#include "tools/StickyVsnFile.h"
#include "views/UpdateNotices.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev::test {

namespace {

class StickyExchangeTest : public StickyFixture {
protected:
    // Holds the .vsn files the tests write and read; it is a separate folder from the fixture's
    // `folder`, so a remembered dialog folder can be told apart from the Stickies folder.
    QTemporaryDir files;

    // The base SetUp must run first because it creates station and sticky; startUpLoad then fills
    // PresetNotes with the defaults that several tests compare against.
    void SetUp() override
    {
        StickyFixture::SetUp();
        startUpLoad();
    }

    QString filePath(const QString& name) const { return files.filePath(name); }

    // The answer is queued before the trigger because the save dialog takes it while the menu
    // action runs.
    void exportTo(const QString& path)
    {
        dialogs.answers.push_back(path);
        client->Main().menus.mnuSAVESTICKY->trigger();
    }

    // Returns nullptr when the import was refused or cancelled, and the open window when the file
    // was accepted.
    ImportNotes* importFrom(const QString& path)
    {
        dialogs.answers.push_back(path);
        client->Main().menus.mnuLOADSTICKY->trigger();
        return sticky->importWindow();
    }

    // Rows are zero-based list positions in the window, not collection slot numbers.
    static void tick(ImportNotes& window, std::initializer_list<int> rows)
    {
        for (const int row : rows)
            window.List1->item(row)->setCheckState(Qt::Checked);
    }

    static QStringList entries(const ImportNotes& window)
    {
        QStringList texts;
        for (int i = 0; i < window.List1->count(); ++i)
            texts << window.List1->item(i)->text();
        return texts;
    }

    // ASSERT_TRUE here only leaves this helper, so a failed open lets the calling test go on with
    // no file written.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

} // namespace

TEST_F(StickyExchangeTest, ExportWritesTheCollectionFileAndRemembersItsFolder)
{
    const QString path = filePath(u"team.vsn"_s);
    exportTo(path);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const SaveFileRequest& asked = dialogs.requests[0];
    EXPECT_EQ(asked.title, u"Export Sticky Notes"_s);
    EXPECT_EQ(asked.fileName, u"MyStickyNotes"_s);
    EXPECT_EQ(asked.defaultSuffix, u"vsn"_s);
    EXPECT_EQ(asked.filter, u"Sticky Files (*.vsn)"_s);
    EXPECT_EQ(asked.directory, QApplication::applicationDirPath());
    // SetUp loaded the defaults, so the exported bytes must equal the default collection encoding.
    EXPECT_EQ(fileBytes(path), *stickyCollectionBytes(defaultStickyNotes()));
    EXPECT_TRUE(station->notices.SendPBtim.enabled());
    EXPECT_TRUE(boxes.shown.empty());

    // The next dialog of either kind opens in the folder of that file.
    dialogs.answers.push_back(std::nullopt);
    client->Main().menus.mnuLOADSTICKY->trigger();
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].directory, files.path());
    EXPECT_EQ(dialogs.openRequests[0].title, u"Import Sticky Notes"_s);
    EXPECT_FALSE(dialogs.openRequests[0].mustExist);
    // Answering the open dialog with std::nullopt cancels it, so no import window is created.
    EXPECT_EQ(sticky->importWindow(), nullptr);
}

TEST_F(StickyExchangeTest, NothingIsWrittenWithoutNotesOrWithAnotherExtension)
{
    // A name not ending in exactly "vsn" does nothing at all.
    exportTo(filePath(u"team.VSN"_s));
    EXPECT_FALSE(QFile::exists(filePath(u"team.VSN"_s)));
    EXPECT_TRUE(boxes.shown.empty());
    // The import side applies the same exact-suffix rule: no window and no message box.
    EXPECT_EQ(importFrom(filePath(u"team.VSN"_s)), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
    // Because nothing was accepted, no folder was remembered for later dialogs.
    EXPECT_TRUE(sticky->handler.DEFPath.isEmpty());

    // Odd slots get "" and even slots get " ", so every slot holds one of the two blank forms and
    // the collection counts as having no notes.
    for (int slot = 1; slot <= kStickySlots; ++slot)
        sticky->PresetNotes[slot] = slot % 2 ? "" : " ";
    const size_t asked = dialogs.requests.size();
    exportTo(filePath(u"empty.vsn"_s));
    // With no notes, the export stops before it asks for a file name.
    EXPECT_EQ(dialogs.requests.size(), asked);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{u"Collection Empty"_s, u"There are no Sticky Notes to Export.   "_s, BoxIcon::Information}));
}

TEST_F(StickyExchangeTest, ExportThenImportGivesTheSourceBackByReplaceAndByMerge)
{
    StickySlots source;
    source[4] = "Hold the line";
    source[90] = "Ask about the kids \xE9";
    // A single space counts as blank, so slot 50 is left out of the file and the window lists only
    // two entries.
    source[50] = " ";
    sticky->PresetNotes = source;
    const QString path = filePath(u"mine.vsn"_s);
    exportTo(path);

    ImportNotes* window = importFrom(path);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), u"Import Sticky Notes"_s);
    EXPECT_EQ(entries(*window), (QStringList{u"Hold the line"_s, u"Ask about the kids \u00e9"_s}));
    // The label counts free slots in the current collection: 100 minus the 2 notes in slots 4 and
    // 90 gives 98.
    EXPECT_EQ(window->Label1->text(), u"98 Free Spaces Left"_s);
    window->SelectAll->click();
    window->Replace->click();
    EXPECT_FALSE(window->isVisible());
    const StickySlots replaced = [&] {
        StickySlots s;
        replaceNotes(s, {source[4], source[90]});
        return s;
    }();
    EXPECT_EQ(sticky->PresetNotes, replaced);
    // StickyNotes.ini is rewritten some time after Replace, so the test polls for up to 10 s
    // instead of reading at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes(iniPath()) == stickyNotesFileBytes(replaced); }, 10000));
    // Top-level item 1 is slot 2; Replace put the two notes in slots 1 and 2 in their file order.
    EXPECT_EQ(list()->topLevelItem(1)->text(1), u"Ask about the kids \u00e9"_s);

    // Merged into an empty collection, the notes come back in their order.
    for (int slot = 1; slot <= kStickySlots; ++slot)
        sticky->PresetNotes[slot] = "";
    // The window closed by Replace must be gone before the next import, so the test waits for
    // importWindow() to report nullptr.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sticky->importWindow() == nullptr; }, 10000));
    window = importFrom(path);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Label1->text(), u"100 Free Spaces Left"_s);
    window->SelectAll->click();
    window->Merge->click();
    EXPECT_EQ(notesInOrder(sticky->PresetNotes), notesInOrder(source));
    EXPECT_EQ(sticky->PresetNotes[1], source[4]);
}

TEST_F(StickyExchangeTest, MergeNeedsTickedNotesAndRoom)
{
    StickySlots two;
    two[4] = "four";
    two[90] = "ninety";
    const QString path = filePath(u"two.vsn"_s);
    writeFile(path, *stickyCollectionBytes(two));
    for (int slot = 1; slot <= kStickySlots; ++slot)
        sticky->PresetNotes[slot] = "n" + QByteArray::number(slot);
    // Every slot is filled except slot 37, which leaves exactly one free space.
    sticky->PresetNotes[37] = " ";

    ImportNotes* window = importFrom(path);
    ASSERT_TRUE(window);
    // With nothing ticked, Merge and Replace each show the same box, and no notes change.
    window->Merge->click();
    window->Replace->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    const BoxRequest selectFirst{u"Select Notes First"_s,
                                 u"You need to first select the notes you wish to add by  \r\n"
                                 u"placing a check in the box next to the Note."_s,
                                 BoxIcon::Information};
    EXPECT_EQ(boxes.shown[0], selectFirst);
    EXPECT_EQ(boxes.shown[1], selectFirst);

    window->SelectAll->click();
    window->Merge->click();
    // Two ticked notes against one free slot are refused; the window stays open and slot 37 stays
    // blank.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2],
              (BoxRequest{u"Not Enough Space"_s,
                          u"You have only 1 free Note Spaces left in your Collection.\r\n"
                          u"You have requested to add 2 Notes. \r\n"
                          u"Use the Sticky Note Organizer to free up space in your Collection or select less Notes."_s,
                          BoxIcon::Exclamation}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(sticky->PresetNotes[37], " ");

    window->UnSelectAll->click();
    // Row 1 is "ninety", because the file lists the notes in slot order, 4 before 90.
    tick(*window, {1});
    window->Merge->click();
    // The merged note lands in the only free slot, and the window closes.
    EXPECT_EQ(sticky->PresetNotes[37], "ninety");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StickyExchangeTest, AFileThatCannotBeTrustedIsRefusedAndChangesNothing)
{
    const StickySlots before = sticky->PresetNotes;
    const QByteArray good = *stickyCollectionBytes(before);
    const QString fileErrorText = u"A problem has been detected within the file you're attempting to open.   \r\n\r\n"
                                  u"Import Error #"_s;
    struct Case {
        const char* what;
        QByteArray bytes;
        QString tail;
    };
    // Default records are 26 bytes, so offset 2 * 26 is the length prefix of the first note
    // record.
    QByteArray oversized = good;
    oversized[2 * 26] = char(0xFF); // the first note claims far more than its record holds
    oversized[2 * 26 + 1] = char(0x7F);
    QByteArray tooMany = good;
    tooMany.replace(26, 5, QByteArray("\x03\x00" "999", 5)); // the count record
    // The empty file yields an empty error number and text, hence the tail " - ."; the cut at 3 *
    // 26 + 4 falls inside the "Relax" note.
    const Case cases[] = {
        {"empty file, before any failure", QByteArray(), u" - ."_s},
        {"truncated inside a note", good.left(3 * 26 + 4), u"62 - Input past end of file."_s},
        {"a note longer than its record", oversized, u"59 - Bad record length."_s},
        {"more than 100 notes", tooMany, u"9 - Subscript out of range."_s},
        {"not a collection file", QByteArray("\x04\x00PK\x03\x04", 6), u"13 - Type mismatch."_s},
        {"record length too large", QByteArray("\x05\x00" "99999", 7), u"6 - Overflow."_s},
    };
    const QString path = filePath(u"hostile.vsn"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        boxes.shown.clear();
        EXPECT_EQ(importFrom(path), nullptr);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, u"File Error"_s);
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
        EXPECT_EQ(boxes.shown[0].text, fileErrorText + c.tail);
        // No refused file may change any slot.
        EXPECT_EQ(sticky->PresetNotes, before);
    }
    // A name that does not exist is refused the same way, and not created.
    boxes.shown.clear();
    EXPECT_EQ(importFrom(filePath(u"nowhere.vsn"_s)), nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, u"File Error"_s);
    EXPECT_FALSE(QFile::exists(filePath(u"nowhere.vsn"_s)));
    // A refused import schedules no save.
    EXPECT_FALSE(sticky->StickySaveTIM.enabled());
}

TEST_F(StickyExchangeTest, ASecondImportWhileTheWindowIsOpenShowsTheFileJustChosen)
{
    const QString first = filePath(u"first.vsn"_s);
    const QString second = filePath(u"second.vsn"_s);
    StickySlots a;
    a[1] = "from the first file";
    a[2] = "also from the first file";
    StickySlots b;
    b[1] = "from the second file";
    writeFile(first, *stickyCollectionBytes(a));
    writeFile(second, *stickyCollectionBytes(b));
    ImportNotes* window = importFrom(first);
    ASSERT_TRUE(window);
    tick(*window, {0, 1});
    // The second import reuses the open window, rebuilds its list from the new file and clears the
    // earlier ticks.
    EXPECT_EQ(importFrom(second), window);
    EXPECT_EQ(entries(*window), QStringList{u"from the second file"_s});
    EXPECT_EQ(window->List1->item(0)->checkState(), Qt::Unchecked);

    // What is merged is what the window shows.
    tick(*window, {0});
    window->Merge->click();
    const auto inCollection = [&](const QByteArray& note) {
        return std::find(sticky->PresetNotes.begin(), sticky->PresetNotes.end(), note) != sticky->PresetNotes.end();
    };
    EXPECT_TRUE(inCollection("from the second file"));
    EXPECT_FALSE(inCollection("from the first file"));
    EXPECT_FALSE(inCollection("also from the first file"));
    // Merge fills only free slots, so slot 1 keeps its default note.
    EXPECT_EQ(sticky->PresetNotes[1], "Stay Calm");
}

} // namespace qev::test
