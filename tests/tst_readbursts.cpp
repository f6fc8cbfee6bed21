// Where bursts of device reads begin: reads within two character times at the line's
// settings are one burst.

#include "comport/readbursts.h"

#include <QTest>

using Gaps = QList<qint64>;
using Starts = QList<int>;

class TestReadBursts : public QObject {
    Q_OBJECT

private slots:
    void twoCharacters_data();
    void twoCharacters();
    void burstsBegin_data();
    void burstsBegin();
    void aBurstEndsBeforeItsSpanOverflows();
};

void TestReadBursts::twoCharacters_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<TDataBits>("dataBits");
    QTest::addColumn<TParityBits>("parity");
    QTest::addColumn<TStopBits>("stopBits");
    QTest::addColumn<qint64>("micros");
    QTest::newRow("9600 8N1") << 9600 << dbEight << prNone << sbOneStopBit << qint64(2083);
    QTest::newRow("115200 8N1") << 115200 << dbEight << prNone << sbOneStopBit << qint64(173);
    QTest::newRow("9600 7E2") << 9600 << dbSeven << prEven << sbTwoStopBits << qint64(2291);
    QTest::newRow("110 5N1.5") << 110 << dbFive << prNone << sbOne5StopBits << qint64(136363);
    QTest::newRow("a baud rate of 0 does not divide by it")
        << 0 << dbEight << prNone << sbOneStopBit << qint64(20000000);
}

void TestReadBursts::twoCharacters() {
    QFETCH(int, baud);
    QFETCH(TDataBits, dataBits);
    QFETCH(TParityBits, parity);
    QFETCH(TStopBits, stopBits);
    QFETCH(qint64, micros);
    QCOMPARE(twoCharacterMicroseconds(baud, dataBits, parity, stopBits), micros);
}

// `gaps`: microseconds from each read to the next; `starts`: the reads that begin a burst.
void TestReadBursts::burstsBegin_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<Gaps>("gaps");
    QTest::addColumn<Starts>("starts");
    // At 9600 8N1 two characters take 2083 us, at 115200 173 us.
    QTest::newRow("9600, back-to-back one-byte reads") << 9600 << Gaps{1042, 1041, 1042, 1041} << Starts{0};
    QTest::newRow("9600, just under two characters") << 9600 << Gaps{2083, 2083} << Starts{0};
    QTest::newRow("9600, just over two characters") << 9600 << Gaps{2083, 2084, 100} << Starts{0, 2};
    QTest::newRow("115200, back-to-back one-byte reads") << 115200 << Gaps{87, 86, 87, 87, 86} << Starts{0};
    QTest::newRow("115200, just under two characters") << 115200 << Gaps{173, 173, 173} << Starts{0};
    QTest::newRow("115200, just over two characters") << 115200 << Gaps{174, 87, 174} << Starts{0, 1, 3};
    // Each gap counts from the read before, not from the burst's first one.
    QTest::newRow("115200, a long burst of short gaps") << 115200 << Gaps(200, 170) << Starts{0};
    QTest::newRow("a gap at 9600 is a burst at 115200") << 115200 << Gaps{1042, 1042} << Starts{0, 1, 2};
    QTest::newRow("the clock stepped back") << 9600 << Gaps{100, -50, 100} << Starts{0, 2};
    // The journal keeps this answer: a stamp equal to the burst's first one does not tell it.
    QTest::newRow("reads that share a microsecond") << 115200 << Gaps{0, 0, 50} << Starts{0};
}

void TestReadBursts::burstsBegin() {
    QFETCH(int, baud);
    QFETCH(Gaps, gaps);
    QFETCH(Starts, starts);
    ReadBursts bursts;
    bursts.setGap(twoCharacterMicroseconds(baud, dbEight, prNone, sbOneStopBit));
    qint64 time = 1'800'000'000'000'000;
    Starts begun;
    for (int read = 0; read <= gaps.size(); ++read) {
        if (read > 0) time += gaps.at(read - 1);
        const qint64 first = bursts.place(time);
        if (bursts.startedBurst()) {
            begun << read;
            QCOMPARE(first, time);
        }
    }
    QCOMPARE(begun, starts);
}

void TestReadBursts::aBurstEndsBeforeItsSpanOverflows() {
    ReadBursts bursts;
    bursts.setGap(1'000'000);
    qint64 time = 0;
    QCOMPARE(bursts.place(time), 0);
    // Reads a second apart for longer than a record's span can tell.
    qint64 first = 0;
    while (time < ReadBursts::MaxSpan + 2'000'000) {
        time += 1'000'000;
        first = bursts.place(time);
        if (first != 0) break;
    }
    QVERIFY(first != 0);
    QVERIFY(time <= ReadBursts::MaxSpan + 1'000'000);
    QCOMPARE(bursts.place(time + 10), first);
    // After a reset the next read begins a burst whatever the gap.
    bursts.reset();
    QCOMPARE(bursts.place(time + 20), time + 20);
}

QTEST_APPLESS_MAIN(TestReadBursts)
#include "tst_readbursts.moc"
