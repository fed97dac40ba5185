/*
 * Carries out the file side of sticky export and import. Export turns the preset notes into bytes
 * and replaces the file at FilePath whole. Import reads a collection file into the work notes and
 * keeps a failure's number and text for the caller's message. GetDefPath and dialogFolder together
 * pick the folder the next file dialog opens in.
 */
#include "tools/StickyHandler.h"

#include "shell/ReceivedFiles.h"
#include "tools/StickyVsnFile.h"

using namespace Qt::StringLiterals;

namespace qev {

StickyHandler::StickyHandler(const StickySlots& presetNotes, StickySlots& workNotes, QString programFolder)
    : presetNotes_(presetNotes)
    , workNotes_(workNotes)
    , programFolder_(std::move(programFolder))
{
}

bool StickyHandler::ExportStickys()
{
    // A missing byte result or an empty FilePath fails the export before any file is touched.
    const std::optional<QByteArray> bytes = stickyCollectionBytes(presetNotes_);
    return bytes && !FilePath.isEmpty() && ReplaceFileWhole(FilePath, *bytes);
}

bool StickyHandler::ImportStickies(const QString& path)
{
    const StickyCollectionRead read = readStickyCollectionFile(path);
    switch (read.outcome) {
    case StickyCollectionRead::Outcome::Read:
        workNotes_ = read.notes;
        return true;
    // This outcome leaves nErrNumb and nErrString as they were.
    case StickyCollectionRead::Outcome::NotAFile:
        return false;
    case StickyCollectionRead::Outcome::Failed:
        nErrNumb = QString::number(read.errorNumber);
        nErrString = read.errorText;
        return false;
    }
    return false;
}

// For "dir/" the search starts at 'r', finds no separator and returns empty. For "a\b.vsn" it
// stops at the backslash and returns "a".
QString StickyHandler::GetDefPath(const QString& path) const
{
    // The search starts one before the last character: a separator at the
    // very end does not count.
    for (qsizetype at = path.size() - 2; at >= 0; --at) {
        if (path[at] == u'/' || path[at] == u'\\')
            return path.left(at);
    }
    return QString();
}

QString StickyHandler::dialogFolder() const
{
    return DEFPath.isEmpty() ? programFolder_ : DEFPath;
}

int StickyHandler::TotalNotes() const
{
    return countNotes(presetNotes_);
}

} // namespace qev
