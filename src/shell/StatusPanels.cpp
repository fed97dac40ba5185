#include "shell/StatusPanels.h"
#include "platform/PlainText.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int pixelsFromTwips(int twips) { return twips / 15; }

} // namespace

StatusPanels::StatusPanels(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(u"StBar1"_s);
    setSizeGripEnabled(true);
    // The last panel keeps its frame clear of the window's edge, also where a
    // maximised window shows no size grip beside it.
    setContentsMargins(0, 0, 3, 0);
    const int widths[6] = {1440, 1440, 3090, 3090, 3090, 3090};
    for (int i = 0; i < 6; ++i) {
        // The panel's text is its accessible name; which panel it is, its description.
        QLabel* label = plainLabel(QString(), this, u"Status panel %1"_s.arg(i + 1));
        label->setObjectName(u"StBar1Panel%1"_s.arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(pixelsFromTwips(1440));
        label->resize(pixelsFromTwips(widths[i]), label->height());
        // The text panels share what is left once the clock panels have theirs.
        addWidget(label, i < 2 ? 0 : 1);
        panels_[size_t(i)] = label;
    }
    refreshClock();
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &StatusPanels::refreshClock);
    clock_.start();
}

void StatusPanels::setPanelText(int panel, const QString& text)
{
    if (QLabel* label = this->panel(panel)) {
        label->setText(text);
    }
}

QString StatusPanels::panelText(int panel) const
{
    const QLabel* label = this->panel(panel);
    return label ? label->text() : QString();
}

QLabel* StatusPanels::panel(int panel) const
{
    return panel >= 1 && panel <= 6 ? panels_[size_t(panel - 1)] : nullptr;
}

void StatusPanels::refreshClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    setPanelText(1, locale.toString(now.date(), QLocale::ShortFormat));
    setPanelText(2, locale.toString(now.time(), QLocale::ShortFormat));
}

} // namespace qev
