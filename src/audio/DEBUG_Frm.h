#pragma once

#include <QWidget>

class QTextEdit;

namespace qev {

// "Debug Window" of the test mode: every relay message the station chat
// receives, and the chat control's own notes.
class DEBUG_Frm : public QWidget {
    Q_OBJECT
public:
    explicit DEBUG_Frm(QWidget* parent = nullptr);

    QTextEdit* RTB = nullptr;

    // Appends `text` with a line of one blank after it. Delineated: the
    // relay message between two bold rulers, its fields one a line;
    // otherwise the text, bold when `MarkBOLD`.
    void DebugDATA(const QString& text, bool IsDeliniated, bool MarkBOLD);

private:
    void append(const QString& line, bool bold);
};

} // namespace qev
