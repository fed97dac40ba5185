/*
 * Supplies the printer a job goes to in two ways. SystemPrinters owns a high-resolution QPrinter
 * that the system print dialog sets up. PdfPrinters owns one that writes Letter PDF to a fixed
 * path; it answers the dialog itself and records how it was asked. pdfPageCount counts the page
 * objects in a PDF's bytes.
 */
#include "platform/Printers.h"

#include "platform/WaitScope.h"

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qev {

SystemPrinters::SystemPrinters() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

SystemPrinters::~SystemPrinters() = default;

bool SystemPrinters::choose(QWidget* parent, const QString& title)
{
    QPrintDialog dialog(printer_.get(), parent);
    dialog.setWindowTitle(title);
    // Selection, page range and current page are all turned off, leaving only the choice of
    // printer and whole-document output.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return execModal(dialog) == QDialog::Accepted;
}

QPrinter& SystemPrinters::printer()
{
    return *printer_;
}

PdfPrinters::PdfPrinters(const QString& path)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(path);
    printer_->setPageSize(QPageSize(QPageSize::Letter));
}

PdfPrinters::~PdfPrinters() = default;

bool PdfPrinters::choose(QWidget*, const QString& title)
{
    ++dialogs;
    lastTitle = title;
    return accept;
}

QPrinter& PdfPrinters::printer()
{
    return *printer_;
}

int pdfPageCount(QByteArrayView pdf)
{
    // "/Type /Page" names a page; "/Type /Pages" the tree above them.
    static const QRegularExpression page(u"/Type\\s*/Page(?![a-zA-Z])"_s);
    // Latin-1 turns each byte into one character, so binary streams cannot fail decoding or shift
    // the matches.
    const QString text = QString::fromLatin1(pdf);
    int count = 0;
    // The pattern's lookahead rejects "/Pages", so a file with three pages and one page tree
    // counts 3.
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace qev
