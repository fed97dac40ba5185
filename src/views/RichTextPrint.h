#pragma once

#include <QList>
#include <QRectF>

class QPrinter;
class QTextDocument;

namespace qev {

class RichTextBox;

// What one print job did: the pages it printed, the first character (Qt's
// document position) of each, and the text block on the paper in twips.
struct PrintedJob {
    bool opened = false;
    QList<int> pageStarts;
    QRectF textRectTwips;
};

// Prints the whole text of the box as one job, as it looks on screen, page
// after page inside margins measured in twips from the edges of the paper.
// Each page starts with the first character that did not fit on the one
// before; a picture taller than the page gets a page of its own and is cut,
// so the job always ends. An empty box prints one blank page.
PrintedJob PrintRTF(const RichTextBox& box, QPrinter& printer, int left, int top, int right,
                    int bottom);
PrintedJob PrintRTF(const QTextDocument& doc, QPrinter& printer, int left, int top, int right,
                    int bottom);

} // namespace qev
