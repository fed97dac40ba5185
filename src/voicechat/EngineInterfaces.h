#pragma once

#include <QColor>
#include <QString>

namespace qev {

// What the engine changes on its window. The window owns its controls; the
// engine only says what they show.
class EngineView {
public:
    virtual ~EngineView() = default;
    // The status text: the status label and its shadow.
    virtual void setStatus(const QString& text) = 0;
    virtual QString status() const = 0;
    virtual void setStatusColour(const QColor& colour) = 0;
    virtual void setCaption(const QString& caption) = 0;
    // Draws 1024 samples as one block on the level display.
    virtual void drawBlock(const qint16* samples, int count, const QColor& colour) = 0;
    // Clears the level display and draws its rest line.
    virtual void flatLine() = 0;
    // Shows the window above every other one.
    virtual void showOnTop() = 0;
    virtual void takeFocus() = 0;
    // Takes the window off the screen for good.
    virtual void unload() = 0;
};

// The automation object that started the engine: every event is raised
// through it, and the engine reads the peer's address and the close flag
// from it and sets that flag on it.
class EngineClass {
public:
    virtual ~EngineClass() = default;
    virtual QString UseIP() const = 0;
    virtual bool iDie() const = 0;
    virtual void setKil(bool value) = 0;
    virtual void SendSuccessfulLoad() = 0;
    virtual void SendUnloadNotice() = 0;
    virtual void RaiseEventSSTx() = 0;
    virtual void RaiseEventSSRx() = 0;
    virtual void AdvseNewPort(int port) = 0;
};

} // namespace qev
