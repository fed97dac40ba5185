#pragma once

// Paints a view as a shown window repaints it: into an image kept from one
// paint to the next, as the window's backing store is. A grab makes a new
// pixmap each time; with the fixed large-buffer threshold the client sets,
// each new one takes fresh pages from the system and fills them, a cost of
// several milliseconds per paint that the station never pays.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

namespace qev::bench {

class KeptCanvas {
public:
    void paint(QWidget& view)
    {
        if (image_.size() != view.size())
            image_ = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image_);
        benchmark::DoNotOptimize(image_.constBits());
    }

private:
    QImage image_;
};

} // namespace qev::bench
