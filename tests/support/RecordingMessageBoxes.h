#pragma once

#include "platform/MessageBox.h"

#include <deque>
#include <functional>
#include <vector>

namespace qev::test {

// The test double of the message-box seam: records every box and beep, and
// answers from a queue (then with a default). A hook runs while a box is "open",
// so a test can let events run or act as the user would at that moment.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    using MessageBoxes::show;

    std::vector<BoxRequest> shown;
    std::deque<BoxAnswer> answers;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
    int beeps = 0;
    std::function<void(const BoxRequest&)> whileOpen;

    BoxAnswer show(const BoxRequest& box) override
    {
        shown.push_back(box);
        if (whileOpen)
            whileOpen(box);
        if (answers.empty())
            return defaultAnswer;
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void beep() override { ++beeps; }
};

} // namespace qev::test
