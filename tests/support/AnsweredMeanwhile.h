#pragma once

#include "support/StallMeter.h"
#include "views/RichTextBox.h"

#include <QObject>

#include <functional>
#include <string>

namespace qev::test {

// How the station answered while rich text went into a box, noted once the
// box is settled and before what was asked after it acts (the box runs what
// waits for it in the order asked): the work of those actions themselves is
// not counted. `then` runs at that moment too.
struct AnsweredMeanwhile {
    QObject owner;
    bool settled = false;
    bool bounded = false;
    std::string figures;

    AnsweredMeanwhile(RichTextBox& box, const StallMeter& stalls, std::function<void()> then = {})
    {
        box.whenSettled(&owner, [this, &stalls, then] {
            settled = true;
            bounded = stalls.withinBounds();
            figures = stalls.figures();
            if (then)
                then();
        });
    }
};

} // namespace qev::test
