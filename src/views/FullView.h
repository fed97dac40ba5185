#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace qev {

class Client;
class LogRequests;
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
// Copying a large log whole takes long, so the work is done incrementally
// where that gives the same result: the window takes the log whole when it
// opens and after any change but a live update (a full load, a highlight);
// a live update goes into the window the way it went into the Main Log, as
// long as the window still holds an untouched copy. Text the user typed
// into the window is replaced by a whole copy at the next change. Whole
// copies for a burst of changes (a load writes the box in several steps)
// are made once, as soon as the burst is over.
class FullView : public QObject {
    Q_OBJECT
public:
    FullView(Client& client, MainViews& views, LogRequests& logs, QObject* parent = nullptr);
    ~FullView() override;

    // The window while it exists (shown or hidden), else null.
    FullViewFRM* form() const { return form_; }

    void mnuFSV_Click();
    // A change of the Main Log box.
    void RTB1_Change();

    // The Main Log copied whole into the window (which must exist).
    void copyMainLog();
    // True while the window holds an untouched copy of the Main Log and no
    // whole copy is due.
    bool inStep() const { return inStep_ && !wholeCopy_.isActive(); }

private:
    // The window, made (hidden) when there is none.
    FullViewFRM& ensureForm();
    bool shown() const;
    void liveInsertStarts();
    void liveInsertDone(int position, const QByteArray& fragment);

    Client& client_;
    MainViews& views_;
    LogRequests& logs_;
    QPointer<FullViewFRM> form_;
    QTimer wholeCopy_;
    bool inStep_ = false;
    bool inLiveInsert_ = false;
    bool writing_ = false;
};

} // namespace qev
