// BuildPreview and ScalePreview of the print window for the last page of a 1 KiB and of a
// 1 GiB capture (the two medians should be about equal), and 100 pages printed into a PDF
// file through QPrinter. The bottom margin is chosen so that a page holds 32 rows: then the
// last page of both captures is full and the two previews draw the same amount.

#include "hexview/widget/hexeditor.h"
#include "hexview/widget/hexpages.h"
#include "printing/updown.h"
#include "printing/uprinting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void configure(THexEditorEx& view) {
    HexDocument& document = view.document();
    // A fixed offset width: with an automatic one the 1 GiB rows are wider, print in a
    // smaller font and so hold more rows per page than the 1 KiB ones.
    document.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("8!10:0x|")); });
    document.changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(true); });
    document.changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(15);
    view.setFont(font);
    view.setShowRuler(true);
    THexPrintOptions& print = view.printOptions();
    print.PageHeader = QStringLiteral("%F|(%<)|%P pages");
    print.PageFooter = QStringLiteral("%d %t||%p");
    print.Flags = pfSelectionBold | pfIncludeRuler;
    view.resize(800, 600);
}

void fill(HexDocument& document, qint64 total) {
    const qint64 chunk = std::min<qint64>(total, 64LL << 20);
    QByteArray bytes(chunk, Qt::Uninitialized);
    // A 1 KiB period: the last page of either capture shows the same bytes, so glyphs the
    // font lacks cost both the same.
    for (qint64 i = 0; i < chunk; ++i)
        bytes[i] = char(((i & 1023) * 7) ^ ((i & 1023) >> 8));
    for (qint64 done = 0; done < total; done += chunk)
        document.appendBytes(bytes.constData(), std::min(chunk, total - done), {}, false);
    document.setCaret(total / 2);
}

struct PreviewRun {
    PreviewRun(THexEditorEx& view, QPrinter& printer)
        : window(view, nullptr, printer, false) {
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
        window.udPage->setPosition(window.udPage->maximum());
    }
    void once() {
        QElapsedTimer timer;
        timer.start();
        window.BuildPreview();
        window.ScalePreview();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    double median() {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }
    TfmPrinting window;
    std::vector<double> times;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temp.filePath(QStringLiteral("preview.pdf")));

    THexEditorEx small;
    configure(small);
    fill(small.document(), 1024);
    THexEditorEx huge;
    configure(huge);
    fill(huge.document(), 1LL << 30);

    // 32 rows per page divide the 64 rows of 1 KiB and the 2^26 rows of 1 GiB.
    for (int bottom = 25; bottom < 250; ++bottom) {
        small.printOptions().MarginBottom = huge.printOptions().MarginBottom = bottom;
        if (HexPageComposer(small, HexPageGeometry::of(printer)).rowsPerPage() <= 32) break;
    }
    const int rows = HexPageComposer(small, HexPageGeometry::of(printer)).rowsPerPage();
    if (rows != 32) std::fprintf(stderr, "bench_print: %d rows per page, not 32\n", rows);

    // Alternating runs, after warm-up rounds, so both see the same machine load and caches.
    PreviewRun smallRun(small, printer);
    PreviewRun hugeRun(huge, printer);
    for (int i = 0; i < 5; ++i) {
        smallRun.once();
        hugeRun.once();
    }
    smallRun.times.clear();
    hugeRun.times.clear();
    for (int i = 0; i < 31; ++i) {
        smallRun.once();
        hugeRun.once();
    }
    if (smallRun.window.previewPicture()->rowCount() != hugeRun.window.previewPicture()->rowCount())
        std::fprintf(stderr, "bench_print: the last pages hold %d and %d rows\n",
                     smallRun.window.previewPicture()->rowCount(),
                     hugeRun.window.previewPicture()->rowCount());
    const double smallMs = smallRun.median();
    const double hugeMs = hugeRun.median();
    std::printf("BENCH preview_ms_1k %.2f ms\n", smallMs);
    std::printf("BENCH preview_ms_1g %.2f ms\n", hugeMs);
    std::printf("BENCH preview_ratio_1g_to_1k %.2f ratio\n", hugeMs / smallMs);

    // 100 full pages of the huge capture into a PDF file.
    QPrinter file(QPrinter::HighResolution);
    file.setOutputFormat(QPrinter::PdfFormat);
    file.setOutputFileName(temp.filePath(QStringLiteral("pages.pdf")));
    constexpr int Pages = 100;
    QElapsedTimer timer;
    timer.start();
    {
        QPainter painter(&file);
        for (int page = 1; page <= Pages; ++page) {
            HexPrintPage(huge, painter, page);
            if (page != Pages) file.newPage();
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("BENCH print_pages_s %.1f pages/s\n", Pages * 1000.0 / ms);
    std::printf("BENCH print_ms_per_page %.2f ms\n", ms / Pages);
    return 0;
}
