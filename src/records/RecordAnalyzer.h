#pragma once

#include "platform/VbTimer.h"

#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace qev {

class PersonRecords;
struct FeatureState;

// What a cell of the event's record table holds, as the analyzer names it:
// the registers, the persons' three field sets and "Unused" for the rest.
// `targetName` is the display name of person type 0.
QString CellLegend(int type, int record, int fieldSet, int field, const QString& targetName);

// The record data analyzer: one cell of the event's record table at a time,
// chosen by type, record, field set and field, with what the cell holds, its
// text and its length, and a box to overwrite it. A write goes through the
// record store's save, so the cell is kept only when the file can be written
// with it.
class RecView : public QWidget {
    Q_OBJECT
public:
    RecView(PersonRecords& records, const FeatureState& features, QWidget* parent = nullptr);

    QSpinBox* UpDown1 = nullptr; // type 0..7
    QSpinBox* UpDown2 = nullptr; // record 0..100
    QSpinBox* UpDown3 = nullptr; // field set 0..3
    QSpinBox* UpDown4 = nullptr; // field 0..10
    // The headline's four numbers.
    std::array<QLabel*, 4> Number{};
    QLabel* TypeLine = nullptr;
    QLabel* RecordLine = nullptr;
    QLabel* FieldSetLine = nullptr;
    QLabel* FieldLine = nullptr;
    QLabel* LengthLine = nullptr;
    QLineEdit* Text1 = nullptr; // the new value
    QPushButton* ForceUpdate = nullptr;
    QPushButton* WriteData = nullptr;
    QPlainTextEdit* RTB = nullptr; // the cell's text
    QLabel* PathLine = nullptr;

    VbTimer ColorTIM{300};

    int type() const { return cell_[0]; }
    int record() const { return cell_[1]; }
    int fieldSet() const { return cell_[2]; }
    int field() const { return cell_[3]; }

    void RefreshCellView();
    // "Write DATA": true when the cell now holds the text box's text.
    bool writeData();
    // "Force List Update".
    void forceListUpdate();

private:
    void select(int which, int value);
    void flash(QPushButton* button, const QColor& colour);

    PersonRecords& records_;
    const FeatureState& features_;
    std::array<int, 4> cell_{};
};

} // namespace qev
