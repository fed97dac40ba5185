#pragma once

#include "platform/NetworkAdapters.h"

#include <vector>

namespace qev::test {

// The adapter list a test wants the client to see. `fails` makes the listing
// itself fail; `lists` counts how often the client asked.
class ScriptedAdapterLister final : public AdapterLister {
public:
    std::vector<AdapterRecord> adapters;
    bool fails = false;
    int lists = 0;

    bool EnumAdapters(std::vector<AdapterRecord>& out) override
    {
        ++lists;
        out.clear();
        if (fails)
            return false;
        out = adapters;
        return true;
    }

    // A record with the name standing in for the description, as on Linux.
    static AdapterRecord adapter(const QString& name, qint32 index, const QString& address,
                                 const QString& description = {})
    {
        return AdapterRecord{name, index, address, description.isEmpty() ? name : description,
                             QStringLiteral("0.0.0.0")};
    }
};

} // namespace qev::test
