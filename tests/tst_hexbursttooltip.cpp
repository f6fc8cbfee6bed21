// The tooltip text of a received byte.
#include "hexview/hexbursttooltip.h"

#include <QTest>

using Burst = HexArrivalTimes::Burst;
// Makes Burst a meta type, so that a test table can hold it in a column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(Burst)

class TestHexBurstToolTip : public QObject {
    Q_OBJECT

private slots:
    void toolTip_data();
    void toolTip();
    void offsetsAsTheViewWritesThem();
};

// 2026-12-22 05:12:03 UTC in microseconds.
static constexpr qint64 Base = 1797916323LL * 1000000;

void TestHexBurstToolTip::toolTip_data() {
    QTest::addColumn<Burst>("burst");
    QTest::addColumn<int>("zoneOffset");
    QTest::addColumn<QString>("text");

    // The fields are first byte, byte count, start, end and gap to the burst before, with times in
    // microseconds. The last offset shown is inclusive: 16 + 16 - 1 = 31, or 0x1F.
    QTest::newRow("with gap") << Burst{16, 16, Base + 123456, Base + 123456, 4012} << 0
                              << "2026-12-22 05:12:03.123456\n0x10 - 0x1F (16 bytes)\n+4.012 ms";
    QTest::newRow("first burst has no gap")
        << Burst{0, 1, Base, Base, std::nullopt} << 0 << "2026-12-22 05:12:03.000000\n0x0 - 0x0 (1 byte)";
    QTest::newRow("microseconds padded, long gap")
        << Burst{255, 2, Base + 7, Base + 7, 12345678} << 0
        << "2026-12-22 05:12:03.000007\n0xFF - 0x100 (2 bytes)\n+12345.678 ms";
    QTest::newRow("sub-millisecond gap") << Burst{0, 3, Base + 999999, Base + 999999, 5} << 0
                                         << "2026-12-22 05:12:03.999999\n0x0 - 0x2 (3 bytes)\n+0.005 ms";
    QTest::newRow("clock stepped back") << Burst{0, 3, Base, Base, -1500} << 0
                                        << "2026-12-22 05:12:03.000000\n0x0 - 0x2 (3 bytes)\n-1.500 ms";
    // 05:12:03 plus 19 hours is 00:12:03 on the 23rd in UTC, and the zone's 3600 seconds make it
    // 01:12:03.
    QTest::newRow("zone an hour east, day rolls over")
        << Burst{0, 2, Base + 19 * 3600 * 1000000LL + 500, Base + 19 * 3600 * 1000000LL + 500, std::nullopt}
        << 3600 << "2026-12-23 01:12:03.000500\n0x0 - 0x1 (2 bytes)";
    // An end that differs from the start is written after it, without its date while both fall on
    // the same day.
    QTest::newRow("burst with its end")
        << Burst{0, 40, Base + 123456, Base + 130002, 2500} << 0
        << "2026-12-22 05:12:03.123456 - 05:12:03.130002\n0x0 - 0x27 (40 bytes)\n+2.500 ms";
    // Base is 18723 seconds into its day, so 67676 more reach 86399, the day's last second. The
    // end falls past midnight and brings its own date.
    QTest::newRow("burst ending the next day")
        << Burst{0, 2, Base + 67676LL * 1000000, Base + 67677LL * 1000000 + 1, std::nullopt} << 0
        << "2026-12-22 23:59:59.000000 - 2026-12-23 00:00:00.000001\n0x0 - 0x1 (2 bytes)";
    // One microsecond before the epoch has to round down to the second before; dividing towards
    // zero would give 00:00:00.
    QTest::newRow("before 1970") << Burst{0, 2, -1, -1, std::nullopt} << 0
                                 << "1969-12-31 23:59:59.999999\n0x0 - 0x1 (2 bytes)";
}

void TestHexBurstToolTip::toolTip() {
    QFETCH(Burst, burst);
    QFETCH(int, zoneOffset);
    QFETCH(QString, text);
    // The zone is passed in as a fixed offset in seconds, so the expected text does not depend on
    // the machine's own zone.
    QCOMPARE(hexBurstToolTip(burst, QTimeZone(zoneOffset)), text);
}

void TestHexBurstToolTip::offsetsAsTheViewWritesThem() {
    // The passed function writes the whole offset, prefix included: 8 becomes o10 and the last
    // byte, 15, becomes o17, with no 0x left.
    const auto octal = [](qint64 pos) { return QStringLiteral("o") + QString::number(pos, 8); };
    QCOMPARE(hexBurstToolTip(Burst{8, 8, Base, Base, 1000}, QTimeZone(0), octal),
             QStringLiteral("2026-12-22 05:12:03.000000\no10 - o17 (8 bytes)\n+1.000 ms"));
}

QTEST_APPLESS_MAIN(TestHexBurstToolTip)
#include "tst_hexbursttooltip.moc"
