/*
 * Tests IsPlainFileName, which decides whether a received name stays inside its folder, and
 * ReplaceFileWhole, which swaps a file's whole content and must leave nothing behind on success or
 * failure.
 */
#include "shell/ReceivedFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// A failed open yields a marker rather than empty bytes, so it never matches an expected empty
// content by chance.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct NameCase {
    QByteArray name;
    bool plain;
};

TEST(IsPlainFileName, AcceptsOnlyNamesThatStayInTheirFolder)
{
    // Bytes above 0x7F pass, while empty or dot-only names, either slash, a drive colon and
    // control bytes such as NUL, tab, CR, LF and DEL fail.
    const NameCase cases[] = {
        {"Record 12.mp3", true},
        {"2024-0815_Records.rmq", true},
        {"..x", true},
        {"a..b.jpg", true},
        {QByteArray("\x80\xE9t\xE9.txt"), true}, // code page letters
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"..\\x.mp3", false},
        {"sub/x", false},
        {"/etc/passwd", false},
        {"C:x.txt", false},
        {"x\\", false},
        {QByteArray("a\0b", 3), false},
        {"a\tb", false},
        {"line\r\n", false},
        {"del\x7F", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainFileName(QByteArrayView(c.name)), c.plain) << c.name.toStdString();
        // The text form gives the same answer for the same characters.
        EXPECT_EQ(IsPlainFileName(QString::fromLatin1(c.name)), c.plain) << c.name.toStdString();
    }
}

TEST(ReplaceFileWhole, ShorterDataLeavesNoOldTailAndNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"HOT.dat"_s);
    ASSERT_TRUE(ReplaceFileWhole(path, "a much longer first content\r\n"));
    // Five bytes with a NUL and 0xFF, shorter than the first content, so a kept tail or a cut at
    // the zero byte would show.
    ASSERT_TRUE(ReplaceFileWhole(path, QByteArray("new\0\xFF", 5)));

    EXPECT_EQ(readAll(path), QByteArray("new\0\xFF", 5));
    // Hidden is listed too, so a leftover dot-named temporary would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"HOT.dat"_s});

    // Empty data still succeeds and leaves a zero-length file.
    ASSERT_TRUE(ReplaceFileWhole(path, ""));
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST(ReplaceFileWhole, FailureLeavesTheOldFile)
{
    QTemporaryDir dir;
    // A name that cannot be written: a missing folder on the way.
    EXPECT_FALSE(ReplaceFileWhole(dir.filePath(u"missing/x.dat"_s), "data"));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing/x.dat"_s)));

    // A folder standing where the file should be is not replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"taken"_s));
    EXPECT_FALSE(ReplaceFileWhole(dir.filePath(u"taken"_s), "data"));
    EXPECT_TRUE(QFileInfo(dir.filePath(u"taken"_s)).isDir());
}

} // namespace
