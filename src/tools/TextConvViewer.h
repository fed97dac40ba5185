#pragma once

#include "platform/VbTimer.h"

#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;

namespace qev {

class RichTextBox;

// The window of the text conversations: a banner with the selected
// conversation's title and phone number, four tabs of conversation panes,
// the unread markers above the tabs and the three buttons. It holds no
// logic: TextConversations drives it and takes its events.
class TextConvViewer : public QWidget {
    Q_OBJECT
public:
    explicit TextConvViewer(QWidget* owner);

    QFrame* Frame1 = nullptr;       // the banner
    QLabel* Label2 = nullptr;       // title
    QLabel* Label3 = nullptr;       // phone number
    QLabel* Label1 = nullptr;       // "There are no Text Conversations in progress."
    QTabWidget* SSTab1 = nullptr;
    std::array<RichTextBox*, 4> rtb{};
    // Marker j + 4m stands above tab j while page m is on screen.
    std::array<QFrame*, 16> Shape1{};
    QPushButton* Command1 = nullptr; // "Reload Current Conversation"
    QPushButton* Command3 = nullptr; // "Open TextData Folder"
    QPushButton* Command2 = nullptr; // "Exit"
    // Blinks the unread markers.
    VbTimer AlertTIM{250};

    // Colours of the banner and its labels, of a marker.
    void setBannerColours(const QColor& back, const QColor& title, const QColor& phone);
    void setMarkerColour(int marker, const QColor& colour);
    QColor markerColour(int marker) const;
    void setMarkerShown(int marker, bool shown);
    bool markerShown(int marker) const { return markerShown_[marker]; }
    // The tab strip with its tabs, or the "no conversations" text behind it.
    void setTabStripShown(bool shown);

    // Runs when the window is closed by any means.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMarkers();

    std::array<bool, 16> markerShown_{};
};

} // namespace qev
