// The legacy DVR viewer on pages that cost the text layout dearly: the time
// from an answer's body to the first painted screen of the viewer's page area
// (the rendition, Qt's reading of it, the first layout at the window's size
// and the paint), and the time of one repaint after it. The "CPU" column is
// the user-interface thread's own time; the parser reads in a process of its
// own, so the "Time" column holds the wait for it too.
#include "platform/ProcessCopies.h"
#include "tools/DvrBrowser.h"
#include "tools/DvrHostilePages.h"
#include "tools/DvrMadePage.h"
#include "tools/DvrPage.h"
#include "views/Twips.h"

#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QPixmap>

#include <string>

namespace {

using qev::test::HostilePage;

// The page area as the viewer lays it out.
QSize pageArea()
{
    return {qev::px(15700) - qev::px(360), qev::px(11000) - qev::px(1200)};
}

void paint(QWidget& view)
{
    const QPixmap shot = view.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
}

void show(qev::DvrBrowser& browser, const HostilePage& page)
{
    const qev::DvrPage shown = qev::test::madePage(page.page, QString::fromLatin1(page.type));
    if (shown.html)
        browser.setHtml(shown.text);
    else
        browser.setPlainText(shown.text);
    paint(browser);
}

void BM_ShowPage(benchmark::State& state, const HostilePage& page)
{
    qev::DvrBrowser browser(qev::systemProcessCopies());
    browser.resize(pageArea());
    for (auto _ : state)
        show(browser, page);
}

void BM_Repaint(benchmark::State& state, const HostilePage& page)
{
    qev::DvrBrowser browser(qev::systemProcessCopies());
    browser.resize(pageArea());
    show(browser, page);
    for (auto _ : state)
        paint(browser);
}

} // namespace

int main(int argc, char** argv)
{
    return qev::bench::runWithApplication(argc, argv, [] {
        static const std::vector<HostilePage> pages = qev::test::hostilePages();
        for (const HostilePage& page : pages) {
            benchmark::RegisterBenchmark(("BM_ShowPage/" + std::string(page.what)).c_str(), BM_ShowPage, page)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_Repaint/" + std::string(page.what)).c_str(), BM_Repaint, page)
                ->Unit(benchmark::kMillisecond);
        }
    });
}
