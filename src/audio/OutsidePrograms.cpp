/*
 * Locates outside programs and gives the client's folder, both worked out from the directory of
 * the running executable.
 */
#include "audio/OutsidePrograms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace qev {

QString findOutsideProgram(const QString& name)
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + u'/' + name);
    // Only an executable regular file counts. Otherwise PATH is searched, and that search gives
    // empty when the program isn't there.
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

QString clientFolder()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

} // namespace qev
