// TComPort's list of ports: sorted names, and pty links in the device folder.

#include "comportrig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The two enumeration tests use sortPortNames as their yardstick, so the literal lists in the
// first test are what pins the actual order. A change to the sorting rule has to show up there.
class TestComPortEnumeration : public QObject {
    Q_OBJECT
private slots:
    void sortPortNames();
    void enumeratePortsIsSorted();
    void enumeratePortsListsPtyLinksInFolder();
};

void TestComPortEnumeration::sortPortNames() {
    // Trailing numbers are not compared as numbers: COM10 comes before com2.
    QCOMPARE(TComPort::sortPortNames({"COM10", "com2", "COM1"}), (QStringList{"COM1", "COM10", "com2"}));
    // A name given twice comes back once, so four names give three.
    QCOMPARE(TComPort::sortPortNames({"ttyUSB1", "ttyS0", "ttyACM0", "ttyS0"}),
             (QStringList{"ttyACM0", "ttyS0", "ttyUSB1"}));
    QCOMPARE(TComPort::sortPortNames({}), QStringList{});
}

void TestComPortEnumeration::enumeratePortsIsSorted() {
    // The ports found depend on the machine, so only their order can be checked.
    const QStringList ports = TComPort::enumeratePorts();
    QCOMPARE(ports, TComPort::sortPortNames(ports));
}

void TestComPortEnumeration::enumeratePortsListsPtyLinksInFolder() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cable = folder.filePath(QStringLiteral("ttyCable"));
    const QString plain = folder.filePath(QStringLiteral("ttyPlain"));
    const QString toPlain = folder.filePath(QStringLiteral("ttyLinkToFile"));
    // Resolving pty.a() first makes this link point straight at the device, whatever links lead
    // there.
    QVERIFY(QFile::link(QFileInfo(pty.a()).canonicalFilePath(), cable));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Being a link is not enough to be listed; this one ends at an ordinary file.
    QVERIFY(QFile::link(plain, toPlain));

    const QStringList ports = TComPort::enumeratePorts(folder.path());
    QVERIFY2(ports.contains(cable), qPrintable(ports.join(',')));
    QVERIFY(!ports.contains(plain) && !ports.contains(toPlain));
    QCOMPARE(ports, TComPort::sortPortNames(ports));
}

QTEST_MAIN(TestComPortEnumeration)
#include "tst_comport_enumeration.moc"
