#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace qev {

// A control's place and size in twips, in its parent's coordinates.
struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const TwipRect&) const = default;
};

// A setting the control does not take: a negative size, or a control the
// window does not have (yet).
class LayoutRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The places of the main window's controls as a layout pass reads and writes
// them, by the controls' names. Reads and writes of a control that is not in
// the model, and negative widths and heights, raise LayoutRefused; the pass
// runs each setting on its own, so a refused one leaves that property as it
// was and the pass goes on.
class LayoutModel {
public:
    void add(const QString& name, const TwipRect& rect) { rects_[name] = rect; }
    bool has(const QString& name) const { return rects_.contains(name); }
    std::optional<TwipRect> rect(const QString& name) const;
    const std::map<QString, TwipRect>& rects() const { return rects_; }

    int left(const QString& name) const { return at(name).left; }
    int top(const QString& name) const { return at(name).top; }
    int width(const QString& name) const { return at(name).width; }
    int height(const QString& name) const { return at(name).height; }

    void setLeft(const QString& name, int value);
    void setTop(const QString& name, int value);
    void setWidth(const QString& name, int value);
    void setHeight(const QString& name, int value);

    // Runs one setting; a refusal is counted and goes no further.
    template <typename Setting>
    void step(Setting&& setting)
    {
        try {
            setting();
        } catch (const LayoutRefused&) {
            ++refused_;
        }
    }

    // The controls whose place changed since the model was made.
    const std::set<QString>& changed() const { return changed_; }
    // How many settings were refused.
    int refused() const { return refused_; }

private:
    const TwipRect& at(const QString& name) const;
    TwipRect& edit(const QString& name);

    std::map<QString, TwipRect> rects_;
    std::set<QString> changed_;
    int refused_ = 0;
};

// What a layout pass depends on besides the controls' own places.
struct LayoutInput {
    // The window's outer width and height, in twips.
    int W = 0;
    int H = 0;
    // The view on screen (CurrentTab) and NOC mode.
    int currentTab = 1;
    bool nocMode = false;
    // The proof-of-life frame has been shown (the recordings list is shorter).
    bool polVisible = false;
    // The deadline countdown is on screen (the progress bar is shorter).
    bool countdownVisible = false;
};

// One layout pass of the main window (FixScreen's settings): the right
// column, the centre panel and its views, the buttons in the strips and the
// top row. Each setting on its own.
void layoutPass(LayoutModel& model, const LayoutInput& in);

// The player strip's two deferred steps, `statusBarTop` being the top of the
// status bar in the window's coordinates: the first, 20 ms after a pass, and
// the last (CleanUpPlayer), 150 ms after the last pass, whose places stay.
void playerStripFirstStep(LayoutModel& model, int W, int statusBarTop);
void playerStripFinalStep(LayoutModel& model, int W, int statusBarTop);

// The tops of the right column, which no pass sets: one arrangement with the
// proof-of-life frame hidden (as at start-up), one with it shown.
void arrangeRightColumn(LayoutModel& model, bool polVisible);

// The places the window's design gives its controls before any pass: what a
// pass reads but never sets (tops, heights, the strips' buttons) comes from
// here.
LayoutModel designLayout();

// The window's outer size in twips from the size Qt gives the window (menu
// bar, centre and status bar): the sizing borders and the caption the
// arithmetic was made for are added.
int outerWidth(int windowWidthPx);
int outerHeight(int windowHeightPx);

} // namespace qev
