#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace qev {

class RichTextBox;

// The intel upload log's window: the log as rich text and "Refresh". It
// holds no logic: IntelUploads fills it and takes its events.
class InUpLogViewer : public QWidget {
    Q_OBJECT
public:
    explicit InUpLogViewer(QWidget* owner);

    RichTextBox* rtb = nullptr;
    QPushButton* Command1 = nullptr; // "Refresh"

    // Runs when the window is closed by any means.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qev
