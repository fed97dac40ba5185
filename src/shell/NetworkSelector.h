#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev {

class Client;

// The adapter choice window: lists this PC's adapters and binds the server
// socket to the one the user double-clicks. In start-up mode (before the
// menu item was first used) its exit button ends the client; in menu mode it
// only closes the window.
class NetworkSelector : public QDialog {
    Q_OBJECT
public:
    explicit NetworkSelector(Client& client, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTreeWidget* LV1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command8 = nullptr;

    void FillAdapterList();
    // The double-click on the selected row.
    void LV1_DblClick();
    void Command1_Click();
    void Command8_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Client& client_;
};

} // namespace qev
