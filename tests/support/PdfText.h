#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qev::test {

// The text of one page (counted from 1) of a PDF file, as the system's PDF
// text tool reads it; empty when the page holds none or the file cannot be
// read.
inline QString pdfPageText(const QString& path, int page)
{
    QProcess tool;
    const QString number = QString::number(page);
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number, path,
                                             QStringLiteral("-")});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace qev::test
