#include "tools/DvrPage.h"

#include "tools/DvrLayoutBudget.h"
#include "tools/DvrPageSource.h"
#include "tools/DvrPageWriter.h"
#include "tools/DvrParseProcess.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

using L = DvrPageLimits;
using dvr::LayoutBudget;
using dvr::ParseProcess;
using dvr::Source;
using dvr::sourceOf;
using dvr::writtenPage;

// The length of the longest start of `utf8` no longer than `length` that
// ends between two characters.
qsizetype characterBoundary(const QByteArray& utf8, qsizetype length)
{
    while (length > 0 && length < utf8.size() && (uchar(utf8[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// After a reading that did not fit, the shorter start of the page read next;
// nothing when too little is left to be worth it.
std::optional<qsizetype> shorterStart(const QByteArray& utf8, qsizetype length)
{
    if (length < 64)
        return std::nullopt;
    return characterBoundary(utf8, length / 8);
}

DvrPage nothingShown()
{
    return {u"<html><body></body></html>"_s, true, true};
}

} // namespace

DvrPage boundedHtmlPage(QStringView html)
{
    const QByteArray utf8 = html.toUtf8();
    for (std::optional<qsizetype> length = utf8.size(); length; length = shorterStart(utf8, *length)) {
        ParseProcess parse(utf8, *length);
        if (!parse.started() || !parse.waitFor(L::kParseWallMs))
            continue;
        if (const GumboOutput* tree = parse.output())
            return writtenPage(*tree, *length < utf8.size());
    }
    return nothingShown();
}

DvrPage boundedPlainPage(QStringView text)
{
    LayoutBudget budget;
    DvrPage page;
    const QStringView shown = text.first(std::min(text.size(), L::kMaxPlainChars));
    page.cut = !budget.text(shown, page.text, 1, LayoutBudget::Mode::Plain) || shown.size() < text.size();
    return page;
}

DvrPage boundedPage(QByteArrayView body, QStringView contentType)
{
    const Source source = sourceOf(body, contentType);
    DvrPage page = source.html ? boundedHtmlPage(source.text) : boundedPlainPage(source.text);
    page.html = source.html;
    page.cut = page.cut || source.cut;
    return page;
}

// ---------------------------------------------------------------------------
// Making pages while the event loop turns.

struct DvrPageMaker::Reading {
    QByteArray utf8;
    qsizetype length = 0;
    bool cut = false;
    std::unique_ptr<ParseProcess> process;
    QPointer<QSocketNotifier> ended;
};

DvrPageMaker::DvrPageMaker(QObject* parent)
    : QObject(parent)
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { attemptEnded(true); });
}

DvrPageMaker::~DvrPageMaker()
{
    stop();
}

bool DvrPageMaker::busy() const
{
    return reading_ != nullptr;
}

void DvrPageMaker::stop()
{
    ++generation_;
    limit_.stop();
    if (reading_ && reading_->ended) {
        reading_->ended->setEnabled(false);
        reading_->ended->deleteLater();
    }
    reading_.reset();
}

void DvrPageMaker::make(QByteArrayView body, QStringView contentType)
{
    stop();
    const Source source = sourceOf(body, contentType);
    reading_ = std::make_unique<Reading>();
    if (!source.html) {
        // Plain text needs no parser; it is reported from the event loop all
        // the same.
        DvrPage page = boundedPlainPage(source.text);
        page.cut = page.cut || source.cut;
        QMetaObject::invokeMethod(
            this, [this, page, generation = generation_] {
                if (generation == generation_)
                    finish(page);
            },
            Qt::QueuedConnection);
        return;
    }
    reading_->utf8 = source.text.toUtf8();
    reading_->length = reading_->utf8.size();
    reading_->cut = source.cut;
    attempt();
}

void DvrPageMaker::attempt()
{
    Reading& reading = *reading_;
    reading.process = std::make_unique<ParseProcess>(reading.utf8, reading.length);
    if (!reading.process->started()) {
        attemptEnded(false);
        return;
    }
    reading.ended = new QSocketNotifier(reading.process->fd(), QSocketNotifier::Read, this);
    connect(reading.ended, &QSocketNotifier::activated, this, [this] { attemptEnded(false); });
    limit_.start(L::kParseWallMs);
}

void DvrPageMaker::attemptEnded(bool timedOut)
{
    limit_.stop();
    Reading& reading = *reading_;
    if (reading.ended) {
        reading.ended->setEnabled(false);
        reading.ended->deleteLater();
    }
    if (!timedOut && reading.process->started()) {
        if (const GumboOutput* tree = reading.process->output()) {
            DvrPage page = writtenPage(*tree, reading.length < reading.utf8.size());
            page.html = true;
            page.cut = page.cut || reading.cut;
            finish(page);
            return;
        }
    }
    // Ended past its bounds (the process is ended with its reading): a
    // shorter start is read next.
    reading.process.reset();
    const std::optional<qsizetype> shorter = shorterStart(reading.utf8, reading.length);
    if (!shorter) {
        finish(nothingShown());
        return;
    }
    reading.length = *shorter;
    attempt();
}

void DvrPageMaker::finish(const DvrPage& page)
{
    stop();
    Q_EMIT made(page);
}

} // namespace qev
