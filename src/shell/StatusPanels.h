#pragma once

#include <QStatusBar>
#include <QTimer>

#include <array>

class QLabel;

namespace qev {

// The main window's status bar: six panels numbered from 1. Panels 1 and 2
// keep the date and the time up to date themselves; panels 3 to 6 show the
// access level, the user and PC, the server search and the connection state.
// Each panel is a label with an accessible name ("Status panel N"), so a
// screen reader reads it.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    // `panel` from 1 to 6; other numbers are ignored (and read as empty).
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    QLabel* panel(int panel) const;

private:
    void refreshClock();

    std::array<QLabel*, 6> panels_{};
    QTimer clock_;
};

} // namespace qev
