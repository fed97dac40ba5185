#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The two rules every writer of received data follows.
namespace qev {

// True when a name that came from the server, a log entry or another station
// (or the case number, which prefixes file names) may be used as a file name
// inside one of the work folders: not empty, no "/" or "\", no ":", no
// control character, and not "." or "..". A name that fails writes, opens and
// requests nothing.
bool IsPlainFileName(QByteArrayView name);
bool IsPlainFileName(QStringView name);

// The name of a file of the event, made from its case number and a suffix
// ("_Records.rmq"): the case number is the event's whatever it holds
// ("2026/0042"), and where it names a file each character a plain name
// forbids becomes "_" ("2026_0042_Records.rmq"). Empty while no case number
// is known.
QString CaseFileName(QStringView caseNumber, QStringView suffix);

// Replaces the file at `path` whole with `bytes`: the data goes to a
// temporary file in the same folder, which then takes the file's place, so a
// shorter file never keeps a stale tail and a failed write never loses the
// old copy. False when anything fails (the old file is then left as it was).
bool ReplaceFileWhole(const QString& path, QByteArrayView bytes);

} // namespace qev
