// Arrival times from the reader thread, the hover tooltip over received bytes, and reopening
// a lost device when it comes back, over pseudo-terminal pairs whose cable can be pulled and
// plugged in again under the same name.

#include "comport/devicewatcher.h"
#include "hexview/hexbursttooltip.h"
#include "hexview/widget/hexeditor.h"
#include "hexview/widget/hexlayout.h"
#include "linkrig.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <atomic>

namespace {

constexpr int ArrivalTimeout = 5000;

struct Rig : LinkRig {
    // Waits, without letting events through, until the reader thread has fetched `count`.
    bool fetchedWithoutEvents(qint64 count) {
        QDeadlineTimer deadline(ArrivalTimeout);
        while (cp.fetchedCount() < count && !deadline.hasExpired())
            QThread::msleep(1);
        return cp.fetchedCount() >= count;
    }
};

// Two polls of a watcher of the test's own on `path`: time enough for the link's watcher,
// polling at the same pace, to have seen the device too.
bool pathSeenTwice(const QString& path) {
    DeviceWatcher probe;
    QSignalSpy seen(&probe, &DeviceWatcher::reappeared);
    for (int i = 0; i < 2; ++i) {
        probe.start(path);
        if (!seen.wait(ArrivalTimeout)) return false;
    }
    return true;
}

QPoint byteCentre(const THexEditor& view, qint64 index) {
    const HexLayout& layout = view.layout();
    const int row = int(index / layout.bytesPerRow);
    const int inRow = int(index % layout.bytesPerRow);
    return {layout.hexByteX(inRow) + layout.charWidth / 2,
            layout.rulerHeight + row * layout.rowHeight + layout.rowHeight / 2};
}

QString toolTipAt(THexEditor& view, qint64 index) {
    QToolTip::hideText();
    const QPoint pos = byteCentre(view, index);
    QHelpEvent help(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestSerialLinkDevice : public QObject {
    Q_OBJECT

private slots:
    void timesComeFromTheReaderThread();
    void hoverShowsArrivalOfReceivedBytesOnly();
    void reopensWhenTheDeviceComesBack();
    void watchingEndsWith_data();
    void watchingEndsWith();
    void deviceThatCannotBeOpenedIsRetriedQuietly();
};

void TestSerialLinkDevice::timesComeFromTheReaderThread() {
    Rig rig;
    REQUIRE_RIG(rig);
    // The reader's clock is the test's: each read must carry the time it returned at, not
    // the time the GUI thread took it.
    std::atomic<qint64> now{1'000'000};
    rig.cp.setClock([&now] { return now.load(); });
    rig.press();
    QVERIFY(rig.cp.connected());
    // The GUI thread takes no events while two bursts arrive 50 ms apart by the clock.
    QVERIFY(rig.send("first"));
    QVERIFY(rig.fetchedWithoutEvents(5));
    now = 1'050'000;
    QVERIFY(rig.send("second"));
    QVERIFY(rig.fetchedWithoutEvents(11));
    now = 9'000'000;
    QTRY_COMPARE_WITH_TIMEOUT(rig.in().dataLength(), qint64(11), ArrivalTimeout);

    const auto first = rig.in().arrivalTimes().lookup(0);
    const auto second = rig.in().arrivalTimes().lookup(5);
    QVERIFY(first && second);
    QCOMPARE(first->offset, 0);
    QCOMPARE(first->length, 5);
    QCOMPARE(first->time, 1'000'000);
    QCOMPARE(second->offset, 5);
    QCOMPARE(second->length, 6);
    QCOMPARE(second->time, 1'050'000);
    QCOMPARE(*second->sincePrevious, 50'000);
}

void TestSerialLinkDevice::hoverShowsArrivalOfReceivedBytesOnly() {
    THexEditorEx view;
    view.setToolTip(QStringLiteral("Eingehende Daten"));
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    HexDocument& doc = view.document();
    const qint64 t0 = 1'766'380'323'123'456; // 2025-12-22 05:12:03.123456 UTC
    HexArrivalTimes::Slice slice{{{0, t0}, {4, t0 + 4012}}, 20};
    doc.appendReceived(QByteArray(20, 'r').constData(), 20, slice);
    doc.appendBytes("typed", 5);

    const HexArrivalTimes::Burst second{4, 16, t0 + 4012, t0 + 4012, 4012};
    const QString expected = hexBurstToolTip(second, QTimeZone::systemTimeZone(),
                                             [&](qint64 pos) { return doc.offsetTextWithFallback(pos); });
    QCOMPARE(toolTipAt(view, 17), expected);
    QVERIFY(expected.contains(QStringLiteral("+4.012 ms")));
    QVERIFY(toolTipAt(view, 1).startsWith(hexArrivalTimeText(t0, QTimeZone::systemTimeZone())));
    // Typed bytes, and the rows behind the data, keep the view's own tooltip.
    QCOMPARE(toolTipAt(view, 22), QStringLiteral("Eingehende Daten"));
    QCOMPARE(toolTipAt(view, 40), QStringLiteral("Eingehende Daten"));
}

void TestSerialLinkDevice::reopensWhenTheDeviceComesBack() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    QVERIFY(rig.send("before"));
    // Fetched but not yet delivered when the cable goes.
    QVERIFY(rig.fetchedWithoutEvents(6));
    QSignalSpy awaited(&rig.link, &SerialLink::awaitedDeviceChanged);
    QVERIFY(rig.unplug());
    QTRY_COMPARE_WITH_TIMEOUT(rig.ui.errors.size(), 1, ArrivalTimeout);
    // Reopening by itself is announced, and how to stop it.
    QCOMPARE(rig.ui.errors.front(), QStringLiteral("The serial device %1 was disconnected. It will be opened "
                                                   "again when it comes back; press Open to stop waiting.")
                                        .arg(rig.pty.a()));
    QCOMPARE(rig.reportedOpen, false);
    QCOMPARE(rig.in().wholeData(), QByteArray("before"));
    QVERIFY(rig.link.isWatching());
    QCOMPARE(rig.link.awaitedDevice(), rig.pty.a());
    QCOMPARE(awaited.count(), 1);

    QVERIFY(rig.plug());
    QTRY_VERIFY_WITH_TIMEOUT(rig.cp.connected(), ArrivalTimeout);
    QCOMPARE(rig.reportedOpen, true);
    QVERIFY(!rig.link.isWatching());
    QCOMPARE(rig.link.awaitedDevice(), QString());
    QCOMPARE(awaited.count(), 2);
    QCOMPARE(awaited.last().at(0).toString(), QString());
    QVERIFY(rig.send("after"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.in().wholeData(), QByteArray("beforeafter"), ArrivalTimeout);
    QCOMPARE(rig.ui.errors.size(), 1);
    QVERIFY(rig.ui.messages.isEmpty());
    QVERIFY(rig.in().arrivalTimes().lookup(6));

    // A second loss is reported again, and watched again.
    QVERIFY(rig.unplug());
    QTRY_COMPARE_WITH_TIMEOUT(rig.ui.errors.size(), 2, ArrivalTimeout);
    QVERIFY(rig.link.isWatching());
    QCOMPARE(rig.link.awaitedDevice(), rig.pty.a());
}

void TestSerialLinkDevice::watchingEndsWith_data() {
    QTest::addColumn<int>("action");
    QTest::newRow("pressing Open") << 0;
    QTest::newRow("picking another port") << 1;
    QTest::newRow("closing the window") << 2;
}

void TestSerialLinkDevice::watchingEndsWith() {
    QFETCH(int, action);
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    QVERIFY(rig.unplug());
    QTRY_COMPARE_WITH_TIMEOUT(rig.ui.errors.size(), 1, ArrivalTimeout);
    QVERIFY(rig.link.isWatching());
    QSignalSpy awaited(&rig.link, &SerialLink::awaitedDeviceChanged);

    if (action == 0) {
        rig.press(); // the device is not there: the open fails with its message
        QCOMPARE(rig.ui.errors.size(), 2);
    } else if (action == 1) {
        rig.cp.setPort(rig.pty.a() + QStringLiteral("-other"));
    } else {
        rig.link.closeQueryPortStep();
    }
    QVERIFY(!rig.link.isWatching());
    // Whoever shows the wait hears that it is over.
    QCOMPARE(rig.link.awaitedDevice(), QString());
    QCOMPARE(awaited.count(), 1);
    QCOMPARE(awaited.last().at(0).toString(), QString());
    if (action == 1) rig.cp.setPort(rig.pty.a()); // the old name again, still not watched
    QVERIFY(rig.plug());
    QVERIFY(pathSeenTwice(rig.pty.a()));
    turnEventLoop();
    QVERIFY(!rig.cp.connected());
    QCOMPARE(rig.reportedOpen, false);
}

void TestSerialLinkDevice::deviceThatCannotBeOpenedIsRetriedQuietly() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.unplug());
    QTRY_COMPARE_WITH_TIMEOUT(rig.ui.errors.size(), 1, ArrivalTimeout);

    // Something is back under the name that opens but is no serial device.
    {
        QFile impostor(rig.pty.a());
        QVERIFY(impostor.open(QIODevice::WriteOnly));
    }
    QVERIFY(pathSeenTwice(rig.pty.a()));
    turnEventLoop();
    QVERIFY(!rig.cp.connected());
    QVERIFY(rig.link.isWatching());
    QCOMPARE(rig.ui.errors.size(), 1);
    QVERIFY(rig.ui.messages.isEmpty());

    QVERIFY(QFile::remove(rig.pty.a()));
    QVERIFY(rig.plug());
    QTRY_VERIFY_WITH_TIMEOUT(rig.cp.connected(), ArrivalTimeout);
    QVERIFY(rig.send("back"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.in().wholeData(), QByteArray("back"), ArrivalTimeout);
    QCOMPARE(rig.ui.errors.size(), 1);
}

QTEST_MAIN(TestSerialLinkDevice)
#include "tst_seriallink_device.moc"
