#pragma once

#include "views/WindowFont.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The few looks the tool windows share: their font, solid backgrounds,
// label colours and a place in the middle of the screen.
namespace qev {

// Paints the widget's own background in `colour`.
void fillBackground(QWidget* widget, const QColor& colour);
void setTextColour(QLabel* label, const QColor& colour);
void centreOnScreen(QWidget* window);
// A label that shows its text as plain text, never as markup.
QLabel* plainLabel(QWidget* parent, const char* objectName, const QString& text = QString());

} // namespace qev
