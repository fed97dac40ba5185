#pragma once

namespace qev {

class FileDialogs;
struct Station;

// Hands the person records' stores the files the server's transfers stored,
// and the Records view's record file path; opens the record editor.
void wireRecords(Station& station, FileDialogs& dialogs);

} // namespace qev
