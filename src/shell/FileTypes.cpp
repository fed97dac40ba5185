#include "shell/FileTypes.h"

#include <array>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

struct FileType {
    QStringView extension;
    QStringView category;
};

// Searched in order; the first entry for an extension names it. The set also
// decides which file names in the Main Log become links, so every station must
// use the same one: acc, m4u and http are meant as they are, and html, jpe and
// aac are not in it.
constexpr std::array<FileType, 68> fileTypes{{
    {u"mp3", u"Audio File"},
    {u"acc", u"Audio File"},
    {u"wav", u"Audio File"},
    {u"wma", u"Audio File"},
    {u"m3u", u"Audio File"},
    {u"aif", u"Audio File"},
    {u"iff", u"Audio File"},
    {u"m4u", u"Audio File"},
    {u"mid", u"Audio File"},
    {u"amr", u"Audio File"},
    {u"ogg", u"Audio File"},
    {u"ra", u"Audio File"},
    {u"mpg", u"Video File"},
    {u"wmv", u"Video File"},
    {u"3g2", u"Video File"},
    {u"3gp", u"Video File"},
    {u"asf", u"Video File"},
    {u"asx", u"Video File"},
    {u"avi", u"Video File"},
    {u"flv", u"Video File"},
    {u"m4v", u"Video File"},
    {u"mov", u"Video File"},
    {u"mp4", u"Video File"},
    {u"rm", u"Video File"},
    {u"srt", u"Video File"},
    {u"swf", u"Video File"},
    {u"vob", u"Video File"},
    {u"jpg", u"Photo"},
    {u"jpeg", u"Photo"},
    {u"bmp", u"Photo"},
    {u"png", u"Photo"},
    {u"raw", u"Photo"},
    {u"gif", u"Photo"},
    {u"tif", u"Photo"},
    {u"exe", u"Application"},
    {u"xlsx", u"Excel"},
    {u"xlw", u"Excel"},
    {u"xls", u"Excel"},
    {u"xlr", u"Excel"},
    {u"pdf", u"Acrobat DOC"},
    {u"vsd", u"Visio Drawing"},
    {u"zip", u"Archive"},
    {u"mdb", u"DataBase"},
    {u"log", u"Log File"},
    {u"msg", u"Outlook MSG"},
    {u"odt", u"Text DOC"},
    {u"wpd", u"Text DOC"},
    {u"wps", u"Text DOC"},
    {u"doc", u"Text DOC"},
    {u"docx", u"Text DOC"},
    {u"txt", u"Text DOC"},
    {u"rtf", u"Text DOC"},
    {u"dwg", u"AutoCAD Drawing"},
    {u"dxf", u"Drawing"},
    {u"http", u"Web File"},
    {u"asp", u"Web File"},
    {u"aspx", u"Web File"},
    {u"cer", u"Web File"},
    {u"cfm", u"Web File"},
    {u"css", u"Web File"},
    {u"htm", u"Web File"},
    {u"js", u"Java Script"},
    {u"jsp", u"Java SP"},
    {u"php", u"Web File"},
    {u"rss", u"Rich Site Sum"},
    {u"fnt", u"Font"},
    {u"tmp", u"TEMP File"},
    {u"bin", u"Binary File"},
}};

// The category of a lower-case extension, or a null view when none lists it.
QStringView lookUp(const QString& lower)
{
    for (const FileType& type : fileTypes)
        if (type.extension == lower)
            return type.category;
    return {};
}

} // namespace

QString FileTypeName(QStringView extension)
{
    if (extension.isEmpty())
        return u"Unknown"_s;
    const QString lower = extension.toString().toLower();
    if (lower.contains(u'.'))
        return u"Unknown"_s;
    const QStringView category = lookUp(lower);
    return category.isNull() ? extension.toString().toUpper() : category.toString();
}

bool IsKnownFileType(QStringView extension)
{
    if (extension.isEmpty())
        return false;
    // The log's link scan hands over the last three characters of a name: a
    // dot among them means a one- or two-letter extension ("notes.js"),
    // which is as much a file as one the table names.
    if (extension.contains(u'.'))
        return true;
    return !lookUp(extension.toString().toLower()).isNull();
}

} // namespace qev
