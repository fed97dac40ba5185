#pragma once

#include "app/Station.h"
#include "platform/Printers.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShellOpener.h"
#include "support/RecordingSoundPlayer.h"
#include "support/ScriptedAdapterLister.h"
#include "support/ScriptedFileDialogs.h"

#include <QDir>

#include <memory>

namespace qev::test {

// The recorders a test puts where main() puts the outside world: boxes,
// adapters, the desktop's opener, sounds, printers (to a PDF in the temporary
// folder) and file dialogs.
struct StationRecorders {
    RecordingMessageBoxes boxes;
    ScriptedAdapterLister adapters;
    RecordingShellOpener shellOpener;
    RecordingSoundPlayer sounds;
    PdfPrinters printers{QDir::temp().filePath(QStringLiteral("station-print.pdf"))};
    ScriptedFileDialogs fileDialogs;

    StationSeams seams() { return StationSeams{boxes, adapters, shellOpener, printers, fileDialogs, &sounds}; }
};

// The station exactly as main() builds it, on the recorders. Tests of
// behaviour that crosses folders use this; they change the recorders' answers,
// never the station's wiring.
struct RecordingStation {
    StationRecorders outside;
    std::unique_ptr<Station> station = std::make_unique<Station>(outside.seams());

    Station* operator->() { return station.get(); }
    Station& operator*() { return *station; }
};

} // namespace qev::test
