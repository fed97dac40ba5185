#pragma once

#include "ProtocolFixture.h"

#include "protocol/DataLoad.h"

#include <memory>

namespace qev::test {

using namespace Qt::StringLiterals;

// The load's failure paths on its own timer, against a server that answers
// everything but one thing. The load starts where a denial after a completed
// load leaves it (state 11), so each pass is the colours, the sync and the
// check.
class DataLoadTimerFixture : public ProtocolFixture {
protected:
    std::unique_ptr<DataLoad> load;

    void startAtTheCheckLoop(FakeServer& server, int missing)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        ASSERT_TRUE(connectTo());
        client->hooks.discardFirstRequestId();
        client->shell.IsConnected = true;
        logToDesktop();
        for (int index : {0, 1, 2, 3, 4, 5, 6, 9, 11})
            state().LoadParms[size_t(index)] = index != missing;
        client->shell.GlobParmsTimInteger = 11;
        load = std::make_unique<DataLoad>(*client, *protocol);
        load->GetGlobalParmsTIM.setInterval(1000);
        load->start();
    }

    void TearDown() override
    {
        load.reset();
        ProtocolFixture::TearDown();
    }

    static QString request(const char* keyword) { return QString::fromLatin1(keyword) + u"[0-9A-F]{3}"_s; }
};

} // namespace qev::test
