#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qev::test {

// A station's simple upload at the front of what a server has read: "SDAT",
// the length's digit count in two hexadecimal digits, the length, the file's
// bytes, then the four-letter end word ("EREC", "ELST", ...).
struct SimpleUploadFrame {
    // How much of what was read the upload takes; 0 while it is not whole
    // (or what was read does not start with one).
    qsizetype size = 0;
    // "SDAT", the digit count and the length.
    QByteArray header;
    QByteArray payload;
    QByteArray endWord;
};

inline SimpleUploadFrame simpleUploadFrameAt(QByteArrayView read)
{
    SimpleUploadFrame upload;
    if (!read.startsWith("SDAT") || read.size() < 6)
        return upload;
    bool ok = false;
    const int digits = read.sliced(4, 2).toInt(&ok, 16);
    if (!ok || read.size() < 6 + digits)
        return upload;
    const qsizetype length = read.sliced(6, digits).toLongLong(&ok);
    const qsizetype whole = 6 + digits + length + 4;
    if (!ok || length < 0 || read.size() < whole)
        return upload;
    upload.size = whole;
    upload.header = read.first(6 + digits).toByteArray();
    upload.payload = read.sliced(6 + digits, length).toByteArray();
    upload.endWord = read.sliced(6 + digits + length, 4).toByteArray();
    return upload;
}

} // namespace qev::test
