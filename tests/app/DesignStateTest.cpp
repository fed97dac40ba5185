// What a user finds once the client has started and before it connects:
// the design state of every control the window tables give, read from the
// station main() builds, never set by the test first.
#include "app/StartedStation.h"

#include "shell/MainWindow.h"
#include "views/ButtonCheckBox.h"
#include "views/Twips.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

struct ControlState {
    const char* name;
    std::optional<QString> caption = std::nullopt;
    std::optional<bool> enabled = std::nullopt;
    std::optional<bool> shown = std::nullopt;
    std::optional<bool> checked = std::nullopt;
};

class DesignState : public test::StartedStation {};

TEST_F(DesignState, EveryControlStartsAsTheWindowTablesGiveIt)
{
    ASSERT_TRUE(start(*station));
    constexpr bool on = true;
    constexpr bool off = false;
    const ControlState controls[] = {
        // The log strip: live entries are taken from the first grant on; access enables the box.
        {"Check3", u"Auto Update and Scroll"_s, off, on, on},
        {"Command1", u"Refresh Main Log"_s, off, on},
        {"Command3", u"Refresh NPP Report"_s, off},
        {"Label9", u"NPP Updated"_s, {}, off},
        // The view buttons: all disabled until the link; the Main Log is the view.
        {"Command11", u"Main Log"_s, off, on},
        {"Command12", u"NPP Report"_s, off, on},
        {"Command13", u"ADMIN"_s, off, on},
        {"Command24", u"NOC"_s, off, off},
        {"Command14", u"Records"_s, off, on},
        // Only the Main Log shows before access: the other views' boxes and
        // the NOC and Records views' own controls stay hidden.
        {"RTB1", {}, {}, on},
        {"RTB2", {}, {}, off},
        {"RTBC1", {}, {}, off},
        {"RTBC2", {}, {}, off},
        {"RTBNOC", {}, {}, off},
        {"LV1", {}, {}, off},
        {"Frame7", {}, {}, off},
        {"SV1", {}, {}, off},
        {"InText", {}, {}, off},
        {"Command22", u"Send Note"_s, {}, off},
        {"PB2", {}, {}, off},
        {"Frame2", {}, {}, off},
        {"Check1", u"Audible Alert"_s, {}, {}, on},
        {"Command9", u"Reload the Full ADMIN COMM Log File"_s},
        // The hidden test-mode button, the proof-of-life frame, the player and the recordings.
        {"Command15", {}, {}, off},
        {"Frame4", {}, {}, off},
        {"Frame3", {}, off},
        {"LV", {}, off},
        {"File1", {}, on, off},
        {"Check4", u"Listen to Live Stream"_s, {}, {}, off},
        // Menus of the start groups.
        {"mnuAttach", u"Attachments"_s, off},
        {"mnuDVR", {}, off},
        {"mnuIUF", {}, off},
        {"mnuLDV", {}, off},
        {"mnuFSV", {}, off},
        {"mnuDVRLI", {}, off},
        {"mnuTN", {}, off},
        {"mnuHKG", {}, off},
        {"mnuNe", {}, off},
        {"mnuVIUL", {}, off},
        {"mnuTeamAtt", {}, off},
        {"mnuStamp", {}, off},
        // All eight print and save items wait for access; the NOC ones are hidden too.
        {"mnuSave", u"Copy of Main Log"_s, off, on},
        {"mnuSaveNPP", u"Copy of NPP Report"_s, off, on},
        {"mnuSaveADMIN", u"Copy of ADMIN COMM Log"_s, off, on},
        {"mnuSaveNOCcopy", u"Copy of NOC Log"_s, off, off},
        {"mnuPrint", u"Main Log"_s, off, on},
        {"mnuPrintNPP", u"NPP Report"_s, off, on},
        {"mnuPrintADMIN", u"ADMIN COMM"_s, off, on},
        {"mnuPrintNOC", u"NOC Log"_s, off, off},
    };

    MainWindow& main = s().client.Main();
    for (const ControlState& c : controls) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        if (QAction* action = main.findChild<QAction*>(name)) {
            if (c.caption)
                EXPECT_EQ(action->text(), *c.caption);
            if (c.enabled)
                EXPECT_EQ(action->isEnabled(), *c.enabled);
            if (c.shown)
                EXPECT_EQ(action->isVisible(), *c.shown);
            if (c.checked)
                EXPECT_EQ(action->isChecked(), *c.checked);
            continue;
        }
        QWidget* widget = main.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << "no control " << c.name;
        if (c.caption) {
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                EXPECT_EQ(label->text(), *c.caption);
            } else {
                auto* button = qobject_cast<QAbstractButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), *c.caption);
            }
        }
        if (c.enabled)
            EXPECT_EQ(widget->isEnabled(), *c.enabled);
        if (c.shown)
            EXPECT_EQ(!widget->isHidden(), *c.shown);
        if (c.checked) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isChecked(), *c.checked);
        }
    }
    // The records list's pop-up: viewing first, then editing.
    const QMenu* popup = main.findChild<QMenu*>(u"mnuPop"_s);
    ASSERT_NE(popup, nullptr);
    QStringList items;
    for (const QAction* action : popup->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{u"View Selected Record"_s, u"Edit Selected Record"_s}));
    EXPECT_TRUE(outside().boxes.shown.empty());
}

double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The buttons that carry a colour of their own are disabled at start-up, and
// look it: their face is not the colour of the enabled button, and their
// caption stands out from the face well enough to be read.
TEST_F(DesignState, DisabledColouredButtonsLookDisabledAndStayReadable)
{
    ASSERT_TRUE(start(*station));
    MainWindow& main = s().client.Main();
    const std::pair<const char*, QColor> buttons[] = {
        {"Command11", QColor(0, 255, 0)}, {"Command8", QColor(255, 255, 0)}, {"Command6", QColor(255, 255, 0)}};
    for (const auto& [name, colour] : buttons) {
        SCOPED_TRACE(name);
        auto* button = main.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->isEnabled());
        const QImage image = button->grab().toImage();
        std::map<QRgb, int> counts;
        QColor darkest = Qt::white;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++counts[c.rgb()];
                if (luminance(c) < luminance(darkest))
                    darkest = c;
            }
        const QColor face = QColor::fromRgb(
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
        EXPECT_NE(face, colour) << "the disabled face is the enabled colour";
        const double contrast = (luminance(face) + 0.05) / (luminance(darkest) + 0.05);
        EXPECT_GE(contrast, 4.5) << "caption " << darkest.name().toStdString() << " on " << face.name().toStdString();
    }
}

// The new-upload notice and the upload button have their designed sizes; the
// live stream switch is Tahoma 12 and looks like a push button that stays
// down while ticked: drawn as such a button with its caption, with no tick
// mark of a check box.
TEST_F(DesignState, TheUploadNoticeAndTheLiveStreamSwitchLookAsDesigned)
{
    ASSERT_TRUE(start(*station));
    MainWindow& main = s().client.Main();
    const std::pair<const char*, QSize> sizes[] = {{"Frame8", {2295, 975}}, {"IntULbtn", {2175, 315}}};
    for (const auto& [name, twipSize] : sizes) {
        SCOPED_TRACE(name);
        QWidget* w = main.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->size(), QSize(px(twipSize.width()), px(twipSize.height())));
    }

    auto* liveStream = main.findChild<ButtonCheckBox*>(u"Check4"_s);
    ASSERT_NE(liveStream, nullptr);
    EXPECT_EQ(liveStream->font().family(), u"Tahoma"_s);
    EXPECT_EQ(liveStream->font().pointSizeF(), 12.0);
    // The same button drawn by the style, in the same place and state.
    QPushButton pushButton(liveStream->text(), liveStream->parentWidget());
    pushButton.setCheckable(true);
    pushButton.setGeometry(liveStream->geometry());
    QFont drawn = liveStream->font();
    drawn.setPointSizeF(liveStream->captionPointSize());
    pushButton.setFont(drawn);
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        const QSignalBlocker quiet(liveStream);
        liveStream->setChecked(ticked);
        pushButton.setChecked(ticked);
        EXPECT_EQ(liveStream->grab().toImage(), pushButton.grab().toImage());
    }
    // Ticked, it is drawn down.
    const QImage down = liveStream->grab().toImage();
    {
        const QSignalBlocker quiet(liveStream);
        liveStream->setChecked(false);
    }
    EXPECT_NE(liveStream->grab().toImage(), down);
    if (const QString folder = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        down.save(folder + u"/Check4-ticked.png"_s);
        liveStream->grab().save(folder + u"/Check4.png"_s);
    }
}

} // namespace
} // namespace qev
