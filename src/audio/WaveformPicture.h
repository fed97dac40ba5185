#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace qev {

// The picture of the player's waveform box: a dark blue ground with a grid
// of 12 by 6 cells and, once a recording is drawn, its waveform in green.
// The waveform takes one 16-bit value every `step` records of 128 bytes of
// the file (the first from record 1 + step), drawn as a line from point to
// point across the whole width; larger values lie lower.
class WaveformPicture {
public:
    static const QColor kGround;
    static const QColor kGrid;
    static const QColor kWave;

    // Records of 128 bytes skipped between two values, by file size.
    static int stepFor(qint64 fileBytes);

    enum class Result { Drawn, TooShort, Unreadable };

    // Clears to the grid, at the given size in pixels.
    void drawGrid(QSize size);
    // Draws the file's waveform over the grid. The file is opened read-only
    // and never created; a missing file or one under 40 bytes is TooShort.
    Result drawFile(const QString& path, QSize size);

    const QImage& image() const { return image_; }

private:
    QImage image_;
};

} // namespace qev
