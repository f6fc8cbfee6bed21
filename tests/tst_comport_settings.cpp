// TComPort's settings: design values, enumeration names, baud rates, error messages, and
// which changes it tells of.

#include "comportrig.h"

#include <QSignalSpy>
#include <QTest>

// Checks a fresh TComPort, the name and rate functions for its enumerations, and the EComPort
// error type, without opening a port. Qt Test runs a function that has a _data partner once per
// row, and QFETCH reads that row's columns by name and type. Enumerators travel through the rows
// as plain int, so one table can serve four enumerations. The port tests build their own TComPort,
// so no setting carries over from one row to the next.
class TestComPortSettings : public QObject {
    Q_OBJECT
private slots:
    void designSettings();
    void enumerationNames_data();
    void enumerationNames();
    void unknownEnumerationNames_data();
    void unknownEnumerationNames();
    void baudRateValues();
    void errorMessages_data();
    void errorMessages();
    void toldOfLineSettingChanges_data();
    void toldOfLineSettingChanges();
};

// These are the values before any setter has run. toldOfLineSettingChanges leans on them: its
// "baud 9600" row expects silence only because 9600 is already set here.
void TestComPortSettings::designSettings() {
    TComPort port;
    QCOMPARE(port.port(), QStringLiteral("COM1"));
    QCOMPARE(port.baudRate(), br9600);
    QCOMPARE(port.customBaudRate(), 9600);
    QCOMPARE(port.dataBits(), dbEight);
    QCOMPARE(port.parity().Bits, prNone);
    QVERIFY(!port.parity().Check);
    QVERIFY(!port.parity().Replace);
    // The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(port.parity().ReplaceChar, uint8_t(0));
    QCOMPARE(port.stopBits(), sbOneStopBit);
    QVERIFY(!port.connected());
}

void TestComPortSettings::enumerationNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    const char* rates[] = {"brCustom", "br110",    "br300",    "br600",   "br1200",  "br2400",
                           "br4800",   "br9600",   "br14400",  "br19200", "br38400", "br56000",
                           "br57600",  "br115200", "br128000", "br256000"};
    // The loop index is the expected numeric value, so the order of the array is itself under
    // test: br9600 stands at index 7 and must equal 7. A new rate needs its name at the matching
    // position and a larger bound.
    for (int i = 0; i < 16; ++i)
        QTest::addRow("%s", rates[i]) << "baud" << i << rates[i];
    const char* bits[] = {"dbFive", "dbSix", "dbSeven", "dbEight"};
    for (int i = 0; i < 4; ++i)
        QTest::addRow("%s", bits[i]) << "data" << i << bits[i];
    const char* parities[] = {"prNone", "prOdd", "prEven", "prMark", "prSpace"};
    for (int i = 0; i < 5; ++i)
        QTest::addRow("%s", parities[i]) << "parity" << i << parities[i];
    const char* stops[] = {"sbOneStopBit", "sbOne5StopBits", "sbTwoStopBits"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("%s", stops[i]) << "stop" << i << stops[i];
}

void TestComPortSettings::enumerationNames() {
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QString, name);
    if (kind == "baud") {
        QCOMPARE(baudRateName(TBaudRate(value)), name);
        // Seeded with a real enumerator, so a lookup that returned true without storing anything
        // would fail in every baud row except br110's own.
        TBaudRate back = br110;
        QVERIFY(baudRateFromName(name, &back));
        QCOMPARE(int(back), value);
    } else if (kind == "data") {
        QCOMPARE(dataBitsName(TDataBits(value)), name);
        TDataBits back = dbFive;
        QVERIFY(dataBitsFromName(name, &back));
        QCOMPARE(int(back), value);
    } else if (kind == "parity") {
        QCOMPARE(parityBitsName(TParityBits(value)), name);
        TParityBits back = prOdd;
        QVERIFY(parityBitsFromName(name, &back));
        QCOMPARE(int(back), value);
    } else {
        // Reached by any kind other than the three named above, which in this table means the
        // "stop" rows.
        QCOMPARE(stopBitsName(TStopBits(value)), name);
        TStopBits back = sbOne5StopBits;
        QVERIFY(stopBitsFromName(name, &back));
        QCOMPARE(int(back), value);
    }
}

void TestComPortSettings::unknownEnumerationNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    // The lookup wants the whole name: the bare number lacks the prefix, and the trailing space in
    // the last row is not trimmed away.
    QTest::newRow("number") << "9600";
    QTest::newRow("unlisted rate") << "br9601";
    // A valid name, but of the data bits, so the baud, parity and stop lookups must refuse it.
    QTest::newRow("other enumeration") << "dbEight";
    QTest::newRow("trailing space") << "br9600 ";
}

void TestComPortSettings::unknownEnumerationNames() {
    QFETCH(QString, name);
    TBaudRate rate = br4800;
    QVERIFY(!baudRateFromName(name, &rate));
    QCOMPARE(rate, br4800); // untouched on failure
    TParityBits parity = prMark;
    QVERIFY(!parityBitsFromName(name, &parity));
    QCOMPARE(parity, prMark);
    TStopBits stop = sbTwoStopBits;
    QVERIFY(!stopBitsFromName(name, &stop));
    TDataBits bits = dbSix;
    // The row name cannot be used as it is, because "dbEight" is valid here. The added letter
    // turns it into "dbEightx"; the empty row tries "db8" instead.
    QVERIFY(!dataBitsFromName(name.isEmpty() ? QStringLiteral("db8") : name + "x", &bits));
    QCOMPARE(bits, dbSix);
}

void TestComPortSettings::baudRateValues() {
    // The second argument counts only for brCustom: 31250 comes back as 31250, while br110 with
    // 9600 still gives 110.
    QCOMPARE(baudRateValue(brCustom, 9600), 9600);
    QCOMPARE(baudRateValue(brCustom, 31250), 31250);
    QCOMPARE(baudRateValue(br110, 9600), 110);
    QCOMPARE(baudRateValue(br14400, 9600), 14400);
    QCOMPARE(baudRateValue(br56000, 9600), 56000);
    QCOMPARE(baudRateValue(br256000, 9600), 256000);
}

void TestComPortSettings::errorMessages_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The number picks the text, and the code is only printed at its end as a signed decimal. A
    // code of 0 is printed too, and -1 keeps its sign.
    QTest::newRow("1") << 1 << 2 << "Unable to open com port (win error code: 2)";
    QTest::newRow("2") << 2 << 5 << "WriteFile function failed (win error code: 5)";
    QTest::newRow("3") << 3 << 0 << "ReadFile function failed (win error code: 0)";
    QTest::newRow("5") << 5 << 1 << "PurgeComm function failed (win error code: 1)";
    QTest::newRow("7") << 7 << 22 << "SetCommState function failed (win error code: 22)";
    QTest::newRow("8") << 8 << 3 << "SetCommTimeouts failed (win error code: 3)";
    QTest::newRow("9") << 9 << 4 << "SetupComm function failed (win error code: 4)";
    QTest::newRow("10") << 10 << 6 << "ClearCommError function failed (win error code: 6)";
    QTest::newRow("12") << 12 << 9 << "EscapeCommFunction function failed (win error code: 9)";
    QTest::newRow("23") << 23 << -1 << "Registry error (win error code: -1)";
}

void TestComPortSettings::errorMessages() {
    QFETCH(int, number);
    QFETCH(int, code);
    QFETCH(QString, message);
    const EComPort e(number, code);
    QCOMPARE(e.message(), message);
    QCOMPARE(e.errorNumber(), number);
    QCOMPARE(e.systemCode(), code);
}

// The two functions below are still found and run, because the moc file needs only the class
// declaration above, not the bodies. It is included here because the Q_OBJECT class lives in a
// .cpp file.
QTEST_MAIN(TestComPortSettings)
#include "tst_comport_settings.moc"

void TestComPortSettings::toldOfLineSettingChanges_data() {
    QTest::addColumn<QString>("change");
    // How many times lineSettingsChanged must be emitted for the one setter call of the row.
    QTest::addColumn<int>("told");
    QTest::newRow("baud rate") << "baud 19200" << 1;
    QTest::newRow("same baud rate") << "baud 9600" << 0;
    QTest::newRow("data bits") << "data bits" << 1;
    QTest::newRow("parity bits") << "parity bits" << 1;
    // Checking and replacing are no line setting: the line runs as before.
    QTest::newRow("parity check only") << "parity check" << 0;
    QTest::newRow("stop bits") << "stop bits" << 1;
    QTest::newRow("port") << "port" << 0;
}

void TestComPortSettings::toldOfLineSettingChanges() {
    QFETCH(QString, change);
    QFETCH(int, told);
    TComPort port;
    // The spy counts only what is emitted after its construction, so it has to exist before the
    // setter is called.
    QSignalSpy spy(&port, &TComPort::lineSettingsChanged);
    // Each parity row alters one field and leaves the rest at their defaults. The "parity check"
    // row can expect 0 only because the default Bits match the port's prNone.
    TComParity parity;
    if (change == QLatin1String("baud 19200")) {
        port.setBaudRate(br19200);
    } else if (change == QLatin1String("baud 9600")) {
        port.setBaudRate(br9600);
    } else if (change == QLatin1String("data bits")) {
        port.setDataBits(dbSeven);
    } else if (change == QLatin1String("parity bits")) {
        parity.Bits = prEven;
        port.setParity(parity);
    } else if (change == QLatin1String("parity check")) {
        parity.Check = true;
        port.setParity(parity);
    } else if (change == QLatin1String("stop bits")) {
        port.setStopBits(sbTwoStopBits);
    } else {
        // COM2 differs from the initial COM1, so this is a real change that must still emit
        // nothing.
        port.setPort(QStringLiteral("COM2"));
    }
    QCOMPARE(spy.count(), told);
}
