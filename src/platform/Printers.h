#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace qev {

// The printer seam: the system print dialog and the printer a job goes to.
// Production shows QPrintDialog; tests print to a PDF file and answer the
// dialog themselves.
class Printers {
public:
    virtual ~Printers() = default;
    // Shows the print dialog with this title (printer choice only: no page
    // range, no selection). False when the user cancels.
    virtual bool choose(QWidget* parent, const QString& title) = 0;
    // The printer the next job goes to.
    virtual QPrinter& printer() = 0;
};

class SystemPrinters final : public Printers {
public:
    SystemPrinters();
    ~SystemPrinters() override;
    bool choose(QWidget* parent, const QString& title) override;
    QPrinter& printer() override;

private:
    std::unique_ptr<QPrinter> printer_;
};

// Every job goes to one PDF file on Letter paper; the dialog is answered with
// `accept` and its titles are counted.
class PdfPrinters final : public Printers {
public:
    explicit PdfPrinters(const QString& path);
    ~PdfPrinters() override;
    bool choose(QWidget* parent, const QString& title) override;
    QPrinter& printer() override;

    bool accept = true;
    QString lastTitle;
    int dialogs = 0;

private:
    std::unique_ptr<QPrinter> printer_;
};

// The number of pages of a PDF as Qt writes it (its page objects).
int pdfPageCount(QByteArrayView pdf);

} // namespace qev
