#pragma once

#include "team/AttachmentFeature.h"

namespace qev {

struct Station;

// The attachment feature's seams to the station: the stored list and file
// transfers, the server's live notices, and the menu item.
AttachmentSeams attachmentSeams(Station& station);
void wireAttachments(Station& station);

} // namespace qev
