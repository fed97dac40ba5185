#include "demoserver/DemoEvent.h"

namespace qev::demo {

void scriptDemoJoin(test::Script& script)
{
    script.expectPrefix("RD", 600000)
        .redirect()
        .expectPrefix("QW")
        .send("FULL")
        .expectMatch(QStringLiteral("QEVARINVERSION\\?[0-9A-F]{3}"))
        .send("QEVVEROK")
        .serve();
}

} // namespace qev::demo
