#pragma once

#include <QListWidget>
#include <QString>

namespace qev {

// The hidden list of the recording files in the work folder. It is never
// shown and lists nothing: the station only enables and disables it and
// clears its chosen file name, and a disabled list stays so for the run.
class FileListBox final : public QListWidget {
public:
    explicit FileListBox(const QString& pattern, QWidget* parent = nullptr)
        : QListWidget(parent)
        , Pattern(pattern)
    {
        hide();
    }

    // Which files it would list, e.g. "*.mp3".
    const QString Pattern;
    // The file chosen in it; empty when none.
    QString FileName;
};

} // namespace qev
