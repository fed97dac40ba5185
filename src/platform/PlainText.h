#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace qev {

// A label whose text is shown as plain text whatever it holds: text from the
// server, a datagram or a file is never read as markup (no image a server
// names is loaded, no tag hides what was sent). Its accessible name stays
// what it shows; `purpose`, when given, is its accessible description.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& purpose = {});

// A tooltip that shows `text` literally: tooltips take markup whenever their
// text looks like it, so the text is escaped inside a rich-text wrapper.
QString plainToolTip(const QString& text);

// A caption of a tab, button or menu item that shows `text` literally: such
// captions take "&" as the mark of a shortcut letter, so each is doubled.
QString plainCaption(const QString& text);

} // namespace qev
