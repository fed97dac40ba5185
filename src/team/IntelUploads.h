#pragma once

#include "platform/VbTimer.h"
#include "team/InUpLogViewer.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

namespace qev {

class Client;
class MainViews;
class ServerProtocol;

// The intel upload files the server pushes and their log: the notice that
// slides out beside the recordings list when a new file has arrived, the
// blinking "New Intel Upload" button, opening the intel upload folder, and
// the log viewer with its "[name.ext]" links to files in the folder.
//
// The files themselves are stored by the dispatcher's writers; this part
// starts the notice and shows the stored log.
class IntelUploads : public QObject {
    Q_OBJECT
public:
    IntelUploads(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent = nullptr);
    ~IntelUploads() override;

    // The notice's slide: out by 300 twips each 10 ms, four one-second ticks
    // at rest, back by 300 each 10 ms.
    VbTimer frame8tim_OUT{10};
    VbTimer frame8tim_WAIT{1000};
    VbTimer frame8tim_IN{10};
    int frame8Ticks = 0;
    // The button's blink, every 500 ms until it is pressed.
    VbTimer IntULbtn_TIM{500};

    // The link check's second half, once the click has placed the caret.
    VbTimer TxCheckr_TIM{20};
    int TxtLinkCaret = 0;
    int TxtLinkStart = 0;
    int TxtLinkEnd = 0;
    QString TxtLinkFile;
    bool TxtLinkFound = false;

    bool InUpLogViewerOpen = false;

    // The button's two blink colours.
    static QColor blinkColour();
    static QColor noticeColour();
    // The button's colour now: the blink colour, yellow, or invalid for the
    // button face.
    QColor buttonColour() const { return buttonColour_; }

    // A new file the server announced has been stored under `name`.
    void newIntelUploadNotice(const QByteArray& name);
    // The log was stored at `path`: an open viewer shows it.
    void intelUploadLogStored(const QString& path);

    // The three ways to the folder: the notice, the button, the menu item.
    void noticeClicked();
    void IntULbtn_Click();
    void mnuIUF_Click();
    // The log viewer from the menu.
    void mnuVIUL_Click();
    void Refresh_Click();

    // A press in the log and the second half of the check; a double click
    // opens the file a found link names.
    void rtbMousePressed(Qt::MouseButton button);
    void FinishCheck();
    void rtbDoubleClicked();

    InUpLogViewer* logViewer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openFolder();
    void startSlideOut();
    void startSlideIn();
    void frame8tim_OUT_Timer();
    void frame8tim_WAIT_Timer();
    void frame8tim_IN_Timer();
    void IntULbtn_TIM_Timer();
    void paintButton(const QColor& colour);
    void requestLog();
    int listLeft() const;
    int noticeLeft() const;
    void setNoticeLeft(int twipsLeft);

    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    QPointer<InUpLogViewer> viewer_;
    QColor buttonColour_;
};

} // namespace qev
