#pragma once

#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/ShellOpen.h"
#include "shell/Client.h"

namespace qev::test {

// Seams that answer everything and show nothing, for programs that drive a
// client without a user and without looking at what it shows (benchmarks,
// fuzzers): every box says OK, there are no adapters, nothing opens.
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

    Boxes boxes;
    Adapters adapters;
    Opener opener;

    ClientSeams seams() { return ClientSeams{boxes, adapters, opener}; }
};

} // namespace qev::test
