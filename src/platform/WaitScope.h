#pragma once

#include <QPointer>

class QDialog;
class QObject;

namespace qev {

// A window can close during any wait: a timer, a click or a box that the wait
// runs closes it, and the code that waited still holds it. While any wait runs,
// a widget that asks to be deleted (deleteLater, or a close with
// WA_DeleteOnClose) is only hidden and marked closing; it is deleted once the
// last wait has ended and control is back in the event loop. So a window is
// never freed under the code that waited on it, and that code learns from a
// WaitGuard (or isClosing) that its window went, and ends its work as cancelled.

// Held by every nested event loop of the program: waitUntil, doEvents, modal
// boxes and dialogs. Waits nest; the scopes count them.
class WaitScope {
public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    bool counted_;
};

// How many waits run now (0: none; code runs straight from the event loop).
int waitDepth();

// True when object is gone, or asked to be deleted and waits for the last wait
// to end. A window that is closing must not be shown or used again: make a new one.
bool isClosing(const QObject* object);

// Runs a modal dialog as a wait (see WaitScope) and returns its result.
int execModal(QDialog& dialog);

// Watches one window across a wait. closed() turns true when the window is
// deleted or asked to be deleted; the code after the wait, and every later
// callback of the work, checks it and ends the work as cancelled.
// A window that only hides when it closes (it is made once and shown again)
// is watched with Hiding: then a window on screen when the guard begins
// counts as closed once the program hides it.
class WaitGuard {
public:
    enum Watch { Deleting, Hiding };
    explicit WaitGuard(const QObject* window, Watch watch = Deleting);
    ~WaitGuard();
    WaitGuard(const WaitGuard&) = delete;
    WaitGuard& operator=(const WaitGuard&) = delete;
    bool closed() const;
    explicit operator bool() const { return !closed(); }

private:
    class HideWatch;
    QPointer<const QObject> window_;
    HideWatch* hides_ = nullptr;
};

// The lazily made instance held in pointer, or nullptr when it is gone or closing.
template <class T>
T* liveWindow(const QPointer<T>& pointer)
{
    return isClosing(pointer.data()) ? nullptr : pointer.data();
}

} // namespace qev
