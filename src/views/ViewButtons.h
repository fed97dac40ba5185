#pragma once

#include <QColor>
#include <QPushButton>

class QLabel;
class QProgressBar;
class QWidget;

namespace qev {

// A view button of the top row. Its back colour tells the view's state: green
// and bold for the current view, red for a view with unread news, the button
// face for the others. The state is also given as the accessible
// description, since a screen reader cannot tell colours.
class ViewButton : public QPushButton {
    Q_OBJECT
public:
    ViewButton(const QString& caption, QWidget* parent);

    static QColor green() { return QColor(0, 255, 0); }
    static QColor red() { return QColor(255, 0, 0); }

    // An invalid colour is the system's button face.
    QColor backColor() const { return back_; }
    void setBackColor(const QColor& color);
    void setFaceColor() { setBackColor(QColor()); }
    bool isRed() const { return back_ == red(); }

    bool bold() const { return font().bold(); }
    void setBold(bool bold);

private:
    QColor back_;
};

// The top row of the main window: the five view buttons and the bulk
// transfer's progress bar.
struct ViewButtons {
    ViewButton* Command11 = nullptr; // "Main Log", view 1
    ViewButton* Command12 = nullptr; // "NPP Report", view 2
    ViewButton* Command13 = nullptr; // "ADMIN", view 3
    ViewButton* Command24 = nullptr; // "NOC", view 4
    ViewButton* Command14 = nullptr; // "Records", view 5
    QProgressBar* PB1 = nullptr;
    // The deadline countdown, right of the progress bar; hidden until a
    // running countdown arrives.
    QLabel* CDown = nullptr;

    // Builds the row on `parent` at its design places; every view button is
    // disabled until the station connects.
    void build(QWidget* parent);

    // The button of view 1 to 5, or null.
    ViewButton* forView(int view) const;

    // The NOC button exists only for stations the server lets see the NOC
    // log: shown and enabled with the ADMIN button narrowed beside it, or
    // hidden with the ADMIN button widened over its place.
    void setNocButtonShown(bool shown);
};

} // namespace qev
