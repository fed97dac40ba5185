/*
 * Draws the level trace into an offscreen image that paintEvent copies to the widget. Each draw
 * clears the image and scales a 1024 by 40000 unit space onto its pixels. A resize replaces the
 * image and redraws the rest line.
 */
#include "voicechat/LevelDisplay.h"

#include <QPainter>
#include <QPolygonF>

namespace qev {

namespace {
const QColor kRestLineColour(255, 255, 0);
} // namespace

LevelDisplay::LevelDisplay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelDisplay::resizeEvent(QResizeEvent*)
{
    // The size is expanded to at least 1 by 1, so the image is never null, even for a zero-sized
    // widget.
    QImage fresh(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    fresh.fill(Qt::black);
    image_ = fresh;
    flatLine();
}

void LevelDisplay::flatLine()
{
    draw(nullptr, kScaleWidth, kRestLineColour);
}

void LevelDisplay::drawBlock(const qint16* samples, int count, const QColor& colour)
{
    draw(samples, count, colour);
}

void LevelDisplay::draw(const qint16* samples, int count, const QColor& colour)
{
    if (image_.isNull())
        image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(Qt::black);
    // For example, with a 512 by 100 px image, sx is 0.5 and sy is 0.0025. A sample of 20000 maps
    // to y = (20000 + 20000) * 0.0025 = 100, the bottom edge, so positive samples go downward.
    const double sx = double(image_.width()) / kScaleWidth;
    const double sy = double(image_.height()) / kScaleHeight;
    const double middle = kScaleHeight / 2.0;
    QPolygonF line;
    line.reserve(count + 1);
    // The line starts one unit left of the image, so it enters from the edge.
    line << QPointF(-1 * sx, middle * sy);
    for (int i = 0; i < count; ++i)
        line << QPointF(i * sx, (middle + (samples ? samples[i] : 0)) * sy);
    QPainter painter(&image_);
    painter.setPen(colour);
    painter.drawPolyline(line);
    painter.end();
    update();
}

void LevelDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

} // namespace qev
