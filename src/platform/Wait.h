#pragma once

#include <functional>

namespace qev {

// Lets other events run (socket data, timers, posted calls, input) until done()
// is true or timeoutMs has passed, and returns done(). A negative timeoutMs sets
// no limit of its own, for waits whose limit is a timer that sets a flag that
// done() reads. The wait blocks on the event loop, it never spins a core.
// Waits nest: a handler run by one wait may wait again, and each wait keeps its
// own deadline.
// A window can close inside a wait: a timer, a click or a box that the wait runs
// closes it. It is not freed inside the wait (see WaitScope.h), but it is
// closing: code after the wait checks a WaitGuard and ends its work as cancelled.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = -1);

// Runs the events that are pending now, once, without blocking. It is a wait
// like waitUntil: a window can close inside it.
void doEvents();

} // namespace qev
