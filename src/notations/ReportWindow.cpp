#include "notations/ReportWindow.h"

#include "notations/LogSnapshot.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Printers.h"
#include "platform/WaitScope.h"
#include "shell/ReceivedFiles.h"
#include "views/RichTextBox.h"
#include "views/RichTextPrint.h"
#include "views/Twips.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cerrno>
#include <exception>
#include <system_error>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

constexpr int kMarginTwips = 1000;
// The window's size in the design counts its frame and title bar.
constexpr int kFrameWidthTwips = 120;
constexpr int kFrameHeightTwips = 405;
// The window's height at which the left panel (its height - 825) still holds
// its last button, "Print Report", whole, 120 above the panel's foot.
constexpr int kSmallestHeightTwips = 5400 + 615 + 120 + 825;

const QString kCrlf = u"\r\n"_s;

// The hourglass for as long as it lives.
struct BusyPointer {
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

void place(QWidget* w, int x, int y, int width, int height)
{
    w->setGeometry(px(x), px(y), px(width), px(height));
}

void paint(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Button, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QFont tahoma(qreal points, bool bold = false)
{
    QFont f(u"Tahoma"_s);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in the search box must never press a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

ReportWindow::ReportWindow(ReportContext context, int focusMs, QWidget* parent)
    : QDialog(parent), Focustim(focusMs), context_(std::move(context))
{
    paint(this, QColor(0x80, 0x80, 0x80));
    setFont(tahoma(8.25));
    // No size the window takes cuts the panel's buttons off.
    setMinimumHeight(px(kSmallestHeightTwips - kFrameHeightTwips));

    leftPanel = new QFrame(this);
    leftPanel->setObjectName(u"leftPanel"_s);
    leftPanel->setFrameShape(QFrame::NoFrame);
    paint(leftPanel, Qt::white);
    place(leftPanel, 120, 120, 2895, 5000);

    selectorBox = new QFrame(leftPanel);
    selectorBox->setObjectName(u"selectorBox"_s);
    paint(selectorBox, QColor(0xC0, 0xF0, 0xC0));
    place(selectorBox, 120, 120, 2655, 3615);

    heading = new QLabel(selectorBox);
    heading->setFont(tahoma(12));
    heading->setAlignment(Qt::AlignCenter);
    place(heading, 0, 60, 2655, 360);

    status = new QLabel(selectorBox);
    status->setObjectName(u"status"_s);
    status->setFont(tahoma(8.25, true));
    status->setAlignment(Qt::AlignCenter);
    status->setTextFormat(Qt::PlainText);
    status->setAccessibleDescription(u"Counts of names, entries and hits"_s);
    place(status, 0, 3300, 2655, 255);

    SearchText = new QLineEdit(leftPanel);
    SearchText->setObjectName(u"SearchText"_s);
    place(SearchText, 120, 3840, 2655, 285);

    FindButton = button(leftPanel, "FindButton", u"Find"_s);
    place(FindButton, 120, 4200, 735, 375);
    FindHighlightButton = button(leftPanel, "FindHighlightButton", u"Find and Highlight"_s);
    paint(FindHighlightButton, highlightColor());
    place(FindHighlightButton, 960, 4200, 1815, 375);
    SaveDoc = button(leftPanel, "SaveDoc", u"Save as Text Document"_s);
    SaveDoc->setFont(tahoma(9.75));
    place(SaveDoc, 120, 4680, 2655, 615);
    PrintHKReport = button(leftPanel, "PrintHKReport", u"Print Report"_s);
    PrintHKReport->setFont(tahoma(9.75));
    place(PrintHKReport, 120, 5400, 2655, 615);

    whiteBar = new QFrame(this);
    whiteBar->setObjectName(u"whiteBar"_s);
    paint(whiteBar, Qt::white);
    place(whiteBar, 3120, 120, 135, 5000);

    RTB = new RichTextBox(this);
    RTB->setObjectName(u"RTB"_s);
    RTB->useLogLayout();
    RTB->setLocked(true);
    RTB->setHideSelection(false);
    place(RTB, 3240, 120, 5000, 5000);

    connect(FindButton, &QPushButton::clicked, this, &ReportWindow::FindNext);
    connect(FindHighlightButton, &QPushButton::clicked, this, [this] {
        if (!SearchText->text().isEmpty())
            HighlightAll(SearchText->text(), FindHighlightButton->palette().color(QPalette::Button));
    });
    connect(SaveDoc, &QPushButton::clicked, this, &ReportWindow::saveReport);
    connect(PrintHKReport, &QPushButton::clicked, this, &ReportWindow::printReport);
    connect(&SearchTIM, &VbTimer::fired, this, [this] {
        SearchTIM.setEnabled(false);
        FindButton->setText(u"Find"_s);
    });
    connect(&FNDTim, &VbTimer::fired, this, [this] {
        FNDTim.setEnabled(false);
        status->setText(entryStatus());
    });
    connect(&Focustim, &VbTimer::fired, this, [this] {
        Focustim.setEnabled(false);
        SearchText->setFocus();
    });
}

ReportWindow::~ReportWindow() = default;

QString ReportWindow::entriesLocated(int count)
{
    return QString::number(count) + (count == 1 ? u" Entry Located"_s : u" Entries Located"_s);
}

void ReportWindow::reportShown()
{
    FindButton->setText(u"Find"_s);
    FindActive = false;
    Focustim.setEnabled(true);
}

void ReportWindow::FindNext()
{
    const QString what = SearchText->text();
    if (what.isEmpty())
        return;
    if (SearchTIM.enabled()) {
        SearchTIM.setEnabled(false);
        FindButton->setText(u"Find"_s);
    }
    const bool first = !FindActive;
    if (first) {
        FindActive = true;
        RTB->setSelStart(0);
    }
    const int hit = RTB->find(what, first ? 0 : NextStart);
    if (hit >= 0) {
        NextStart = hit + RTB->selLength();
        FindButton->setText(u"Next"_s);
        return;
    }
    FindButton->setText(first ? u"UTL"_s : u"END"_s);
    context_.boxes.beep();
    SearchTIM.setEnabled(true);
    FindActive = false;
}

void ReportWindow::HighlightAll(const QString& text, const QColor& color)
{
    const int caret = RTB->selStart();
    // Highlights change no text, so the hits found up front stay where they
    // are while each is marked as a selection of it would be.
    const QList<int> hits = RTB->findAll(text, RichTextBox::WholeWord);
    RTB->addHighlights(hits, int(text.size()), color);
    RTB->setSelStart(caret);
    status->setText(QString::number(hits.size()) + u" Found"_s);
    FNDTim.setEnabled(true);
}

void ReportWindow::HighlightSelection(RichTextBox& box, const QColor& color)
{
    const int length = box.selLength();
    if (length <= 0)
        return;
    const int start = box.selStart();
    // The colour goes onto the selected characters themselves; the box adds
    // it to the end of its colour table the first time, as the saved RTF shows.
    box.addHighlight(start, length, color);
    box.setSelStart(start + length);
}

void ReportWindow::writeTitle(RichTextBox& box, const QString& eventLine, const QString& titleLine) const
{
    box.clear();
    QTextCursor c(box.document());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    c.insertText(u" "_s + kCrlf);
    QTextCharFormat big;
    big.setFontPointSize(22);
    big.setFontWeight(QFont::Bold);
    c.insertText(context_.agencyText + u" - "_s + context_.teamText + kCrlf + eventLine + kCrlf + titleLine + kCrlf
                     + QString(82, u'-') + kCrlf,
                 big);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    c.setBlockFormat(left);
    QTextCharFormat normal;
    normal.setFontPointSize(12);
    normal.setFontWeight(QFont::Normal);
    c.insertText(u" "_s + kCrlf, normal);
}

namespace {

// The line break and the 57 hyphens after each entry.
constexpr qsizetype kRuleLength = 2 + 57;

// Puts entries at the end of a report, each header bold, its body plain and
// the rule after it.
class EntryWriter {
public:
    explicit EntryWriter(RichTextBox& box) : cursor_(box.document())
    {
        cursor_.movePosition(QTextCursor::End);
        bold_.setFontPointSize(12);
        bold_.setFontWeight(QFont::Bold);
        plain_.setFontPointSize(12);
        plain_.setFontWeight(QFont::Normal);
    }
    void put(const ReportScans::Entry& e)
    {
        cursor_.insertText(e.header, bold_);
        cursor_.insertText(e.body + rule_, plain_);
    }
    QTextCursor& cursor() { return cursor_; }

private:
    QTextCursor cursor_;
    QTextCharFormat bold_;
    QTextCharFormat plain_;
    const QString rule_ = kCrlf + QString(kRuleLength - 2, u'-');
};

} // namespace

void ReportWindow::appendEntries(RichTextBox& box, const QList<ReportScans::Entry>& entries)
{
    EntryWriter writer(box);
    writer.cursor().beginEditBlock();
    for (const ReportScans::Entry& e : entries)
        writer.put(e);
    writer.cursor().endEditBlock();
}

void ReportWindow::queueEntries(RichTextBox& box, std::shared_ptr<ReportScans::EntryScan> scan,
                                std::function<void(int count)> done)
{
    // Read once while the box holds only the title: the box then keeps its
    // text up to date entry by entry, and a read of the whole report once
    // it is in copies nothing more.
    box.text();
    box.queueWork([scan = std::move(scan), done = std::move(done), next = qsizetype(0)](
                      RichTextBox& into, const QDeadlineTimer& deadline) mutable {
        // A report whose window closed is not built on.
        if (isClosing(into.window()))
            return true;
        try {
            if (!scan->scan(deadline))
                return false;
            const QList<ReportScans::Entry>& entries = scan->entries();
            if (next == 0) {
                // The report's whole length, known once it is scanned.
                qsizetype length = into.textLength();
                for (const ReportScans::Entry& e : entries)
                    length += e.header.size() + e.body.size() + kRuleLength;
                into.reserveText(length);
            }
            // An entry at a time (a few kilobytes at most), the step's
            // entries one change of the document, so that the box and its
            // layout take them in once. Taking them in costs more than
            // putting them, in proportion to their length: a step puts them
            // for half the time left, and no more than so many characters.
            constexpr qsizetype kMostCharsPerStep = 256 * 1024;
            const bool forever = deadline.isForever();
            const QDeadlineTimer putting = forever ? deadline : QDeadlineTimer(deadline.remainingTime() / 2);
            qsizetype chars = 0;
            EntryWriter writer(into);
            struct OneChange {
                QTextCursor& cursor;
                explicit OneChange(QTextCursor& c) : cursor(c) { cursor.beginEditBlock(); }
                ~OneChange() { cursor.endEditBlock(); }
            } change(writer.cursor());
            while (next < entries.size()) {
                const ReportScans::Entry& e = entries[next++];
                writer.put(e);
                chars += e.header.size() + e.body.size();
                if (next < entries.size() && !forever && (putting.hasExpired() || chars >= kMostCharsPerStep))
                    return false;
            }
        } catch (const std::exception&) {
            if (done)
                done(-1);
            return true;
        }
        if (done)
            done(int(scan->entries().size()));
        return true;
    });
}

void ReportWindow::takeSnapshot(RichTextBox& mainLog, int position, int length,
                                std::function<void(std::shared_ptr<const LogSnapshot>)> taken)
{
    auto copy = std::make_shared<LogSnapshot>();
    copy->leaveOut(position, length);
    mainLog.queueWholeWork([window = QPointer<ReportWindow>(this), copy, taken = std::move(taken)](
                               RichTextBox& log, const QDeadlineTimer& deadline) {
        // A window closed meanwhile takes nothing; the copy goes with it.
        if (isClosing(window.data()))
            return true;
        if (!copy->copyStep(log, deadline))
            return false;
        // The report is cut in the window's own steps, from the next turn,
        // so that the log goes on with what arrived meanwhile.
        QTimer::singleShot(0, window.data(), [window, copy, taken] {
            if (!isClosing(window.data()))
                taken(copy);
        });
        return true;
    });
}

void ReportWindow::printReport()
{
    if (RTB->textLength() <= 9) {
        context_.boxes.show(QString(), u"There is no report to Print.     "_s, BoxIcon::Information);
        return;
    }
    if (!context_.printers.choose(this, printTitle()))
        return;
    BusyPointer busy;
    PrintRTF(*RTB, context_.printers.printer(), kMarginTwips, kMarginTwips, kMarginTwips, kMarginTwips);
}

void ReportWindow::saveReport()
{
    if (RTB->textLength() <= 9) {
        context_.boxes.show(QString(), u"There is no report to Save.     "_s, BoxIcon::Information);
        return;
    }
    const SaveFileRequest request{u"Save As"_s, context_.deskTopPath, QString(), u"rtf"_s,
                                  u"RichText Files (*.rtf)"_s};
    const std::optional<QString> path = context_.dialogs.saveFileName(this, request);
    if (!path || path->size() < 3)
        return;
    // Reports are rich text files, whatever the case of their ".rtf".
    if (QFileInfo(*path).suffix().compare(u"rtf"_s, Qt::CaseInsensitive) != 0) {
        context_.boxes.show(u"Save"_s, u"Copies are saved as .rtf files only."_s, BoxIcon::Information);
        return;
    }
    errno = 0;
    if (ReplaceFileWhole(*path, RTB->textRtf()))
        return;
    const int number = errno != 0 ? errno : EIO;
    context_.boxes.show(u"Save Error"_s,
                        u"An Error occurred while trying to save this report."_s + kCrlf + u"Error Number "_s
                            + QString::number(number) + u" - "_s
                            + QString::fromStdString(std::generic_category().message(number)),
                        BoxIcon::Critical);
}

void ReportWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc has no action here: a dialog would close on it and take the report
    // and its highlights with it. Only the close box ends the window.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int width = twips(event->size().width()) + kFrameWidthTwips;
    const int height = twips(event->size().height()) + kFrameHeightTwips;
    // A step whose size would be negative is skipped; the others still run.
    if (height - 825 >= 0) {
        leftPanel->resize(leftPanel->width(), px(height - 825));
        RTB->resize(RTB->width(), px(height - 825));
        whiteBar->resize(whiteBar->width(), RTB->height());
    }
    if (width - 3595 >= 0)
        RTB->resize(px(width - 3595), RTB->height());
}

} // namespace qev
