// Display settings changed through the document's one entry: what the view is told, what a
// refusal keeps, the selection a new unit splits, and a printed page that takes them whole.

#include "hexview/hexdocument.h"
#include "printfixture.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Appending goes through the document's normal edit path, so afterwards the new bytes are
// selected. A test that needs another selection has to set or clear it.
void fill(HexDocument& doc, qint64 count) {
    const QByteArray bytes(int(count), 'a');
    doc.appendBytes(bytes.constData(), bytes.size());
}

// Renders page one of the view into an image of the page's own pixel size, so two calls can be
// compared pixel by pixel. The composer is built anew on each call and therefore works from the
// view's settings at that moment.
QImage firstPage(const THexEditorEx& view) {
    HexPageGeometry page;
    page.pixels = QSize(794, 1123);
    page.dpiX = page.dpiY = 100;
    const HexPageComposer pages(view, page);
    const auto picture = pages.picture(1);
    QImage image(picture->pixelSize(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without this fill two equal pages could compare as
    // different.
    image.fill(Qt::white);
    QPainter painter(&image);
    picture->draw(painter, QRectF(QPointF(0, 0), QSizeF(picture->pixelSize())));
    return image;
}

} // namespace

// Each slot makes its own document or view and changes settings through changeDisplay, whose
// callback may call several setters. The tests then look at the result of the whole callback and
// not of the single setters.
class TestHexDisplay : public QObject {
    Q_OBJECT
private slots:
    // The number in "change" picks the switch branch in signalsPerChange. The other two columns
    // are the expected counts of layoutChanged and caretChanged for that one call.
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
        // An even count is needed, because Unicode mode is refused for odd-sized data.
        fill(doc, 8);
        // Unicode mode is switched on before the spies exist, so its own signals are not counted
        // and only the byte order change is measured.
        if (change == 4) doc.changeDisplay([](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        QSignalSpy layout(&doc, &HexDocument::layoutChanged);
        QSignalSpy caret(&doc, &HexDocument::caretChanged);
        doc.changeDisplay([&](HexDisplaySettings& s) {
            switch (change) {
            case 0:
                s.setBytesPerRow(s.bytesPerRow());
                s.setMaskChar(s.maskChar());
                break;
            // Three setters in one callback must still give a single layoutChanged.
            case 1:
                s.setBytesPerRow(8);
                s.setBytesPerColumn(4);
                s.setHexLowerCase(true);
                break;
            case 2:
                s.setBytesPerUnit(4);
                break;
            // Both cases flip the byte order. They differ only in the mode prepared above, and
            // only in Unicode mode does the flip report a new layout.
            case 3:
            case 4:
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

    // A change refused part way leaves every setting and the view as they were, also the
    // setters that had already passed.
    void refusalKeepsEverything_data() {
        QTest::addColumn<int>("case_");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad unit after a row change")
            << 0 << "Invalid bytes per unit value 3, allowed: 1,2,4,8";
        // The empty message means that the test accepts any refusal text for this row and does not
        // compare the wording.
        QTest::newRow("bad offset format after a case change") << 1 << "";
        QTest::newRow("unicode for odd-sized data") << 2 << "Cannot use unicode mode with odd-sized files";
    }
    void refusalKeepsEverything() {
        QFETCH(int, case_);
        QFETCH(QString, message);
        HexDocument doc;
        // Seven bytes make the data odd-sized, which is what case 2 needs to be refused.
        fill(doc, 7);
        // This is a copy, so it keeps the old values for the comparison after the refused change.
        const HexDisplaySettings before = doc.display();
        QSignalSpy layout(&doc, &HexDocument::layoutChanged);
        const QString refused = refusal([&] {
            doc.changeDisplay([&](HexDisplaySettings& s) {
                // In each case a valid setter runs first and the refused one second, so there is a
                // passed change that has to be taken back.
                if (case_ == 0) {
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

    // The end is inclusive. With units of 4, bytes 0 to 7 are the two units 0-3 and 4-7, while an
    // end at 5 cuts the second unit and the selection is dropped.
    void unitChangeDropsOnlyASplitSelection_data() {
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("kept");
        QTest::newRow("four whole units") << qint64(0) << qint64(7) << true;
        QTest::newRow("ends inside a unit") << qint64(0) << qint64(5) << false;
    }
    void unitChangeDropsOnlyASplitSelection() {
        QFETCH(qint64, anchor);
        QFETCH(qint64, end);
        QFETCH(bool, kept);
        HexDocument doc;
        fill(doc, 16);
        // The first argument is the caret and the second the fixed end of the selection, so the
        // caret sits on the last selected byte.
        doc.setCaretAndSelection(end, anchor);
        doc.changeDisplay([](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
        QCOMPARE(doc.caret().hasSelection(), kept);
        if (kept) QCOMPARE(doc.caret().selectionLength(), end - anchor + 1);
    }

    // A page shows the bytes through the view's own custom pair, as the screen does: the same
    // bytes print differently once the pair decodes every byte to 'Z'.
    void pageUsesTheViewsCustomTables() {
        // With this table any byte is shown as 'Z', so a page that ignored the view's tables would
        // still print 'A' and equal the first image.
        auto tables = std::make_shared<CustomTranslationTables>();
        tables->CustomToAnsi.fill('Z');
        auto view = makePrintView();
        // Without a footer its text cannot influence the image comparisons.
        view->printOptions().PageFooter.clear();
        const QByteArray bytes(16, 'A');
        view->document().appendBytes(bytes.constData(), bytes.size());
        // The append left the bytes selected, and the page is to be compared without a selection.
        view->document().clearSelection();
        // The custom translation is active before any tables are set, so the first image shows
        // what the default pair prints.
        view->document().changeDisplay([](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
        const QImage identity = firstPage(*view);
        view->document().changeDisplay([&](HexDisplaySettings& s) { s.setCustomTables(tables); });
        const QImage decoded = firstPage(*view);
        QVERIFY(decoded != identity);
        // A null pointer brings the default pair back, which the equality with the first image
        // proves.
        view->document().changeDisplay([](HexDisplaySettings& s) { s.setCustomTables(nullptr); });
        QCOMPARE(firstPage(*view), identity);
    }
};

// The view and the text painting need a full application object, so a guiless main would not do
// here.
QTEST_MAIN(TestHexDisplay)
#include "tst_hexdisplay.moc"
