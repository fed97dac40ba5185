/*
 * Tests the shell's file and folder helpers inside a private temporary directory, and tests the
 * special-folder lookup against a home folder that the test sets up itself. FileHelpers gives each
 * test a fresh QTemporaryDir and small helpers to build paths, write files and read them back.
 * SpecialFolders points HOME and the two XDG variables into its own temporary home in SetUp and
 * puts back the caller's values in TearDown. The checks cover which kinds of entries count as
 * files or folders, how CopyFileSafe reports errno values through its out-parameter, and when
 * MakeFolder refuses without creating anything.
 */
#include "shell/ShellHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

class FileHelpers : public ::testing::Test {
protected:
    // Removed together with its contents when the fixture is destroyed, so each test starts with
    // an empty folder.
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // WriteOnly truncates an existing file, so writing a name again replaces its content. A failed
    // open is only recorded as a test failure, and the path is still returned.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // A file that cannot be opened gives a marker rather than an empty array, so a missing file
    // never matches an expected empty content.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

TEST_F(FileHelpers, FileExistsOnlyForRegularFiles)
{
    const QString file = write(u"a.txt"_s, "x");
    // A symbolic link to the regular file; FileExists is expected to follow it.
    ASSERT_TRUE(QFile::link(file, path(u"link"_s)));
    // mkfifo takes the path in the local 8-bit encoding; 0600 gives the owner read and write
    // access.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);

    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(path(u"link"_s)));
    EXPECT_FALSE(FileExists(path(u"missing.txt"_s)));
    // The temporary directory exists but is a folder, so it must not count as a file.
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(QString()));
    // Opening a FIFO with no writer would block for ever; the test must not.
    EXPECT_FALSE(FileExists(path(u"pipe"_s)));
}

TEST_F(FileHelpers, CopyFileSafeReplacesTheTarget)
{
    const QString source = write(u"new.jpg"_s, "short");
    // The target starts out longer than the source, so a copy that overwrote in place without
    // truncating would leave trailing bytes and fail the "short" check.
    const QString target = write(u"old.jpg"_s, "a much longer old content");
    // Seeded with a value no copy would report, so the test can see that success leaves it
    // untouched.
    std::int32_t CopyErrNumber = 1234;

    EXPECT_TRUE(CopyFileSafe(source, target, CopyErrNumber));
    EXPECT_EQ(read(target), "short");
    EXPECT_EQ(read(source), "short");
    // Success keeps the number of the last failure.
    EXPECT_EQ(CopyErrNumber, 1234);

    // A target that does not exist yet is created.
    EXPECT_TRUE(CopyFileSafe(source, path(u"fresh.jpg"_s), CopyErrNumber));
    EXPECT_EQ(read(path(u"fresh.jpg"_s)), "short");
}

TEST_F(FileHelpers, CopyFileSafeFailuresKeepTheirErrorNumber)
{
    const QString source = write(u"src.bin"_s, "data");
    const QString target = write(u"dst.bin"_s, "keep me");
    struct Case { const char* what; QString from; QString to; int errorNumber; };
    const Case cases[] = {
        {"missing source", path(u"none.bin"_s), target, ENOENT},
        {"missing target folder", source, path(u"nofolder/dst.bin"_s), ENOENT},
        {"empty source", QString(), target, ENOENT},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a value left over from an earlier case cannot satisfy the check.
        std::int32_t CopyErrNumber = 0;
        EXPECT_FALSE(CopyFileSafe(c.from, c.to, CopyErrNumber)) << c.what;
        EXPECT_EQ(CopyErrNumber, c.errorNumber) << c.what;
    }
    // None of the failed copies may change the existing target.
    EXPECT_EQ(read(target), "keep me");

    // A source that is no regular file, and a copy onto itself, fail with some
    // error and leave the file as it was.
    std::int32_t CopyErrNumber = 0;
    // The source is the temporary folder itself, not a regular file.
    EXPECT_FALSE(CopyFileSafe(dir.path(), target, CopyErrNumber));
    EXPECT_NE(CopyErrNumber, 0);
    EXPECT_EQ(read(target), "keep me");
    CopyErrNumber = 0;
    // A copy onto itself must not truncate the file before reading it; the source still holds
    // "data" afterwards.
    EXPECT_FALSE(CopyFileSafe(source, source, CopyErrNumber));
    EXPECT_NE(CopyErrNumber, 0);
    EXPECT_EQ(read(source), "data");
}

TEST_F(FileHelpers, FolderTestsAndCreation)
{
    const QString file = write(u"plain"_s, "x");
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_FALSE(FolderExists(path(u"missing"_s)));

    EXPECT_TRUE(MakeFolder(path(u"Sticky"_s)));
    EXPECT_TRUE(FolderExists(path(u"Sticky"_s)));
    // Creating a folder that already exists reports failure.
    EXPECT_FALSE(MakeFolder(path(u"Sticky"_s)));
    // One level only: the parent must already exist.
    EXPECT_FALSE(MakeFolder(path(u"a/b"_s)));
    // The failed nested creation leaves no partial parent behind.
    EXPECT_FALSE(QFileInfo::exists(path(u"a"_s)));
}

TEST_F(FileHelpers, MakeFolderRefusesShortPathsWithoutTouchingTheDisk)
{
    const QString previous = QDir::currentPath();
    // The temporary folder becomes the working folder, so any relative path that MakeFolder did
    // create would land there and be caught by the emptiness check.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& shortPath : {u"C:"_s, u"ab"_s, u"x"_s, QString()})
        EXPECT_FALSE(MakeFolder(shortPath)) << shortPath.toStdString();
    // Hidden is included so that a dot-named entry would also be found.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Restores the working folder so that later tests are unaffected.
    QDir::setCurrent(previous);
}

// Points the desktop lookup at a home of the test's own, so the answers do not
// depend on the account the test runs under.
class SpecialFolders : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Captured when the fixture is constructed, before SetUp overwrites them, so TearDown can
    // restore the values the test run started with.
    QByteArray savedHome = qgetenv("HOME");
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray savedData = qgetenv("XDG_DATA_HOME");

    void SetUp() override
    {
        // The expected desktop path is Desktop directly under this home.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_s)));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"data"_s)));
    }

    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_DATA_HOME", savedData);
    }
};

TEST_F(SpecialFolders, DesktopIsUtlUntilItExists)
{
    // While the folder does not exist, the lookup gives an empty string.
    EXPECT_EQ(SpecialFolderPath(kFolderDesktop), QString());
    // An empty lookup must not become an empty desktop path: the debug log
    // would then be written to the root folder.
    EXPECT_EQ(GetDesktopFolder(), u"UTL"_s);

    // Once the folder is made, both calls return its full path.
    ASSERT_TRUE(QDir(home.path()).mkdir(u"Desktop"_s));
    EXPECT_EQ(SpecialFolderPath(kFolderDesktop), home.filePath(u"Desktop"_s));
    EXPECT_EQ(GetDesktopFolder(), home.filePath(u"Desktop"_s));
}

TEST_F(SpecialFolders, LocalAppDataAndUnknownIds)
{
    // The local app-data id resolves to the XDG_DATA_HOME value set in SetUp even though that
    // folder was never created, unlike the desktop, which must exist.
    EXPECT_EQ(SpecialFolderPath(kFolderLocalAppData), home.filePath(u"data"_s));
    // Each of these other ids, negative and large ones included, gives an empty string.
    for (int id : {-1, 1, 5, 26, 27, 29, 0x1C00})
        EXPECT_EQ(SpecialFolderPath(id), QString()) << id;
}

} // namespace
