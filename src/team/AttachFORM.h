#pragma once

#include "platform/VbTimer.h"

#include <QDialog>

class QLabel;
class QMimeData;
class QPushButton;
class QTreeWidget;

namespace qev {

class AttachmentFeature;
struct AttachmentTable;

// The attachment window: the event's attachments in a list (file name,
// description, type, size), "Add Attachment", "Examine Attachment" and
// "Close". A file dropped onto it is added as the button would add it; only
// the first of several dropped files is taken. It stays on top of the
// station's other windows and is not modal.
class AttachFORM : public QDialog {
    Q_OBJECT
public:
    AttachFORM(AttachmentFeature& feature, const QString& caseNumber, bool canAdd, QWidget* parent = nullptr);

    QTreeWidget* LV1;
    QPushButton* AddAttach;
    QLabel* sizeNote;
    QPushButton* ExamineButton;
    QPushButton* EndItAll;

    // The live list update, 100 ms after "AttachmentUpdate"; one shot. It is
    // the window's, so it stops when the window closes.
    VbTimer UpdateTIM{100};

    // One row per entry, in the list's order.
    void FillAttachList(const AttachmentTable& table);

    // Dropped data: the first local file it names is added (later, once the
    // drop has ended). False when it names no local file.
    bool takeDrop(const QMimeData* data);

    // "Examine Attachment" and a double click on a row.
    void ExamineButton_Click();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    AttachmentFeature& feature_;
};

} // namespace qev
