/*
 * Prepares text for Qt widgets so it is never read as markup or shortcut marks: labels are forced
 * to plain text, tooltips are escaped, and caption ampersands are doubled.
 */
#include "platform/PlainText.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace qev {

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& purpose)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!purpose.isEmpty())
        label->setAccessibleDescription(purpose);
    return label;
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return u"<p style='white-space:pre'>"_s + text.toHtmlEscaped() + u"</p>"_s;
}

QString plainCaption(const QString& text)
{
    QString caption = text;
    // For example, "R&D" becomes "R&&D", which shows as R&D with no shortcut.
    return caption.replace(u'&', u"&&"_s);
}

} // namespace qev
