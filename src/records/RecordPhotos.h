#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QLabel;

// The names of the record photos in the work folder, the fitting of a photo
// into its picture box, and the storing of a photo the user picked.
namespace qev {

// A file in `folder` named by a text that came from the server or a record:
// empty unless the name is one plain path component.
QString PhotoFile(const QString& folder, QByteArrayView name);

// The event photo of a person: case number, "_", type and record as plain
// numbers, ".jpg" (type 1, record 12 of case A7: "A7_112.jpg"). A case number
// that holds characters a file name may not gets its plain form; empty while
// no case number is known.
QByteArray EventPhotoName(const QString& caseNumber, int type, int record);
// The master photo of row `row` as fetched for this event: case number,
// "_TMP", the row, ".jpg".
QByteArray FetchedMasterPhotoName(const QString& caseNumber, int row);
// The master photo's own name: "PIC" and the person part of the name.
QByteArray MasterPhotoFileName(const QByteArray& personPart);

// Where a picture of `picture` HiMetric units goes in a box of `box` twips:
// as it is when it fits, else scaled down to fit both ways, centred.
QRectF FitPhoto(QSizeF box, QSizeF picture);

// Where a picture goes in a box that it always spans, by its width or by its
// height, scaled up or down, centred and never beyond the box either way.
QRectF FillPhoto(QSizeF box, QSizeF picture);

// A rule that places a picture of `picture` HiMetric units in a box of `box`
// twips.
using PhotoFit = QRectF (*)(QSizeF box, QSizeF picture);

// The picture file (JPEG, BMP or GIF) drawn into a box of `box` pixels on
// `background`, placed by `fit`; a null image when the file is missing or no
// picture.
QImage FittedPhoto(const QString& path, QSize box, const QColor& background, PhotoFit fit = FitPhoto);

// Shows the picture file (JPEG, BMP or GIF) in the label, fitted and centred
// by FitPhoto and kept over repaints. -1 when shown; 0 when the file is
// missing or no picture, and the label is then empty.
std::int16_t DispPIC(const QString& path, QLabel& target);

// Puts the photo the user picked at `target` (a work-folder file): nothing to
// do when both name the same file, else the picture is copied whole through
// a temporary file, so a failed copy keeps the old photo. False when the
// source cannot be read or the target not written.
bool StorePickedPhoto(const QString& source, const QString& target);

} // namespace qev
