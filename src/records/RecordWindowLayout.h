#pragma once

#include "views/Twips.h"

#include <QString>
#include <QWidget>

namespace qev {

// Names a control of a record window and puts it where the window's design
// has it, in twips of its parent. An empty name leaves the object name alone.
template <typename W>
W* placeTwips(W* widget, const char* name, int left, int top, int width, int height)
{
    if (name && *name)
        widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(px(left), px(top), px(width), px(height));
    return widget;
}

} // namespace qev
