// The settings store: round trips through "analyzer.xml", missing and damaged files, values
// that cannot be applied, and the element layout of a saved file.

#include "app/formstorage.h"
#include "comport/comport.h"
#include "comport/widget/comcombobox.h"
#include "core/exception.h"
#include "storage/storedvalues.h"
#include "testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <map>

namespace {

// A main window stand-in with the port component and its five selectors at design values.
struct Form {
    QWidget window;
    TComPort cp;
    // Must be declared before storage. makeSelectors() fills the array while storage is being
    // constructed, and if the array came later, its own initialiser would run afterwards and set
    // the pointers back to null.
    std::array<TComComboBox*, 5> ccb{};
    // Declared last because its constructor is handed the window, the port and the selectors,
    // which have to exist by then. It is also the first to be destroyed, while they are still
    // alive.
    TFormStorage storage;

    explicit Form(const QString& fileName)
        : storage(window, cp, makeSelectors(), fileName) {
        // This is the design placement that the tests expect to find again when a file has no
        // usable one.
        window.setGeometry(30, 40, 500, 300);
    }

    // Called from the constructor's initialiser list. It fills ccb for the tests and returns a
    // copy of the pointers for storage, so both refer to the same five boxes.
    std::array<TComComboBox*, 5> makeSelectors() {
        // The window is the parent and deletes the boxes, so they need no clean-up here.
        for (auto& c : ccb)
            c = new TComComboBox(&window);
        // The system's port list varies; the port selector gets fixed items instead.
        ccb[0]->addItems({QStringLiteral("ttyS0"), QStringLiteral("ttyS1"), QStringLiteral("ttyS2")});
        ccb[0]->setCurrentIndex(0);
        // The four bound selectors follow the port's settings. With the design values br9600,
        // dbEight, prNone and sbOneStopBit they stand at 7, 3, 0 and 0, as savedLayout() expects.
        ccb[1]->bind(&cp, cpBaudRate);
        ccb[2]->bind(&cp, cpDataBits);
        ccb[3]->bind(&cp, cpParity);
        ccb[4]->bind(&cp, cpStopBits);
        return ccb;
    }

    // Copies the five indexes into one value, so that tests can compare them in one step. -1
    // stands for a box with nothing selected.
    std::array<int, 5> indexes() const {
        std::array<int, 5> out{};
        for (int i = 0; i < 5; ++i)
            out[i] = ccb[i]->currentIndex();
        return out;
    }
};

// Lets the tests compare parity settings with QVERIFY. All four fields count, so a difference in
// the replacement character alone is enough to fail.
bool operator==(const TComParity& a, const TComParity& b) {
    return a.Bits == b.Bits && a.Check == b.Check && a.Replace == b.Replace && a.ReplaceChar == b.ReplaceChar;
}

// Port settings and selector indexes that differ from every design value.
const TComParity StoredParity{prEven, true, true, 63};
// The design indexes are 0, 7, 3, 0 and 0, so each position differs. Index 3 of the baud selector
// is 600 and not the stored br115200, which shows whether index and port setting are restored
// independently.
const std::array<int, 5> StoredIndexes{2, 3, 1, 4, 2};

// A hand-written settings file holding the values above, with optional overrides
// (element path "a\\b" -> text).
QByteArray settingsFile(const std::map<QString, QString>& overrides = {}) {
    std::map<QString, QString> values{
        {QStringLiteral("cp_Port"), QStringLiteral("/dev/ttyStored")},
        {QStringLiteral("cp_BaudRate"), QStringLiteral("br115200")},
        {QStringLiteral("cp_DataBits"), QStringLiteral("dbSeven")},
        {QStringLiteral("cp_Parity\\Bits"), QStringLiteral("prEven")},
        {QStringLiteral("cp_Parity\\Check"), QStringLiteral("TRUE")},
        {QStringLiteral("cp_Parity\\Replace"), QStringLiteral("TRUE")},
        {QStringLiteral("cp_Parity\\ReplaceChar"), QStringLiteral("63")},
        {QStringLiteral("cp_StopBits"), QStringLiteral("sbTwoStopBits")},
    };
    // The array counts from 0 and the element names from 1: i = 1 gives ccb2_ItemIndex with the
    // value 3.
    for (int i = 0; i < 5; ++i)
        values[QStringLiteral("ccb%1_ItemIndex").arg(i + 1)] = QString::number(StoredIndexes[i]);
    // An override replaces the value of a known key. A key not in the list above would enter the
    // map but not the file, because the elements are written by name below.
    for (const auto& [key, value] : overrides)
        values[key] = value;

    auto text = [&](const QString& key) {
        auto it = values.find(key);
        return it == values.end() ? QString() : it->second;
    };
    // Passing both texts to one arg() call fills the places in a single pass, so a percent sign
    // inside a value would not be taken for another place. %1 is used twice, for the start and the
    // end tag.
    auto element = [&](const QString& name, const QString& key) {
        return values.count(key) ? QStringLiteral("<%1>%2</%1>").arg(name, text(key)) : QString();
    };
    // The file has no ShowCmd or NormPos, so restoring it must leave the window where the design
    // put it.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration><fmMain>"
                                 "<FormVersion>0</FormVersion>");
    xml += element(QStringLiteral("cp_Port"), QStringLiteral("cp_Port"));
    xml += element(QStringLiteral("cp_BaudRate"), QStringLiteral("cp_BaudRate"));
    xml += element(QStringLiteral("cp_DataBits"), QStringLiteral("cp_DataBits"));
    xml += QStringLiteral("<cp_Parity>");
    // The map key carries the parent's name, but the element does not: "cp_Parity\\Bits" becomes
    // <Bits> inside <cp_Parity>.
    for (const char* child : {"Bits", "Check", "Replace", "ReplaceChar"})
        xml += element(QLatin1String(child), QStringLiteral("cp_Parity\\") + QLatin1String(child));
    xml += QStringLiteral("</cp_Parity>");
    xml += element(QStringLiteral("cp_StopBits"), QStringLiteral("cp_StopBits"));
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("ccb%1_ItemIndex").arg(i);
        xml += element(name, name);
    }
    xml += QStringLiteral("</fmMain></Configuration>\n");
    return xml.toUtf8();
}

bool writeFile(const QString& name, const QByteArray& content) {
    QFile f(name);
    // False if the file cannot be opened or takes fewer bytes than given. The file is closed when
    // f goes out of scope, so the caller can read it straight away.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Direct children of fmMain in file order, with their text (nested children as "a\\b").
struct SavedElement {
    // Relative to fmMain: the root and fmMain itself are left out.
    QString path;
    QString text;
};
// Returns the elements in the order they stand in the file, because the tests check that order.
// `error` is set only on failure and `rootName` only when a root element is found, so both should
// be passed in empty.
QList<SavedElement> readSaved(const QString& fileName, QString* rootName, QString* error) {
    QFile f(fileName);
    QList<SavedElement> out;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open");
        return out;
    }
    QXmlStreamReader xml(&f);
    // The names of the elements open at the moment. Depth 1 is the root, depth 2 is fmMain, and
    // the settings start at depth 3.
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.name().toString();
            if (stack.size() == 1) *rootName = stack.first();
            // With Configuration, fmMain, cp_Parity and Bits open, mid(2) drops the first two and
            // the path becomes "cp_Parity\\Bits". The parent was added before its children, with
            // empty text.
            if (stack.size() >= 3) out.append({stack.mid(2).join(QLatin1Char('\\')), QString()});
        } else if (xml.isCharacters() && !xml.isWhitespace() && stack.size() >= 3) {
            // At depth 3 or more an element has been added, so last() is valid. The reader may
            // deliver one text in several pieces, hence the appending. Whitespace between elements
            // is skipped so that it does not end up in the text of the element before.
            out.last().text += xml.text().toString();
        } else if (xml.isEndElement()) {
            stack.removeLast();
        }
    }
    // The loop also ends on malformed XML, because atEnd() is true after an error. The list then
    // holds the elements read up to that point.
    if (xml.hasError()) *error = xml.errorString();
    return out;
}

} // namespace

class TestFormStorage : public QObject {
    Q_OBJECT
private slots:
    // Runs before each row and stops it early if the temporary folder could not be made.
    void init() { QVERIFY(m_dir.isValid()); }

    void roundTrip_data();
    void roundTrip();
    void restoreHandWrittenFile();
    void missingFileKeepsDesignAndSaveCreatesIt();
    void unappliableValueIsSkipped_data();
    void unappliableValueIsSkipped();
    void malformedFileRestoresNothing_data();
    void malformedFileRestoresNothing();
    void restoredPlacementFitsTheScreen_data();
    void restoredPlacementFitsTheScreen();
    void savedLayout();
    void saveAfterRestoreWritesTableOrder();

private:
    QString fileName(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // One folder serves the whole run, so files stay between tests. Each test uses a file name of
    // its own and writes or removes that file where its content at the start matters.
    QTemporaryDir m_dir;
};

void TestFormStorage::roundTrip_data() {
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

void TestFormStorage::roundTrip() {
    QFETCH(bool, maximized);
    const QString name = fileName("roundtrip.xml");
    const QRect normal(70, 90, 640, 420);
    {
        // The inner block destroys this form before the second one is built, so the values seen in
        // b can only have come through the file.
        Form a(name);
        a.window.setGeometry(normal);
        // Set after the normal geometry, which must be saved as well: a maximized window has to
        // know what size to return to.
        if (maximized) a.window.setWindowState(Qt::WindowMaximized);
        a.cp.setPort(QStringLiteral("/dev/ttyRound"));
        a.cp.setBaudRate(br57600);
        a.cp.setDataBits(dbSix);
        a.cp.setParity(StoredParity);
        a.cp.setStopBits(sbOne5StopBits);
        // The indexes are set after the port settings and do not match them: index 3 is 600 while
        // the port has br57600. The checks on b require both to survive, so neither may overwrite
        // the other.
        for (int i = 0; i < 5; ++i)
            a.ccb[i]->setItemIndexQuietly(StoredIndexes[i]);
        // saved() must change from false to true through save() alone; setting values beforehand
        // does not count.
        QVERIFY(!a.storage.saved());
        a.storage.save();
        QVERIFY(a.storage.saved());
    }
    Form b(name);
    b.storage.restore();
    QCOMPARE(b.window.isMaximized(), maximized);
    // A maximized window's geometry() is not the rectangle it returns to, so normalGeometry() is
    // compared in that row.
    QCOMPARE(maximized ? b.window.normalGeometry() : b.window.geometry(), normal);
    QCOMPARE(b.cp.port(), QStringLiteral("/dev/ttyRound"));
    QCOMPARE(b.cp.baudRate(), br57600);
    QCOMPARE(b.cp.dataBits(), dbSix);
    QVERIFY(b.cp.parity() == StoredParity);
    QCOMPARE(b.cp.stopBits(), sbOne5StopBits);
    QCOMPARE(b.indexes(), StoredIndexes);
    // Restoring the settings must not open the port.
    QVERIFY(!b.cp.connected());
}

void TestFormStorage::restoreHandWrittenFile() {
    const QString name = fileName("hand.xml");
    QVERIFY(writeFile(name, settingsFile()));
    Form f(name);
    // Taken before restore(), to compare with afterwards.
    const QRect designGeometry = f.window.geometry();
    f.storage.restore();
    QCOMPARE(f.cp.port(), QStringLiteral("/dev/ttyStored"));
    QCOMPARE(f.cp.baudRate(), br115200);
    QCOMPARE(f.cp.dataBits(), dbSeven);
    QVERIFY(f.cp.parity() == StoredParity);
    QCOMPARE(f.cp.stopBits(), sbTwoStopBits);
    // The baud selector shows the stored index although it names another rate.
    QCOMPARE(f.indexes(), StoredIndexes);
    // 600 is the entry at index 3, while the port itself was checked above to be at br115200.
    QCOMPARE(f.ccb[1]->currentText(), QStringLiteral("600"));
    // No placement in the file: the design placement stays.
    QCOMPARE(f.window.geometry(), designGeometry);
    QVERIFY(!f.window.isMaximized());
}

void TestFormStorage::missingFileKeepsDesignAndSaveCreatesIt() {
    const QString name = fileName("absent.xml");
    // The result is not checked, since it is false when the file is not there, which is just the
    // state wanted.
    QFile::remove(name);
    Form f(name);
    const QRect designGeometry = f.window.geometry();
    const auto designIndexes = f.indexes();
    const QString designPort = f.cp.port();
    // Must not throw: a missing file is the normal case at a first start and leaves the design
    // values in place.
    f.storage.restore();
    QCOMPARE(f.window.geometry(), designGeometry);
    QCOMPARE(f.indexes(), designIndexes);
    QCOMPARE(f.cp.port(), designPort);
    QCOMPARE(f.cp.baudRate(), br9600);
    QCOMPARE(f.cp.dataBits(), dbEight);
    QVERIFY(f.cp.parity() == TComParity{});
    QCOMPARE(f.cp.stopBits(), sbOneStopBit);
    // Reading alone must not create the file; that is left to save() below.
    QVERIFY(!QFile::exists(name));

    f.storage.save();
    QVERIFY(QFile::exists(name));
}

void TestFormStorage::unappliableValueIsSkipped_data() {
    // Uses the key notation of settingsFile(), so one string both picks the override and tells the
    // check which value to expect from the design.
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("value");
    QTest::newRow("unknown baud rate name") << "cp_BaudRate"
                                            << "br12345";
    QTest::newRow("baud rate as a number") << "cp_BaudRate"
                                           << "9600";
    QTest::newRow("unknown data bits name") << "cp_DataBits"
                                            << "dbNine";
    QTest::newRow("unknown parity name") << "cp_Parity\\Bits"
                                         << "prSometimes";
    QTest::newRow("parity check not a boolean") << "cp_Parity\\Check"
                                                << "maybe";
    // The largest value of a byte is 255.
    QTest::newRow("replace char beyond a byte") << "cp_Parity\\ReplaceChar"
                                                << "300";
    QTest::newRow("unknown stop bits name") << "cp_StopBits"
                                            << "sbThree";
    // Indexes count from 0, so 16 lies outside a list of up to 16 entries.
    QTest::newRow("item index past the end") << "ccb2_ItemIndex"
                                             << "16";
    // -1 is a legal index meaning that nothing is selected, so -2 is the first value below the
    // range.
    QTest::newRow("item index below none") << "ccb3_ItemIndex"
                                           << "-2";
    QTest::newRow("item index not a number") << "ccb4_ItemIndex"
                                             << "two";
}

void TestFormStorage::unappliableValueIsSkipped() {
    QFETCH(QString, element);
    QFETCH(QString, value);
    const QString name = fileName("skip.xml");
    QVERIFY(writeFile(name, settingsFile({{element, value}})));

    Form f(name);
    // Not restored, and the file it names is not created by any test, so it supplies the design
    // values to compare with.
    const Form design(fileName("unused.xml"));
    f.storage.restore();

    // The damaged element keeps its design value, every other one is restored.
    auto expect = [&](const QString& key, auto restored, auto designValue, auto actual) {
        const auto wanted = key == element ? designValue : restored;
        // QTest::qFail() records the failure without leaving the test, so one run reports each
        // setting that is wrong. The casts to int let enums, flags, characters and indexes share
        // one message.
        if (actual != wanted)
            QTest::qFail(
                qPrintable(
                    QStringLiteral("%1: got %2, expected %3").arg(key).arg(int(actual)).arg(int(wanted))),
                __FILE__, __LINE__);
    };
    // In a row that damages cp_BaudRate, the rate must be the design's br9600, while the remaining
    // settings must hold the values from settingsFile().
    expect(QStringLiteral("cp_BaudRate"), br115200, design.cp.baudRate(), f.cp.baudRate());
    expect(QStringLiteral("cp_DataBits"), dbSeven, design.cp.dataBits(), f.cp.dataBits());
    expect(QStringLiteral("cp_StopBits"), sbTwoStopBits, design.cp.stopBits(), f.cp.stopBits());
    const TComParity p = f.cp.parity();
    // The four parity fields are judged one by one: an unknown name in Bits must not stop Check,
    // Replace and ReplaceChar from being restored.
    expect(QStringLiteral("cp_Parity\\Bits"), StoredParity.Bits, design.cp.parity().Bits, p.Bits);
    expect(QStringLiteral("cp_Parity\\Check"), StoredParity.Check, design.cp.parity().Check, p.Check);
    expect(QStringLiteral("cp_Parity\\Replace"), StoredParity.Replace, design.cp.parity().Replace, p.Replace);
    expect(QStringLiteral("cp_Parity\\ReplaceChar"), StoredParity.ReplaceChar, design.cp.parity().ReplaceChar,
           p.ReplaceChar);
    for (int i = 0; i < 5; ++i)
        expect(QStringLiteral("ccb%1_ItemIndex").arg(i + 1), StoredIndexes[i], design.indexes()[i],
               f.indexes()[i]);
    // No row damages the port name, so it must come from the file in each of them.
    QCOMPARE(f.cp.port(), QStringLiteral("/dev/ttyStored"));
}

void TestFormStorage::malformedFileRestoresNothing_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = settingsFile();
    // What is left still has a complete cp_BaudRate of br115200. A reader that applied values
    // while parsing would change the port before it met the error, which the test would notice.
    QTest::newRow("cut short") << good.left(good.indexOf("<cp_DataBits>"));
    QTest::newRow("mismatched end tag") << QByteArray("<Configuration><fmMain><cp_BaudRate>br115200</fmMain>"
                                                      "</cp_BaudRate></Configuration>");
    QTest::newRow("not xml at all") << QByteArray("this is not a settings file <<<");
}

void TestFormStorage::malformedFileRestoresNothing() {
    QFETCH(QByteArray, content);
    const QString name = fileName("broken.xml");
    QVERIFY(writeFile(name, content));
    Form f(name);
    const QRect designGeometry = f.window.geometry();
    const auto designIndexes = f.indexes();
    const QString designPort = f.cp.port();

    // Stays empty if restore() throws nothing, and then the check of the prefix fails.
    QString message;
    try {
        f.storage.restore();
    } catch (const Exception& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Invalid XML Element: ")), qPrintable(message));
    QCOMPARE(f.cp.port(), designPort);
    // br115200 here would mean that part of the broken file had been applied.
    QCOMPARE(f.cp.baudRate(), br9600);
    QCOMPARE(f.indexes(), designIndexes);
    QCOMPARE(f.window.geometry(), designGeometry);

    // The save at shutdown replaces the damaged file with a good one, keeping its bytes.
    f.storage.save();
    // The damaged file must be found unchanged beside the new one, under the same name with ".bak"
    // added.
    QCOMPARE(fileBytes(name + QStringLiteral(".bak")), content);
    // Reads the file that save() has just written. It must load without an exception and give the
    // design values the first form had kept.
    Form again(name);
    again.storage.restore();
    QCOMPARE(again.cp.baudRate(), br9600);
    QCOMPARE(again.indexes(), designIndexes);
}

void TestFormStorage::restoredPlacementFitsTheScreen_data() {
    QTest::addColumn<QString>("normPos");
    QTest::addColumn<QString>("expected"); // "design", "screen" (the available area) or l,t,r,b
    QTest::newRow("inside") << "70,90,710,510"
                            << "70,90,710,510";
    // The width would be 2147483647 + 2147483648 = 4294967295, which does not fit into an int.
    QTest::newRow("extent beyond an int") << "-2147483648,0,2147483647,100"
                                          << "design";
    // The rectangle starts on the screen but is far larger, so the window gets the available area
    // and not the design placement.
    QTest::newRow("huge") << "0,0,100000,100000"
                          << "screen";
    // The size, 400 by 300, is fine; it is the position that no screen covers.
    QTest::newRow("off every screen") << "100000,100000,100400,100300"
                                      << "design";
    // Right (100) lies left of left (400), and bottom (100) above top (300), so there is no
    // rectangle to use.
    QTest::newRow("inverted") << "400,300,100,100"
                              << "design";
}

void TestFormStorage::restoredPlacementFitsTheScreen() {
    QFETCH(QString, normPos);
    QFETCH(QString, expected);
    const QString name = fileName("placement.xml");
    QVERIFY(writeFile(name, "<Configuration><fmMain><ShowCmd>1</ShowCmd><NormPos>" + normPos.toLatin1() +
                                "</NormPos></fmMain></Configuration>"));
    Form f(name);
    const QRect design = f.window.geometry();
    f.storage.restore();
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // toRect() is dereferenced only in the "inside" row, whose text is a complete rectangle.
    // 70,90,710,510 stands for a window at 70,90 that is 640 wide and 420 high.
    const QRect wanted = expected == QLatin1String("design")   ? design
                         : expected == QLatin1String("screen") ? screen->availableGeometry()
                                                               : *StoredValues::toRect(expected);
    QCOMPARE(f.window.geometry(), wanted);

    // What is written back is the rectangle the window has, not an overflowed one.
    f.storage.save();
    Form again(name);
    again.storage.restore();
    QCOMPARE(again.window.geometry(), wanted);
}

void TestFormStorage::savedLayout() {
    const QString name = fileName("layout.xml");
    Form f(name);
    f.window.setGeometry(10, 20, 300, 200);
    // Saves a selector with nothing selected, which must be written as -1 and not left out.
    f.ccb[0]->setItemIndexQuietly(-1);
    f.storage.save();

    QString root, error;
    const QList<SavedElement> saved = readSaved(name, &root, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(root, QStringLiteral("Configuration"));

    // The window has not been shown, so the primary screen serves if it reports none.
    QScreen* screen = f.window.screen() ? f.window.screen() : QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // Placement is stored twice, once plainly and once under a name with the screen size. On a
    // screen of 1920 by 1080 the second name is NormPos_1920x1080_.
    const QString size = QStringLiteral("_%1x%2_").arg(screen->size().width()).arg(screen->size().height());
    // "*" marks a value that depends on the machine. NormPos holds left, top, right and bottom: 10
    // + 300 = 310 and 20 + 200 = 220. cp_Parity has no text of its own, only its four children.
    const QList<QPair<QString, QString>> expected{
        {"FormVersion", "0"},
        {"ShowCmd", "1"},
        {"Flags", "0"},
        {"PixelsPerInch", "*"},
        {"MinMaxPos", "-1,-1,-1,-1"},
        {"NormPos", "10,20,310,220"},
        {"MinMaxPos" + size, "-1,-1,-1,-1"},
        {"NormPos" + size, "10,20,310,220"},
        {"cp_Port", f.cp.port()},
        {"cp_BaudRate", "br9600"},
        {"cp_DataBits", "dbEight"},
        {"cp_Parity", ""},
        {"cp_Parity\\Bits", "prNone"},
        {"cp_Parity\\Check", "FALSE"},
        {"cp_Parity\\Replace", "FALSE"},
        {"cp_Parity\\ReplaceChar", "0"},
        {"cp_StopBits", "sbOneStopBit"},
        {"ccb1_ItemIndex", "-1"},
        {"ccb2_ItemIndex", "7"},
        {"ccb3_ItemIndex", "3"},
        {"ccb4_ItemIndex", "0"},
        {"ccb5_ItemIndex", "0"},
    };
    QStringList names, wanted;
    for (const auto& e : saved)
        names << e.path;
    for (const auto& e : expected)
        wanted << e.first;
    // Comes before the loop because it also proves that both lists have the same length, so
    // saved[i] below stays in range.
    QCOMPARE(names, wanted);
    for (int i = 0; i < expected.size(); ++i) {
        if (expected[i].second == QLatin1String("*")) {
            bool ok = false;
            // The left side of && is evaluated first, so ok has been set when it is tested.
            QVERIFY(saved[i].text.toInt(&ok) > 0 && ok);
        } else {
            QCOMPARE(saved[i].text.trimmed(), expected[i].second);
        }
    }
}

void TestFormStorage::saveAfterRestoreWritesTableOrder() {
    // An older file: port settings first, no placement, and twins of another screen size.
    const QString name = fileName("older.xml");
    // Has only a port and one selector index; the other settings keep their design values when it
    // is restored. NormPos_1x1_ belongs to a screen size that will not match the current one.
    QVERIFY(writeFile(name, "<?xml version=\"1.0\"?>\n<Configuration><fmMain>"
                            "<cp_Port>/dev/ttyOld</cp_Port><ccb2_ItemIndex>9</ccb2_ItemIndex>"
                            "<NormPos_1x1_>1,2,3,4</NormPos_1x1_><FormVersion>0</FormVersion>"
                            "</fmMain></Configuration>\n"));
    Form f(name);
    f.storage.restore();
    QCOMPARE(f.cp.port(), QStringLiteral("/dev/ttyOld"));
    f.storage.save();

    QString root, error;
    const QList<SavedElement> saved = readSaved(name, &root, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QScreen* screen = f.window.screen() ? f.window.screen() : QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QString size = QStringLiteral("_%1x%2_").arg(screen->size().width()).arg(screen->size().height());
    QStringList names;
    for (const auto& e : saved)
        names << e.path;
    // The order comes from save() and not from the file that was read: FormVersion moves from last
    // to first, and NormPos_1x1_ is gone.
    const QStringList wanted{"FormVersion",
                             "ShowCmd",
                             "Flags",
                             "PixelsPerInch",
                             "MinMaxPos",
                             "NormPos",
                             "MinMaxPos" + size,
                             "NormPos" + size,
                             "cp_Port",
                             "cp_BaudRate",
                             "cp_DataBits",
                             "cp_Parity",
                             "cp_Parity\\Bits",
                             "cp_Parity\\Check",
                             "cp_Parity\\Replace",
                             "cp_Parity\\ReplaceChar",
                             "cp_StopBits",
                             "ccb1_ItemIndex",
                             "ccb2_ItemIndex",
                             "ccb3_ItemIndex",
                             "ccb4_ItemIndex",
                             "ccb5_ItemIndex"};
    QCOMPARE(names, wanted);
    // Rewriting the order must not lose what the older file held. The names were compared above,
    // so indexOf() finds both elements.
    QCOMPARE(saved[names.indexOf("cp_Port")].text.trimmed(), QStringLiteral("/dev/ttyOld"));
    QCOMPARE(saved[names.indexOf("ccb2_ItemIndex")].text.trimmed(), QStringLiteral("9"));
}

// The form consists of widgets and the tests ask for the screen, so this program needs a GUI
// application, unlike tests that only work on files.
QTEST_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
