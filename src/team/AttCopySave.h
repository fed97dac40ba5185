#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

#include <functional>

class QProgressBar;

namespace qev {

// The copy box of an add: a small borderless box with a progress bar, shown
// modal while the file is copied into the work folder. 500 ms after it
// loads it runs the copy; 100 ms after the copy it closes itself.
class AttCopySave : public QDialog {
    Q_OBJECT
public:
    AttCopySave(std::function<void(AttCopySave&)> copy, QWidget* parent = nullptr);

    QProgressBar* ProgressBar1;
    VbTimer Timer1{500};
    VbTimer Timer2{100};
};

} // namespace qev
