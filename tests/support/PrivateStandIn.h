#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace qev::test {

// A copy of a stand-in program under a name that only this test run uses,
// found first on the run's PATH. The station finds and ends outside programs
// by name across the whole machine, for its user; runs of one test side by
// side (a parallel suite, or two worktrees' suites) would otherwise end each
// other's stand-in half way through a start or a call.
class PrivateStandIn {
public:
    // `built` is the stand-in as the build made it.
    explicit PrivateStandIn(const QString& built)
        : name_(QFileInfo(built).fileName() + u'_' + QString::number(QCoreApplication::applicationPid()))
    {
        // The copy keeps the file's permissions, so it can be run.
        if (!folder_.isValid() || !QFile::copy(built, folder_.filePath(name_)))
            return;
        qputenv("PATH", QFile::encodeName(folder_.path()) + ':' + qgetenv("PATH"));
        ready_ = true;
    }

    bool ready() const { return ready_; }
    // The program name the station is given for it.
    const QString& name() const { return name_; }

private:
    QTemporaryDir folder_;
    QString name_;
    bool ready_ = false;
};

} // namespace qev::test
