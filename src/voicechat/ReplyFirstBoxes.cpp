#include "voicechat/ReplyFirstBoxes.h"

#include <QTimer>

namespace qev {

BoxAnswer ReplyFirstBoxes::show(const BoxRequest& box)
{
    if (callDepth_ == 0)
        return shown_.show(box);
    held_.push_back(box);
    return BoxAnswer::Ok;
}

void ReplyFirstBoxes::leaveCall()
{
    if (--callDepth_ > 0 || held_.empty())
        return;
    // Posted, so the reply to the call goes out before the first box opens.
    std::vector<BoxRequest> boxes;
    boxes.swap(held_);
    QTimer::singleShot(0, &context_, [this, boxes = std::move(boxes)] {
        for (const BoxRequest& box : boxes)
            show(box);
    });
}

} // namespace qev
