#include "platform/WaitScope.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <utility>

namespace qev {

namespace {

// Holds back the deletion of widgets asked for while a wait runs, and hands
// them back to the event loop when the last wait has ended.
class DeferredWindowDeletes final : public QObject {
public:
    static DeferredWindowDeletes& instance()
    {
        // Made on the first wait, which runs in the GUI thread under the application.
        static auto* const deletes = new DeferredWindowDeletes;
        return *deletes;
    }

    int depth = 0;

    bool isHeld(const QObject* object) const
    {
        for (const QPointer<QObject>& held : held_) {
            if (held.data() == object)
                return true;
        }
        return false;
    }

    // At the end of every wait: a deletion asked for inside it and still
    // queued is held now, so the code after the wait sees its window closing.
    void waitEnds()
    {
        flushing_ = true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        flushing_ = false;
    }

    // A deletion asked for but not yet delivered (a window closed a moment
    // ago) is held now, so whoever asks sees the window closing.
    void holdPending(const QObject* object)
    {
        flushing_ = true;
        holdAlways_ = true;
        QCoreApplication::sendPostedEvents(const_cast<QObject*>(object), QEvent::DeferredDelete);
        flushing_ = false;
        holdAlways_ = false;
        if (depth == 0)
            waitsEnded();
    }

    void waitsEnded()
    {
        if (held_.isEmpty() || releasePosted_)
            return;
        // From a posted call, not from here: the code that ran the last wait
        // is still on the stack, and may hold the window until it returns.
        releasePosted_ = true;
        QMetaObject::invokeMethod(this, [this] { release(); }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete || (depth == 0 && !holdAlways_) || watched->thread() != thread())
            return false;
        // Other objects keep Qt's own rule, except in the flush at a wait's
        // end, which must not delete them sooner than that rule would.
        if (!watched->isWidgetType() && !flushing_)
            return false;
        if (!isHeld(watched)) {
            if (watched->isWidgetType())
                static_cast<QWidget*>(watched)->hide();
            held_.append(watched);
        }
        return true;
    }

private:
    DeferredWindowDeletes()
    {
        moveToThread(QCoreApplication::instance()->thread());
        QCoreApplication::instance()->installEventFilter(this);
    }

    void release()
    {
        releasePosted_ = false;
        if (depth > 0)
            return; // a wait began before this ran; its end releases them
        const QList<QPointer<QObject>> held = std::exchange(held_, {});
        for (const QPointer<QObject>& object : held) {
            if (object)
                delete object.data();
        }
    }

    QList<QPointer<QObject>> held_;
    bool releasePosted_ = false;
    bool flushing_ = false;
    bool holdAlways_ = false;
};

} // namespace

WaitScope::WaitScope()
    // Windows live in the GUI thread; a wait anywhere else closes none.
    : counted_(QCoreApplication::instance() != nullptr
               && QThread::currentThread() == QCoreApplication::instance()->thread())
{
    if (counted_)
        ++DeferredWindowDeletes::instance().depth;
}

WaitScope::~WaitScope()
{
    if (!counted_)
        return;
    auto& deletes = DeferredWindowDeletes::instance();
    deletes.waitEnds();
    if (--deletes.depth == 0)
        deletes.waitsEnded();
}

int waitDepth()
{
    return DeferredWindowDeletes::instance().depth;
}

bool isClosing(const QObject* object)
{
    if (object == nullptr)
        return true;
    if (QCoreApplication::instance() == nullptr || object->thread() != QCoreApplication::instance()->thread())
        return false;
    auto& deletes = DeferredWindowDeletes::instance();
    if (!deletes.isHeld(object))
        deletes.holdPending(object);
    return deletes.isHeld(object);
}

int execModal(QDialog& dialog)
{
    const WaitScope wait;
    return dialog.exec();
}

// Notes that a window shown when the guard began was hidden by the program
// (closed or unloaded); a minimised window is not closed.
class WaitGuard::HideWatch final : public QObject {
public:
    bool hidden = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            hidden = true;
        return false;
    }
};

WaitGuard::WaitGuard(const QObject* window, Watch watch)
    : window_(window)
{
    if (watch != Hiding || window == nullptr || !window->isWidgetType())
        return;
    auto* widget = const_cast<QWidget*>(static_cast<const QWidget*>(window));
    // Not on screen: only its deletion closes it.
    if (!widget->isVisible())
        return;
    hides_ = new HideWatch;
    widget->installEventFilter(hides_);
}

WaitGuard::~WaitGuard()
{
    // The filter goes with it; a window already gone has dropped it.
    delete hides_;
}

bool WaitGuard::closed() const
{
    return isClosing(window_.data()) || (hides_ != nullptr && hides_->hidden);
}

} // namespace qev
