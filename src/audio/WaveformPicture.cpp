/*
 * Renders a recording as a green trace on a gridded image. drawGrid clears to the ground and grid
 * first, then drawFile maps the file into memory, samples one little-endian 16-bit value per
 * chosen record, and records for each pixel column the vertical span that the joined line covers.
 * Only after the file is unmapped are those spans painted straight into the RGB32 scanlines, so a
 * failed open or map leaves just the grid.
 */
#include "audio/WaveformPicture.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace qev {

namespace {

constexpr qint64 kRecord = 128;
// The vertical scale: a value s stands at 35000 + s of 70000.
constexpr double kScaleHeight = 70000.0;
constexpr double kMiddle = 35000.0;

} // namespace

const QColor WaveformPicture::kGround = QColor(0, 0, 0x40);
const QColor WaveformPicture::kGrid = QColor(75, 75, 175);
const QColor WaveformPicture::kWave = QColor(0, 255, 0);

int WaveformPicture::stepFor(qint64 fileBytes)
{
    if (fileBytes <= 4000000)
        return 1;
    if (fileBytes <= 9000000)
        return 8;
    return 16;
}

void WaveformPicture::drawGrid(QSize size)
{
    // Expanded to at least 1 by 1 so an empty size still gives a paintable image.
    image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(kGround);
    QPainter p(&image_);
    p.setPen(kGrid);
    const double w = image_.width();
    const double h = image_.height();
    for (int y = 1; y <= 6; ++y)
        p.drawLine(QPointF(0, y * h / 6), QPointF(w, y * h / 6));
    for (int x = 1; x <= 11; ++x)
        p.drawLine(QPointF(x * w / 12, 0), QPointF(x * w / 12, h));
}

WaveformPicture::Result WaveformPicture::drawFile(const QString& path, QSize size)
{
    drawGrid(size);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return Result::TooShort;
    const qint64 length = file.size();
    if (length < 40)
        return Result::TooShort;
    const uchar* bytes = file.map(0, length);
    if (!bytes)
        return Result::Unreadable;

    const int step = stepFor(length);
    const int width = image_.width();
    const int height = image_.height();
    // Columns are scaled by record count: a 1,280,000-byte file is 10000 records wide, so at 500
    // pixels and step 1 every 20 values share one column.
    const double unitsWide = double(length) / kRecord;
    // Each pixel column gets the span of the line through its points: their
    // lowest and highest, joined to the point before.
    std::vector<int> top(size_t(width), height);
    // Starting with top below bottom, at height and -1, leaves any column that no point reaches
    // unpainted.
    std::vector<int> bottom(size_t(width), -1);
    const auto mark = [&](int column, int y) {
        if (column < 0 || column >= width)
            return;
        top[size_t(column)] = std::min(top[size_t(column)], y);
        bottom[size_t(column)] = std::max(bottom[size_t(column)], y);
    };
    int lastColumn = 0;
    int lastY = int(kMiddle / kScaleHeight * height); // the drawing point starts at x = -1, half height
    qint64 r = 1;
    qint64 x = 0;
    for (;;) {
        r += step;
        const qint64 at = (r - 1) * kRecord;
        qint16 s = 0;
        // A record too close to the end to hold two bytes reads as 0, which is the middle line.
        if (at + 2 <= length)
            s = qint16(quint16(bytes[at] | (bytes[at + 1] << 8)));
        const int column = int(double(x) / unitsWide * width);
        // Zero lands at half height and 32767 near the bottom; the clamp keeps the extremes on the
        // image.
        const int y = std::clamp(int((kMiddle + s) / kScaleHeight * height), 0, height - 1);
        // The line from the last point: every column between gets its part.
        if (column != lastColumn) {
            const int from = std::min(lastColumn, column);
            const int to = std::max(lastColumn, column);
            for (int c = from; c <= to; ++c) {
                const double t = to == from ? 1.0 : double(c - lastColumn) / double(column - lastColumn);
                mark(c, int(lastY + (y - lastY) * std::clamp(t, 0.0, 1.0)));
            }
        }
        mark(column, lastY);
        mark(column, y);
        lastColumn = column;
        lastY = y;
        x += step;
        // Ends once the record just drawn reaches or passes the end of the file; a step that jumps
        // past the end still draws that point at the middle line.
        if (at + kRecord >= length)
            break;
    }
    file.unmap(const_cast<uchar*>(bytes));

    const QRgb wave = kWave.rgb();
    for (int c = 0; c < width; ++c) {
        for (int y = std::max(0, top[size_t(c)]); y <= bottom[size_t(c)]; ++y)
            reinterpret_cast<QRgb*>(image_.scanLine(y))[c] = wave;
    }
    return Result::Drawn;
}

} // namespace qev
