#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace qev {

class Client;
class MainViews;
class RichTextBox;

// The full view window: the Main Log in one large box, in a window of its
// own that the user sizes freely. Closing it destroys it.
class FullViewFRM : public QWidget {
    Q_OBJECT
public:
    // The caption names the event known when the window is made; it is not
    // updated while the window lives.
    explicit FullViewFRM(const QString& caseNumber, QWidget* parent = nullptr);

    RichTextBox* FVRT = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The menu item "Full Screen Main Log Viewer" and the full view's following
// of the Main Log: while the window is shown it holds the Main Log as it
// stands after every change.
//
// Copying a large log whole takes long, so the window takes the log whole
// only when it opens and after the user typed into it, and then in steps of
// bounded work from the start to the end, the thread answering between
// them. Every change of the Main Log (a load going in, a live update, a
// highlight, a hot key label) in the part the window holds is made there
// too, at the same place, which costs as much as the change itself; what
// changes past that part is taken by the copy's later steps. Whole copies
// for a burst of changes are made once, as soon as the burst is over.
class FullView : public QObject {
    Q_OBJECT
public:
    FullView(Client& client, MainViews& views, QObject* parent = nullptr);
    ~FullView() override;

    // The window while it exists (shown or hidden), else null.
    FullViewFRM* form() const { return form_; }

    void mnuFSV_Click();
    // A change of the Main Log box.
    void RTB1_Change();

    // The Main Log copied whole into the window (which must exist): as much
    // as a step takes now, the rest in steps from the event loop.
    void copyMainLog();
    // True while the window holds an untouched copy of the whole Main Log
    // and no whole copy is due.
    bool inStep() const;
    // True while the window holds an untouched copy of a first part of the
    // Main Log, the rest going in in steps.
    bool copying() const;

private:
    // The window, made (hidden) when there is none.
    FullViewFRM& ensureForm();
    bool shown() const;
    // The Main Log's document changed at `from` (Qt's positions): the same
    // change made in the window, or a whole copy put due.
    void mainLogChanged(int from, int charsRemoved, int charsAdded);
    void copyWholeSoon();
    // The log from `from` to `addedEnd` in place of the window's `from` to
    // `removedEnd` (Qt's positions).
    void mirror(int from, int removedEnd, int addedEnd);
    // One step of a whole copy: more of the log after what the window holds.
    void copyStep();
    // After a burst of changes: the colour and font tables as the Main Log
    // has them, and the caret at the end as after a copy.
    void settle();

    Client& client_;
    MainViews& views_;
    QPointer<FullViewFRM> form_;
    QTimer wholeCopy_;
    QTimer settle_;
    QTimer copySteps_;
    bool inStep_ = false;
    // How much of the Main Log (Qt's positions from its start) the window
    // holds while it is untouched.
    int copied_ = 0;
    bool writing_ = false;
};

} // namespace qev
