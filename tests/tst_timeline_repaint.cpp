// What the Timeline panel does while bursts stream in: it reads the record at most four times
// a second (a burst after a quiet spell at once, the last ones two frames after the stream),
// paints only the rows that came or changed and nothing around them, draws its cells as the
// style does, and the screen always shows what a full repaint would. The frames read a clock
// the test advances; no check waits for a timer.

#include "capture/capturelog.h"
#include "timeline/rowdelegate.h"
#include "timeline/timelinepanel.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace {

constexpr qint64 Noon = 1'798'891'200'123'456;

// Counts the paints a widget gets and the region they cover.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion painted;
    void clear() {
        paints = 0;
        painted = {};
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

struct Fixture {
    qint64 micros = Noon;
    capture::CaptureLog log{[this] { return micros; }};
    timeline::TimelinePanel panel;
    qint64 now = 1000; // the panel's frame clock
    Fixture() {
        panel.model().setTimeZone(QTimeZone::utc());
        panel.setFrameClock([this] { return now; });
        panel.resize(500, 300);
        panel.show();
        panel.setSource(&log);
    }
    QTableView& view() { return panel.view(); }
    QWidget* viewport() { return view().viewport(); }
    int rowHeight() { return view().rowHeight(0); }
    // A burst of `size` bytes, starting a row or going on in the last one.
    void burst(int size, bool start = true) {
        micros += 10'000;
        QVERIFY(log.appendReceived(QByteArray(size, 'a').constData(), size, micros, start));
    }
    // Time passes: a refresh due by then runs and the event loop turns (and paints) once.
    void tick(qint64 milliseconds) {
        now += milliseconds;
        panel.runDueRefresh();
        QCoreApplication::processEvents();
    }
    // Quiet for longer than any frame: what waited is run and painted.
    void settle() {
        for (int turn = 0; turn < 4; ++turn)
            tick(1000);
    }
    // A burst comes in as the window hands it over, and 10 ms pass.
    void streamed(int size, bool start = true) {
        burst(size, start);
        panel.requestRefresh();
        tick(10);
    }
    QImage onScreen(QWidget* widget) {
        const QPoint at = widget->mapTo(&panel, QPoint());
        return panel.screen()
            ->grabWindow(panel.winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage fresh(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

class TestTimelineRepaint : public QObject {
    Q_OBJECT
private slots:
    void aStreamRefreshesFourTimesASecond();
    void streamedRowsLookAsAFullPaint_data();
    void streamedRowsLookAsAFullPaint();
    void partsRepaintAtMostFourTimesASecond_data();
    void partsRepaintAtMostFourTimesASecond();
    void streamingRepaintsNoPartAround();
    void cellsLookAsTheStyleDrawsThem_data();
    void cellsLookAsTheStyleDrawsThem();
};

void TestTimelineRepaint::aStreamRefreshesFourTimesASecond() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    f.settle();
    PaintRecorder paints(f.viewport());
    // The first burst after a quiet spell shows at once.
    f.streamed(5);
    QCOMPARE(f.panel.model().rowCount(), 1);
    QCOMPARE(paints.paints, 1);
    // The next ones wait for the quarter second's end, and come in one paint.
    paints.clear();
    for (int burst = 0; burst < 23; ++burst)
        f.streamed(5);
    QCOMPARE(f.panel.model().rowCount(), 1);
    QCOMPARE(paints.paints, 0);
    f.streamed(5);
    QCOMPARE(f.panel.model().rowCount(), 25);
    QCOMPARE(f.panel.shownCount(), QStringLiteral("25 rows"));
    QCOMPARE(paints.paints, 1);
    // When the line goes quiet, the last rows come two frames after the last burst.
    paints.clear();
    f.streamed(5);
    f.streamed(5);
    f.tick(FrameThrottle::QuietMilliseconds - 20);
    QCOMPARE(f.panel.model().rowCount(), 25);
    f.tick(10);
    QCOMPARE(f.panel.model().rowCount(), 27);
    QCOMPARE(paints.paints, 1);
    // At rest nothing waits.
    paints.clear();
    f.tick(1000);
    QCOMPARE(paints.paints, 0);
}

void TestTimelineRepaint::streamedRowsLookAsAFullPaint_data() {
    QTest::addColumn<int>("rows"); // shown before the stream
    QTest::addColumn<bool>("followed");
    QTest::newRow("empty table") << 0 << true;
    QTest::newRow("following a full table") << 40 << true;
    QTest::newRow("looking further up") << 40 << false;
}

void TestTimelineRepaint::streamedRowsLookAsAFullPaint() {
    QFETCH(int, rows);
    QFETCH(bool, followed);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    for (int row = 0; row < rows; ++row)
        f.burst(3 + row % 5);
    f.panel.refresh();
    if (!followed) f.view().verticalScrollBar()->setValue(5);
    f.settle();
    PaintRecorder paints(f.viewport());
    // New rows, and reads going on in the last one, over several frames.
    for (int burst = 0; burst < 12; ++burst) {
        f.streamed(1 + burst, burst % 3 == 0);
    }
    f.settle();
    // New rows and the row they went on in, not the table (a grab below paints it all).
    const QRect painted = paints.painted.boundingRect();
    if (rows > 0)
        QVERIFY2(painted.height() < f.viewport()->height() / 2,
                 qPrintable(QString::number(painted.height())));
    QCOMPARE(f.onScreen(f.viewport()), f.fresh(f.viewport()));
    // The scroll range is the one a whole layout gives.
    QScrollBar* bar = f.view().verticalScrollBar();
    const int value = bar->value();
    const int maximum = bar->maximum();
    f.view().doItemsLayout();
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), value);
}

void TestTimelineRepaint::partsRepaintAtMostFourTimesASecond_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("scroll bar") << QString();
    QTest::newRow("row count") << QStringLiteral("timelineCount");
}

void TestTimelineRepaint::partsRepaintAtMostFourTimesASecond() {
    QFETCH(QString, part);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    for (int row = 0; row < 40; ++row)
        f.burst(3);
    f.panel.refresh();
    f.settle();
    QScrollBar* bar = f.view().verticalScrollBar();
    QWidget* widget = part.isEmpty() ? bar : f.panel.findChild<QWidget*>(part);
    QVERIFY(widget);
    PaintRecorder paints(widget);
    // A second of new rows, one per 10 ms.
    for (int burst = 0; burst < 100; ++burst)
        f.streamed(2);
    QVERIFY2(paints.paints <= 5, qPrintable(QString::number(paints.paints)));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(f.panel.shownCount(), QStringLiteral("140 rows"));
    // At rest it shows what is.
    f.settle();
    QCOMPARE(f.onScreen(widget), f.fresh(widget));
}

void TestTimelineRepaint::streamingRepaintsNoPartAround() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    for (int row = 0; row < 40; ++row)
        f.burst(3);
    f.panel.refresh();
    f.panel.markRow(39);
    f.settle();
    // The bar fills its own background, and the mark moving from row to row is no change of
    // the column titles: new rows repaint the rows, the bar and the count, nothing under or
    // beside them.
    PaintRecorder panel(&f.panel);
    PaintRecorder view(&f.view());
    PaintRecorder titles(f.view().horizontalHeader()->viewport());
    for (int burst = 0; burst < 100; ++burst) {
        f.streamed(2);
        f.panel.markRow(f.panel.model().rowCount() - 1);
    }
    f.settle();
    QCOMPARE(panel.paints, 0);
    QCOMPARE(view.paints, 0);
    QCOMPARE(titles.paints, 0);
}

void TestTimelineRepaint::cellsLookAsTheStyleDrawsThem_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("selected"); // a row, or -1
    QTest::newRow("wide") << 900 << -1;
    QTest::newRow("narrow: text cut") << 330 << -1;
    QTest::newRow("a row selected") << 600 << 3;
}

void TestTimelineRepaint::cellsLookAsTheStyleDrawsThem() {
    QFETCH(int, width);
    QFETCH(int, selected);
    Fixture f;
    f.panel.resize(width, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    // Every kind of row: bursts short and long, a write and its answer, port and line events,
    // a new day, and characters beyond ASCII in a note.
    capture::LineSettings settings;
    QVERIFY(f.log.appendPortOpened(QStringLiteral("/dev/ttyS0"), settings));
    f.burst(1);
    f.micros += 10'000;
    QVERIFY(f.log.appendReceived("\x01\x03\x00\x00\x00\x0a\xc5\xcd hello\x7f", 15, f.micros, true));
    f.micros += 10'000;
    QVERIFY(f.log.appendSent(QByteArray("AT\r\n"), f.micros, f.micros + 500, 0));
    f.burst(300);
    QVERIFY(f.log.appendLineState(capture::line::Cts | capture::line::Dsr, capture::line::Dsr));
    capture::LineSettings faster = settings;
    faster.baud = 115200;
    QVERIFY(f.log.appendSettingChanged(settings, faster));
    f.micros += 86'400'000'000;
    f.burst(12);
    QVERIFY(f.log.appendPortLost(capture::LostReason::Unplugged, QStringLiteral("Gerät entfernt – \u2192")));
    f.panel.refresh();
    if (selected >= 0) f.panel.markRow(selected);
    f.settle();
    auto* delegate = dynamic_cast<timeline::RowDelegate*>(f.view().itemDelegate());
    QVERIFY(delegate);
    const QImage drawn = f.fresh(f.viewport());
    delegate->setStyleOnly(true);
    const QImage byStyle = f.fresh(f.viewport());
    QCOMPARE(drawn, byStyle);
}

QTEST_MAIN(TestTimelineRepaint)
#include "tst_timeline_repaint.moc"
