#pragma once

#include "platform/VbTimer.h"

#include <QLabel>
#include <QPoint>
#include <QWidget>

namespace qev {

// The font size of a received note's text, by its length in characters.
int stickyNoteFontSize(qsizetype length);

// One received sticky note (`NewWindow`): a small borderless window shaped
// like a yellow paper note, kept above all other windows and left out of the
// taskbar. Only the note shape is part of the window, so clicks beside it
// reach the windows beneath. The left button drags it; a click on its red
// cross closes it. The text is the other station's, shown as plain text.
class StickyPopup : public QWidget {
    Q_OBJECT
public:
    StickyPopup(int slot, const QString& text, QWidget* owner);

    // The window's design size in twips: 3600 by 3015.
    static constexpr int kWidthTwips = 3600;
    static constexpr int kHeightTwips = 3015;

    QLabel* Label1 = nullptr; // the note's text
    QLabel* Label3 = nullptr; // hidden: the slot number
    QLabel* Label4 = nullptr; // the close spot over the red cross
    QLabel* Label5 = nullptr; // hidden: "Sticky Note # " and the note's number
    // Sizes the text 5 ms after the window is made.
    VbTimer Timer1{5};

    int slot() const { return slot_; }

    // The note picture with its pure black surround, and the window shape
    // taken from it (everything but pure black).
    static const QImage& notePicture();

Q_SIGNALS:
    // The window is closing and its slot is free again.
    void unloaded(int slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1_Timer();

    int slot_;
    QPoint dragOrigin_;
    bool dragging_ = false;
    bool unloaded_ = false;
};

} // namespace qev
