/*
 * Runs one print job through a painter, drawing into a temporary PDF for a real printer or
 * straight to the printer object when that already writes PDF. The caller calls begin, draws with
 * newPage between pages, then calls end or abort. An active painter is what marks a job as open:
 * end and abort return at once without one, so the destructor's abort leaves a finished job alone.
 */
#include "printing/printspool.h"

#include "core/exception.h"

#include <QFile>
#include <QPrinter>
#include <cups/cups.h>

PrintSpool::PrintSpool(QPrinter& printer)
    : m_printer(printer) {}

PrintSpool::~PrintSpool() {
    abort();
}

void PrintSpool::begin(const QString& title) {
    m_title = title;
    m_printer.setDocName(title);
    QPrinter* target = &m_printer;
    if (m_printer.outputFormat() != QPrinter::PdfFormat) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) throw Exception(QStringLiteral("No temporary folder for the print job."));
        // The same paper, printable area and resolution as the printer, so the pages come
        // out as the preview shows them.
        m_file = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_file->setOutputFormat(QPrinter::PdfFormat);
        m_file->setResolution(m_printer.resolution());
        m_file->setFullPage(m_printer.fullPage());
        m_file->setPageLayout(m_printer.pageLayout());
        m_file->setColorMode(m_printer.colorMode());
        m_file->setDocName(title);
        m_file->setCreator(QStringLiteral("analyzer"));
        m_file->setOutputFileName(m_dir->filePath(QStringLiteral("job.pdf")));
        target = m_file.get();
    }
    if (!m_painter.begin(target))
        throw Exception(QStringLiteral("The printer \"%1\" could not start the print job.")
                            .arg(m_printer.printerName().isEmpty() ? m_printer.outputFileName()
                                                                   : m_printer.printerName()));
}

bool PrintSpool::newPage() {
    // The page must break on the device the painter draws on, which is the temporary PDF if there
    // is one.
    return (m_file ? m_file.get() : &m_printer)->newPage();
}

void PrintSpool::end() {
    if (!m_painter.isActive()) return;
    // Ending the painter completes the PDF, so it comes before the file is handed on and before
    // its QPrinter is destroyed.
    m_painter.end();
    if (!m_file) return;
    const QString path = m_file->outputFileName();
    m_file.reset();
    const QByteArray name = m_printer.printerName().toLocal8Bit();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray title = m_title.toUtf8();
    cups_option_t* options = nullptr;
    int count = 0;
    // The PDF holds the pages once and the queue makes the copies: a count of 3 sends "3",
    // anything below 1 sends "1". Each call returns the new option count, which the next one
    // needs.
    count = cupsAddOption("copies", QByteArray::number(std::max(1, m_printer.copyCount())).constData(), count,
                          &options);
    // Automatic duplex is sent as long edge. With duplex off no option is added, and the queue's
    // own default applies.
    if (m_printer.duplex() == QPrinter::DuplexLongSide || m_printer.duplex() == QPrinter::DuplexAuto)
        count = cupsAddOption("sides", "two-sided-long-edge", count, &options);
    else if (m_printer.duplex() == QPrinter::DuplexShortSide)
        count = cupsAddOption("sides", "two-sided-short-edge", count, &options);
    if (m_printer.colorMode() == QPrinter::GrayScale)
        count = cupsAddOption("print-color-mode", "monochrome", count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(), title.constData(),
                                   count, options);
    // The file has been sent when the print call returns, so options and folder can go now, ahead
    // of the throw that a job number of 0 leads to.
    cupsFreeOptions(count, options);
    m_dir.reset();
    if (job == 0)
        throw Exception(QStringLiteral("The printer \"%1\" refused the print job: %2")
                            .arg(m_printer.printerName(), QString::fromUtf8(cupsLastErrorString())));
}

// Drops an open job: the temporary PDF is closed before its folder is deleted, and for direct
// output the partly written file is removed.
void PrintSpool::abort() {
    if (!m_painter.isActive()) return;
    m_painter.end();
    if (m_file) {
        m_file.reset();
        m_dir.reset(); // the pages go with the folder
    } else if (!m_printer.outputFileName().isEmpty()) {
        QFile::remove(m_printer.outputFileName());
    }
}
