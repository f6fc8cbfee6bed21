#include "printing/printerchoice.h"

#include "core/exception.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace {

// A named printer, or a PDF output with a file. A printer made while the system had none
// is Qt's PDF output without a file.
bool printerReady(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
    return !printer.printerName().isEmpty();
}

} // namespace

void ensurePrinter(QPrinter& printer) {
    // Qt falls back to a PDF output without a file when there is no printer.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) return;
    const QString chosen =
        printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
    if (!chosen.isEmpty()) {
        if (!QPrinterInfo::printerInfo(chosen).isNull()) return;
        throw Exception(QStringLiteral("The printer \"%1\" is not available.").arg(chosen));
    }
    QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
    if (fallback.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty()) fallback = all.first();
    }
    if (fallback.isNull())
        throw Exception(QStringLiteral(
            "No printer is available. Add a printer to the system or choose one with Print Setup."));
    printer.setPrinterName(fallback.printerName());
    // Qt leaves the printer as it was when it cannot switch to the queue.
    if (!printerReady(printer) || printer.printerName() != fallback.printerName())
        throw Exception(QStringLiteral("The printer \"%1\" cannot be used.").arg(fallback.printerName()));
}
