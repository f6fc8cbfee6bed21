// Text forms of stored values and the fitting of a stored window rectangle to the screens.
#include "storage/storedvalues.h"
#include "storage/windowplacement.h"

#include <QTest>

using namespace StoredValues;
using OptionalRect = std::optional<QRect>;
// The test tables carry their cells as meta-type values, so the optional has to be known to that
// system before a column of it is added.
Q_DECLARE_METATYPE(OptionalRect)

class TestStoredValues : public QObject {
    Q_OBJECT

private slots:
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void rectangles_data();
    void rectangles();
    void rectangleTextRoundTrip();
    void fitToScreens_data();
    void fitToScreens();
    void fitIntoArea_data();
    void fitIntoArea();
};

// The test runs once per row. In the refused rows the 0 is only a filler, since the value is
// compared where "ok" is true.
void TestStoredValues::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "7" << true << 7;
    QTest::newRow("blanks around") << " -1 " << true << -1;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int literal either.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    // One more than the largest int, 2147483647: it is refused, neither wrapped to a negative
    // number nor clamped.
    QTest::newRow("past the largest") << "2147483648" << false << 0;
    QTest::newRow("trailing text") << "3x" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestStoredValues::integers() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const auto value = toInt(text);
    QCOMPARE(value.has_value(), ok);
    // Only a value that is there may be dereferenced. QTEST fetches the expected cell itself, so
    // "value" needs no QFETCH.
    if (ok) QTEST(*value, "value");
}

void TestStoredValues::booleans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: refused
    // The texts double as row names. Case and blanks around a word do not matter, but the word
    // must be whole: "Y" and "yes" count, "YE" below does not.
    for (const char* yes : {"TRUE", "yes", "Y", " True "})
        QTest::newRow(yes) << yes << 1;
    for (const char* no : {"FALSE", "no", "n"})
        QTest::newRow(no) << no << 0;
    for (const char* neither : {"", "1", "maybe", "YE"})
        QTest::newRow(neither) << neither << -1;
}

void TestStoredValues::booleans() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto value = toBool(text);
    // The optional is folded into one number to compare: -1 for no value, 0 for false, 1 for true.
    QCOMPARE(value ? int(*value) : -1, expected);
    // Whatever word boolText picks must read back as the same value; the word itself is not pinned
    // here.
    if (value) QCOMPARE(toBool(boolText(*value)), value);
}

void TestStoredValues::rectangles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalRect>("expected");
    // The last two numbers are edges, not sizes, and lie one past the rectangle: 310 - 10 gives
    // the width 300, 220 - 20 the height 200.
    QTest::newRow("right and bottom exclusive") << "10,20,310,220" << OptionalRect(QRect(10, 20, 300, 200));
    QTest::newRow("blanks") << " -5 , 0 ,5, 1" << OptionalRect(QRect(-5, 0, 10, 1));
    // Each number is a valid int, yet the width would be 2147483647 + 2147483648 = 4294967295,
    // which no int holds, so the whole text is refused.
    QTest::newRow("full int range wide") << "-2147483648,0,2147483647,100" << OptionalRect();
    QTest::newRow("full int range high") << "0,-2147483648,100,2147483647" << OptionalRect();
    QTest::newRow("widest that fits") << "0,0,2147483647,1" << OptionalRect(QRect(0, 0, 2147483647, 1));
    QTest::newRow("inverted") << "100,100,50,200" << OptionalRect();
    // The width is 5 - 5 = 0. A rectangle needs at least one pixel each way, so a height of 4 does
    // not save it.
    QTest::newRow("empty") << "5,5,5,9" << OptionalRect();
    QTest::newRow("three numbers") << "1,2,3" << OptionalRect();
    QTest::newRow("five numbers") << "1,2,3,4,5" << OptionalRect();
    QTest::newRow("not a number") << "1,2,x,4" << OptionalRect();
}

void TestStoredValues::rectangles() {
    QFETCH(QString, text);
    QFETCH(OptionalRect, expected);
    QCOMPARE(toRect(text), expected);
}

void TestStoredValues::rectangleTextRoundTrip() {
    // The last rectangle is the limit case: 2147483646 + 1 puts its exclusive edges exactly on the
    // largest int, so writing them must not overflow.
    for (const QRect& r : {QRect(10, 20, 300, 200), QRect(-100, -50, 1, 1), QRect(0, 0, 2147483647, 1),
                           QRect(2147483646, 2147483646, 1, 1)}) {
        QCOMPARE(toRect(rectText(r)), OptionalRect(r));
    }
    // The round trip alone would also pass if both functions agreed on another format, so the
    // stored text is pinned as well.
    QCOMPARE(rectText(QRect(10, 20, 300, 200)), QStringLiteral("10,20,310,220"));
}

void TestStoredValues::fitToScreens_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<OptionalRect>("expected");
    const QRect one(0, 0, 1280, 800);
    const QRect two(1280, 0, 1920, 1080);
    QTest::newRow("inside stays") << QRect(70, 90, 640, 420) << QList<QRect>{one} << QMargins()
                                  << OptionalRect(QRect(70, 90, 640, 420));
    QTest::newRow("huge is clamped") << QRect(0, 0, 100000, 100000) << QList<QRect>{one} << QMargins()
                                     << OptionalRect(one);
    // The right edge is -1000000000 + 2147483647 = 1147483647, so the rectangle spans the screen.
    // The width is cut to 1280 and the left edge moved to 0, while the height of 100 fits and
    // stays.
    QTest::newRow("widest rectangle is clamped")
        << QRect(-1000000000, 0, 2147483647, 100) << QList<QRect>{one} << QMargins()
        << OptionalRect(QRect(0, 0, 1280, 100));
    // The size fits, so only the position changes: 1280 - 400 = 880 and 800 - 300 = 500.
    QTest::newRow("hanging over an edge moves in") << QRect(1000, 700, 400, 300) << QList<QRect>{one}
                                                   << QMargins() << OptionalRect(QRect(880, 500, 400, 300));
    QTest::newRow("off every screen")
        << QRect(5000, 5000, 400, 300) << QList<QRect>{one, two} << QMargins() << OptionalRect();
    // The rectangle covers x from -400 up to but not including 0, so it shares no pixel with the
    // screen and counts as off it.
    QTest::newRow("touching an edge only")
        << QRect(-400, 0, 400, 300) << QList<QRect>{one} << QMargins() << OptionalRect();
    // Of its 800 columns, 80 lie on the first screen and 720 on the second, so it moves to the
    // second one's left edge.
    QTest::newRow("on the screen it overlaps most") << QRect(1200, 100, 800, 600) << QList<QRect>{one, two}
                                                    << QMargins() << OptionalRect(QRect(1280, 100, 800, 600));
    QTest::newRow("no screens") << QRect(0, 0, 10, 10) << QList<QRect>{} << QMargins() << OptionalRect();
    QTest::newRow("offset work area") << QRect(0, 0, 300, 200) << QList<QRect>{QRect(0, 32, 1280, 768)}
                                      << QMargins() << OptionalRect(QRect(0, 32, 300, 200));
    // The frame is what must fit: the stored size gives way to it, and it picks the screen.
    const QMargins frame(4, 30, 4, 4);
    // The margins take 4 + 4 of the width and 30 + 4 of the height, which leaves 1272 by 766 for
    // the window, starting at 4,30.
    QTest::newRow("framed, larger than the screen")
        << QRect(0, 0, 1280, 800) << QList<QRect>{one} << frame << OptionalRect(QRect(4, 30, 1272, 766));
    // The window starts at 1282, beyond the screen, but its frame starts at 1278 and overlaps by
    // two columns. Moved in, the 408 wide frame starts at 872 and the window at 876.
    QTest::newRow("framed, only the frame on the screen") << QRect(1282, 100, 400, 300) << QList<QRect>{one}
                                                          << frame << OptionalRect(QRect(876, 100, 400, 300));
}

void TestStoredValues::fitToScreens() {
    QFETCH(QRect, stored);
    QFETCH(QList<QRect>, screens);
    QFETCH(QMargins, frame);
    // The leading :: is needed: inside the class the plain name finds this test method, which
    // hides the function under test.
    QTEST(::fitToScreens(stored, screens, frame), "expected");
}

void TestStoredValues::fitIntoArea_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<OptionalRect>("expected");
    const QRect design(0, 0, 967, 691);
    const QRect small(0, 0, 800, 600);
    const QMargins frame(4, 30, 4, 4);
    QTest::newRow("design fits a large screen")
        << design << QRect(0, 0, 1280, 1024) << QMargins() << OptionalRect(design);
    QTest::newRow("design on a small screen") << design << small << QMargins() << OptionalRect(small);
    QTest::newRow("only too wide") << design << QRect(0, 0, 800, 800) << QMargins()
                                   << OptionalRect(QRect(0, 0, 800, 691));
    // The frame's share comes off the area first: 800 - 8 = 792 and 600 - 34 = 566.
    QTest::newRow("frame fits too") << design << small << frame << OptionalRect(QRect(4, 30, 792, 566));
    QTest::newRow("framed window that fits stays")
        << QRect(10, 40, 300, 200) << small << frame << OptionalRect(QRect(10, 40, 300, 200));
    // The window is inside the area but its frame would start at -2,-20. Both are shifted until
    // the frame starts at 0,0, and the size stays.
    QTest::newRow("frame over the edge moves in")
        << QRect(2, 10, 300, 200) << small << frame << OptionalRect(QRect(4, 30, 300, 200));
    QTest::newRow("below a panel") << design << QRect(0, 32, 800, 568) << QMargins()
                                   << OptionalRect(QRect(0, 32, 800, 568));
    QTest::newRow("second screen") << QRect(1900, 0, 967, 691) << QRect(1280, 0, 800, 600) << QMargins()
                                   << OptionalRect(QRect(1280, 0, 800, 600));
    // Without an area there is nothing to fit into, and a window with no width is no window: both
    // give no rectangle rather than an empty one.
    QTest::newRow("no area") << design << QRect() << QMargins() << OptionalRect();
    QTest::newRow("empty window") << QRect(0, 0, 0, 10) << small << QMargins() << OptionalRect();
}

void TestStoredValues::fitIntoArea() {
    QFETCH(QRect, window);
    QFETCH(QRect, area);
    QFETCH(QMargins, frame);
    QTEST(::fitIntoArea(window, area, frame), "expected");
}

// Rectangles and margins are plain values, so the tests run without a GUI application or a
// display.
QTEST_GUILESS_MAIN(TestStoredValues)
#include "tst_storedvalues.moc"
