#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace qev {

// The level display: a black picture that keeps what was drawn on it. One
// block of 1024 samples spans its width; its height stands for 40000 sample
// units, with the rest line at half of it, so loud samples run off the top
// and bottom.
class LevelDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScaleWidth = 1024;
    static constexpr int kScaleHeight = 40000;

    explicit LevelDisplay(QWidget* parent = nullptr);

    // Clears the picture and draws the yellow rest line.
    void flatLine();
    // Clears the picture and draws the samples as one line in the colour.
    void drawBlock(const qint16* samples, int count, const QColor& colour);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void draw(const qint16* samples, int count, const QColor& colour);

    QImage image_;
};

} // namespace qev
