#include "views/MainLayout.h"

#include "views/Twips.h"

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// The frame around the client area that the window's arithmetic counts in
// its outer size: a 4-pixel sizing border on every side and a 22-pixel
// caption.
constexpr int kBorderTwips = 4 * kTwipsPerPixel;
constexpr int kCaptionTwips = 22 * kTwipsPerPixel;

} // namespace

std::optional<TwipRect> LayoutModel::rect(const QString& name) const
{
    const auto it = rects_.find(name);
    if (it == rects_.end())
        return std::nullopt;
    return it->second;
}

const TwipRect& LayoutModel::at(const QString& name) const
{
    const auto it = rects_.find(name);
    if (it == rects_.end())
        throw LayoutRefused("no control " + name.toStdString());
    return it->second;
}

TwipRect& LayoutModel::edit(const QString& name)
{
    const auto it = rects_.find(name);
    if (it == rects_.end())
        throw LayoutRefused("no control " + name.toStdString());
    return it->second;
}

void LayoutModel::setLeft(const QString& name, int value)
{
    TwipRect& r = edit(name);
    if (r.left != value)
        changed_.insert(name);
    r.left = value;
}

void LayoutModel::setTop(const QString& name, int value)
{
    TwipRect& r = edit(name);
    if (r.top != value)
        changed_.insert(name);
    r.top = value;
}

void LayoutModel::setWidth(const QString& name, int value)
{
    TwipRect& r = edit(name);
    if (value < 0)
        throw LayoutRefused("negative width for " + name.toStdString());
    if (r.width != value)
        changed_.insert(name);
    r.width = value;
}

void LayoutModel::setHeight(const QString& name, int value)
{
    TwipRect& r = edit(name);
    if (value < 0)
        throw LayoutRefused("negative height for " + name.toStdString());
    if (r.height != value)
        changed_.insert(name);
    r.height = value;
}

void layoutPass(LayoutModel& m, const LayoutInput& in)
{
    const int W = in.W;
    const int H = in.H;
    const auto step = [&m](auto&& setting) { m.step(setting); };

    // 1. Right column, across.
    step([&] { m.setLeft(u"Frame5"_s, W - 2655); });
    step([&] { m.setLeft(u"LV"_s, W - 2750); });
    step([&] { m.setLeft(u"Label1"_s, W - 2655); });
    step([&] { m.setLeft(u"Frame4"_s, m.left(u"Frame5"_s)); });
    step([&] { m.setLeft(u"Text_Button"_s, m.left(u"Frame5"_s) + 120); });
    step([&] { m.setLeft(u"IntULbtn"_s, m.left(u"Frame5"_s) + 120); });

    // 2. The recordings list ends at H - 2670 in both arrangements of the column.
    step([&] { m.setHeight(u"LV"_s, in.polVisible ? H - 6990 : H - 6270); });
    step([&] { m.setLeft(u"Frame8"_s, m.left(u"LV"_s) + 135); });
    step([&] { m.setTop(u"Frame8"_s, m.top(u"LV"_s) + 480); });

    // 3. The centre panel and the views in it.
    step([&] { m.setWidth(u"Frame6"_s, W - 2900); });
    step([&] { m.setLeft(u"Frame6"_s, 120); });
    step([&] { m.setHeight(u"Frame6"_s, H - 3060); });
    step([&] { m.setTop(u"Frame6"_s, 400); });
    const auto F = [&m] { return m.width(u"Frame6"_s); };
    const auto G = [&m] { return m.height(u"Frame6"_s); };

    for (const QString& name : {u"RTB1"_s, u"RTB2"_s}) {
        step([&] { m.setLeft(name, 120); });
        step([&] { m.setWidth(name, F() - 225); });
        step([&] { m.setHeight(name, G() - 1600); });
    }
    step([&] { m.setLeft(u"RTBC1"_s, 240); });
    step([&] { m.setTop(u"RTBC1"_s, m.top(u"RTB1"_s)); });
    step([&] { m.setWidth(u"RTBC1"_s, F() - 465); });
    step([&] { m.setHeight(u"RTBC1"_s, G() - 2600); });
    // The NOC log first takes the Main Log's size, then the room right of the
    // sticky note list, which fills the left 4000 of the panel.
    step([&] { m.setWidth(u"RTBNOC"_s, F() - 225); });
    step([&] { m.setHeight(u"RTBNOC"_s, G() - 1600); });
    step([&] { m.setLeft(u"RTBNOC"_s, 4240); });
    step([&] { m.setWidth(u"RTBNOC"_s, m.width(u"RTBC1"_s) - 4000); });
    step([&] { m.setHeight(u"RTBNOC"_s, m.height(u"RTBC1"_s)); });
    step([&] { m.setLeft(u"RTBC2"_s, in.nocMode ? 4240 : 240); });
    step([&] { m.setTop(u"RTBC2"_s, m.height(u"RTBC1"_s) + 275); });
    step([&] { m.setWidth(u"RTBC2"_s, in.nocMode ? m.width(u"RTBC1"_s) - 4000 : F() - 465); });
    step([&] { m.setHeight(u"RTBC2"_s, 1100); });
    step([&] { m.setTop(u"Frame2"_s, m.top(u"RTBC2"_s) + 1100); });
    step([&] { m.setWidth(u"Frame2"_s, F() - 465); });
    step([&] { m.setLeft(u"LV1"_s, 120); });
    step([&] { m.setTop(u"LV1"_s, 160); });
    step([&] { m.setWidth(u"LV1"_s, m.width(u"RTB1"_s)); });
    step([&] { m.setHeight(u"LV1"_s, G() - 1500); });
    step([&] { m.setLeft(u"Frame7"_s, 120); });
    step([&] { m.setTop(u"Frame7"_s, G() - 1350); });
    step([&] { m.setWidth(u"Frame7"_s, m.width(u"LV1"_s)); });
    step([&] { m.setLeft(u"Frame1"_s, 120); });
    step([&] { m.setTop(u"Frame1"_s, m.top(u"Frame7"_s)); });
    step([&] { m.setWidth(u"Frame1"_s, m.width(u"RTB1"_s)); });
    step([&] { m.setLeft(u"SV1"_s, 200); });
    step([&] { m.setTop(u"SV1"_s, m.top(u"RTB1"_s)); });
    step([&] { m.setWidth(u"SV1"_s, 3900); });
    step([&] { m.setHeight(u"SV1"_s, m.height(u"RTBNOC"_s)); });
    step([&] { m.setLeft(u"Command22"_s, 240); });
    step([&] { m.setTop(u"Command22"_s, m.top(u"RTBC2"_s) + 100); });
    step([&] { m.setLeft(u"InText"_s, m.width(u"Command22"_s) + 320); });
    step([&] { m.setTop(u"InText"_s, m.top(u"RTBC2"_s) + 325); });
    step([&] { m.setWidth(u"InText"_s, 2700); });
    step([&] { m.setLeft(u"PB2"_s, 240); });
    step([&] { m.setTop(u"PB2"_s, m.top(u"Command22"_s) + 800); });
    step([&] { m.setWidth(u"PB2"_s, 3900); });
    step([&] { m.setHeight(u"PB2"_s, 200); });

    // 4. The buttons inside the strips. "Send Message" is centred in the room
    // left of the reload button where that button stands after this pass: were
    // it centred on the reload button's old place, a single resize (a
    // maximised window restored) would leave the two over each other.
    step([&] { m.setLeft(u"Command18"_s, m.width(u"Frame7"_s) / 2 - 1138); });
    step([&] { m.setLeft(u"Command9"_s, m.width(u"Frame2"_s) - 2415); });
    step([&] {
        int from = 0;
        if (in.currentTab == 4)
            from = m.left(u"SitBrd_Button"_s) + m.width(u"SitBrd_Button"_s);
        else if (in.currentTab == 3)
            from = m.left(u"VoiceChatREQ_Button"_s) + m.width(u"VoiceChatREQ_Button"_s);
        else
            from = m.left(u"RTBNOC"_s);
        const int middle = (from + m.left(u"Command9"_s)) / 2;
        m.setLeft(u"Command10"_s, middle - m.width(u"Command10"_s) / 2);
    });
    step([&] { m.setLeft(u"Command1"_s, m.width(u"Frame1"_s) - 1575); });
    step([&] { m.setLeft(u"Command3"_s, m.width(u"Frame1"_s) - 1575); });
    step([&] { m.setLeft(u"Command20"_s, m.width(u"Frame7"_s) - 1575); });
    step([&] { m.setLeft(u"Command2"_s, m.width(u"Frame1"_s) / 2 - 1138); });
    step([&] { m.setLeft(u"Label6"_s, m.left(u"Command17"_s) + 1440); });
    step([&] { m.setTop(u"Label6"_s, m.top(u"Command17"_s)); });
    step([&] { m.setWidth(u"Label6"_s, m.left(u"Command18"_s) - 105 - m.left(u"Label6"_s)); });

    // 5. The top row: the countdown takes the progress bar's right end.
    step([&] { m.setWidth(u"PB1"_s, in.countdownVisible ? F() - 9140 : F() - 7680); });
    step([&] { m.setTop(u"CDown"_s, 60); });
    step([&] { m.setLeft(u"CDown"_s, F() - 1335); });

    // 6. The right column, down: the two buttons under the search frame.
    step([&] { m.setTop(u"Text_Button"_s, m.top(u"Frame5"_s) + 2040); });
    step([&] { m.setTop(u"IntULbtn"_s, m.top(u"Frame5"_s) + 2640); });
}

void playerStripFirstStep(LayoutModel& m, int W, int statusBarTop)
{
    m.step([&] { m.setWidth(u"Frame3"_s, W - 380); });
    m.step([&] { m.setTop(u"Frame3"_s, statusBarTop - 1280); });
}

void playerStripFinalStep(LayoutModel& m, int W, int statusBarTop)
{
    m.step([&] { m.setWidth(u"Frame3"_s, W - 420); });
    m.step([&] { m.setTop(u"Frame3"_s, statusBarTop - 1200); });
    m.step([&] { m.setLeft(u"Check4"_s, m.width(u"Frame3"_s) - 2200); });
    m.step([&] { m.setLeft(u"Command19"_s, m.left(u"Check4"_s) + 240); });
    m.step([&] { m.setWidth(u"PlayGRFX"_s, m.width(u"Frame3"_s) - 2400); });
    m.step([&] { m.setWidth(u"NPLabel"_s, m.width(u"PlayGRFX"_s) - 8640); });
}

void arrangeRightColumn(LayoutModel& m, bool polVisible)
{
    if (polVisible) {
        m.step([&] { m.setTop(u"Frame4"_s, 240); });
        m.step([&] { m.setWidth(u"Frame4"_s, m.width(u"Frame5"_s)); });
    }
    m.step([&] { m.setTop(u"Frame5"_s, polVisible ? 840 : 240); });
    m.step([&] { m.setTop(u"Label1"_s, polVisible ? 3840 : 3220); });
    m.step([&] { m.setTop(u"LV"_s, polVisible ? 4320 : 3600); });
}

LayoutModel designLayout()
{
    LayoutModel m;
    const auto add = [&m](const QString& name, int left, int top, int width, int height) {
        m.add(name, {left, top, width, height});
    };
    // The top row.
    add(u"PB1"_s, 7800, 120, 3000, 255);

    // The right column; its lefts follow the window's width.
    add(u"Frame5"_s, 0, 240, 2415, 1995);
    add(u"Frame4"_s, 0, 240, 2415, 600);
    add(u"Text_Button"_s, 0, 2280, 2175, 330);
    add(u"IntULbtn"_s, 0, 2880, 2175, 315);
    add(u"Label1"_s, 0, 3220, 2415, 300);
    // The list's right edge stands with the search frame's, as far in from
    // the window's edge as the centre panel stands from the left one.
    add(u"LV"_s, 0, 3600, 2510, 1230);
    add(u"Frame8"_s, 0, 4080, 2295, 975);

    // The centre panel, its views and strips.
    add(u"Frame6"_s, 120, 400, 9100, 4440);
    add(u"RTB1"_s, 120, 240, 8875, 2840);
    add(u"RTB2"_s, 120, 240, 8875, 2840);
    add(u"RTBC1"_s, 240, 240, 8635, 1840);
    add(u"RTBNOC"_s, 4240, 240, 4635, 1840);
    add(u"RTBC2"_s, 240, 2115, 8635, 1100);
    add(u"Frame2"_s, 240, 3215, 8635, 1095);
    add(u"LV1"_s, 120, 160, 8875, 2940);
    add(u"Frame7"_s, 120, 3090, 8875, 1215);
    add(u"Frame1"_s, 120, 3090, 8875, 1215);
    add(u"SV1"_s, 200, 240, 3900, 1840);
    add(u"Command22"_s, 240, 2215, 1095, 735);
    add(u"InText"_s, 1415, 2440, 2700, 340);
    add(u"PB2"_s, 240, 3015, 3900, 200);

    // The log buttons.
    add(u"Check3"_s, 120, 150, 2535, 300);
    add(u"SearchResultText"_s, 120, 480, 2535, 300);
    add(u"Label9"_s, 120, 810, 2535, 300);
    add(u"Command2"_s, 3300, 240, 2275, 735);
    add(u"Command1"_s, 7300, 240, 1455, 735);
    add(u"Command3"_s, 7300, 240, 1455, 735);
    // The record buttons.
    add(u"Command16"_s, 120, 240, 1335, 735);
    add(u"Command17"_s, 1560, 240, 1335, 735);
    add(u"Command18"_s, 3300, 240, 2275, 735);
    add(u"Command20"_s, 7300, 240, 1455, 735);
    add(u"Label6"_s, 3000, 240, 195, 735);
    // The message buttons.
    add(u"Check1"_s, 120, 150, 2100, 300);
    add(u"Check2"_s, 120, 540, 2100, 300);
    add(u"VoiceChatREQ_Button"_s, 2280, 180, 1440, 735);
    add(u"SitBrd_Button"_s, 3780, 180, 1260, 735);
    add(u"Command10"_s, 5085, 180, 1095, 735);
    add(u"Command9"_s, 6220, 180, 2295, 735);
    add(u"Command15"_s, 120, 840, 375, 255);

    // The player strip: the waveform across the top, the player's row below
    // it, the live stream box and "Catch Up" at the right end. The strip is
    // 1140 high, so the waveform gives up the 90 its row needs.
    add(u"Frame3"_s, 150, 4560, 11580, 1140);
    add(u"PlayGRFX"_s, 0, 0, 8850, 765);
    add(u"PlayButton"_s, 20, 810, 465, 315);
    add(u"PauseButton"_s, 500, 810, 465, 315);
    add(u"StopButton"_s, 980, 810, 465, 315);
    add(u"lblTime"_s, 1560, 810, 1245, 315);
    add(u"VolLable"_s, 2880, 850, 315, 255);
    add(u"Vol"_s, 3240, 810, 1050, 300);
    add(u"NPLabel"_s, 4320, 780, 4695, 345);
    add(u"Check4"_s, 9380, 180, 2100, 300);
    add(u"Command19"_s, 9620, 600, 1695, 375);
    return m;
}

int outerWidth(int windowWidthPx)
{
    return twips(windowWidthPx) + 2 * kBorderTwips;
}

int outerHeight(int windowHeightPx)
{
    return twips(windowHeightPx) + kCaptionTwips + 2 * kBorderTwips;
}

} // namespace qev
