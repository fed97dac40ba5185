#pragma once

#include "platform/VbTimer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QPushButton;

namespace qev {

class Client;
class MainViews;
class RichTextBox;

// Find in the log boxes and the highlights of the Main Log: the search
// panel's buttons, their colour popups and the Main Log's right-click popup.
//
// Highlights are background colours set on the box's document, never edits
// of its RTF text, so log text that holds the characters 129 and 157, their
// RTF escapes or escaped backslashes is never taken for highlight markup.
class LogSearch : public QObject {
    Q_OBJECT
public:
    LogSearch(MainViews& views, Client& client, QObject* parent = nullptr);
    ~LogSearch() override;

    // The four highlight colours; "Blue" is cyan.
    static QColor yellow() { return {255, 255, 0}; }
    static QColor green() { return {0, 255, 0}; }
    static QColor red() { return {255, 0, 0}; }
    static QColor blue() { return {0, 255, 255}; }

    // The search state of "Find" (FindActive is the views', since the view
    // buttons end a search).
    QString FindString;
    int FindPos = -1;
    int FindNext = 0;
    VbTimer SearchTim{1000};

    // Hits of the last find-and-highlight. Kept wide: a large log can hold
    // more hits than a 16-bit count.
    int FHLCount = 0;
    // What was selected in the Main Log when its popup last opened.
    QString FHLText;
    VbTimer HFTim{2000};

    // The back colours of "Highlight Selected Text" and "Find and Highlight",
    // which choose their highlight colours.
    QColor highlightColor() const { return command6Color_; }
    QColor findHighlightColor() const { return command8Color_; }

    QMenu* mnuMLPop = nullptr; // the Main Log's right-click popup
    QMenu* mnuHighLight = nullptr;
    QMenu* mnuMLHighlightSelected = nullptr;
    QAction* mnuHLYellow = nullptr;
    QAction* mnuHLGreen = nullptr;
    QAction* mnuHLRed = nullptr;
    QAction* mnuHLBlue = nullptr;
    QMenu* mnuFHL = nullptr;
    QAction* mnuFHLYellow = nullptr;
    QAction* mnuFHLGreen = nullptr;
    QAction* mnuFHLRed = nullptr;
    QAction* mnuFHLBlue = nullptr;
    QAction* mnuRemoveAllHighlights = nullptr;
    QAction* mnuRemoveSelHighlights = nullptr;
    // Items of mnuMLPop that act on the selection: enabled only when text is
    // selected as the popup opens. Other items that need a selection join it.
    QList<QAction*> selectionItems;

    QMenu* mnuHighLight2 = nullptr; // colours of "Find and Highlight"
    QMenu* mnuHBgoodie = nullptr;   // colours of "Highlight Selected Text"

    void Command4_Click(); // "Find"
    void Text1_Change();
    void Command6_Click(); // "Highlight Selected Text"
    void Command8_Click(); // "Find and Highlight"
    void Command7_Click(); // "Remove Selected Highlight"
    void Command5_Click(); // "Remove all Highlights"

    // Highlights the box's selection; the caret ends at its end, nothing
    // selected. Nothing happens without a selection.
    void HighLight(RichTextBox& box, const QColor& color);
    // Highlights every whole-word hit of the text in the Main Log, case not
    // significant, counts them in FHLCount, leaves the caret where it is and
    // shows "Found " and the count in the result label. The log is marked as
    // it stands once what was queued before is in, in steps
    // (RichTextBox::queueWholeWork).
    void FHL(const QString& text, const QColor& color);
    // Removes every highlight of the Main Log and empties the search box,
    // then runs `then`. As FHL, on the log as it stands once what was queued
    // before is in, in steps.
    void RAH(std::function<void()> then = {});
    // Removes the highlights inside the Main Log's selection.
    void RemSEL();

    // Fills the popup's items of other features (the hot keys) after the
    // selection has been noted, just before mnuMLPop opens. Empty: nothing.
    std::function<void()> prepareMainLogPopup;

    // The right button went down in the Main Log at `pos` (its viewport's
    // coordinates): notes the selection and opens mnuMLPop.
    void mainLogRightButton(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loadRunning() const;
    int accessLevel() const;
    RichTextBox* currentLogBox() const;
    RichTextBox& mainLog() const;
    QPushButton* findButton() const;
    void setButtonColor(QPushButton* button, QColor* slot, const QColor& color);
    void highlightAll(const QString& text, const QColor& color, std::function<void(int hits)> then);
    void removeSelected();
    void removeAll(std::function<void()> then);
    void setResult(const QString& text);

    MainViews& views_;
    Client& client_;
    QColor command6Color_ = yellow();
    QColor command8Color_ = yellow();
};

} // namespace qev
