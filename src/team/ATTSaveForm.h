#pragma once

#include "platform/VbTimer.h"
#include "protocol/BlockUpload.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qev {

// The upload box of an add: a small borderless box shown modal while the
// attachment goes to the server, with "Cancel", a progress bar (shown once
// the body starts), a status line and a red dot that runs to and fro as a
// busy sign. 50 ms after it loads it starts the upload.
class ATTSaveForm : public QDialog, public BlockUploadView {
    Q_OBJECT
public:
    ATTSaveForm(std::function<void()> start, std::function<void()> cancel, QWidget* parent = nullptr);

    QPushButton* Cancel;
    QProgressBar* ProgressBar1;
    QLabel* StatusLine;
    QWidget* Dot;

    VbTimer Timer2{50};
    VbTimer DotTIM{10};

    // Where the dot's left edge is, in twips, and whether it runs right.
    int dotLeft() const { return dotLeft_; }

    void setBarMaximum(int maximum) override;
    int barMaximum() const override;
    void setBarValue(int value) override;
    int barValue() const override;
    void setBarShown(bool shown) override;
    void setStatusLine(const QString& text) override;
    void setBusy(bool busy) override;
    // The whole file has gone to the server: from here only its answer
    // tells whether the server holds it.
    void bodySent() override { bodyGone = true; }
    bool bodyGone = false;

protected:
    // Only "Cancel" or the add itself end the upload; Escape does not close the box.
    void reject() override {}

private:
    void DotTIM_Timer();

    int dotLeft_ = 1440;
    bool dotRight_ = true;
};

} // namespace qev
