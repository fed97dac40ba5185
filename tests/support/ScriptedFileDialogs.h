#pragma once

#include "platform/FileDialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qev::test {

// The test double of the file dialog seam: records every request and answers
// from one queue for both kinds (an empty answer is Cancel); with the queue
// empty it cancels.
// `whileOpen` runs while the dialog would be shown.
class ScriptedFileDialogs final : public FileDialogs {
public:
    std::vector<SaveFileRequest> requests;
    std::vector<OpenFileRequest> openRequests;
    std::deque<std::optional<QString>> answers;
    std::function<void()> whileOpen;

    std::optional<QString> saveFileName(QWidget*, const SaveFileRequest& request) override
    {
        requests.push_back(request);
        return answer();
    }

    std::optional<QString> openFileName(QWidget*, const OpenFileRequest& request) override
    {
        openRequests.push_back(request);
        return answer();
    }

private:
    std::optional<QString> answer()
    {
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace qev::test
