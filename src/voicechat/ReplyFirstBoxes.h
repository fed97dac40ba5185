#pragma once

#include "platform/MessageBox.h"

#include <QObject>

#include <vector>

namespace qev {

// The engine's message boxes. While a call from the client is being handled
// (and inside whatever that call lets run), a box would hold the call's reply
// until the user answers it, and the client would wait with it: such boxes
// are kept and shown once the call has been answered. Every box of the engine
// has only an OK button, so nothing waits on the answer.
class ReplyFirstBoxes final : public MessageBoxes {
public:
    explicit ReplyFirstBoxes(MessageBoxes& shown) : shown_(shown) {}

    using MessageBoxes::show;
    BoxAnswer show(const BoxRequest& box) override;
    void beep() override { shown_.beep(); }

    // Marks the time a client call is handled; nests.
    class CallScope {
    public:
        explicit CallScope(ReplyFirstBoxes& boxes) : boxes_(boxes) { ++boxes_.callDepth_; }
        ~CallScope() { boxes_.leaveCall(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        ReplyFirstBoxes& boxes_;
    };

private:
    void leaveCall();

    MessageBoxes& shown_;
    QObject context_; // held boxes never open after the boxes are gone
    int callDepth_ = 0;
    std::vector<BoxRequest> held_;
};

} // namespace qev
