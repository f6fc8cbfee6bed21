// Paints one full 1280x800 viewport of the hex view with 1 KiB and with 1 GiB of data, the
// caret in the middle of the data; the two medians should be about equal.

#include "hexview/widget/hexeditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each data size gets its own editor, which goes through configure, fill and
// medianPaintMicroseconds in that order, and main prints both medians and their ratio. Painting
// goes straight into an image through renderViewport, so no window is shown and no event loop
// takes part in the timing. The size here serves the widget and the image alike, so a full
// viewport is drawn.
constexpr QSize ViewportSize(1280, 800);

void configure(THexEditor& editor) {
    HexDocument& document = editor.document();
    document.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
    document.changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(true); });
    document.changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });
    editor.setShowRuler(true);
    editor.setDrawGridLines(true);
    editor.resize(ViewportSize);
}

void fill(HexDocument& document, qint64 total) {
    // The data goes in as pieces of at most 64 MiB: 1 GiB takes 16 appends of the same buffer,
    // 1024 bytes take one.
    const qint64 chunk = std::min<qint64>(total, 64LL << 20);
    QByteArray bytes(chunk, Qt::Uninitialized);
    for (qint64 i = 0; i < chunk; ++i)
        bytes[i] = char((i * 7) ^ (i >> 8));
    for (qint64 done = 0; done < total; done += chunk)
        document.appendBytes(bytes.constData(), std::min(chunk, total - done), {}, false);
    document.setCaret(total / 2);
}

double medianPaintMicroseconds(THexEditor& editor, int repetitions) {
    QImage image(ViewportSize, QImage::Format_RGB32);
    std::vector<double> times;
    times.reserve(size_t(repetitions));
    for (int i = 0; i < repetitions + 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            // The painter ends with this block, before the timer is read, so finishing the
            // painting counts too.
            QPainter painter(&image);
            editor.renderViewport(painter, QRect(QPoint(), ViewportSize));
        }
        if (i >= 5) // warm-up rounds fill the glyph caches
            times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    // Of 200 values this picks index 100 in sorted order, the upper of the two middle ones. An
    // empty vector has no such element, so at least one repetition is needed.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor chooses the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int Repetitions = 200;

    double small = 0;
    {
        THexEditor editor;
        configure(editor);
        fill(editor.document(), 1024);
        small = medianPaintMicroseconds(editor, Repetitions);
    }
    double huge = 0;
    {
        THexEditor editor;
        configure(editor);
        fill(editor.document(), 1LL << 30);
        huge = medianPaintMicroseconds(editor, Repetitions);
    }
    std::printf("BENCH paint_us_1k %.1f us\n", small);
    std::printf("BENCH paint_us_1g %.1f us\n", huge);
    std::printf("BENCH paint_ratio_1g_1k %.2f x\n", huge / small);
    return 0;
}
