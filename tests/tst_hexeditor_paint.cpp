// What the hex view draws where: layout cells, gutter, masking, colours, marks and caret,
// checked on renderings into images.

#include "hexview/widget/hexeditor.h"
#include "testfonts.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QtTest>

namespace {

// Renders the editor, or its row and ruler painters directly, into images and checks pixels at
// places computed from the layout. A Fixture holds an editor with known bytes, the rect helpers
// turn a byte index into its cells, and pixelsNear() or exact image comparison judges the result.
// Many cases compare two renderings that must agree, such as placed glyphs against laid-out text,
// so no reference pictures are needed. The caret is usually parked away from the cells under test,
// since its frame would change their pixels. Editors stay hidden unless a case needs focus, so the
// look without focus is the usual one.
constexpr QSize ViewSize(640, 160);

// A view over `data` written without change marks, caret on `caret`.
struct Fixture {
    // Owns the document that doc() hands out, so references taken from it end with the fixture.
    THexEditor editor;
    explicit Fixture(const QByteArray& data, qint64 caret = 0, bool insertMode = false) {
        editor.resize(ViewSize);
        HexDocument& document = editor.document();
        document.setInsertMode(insertMode);
        // The length is set first, then writeRaw() fills the bytes in place. Setting the caret
        // comes last, when the positions it may take exist.
        document.setDataLength(data.size());
        if (!data.isEmpty()) document.writeRaw(0, data.constData(), data.size());
        document.setCaret(caret);
    }
    HexDocument& doc() { return editor.document(); }
    QImage render() {
        QImage image(ViewSize, QImage::Format_RGB32);
        // Black is also the colour some cases look for as ink, so a place the view failed to paint
        // shows up as unexpected ink there.
        image.fill(Qt::black);
        QPainter painter(&image);
        editor.renderViewport(painter, QRect(QPoint(), ViewSize));
        return image;
    }
};

int rowTop(const THexEditor& editor, qint64 index) {
    const HexLayout& layout = editor.layout();
    // Counts from the top row shown, below the ruler. With 16 bytes per row and no scrolling, byte
    // 19 is in row 1 and its top is rulerHeight + rowHeight. A row scrolled off above gives a
    // smaller value, possibly negative.
    return layout.rulerHeight + int(index / layout.bytesPerRow - editor.topRow()) * layout.rowHeight;
}

// The two digit cells of a byte, and its character cell.
QRect hexRect(const THexEditor& editor, qint64 index) {
    const HexLayout& layout = editor.layout();
    // The height leaves out the row's last pixel line, so that what is drawn between rows does not
    // count as part of the cell.
    return {layout.hexByteX(int(index % layout.bytesPerRow)), rowTop(editor, index), 2 * layout.charWidth,
            layout.rowHeight - 1};
}

QRect charRect(const THexEditor& editor, qint64 index) {
    const HexLayout& layout = editor.layout();
    // charX() takes a character's place in the row, not a byte's. With two bytes per character,
    // bytes 4 and 5 both lead to character 2.
    return {layout.charX(int(index % layout.bytesPerRow) / layout.bytesPerChar), rowTop(editor, index),
            layout.charWidth, layout.rowHeight - 1};
}

// Pixel on a cell's top line, clear of glyphs.
QColor topLinePixel(const QImage& image, const QRect& cell) {
    return image.pixelColor(cell.left() + 2, cell.top());
}

// Counts the pixels whose red, green and blue each differ by less than 40 from the colour, so the
// solid parts of smoothed glyphs count and their faint edges do not. The rectangle is in image
// pixels and must lie inside the image; right() and bottom() are its last column and row, hence
// the <= in the loops.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& color) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) < 40 && std::abs(p.green() - color.green()) < 40 &&
                std::abs(p.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

QByteArray filled(int count, char value) {
    return QByteArray(count, value);
}

// Each byte's value equals its index, which makes every cell's expected digits known from its
// place.
QByteArray everyByteValue() {
    QByteArray data(256, 0);
    for (int b = 0; b < 256; ++b)
        data[b] = char(b);
    return data;
}

// Writes each 16-bit unit low byte first: U+65E5 becomes E5 65. Units are taken singly, so a lone
// surrogate passes through unchanged.
QByteArray utf16le(const QString& text) {
    QByteArray data;
    for (const QChar ch : text) {
        data += char(ch.unicode() & 0xFF);
        data += char(ch.unicode() >> 8);
    }
    return data;
}

// All rows of the view painted into an image, as laid-out text or as placed glyphs.
QImage paintAllRows(THexEditor& editor, bool shapeText, bool selectionBold, qreal pixelRatio) {
    const HexLayout& layout = editor.layout();
    HexPaintStyle style = editor.paintStyle();
    // The editor is not shown and has no focus; setting this here gives both paint paths the
    // focused look regardless.
    style.focused = true;
    style.selectionBold = selectionBold;
    style.drawGridLines = true;
    style.shapeText = shapeText;
    const qint64 rows = editor.document().rowCount();
    // The size is in device pixels: at ratio 2 a 500 by 320 layout needs a 1000 by 640 image. The
    // ratio has to be set before the painter starts, so that it paints in layout coordinates.
    QImage image(QSize(layout.totalWidth, int(rows) * layout.rowHeight) * pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintHexRows(painter, editor.document(), layout, style, 0, rows, QPoint(0, 0));
    return image;
}

// A character of `candidates` that no installed font has, or a null QChar.
QChar characterNoFontHas(const QList<char16_t>& candidates) {
    const QStringList families = QFontDatabase::families();
    for (const char16_t candidate : candidates) {
        const bool found = std::any_of(families.begin(), families.end(), [&](const QString& family) {
            return QRawFont::fromFont(QFont(family)).supportsCharacter(QChar(candidate));
        });
        if (!found) return QChar(candidate);
    }
    return {};
}

// Rows for the two ways cells are drawn: placed glyphs (the screen) and laid-out text
// (what paper gets).
void addBothPaintPaths() {
    QTest::addColumn<bool>("shapeText");
    QTest::newRow("placed glyphs") << false;
    QTest::newRow("laid-out text") << true;
}

// Both images must have the same size, because the loops run over the first one's. Any difference
// in a pixel counts, without a tolerance.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

class TestHexEditorPaint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutCells_data();
    void layoutCells();
    void hitTestInvertsCells();
    void offsetGutterWidth_data();
    void offsetGutterWidth();
    void gutterFollowsArrivingData();
    void appendRowShowsItsOffset();
    void maskedCharactersUseMaskChar();
    void unicodeCharactersMatchSingleByteOnes_data();
    void unicodeCharactersMatchSingleByteOnes();
    void columnGroupColours();
    void changedAndSelectedBackgrounds_data();
    void changedAndSelectedBackgrounds();
    void caretInBothPanes();
    void focusedCaretFillsActiveCell();
    void bookmarkMark();
    void rulerLabelsFollowNumberBase_data();
    void rulerLabelsFollowNumberBase();
    void placedGlyphsMatchLaidOutText_data();
    void placedGlyphsMatchLaidOutText();
    void clippedPaintKeepsToItsClip();
    void charactersMissingFromTheFontStillDrawn();
    void rowTextStaysInItsRow_data();
    void rowTextStaysInItsRow();
    void scrolledPanesPassUnderTheGutter_data();
    void scrolledPanesPassUnderTheGutter();
    void characterNoFontHasShowsReplacement_data();
    void characterNoFontHasShowsReplacement();
    void viewportPaintCoversEveryPixel_data();
    void viewportPaintCoversEveryPixel();

private:
    // Set in initTestCase() and used to measure the tall bar glyph at the view's text size.
    QString m_fallbackFamily;
};

// QtTest runs this before the other cases and skips them if it fails, so they can rely on the
// fallback font being loaded.
void TestHexEditorPaint::initTestCase() {
    m_fallbackFamily = loadTestFallbackFont();
    QVERIFY(!m_fallbackFamily.isEmpty());
}

void TestHexEditorPaint::layoutCells_data() {
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<int>("bytesPerColumn");
    QTest::addColumn<int>("bytesPerBlock");
    QTest::addColumn<bool>("separateBlocks");
    QTest::addColumn<bool>("unicode");
    // Both lists count in character widths from the left of their pane, not in pixels.
    QTest::addColumn<QList<int>>("hexCells");
    QTest::addColumn<QList<int>>("charCells");

    // Two bytes take four digits and a blank follows: bytes 0 and 1 sit at 0 and 2, byte 2 at 4 +
    // 1 = 5. Nothing is added for a block size of -1, or of 0 in the next row.
    QTest::newRow("columns of 2") << 8 << 2 << -1 << true << false << QList<int>{0, 2, 5, 7, 10, 12, 15, 17}
                                  << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("columns of 1") << 4 << 1 << 0 << true << false << QList<int>{0, 3, 6, 9}
                                  << QList<int>{0, 1, 2, 3};
    // The block gap comes on top of the column gap: byte 3 is at 7 and ends at 9, so byte 4 starts
    // at 9 + 1 + 1 = 11. The character pane has no column gaps and only skips cell 4.
    QTest::newRow("blocks of 4, both panes")
        << 8 << 2 << 4 << true << false << QList<int>{0, 2, 5, 7, 11, 13, 16, 18}
        << QList<int>{0, 1, 2, 3, 5, 6, 7, 8};
    QTest::newRow("blocks of 4, hex pane only")
        << 8 << 2 << 4 << false << false << QList<int>{0, 2, 5, 7, 11, 13, 16, 18}
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("block of 1 adds nothing")
        << 4 << 4 << 1 << true << false << QList<int>{0, 2, 4, 6} << QList<int>{0, 1, 2, 3};
    QTest::newRow("block as wide as the row adds nothing")
        << 4 << 4 << 4 << true << false << QList<int>{0, 2, 4, 6} << QList<int>{0, 1, 2, 3};
    // One column of eight bytes has no inner column gap, so the blank between 6 + 2 = 8 and 9 is
    // the block's. In the character pane the gap follows two characters, not four.
    QTest::newRow("unicode blocks of 4 bytes are 2 characters")
        << 8 << 8 << 4 << true << true << QList<int>{0, 2, 4, 6, 9, 11, 13, 15} << QList<int>{0, 1, 3, 4};
}

void TestHexEditorPaint::layoutCells() {
    QFETCH(int, bytesPerRow);
    QFETCH(int, bytesPerColumn);
    QFETCH(int, bytesPerBlock);
    QFETCH(bool, separateBlocks);
    QFETCH(bool, unicode);
    QFETCH(QList<int>, hexCells);
    QFETCH(QList<int>, charCells);

    Fixture f(filled(16, 0));
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(bytesPerRow); });
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(bytesPerColumn); });
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerBlock(bytesPerBlock); });
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(unicode); });
    f.editor.setSeparateBlocksInCharField(separateBlocks);
    const HexLayout& layout = f.editor.layout();
    QCOMPARE(QList<int>(layout.hexCell.begin(), layout.hexCell.end()), hexCells);
    // The list holds one entry per character, so a Unicode row of 8 bytes has 4 of them.
    QCOMPARE(QList<int>(layout.charCell.begin(), layout.charCell.end()), charCells);
    // The panes never overlap.
    QVERIFY(layout.charLeft >= layout.hexLeft + layout.hexWidth);
    QVERIFY(layout.hexLeft >= layout.gutterWidth);
}

void TestHexEditorPaint::hitTestInvertsCells() {
    Fixture f(filled(16, 0));
    // Blocks put gaps into the rows, so a hit test that merely divided by a fixed cell width would
    // name wrong bytes behind the first block.
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerBlock(4); });
    const HexLayout& layout = f.editor.layout();
    for (int i = 0; i < layout.bytesPerRow; ++i) {
        // One pixel inside the cell, so the hit does not hinge on which neighbour owns the border.
        // Adding a character width moves it to the second digit, which must give the same byte
        // with lowNibble set.
        const HexLayout::Hit high = layout.hitTest(layout.hexByteX(i) + 1);
        QCOMPARE(high.pane, HexLayout::Pane::Hex);
        QCOMPARE(high.byteInRow, i);
        QVERIFY(!high.lowNibble);
        const HexLayout::Hit low = layout.hitTest(layout.hexByteX(i) + layout.charWidth + 1);
        QCOMPARE(low.byteInRow, i);
        QVERIFY(low.lowNibble);
        const HexLayout::Hit character = layout.hitTest(layout.charX(i) + 1);
        QCOMPARE(character.pane, HexLayout::Pane::Char);
        QCOMPARE(character.byteInRow, i);
    }
    QCOMPARE(layout.hitTest(0).pane, HexLayout::Pane::Gutter);
}

void TestHexEditorPaint::offsetGutterWidth_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("insertMode");
    QTest::addColumn<int>("offsetChars");

    // "0x" and two or three digits: the last row shown decides.
    QTest::newRow("255 bytes, insert") << 255 << true << 4;
    // In insert mode a full last row is followed by one for appending. Its offset 100h needs three
    // digits and "0x", five characters; overwrite mode ends with row F0h and needs four.
    QTest::newRow("256 bytes, insert: append row at 100h") << 256 << true << 5;
    QTest::newRow("256 bytes, overwrite") << 256 << false << 4;
    QTest::newRow("257 bytes, overwrite") << 257 << false << 5;
    // Offset 0 is still shown: "0x" and one digit.
    QTest::newRow("empty") << 0 << true << 3;
}

void TestHexEditorPaint::offsetGutterWidth() {
    QFETCH(int, length);
    QFETCH(bool, insertMode);
    QFETCH(int, offsetChars);

    Fixture f(filled(length, 'x'), 0, insertMode);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
    const HexLayout& layout = f.editor.layout();
    QCOMPARE(layout.offsetChars, offsetChars);
    // One character width of space is kept besides the offset's own characters.
    QCOMPARE(layout.gutterWidth, (offsetChars + 1) * layout.charWidth);

    // The gutter as drawn ends where the layout says (row 1 is not the caret's row).
    const QImage image = f.render();
    const int y = layout.rowHeight + 1;
    // The two samples lie a few pixels apart on either side of the border and leave out its edge
    // line.
    QCOMPARE(image.pixelColor(layout.gutterWidth - 3, y), f.editor.colors().OffsetBackGround);
    QCOMPARE(image.pixelColor(layout.gutterWidth + 1, y), f.editor.colors().Background);
}

void TestHexEditorPaint::gutterFollowsArrivingData() {
    // Bytes that arrive, and their undo, move the gutter as the offsets they bring need.
    Fixture f(filled(240, 'x'), 0, true);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
    // The reference is taken once and read again after each change, which relies on the editor
    // updating this layout in place.
    const HexLayout& layout = f.editor.layout();
    QCOMPARE(layout.offsetChars, 4);
    const QByteArray more = filled(15, 'y');
    // 240 + 15 = 255 bytes: the last row is still the one at F0h, which has room for the append
    // position.
    f.doc().appendBytes(more.constData(), more.size(), {}, false);
    QCOMPARE(layout.offsetChars, 4);
    f.doc().appendBytes(more.constData(), 1, {}, false); // the append row starts at 100h
    QCOMPARE(layout.offsetChars, 5);
    QCOMPARE(layout.gutterWidth, 6 * layout.charWidth);
    // Whether this takes back one byte or all 16, the last row is F0h again, so the narrower
    // gutter is due either way.
    f.doc().undo();
    QCOMPARE(layout.offsetChars, 4);
    QCOMPARE(layout.gutterWidth, 5 * layout.charWidth);
}

void TestHexEditorPaint::appendRowShowsItsOffset() {
    for (const bool insertMode : {true, false}) {
        Fixture f(filled(16, 'x'), 0, insertMode);
        f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
        HexColors colors = f.editor.colors();
        // Gives the offset digits a colour that pixelsNear() can tell from the gutter's
        // background.
        colors.Offset = Qt::black;
        f.editor.setColors(colors);
        const HexLayout& layout = f.editor.layout();
        const QImage image = f.render();
        // 16 bytes fill the first row exactly, so a second row exists only in insert mode. The
        // rectangle stops two pixels short of the gutter's right edge, to leave its line out of
        // the count.
        const QRect secondRowGutter(0, layout.rowHeight, layout.gutterWidth - 2, layout.rowHeight - 1);
        // In overwrite mode no black pixel may be there, which also demands that the gutter is
        // painted below the last row: the image was black before.
        QCOMPARE(pixelsNear(image, secondRowGutter, Qt::black) > 0, insertMode);
    }
}

void TestHexEditorPaint::maskedCharactersUseMaskChar() {
    // Control bytes under mask 183 look exactly like real 183 bytes.
    Fixture masked(QByteArray("\x01\x1f"
                              "A",
                              3),
                   2);
    Fixture dots(QByteArray("\xb7\xb7"
                            "A",
                            3),
                 2);
    masked.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });
    dots.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });
    const QImage maskedImage = masked.render();
    const QImage dotsImage = dots.render();
    for (int i = 0; i < 2; ++i) {
        const QRect cell = charRect(masked.editor, i);
        QCOMPARE(maskedImage.copy(cell), dotsImage.copy(cell));
        QVERIFY(pixelsNear(maskedImage, cell, Qt::black) > 0);
    }

    // A mask character of 0 turns masking off, so byte 01h is no longer drawn like B7h.
    masked.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(0); });
    const QImage unmasked = masked.render();
    QVERIFY(unmasked.copy(charRect(masked.editor, 0)) != dotsImage.copy(charRect(dots.editor, 0)));
}

void TestHexEditorPaint::unicodeCharactersMatchSingleByteOnes_data() {
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QByteArray>("units");
    // The length is passed because the units contain zero bytes, at which a plain literal would
    // end.
    QTest::newRow("little endian") << false << QByteArray("A\0B\0\x01\0", 6);
    QTest::newRow("big endian") << true << QByteArray("\0A\0B\0\x01", 6);
}

void TestHexEditorPaint::unicodeCharactersMatchSingleByteOnes() {
    QFETCH(bool, bigEndian);
    QFETCH(QByteArray, units);

    // Both documents are 32 bytes long with the caret on byte 20, so the three characters compared
    // are free of it.
    Fixture unicode(units + filled(26, 0), 20);
    // The third unit is the control U+0001; masked as 183 it must look like the real B7h byte of
    // the other document.
    unicode.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });
    unicode.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    unicode.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(bigEndian); });
    Fixture single(QByteArray("AB\xb7", 3) + filled(29, 0), 20);
    single.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });

    const QImage unicodeImage = unicode.render();
    const QImage singleImage = single.render();
    for (int c = 0; c < 3; ++c)
        QCOMPARE(unicodeImage.copy(charRect(unicode.editor, 2 * c)),
                 singleImage.copy(charRect(single.editor, c)));
}

void TestHexEditorPaint::columnGroupColours() {
    Fixture f(filled(16, char(0x88)), 15);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(2); });
    // Keeps the active caret out of the hex pane; on byte 15 it is also outside the cells checked.
    f.doc().setCaretInCharPane(true);
    HexColors colors = f.editor.colors();
    // Red and green lie far more than the tolerance apart, so a pixel cannot count for both
    // colours.
    colors.OddColumn = QColor(255, 0, 0);
    colors.EvenColumn = QColor(0, 200, 0);
    f.editor.setColors(colors);
    const QImage image = f.render();
    for (int i = 0; i < 8; ++i) {
        // Columns count from one here: bytes 0 and 1 form the first, odd column, bytes 2 and 3 the
        // second, even one.
        const bool odd = (i / 2) % 2 == 0;
        const QRect cell = hexRect(f.editor, i);
        QVERIFY2(pixelsNear(image, cell, odd ? colors.OddColumn : colors.EvenColumn) > 0,
                 qPrintable(QString::number(i)));
        QCOMPARE(pixelsNear(image, cell, odd ? colors.EvenColumn : colors.OddColumn), 0);
    }
    // The character pane is drawn in the font colour.
    QCOMPARE(pixelsNear(image, charRect(f.editor, 0), colors.OddColumn), 0);
}

void TestHexEditorPaint::changedAndSelectedBackgrounds_data() {
    QTest::addColumn<bool>("gray");
    QTest::newRow("grey when unfocused") << true;
    QTest::newRow("highlight colour kept") << false;
}

void TestHexEditorPaint::changedAndSelectedBackgrounds() {
    QFETCH(bool, gray);

    Fixture f(filled(8, 'a'));
    f.editor.setGraySelectionIfNotFocused(gray);
    f.doc().setCaret(1);
    // Replaces the high digit of 'a', 61h, and makes it C1h.
    QVERIFY(f.doc().typeHexDigit(0xc)); // marks byte 1 changed
    // The selection covers bytes 4 and 5 with the caret on 5, so byte 4 shows the selection's
    // colour without a caret frame.
    f.doc().setCaretAndSelection(5, 4);
    const QImage image = f.render();
    const HexColors colors = f.editor.colors();
    // The editor has no focus, and even so the kept colour is the palette's active highlight, not
    // its inactive one.
    const QColor selection =
        gray ? QColor(0xC0, 0xC0, 0xC0) : f.editor.palette().color(QPalette::Active, QPalette::Highlight);

    QCOMPARE(topLinePixel(image, hexRect(f.editor, 1)), colors.ChangedBackground);
    QCOMPARE(topLinePixel(image, charRect(f.editor, 1)), colors.ChangedBackground);
    QCOMPARE(topLinePixel(image, hexRect(f.editor, 4)), selection);
    QCOMPARE(topLinePixel(image, charRect(f.editor, 4)), selection);
    QCOMPARE(topLinePixel(image, hexRect(f.editor, 6)), colors.Background);
    QCOMPARE(topLinePixel(image, charRect(f.editor, 0)), colors.Background);
}

void TestHexEditorPaint::caretInBothPanes() {
    // Spaces leave the character pane without ink, so a frame pixel there cannot be mistaken for
    // part of a glyph.
    Fixture f(filled(16, ' '));
    f.doc().setCaret(2, true);
    const HexLayout& layout = f.editor.layout();
    const QColor frame = f.editor.colors().NonFocusCursorFrame;
    // Half way down a cell's left edge only the frame's side line can be met, not its corners or
    // top line.
    const int middle = rowTop(f.editor, 2) + layout.rowHeight / 2;

    QImage image = f.render();
    // Without focus both panes frame the caret: the low nibble in the hex pane, the byte's
    // character cell in the other.
    QCOMPARE(image.pixelColor(layout.hexByteX(2) + layout.charWidth, middle), frame);
    QVERIFY(image.pixelColor(layout.hexByteX(2), middle) != frame);
    QCOMPARE(image.pixelColor(layout.charX(2), middle), frame);

    // With the caret in the character pane the hex pane no longer points at one digit: the frame
    // begins at the high digit's left edge.
    f.doc().setCaretInCharPane(true);
    image = f.render();
    QCOMPARE(image.pixelColor(layout.hexByteX(2), middle), frame);
    QCOMPARE(image.pixelColor(layout.charX(2), middle), frame);
    QVERIFY(image.pixelColor(layout.charX(3), middle) != frame);
}

void TestHexEditorPaint::focusedCaretFillsActiveCell() {
    Fixture f(filled(16, ' '));
    f.editor.show();
    f.editor.activateWindow();
    f.editor.setFocus();
    // The filled cell depends on focus, so the window must be active before anything is rendered.
    QVERIFY(QTest::qWaitForWindowActive(&f.editor));
    f.doc().setCaret(3);
    const HexLayout& layout = f.editor.layout();
    const QColor cursor = f.editor.colors().CursorFrame;
    // Inside the frame line and above the glyphs.
    const int inside = rowTop(f.editor, 3) + 2;

    const QImage image = f.render();
    // Overwrite mode: the active nibble cell is filled; the character cell is framed only.
    QCOMPARE(image.pixelColor(layout.hexByteX(3) + 1, inside), cursor);
    // The left edge has the frame's colour and the next pixel does not, which tells a frame from a
    // filled cell.
    QCOMPARE(image.pixelColor(layout.charX(3), inside), cursor);
    QVERIFY(image.pixelColor(layout.charX(3) + 1, inside) != cursor);
    QVERIFY(image.pixelColor(layout.hexByteX(3) + layout.charWidth + 1, inside) != cursor);
}

void TestHexEditorPaint::bookmarkMark() {
    Fixture f(filled(32, ' '), 30);
    const QColor mark = f.editor.colors().CursorFrame;
    // Checked before the bookmark is set; otherwise a caret or frame of the same colour could pass
    // for the mark.
    QVERIFY(topLinePixel(f.render(), hexRect(f.editor, 19)) != mark);
    f.doc().setBookmark(4, 19, false);
    const QImage image = f.render();
    QCOMPARE(topLinePixel(image, hexRect(f.editor, 19)), mark);
    QCOMPARE(topLinePixel(image, charRect(f.editor, 19)), mark);
    QVERIFY(topLinePixel(image, hexRect(f.editor, 20)) != mark);
}

void TestHexEditorPaint::rulerLabelsFollowNumberBase_data() {
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("labelReadsAsByte10h");
    // The label of byte 10 against the drawing of a data byte 10h in the same place.
    QTest::newRow("base 10 labels byte 10 as \"10\"") << 10 << true;
    QTest::newRow("base 16 labels it \"0a\"") << 16 << false;
}

void TestHexEditorPaint::rulerLabelsFollowNumberBase() {
    QFETCH(int, base);
    QFETCH(bool, labelReadsAsByte10h);

    QByteArray data = filled(32, 0);
    // The byte 10h stands at position 10, directly under the ruler label for that column, so both
    // drawings share their x position and can be compared pixel by pixel.
    data[10] = 0x10;
    Fixture f(data, 31);
    f.editor.setShowRuler(true);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setRulerNumberBase(base); });
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(true); });
    HexColors colors = f.editor.colors();
    // Labels and data get the same ink and background, so that only the digits themselves can make
    // the two cells differ.
    colors.Offset = colors.OddColumn = colors.EvenColumn = Qt::black;
    colors.OffsetBackGround = colors.Background = Qt::white;
    f.editor.setColors(colors);
    const HexLayout& layout = f.editor.layout();
    QVERIFY(layout.rulerHeight > 0);

    const QImage image = f.render();
    // The label lies in the ruler at y = 0. Moved down by the ruler's height, the same rectangle
    // covers byte 10 of the first row.
    const QRect label(layout.hexByteX(10), 0, 2 * layout.charWidth, layout.rowHeight - 1);
    const QRect byte = label.translated(0, layout.rulerHeight);
    QCOMPARE(image.copy(label) == image.copy(byte), labelReadsAsByte10h);
}

void TestHexEditorPaint::placedGlyphsMatchLaidOutText_data() {
    QTest::addColumn<QByteArray>("data");
    // Held as an int and cast back when used, so the enumeration needs no registration with Qt's
    // meta types.
    QTest::addColumn<int>("translation");
    QTest::addColumn<int>("maskChar");
    QTest::addColumn<bool>("lowerCase");
    QTest::addColumn<bool>("swapNibbles");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<int>("bytesPerColumn");
    QTest::addColumn<bool>("selectionBold");
    QTest::addColumn<bool>("caretInCharPane");
    QTest::addColumn<qreal>("pixelRatio");

    const QByteArray all = everyByteValue();
    QTest::newRow("as is, masked") << all << int(tkAsIs) << 183 << false << false << false << 2 << false
                                   << false << 1.0;
    QTest::newRow("as is, unmasked, bold selection")
        << all << int(tkAsIs) << 0 << true << false << false << 1 << true << true << 1.0;
    QTest::newRow("dos code page, swapped nibbles")
        << all << int(tkDos8) << int('.') << false << true << false << 4 << false << false << 1.0;
    QTest::newRow("mac code page, bold selection")
        << all << int(tkMac) << int('.') << true << false << false << 2 << true << true << 1.0;
    QTest::newRow("seven-bit ascii") << all << int(tkASCII) << 183 << false << false << false << 3 << false
                                     << true << 1.0;
    QTest::newRow("double pixel ratio")
        << all << int(tkAsIs) << 183 << true << false << false << 2 << true << false << 2.0;
    // Greek, Cyrillic, box drawing, a lone surrogate, private use, a control, and characters
    // from other fonts. Laid-out text moves the cells behind a glyph wider than a cell, so
    // those end their rows.
    const QString mixed = QString::fromUtf8("Az\u00e9\u03a9\u0416\u2500~\u4e00") + QChar(0xFFFD) +
                          QChar(0xD800) + QChar(0xE000) + QChar(1) + QStringLiteral("!x_") + QChar(0x65E5) +
                          QStringLiteral("0123456") + QChar(0x0E01);
    QTest::newRow("unicode with characters from other fonts")
        << utf16le(mixed) << int(tkAsIs) << 183 << false << false << true << 2 << true << true << 1.0;
    QTest::newRow("unicode unmasked, double pixel ratio")
        << utf16le(mixed) << int(tkAsIs) << 0 << true << false << true << 4 << false << false << 2.0;
}

void TestHexEditorPaint::placedGlyphsMatchLaidOutText() {
    QFETCH(QByteArray, data);
    QFETCH(int, translation);
    QFETCH(int, maskChar);
    QFETCH(bool, lowerCase);
    QFETCH(bool, swapNibbles);
    QFETCH(bool, unicode);
    QFETCH(int, bytesPerColumn);
    QFETCH(bool, selectionBold);
    QFETCH(bool, caretInCharPane);
    QFETCH(qreal, pixelRatio);

    Fixture f(data);
    HexDocument& doc = f.doc();
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
    // Each setting goes through changeDisplay() before the edit and the selection, so both paint
    // paths later read the same finished state.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(translation)); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(uint8_t(maskChar)); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(lowerCase); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setSwapNibbles(swapNibbles); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(unicode); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(bytesPerColumn); });
    doc.setCaret(6);
    QVERIFY(doc.typeHexDigit(0x4)); // a changed mark
    doc.setCaretInCharPane(caretInCharPane);
    doc.setCaretAndSelection(20, 9); // a selection over a row boundary, caret on its end

    // Only the shapeText argument differs between the two calls; the document and the rest of the
    // style stay the same.
    const QImage laidOut = paintAllRows(f.editor, true, selectionBold, pixelRatio);
    const QImage placed = paintAllRows(f.editor, false, selectionBold, pixelRatio);
    // Both drew text: more than the few colours of backgrounds, grid and caret.
    QVERIFY(pixelsNear(placed, placed.rect(), f.editor.colors().EvenColumn) > 100);
    // Exact equality is asked for, without the tolerance of pixelsNear(): one shifted or
    // differently smoothed glyph fails the row.
    QCOMPARE(differingPixels(placed, laidOut), 0);
}

void TestHexEditorPaint::clippedPaintKeepsToItsClip() {
    // Cells and fills (grid lines and the gutter's edge run the whole height) are written
    // straight into the image under the painter: they must keep to a clip that cuts through
    // them and follow the painter's offset, in another pixel format too.
    Fixture f(everyByteValue(), 20);
    f.editor.setDrawGridLines(true);
    f.doc().setCaretAndSelection(40, 9);
    const QImage whole = f.render();
    const QPoint offset(7, 5);
    // Larger than the view by the offset, so the shifted view still fits completely.
    QImage part(ViewSize + QSize(offset.x(), offset.y()), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::black);
    const QRegion clip = QRegion(13, 3, 101, 37) + QRegion(200, 50, 57, 61) + QRegion(3, 90, 30, 20);
    {
        QPainter painter(&part);
        painter.translate(offset);
        // Set after translate(), so the clip is in the view's coordinates. That is why the check
        // asks clip.contains(x, y) but reads the pixel at (x + 7, y + 5).
        painter.setClipRegion(clip);
        f.editor.renderViewport(painter, QRect(QPoint(), ViewSize));
    }
    int wrong = 0;
    for (int y = 0; y < ViewSize.height(); ++y)
        for (int x = 0; x < ViewSize.width(); ++x) {
            // Inside the clip the pixel must equal the unclipped rendering, outside it must still
            // be the black fill.
            const QRgb expected = clip.contains(QPoint(x, y)) ? whole.pixel(x, y) : qRgb(0, 0, 0);
            wrong += part.pixel(x + offset.x(), y + offset.y()) != expected;
        }
    QCOMPARE(wrong, 0);
    // The first clip rectangle must contain digits; without any text in it the comparison would
    // say little about glyphs being cut.
    QVERIFY(pixelsNear(part, QRect(offset + QPoint(13, 3), QSize(101, 37)), f.editor.colors().EvenColumn) >
            20);
}

void TestHexEditorPaint::charactersMissingFromTheFontStillDrawn() {
    // A CJK character has no glyph in the view's font; font fallback draws it.
    const QString text = QStringLiteral("A") + QChar(0x65E5) + QStringLiteral("B");
    // Six bytes of text and 26 zero bytes make two full rows, with the caret in the second one.
    Fixture f(utf16le(text) + filled(26, 0), 20);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(0); });
    const QRawFont font = QRawFont::fromFont(f.editor.layout().font);
    quint32 glyphs[3] = {};
    // Passed as the room in the array and set to the number of glyphs found; the call fails if the
    // array is too small.
    int count = 3;
    QVERIFY(font.glyphIndexesForChars(text.constData(), 3, glyphs, &count));
    QVERIFY(glyphs[0] != 0);
    // Glyph 0 means the font lacks the character. Without this condition the case could pass with
    // no fallback at all.
    QCOMPARE(glyphs[1], 0u);

    const QImage image = f.render();
    const QColor ink = f.editor.fontColor();
    // The character c starts at byte 2 * c. Asking for more than three ink pixels ensures that
    // something is drawn, not which shape.
    for (int c = 0; c < 3; ++c)
        QVERIFY2(pixelsNear(image, charRect(f.editor, 2 * c), ink) > 3, qPrintable(QString::number(c)));
    QCOMPARE(pixelsNear(image, charRect(f.editor, 6), ink), 0); // the unmasked NUL draws nothing
}

void TestHexEditorPaint::rowTextStaysInItsRow_data() {
    addBothPaintPaths();
}

void TestHexEditorPaint::rowTextStaysInItsRow() {
    QFETCH(bool, shapeText);
    // The test font's bar at U+A500 rises far above any row; the view's font lacks it.
    const QChar bar(0xA500);
    QString text(24, QLatin1Char(' '));
    // With eight characters per row this fills the middle one of three rows, leaving blanks above
    // and below to catch stray ink.
    for (int c = 8; c < 16; ++c)
        text[c] = bar;
    Fixture f(utf16le(text), 40);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    // Bytes 18 to 22 are in the bar row, so the caret leaves the last row and some bars are
    // painted over a selection. The first bar, bytes 16 and 17, stays unselected.
    f.doc().setCaretAndSelection(22, 18);
    const HexLayout& layout = f.editor.layout();
    QCOMPARE(layout.charsPerRow, 8);
    QFont fallback(m_fallbackFamily);
    // Measured at the same pixel size as the view's text, since only then does the comparison with
    // the row height say that the bar really would stick out.
    fallback.setPixelSize(layout.font.pixelSize());
    const QRawFont fallbackFont = QRawFont::fromFont(fallback);
    const QList<quint32> barGlyph = fallbackFont.glyphIndexesForString(QString(bar));
    QVERIFY(fallbackFont.boundingRect(barGlyph.value(0)).height() > layout.rowHeight);

    const int rh = layout.rowHeight;
    QImage image(layout.totalWidth, 3 * rh, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        HexPaintStyle style = f.editor.paintStyle();
        style.shapeText = shapeText;
        paintHexRows(painter, f.doc(), layout, style, 0, 3, QPoint(0, 0));
    }
    // The rows above and below hold blanks only: no ink of the bars reaches them.
    const QColor ink = f.editor.fontColor();
    // One row of the character pane at the top; moved down by two row heights it covers the third
    // row.
    const QRect charPane(layout.charLeft, 0, layout.charWidthTotal, rh);
    QCOMPARE(pixelsNear(image, charPane, ink), 0);
    QCOMPARE(pixelsNear(image, charPane.translated(0, 2 * rh), ink), 0);
    // The bars themselves are drawn, up to their row's top.
    const QRect firstBar(layout.charX(0), rh, layout.charWidth, rh);
    QVERIFY(pixelsNear(image, firstBar, ink) > rh / 2);
    // Ink on the very first pixel line shows that the bar is cut off at the row's edge and not
    // made smaller to fit.
    QVERIFY(pixelsNear(image, QRect(firstBar.left(), rh, firstBar.width(), 1), ink) > 0);
}

void TestHexEditorPaint::scrolledPanesPassUnderTheGutter_data() {
    addBothPaintPaths();
}

void TestHexEditorPaint::scrolledPanesPassUnderTheGutter() {
    QFETCH(bool, shapeText);
    Fixture f(everyByteValue().left(64), 20);
    f.editor.setShowRuler(true);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
    const HexLayout& layout = f.editor.layout();
    HexPaintStyle style = f.editor.paintStyle();
    style.shapeText = shapeText;
    // Paints the ruler and the four rows of 64 bytes with the same horizontal scroll, the rows
    // starting below the ruler, as they stand in the view.
    auto render = [&](int scrollX) {
        QImage image(layout.totalWidth, layout.rulerHeight + 4 * layout.rowHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintHexRuler(painter, f.doc().display(), layout, style, QPoint(0, 0), scrollX);
        paintHexRows(painter, f.doc(), layout, style, 0, 4, QPoint(0, layout.rulerHeight), scrollX);
        return image;
    };
    // The hex pane's first cells lie right of the gutter unscrolled and under it scrolled.
    const QRect gutter(0, 0, layout.gutterWidth, layout.rulerHeight + 4 * layout.rowHeight);
    const QImage unscrolled = render(0);
    // Scrolling by the gap between gutter and hex pane plus three characters puts the pane's start
    // three characters to the left of the gutter's edge.
    const QImage scrolled = render(layout.hexLeft - layout.gutterWidth + 3 * layout.charWidth);
    QCOMPARE(scrolled.copy(gutter), unscrolled.copy(gutter));
    // The strip right of the gutter must differ; if the scroll had no effect, the equal gutters
    // above would prove nothing.
    QVERIFY(scrolled.copy(gutter.translated(gutter.width(), 0)) !=
            unscrolled.copy(gutter.translated(gutter.width(), 0)));
}

void TestHexEditorPaint::characterNoFontHasShowsReplacement_data() {
    addBothPaintPaths();
}

void TestHexEditorPaint::characterNoFontHasShowsReplacement() {
    QFETCH(bool, shapeText);
    const QChar missing = characterNoFontHas({0xA9E0, 0xABC0, 0x1B83, 0xA840, 0x0D7F});
    // A null character means that fallback could draw each candidate, so the replacement would not
    // appear.
    if (missing.isNull()) QSKIP("every candidate character has a font here");

    // The character and U+FFFD in the first cell, painted alike.
    auto paintFirstChar = [&](QChar ch) {
        // The caret on byte 4 is at the third character, so its frame stays out of the first cell.
        Fixture f(utf16le(QString(ch) + QStringLiteral("ab")), 4);
        f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(0); });
        f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        const QImage image = paintAllRows(f.editor, shapeText, false, 1.0);
        // charRect() allows for a ruler, but paintAllRows() paints none, so its height is taken
        // off again.
        return image.copy(charRect(f.editor, 0).translated(0, -f.editor.layout().rulerHeight));
    };
    const QImage shown = paintFirstChar(missing);
    // Two empty cells would also compare equal, so the cell must first be shown to contain ink.
    QVERIFY(pixelsNear(shown, shown.rect(), Qt::black) > 3);
    QCOMPARE(shown, paintFirstChar(QChar(0xFFFD)));
}

QTEST_MAIN(TestHexEditorPaint)
#include "tst_hexeditor_paint.moc"

void TestHexEditorPaint::viewportPaintCoversEveryPixel_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("ruler");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<bool>("marked");
    QTest::newRow("rows fill the view") << 4096 << 640 << false << false << false << false << false;
    QTest::newRow("empty below the rows, ruler") << 40 << 640 << true << false << false << false << false;
    QTest::newRow("wider than the rows") << 100 << 1000 << true << true << false << false << true;
    // The narrow view makes the rows wider than the window, which the scrolled case needs for a
    // scroll range.
    QTest::newRow("scrolled right, grid") << 4096 << 400 << true << true << false << true << true;
    QTest::newRow("unicode, marks and selection") << 300 << 900 << false << false << true << false << true;
    QTest::newRow("no data") << 0 << 640 << true << false << false << false << false;
}

void TestHexEditorPaint::viewportPaintCoversEveryPixel() {
    // Cells, gaps and what lies beside and below the rows are each filled only once: nothing
    // of what was in the window's image before may show through.
    QFETCH(int, bytes);
    QFETCH(int, width);
    QFETCH(bool, ruler);
    QFETCH(bool, grid);
    QFETCH(bool, unicode);
    QFETCH(bool, scrolled);
    QFETCH(bool, marked);
    // One repeat more than the whole ones covers any remainder: 300 bytes take 300 / 256 + 1 = 2
    // repeats, cut to length. For no bytes it yields an empty array.
    QByteArray data = everyByteValue().repeated(bytes / 256 + 1).left(bytes);
    // Scatters blanks among the characters, as a cell without a glyph still has to be filled.
    for (int i = 0; i < data.size(); i += 7)
        data[i] = ' ';
    // The caret may not lie past the data, so it falls back to 0 for the empty document and is 37
    // for the others.
    Fixture f(data, std::min(bytes, 37));
    const QSize size(width, ViewSize.height());
    f.editor.resize(size);
    f.editor.setShowRuler(ruler);
    f.editor.setDrawGridLines(grid);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(unicode); });
    if (marked) {
        f.doc().setCaret(4);
        // Byte 4 holds 04h, since the blanks fall on multiples of 7. Typing 4 makes it 44h, a real
        // change that leaves a mark.
        QVERIFY(f.doc().typeHexDigit(0x4));
        f.doc().setCaretAndSelection(50, 21);
    }
    if (scrolled) {
        QScrollBar* bar = f.editor.horizontalScrollBar();
        // Waits while events are processed, because the scroll range may not be up to date
        // directly after the resize.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
    }
    auto render = [&](QRgb before) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(before);
        QPainter painter(&image);
        f.editor.renderViewport(painter, QRect(QPoint(), size));
        return image;
    };
    const QImage overBlack = render(qRgb(0, 0, 0));
    const QImage overMagenta = render(qRgb(255, 0, 255));
    // A pixel left unpainted keeps black in one image and magenta in the other, and one painted
    // half transparent differs too, so no expected picture is needed.
    QCOMPARE(differingPixels(overBlack, overMagenta), 0);
    // Filling the whole view with one colour would pass the comparison, so documents with data
    // must also show their digits.
    if (bytes > 0) QVERIFY(pixelsNear(overBlack, overBlack.rect(), f.editor.colors().EvenColumn) > 100);
}
