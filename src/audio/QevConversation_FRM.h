#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace qev {

class StationList;

// "Available Qevarin Connections": the stations of the list but this one,
// filled once when the window is loaded. A double click on a row picks that
// station; "Cancel" closes the window and sends nothing.
class QevConversation_FRM : public QDialog {
    Q_OBJECT
public:
    // ownAddress is this station's address on the server link.
    QevConversation_FRM(const StationList& stations, const QString& ownAddress, QWidget* parent = nullptr);

    // The picked station's address and the name of the first slot holding
    // that address (nothing when none does).
    std::function<void(const QString& address, const std::optional<QString>& name)> picked;

    QLabel* Label1 = nullptr;
    QTreeWidget* LV = nullptr;
    QPushButton* Command1 = nullptr;

    void LV_DblClick();

private:
    const StationList& stations_;
};

} // namespace qev
