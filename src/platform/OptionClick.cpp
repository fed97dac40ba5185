#include "platform/OptionClick.h"

#include <QAbstractButton>

#include <memory>
#include <utility>

namespace qev {

void onOptionClick(QAbstractButton* button, QObject* context, std::function<void()> click)
{
    // A click on a button that is not yet chosen checks it, and that already
    // ran `click`; only a click on the chosen button runs it from the click.
    auto chosenAtPress = std::make_shared<bool>(false);
    QObject::connect(button, &QAbstractButton::pressed, context,
                     [button, chosenAtPress] { *chosenAtPress = button->isChecked(); });
    QObject::connect(button, &QAbstractButton::toggled, context, [click](bool checked) {
        if (checked)
            click();
    });
    QObject::connect(button, &QAbstractButton::clicked, context, [button, chosenAtPress, click] {
        if (std::exchange(*chosenAtPress, false) && button->isChecked())
            click();
    });
}

} // namespace qev
