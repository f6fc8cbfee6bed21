// What the hex view repaints while data streams in: only changed rows, at most once a frame,
// scrolls by moving pixels, and once the stream is quiet the screen shows what a full
// repaint would. The view's frames read a clock the test advances, and the test runs what
// is due on it and turns the event loop: no check waits for a real timer.

#include "core/framethrottle.h"
#include "hexview/widget/hexeditor.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// Collects the regions the view's viewport is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    // Everything painted so far; grabbing a fresh image paints too, so take this before.
    QRegion painted() const {
        QRegion all;
        for (const QRegion& region : regions)
            all += region;
        return all;
    }
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

struct Fixture {
    THexEditor editor;
    qint64 now = 1000; // the view's frame clock
    Fixture() {
        editor.setFrameClock([this] { return now; });
        editor.resize(560, 16 * 20);
        editor.show();
        editor.activateWindow();
    }
    // A burst's worth of time passes: frames due by then run, and the event loop turns once.
    void tick(qint64 milliseconds) {
        now += milliseconds;
        editor.runDueFrames();
        QCoreApplication::processEvents();
    }
    // Quiet for longer than any frame: what waited is run and painted.
    void settle() {
        for (int turn = 0; turn < 4; ++turn)
            tick(1000);
    }
    HexDocument& doc() { return editor.document(); }
    QWidget* viewport() { return editor.viewport(); }
    int rowHeight() const { return editor.layout().rowHeight; }
    // The viewport as the window's backing store holds it: what the user sees.
    QImage onScreen() {
        const QPoint at = viewport()->mapTo(&editor, QPoint());
        const QPixmap shot = editor.screen()->grabWindow(editor.winId(), at.x(), at.y(), viewport()->width(),
                                                         viewport()->height());
        return shot.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The viewport painted afresh from the document.
    QImage fresh() { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void append(int count, char seed) {
        QByteArray bytes(count, seed);
        for (int i = 0; i < count; ++i)
            bytes[i] = char(seed + i);
        doc().appendBytes(bytes.constData(), bytes.size(), QString(), true);
    }
};

} // namespace

class TestHexEditorRepaint : public QObject {
    Q_OBJECT
private slots:
    void quietStreamShowsWhatAFullRepaintShows_data();
    void quietStreamShowsWhatAFullRepaintShows();
    void burstAfterPausePaintsOnlyItsRows();
    void burstAfterPauseShowsWithoutWaitingForAFrame();
    void scrollRepaintsOnlyTheRowsComingIntoView();
    void scrollBarRepaintsOnlyWhenItsSliderMoves();
    void changeRepaintsOnlyTheRowsItTouches_data();
    void changeRepaintsOnlyTheRowsItTouches();
    void settingMeasuresOnlyWhenCellsMove_data();
    void settingMeasuresOnlyWhenCellsMove();
};

void TestHexEditorRepaint::quietStreamShowsWhatAFullRepaintShows_data() {
    QTest::addColumn<int>("bursts");
    QTest::addColumn<int>("burstSize");
    QTest::addColumn<QString>("after");
    QTest::newRow("within the view") << 10 << 12 << "";
    QTest::newRow("past the bottom") << 400 << 12 << "";
    QTest::newRow("large bursts past the bottom") << 60 << 700 << "";
    QTest::newRow("then clear all") << 200 << 12 << "clear";
    QTest::newRow("then caret up") << 200 << 12 << "caret";
    QTest::newRow("then scrolled to the top") << 200 << 12 << "top";
}

void TestHexEditorRepaint::quietStreamShowsWhatAFullRepaintShows() {
    QFETCH(int, bursts);
    QFETCH(int, burstSize);
    QFETCH(QString, after);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    // Bursts arrive faster than frames; the event loop turns between them, as with a line.
    for (int i = 0; i < bursts; ++i) {
        f.append(burstSize, char(i));
        f.tick(5);
    }
    if (after == QLatin1String("clear")) {
        f.doc().selectAll();
        f.doc().deleteSelection(QString());
    } else if (after == QLatin1String("caret")) {
        f.doc().setCaret(f.doc().dataLength() - 40);
    } else if (after == QLatin1String("top")) {
        f.editor.setTopRow(0);
    }
    f.settle();
    QCOMPARE(f.onScreen(), f.fresh());
    // The scroll bar follows a stream less often; quiet, it shows where the view is.
    const qint64 maxTop = std::max<qint64>(0, f.doc().rowCount() - f.editor.visibleRowCount());
    QCOMPARE(qint64(f.editor.verticalScrollBar()->maximum()), maxTop);
    QCOMPARE(qint64(f.editor.verticalScrollBar()->value()), f.editor.topRow());
}

void TestHexEditorRepaint::burstAfterPausePaintsOnlyItsRows() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    f.append(32, 1);
    f.doc().setCaret(31); // on the second row, nothing selected
    QVERIFY(!f.doc().caret().hasSelection());
    f.settle();
    QCOMPARE(f.onScreen(), f.fresh());
    PaintRecorder paints(f.viewport());
    f.append(16, 2);
    f.settle();
    QVERIFY(!paints.regions.isEmpty());
    const QRegion painted = paints.painted();
    QCOMPARE(f.onScreen(), f.fresh());
    // The caret's old row, the new row and the append row below it.
    QVERIFY2(painted.boundingRect().height() <= 3 * f.rowHeight(),
             qPrintable(QStringLiteral("%1 px").arg(painted.boundingRect().height())));
    QVERIFY(painted.boundingRect().top() >= f.rowHeight());
}

void TestHexEditorRepaint::burstAfterPauseShowsWithoutWaitingForAFrame() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    f.append(32, 1);
    f.settle();
    QCOMPARE(f.onScreen(), f.fresh());
    // Quiet for longer than a frame: the next burst is on screen within the turns of the
    // event loop it arrives in, with no timer of a frame to wait for.
    f.now += 2 * FrameThrottle::FrameMilliseconds;
    PaintRecorder paints(f.viewport());
    f.append(16, 2);
    for (int turn = 0; turn < 5 && paints.regions.isEmpty(); ++turn)
        QCoreApplication::processEvents();
    QVERIFY2(!paints.regions.isEmpty(), "nothing painted without waiting");
    QCOMPARE(f.onScreen(), f.fresh());
}

void TestHexEditorRepaint::scrollRepaintsOnlyTheRowsComingIntoView() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    f.append(16 * 100, 3);
    f.doc().setCaret(0);
    f.editor.setTopRow(0);
    // The scroll bar comes into view at its own pace, and takes room from the viewport.
    f.settle();
    QCOMPARE(f.editor.verticalScrollBar()->maximum(), 100 + 1 - f.editor.visibleRowCount());
    QCOMPARE(f.onScreen(), f.fresh());
    PaintRecorder paints(f.viewport());
    f.editor.setTopRow(2);
    f.settle();
    QVERIFY(!paints.regions.isEmpty());
    const QRegion painted = paints.painted();
    QCOMPARE(f.onScreen(), f.fresh());
    // Two rows come in at the bottom, plus the part row below them.
    QVERIFY2(painted.boundingRect().height() <= 3 * f.rowHeight(),
             qPrintable(QStringLiteral("%1 px").arg(painted.boundingRect().height())));
    // A jump further than the view holds repaints every row, but not the ruler above them.
    f.editor.setShowRuler(true);
    f.settle();
    QVERIFY(f.editor.layout().rulerHeight > 0);
    paints.regions.clear();
    f.editor.setTopRow(60);
    f.settle();
    QVERIFY(!paints.regions.isEmpty());
    QCOMPARE(paints.painted().boundingRect().top(), f.editor.layout().rulerHeight);
    QCOMPARE(f.onScreen(), f.fresh());
}

void TestHexEditorRepaint::scrollBarRepaintsOnlyWhenItsSliderMoves() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QScrollBar* bar = f.editor.verticalScrollBar();
    const auto barOnScreen = [&] {
        const QPoint at = bar->mapTo(&f.editor, QPoint());
        return f.editor.screen()
            ->grabWindow(f.editor.winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // The bar as the style draws it now, with nothing hovered or pressed.
    const auto barFresh = [&] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        QImage image(bar->size(), QImage::Format_RGB32);
        image.fill(bar->palette().color(QPalette::Window));
        QPainter painter(&image);
        bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
        return image;
    };
    // Long enough that the slider is at its smallest; the caret at the end keeps the view there.
    f.append(16 * 20000, 4);
    f.doc().setCaret(f.doc().dataLength());
    f.settle();
    QCOMPARE(qint64(bar->value()), f.editor.topRow());
    // Activation repaints every widget in its new colours; it must be over first.
    QVERIFY(QTest::qWaitForWindowActive(&f.editor));
    f.settle();
    QCOMPARE(barOnScreen(), barFresh());
    // Bursts 5 ms apart, with a turn of the event loop between them as with a line.
    PaintRecorder paints(bar);
    for (int i = 0; i < 20; ++i) {
        f.append(16, char(i));
        f.doc().setCaret(f.doc().dataLength());
        f.tick(5);
    }
    // The bars' frame is over: they follow the data.
    f.settle();
    QCOMPARE(qint64(bar->maximum()), f.doc().rowCount() - f.editor.visibleRowCount());
    QCOMPARE(qint64(bar->value()), f.editor.topRow());
    // A repaint of the rows after that: a repaint of the bar asked for before would come with
    // it, as one update of the window paints every widget waiting.
    PaintRecorder rows(f.viewport());
    f.viewport()->update();
    f.settle();
    QVERIFY(!rows.regions.isEmpty());
    QCOMPARE(paints.regions.size(), 0);
    QCOMPARE(barOnScreen(), barFresh());
    // A slider that moves is painted where it went, also back at a place drawn before.
    f.editor.setTopRow(0);
    f.settle();
    QCOMPARE(bar->value(), 0);
    QVERIFY(!paints.regions.isEmpty());
    QCOMPARE(barOnScreen(), barFresh());
    f.editor.setTopRow(f.doc().rowCount());
    f.settle();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(barOnScreen(), barFresh());
}

void TestHexEditorRepaint::changeRepaintsOnlyTheRowsItTouches_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("endRow"); // -1: to the last row
    QTest::newRow("one byte replaced") << "replace" << 5 << 6;
    QTest::newRow("one digit typed over") << "type" << 5 << 6;
    QTest::newRow("selection grows by a row") << "grow" << 4 << 6;
    QTest::newRow("selection loses its first rows") << "shrink" << 2 << 4;
    QTest::newRow("one byte inserted") << "insert" << 3 << -1;
    QTest::newRow("a nibble deleted") << "nibble" << 7 << 10; // in place, to the last byte
}

// Ten rows of 16 bytes; each change starts from a quiet screen.
void TestHexEditorRepaint::changeRepaintsOnlyTheRowsItTouches() {
    QFETCH(QString, change);
    QFETCH(int, firstRow);
    QFETCH(int, endRow);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    f.append(16 * 10, 1);
    HexDocument& doc = f.doc();
    if (change == QLatin1String("replace")) {
        doc.setSelectionStart(0x53);
        doc.setSelectionEnd(0x53);
    } else if (change == QLatin1String("type")) {
        doc.setInsertMode(false);
        doc.setCaret(0x53);
    } else if (change == QLatin1String("grow") || change == QLatin1String("shrink")) {
        doc.setCaretAndSelection(0x4F, 0x20);
    } else {
        doc.setCaret(0x35);
    }
    f.settle();
    QCOMPARE(f.onScreen(), f.fresh());
    PaintRecorder paints(f.viewport());
    if (change == QLatin1String("replace") || change == QLatin1String("insert"))
        doc.replaceSelection("Q");
    else if (change == QLatin1String("type"))
        QVERIFY(doc.typeHexDigit(0xA));
    else if (change == QLatin1String("grow"))
        doc.setCaretAndSelection(0x5F, 0x20);
    else if (change == QLatin1String("shrink"))
        doc.setCaretAndSelection(0x4F, 0x40);
    else
        doc.deleteNibble(0x75, true);
    f.settle();
    QVERIFY(!paints.regions.isEmpty());
    const QRegion painted = paints.painted(); // before the fresh grab below paints it all
    QCOMPARE(f.onScreen(), f.fresh());
    if (endRow < 0) endRow = int(doc.rowCount());
    const int top = f.editor.layout().rulerHeight;
    const QRect rows(0, top + firstRow * f.rowHeight(), f.viewport()->width(),
                     (endRow - firstRow) * f.rowHeight());
    QCOMPARE(painted.boundingRect(), rows);
}

void TestHexEditorRepaint::settingMeasuresOnlyWhenCellsMove_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("measures");
    QTest::newRow("translation") << "translation" << false;
    QTest::newRow("swap nibbles") << "nibbles" << false;
    QTest::newRow("hex case") << "case" << false;
    QTest::newRow("mask character") << "mask" << false;
    QTest::newRow("bytes per column") << "column" << true;
    QTest::newRow("bytes per unit") << "unit" << true;
}

// The view is kept from hearing a narrower offset format, so its gutter shows whether a
// later setting measured the layout again. Either way the whole view is repainted.
void TestHexEditorRepaint::settingMeasuresOnlyWhenCellsMove() {
    QFETCH(QString, change);
    QFETCH(bool, measures);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    f.append(16 * 10, 1);
    HexDocument& doc = f.doc();
    const int wideGutter = f.editor.layout().gutterWidth;
    {
        const QSignalBlocker quiet(doc);
        doc.changeDisplay([](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:|")); });
    }
    QCOMPARE(f.editor.layout().gutterWidth, wideGutter);
    f.settle();
    QCOMPARE(f.onScreen(), f.fresh());
    PaintRecorder paints(f.viewport());
    doc.changeDisplay([&](HexDisplaySettings& s) {
        if (change == QLatin1String("translation"))
            s.setTranslation(tkASCII);
        else if (change == QLatin1String("nibbles"))
            s.setSwapNibbles(true);
        else if (change == QLatin1String("case"))
            s.setHexLowerCase(true);
        else if (change == QLatin1String("mask"))
            s.setMaskChar(0);
        else if (change == QLatin1String("column"))
            s.setBytesPerColumn(4);
        else
            s.setBytesPerUnit(2);
    });
    f.settle();
    QVERIFY(!paints.regions.isEmpty());
    const QRegion painted = paints.painted();
    QCOMPARE(f.onScreen(), f.fresh());
    // Two prefix characters fewer once measured.
    const int gutter = f.editor.layout().gutterWidth;
    QCOMPARE(gutter, measures ? wideGutter - 2 * f.editor.layout().charWidth : wideGutter);
    QCOMPARE(painted.boundingRect(), f.viewport()->rect());
}

QTEST_MAIN(TestHexEditorRepaint)
#include "tst_hexeditor_repaint.moc"
