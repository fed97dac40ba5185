#pragma once

#include "app/StationSeams.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/Printers.h"
#include "platform/ShellOpen.h"
#include "shell/Client.h"

#include <QDir>

namespace qev::test {

// Seams that answer everything and show nothing, for programs that drive a
// client without a user and without looking at what it shows (benchmarks,
// fuzzers): every box says OK, there are no adapters, nothing opens, every
// print and file dialog is cancelled.
struct SilentSeams {
    struct Boxes final : MessageBoxes {
        using MessageBoxes::show;
        BoxAnswer show(const BoxRequest&) override { return BoxAnswer::Ok; }
        void beep() override {}
    };
    struct Adapters final : AdapterLister {
        bool EnumAdapters(std::vector<AdapterRecord>&) override { return false; }
    };
    struct Opener final : ShellOpener {
        int open(const QString&) override { return 0; }
    };

    struct Dialogs final : FileDialogs {
        std::optional<QString> saveFileName(QWidget*, const SaveFileRequest&) override { return std::nullopt; }
        std::optional<QString> openFileName(QWidget*, const OpenFileRequest&) override { return std::nullopt; }
    };

    Boxes boxes;
    Adapters adapters;
    Opener opener;
    PdfPrinters printers{QDir::temp().filePath(QStringLiteral("silent-print.pdf"))};
    Dialogs dialogs;

    SilentSeams() { printers.accept = false; }

    ClientSeams seams() { return ClientSeams{boxes, adapters, opener}; }
    StationSeams stationSeams() { return StationSeams{boxes, adapters, opener, printers, dialogs}; }
};

} // namespace qev::test
