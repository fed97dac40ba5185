#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <ostream>

// Shows bytes as text in failure messages.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.left(200).toStdString() << (bytes.size() > 200 ? "...\"" : "\"");
}

namespace qev::test {

// A record file laid out by hand: each text as its 2-byte little-endian
// length, the text, and `filler` up to `length` bytes.
inline QByteArray fixedRecords(int length, const QList<QByteArray>& texts, char filler = '\0')
{
    QByteArray file;
    for (const QByteArray& text : texts) {
        QByteArray record(length, filler);
        record[0] = char(text.size() & 0xFF);
        record[1] = char((text.size() >> 8) & 0xFF);
        record.replace(2, text.size(), text);
        file += record;
    }
    return file;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG picture of one colour.
inline QByteArray jpegPicture(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace qev::test
