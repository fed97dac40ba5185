/*
 * Checks GlobalParameters against a Global.ini kept in a temporary app-data folder. SaveGlobalIni
 * writes raw bytes plus a closing CRLF, and LoadGlobalIni reads them back into GlobalP as 24
 * comma- or line-separated items. The fixture wires one ShellState, DebugLog and set of recording
 * message boxes into the object, so each test can then look at the file, the debug log and the
 * beep count. A file that cannot be read makes the load return false, fill GlobalP from built-in
 * defaults and write the default file in its place. In test mode each load also dumps a field list
 * to the debug log.
 */
#include "shell/DebugLog.h"
#include "shell/GlobalParams.h"
#include "shell/ShellState.h"

#include "support/FileSizeLimit.h"
#include "support/RecordingMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// The exact bytes a failed load leaves on disk. It holds 17 CRLF-terminated items, the blank ones
// a single space, and no 24th item, so loading it back fails as well (see the last fallback case).
const QByteArray kDefaultFile = " \r\nCoach\r\n1\r\n \r\n \r\nPrimary\r\nScribe\r\n \r\nSubject\r\n1\r\n"
                                "Any Law Enforcement Agency\r\nHNT\r\n2\r\n1\r\n0\r\n0\r\n0\r\n";

// A complete payload of 24 items, one per line, with item `index` (1-based)
// replaced when given.
QByteArray payload(std::initializer_list<std::pair<int, QByteArray>> changes = {})
{
    // Item 3 feeds DateFormat, 10 UsePOL, 13 to 16 the Reserved fields, 19 PhoneStyle and 24
    // RecordsReadOnly; the remaining numbers and words only fill positions the tests here do not
    // check.
    QList<QByteArray> items{"CII Label", "Coach X", "2",    "DOC Label", "FBI Label", "Prim X",
                            "Scribe X",  "SSN Label", "Target X", "0",   "Agency X",  "Team X",
                            "13",        "14",        "15",       "16",  "seventeen", "eighteen",
                            "1",         "20",        "21",       "22",  "23",        "1"};
    // Indexes are 1-based to match the item numbers above, so each change must name 1 to 24.
    for (const auto& [index, value] : changes)
        items[index - 1] = value;
    // No trailing CRLF is added here, because SaveGlobalIni appends one.
    return items.join("\r\n");
}

// A missing or unreadable file yields the marker text rather than an empty array, so an
// expectation of an empty file cannot pass by accident.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// globals is declared last because its initializer takes shell, log and boxes, and members are
// constructed in declaration order. Both temporary folders are removed with the fixture.
class GlobalIni : public ::testing::Test {
protected:
    QTemporaryDir appData;
    QTemporaryDir desktop;
    ShellState shell;
    DebugLog log;
    test::RecordingMessageBoxes boxes;
    GlobalParameters globals{shell, log, boxes};

    void SetUp() override
    {
        // A fresh temporary directory per test, so every test starts with no Global.ini.
        shell.AppDataPath = appData.path();
        // The debug log goes to the second temporary folder with a fixed start-up time, so nothing
        // depends on the clock.
        log.setStartUp(desktop.path(), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
        // Test mode turns on the field dump after each load, which the log assertions read.
        log.TestModeLogging = true;
    }
    QByteArray logText() const { return contents(log.DebugLogPath); }
    QByteArray fileOnDisk() const { return contents(globals.filePath()); }
    // The values kDefaultFile parses to: single-space items become empty strings, and
    // RecordsReadOnly is false because that file has no 24th item.
    void expectDefaults() const
    {
        const GlobalParms& g = globals.GlobalP;
        EXPECT_EQ(g.CIItext, u""_s);
        EXPECT_EQ(g.CoachText, u"Coach"_s);
        EXPECT_EQ(g.DateFormat, 1);
        EXPECT_EQ(g.DOCtext, u""_s);
        EXPECT_EQ(g.FBItext, u""_s);
        EXPECT_EQ(g.PrimText, u"Primary"_s);
        EXPECT_EQ(g.ScribeText, u"Scribe"_s);
        EXPECT_EQ(g.SocialText, u""_s);
        EXPECT_EQ(g.TargText, u"Subject"_s);
        EXPECT_EQ(g.UsePOL, u"1"_s);
        EXPECT_EQ(g.AgencyText, u"Any Law Enforcement Agency"_s);
        EXPECT_EQ(g.TeamText, u"HNT"_s);
        EXPECT_EQ(g.Reserved13, 2);
        EXPECT_EQ(g.Reserved14, 1);
        EXPECT_EQ(g.Reserved15, 0);
        EXPECT_EQ(g.Reserved16, 0);
        EXPECT_FALSE(g.RecordsReadOnly);
    }
};

TEST_F(GlobalIni, AFullFileFillsEveryFieldByPositionAndIsKeptByteForByte)
{
    // Item 1 carries the single byte 0xE9. It loads as é and reaches the log as that same byte, so
    // the file and the log use one byte per character.
    const QByteArray sent = payload({{1, "Caf\xe9 No"}});
    globals.SaveGlobalIni(sent);
    // The stored file is the sent bytes unchanged plus one closing CRLF.
    EXPECT_EQ(fileOnDisk(), sent + "\r\n");
    ASSERT_TRUE(globals.LoadGlobalIni());
    EXPECT_EQ(fileOnDisk(), sent + "\r\n") << "a good file is never rewritten";

    const GlobalParms& g = globals.GlobalP;
    EXPECT_EQ(g.CIItext, u"Caf\u00e9 No"_s);
    EXPECT_EQ(g.CoachText, u"Coach X"_s);
    EXPECT_EQ(g.DateFormat, 2);
    EXPECT_EQ(g.DOCtext, u"DOC Label"_s);
    EXPECT_EQ(g.FBItext, u"FBI Label"_s);
    EXPECT_EQ(g.PrimText, u"Prim X"_s);
    EXPECT_EQ(g.ScribeText, u"Scribe X"_s);
    EXPECT_EQ(g.SocialText, u"SSN Label"_s);
    EXPECT_EQ(g.TargText, u"Target X"_s);
    EXPECT_EQ(g.UsePOL, u"0"_s);
    EXPECT_EQ(g.AgencyText, u"Agency X"_s);
    EXPECT_EQ(g.TeamText, u"Team X"_s);
    EXPECT_EQ(g.Reserved13, 13);
    EXPECT_EQ(g.Reserved14, 14);
    EXPECT_EQ(g.Reserved15, 15);
    EXPECT_EQ(g.Reserved16, 16);
    EXPECT_EQ(g.PhoneStyle, u"1"_s);
    EXPECT_TRUE(g.RecordsReadOnly);

    // The dump lists ten fields in a fixed order that differs from the file's order. It is framed
    // by a dashed header and a closing line of 53 dashes, and the header's second line names the
    // successful load.
    EXPECT_EQ(logText(), QByteArray("------------------------Gloabal Parms List------------------\r\n"
                                    " (Sub Called after successful load.)\r\n"
                                    "GlobalP.TargText = Target X\r\n"
                                    "GlobalP.PrimText = Prim X\r\n"
                                    "GlobalP.ScribeText = Scribe X\r\n"
                                    "GlobalP.CoachText = Coach X\r\n"
                                    "GlobalP.CIItext = Caf\xe9 No\r\n"
                                    "GlobalP.DateFormat = 2\r\n"
                                    "GlobalP.DOCtext = DOC Label\r\n"
                                    "GlobalP.FBItext = FBI Label\r\n"
                                    "GlobalP.SocialText = SSN Label\r\n"
                                    "GlobalP.UsePOL = 0\r\n")
                             + QByteArray(53, '-') + "\r\n");
    EXPECT_EQ(boxes.beeps, 0);
}

// A write the disk cuts short is a failed write: the settings already stored
// stay whole, and the load reads them.
TEST_F(GlobalIni, AWriteCutShortKeepsTheStoredFile)
{
    ASSERT_TRUE(globals.SaveGlobalIni(payload()));
    const QByteArray stored = fileOnDisk();
    {
        // Within this scope, writes beyond 40 bytes fail, so the save carrying a 200-byte agency
        // name returns false.
        const test::FileSizeLimit limit(40);
        EXPECT_FALSE(globals.SaveGlobalIni(payload({{11, QByteArray(200, 'A')}})));
    }
    // The stored file is still byte for byte the earlier one, so the failed save must not touch it
    // before its write succeeds.
    EXPECT_EQ(fileOnDisk(), stored);
    ASSERT_TRUE(globals.LoadGlobalIni());
    EXPECT_EQ(globals.GlobalP.AgencyText, u"Agency X"_s);
    // Only Global.ini remains; nothing the failed write used is left in the folder.
    EXPECT_EQ(QDir(appData.path()).entryList(QDir::Files), QStringList{u"Global.ini"_s});
}

TEST_F(GlobalIni, ItemSyntax)
{
    struct Case {
        const char* what;
        QByteArray file;
        QString CIItext, CoachText;
        int DateFormat;
        QString DOCtext;
    };
    // A CRLF followed by items 5 to 24 of the standard payload, so each case supplies only items 1
    // to 4 and the file still has 24 items.
    const QByteArray rest = "\r\n" + payload().mid(payload().indexOf("FBI Label"));
    // In the unquoted-comma case the comma creates an extra item, so FBI Label moves into the
    // first line and rest starts at Prim to keep 24 items. That gives CII Smith, Coach J.,
    // DateFormat 0 from b, and DOC 7. In the other cases -2.5 rounds half to even, giving -2, and
    // -32768 is the lowest DateFormat accepted.
    const Case cases[] = {
        {"several items on a line", "a,b,7,d" + rest, u"a"_s, u"b"_s, 7, u"d"_s},
        {"blanks around an item dropped", "  a b  ,\tb , 7 ,d" + rest, u"a b"_s, u"b"_s, 7, u"d"_s},
        {"quoted item keeps commas and blanks", "\" x, y \",b,7,d" + rest, u" x, y "_s, u"b"_s, 7, u"d"_s},
        {"junk after the closing quote is dropped", "\"x\" junk,b,7,d" + rest, u"x"_s, u"b"_s, 7, u"d"_s},
        {"unquoted comma splits the label", "Smith, J.,b,7,d,FBI Label" + rest.mid(rest.indexOf("\r\nPrim")),
         u"Smith"_s, u"J."_s, 0, u"7"_s},
        {"blank and empty lines are empty items", "   \r\n\r\n7\r\nd" + rest, u""_s, u""_s, 7, u"d"_s},
        {"comma at a line end leaves an empty item", "a,\r\n7\r\nd" + rest, u"a"_s, u""_s, 7, u"d"_s},
        {"lone LF and lone CR end lines", "a\nb\r7\r\nd" + rest, u"a"_s, u"b"_s, 7, u"d"_s},
        {"not a number gives 0", "a,b,abc,d" + rest, u"a"_s, u"b"_s, 0, u"d"_s},
        {"leading number of an item", "a,b,12abc,d" + rest, u"a"_s, u"b"_s, 12, u"d"_s},
        {"negative and halves to even", "a,b,-2.5,d" + rest, u"a"_s, u"b"_s, -2, u"d"_s},
        {"int16 limit", "a,b,-32768,d" + rest, u"a"_s, u"b"_s, -32768, u"d"_s},
    };
    for (const Case& c : cases) {
        // Clears GlobalP, so a value left by the previous case cannot satisfy this case's
        // expectations.
        globals.GlobalP = {};
        globals.SaveGlobalIni(c.file);
        EXPECT_TRUE(globals.LoadGlobalIni()) << c.what;
        EXPECT_EQ(globals.GlobalP.CIItext, c.CIItext) << c.what;
        EXPECT_EQ(globals.GlobalP.CoachText, c.CoachText) << c.what;
        EXPECT_EQ(globals.GlobalP.DateFormat, c.DateFormat) << c.what;
        EXPECT_EQ(globals.GlobalP.DOCtext, c.DOCtext) << c.what;
    }
}

TEST_F(GlobalIni, ReadOnlyOnlyForAnExactOne)
{
    // Item 24 is trimmed and unquoted like any other item and must then be exactly 1. Blanks
    // inside quotes survive, so "1 " stays false, as do 11 and true.
    const std::pair<QByteArray, bool> cases[] = {
        {"1", true}, {" 1 ", true}, {"\"1\"", true}, {"0", false}, {"true", false}, {"", false}, {"11", false},
        {"\"1 \"", false},
    };
    for (const auto& [item, readOnly] : cases) {
        globals.SaveGlobalIni(payload({{24, item}}));
        ASSERT_TRUE(globals.LoadGlobalIni()) << item.constData();
        EXPECT_EQ(globals.GlobalP.RecordsReadOnly, readOnly) << item.constData();
    }
}

TEST_F(GlobalIni, AFileThatCannotBeReadFallsBackAndIsReplacedByTheDefaultFile)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> payload; // nothing: no file at all
        QString phoneStyleAfter;
    };
    // The payload without its last line: 23 items, with the read-only flag missing.
    const QByteArray items23 = payload().left(payload().lastIndexOf("\r\n"));
    // The 23-item load has set PhoneStyle from item 19 before failing, and the defaults never set
    // PhoneStyle, so it reads 1. The range failures at items 3 and 16 leave it as kept. DateFormat
    // and Reserved16 accept 16-bit values, so 70000 and -32769 fall outside.
    const Case cases[] = {
        {"23 items", items23, u"1"_s},
        {"empty payload", QByteArray(), u"kept"_s},
        {"DateFormat out of range", payload({{3, "70000"}}), u"kept"_s},
        {"Reserved16 out of range", payload({{16, "-32769"}}), u"kept"_s},
        {"no file", std::nullopt, u"kept"_s},
        {"the default file itself", kDefaultFile.chopped(2), u"kept"_s},
    };
    for (const Case& c : cases) {
        // A good load first, so every field holds a value the fallback must replace.
        globals.SaveGlobalIni(payload({{24, "1"}}));
        ASSERT_TRUE(globals.LoadGlobalIni());
        // A marker the defaults do not overwrite, showing how far each failed load got.
        globals.GlobalP.PhoneStyle = u"kept"_s;
        // Removing the log makes the later startsWith check see only this load's dump.
        QFile::remove(log.DebugLogPath);

        if (c.payload)
            globals.SaveGlobalIni(*c.payload);
        else
            QFile::remove(globals.filePath());
        EXPECT_FALSE(globals.LoadGlobalIni()) << c.what;
        SCOPED_TRACE(c.what);
        expectDefaults();
        EXPECT_EQ(globals.GlobalP.PhoneStyle, c.phoneStyleAfter);
        // The fallback has replaced the file with the default bytes, including their closing CRLF.
        EXPECT_EQ(fileOnDisk(), kDefaultFile);
        EXPECT_TRUE(logText().startsWith("------------------------Gloabal Parms List------------------\r\n"
                                         " (Sub Called after ERROR!)\r\n"
                                         "GlobalP.TargText = Subject\r\n"));
    }
}

TEST_F(GlobalIni, IdentityLabelsFallBackBelowThreeCharacters)
{
    // A default-constructed GlobalParms has empty texts, so every label falls back to its standard
    // wording. A text is used only from three characters on.
    GlobalParms g;
    EXPECT_EQ(g.socialLabel(), u"Social Security Number"_s);
    EXPECT_EQ(g.ciiLabel(), u"CII Number"_s);
    EXPECT_EQ(g.fbiLabel(), u"FBI Number"_s);
    EXPECT_EQ(g.docLabel(), u"DOC Number"_s);
    g.CIItext = u"ab"_s;
    g.FBItext = u"abc"_s;
    EXPECT_EQ(g.ciiLabel(), u"CII Number"_s);
    EXPECT_EQ(g.fbiLabel(), u"abc"_s);
}

TEST_F(GlobalIni, ASaveReplacesTheOldFileWhole)
{
    // The 500-byte file must be replaced rather than overwritten in place, so no tail remains
    // after the short save.
    globals.SaveGlobalIni(QByteArray(500, 'x'));
    globals.SaveGlobalIni("short");
    EXPECT_EQ(fileOnDisk(), "short\r\n");
    // Listing hidden files as well shows that no leftover file sits beside Global.ini.
    EXPECT_EQ(QDir(appData.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Global.ini"_s});
}

TEST_F(GlobalIni, ADumpThatCannotBeWrittenBeeps)
{
    // A desktop path the dump cannot be written to; with test-mode logging on, the load then beeps
    // once.
    log.DeskTopPath = u"UTL"_s;
    globals.SaveGlobalIni(payload());
    globals.LoadGlobalIni();
    EXPECT_EQ(boxes.beeps, 1);

    log.TestModeLogging = false;
    // With test mode off the load makes no dump attempt, so the beep count stays at one.
    globals.LoadGlobalIni();
    EXPECT_EQ(boxes.beeps, 1) << "outside test mode the dump is silent";
}

} // namespace
