#pragma once

namespace qev {

struct Station;

// Hands the person records' stores the files the server's transfers stored,
// and the Records view's record file path.
void wireRecords(Station& station);

} // namespace qev
