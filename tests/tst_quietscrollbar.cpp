// The quiet scroll bar draws what the style's own bar draws, from its kept groove and a
// slider drawn afresh, wherever the slider stands; and a new range or value that leaves the
// slider on its pixels paints nothing.

#include "core/widget/quietscrollbar.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

QImage drawn(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestQuietScrollBar : public QObject {
    Q_OBJECT
private slots:
    void looksAsTheStylesBar_data();
    void looksAsTheStylesBar();
    void aStillSliderPaintsNothing();
};

void TestQuietScrollBar::looksAsTheStylesBar_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("values"); // one after another, on the same bar
    QTest::newRow("vertical, long slider") << Qt::Vertical << 30 << 20 << QList<int>{0, 15, 30};
    QTest::newRow("vertical, smallest slider") << Qt::Vertical << 1'000'000 << 20
                                               << QList<int>{1'000'000, 500'000, 0, 999'000};
    QTest::newRow("horizontal") << Qt::Horizontal << 400 << 50 << QList<int>{0, 200, 400};
    QTest::newRow("nothing to scroll") << Qt::Vertical << 0 << 20 << QList<int>{0};
}

void TestQuietScrollBar::looksAsTheStylesBar() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, maximum);
    QFETCH(int, page);
    QFETCH(QList<int>, values);
    const QSize size = orientation == Qt::Vertical ? QSize(16, 480) : QSize(480, 16);
    QuietScrollBar quiet(orientation);
    QScrollBar plain(orientation);
    plain.setAutoFillBackground(true);
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&quiet), &plain}) {
        bar->resize(size);
        bar->setRange(0, maximum);
        bar->setPageStep(page);
    }
    for (const int value : values) {
        quiet.setValue(value);
        plain.setValue(value);
        QCOMPARE(drawn(quiet), drawn(plain));
    }
    // Another size draws the groove again.
    quiet.resize(size / 2);
    plain.resize(size / 2);
    QCOMPARE(drawn(quiet), drawn(plain));
}

void TestQuietScrollBar::aStillSliderPaintsNothing() {
    QWidget window;
    auto* bar = new QuietScrollBar(Qt::Vertical, &window);
    bar->setGeometry(0, 0, 16, 400);
    bar->setRange(0, 1'000'000);
    bar->setPageStep(20);
    bar->setValue(1'000'000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintCounter paints(bar);
    // Data streaming in: the range grows, the value follows, the slider stays put.
    for (int more = 1; more <= 50; ++more) {
        bar->setAll(1'000'000 + more, 20, 1, 1'000'000 + more);
        QCoreApplication::processEvents();
    }
    QCOMPARE(paints.paints, 0);
    // Up to the top it moves.
    bar->setValue(0);
    QCoreApplication::processEvents();
    QCOMPARE(paints.paints, 1);
}

QTEST_MAIN(TestQuietScrollBar)
#include "tst_quietscrollbar.moc"
