#pragma once

// How a DVR page sent as XML is read: by an XML reader, as browsers read it.

#include <QString>

namespace qev::dvr {

struct XmlPage {
    enum class Kind {
        // A page in XHTML's namespace: `html` holds its elements spelled as
        // HTML, for the parser and the writer.
        Page,
        // Another XML document: it shows as its own text.
        Document,
        // No whole XML document: read as HTML instead.
        NotWellFormed,
    };
    Kind kind = Kind::NotWellFormed;
    QString html;
    // Past what a page may hold; what fitted is in `html`.
    bool cut = false;
};

// Reads a decoded body as XML.
XmlPage xmlPageOf(const QString& text);

} // namespace qev::dvr
