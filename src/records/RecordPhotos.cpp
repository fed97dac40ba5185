/*
 * Names the record photos in the work folder and draws a photo into a box. FittedPhoto reads the
 * picture and measures it in HiMetric from its own resolution, with the box in twips. A fit rule
 * places the picture, and it is painted on a background; DispPIC shows the result in a label.
 * Names from outside must pass IsPlainFileName, and StorePickedPhoto copies a picked file in.
 */
#include "records/RecordPhotos.h"

#include "platform/Cp1252.h"
#include "shell/ReceivedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Fifteen twips make one pixel, so a 200-pixel box is 3000 twips wide.
constexpr double TwipsPerPixel = 15.0;
// A picture that says nothing of its resolution counts as 96 dots per inch.
constexpr double DefaultDotsPerMeter = 96.0 / 0.0254;

QByteArray plainOrEmpty(const QByteArray& name)
{
    return IsPlainFileName(QByteArrayView(name)) ? name : QByteArray();
}

// HiMetric units are hundredths of a millimetre, 100000 to the metre. At the 96 dpi default, a
// 100-pixel side gives about 2646.
double hiMetric(int pixels, int dotsPerMeter)
{
    const double dpm = dotsPerMeter > 0 ? dotsPerMeter : DefaultDotsPerMeter;
    return pixels * 100000.0 / dpm;
}

} // namespace

// A name that is not one plain component yields an empty path. A slash is added only when the
// folder lacks one.
QString PhotoFile(const QString& folder, QByteArrayView name)
{
    if (!IsPlainFileName(name))
        return {};
    const QString plain = cp1252::decode(name);
    return folder.endsWith(u'/') ? folder + plain : folder + u'/' + plain;
}

QByteArray EventPhotoName(const QString& caseNumber, int type, int record)
{
    const QString name = CaseFileName(caseNumber, u"_"_s + QString::number(type) + QString::number(record) + u".jpg"_s);
    return plainOrEmpty(cp1252::encode(name));
}

QByteArray FetchedMasterPhotoName(const QString& caseNumber, int row)
{
    const QString name = CaseFileName(caseNumber, u"_TMP"_s + QString::number(row) + u".jpg"_s);
    return plainOrEmpty(cp1252::encode(name));
}

QByteArray MasterPhotoFileName(const QByteArray& personPart)
{
    return "PIC" + personPart;
}

// Example: box 3000x2250, picture 6000x3000 gives s = min(0.5, 0.75) = 0.5, placed as 3000x1500 at
// (0, 375). A picture that fits keeps s = 1 and is only centred.
QRectF FitPhoto(QSizeF box, QSizeF picture)
{
    const double w = box.width();
    const double h = box.height();
    const double pw = picture.width();
    const double ph = picture.height();
    if (pw <= 0 || ph <= 0)
        return {};
    double s = 1.0;
    // A picture too large either way shrinks until it fits both ways; a near
    // square landscape picture so keeps its top and bottom.
    if (ph > h || pw > w)
        s = std::min(w / pw, h / ph);
    return {w / 2 - pw * s / 2, h / 2 - ph * s / 2, pw * s, ph * s};
}

// Unlike FitPhoto it also scales up: box 3000x2250, picture 1000x1000 gives s = min(3, 2.25) =
// 2.25, a 2250 square at (375, 0).
QRectF FillPhoto(QSizeF box, QSizeF picture)
{
    const double w = box.width();
    const double h = box.height();
    const double pw = picture.width();
    const double ph = picture.height();
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0)
        return {};
    // The side that binds decides, so a near square landscape picture keeps
    // its top and bottom inside the box.
    const double s = std::min(w / pw, h / ph);
    return {w / 2 - pw * s / 2, h / 2 - ph * s / 2, pw * s, ph * s};
}

QImage FittedPhoto(const QString& path, QSize box, const QColor& background, PhotoFit fit)
{
    QImageReader reader(path);
    // Orientation stored in the image file is applied before the picture is measured.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull() || box.isEmpty())
        return {};

    const QSizeF boxTwips(box.width() * TwipsPerPixel, box.height() * TwipsPerPixel);
    const QSizeF size(hiMetric(picture.width(), picture.dotsPerMeterX()),
                      hiMetric(picture.height(), picture.dotsPerMeterY()));
    const QRectF place = fit(boxTwips, size);
    if (place.isEmpty())
        return {};
    // The placement is turned from twips back into the box's pixels before drawing.
    const QRectF inPixels(place.x() / TwipsPerPixel, place.y() / TwipsPerPixel, place.width() / TwipsPerPixel,
                          place.height() / TwipsPerPixel);

    QImage drawn(box, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull())
        return {};
    drawn.fill(background);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(inPixels, picture);
    return drawn;
}

std::int16_t DispPIC(const QString& path, QLabel& target)
{
    // Clearing first leaves the label empty whenever drawing fails.
    target.setPixmap(QPixmap());
    const QImage drawn = FittedPhoto(path, target.size(), Qt::transparent);
    if (drawn.isNull())
        return 0;
    target.setPixmap(QPixmap::fromImage(drawn));
    return -1;
}

bool StorePickedPhoto(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    // Resolved paths are compared, so a picked file that already is the target is not read and
    // written over itself.
    if (from.exists() && to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return true;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error after opening counts as failure, so a partly read picture never replaces the
    // target.
    if (file.error() != QFileDevice::NoError)
        return false;
    return ReplaceFileWhole(target, bytes);
}

} // namespace qev
