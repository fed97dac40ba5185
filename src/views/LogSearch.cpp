#include "views/LogSearch.h"

#include "platform/MessageBox.h"
#include "shell/Client.h"
#include "views/ButtonColors.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextCursor>

#include <memory>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

struct NamedColor {
    QString caption;
    QColor color;
};

// Where the caret stood as work on the whole log began; it goes back to the
// start of what was selected, nothing selected, unless the user placed it
// while the work went on.
class CaretKept {
public:
    void note(const RichTextBox& box)
    {
        anchor_ = box.textCursor().anchor();
        position_ = box.textCursor().position();
    }
    void putBack(RichTextBox& box) const
    {
        const QTextCursor now = box.textCursor();
        if (now.anchor() == anchor_ && now.position() == position_)
            box.setSelStart(box.fromDocPosition(qMin(anchor_, position_)));
    }

private:
    int anchor_ = 0;
    int position_ = 0;
};

QAction* colorItem(QMenu* menu, const char* name, const NamedColor& c)
{
    QAction* a = menu->addAction(c.caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setData(c.color);
    return a;
}

} // namespace

LogSearch::LogSearch(MainViews& views, Client& client, QObject* parent)
    : QObject(parent)
    , views_(views)
    , client_(client)
{
    RightColumn& r = views_.right;
    const NamedColor yellowItem{u"Yellow"_s, yellow()};
    const NamedColor greenItem{u"Green"_s, green()};
    const NamedColor redItem{u"Red"_s, red()};
    const NamedColor blueItem{u"Blue"_s, blue()};

    connect(r.Command4, &QPushButton::clicked, this, &LogSearch::Command4_Click);
    connect(r.Text1, &QLineEdit::textChanged, this, &LogSearch::Text1_Change);
    connect(r.Command6, &QPushButton::clicked, this, &LogSearch::Command6_Click);
    connect(r.Command8, &QPushButton::clicked, this, &LogSearch::Command8_Click);
    connect(r.Command7, &QPushButton::clicked, this, &LogSearch::Command7_Click);

    connect(&SearchTim, &VbTimer::fired, this, [this] {
        views_.right.Command4->setText(u"Find"_s);
        SearchTim.setEnabled(false);
    });
    connect(&HFTim, &VbTimer::fired, this, [this] {
        views_.right.Command8->setText(u"Find and Highlight All"_s);
        HFTim.setEnabled(false);
    });

    // The colour popups open when the right button goes down on their button.
    mnuHighLight2 = new QMenu(r.Command8);
    mnuHighLight2->setObjectName(u"mnuHighLight2"_s);
    for (const NamedColor& c : {greenItem, yellowItem, blueItem, redItem})
        connect(colorItem(mnuHighLight2, "", c), &QAction::triggered, this,
                [this, c] { setButtonColor(views_.right.Command8, &command8Color_, c.color); });
    mnuHBgoodie = new QMenu(r.Command6);
    mnuHBgoodie->setObjectName(u"mnuHBgoodie"_s);
    for (const NamedColor& c : {yellowItem, greenItem, blueItem, redItem})
        connect(colorItem(mnuHBgoodie, "", c), &QAction::triggered, this,
                [this, c] { setButtonColor(views_.right.Command6, &command6Color_, c.color); });
    r.Command6->installEventFilter(this);
    r.Command8->installEventFilter(this);
    setButtonColor(r.Command6, &command6Color_, yellow());
    setButtonColor(r.Command8, &command8Color_, yellow());

    // The Main Log's popup and its "Highlight" submenu.
    mnuMLPop = new QMenu(views_.centre.RTB1);
    mnuMLPop->setObjectName(u"mnuMLPop"_s);
    mnuHighLight = mnuMLPop->addMenu(u"Highlight"_s);
    mnuHighLight->setObjectName(u"mnuHighLight"_s);
    mnuMLHighlightSelected = mnuHighLight->addMenu(u"Highlight Selected Text"_s);
    mnuMLHighlightSelected->setObjectName(u"mnuMLHighlightSelected"_s);
    mnuHLYellow = colorItem(mnuMLHighlightSelected, "mnuHLYellow", yellowItem);
    mnuHLGreen = colorItem(mnuMLHighlightSelected, "mnuHLGreen", greenItem);
    mnuHLRed = colorItem(mnuMLHighlightSelected, "mnuHLRed", redItem);
    mnuHLBlue = colorItem(mnuMLHighlightSelected, "mnuHLBlue", blueItem);
    for (QAction* a : {mnuHLYellow, mnuHLGreen, mnuHLRed, mnuHLBlue})
        connect(a, &QAction::triggered, this, [this, a] {
            HighLight(mainLog(), a->data().value<QColor>());
            setResult(QString());
        });
    mnuFHL = mnuHighLight->addMenu(u"Find Selected Text and Highlight"_s);
    mnuFHL->setObjectName(u"mnuFHL"_s);
    mnuFHLYellow = colorItem(mnuFHL, "mnuFHLYellow", yellowItem);
    mnuFHLGreen = colorItem(mnuFHL, "mnuFHLGreen", greenItem);
    mnuFHLRed = colorItem(mnuFHL, "mnuFHLRed", redItem);
    mnuFHLBlue = colorItem(mnuFHL, "mnuFHLBlue", blueItem);
    for (QAction* a : {mnuFHLYellow, mnuFHLGreen, mnuFHLRed, mnuFHLBlue})
        connect(a, &QAction::triggered, this, [this, a] { FHL(FHLText, a->data().value<QColor>()); });
    mnuHighLight->addSeparator();
    mnuRemoveAllHighlights = mnuHighLight->addAction(u"Remove All Highlights"_s);
    mnuRemoveAllHighlights->setObjectName(u"mnuRemoveAllHighlights"_s);
    connect(mnuRemoveAllHighlights, &QAction::triggered, this, [this] { RAH([this] { setResult(QString()); }); });
    mnuRemoveSelHighlights = mnuHighLight->addAction(u"Remove Selected Highlights"_s);
    mnuRemoveSelHighlights->setObjectName(u"mnuRemoveSelHighlights"_s);
    connect(mnuRemoveSelHighlights, &QAction::triggered, this, [this] {
        RemSEL();
        setResult(QString());
    });
    selectionItems = {mnuMLHighlightSelected->menuAction(), mnuFHL->menuAction(), mnuRemoveSelHighlights};

    connect(views_.centre.RTB1, &RichTextBox::mousePressed, this, [this](Qt::MouseButton button, QPoint pos) {
        if (button == Qt::RightButton)
            mainLogRightButton(pos);
    });
}

LogSearch::~LogSearch() = default;

bool LogSearch::loadRunning() const
{
    return views_.hooks.dataLoadRunning && views_.hooks.dataLoadRunning();
}

int LogSearch::accessLevel() const
{
    return client_.shell.AccessLevel;
}

RichTextBox& LogSearch::mainLog() const
{
    return *views_.centre.RTB1;
}

RichTextBox* LogSearch::currentLogBox() const
{
    const CentrePanel& c = views_.centre;
    switch (client_.shell.CurrentTab) {
    case 1:
        return c.RTB1;
    case 2:
        return c.RTB2;
    case 3:
        return c.RTBC1;
    case 4:
        return c.RTBNOC;
    default:
        return nullptr;
    }
}

void LogSearch::setResult(const QString& text)
{
    views_.centre.SearchResultText->setText(text);
}

void LogSearch::setButtonColor(QPushButton* button, QColor* slot, const QColor& color)
{
    *slot = color;
    button->setStyleSheet(colouredButtonStyle(color));
}

// ---- Find ----------------------------------------------------------------------

void LogSearch::Command4_Click()
{
    if (accessLevel() < 2 || loadRunning())
        return;
    setResult(QString());
    RichTextBox* box = currentLogBox();
    QLineEdit* text = views_.right.Text1;
    QPushButton* button = views_.right.Command4;
    if (!box || text->text().isEmpty())
        return;
    // Each step answers at once: it looks in the log as shown, whatever is
    // still going in, and the hit it selects stays selected.
    const RichTextBox::AsShown asShown(*box);
    if (SearchTim.enabled()) {
        SearchTim.setEnabled(false);
        button->setText(u"Find"_s);
    }
    const bool newSearch = !views_.FindActive;
    if (newSearch) {
        FindString = text->text();
        views_.FindActive = true;
        box->setSelStart(0);
        FindPos = box->find(FindString, 0);
    } else {
        // A box reloaded shorter since the last hit leaves FindNext past its
        // end; the search then simply finds nothing.
        FindPos = box->find(FindString, FindNext);
    }
    if (FindPos >= 0) {
        // In view with the lines above it laid out, as in a log still
        // taking text, whose lines below are not laid out yet.
        box->showCaret();
        FindNext = FindPos + box->selLength();
        if (newSearch)
            button->setText(u"Next"_s);
        return;
    }
    FindNext = 0;
    button->setText(newSearch ? u"UTL"_s : u"END"_s);
    client_.boxes().beep();
    SearchTim.setEnabled(true);
}

void LogSearch::Text1_Change()
{
    views_.FindActive = false;
    views_.right.Command4->setText(u"Find"_s);
}

// ---- Highlighting ------------------------------------------------------------

void LogSearch::HighLight(RichTextBox& box, const QColor& color)
{
    // The selection the user sees is marked, whatever is still going in.
    const RichTextBox::AsShown asShown(box);
    const int length = box.selLength();
    if (length <= 0)
        return;
    const int start = box.selStart();
    box.addHighlight(start, length, color);
    box.setSelStart(start + length);
}

void LogSearch::highlightAll(const QString& text, const QColor& color, std::function<void(int hits)> then)
{
    // Every hit of the log as it stands once what came before is in, found
    // and marked in steps so the station answers meanwhile. Highlights change
    // no text, so the hits found first stay where they are while each is
    // marked; the caret is left where it is.
    struct Marking {
        bool begun = false;
        CaretKept caret;
        qsizetype from = 0;
        bool found = false;
        QList<int> hits;
        qsizetype marked = 0;
    };
    auto marking = std::make_shared<Marking>();
    mainLog().queueWholeWork([text, color, then = std::move(then), marking](RichTextBox& box,
                                                                          const QDeadlineTimer& deadline) {
        Marking& m = *marking;
        if (!m.begun) {
            m.begun = true;
            m.caret.note(box);
        }
        if (!m.found) {
            m.found = box.findAllStep(text, RichTextBox::WholeWord, &m.from, &m.hits, deadline);
            if (!m.found)
                return false;
        }
        // Hits close together are marked as one change of the box: the
        // views and the cached text hear of each stretch once.
        constexpr int kStretch = 64 * 1024;
        constexpr qsizetype kMostHits = 512;
        while (m.marked < m.hits.size()) {
            qsizetype last = m.marked + 1;
            while (last < m.hits.size() && last - m.marked < kMostHits && m.hits[last] - m.hits[m.marked] < kStretch)
                ++last;
            box.addHighlights(m.hits.mid(m.marked, last - m.marked), int(text.size()), color);
            m.marked = last;
            if (m.marked < m.hits.size() && deadline.hasExpired())
                return false;
        }
        m.caret.putBack(box);
        then(int(m.hits.size()));
        return true;
    });
}

void LogSearch::Command6_Click()
{
    if (loadRunning() || accessLevel() < 2)
        return;
    RichTextBox& box = mainLog();
    box.setHideSelection(true);
    HighLight(box, command6Color_);
    box.setHideSelection(false);
    box.setFocus();
}

void LogSearch::Command8_Click()
{
    if (loadRunning())
        return;
    setResult(QString());
    if (accessLevel() < 2)
        return;
    const QString text = views_.right.Text1->text();
    if (text.isEmpty()) {
        mainLog().setFocus();
        return;
    }
    highlightAll(text, command8Color_, [this](int hits) {
        QPushButton* button = views_.right.Command8;
        if (hits == 0) {
            button->setText(u"Not Found"_s);
            HFTim.setInterval(1000);
        } else {
            const QString located = QString::number(hits) + u" Located"_s;
            button->setText(located);
            setResult(located);
            HFTim.setInterval(2000);
        }
        HFTim.setEnabled(true);
        mainLog().setFocus();
    });
}

void LogSearch::FHL(const QString& text, const QColor& color)
{
    FHLCount = 0;
    setResult(QString());
    const auto found = [this](int hits) {
        FHLCount = hits;
        setResult(u"Found "_s + QString::number(FHLCount));
    };
    if (text.isEmpty()) {
        found(0);
        return;
    }
    highlightAll(text, color, found);
}

void LogSearch::removeAll(std::function<void()> then)
{
    // Every highlight of the log as it stands once what came before is in,
    // taken off in steps so the station answers meanwhile.
    struct Removing {
        bool begun = false;
        CaretKept caret;
        int from = 0;
    };
    auto removing = std::make_shared<Removing>();
    mainLog().queueWholeWork([then = std::move(then), removing](RichTextBox& box, const QDeadlineTimer& deadline) {
        Removing& r = *removing;
        if (!r.begun) {
            r.begun = true;
            r.caret.note(box);
            box.setHideSelection(true);
        }
        if (!box.removeHighlightsStep(&r.from, deadline))
            return false;
        r.caret.putBack(box);
        box.setHideSelection(false);
        then();
        return true;
    });
}

void LogSearch::removeSelected()
{
    RichTextBox& box = mainLog();
    // The selection the user sees is cleaned, whatever is still going in.
    const RichTextBox::AsShown asShown(box);
    box.setHideSelection(true);
    const int start = box.selStart();
    const int length = box.selLength();
    box.removeHighlights(start, length);
    // As after putting the cleaned selection back: the caret behind it.
    box.setSelStart(start + length);
    box.setHideSelection(false);
}

void LogSearch::Command5_Click()
{
    if (accessLevel() < 2)
        return;
    removeAll([this] { mainLog().setFocus(); });
}

void LogSearch::Command7_Click()
{
    if (loadRunning() || accessLevel() < 2)
        return;
    removeSelected();
    mainLog().setFocus();
}

void LogSearch::RAH(std::function<void()> then)
{
    removeAll([this, then = std::move(then)] {
        views_.right.Text1->clear();
        if (then)
            then();
    });
}

void LogSearch::RemSEL()
{
    removeSelected();
    mainLog().setFocus();
}

void LogSearch::mainLogRightButton(QPoint pos)
{
    if (accessLevel() <= 1)
        return;
    RichTextBox& box = mainLog();
    // The popup answers the click on the log as the user sees it, whatever
    // is still going in.
    const RichTextBox::AsShown asShown(box);
    FHLText = box.selText();
    const bool selected = !FHLText.isEmpty();
    for (QAction* a : std::as_const(selectionItems))
        a->setEnabled(selected);
    if (prepareMainLogPopup)
        prepareMainLogPopup();
    box.setHideSelection(false);
    mnuMLPop->popup(box.viewport()->mapToGlobal(pos));
}

bool LogSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        QMenu* menu = watched == views_.right.Command8 ? mnuHighLight2
                      : watched == views_.right.Command6 ? mnuHBgoodie
                                                         : nullptr;
        if (menu) {
            menu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qev

#include "moc_LogSearch.cpp"
