// Paints one viewport of the timeline (ten rows) over a record of 10 events and over one of
// 10 million, scrolled to the middle; the two medians should be about equal. Also what the
// panel keeps per event beyond the record, with every row shown and with a toggle off.

#include "benchstats.h"
#include "capture/capturelog.h"
#include "timeline/timelinepanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <vector>

namespace {

constexpr int VisibleRows = 10;

// Requests and replies: a write of 8 bytes, then two bursts; one event in 50 is a line event.
// Every event is a row of its own, so ten events fill the viewport as ten million do.
void fill(capture::CaptureLog& log, qint64 events) {
    static const QByteArray request("\x01\x03\x00\x00\x00\x0A\xC5\xCD", 8);
    static const char reply[] = "\x01\x03\x14\x00\x01\x00\x02\x00\x03\x00\x04";
    qint64 time = 1'798'891'200'000'000;
    for (qint64 i = 0; i < events; ++i) {
        time += 1000;
        switch (i % 50 == 49 ? 3 : i % 3) {
        case 0:
            log.appendSent(request, time, time + 800, 0);
            break;
        case 1:
            log.appendReceived(reply, 6, time, true);
            break;
        case 2:
            log.appendReceived(reply + 6, 5, time, true);
            break;
        case 3:
            log.appendLineState(capture::line::Cts, capture::line::Cts | capture::line::Dsr);
            break;
        }
    }
}

double medianPaintMicroseconds(timeline::TimelinePanel& panel, int repetitions) {
    QWidget* viewport = panel.view().viewport();
    QImage image(viewport->size(), QImage::Format_RGB32);
    std::vector<double> times;
    for (int i = 0; i < repetitions + 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        viewport->render(&image);
        if (i >= 5) times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return median(times);
}

void prepare(timeline::TimelinePanel& panel, const capture::CaptureLog& log) {
    QTableView& view = panel.view();
    const int rowHeight = view.verticalHeader()->defaultSectionSize();
    panel.resize(900, 200);
    panel.show();
    view.setFixedHeight(view.horizontalHeader()->sizeHint().height() + VisibleRows * rowHeight +
                        2 * view.frameWidth());
    panel.setSource(&log);
    QApplication::processEvents();
    view.scrollTo(panel.model().index(panel.model().rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int Repetitions = 200;

    double small = 0;
    {
        capture::CaptureLog log;
        fill(log, 10);
        timeline::TimelinePanel panel;
        prepare(panel, log);
        small = medianPaintMicroseconds(panel, Repetitions);
    }
    double huge = 0;
    {
        constexpr qint64 Events = 10'000'000;
        capture::CaptureLog log;
        fill(log, Events);
        timeline::TimelinePanel panel;
        prepare(panel, log);
        huge = medianPaintMicroseconds(panel, Repetitions);
        printFigure("timeline_bytes_per_event", double(panel.model().indexBytes()) / double(Events), "B");
        panel.model().setShown(true, false, true);
        printFigure("timeline_bytes_per_event_filtered", double(panel.model().indexBytes()) / double(Events),
                    "B");
        printFigure("timeline_record_bytes_per_event",
                    double(log.indexBytes() + log.arenaBytes()) / double(Events), "B");
    }
    printFigure("timeline_paint_us_10", small, "us");
    printFigure("timeline_paint_us_10m", huge, "us");
    printFigure("timeline_paint_ratio_10m_10", huge / small, "x");
    return 0;
}
