#pragma once

// How the body of a DVR device's answer is read: as HTML or as plain text,
// and in which character set, as browsers tell.

#include "tools/DvrPage.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qev::dvr {

// A page's text as the bounds can use it.
struct Source {
    QString text;
    bool html = false;
    bool cut = false;
};

// The page's text, decoded as far as the bounds can use it.
Source sourceOf(QByteArrayView body, QStringView contentType);

} // namespace qev::dvr
