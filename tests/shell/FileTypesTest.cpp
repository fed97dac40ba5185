#include "shell/FileTypes.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

TEST(FileTypeName, NamesEveryCategory)
{
    struct Case { QString extension; QString name; };
    const Case cases[] = {
        {u"mp3"_s, u"Audio File"_s}, {u"ra"_s, u"Audio File"_s},
        {u"vob"_s, u"Video File"_s}, {u"3gp"_s, u"Video File"_s},
        {u"jpeg"_s, u"Photo"_s}, {u"tif"_s, u"Photo"_s},
        {u"exe"_s, u"Application"_s},
        {u"xlr"_s, u"Excel"_s},
        {u"pdf"_s, u"Acrobat DOC"_s},
        {u"vsd"_s, u"Visio Drawing"_s},
        {u"zip"_s, u"Archive"_s},
        {u"mdb"_s, u"DataBase"_s},
        {u"log"_s, u"Log File"_s},
        {u"msg"_s, u"Outlook MSG"_s},
        {u"docx"_s, u"Text DOC"_s}, {u"rtf"_s, u"Text DOC"_s},
        {u"dwg"_s, u"AutoCAD Drawing"_s},
        {u"dxf"_s, u"Drawing"_s},
        {u"aspx"_s, u"Web File"_s}, {u"php"_s, u"Web File"_s},
        {u"js"_s, u"Java Script"_s},
        {u"jsp"_s, u"Java SP"_s},
        {u"rss"_s, u"Rich Site Sum"_s},
        {u"fnt"_s, u"Font"_s},
        {u"tmp"_s, u"TEMP File"_s},
        {u"bin"_s, u"Binary File"_s},
        // The table's own spellings, and their near misses that are not in it.
        {u"acc"_s, u"Audio File"_s}, {u"m4u"_s, u"Audio File"_s}, {u"http"_s, u"Web File"_s},
        {u"aac"_s, u"AAC"_s}, {u"html"_s, u"HTML"_s}, {u"jpe"_s, u"JPE"_s},
        // Letter case, unknown extensions, dots and nothing at all.
        {u"MP3"_s, u"Audio File"_s}, {u"Pdf"_s, u"Acrobat DOC"_s},
        {u"xyz"_s, u"XYZ"_s}, {u"tar.gz"_s, u"Unknown"_s}, {u".tx"_s, u"Unknown"_s},
        {u"."_s, u"Unknown"_s}, {QString(), u"Unknown"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypeName(c.extension), c.name) << c.extension.toStdString();
}

TEST(IsKnownFileType, ExtensionsOfTheTableAndShortOnes)
{
    struct Case { QString extension; bool known; };
    const Case cases[] = {
        {u"pdf"_s, true}, {u"PDF"_s, true}, {u"acc"_s, true}, {u"m4u"_s, true}, {u"http"_s, true},
        {u"jsp"_s, true}, {u"ra"_s, true},
        {u"xyz"_s, false}, {u"html"_s, false}, {u"jpe"_s, false}, {u"aac"_s, false}, {QString(), false},
        // The last three characters of "notes.js", "clip.rm", "a.c": a one- or
        // two-letter extension with its dot.
        {u".js"_s, true}, {u".rm"_s, true}, {u"a.c"_s, true}, {u".tx"_s, true},
        // The text that stands for an unknown type is not a type itself.
        {u"Unknown"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKnownFileType(c.extension), c.known) << c.extension.toStdString();
}

} // namespace
