#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace qev {

// Opens a document, folder or URL with the program the desktop associates with
// it. The result keeps the old shell codes, which callers turn into their
// messages: a value above 32 is success; otherwise one of these.
namespace shellopen {
constexpr int kSuccess = 42;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;
} // namespace shellopen

class ShellOpener {
public:
    virtual ~ShellOpener();
    virtual int open(const QString& target) = 0;
};

// Hands the target to xdg-open, started detached and without a shell. The
// result comes from checks made before the start, since xdg-open reports
// nothing back: a missing file (2), a missing folder on its path (3), an
// unreadable file (5), no xdg-open or a failed start (31). A target of the form
// "scheme://..." goes as it is, without file checks (a file:// URL is checked
// as the file it names). A file target goes as its absolute path, so a name that
// begins with "-" never reads as an option.
class XdgShellOpener final : public ShellOpener {
public:
    // Starts a program detached; true when it started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    XdgShellOpener();
    explicit XdgShellOpener(Launcher launcher);

    int open(const QString& target) override;

private:
    Launcher launch_;
};

} // namespace qev
