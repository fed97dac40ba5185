#pragma once

// How the body of a DVR device's answer is read: as HTML or as plain text,
// and in which character set, as browsers tell.

#include "tools/DvrPage.h"
#include "tools/DvrPageCharset.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qev::dvr {

// A page's text as the bounds can use it.
struct Source {
    QString text;
    // Read by the parser: as HTML, or as XML first.
    bool html = false;
    bool xml = false;
    bool cut = false;
    // A body of no type that is binary data, as browsers tell: no page.
    bool binary = false;
};

// The page's text, decoded as far as the bounds can use it: HTML when the
// type says so, or when the body of no type starts with markup; XML (by the
// type, or a body of no type starting with "<?xml"), which the parser's
// process reads; any other type as text. A body of no type that holds bytes
// no text holds is no page.
Source sourceOf(QByteArrayView body, QStringView contentType);

// The character set a body is read in, as browsers tell it: a byte order
// mark, else the type's first charset parameter, else in HTML a <meta> in
// the page's first bytes or, failing that, one the parser meets later (not
// inside a script or other text), then an XML declaration at its start; in
// XML its declaration or UTF-8; else the code page.
Charset charsetOf(QByteArrayView body, QStringView contentType);

} // namespace qev::dvr
