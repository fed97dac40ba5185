/*
 * Checks the CRC-32 text helpers and the clsCRC running sum against zlib's crc32_z and fixed
 * expected values. CrcPairText turns a sum into four space-separated hex pairs. CrcText sums the
 * file an absolute path names, or otherwise the name's own single-byte form, and gives Unknown
 * when there is nothing to read. clsCRC is used as a stateful accumulator that CalculateBytes,
 * Clear and Algorithm each restart.
 */
#include "shell/Crc32.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <unistd.h>
#include <zlib.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Reference CRC-32 from zlib, started from 0, so an empty input gives 0 and expected sums for any
// bytes can be computed rather than listed.
quint32 zlibCrc(const QByteArray& bytes)
{
    return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), z_size_t(bytes.size())));
}

} // namespace

// As the table shows, the hex digits are written without left padding and taken in pairs from the
// left; with an odd count the last pair reuses the final two digits, so 0x65E gives 65 then 5E,
// and unused pairs become 00.
TEST(CrcText, LaysOutEveryHexLengthFromTheLeft)
{
    struct Case { quint32 crc; const char16_t* text; };
    const Case cases[] = {
        {0x0, u"00 00 00 00"},
        {0x8, u"08 00 00 00"},
        {0x13, u"13 00 00 00"},
        {0x65E, u"65 5E 00 00"},        // the last pair shares a digit with the first
        {0x65E3, u"65 E3 00 00"},
        {0xD63ED, u"D6 3E ED 00"},
        {0xE7DDCE, u"E7 DD CE 00"},
        {0x1000000, u"10 00 00 00"},    // not "01 00 00 00": no zero padding on the left
        {0x6B9DF6F, u"6B 9D F6 6F"},
        {0x352441C2, u"35 24 41 C2"},
        {0xFFFFFFFF, u"FF FF FF FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrcPairText(c.crc), QString::fromUtf16(c.text)) << std::hex << c.crc;
}

TEST(CrcText, NamesThatAreNotPathsGiveTheSumOfTheirBytes)
{
    struct Case { const char16_t* name; const char16_t* text; };
    const Case cases[] = {
        {u"abc", u"35 24 41 C2"},
        {u"c", u"6B 9D F6 6F"},
        {u"ae", u"E7 DD CE 00"},
        {u"vag", u"D6 3E ED 00"},
        {u"ob", u"65 E3 00 00"},
        {u"fombf", u"79 9E 00 00"},     // 0x79E
        {u"dujefa", u"13 00 00 00"},    // 0x13
        {u"rrcjiba", u"08 00 00 00"},   // 0x8
        {u"\u20ACuro", u"5E 23 A4 21"}, // the euro sign is the single byte 0x80
        {u"caf\u00E9", u"AB B3 B0 1B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrcText(QString::fromUtf16(c.name)), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.name).toStdString();
}

// Each pass recreates an empty empty.bin in the working folder, so a name wrongly opened as that
// file would give the empty sum 00 00 00 00 instead of the sum of its Latin-1 bytes.
TEST(CrcText, OnlyAnAbsolutePathNamesAFile)
{
    // Relative, drive-letter and network forms are names, even when a file of
    // that name exists in the working folder.
    const QStringList names = {u"empty.bin"_s, u"C:\\work\\empty.bin"_s, u"\\\\server\\share\\empty.bin"_s};
    for (const QString& name : names) {
        QFile file(QDir::current().filePath(u"empty.bin"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray bytes = name.toLatin1();
        EXPECT_EQ(CrcText(name), CrcPairText(zlibCrc(bytes))) << name.toStdString();
        EXPECT_NE(CrcText(name), u"00 00 00 00"_s) << name.toStdString();
    }
    EXPECT_EQ(CrcText(QDir::current().absoluteFilePath(u"empty.bin"_s)), u"00 00 00 00"_s);
}

TEST(CrcText, FilesGiveTheSumOfTheirContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(CrcText(writeFile(dir, u"empty.bin"_s, {})), u"00 00 00 00"_s);
    EXPECT_EQ(CrcText(writeFile(dir, u"abc.txt"_s, "abc")), u"35 24 41 C2"_s);

    // Larger than any read slice, and not a multiple of one.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A fixed seed keeps the content, and so any failure, the same on every run.
    QRandomGenerator rng(0x5EED);
    for (char& b : big)
        b = char(rng.generate());
    EXPECT_EQ(CrcText(writeFile(dir, u"big.bin"_s, big)), CrcPairText(zlibCrc(big)));
}

TEST(CrcText, UnknownWhenThereIsNothingToSum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(CrcText(QString()), u"Unknown"_s);
    EXPECT_EQ(CrcText(dir.filePath(u"missing.bin"_s)), u"Unknown"_s);
    EXPECT_EQ(CrcText(dir.path()), u"Unknown"_s);
}

TEST(CrcText, UnknownForAFileThatCannotBeRead)
{
    // Root bypasses file permissions, so the locked file would still be read and the case could
    // not fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir, u"locked.bin"_s, "abc");
    // Clearing every permission bit, the owner's included, makes the open fail for a normal user.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    EXPECT_EQ(CrcText(path), u"Unknown"_s);
}

TEST(ClsCrc, KeepsARunningSumUntilCleared)
{
    clsCRC crc;
    EXPECT_EQ(crc.Value(), 0u); // a fresh sum is the complement of the preset

    EXPECT_EQ(crc.CalculateBytes("ab"), 0x9E83486Du);
    EXPECT_EQ(crc.AddBytes(QByteArrayView()), 0x9E83486Du);
    // Adding c after ab gives the same value as summing abc at once, so AddBytes continues from
    // CalculateBytes, and an empty add leaves the sum unchanged.
    EXPECT_EQ(crc.AddBytes("c"), 0x352441C2u);
    EXPECT_EQ(crc.Value(), 0x352441C2u);

    // Every way of starting over forgets what came before.
    EXPECT_EQ(crc.CalculateBytes("c"), 0x6B9DF6Fu);
    crc.AddBytes("xyz");
    crc.Clear();
    EXPECT_EQ(crc.AddBytes("abc"), 0x352441C2u);
    crc.Algorithm(1);
    EXPECT_EQ(crc.Value(), 0u);

    // Matches the CrcText value for the same name, so strings are summed in the same single-byte
    // form.
    EXPECT_EQ(crc.CalculateString(u"caf\u00E9"), 0xABB3B01Bu);
}
