// A DVR device's answer is outside input: whatever its body and its type
// (HTML, text, none, or XHTML read as XML), the browser's decoding and the
// page made from it, as the viewer's page maker makes it, must not crash or
// hang, the parser's process must end whole or past its bounds (a crash or a
// sanitizer's report there, or a tree that does not hold together, is a fault
// the station would pass over), and the markup made holds only the names the
// writer knows, with tables Qt builds no deeper than the bounds.
#include "tools/DvrBrowser.h"
#include "tools/DvrMadePage.h"
#include "tools/DvrPage.h"
#include "tools/DvrParseProcess.h"

#include "TextDocumentFuzzSetUp.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)qev::decodedBody(bytes, "gzip", 64 * 1024);
    (void)qev::decodedBody(bytes, "deflate", 64 * 1024);
    static const QRegularExpression foreign(
        u"<(?!/?(?:html|head|title|body|p|div|h[1-6]|ul|ol|li|pre|b|i|u|br|hr|table|tr|td|th)[ >])"
        u"|<[^>]* (?!(?:colspan|rowspan|align|border)=)[^ >]*="_s);
    for (const char16_t* type :
         {u"text/html", u"text/html; charset=utf-8", u"text/plain", u"", u"application/xhtml+xml"}) {
        const qsizetype faults = qev::dvrParserFaults();
        const qev::DvrPage page = qev::test::madePage(bytes, type);
        if (qev::dvrParserFaults() != faults)
            fail("the parser's process ended by a fault of its own", QString::fromUtf8(bytes));
        if (page.failed)
            fail("the page could not be read", QString());
        if (!page.html)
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
