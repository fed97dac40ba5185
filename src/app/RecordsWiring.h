#pragma once

namespace qev {

class FileDialogs;
class Printers;
struct Station;

// Hands the person records' stores the files the server's transfers stored,
// and the Records view's record file path; opens the record editor and the
// record sheet.
void wireRecords(Station& station, Printers& printers, FileDialogs& dialogs);

} // namespace qev
