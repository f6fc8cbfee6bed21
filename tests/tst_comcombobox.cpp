// TComComboBox: its items, the value it shows, user picks, the port in use, its width and tooltip.

#include "comport/widget/comcombobox.h"
#include "comportrig.h"
#include "scriptedui.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

// Each test binds selectors to a TComPort and looks at both sides: what the selector shows and
// what the port then holds. Tests that only need settings leave the port closed; those about the
// port in use open one end of a pseudo-terminal pair through OpenLink.
class TestComComboBox : public QObject {
    Q_OBJECT
private slots:
    void comboItems_data();
    void comboItems();
    void comboSelectsCurrentValue();
    void comboUserPickApplies_data();
    void comboUserPickApplies();
    void comboWithoutAutoApply();
    void comboQuietSelection();
    void comboPortPick();
    void comboErrorGoesToErrorDisplay();
    void comboShowsPortInUse();
    void comboPortToolTipIsFullPath();
    void comboFitsEntriesInItsFont_data();
    void comboFitsEntriesInItsFont();
};

// `designIndex` is the place in the list of the value a new port has: 9600 is entry 7, eight data
// bits entry 3, no parity and one stop bit entry 0. The order of the items matters, since the
// tests below pick by index.
void TestComComboBox::comboItems_data() {
    QTest::addColumn<int>("property");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("designIndex");
    QTest::newRow("baud") << int(cpBaudRate)
                          << QStringList{"Custom", "110",    "300",    "600",   "1200",  "2400",
                                         "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                         "57600",  "115200", "128000", "256000"}
                          << 7;
    QTest::newRow("data bits") << int(cpDataBits) << QStringList{"5", "6", "7", "8"} << 3;
    QTest::newRow("parity") << int(cpParity) << QStringList{"None", "Odd", "Even", "Mark", "Space"} << 0;
    QTest::newRow("stop bits") << int(cpStopBits) << QStringList{"1", "1.5", "2"} << 0;
}

void TestComComboBox::comboItems() {
    QFETCH(int, property);
    QFETCH(QStringList, items);
    QFETCH(int, designIndex);
    TComPort port;
    TComComboBox combo;
    // Binding both fills the list and selects the port's current value; nothing else is called
    // before the checks.
    combo.bind(&port, TComProperty(property));
    QVERIFY(!combo.isEditable());
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown << combo.itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(combo.currentIndex(), designIndex);
    QCOMPARE(combo.comPort(), &port);
    QCOMPARE(int(combo.comProperty()), property);
}

void TestComComboBox::comboSelectsCurrentValue() {
    TComPort port;
    port.setBaudRate(br115200);
    port.setStopBits(sbTwoStopBits);
    TComParity parity;
    parity.Bits = prSpace;
    port.setParity(parity);
    // The port is closed, so setting a name that no device has is just recorded and raises no
    // error.
    port.setPort(QStringLiteral("noSuchPortH4"));

    TComComboBox baud, stop, par, ports;
    baud.bind(&port, cpBaudRate);
    stop.bind(&port, cpStopBits);
    par.bind(&port, cpParity);
    ports.bind(&port, cpPort);
    QCOMPARE(baud.currentText(), QStringLiteral("115200"));
    QCOMPARE(stop.currentText(), QStringLiteral("2"));
    QCOMPARE(par.currentText(), QStringLiteral("Space"));
    QCOMPARE(ports.currentIndex(), -1); // no port of that name
    QStringList listed;
    for (int i = 0; i < ports.count(); ++i)
        listed << ports.itemText(i);
    QCOMPARE(listed, TComPort::enumeratePorts());

    // Binding again refills rather than appending.
    baud.bind(&port, cpBaudRate);
    // Sixteen is one full list, Custom included. Appending would have left 32.
    QCOMPARE(baud.count(), 16);
}

// One key press moves the selection by one entry. From entry 7 (9600) Down gives 14400, from entry
// 1 (110) Up gives Custom, and from entry 3 of the data bits Up gives seven.
void TestComComboBox::comboUserPickApplies_data() {
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedValue");
    QTest::newRow("baud down") << int(cpBaudRate) << 7 << int(Qt::Key_Down) << int(br14400);
    QTest::newRow("baud to Custom") << int(cpBaudRate) << 1 << int(Qt::Key_Up) << int(brCustom);
    QTest::newRow("data bits") << int(cpDataBits) << 3 << int(Qt::Key_Up) << int(dbSeven);
    QTest::newRow("parity") << int(cpParity) << 3 << int(Qt::Key_Down) << int(prSpace);
    QTest::newRow("stop bits") << int(cpStopBits) << 1 << int(Qt::Key_Down) << int(sbTwoStopBits);
}

void TestComComboBox::comboUserPickApplies() {
    QFETCH(int, property);
    QFETCH(int, startIndex);
    QFETCH(int, key);
    QFETCH(int, expectedValue);
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, TComProperty(property));
    // The start is set without writing to the port, so the value found afterwards can only come
    // from the key press.
    combo.setItemIndexQuietly(startIndex);
    QTest::keyClick(&combo, Qt::Key(key));
    // No enumerator has the value -1, so a property that the switch does not handle fails the
    // comparison.
    int value = -1;
    switch (property) {
    case cpBaudRate:
        value = port.baudRate();
        break;
    case cpDataBits:
        value = port.dataBits();
        break;
    case cpParity:
        value = port.parity().Bits;
        break;
    case cpStopBits:
        value = port.stopBits();
        break;
    }
    QCOMPARE(value, expectedValue);
}

void TestComComboBox::comboWithoutAutoApply() {
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, cpBaudRate);
    combo.setAutoApply(false);
    // The selection starts at the port's 9600, so one step down shows 14400. With automatic
    // applying off, the port must keep its old rate until applySetting() is called.
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.currentText(), QStringLiteral("14400"));
    QCOMPARE(port.baudRate(), br9600);
    combo.applySetting();
    QCOMPARE(port.baudRate(), br14400);
}

void TestComComboBox::comboQuietSelection() {
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, cpDataBits);
    // Quiet means that only the display changes: the selector shows 5 while the port keeps its
    // eight data bits.
    combo.setItemIndexQuietly(0);
    QCOMPARE(combo.currentText(), QStringLiteral("5"));
    QCOMPARE(port.dataBits(), dbEight);
    combo.setItemIndexQuietly(-1);
    QCOMPARE(combo.currentIndex(), -1);
    combo.setItemIndexQuietly(99); // out of range: no selection, nothing applied
    QCOMPARE(combo.currentIndex(), -1);
    combo.applySetting(); // with no selection nothing is written
    QCOMPARE(port.dataBits(), dbEight);
    // The selector does not follow later changes of the port.
    combo.setItemIndexQuietly(3);
    port.setDataBits(dbSix);
    QCOMPARE(combo.currentText(), QStringLiteral("8"));
}

void TestComComboBox::comboPortPick() {
    OpenLink link;
    QVERIFY(link.start());
    PtyPair other;
    QVERIFY(other.isValid());
    TComComboBox combo;
    combo.bind(&link.port, cpPort);
    combo.addItem(other.a());
    // The added entry is the last one, so count() - 2 is the entry just above it and a single Down
    // picks it.
    combo.setItemIndexQuietly(combo.count() - 2);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(link.port.port(), other.a());
    QVERIFY(link.port.connected()); // reopened on the picked port
}

void TestComComboBox::comboErrorGoesToErrorDisplay() {
    // The selector catches the exception of the failed reopening and hands its message to the
    // error display, which the test reads back from `ui.errors`.
    ScriptedUi ui;
    OpenLink link;
    QVERIFY(link.start());
    TComComboBox combo;
    combo.bind(&link.port, cpPort);
    // The path lies in the pair's own folder but names nothing there, so opening fails with code
    // 2, no such file.
    combo.addItem(link.pty.dir() + QStringLiteral("/missing"));
    combo.setItemIndexQuietly(combo.count() - 2);
    QTest::keyClick(&combo, Qt::Key_Down); // the reopening fails; no exception escapes
    QCOMPARE(ui.errors, QStringList{QStringLiteral("Unable to open com port (win error code: 2)")});
    QVERIFY(!link.port.connected());
}

void TestComComboBox::comboShowsPortInUse() {
    // A pty outside /dev is not in the port list; open, the selector shows it all the same.
    OpenLink link;
    TComComboBox ports;
    // The selector is bound while the port is still closed, so it has to react to the opening by
    // itself to pass the next check.
    ports.bind(&link.port, cpPort);
    QVERIFY(link.start());
    QCOMPARE(ports.currentText(), link.pty.a());
    // Binding again while open keeps showing it.
    ports.bind(&link.port, cpPort);
    QCOMPARE(ports.currentText(), link.pty.a());
}

void TestComComboBox::comboPortToolTipIsFullPath() {
    // The port's own name first, then whatever the selector comes to show.
    OpenLink link;
    // A bare name gets /dev/ in front of it in the tooltip. The pseudo-terminal further down has a
    // full path already and is shown as it is.
    link.port.setPort(QStringLiteral("ttyNoSuchH4"));
    TComComboBox ports;
    ports.bind(&link.port, cpPort);
    QCOMPARE(ports.toolTip(), QStringLiteral("/dev/ttyNoSuchH4"));
    ports.addItem(QStringLiteral("ttyOtherH4"));
    ports.setItemIndexQuietly(ports.count() - 1);
    QCOMPARE(ports.toolTip(), QStringLiteral("/dev/ttyOtherH4"));
    // start() gives the port a new name and opens it, so both text and tooltip must leave the
    // entry selected by hand.
    QVERIFY(link.start());
    QCOMPARE(ports.currentText(), link.pty.a());
    QCOMPARE(ports.toolTip(), link.pty.a());
}

void TestComComboBox::comboFitsEntriesInItsFont_data() {
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("small") << 8;
    QTest::newRow("large") << 24;
}

void TestComComboBox::comboFitsEntriesInItsFont() {
    // The design width is the least it gets; a larger font, or a longer entry, widens it.
    QFETCH(int, pixelSize);
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, cpBaudRate);
    combo.setDesignWidth(65);
    QFont font = combo.font();
    font.setPixelSize(pixelSize);
    combo.setFont(font);
    // The entry is added after the font was set, so the width has to be worked out again for a new
    // entry as well as for a new font.
    combo.addItem(QStringLiteral("1000000"));
    QVERIFY(combo.width() >= 65);
    QStyleOptionComboBox option;
    // initFrom() fills in only what widgets have in common. The frame has to be set by hand,
    // because the style takes it into account when it works out the edit field.
    option.initFrom(&combo);
    option.rect = combo.rect();
    option.frame = combo.hasFrame();
    const QRect text =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // Each entry is measured in the combo's own font against the edit field, which is narrower
    // than the widget by the frame and the arrow.
    for (int i = 0; i < combo.count(); ++i)
        QVERIFY2(combo.fontMetrics().horizontalAdvance(combo.itemText(i)) <= text.width(),
                 qPrintable(combo.itemText(i)));
}

// Widgets need a QApplication, which this form of main creates because the widgets module is in
// use.
QTEST_MAIN(TestComComboBox)
#include "tst_comcombobox.moc"
