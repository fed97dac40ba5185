#pragma once

#include "shell/MainMenus.h"

#include <QMainWindow>

#include <functional>

namespace qev {

class StatusPanels;

// The frame of the client's main window `Main`: caption, menu bar, status bar
// and minimum size. The views fill the centre. Closing the window is the one
// road out of the program: the close handler decides, and a false answer
// keeps the window open.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    MainMenus menus;
    StatusPanels* StBar1 = nullptr;

    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

    // Keeps the window at least 800 x 500 pixels; Unhook lifts the limit.
    void HookMainWindow();
    void UnhookMainWindow();

    // The not-connected start state of the menus, in start-up's groups.
    void startStateA();
    void startStateC();
    void startStateD();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> closeHandler_;
};

} // namespace qev
