#include "tools/DvrPage.h"

#include "tools/DvrLayoutBudget.h"
#include "tools/DvrPageSource.h"
#include "tools/DvrPageWriter.h"
#include "tools/DvrParseProcess.h"

#include "platform/ProcessCopies.h"

#include <QElapsedTimer>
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

// A page that could not be read: the system refused the parser its process
// or its memory, no start of the page fitted its bounds, or the body is no
// page but binary data.
DvrPage notRead()
{
    DvrPage page{u"<html><body></body></html>"_s, true, true};
    page.failed = true;
    return page;
}

DvrPage plainPage(QStringView text)
{
    LayoutBudget budget;
    DvrPage page;
    const QStringView shown = text.first(std::min(text.size(), L::kMaxPlainChars));
    page.cut = !budget.text(shown, page.text, 1, LayoutBudget::Mode::Plain) || shown.size() < text.size();
    return page;
}

} // namespace

// ---------------------------------------------------------------------------
// Making pages while the event loop turns.

struct DvrPageMaker::Reading {
    QByteArray utf8;
    qsizetype length = 0;
    bool cut = false;
    // Read as XML first; an XML document that is no XHTML page shows as
    // `text`.
    bool xml = false;
    QString text;
    std::unique_ptr<ParseProcess> process;
    QPointer<QSocketNotifier> ended;
    // Since the process was started, by the clock.
    QElapsedTimer started;
};

// A process ended and not yet gone; the notifier goes before the process.
struct DvrPageMaker::Ending {
    std::unique_ptr<ParseProcess> process;
    std::unique_ptr<QSocketNotifier> gone;
};

DvrPageMaker::DvrPageMaker(ProcessCopies& copies, QObject* parent)
    : QObject(parent)
    , copies_(copies)
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { timeRanOut(); });
}

DvrPageMaker::~DvrPageMaker()
{
    stop();
    // Each is ended already; its end is taken here, before the maker goes.
    ending_.clear();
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
    if (reading_ && reading_->process)
        letGo(std::move(reading_->process));
    reading_.reset();
}

void DvrPageMaker::letGo(std::unique_ptr<ParseProcess> process)
{
    process->kill();
    if (process->reaped())
        return;
    auto ending = std::make_unique<Ending>();
    ending->gone = std::make_unique<QSocketNotifier>(process->fd(), QSocketNotifier::Read);
    ending->process = std::move(process);
    Ending* kept = ending.get();
    connect(kept->gone.get(), &QSocketNotifier::activated, this, [this, kept] {
        if (!kept->process->reaped())
            return;
        const auto at = std::find_if(ending_.begin(), ending_.end(), [kept](const auto& e) { return e.get() == kept; });
        // The notifier is in its own signal: it goes from the event loop.
        kept->gone->setEnabled(false);
        kept->gone.release()->deleteLater();
        ending_.erase(at);
    });
    ending_.push_back(std::move(ending));
}

void DvrPageMaker::report(const DvrPage& page)
{
    QMetaObject::invokeMethod(
        this, [this, page, generation = generation_] {
            if (generation == generation_)
                finish(page);
        },
        Qt::QueuedConnection);
}

void DvrPageMaker::make(QByteArrayView body, QStringView contentType)
{
    stop();
    const Source source = sourceOf(body, contentType);
    reading_ = std::make_unique<Reading>();
    if (source.binary) {
        // Browsers keep binary data as a file, where this viewer has no
        // page to show.
        report(notRead());
        return;
    }
    if (!source.html) {
        // Plain text needs no parser; it is reported from the event loop all
        // the same.
        DvrPage page = plainPage(source.text);
        page.cut = page.cut || source.cut;
        report(page);
        return;
    }
    reading_->utf8 = source.text.toUtf8();
    reading_->length = reading_->utf8.size();
    reading_->cut = source.cut;
    reading_->xml = source.xml;
    if (source.xml)
        reading_->text = source.text;
    attempt();
}

void DvrPageMaker::attempt()
{
    Reading& reading = *reading_;
    // A start of an XML document that reads well up to its end is that
    // document cut by this program's bounds, not one that is not well-formed.
    const dvr::ParseRequest request{reading.xml, !reading.cut && reading.length == reading.utf8.size()};
    reading.process = std::make_unique<ParseProcess>(copies_, reading.utf8, reading.length, request);
    if (!reading.process->started()) {
        // The system refused the parser its process or its memory: the page
        // cannot be read, and a shorter start would fare no better.
        reading.process.reset();
        report(notRead());
        return;
    }
    reading.ended = new QSocketNotifier(reading.process->fd(), QSocketNotifier::Read, this);
    connect(reading.ended, &QSocketNotifier::activated, this, [this] { attemptEnded(false); });
    reading.started.start();
    limit_.start(L::kParseWallMs);
}

void DvrPageMaker::timeRanOut()
{
    // The processor's own limit ends a parse that works too long; one that
    // has had too little of the processor to get there is waited for, while
    // one that sleeps (it cannot wait on anything but a lock it was copied
    // with) is ended now.
    Reading& reading = *reading_;
    const qint64 left = L::kParseStarvedWallMs - reading.started.elapsed();
    if (left > 0 && reading.process->running()) {
        limit_.start(int(std::min<qint64>(left, L::kParseWallMs)));
        return;
    }
    attemptEnded(true);
}

void DvrPageMaker::attemptEnded(bool timedOut)
{
    limit_.stop();
    Reading& reading = *reading_;
    if (reading.ended) {
        reading.ended->setEnabled(false);
        reading.ended->deleteLater();
    }
    if (!timedOut) {
        const std::optional<dvr::ParseOutput> made = reading.process->output();
        const bool shortened = reading.length < reading.utf8.size() || (made && made->cut);
        if (made && made->document) {
            // An XML document of its own vocabulary shows as its source; one
            // read only in part (even before its root) is marked as cut.
            DvrPage page = plainPage(reading.text);
            page.cut = page.cut || shortened || reading.cut;
            finish(page);
            return;
        }
        if (made) {
            DvrPage page = writtenPage(*made->tree, shortened);
            page.html = true;
            page.cut = page.cut || reading.cut;
            finish(page);
            return;
        }
    }
    // Ended past its bounds, or past the time it may take (then it is ended
    // here): a shorter start is read next.
    letGo(std::move(reading.process));
    const std::optional<qsizetype> shorter = shorterStart(reading.utf8, reading.length);
    if (!shorter) {
        // Not even the page's first bytes could be read: no page came.
        finish(notRead());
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
