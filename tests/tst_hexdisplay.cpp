// Display settings changed through the document's one entry: what the view is told, what a
// refusal keeps, the selection a new unit splits, and a printed page that takes them whole.

#include "hexview/hexdocument.h"
#include "printfixture.h"
#include "testsupport.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

namespace {

void fill(HexDocument& doc, qint64 count) {
    const QByteArray bytes(int(count), 'a');
    doc.appendBytes(bytes.constData(), bytes.size());
}

// The flags by name, so that a wrong set reads as one.
QString flagNames(HexLayoutChanges what) {
    // The order of this table is the order of the names in the result, so equal sets give equal
    // strings however they were put together.
    static const std::pair<HexLayoutChange, const char*> names[] = {
        {HexLayoutChange::Rows, "Rows"},
        {HexLayoutChange::BytesPerRow, "BytesPerRow"},
        {HexLayoutChange::BytesPerColumn, "BytesPerColumn"},
        {HexLayoutChange::BytesPerBlock, "BytesPerBlock"},
        {HexLayoutChange::BytesPerUnit, "BytesPerUnit"},
        {HexLayoutChange::RulerUnit, "RulerUnit"},
        {HexLayoutChange::RulerBase, "RulerBase"},
        {HexLayoutChange::UnicodeChars, "UnicodeChars"},
        {HexLayoutChange::ByteOrder, "ByteOrder"},
        {HexLayoutChange::Translation, "Translation"},
        {HexLayoutChange::OffsetFormat, "OffsetFormat"},
        {HexLayoutChange::HexCase, "HexCase"},
        {HexLayoutChange::MaskChar, "MaskChar"},
        {HexLayoutChange::SwapNibbles, "SwapNibbles"},
    };
    QStringList shown;
    for (const auto& [flag, name] : names)
        if (what.testFlag(flag)) {
            shown << QString::fromLatin1(name);
            // Takes out each flag once it is named, so that what remains after the loop is just
            // the bits the table lacks.
            what &= ~HexLayoutChanges(flag);
        }
    if (what) shown << QString::number(what.toInt(), 16); // a flag this list does not know
    return shown.join(u'|');
}

// Sets one setting by name to a fixed value, so that doing it twice changes nothing the
// second time.
void applySetting(HexDisplaySettings& s, const QString& name) {
    // One pair for the whole run: applying "new tables" a second time hands over the same pointer,
    // which must count as no change.
    static const auto custom = std::make_shared<CustomTranslationTables>();
    static const QHash<QString, std::function<void(HexDisplaySettings&)>> setters = {
        {"row 8", [](HexDisplaySettings& s) { s.setBytesPerRow(8); }},
        {"row 15", [](HexDisplaySettings& s) { s.setBytesPerRow(15); }},
        {"column 4", [](HexDisplaySettings& s) { s.setBytesPerColumn(4); }},
        {"block 4", [](HexDisplaySettings& s) { s.setBytesPerBlock(4); }},
        {"unit 8", [](HexDisplaySettings& s) { s.setBytesPerUnit(8); }},
        {"ruler unit 4", [](HexDisplaySettings& s) { s.setRulerBytesPerUnit(4); }},
        {"ruler base 10", [](HexDisplaySettings& s) { s.setRulerNumberBase(10); }},
        {"unicode on", [](HexDisplaySettings& s) { s.setUnicodeChars(true); }},
        {"unicode off", [](HexDisplaySettings& s) { s.setUnicodeChars(false); }},
        {"big endian", [](HexDisplaySettings& s) { s.setUnicodeBigEndian(true); }},
        {"ascii", [](HexDisplaySettings& s) { s.setTranslation(tkASCII); }},
        {"custom", [](HexDisplaySettings& s) { s.setTranslation(tkCustom); }},
        {"new tables", [](HexDisplaySettings& s) { s.setCustomTables(custom); }},
        {"hex offsets without prefix", [](HexDisplaySettings& s) { s.setOffsetFormat("-!10:|"); }},
        {"decimal offsets", [](HexDisplaySettings& s) { s.setOffsetFormat("a:|"); }},
        {"lower case", [](HexDisplaySettings& s) { s.setHexLowerCase(true); }},
        {"no mask", [](HexDisplaySettings& s) { s.setMaskChar(0); }},
        {"swap nibbles", [](HexDisplaySettings& s) { s.setSwapNibbles(true); }},
    };
    // Several names joined by a plus sign run in turn on the same settings object, so "column
    // 4+swap nibbles" is one change of two settings. An empty name would split into one empty part
    // and fail the lookup, so callers test for it first.
    for (const QString& one : name.split(u'+')) {
        const auto setter = setters.find(one);
        // By default a failed check leaves just this function, not the test that called it; the
        // failure is still recorded.
        QVERIFY2(setter != setters.end(), qPrintable(one));
        (*setter)(s);
    }
}

// Draws page 1 of the view into an image of the page's own pixel size, so that two states of a
// view can be compared pixel by pixel.
QImage firstPage(const THexEditorEx& view) {
    HexPageGeometry page;
    page.pixels = QSize(794, 1123);
    page.dpiX = page.dpiY = 100;
    const HexPageComposer pages(view, page);
    const auto picture = pages.picture(1);
    QImage image(picture->pixelSize(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels. Without the fill, two equal pages could differ wherever
    // nothing is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    picture->draw(painter, QRectF(QPointF(0, 0), QSizeF(picture->pixelSize())));
    return image;
}

} // namespace

// Where signals are counted, the spy is made after the document is filled and prepared, so that
// just the change under test is counted. Tests that move this order would count the setup as well.
class TestHexDisplay : public QObject {
    Q_OBJECT
private slots:
    // The change column picks a case of the switch in signalsPerChange; the other two are the
    // expected numbers of layoutChanged and caretChanged. The caret is reported just in the rows
    // where the unit size changes, which includes turning unicode on.
    void signalsPerChange_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("layouts");
        QTest::addColumn<int>("carets");
        QTest::newRow("same values") << 0 << 0 << 0;
        QTest::newRow("row, column and case at once") << 1 << 1 << 0;
        QTest::newRow("unit") << 2 << 1 << 1;
        QTest::newRow("byte order outside unicode") << 3 << 0 << 0;
        QTest::newRow("byte order in unicode") << 4 << 1 << 0;
        QTest::newRow("unicode on") << 5 << 1 << 1;
    }
    void signalsPerChange() {
        QFETCH(int, change);
        QFETCH(int, layouts);
        QFETCH(int, carets);
        HexDocument doc;
        fill(doc, 8);
        // Byte order matters only in unicode mode, so change 4 enters that mode before the spies
        // exist. The 8 bytes matter too, since unicode refuses an odd size.
        if (change == 4) doc.changeDisplay([](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        QSignalSpy layout(&doc, &HexDocument::layoutChanged);
        QSignalSpy caret(&doc, &HexDocument::caretChanged);
        doc.changeDisplay([&](HexDisplaySettings& s) {
            switch (change) {
            case 0:
                s.setBytesPerRow(s.bytesPerRow());
                s.setMaskChar(s.maskChar());
                break;
            case 1:
                // Three setters in one changeDisplay call must still end in a single
                // layoutChanged.
                s.setBytesPerRow(8);
                s.setBytesPerColumn(4);
                s.setHexLowerCase(true);
                break;
            case 2:
                s.setBytesPerUnit(4);
                break;
            case 3:
            case 4:
                // Flipping the current value makes this a real change whatever the default is, so
                // the silence expected for change 3 comes from the mode and not from an equal
                // value.
                s.setUnicodeBigEndian(!s.unicodeBigEndian());
                break;
            case 5:
                s.setUnicodeChars(true);
                break;
            }
        });
        QCOMPARE(layout.count(), layouts);
        QCOMPARE(caret.count(), carets);
    }

    // Each setting names itself, Rows joins when the row count or the gutter width moved,
    // and the same value set again says nothing. 100 bytes: 7 rows of 16, the last at 0x60.
    void flagsPerSetting_data() {
        using C = HexLayoutChange;
        QTest::addColumn<QString>("before"); // set quietly first; empty: the defaults
        QTest::addColumn<QString>("change");
        QTest::addColumn<HexLayoutChanges>("expected");
        // At 8 bytes a row, 100 bytes take 13 rows instead of 7, so Rows joins.
        QTest::newRow("bytes per row, more rows") << "" << "row 8" << (C::BytesPerRow | C::Rows);
        // 100 bytes at 15 a row still take 7 rows, and the last one starts at 90, or 0x5A, which
        // has two digits like 0x60. Neither the count nor the gutter moves.
        QTest::newRow("bytes per row, same rows") << "" << "row 15" << HexLayoutChanges(C::BytesPerRow);
        QTest::newRow("bytes per column") << "" << "column 4" << HexLayoutChanges(C::BytesPerColumn);
        QTest::newRow("bytes per block") << "" << "block 4" << HexLayoutChanges(C::BytesPerBlock);
        // Offsets count in units: 0x60 / 8 needs one digit.
        QTest::newRow("bytes per unit, narrower gutter") << "" << "unit 8" << (C::BytesPerUnit | C::Rows);
        QTest::newRow("ruler unit") << "" << "ruler unit 4" << HexLayoutChanges(C::RulerUnit);
        QTest::newRow("ruler base") << "" << "ruler base 10" << HexLayoutChanges(C::RulerBase);
        // Unicode brings its own unit size, so both flags are expected. In units of two bytes 0x60
        // becomes 0x30, still two digits, and Rows stays out.
        QTest::newRow("unicode on") << "" << "unicode on" << (C::UnicodeChars | C::BytesPerUnit);
        QTest::newRow("unicode off") << "unicode on" << "unicode off" << (C::UnicodeChars | C::BytesPerUnit);
        // The ASCII translation does not survive the switch to unicode, so a setting that was
        // never named in the change is reported too.
        QTest::newRow("unicode on drops a translation")
            << "ascii" << "unicode on" << (C::UnicodeChars | C::BytesPerUnit | C::Translation);
        QTest::newRow("byte order outside unicode") << "" << "big endian" << HexLayoutChanges();
        QTest::newRow("byte order in unicode") << "unicode on" << "big endian" << HexLayoutChanges(C::ByteOrder);
        QTest::newRow("translation") << "" << "ascii" << HexLayoutChanges(C::Translation);
        // Tables are reported as a Translation change, and just while tkCustom is the translation
        // in use, as the next row shows.
        QTest::newRow("tables not in use") << "" << "new tables" << HexLayoutChanges();
        QTest::newRow("tables in use") << "custom" << "new tables" << HexLayoutChanges(C::Translation);
        QTest::newRow("offset format, same width")
            << "" << "hex offsets without prefix" << HexLayoutChanges(C::OffsetFormat);
        // Without a width of its own the decimal preset writes one digit at least.
        QTest::newRow("offset format, other width") << "" << "decimal offsets" << (C::OffsetFormat | C::Rows);
        QTest::newRow("hex case") << "" << "lower case" << HexLayoutChanges(C::HexCase);
        QTest::newRow("mask character") << "" << "no mask" << HexLayoutChanges(C::MaskChar);
        QTest::newRow("swap nibbles") << "" << "swap nibbles" << HexLayoutChanges(C::SwapNibbles);
        QTest::newRow("column and nibbles at once")
            << "" << "column 4+swap nibbles" << (C::BytesPerColumn | C::SwapNibbles);
    }
    void flagsPerSetting() {
        QFETCH(QString, before);
        QFETCH(QString, change);
        QFETCH(HexLayoutChanges, expected);
        HexDocument doc;
        fill(doc, 100);
        if (!before.isEmpty()) doc.changeDisplay([&](HexDisplaySettings& s) { applySetting(s, before); });
        QSignalSpy layout(&doc, &HexDocument::layoutChanged);
        doc.changeDisplay([&](HexDisplaySettings& s) { applySetting(s, change); });
        QCOMPARE(layout.count(), expected ? 1 : 0);
        // Compares names instead of raw flags, so a failure tells which flag is missing or extra.
        // Where no signal is expected there is no first entry to read, hence the condition.
        if (expected) QCOMPARE(flagNames(layout.at(0).at(0).value<HexLayoutChanges>()), flagNames(expected));
        // The same change again: the count must stay where the first run left it.
        doc.changeDisplay([&](HexDisplaySettings& s) { applySetting(s, change); });
        QCOMPARE(layout.count(), expected ? 1 : 0);
    }

    // An undo puts back the character mode of its step and names what came back.
    void undoNamesTheSettingsItPutsBack() {
        HexDocument doc;
        fill(doc, 100);
        // Selects the single byte 5, both ends being inclusive, so that "b" replaces one byte with
        // one and the size stays at 100. A change of size could bring Rows into the flags checked
        // below.
        doc.setSelectionStart(5);
        doc.setSelectionEnd(5);
        doc.replaceSelection("b"); // in place: the rows stay
        doc.changeDisplay([](HexDisplaySettings& s) { s.setTranslation(tkASCII); });
        // Made after the switch to ASCII, so the one signal counted is the undo's. The edit was
        // made under tkAsIs, and a single undo has to bring that back.
        QSignalSpy layout(&doc, &HexDocument::layoutChanged);
        doc.undo();
        QCOMPARE(doc.display().translation(), tkAsIs);
        QCOMPARE(layout.count(), 1);
        QCOMPARE(flagNames(layout.at(0).at(0).value<HexLayoutChanges>()), flagNames(HexLayoutChange::Translation));
    }

    // A change refused part way leaves every setting and the view as they were, also the
    // setters that had already passed.
    void refusalKeepsEverything_data() {
        // An empty message means that the test asks just for some refusal text, without pinning
        // its wording.
        QTest::addColumn<int>("case_");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad unit after a row change")
            << 0 << "Invalid bytes per unit value 3, allowed: 1,2,4,8";
        QTest::newRow("bad offset format after a case change") << 1 << "";
        QTest::newRow("unicode for odd-sized data") << 2 << "Cannot use unicode mode with odd-sized files";
    }
    void refusalKeepsEverything() {
        QFETCH(int, case_);
        QFETCH(QString, message);
        HexDocument doc;
        // Seven bytes, because the unicode case needs an odd size to be refused.
        fill(doc, 7);
        // A copy, not a reference: it has to keep the old values while the document's settings are
        // being changed.
        const HexDisplaySettings before = doc.display();
        QSignalSpy layout(&doc, &HexDocument::layoutChanged);
        const QString refused = refusal([&] {
            doc.changeDisplay([&](HexDisplaySettings& s) {
                if (case_ == 0) {
                    // The valid setter comes first on purpose of the check: when the bad one
                    // refuses, a setting has already been changed and must be taken back.
                    s.setBytesPerRow(8);
                    s.setBytesPerUnit(3);
                } else if (case_ == 1) {
                    s.setHexLowerCase(true);
                    s.setOffsetFormat(QStringLiteral("1:|"));
                } else {
                    s.setBytesPerRow(8);
                    s.setUnicodeChars(true);
                }
            });
        });
        QVERIFY(!refused.isEmpty());
        if (!message.isEmpty()) QCOMPARE(refused, message);
        QVERIFY(doc.display() == before);
        QCOMPARE(layout.count(), 0);
    }

    void unitChangeDropsOnlyASplitSelection_data() {
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("kept");
        // Both ends are inclusive. With units of 4, bytes 0 to 7 fill two units and stay selected,
        // while 0 to 5 stops after two bytes of the second unit and the selection is dropped.
        QTest::newRow("four whole units") << qint64(0) << qint64(7) << true;
        QTest::newRow("ends inside a unit") << qint64(0) << qint64(5) << false;
    }
    void unitChangeDropsOnlyASplitSelection() {
        QFETCH(qint64, anchor);
        QFETCH(qint64, end);
        QFETCH(bool, kept);
        HexDocument doc;
        fill(doc, 16);
        // The caret end is the first argument and the anchor the second.
        doc.setCaretAndSelection(end, anchor);
        doc.changeDisplay([](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
        QCOMPARE(doc.caret().hasSelection(), kept);
        if (kept) QCOMPARE(doc.caret().selectionLength(), end - anchor + 1);
    }

    // A page shows the bytes through the view's own custom pair, as the screen does: the same
    // bytes print differently once the pair decodes every byte to 'Z'.
    void pageUsesTheViewsCustomTables() {
        auto tables = std::make_shared<CustomTranslationTables>();
        tables->CustomToAnsi.fill('Z');
        auto view = makePrintView();
        // Leaves the footer's text out of the pages, so that it plays no part in the comparison.
        view->printOptions().PageFooter.clear();
        const QByteArray bytes(16, 'A');
        view->document().appendBytes(bytes.constData(), bytes.size());
        view->document().clearSelection();
        // Custom translation is on before any tables are set, so the first page shows what the
        // view prints without a pair of its own. Setting the tables then changes nothing but the
        // pair.
        view->document().changeDisplay([](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
        const QImage identity = firstPage(*view);
        view->document().changeDisplay([&](HexDisplaySettings& s) { s.setCustomTables(tables); });
        const QImage decoded = firstPage(*view);
        QVERIFY(decoded != identity);
        // A null pointer takes the pair away again, and the page must match the first one exactly.
        view->document().changeDisplay([](HexDisplaySettings& s) { s.setCustomTables(nullptr); });
        QCOMPARE(firstPage(*view), identity);
    }
};

// Unlike the tests that run without an application object, this one builds a view and paints text,
// and both need the one QTEST_MAIN creates.
QTEST_MAIN(TestHexDisplay)
#include "tst_hexdisplay.moc"
