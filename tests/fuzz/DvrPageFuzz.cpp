// A DVR device's answer is outside input: whatever its body and its type
// (HTML, text, none, or XML), the browser's decoding and the page made from
// it, as the viewer's page maker makes it, must not crash or hang, the
// parser's process must end whole or past its bounds (a crash or a
// sanitizer's report there, or a tree that does not hold together, is a fault
// the station would pass over), the markup made holds only the names the
// writer knows, with tables Qt builds no deeper than the bounds, and making
// the page and laying it out keeps the thread within the bound the viewer's
// page tests hold it to. Its inputs grow to the size of the pages devices
// send, past the part of a page that is read.
#include "tools/DvrBrowser.h"
#include "tools/DvrMadePage.h"
#include "tools/DvrPage.h"
#include "tools/DvrParseProcess.h"
#include "views/Twips.h"

#include "TextDocumentFuzzSetUp.h"
#include "support/ThreadCpuClock.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

int tableDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) {
        const int below = tableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0);
        deepest = std::max(deepest, below);
    }
    return deepest;
}

void fail(const char* what, const QString& page)
{
    std::fprintf(stderr, "%s:\n%s\n", what, page.toUtf8().constData());
    std::abort();
}

// What making a page and laying it out at the viewer's size may take of the
// thread's own time: the bound the page tests hold this build to.
constexpr qint64 kMaxThreadMs = 1000;

// The page made as the viewer makes it, and laid out; the thread's own time
// for both.
qint64 madeAndLaidOut(QByteArrayView bytes, QStringView type, qev::DvrPage& page, QTextDocument& document)
{
    const qev::test::ThreadCpuClock clock;
    page = qev::test::madePage(bytes, type);
    if (page.html)
        document.setHtml(page.text);
    else
        document.setPlainText(page.text);
    document.setTextWidth(qev::px(15700) - qev::px(360));
    document.documentLayout()->documentSize();
    return clock.elapsed();
}

// Inputs as long as the part of a page that is read, and some past it where
// the page is cut, tried at any length from the start.
const char* const defaultFlags[] = {"-max_len=300000", "-len_control=0", nullptr};

} // namespace

extern "C" const char* const* qevFuzzerDefaultFlags()
{
    return defaultFlags;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)qev::decodedBody(bytes, "gzip", 64 * 1024);
    (void)qev::decodedBody(bytes, "deflate", 64 * 1024);
    static const QRegularExpression foreign(
        u"<(?!/?(?:html|head|title|body|p|div|h[1-6]|ul|ol|li|pre|b|i|u|br|hr|table|tr|td|th)[ >])"
        u"|<[^>]* (?!(?:colspan|rowspan|align|border)=)[^ >]*="_s);
    for (const char16_t* type : {u"text/html", u"text/html; charset=utf-8", u"text/plain", u"", u"application/xhtml+xml",
                                 u"text/xml"}) {
        const qsizetype faults = qev::dvrParserFaults();
        qev::DvrPage page;
        // A moment the machine took the processor away seldom comes back on
        // the next run; work that holds the thread does.
        const bool within = qev::test::withinBoundsOnSomeRun([&] {
            QTextDocument document;
            return madeAndLaidOut(bytes, type, page, document) <= kMaxThreadMs;
        });
        if (!within)
            fail("making and laying out the page held the thread past its bound", QString::fromUtf8(bytes));
        if (qev::dvrParserFaults() != faults)
            fail("the parser's process ended by a fault of its own", QString::fromUtf8(bytes));
        // Only binary data of no type is no page.
        if (page.failed && type[0] != u'\0')
            fail("the page could not be read", QString());
        if (!page.html || page.failed)
            continue;
        if (page.text.contains(foreign))
            fail("markup the writer does not write", page.text);
        QTextDocument document;
        document.setHtml(page.text);
        if (tableDepth(document.rootFrame()) > qev::DvrPageLimits::kMaxTableDepth)
            fail("tables nested past the bound", page.text);
    }
    return 0;
}
