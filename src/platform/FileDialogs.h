#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace qev {

// What a save dialog offers. `filter` is in Qt's form, e.g.
// "RTF Files (*.rtf)".
struct SaveFileRequest {
    QString title;
    QString directory;
    QString fileName;
    QString defaultSuffix;
    QString filter;
};

// What an open dialog offers. `filter` is in Qt's form, e.g. "All (*)". With
// `mustExist` false the user may also type the name of a file that does not
// exist, and `defaultSuffix` is added to a name typed without one.
struct OpenFileRequest {
    QString title;
    QString directory;
    QString fileName;
    QString filter;
    QString defaultSuffix;
    bool mustExist = true;
};

// The file dialog seam. Production shows QFileDialog; tests answer it.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The path the user chose, or nothing when the dialog was cancelled. The
    // dialog itself asks before an existing file is replaced, and adds the
    // default suffix to a name typed without one.
    virtual std::optional<QString> saveFileName(QWidget* parent, const SaveFileRequest& request) = 0;
    // The file the user chose to open, or nothing when the dialog was cancelled.
    virtual std::optional<QString> openFileName(QWidget* parent, const OpenFileRequest& request) = 0;
};

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> saveFileName(QWidget* parent, const SaveFileRequest& request) override;
    std::optional<QString> openFileName(QWidget* parent, const OpenFileRequest& request) override;
};

} // namespace qev
