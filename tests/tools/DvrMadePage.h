#pragma once

// A DVR page made as the viewer makes it, by the page maker on the event
// loop, and waited for: for the page tests, the fuzz target and the
// benchmark, which look at one page at a time.
#include "platform/ProcessCopies.h"
#include "tools/DvrPage.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QStringView>

#include <optional>

namespace qev::test {

inline DvrPage madePage(QByteArrayView body, QStringView contentType)
{
    DvrPageMaker maker(systemProcessCopies());
    std::optional<DvrPage> page;
    QObject::connect(&maker, &DvrPageMaker::made, [&page](const DvrPage& made) { page = made; });
    maker.make(body, contentType);
    // The maker's timer bounds every wait for the parser.
    while (!page)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *page;
}

} // namespace qev::test
