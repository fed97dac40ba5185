#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace qev::test {

// What a reader sees of a text that Qt shows as markup whenever it looks like
// markup (tooltips, labels left to Qt::AutoText): the rendered plain text.
inline QString shownText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(const QLabel& label)
{
    return shownText(label.text(), label.textFormat());
}

inline QString shownToolTip(const QWidget& widget)
{
    return shownText(widget.toolTip());
}

} // namespace qev::test
