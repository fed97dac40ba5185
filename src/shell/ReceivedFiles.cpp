#include "shell/ReceivedFiles.h"

#include <QSaveFile>

namespace qev {

namespace {

// Text names are checked as the bytes they stand for: the code page's
// characters at 0x80-0x9F are printable, only C0 and DEL are controls (the
// five bytes the code page leaves undefined decode to themselves and stay
// allowed, as they are in a byte name).
bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

bool IsPlainFileName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '/' || b == '\\' || b == ':' || isControl(b))
            return false;
    }
    return name != "." && name != "..";
}

bool IsPlainFileName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u':' || isControl(u))
            return false;
    }
    return name != u"." && name != u"..";
}

QString CaseFileName(QStringView caseNumber, QStringView suffix)
{
    if (caseNumber.isEmpty())
        return QString();
    QString name = caseNumber.toString();
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u':' || isControl(u))
            c = u'_';
    }
    name += suffix;
    // Only a bare "." or ".." is left to refuse; a suffix never makes one,
    // but the name must be plain whatever the caller passes.
    if (!IsPlainFileName(name))
        name.fill(u'_');
    return name;
}

bool ReplaceFileWhole(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The flush is checked on its own: a write the disk cut short (full, or
    // over the size limit) shows only there, and commit() alone would put
    // the shortened file in the old one's place.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace qev
