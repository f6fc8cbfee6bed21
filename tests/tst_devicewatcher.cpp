// Watching for a lost device to come back, with pty pairs whose link names are reused. What
// the watcher must not see is checked by a look the test makes itself; what it must see
// comes at its own pace.
#include "comport/devicewatcher.h"

#include "ptypair.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class TestDeviceWatcher : public QObject {
    Q_OBJECT

private slots:
    void reportsOnlyWhenThePathOpensAgain();
    void stopEndsWatching();
    void startReplacesThePath();
};

void TestDeviceWatcher::reportsOnlyWhenThePathOpensAgain() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    PtyPair pty(a, b, false);
    QVERIFY(pty.plug());
    QVERIFY(pty.unplug());

    DeviceWatcher watcher;
    bool back = false;
    int reports = 0;
    connect(&watcher, &DeviceWatcher::reappeared, this, [&] {
        ++reports;
        QVERIFY(back);
        QVERIFY(!watcher.isWatching());
    });
    watcher.start(a);
    QVERIFY(watcher.isWatching());
    watcher.poll();
    QCOMPARE(reports, 0);

    // Something is there, but it is no device that opens.
    QVERIFY(QDir().mkdir(a));
    watcher.poll();
    QCOMPARE(reports, 0);
    QVERIFY(watcher.isWatching());
    QVERIFY(QDir().rmdir(a));

    back = true;
    QVERIFY(pty.plug());
    QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 5000);

    // The look did not spoil the returned device: bytes pass both ways.
    const int near = PtyPair::openRaw(a);
    const int far = PtyPair::openRaw(b);
    QVERIFY(near >= 0 && far >= 0);
    QVERIFY(PtyPair::writeAll(far, "after return"));
    QCOMPARE(PtyPair::readSome(near, 12), QByteArray("after return"));
    QVERIFY(PtyPair::writeAll(near, "reply"));
    QCOMPARE(PtyPair::readSome(far, 5), QByteArray("reply"));
    ::close(near);
    ::close(far);
    watcher.poll();
    QCOMPARE(reports, 1);
}

void TestDeviceWatcher::stopEndsWatching() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    PtyPair pty(a, dir.filePath(QStringLiteral("b")), false);

    DeviceWatcher watcher;
    QSignalSpy spy(&watcher, &DeviceWatcher::reappeared);
    watcher.start(a);
    watcher.stop();
    QVERIFY(!watcher.isWatching());
    QVERIFY(pty.plug());
    watcher.poll();
    QCOMPARE(spy.count(), 0);
}

void TestDeviceWatcher::startReplacesThePath() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    PtyPair pty(a, dir.filePath(QStringLiteral("b")), false);

    DeviceWatcher watcher;
    QSignalSpy spy(&watcher, &DeviceWatcher::reappeared);
    watcher.start(QStringLiteral("/dev/null"));
    watcher.start(a);
    QCOMPARE(watcher.path(), a);
    watcher.poll();
    QCOMPARE(spy.count(), 0);
    QVERIFY(pty.plug());
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestDeviceWatcher)
#include "tst_devicewatcher.moc"
