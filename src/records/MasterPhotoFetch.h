#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace qev {

class ServerProtocol;
class VbTimer;
struct BulkContentsFlags;
struct ShellState;

// How "REQMPF" writes the length of the photo name's stem: the record editor
// writes the plain number, the master record display at least two digits.
enum class StemLength { Plain, TwoDigits };

// The request for master photo `photoFile` (master column 26): "REQMPF", the
// length of the name without its ".jpg", that stem, then a request id. Empty
// when the name is too short to have a stem.
QByteArray MasterPhotoRequest(const QByteArray& photoFile, StemLength form);

// Asks the server for the photo of master row `row` and waits, letting other
// events run, until the dispatcher has stored it, its transfer was lost,
// `safety` has stopped, or `abandoned()` says the asking window is going away.
// Gives the path of the stored photo in the master record folder, empty when
// none came. The received photo is stored under a name of this event and
// row, also when it comes after the wait: a late answer never takes the name
// of a later request. When `abandoned()` holds at the end, nothing of the
// caller (not even `safety`) is touched again.
QString FetchMasterPhoto(const QByteArray& photoFile, int row, StemLength form, ServerProtocol& protocol,
                         BulkContentsFlags& flags, const ShellState& shell, VbTimer& safety,
                         const std::function<bool()>& abandoned);

} // namespace qev
