#pragma once

#include <QList>
#include <QRectF>

#include <memory>

class QDeadlineTimer;
class QPrinter;
class QTextDocument;

namespace qev {

class RichTextBox;

// What one print job did: the pages it printed, the first character (Qt's
// document position) of each, and the text block on the paper in twips.
// `finished` is true only when every page went out and the printer took the
// job to its end.
struct PrintedJob {
    bool opened = false;
    bool finished = false;
    QList<int> pageStarts;
    QRectF textRectTwips;
};

// Prints a document as one job, page after page inside margins measured in
// twips from the edges of the paper, in steps: each call lays out and draws
// a slice of the text and stops soon after the deadline, so a log of any
// length prints while the thread answers between the calls. The text is laid
// out slice by slice, each slice far within the text layout's coordinate
// range (a few thousand pages of one layout overflow it and print blank),
// and the pages run on across the slices as they would in one piece.
//
// The document must not change between the calls. A job dropped before it
// ends is aborted: a printer is told to drop it, a file it wrote is removed.
class PrintJob {
public:
    PrintJob(const QTextDocument& doc, QPrinter& printer, int left, int top, int right, int bottom);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Prints on; true once the job has ended, well or not (see result()).
    bool step(const QDeadlineTimer& deadline);
    const PrintedJob& result() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

// Prints the whole text of the box as one job, as it looks on screen, page
// after page inside margins measured in twips from the edges of the paper.
// Each page starts with the first character that did not fit on the one
// before; a picture taller than the page gets a page of its own and is cut,
// so the job always ends. An empty box prints one blank page. In one go: for
// what must print at once (the stepped form is PrintJob).
PrintedJob PrintRTF(const RichTextBox& box, QPrinter& printer, int left, int top, int right,
                    int bottom);
PrintedJob PrintRTF(const QTextDocument& doc, QPrinter& printer, int left, int top, int right,
                    int bottom);

} // namespace qev
