// Keyboard and mouse input of the hex view, checked through the document it edits.

#include "hexview/widget/hexeditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Two digits make one byte, so "123456" gives the three bytes 12 34 56.
QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Byte i holds the low eight bits of i, so the pattern repeats after 256 bytes.
QByteArray sequence(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char(i);
    return bytes;
}

// A view holding `data`, caret on cell 0 without a selection.
struct Fixture {
    THexEditor editor;
    explicit Fixture(const QByteArray& data, bool insertMode = true) {
        // The widget gets a fixed size because many tests send it keys without showing it.
        editor.resize(640, 320);
        HexDocument& document = editor.document();
        document.setInsertMode(insertMode);
        // Appending selects the new bytes and marks the document as changed, so the two calls
        // below must come afterwards to give a clean start at cell 0.
        if (!data.isEmpty()) document.appendBytes(data.constData(), data.size());
        document.setChanged(false);
        document.setCaret(0);
    }
    HexDocument& doc() { return editor.document(); }
};

// Centre of a byte's hex digit (nibble 0 or 1) or character cell, in viewport coordinates.
QPoint hexPoint(const THexEditor& editor, qint64 index, int nibble = 0) {
    // The row counts from the first visible one, so the result is only right for the current
    // scroll position. Index 21 with 16 bytes per row and topRow 0 is row 1, byte 5; nibble 1
    // moves the point one character to the right. The half sizes at the end aim at the middle of
    // the cell.
    const HexLayout& layout = editor.layout();
    const qint64 row = index / layout.bytesPerRow - editor.topRow();
    const int inRow = int(index % layout.bytesPerRow);
    return {layout.hexByteX(inRow) + nibble * layout.charWidth + layout.charWidth / 2,
            layout.rulerHeight + int(row) * layout.rowHeight + layout.rowHeight / 2};
}

QPoint charPoint(const THexEditor& editor, qint64 index) {
    const HexLayout& layout = editor.layout();
    const qint64 row = index / layout.bytesPerRow - editor.topRow();
    const int inRow = int(index % layout.bytesPerRow);
    // Dividing by bytesPerChar matters when a character spans several bytes: they share one cell.
    // With one byte per character, index 35 is column 3 of row 2.
    return {layout.charX(inRow / layout.bytesPerChar) + layout.charWidth / 2,
            layout.rulerHeight + int(row) * layout.rowHeight + layout.rowHeight / 2};
}

void dragTo(QWidget* viewport, QPoint pos) {
    // A move is not caused by a button, so the button argument is NoButton, and the held left
    // button appears only in the button state. That state is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // The key code is unknown on purpose: only the event's text says which character was
        // typed. This allows characters outside ASCII, which QTest::keyClicks is not made for.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace

// Keys and mouse events go to a real view, and the checks read the resulting caret, selection and
// bytes from its document. Each test builds its own view, so no state passes between them except
// the clipboard.
class TestHexEditorInput : public QObject {
    Q_OBJECT
private slots:
    // windowActionsKeepCtrlLetters checks that the clipboard is still empty, which needs a clean
    // start.
    void init() { QGuiApplication::clipboard()->clear(); }

    void typing_data();
    void typing();
    void tabSwitchesPane();
    void navigation_data();
    void navigation();
    void navigationInInsertModeReachesAppendCell();
    void shiftArrowSelects_data();
    void shiftArrowSelects();
    void bookmarks_data();
    void bookmarks();
    void bookmarkJumpRestoresPane();
    void deleteAndBackspace_data();
    void deleteAndBackspace();
    void readOnlyRefusesEditing();
    void refusedCharacterEmitsInvalidKey();
    void insertKeyTogglesWhereAllowed();
    void windowActionsKeepCtrlLetters();
    void ctrlKeysWithoutWindowAction();
    void pageDownAndCtrlEndKeepCaretVisible();
    void wheelScrolls();
    void clickPlacesCaret();
    void dragAndShiftClickSelect();
    void offsetMenuOnGutterOnly();
    void accessibleNameFollowsToolTip();
};

// Every row starts from the three bytes 12 34 56 with the caret on the high nibble.
void TestHexEditorInput::typing_data() {
    QTest::addColumn<bool>("insertMode");
    QTest::addColumn<bool>("charPane");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("expectedCaret");

    // The first digit sets the high nibble (12 becomes a2) and the second the low one (ab); only
    // then does the caret move on to cell 1.
    QTest::newRow("overwrite hex") << false << false << qint64(0) << "ab" << hexBytes("ab3456") << qint64(1);
    QTest::newRow("overwrite hex, upper case digits")
        << false << false << qint64(1) << "EF" << hexBytes("12ef56") << qint64(2);
    // One digit replaces half a byte, 56 to 96, and the caret stays on the same cell, waiting for
    // the second digit.
    QTest::newRow("overwrite hex on last byte")
        << false << false << qint64(2) << "9" << hexBytes("123496") << qint64(2);
    // Only the first digit inserts a byte; the second completes it. Two digits therefore add one
    // byte, not two.
    QTest::newRow("insert hex") << true << false << qint64(0) << "ab" << hexBytes("ab123456") << qint64(1);
    // Cell 3 lies just past the last byte and exists in insert mode only. The new byte gets 7 as
    // its high nibble and zero as its low one.
    QTest::newRow("insert hex at the end")
        << true << false << qint64(3) << "7" << hexBytes("12345670") << qint64(3);
    QTest::newRow("hex pane ignores other letters")
        << false << false << qint64(0) << "xz" << hexBytes("123456") << qint64(0);
    QTest::newRow("overwrite char") << false << true << qint64(0) << "AB" << QByteArray("AB\x56")
                                    << qint64(2);
    QTest::newRow("insert char") << true << true << qint64(1) << "x" << QByteArray("\x12x\x34\x56")
                                 << qint64(2);
    // In the character pane "1" is stored as the byte 0x31, not as a nibble.
    QTest::newRow("char pane types digits as characters")
        << false << true << qint64(0) << "1" << QByteArray("1\x34\x56") << qint64(1);
}

void TestHexEditorInput::typing() {
    QFETCH(bool, insertMode);
    QFETCH(bool, charPane);
    QFETCH(qint64, caret);
    QFETCH(QString, keys);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, expectedCaret);

    Fixture f(hexBytes("123456"), insertMode);
    f.doc().setCaretInCharPane(charPane);
    // The caret is placed after the pane has been chosen, and setting it leaves the pane as it is.
    f.doc().setCaret(caret);
    QTest::keyClicks(&f.editor, keys);
    QCOMPARE(f.doc().wholeData(), expected);
    QCOMPARE(f.doc().caret().cell(), expectedCaret);
}

void TestHexEditorInput::tabSwitchesPane() {
    Fixture f(hexBytes("0000"), false);
    QTest::keyClick(&f.editor, Qt::Key_Tab);
    QVERIFY(f.doc().caret().inCharPane());
    // This overwrites byte 0 and moves the caret to byte 1, which is where the "f" below lands
    // after the second Tab.
    QTest::keyClicks(&f.editor, "A");
    QCOMPARE(f.doc().wholeData(), QByteArray("A\0", 2));
    QTest::keyClick(&f.editor, Qt::Key_Tab);
    QVERIFY(!f.doc().caret().inCharPane());
    QTest::keyClicks(&f.editor, "f");
    // A single hex digit sets the high nibble, so 00 becomes f0.
    QCOMPARE(f.doc().wholeData(), QByteArray("A\xf0", 2));
}

// Rows 0 and 1 are full (0 to 15, 16 to 31) and row 2 holds only bytes 32 to 39. The lowNibble
// column tells on which half of the byte the caret must end.
void TestHexEditorInput::navigation_data() {
    QTest::addColumn<bool>("charPane");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<qint64>("cell");
    QTest::addColumn<bool>("lowNibble");

    // 40 bytes, 16 per row, overwrite mode: the last cell is byte 39.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return QKeyCombination(m, k);
    };
    // In the hex pane Right and Left move by nibbles, so it takes two presses to cross a byte.
    QTest::newRow("right goes to low nibble")
        << false << qint64(0) << key(Qt::Key_Right) << 1 << qint64(0) << true;
    QTest::newRow("right twice goes to next byte")
        << false << qint64(0) << key(Qt::Key_Right) << 2 << qint64(1) << false;
    QTest::newRow("left from high nibble to previous low")
        << false << qint64(5) << key(Qt::Key_Left) << 1 << qint64(4) << true;
    QTest::newRow("left stops at the start")
        << false << qint64(0) << key(Qt::Key_Left) << 3 << qint64(0) << false;
    // The first press reaches the low nibble of byte 39; the other four have nowhere to go, since
    // overwrite mode has no cell after the last byte.
    QTest::newRow("right stops at the last nibble")
        << false << qint64(39) << key(Qt::Key_Right) << 5 << qint64(39) << true;
    QTest::newRow("char pane right moves a byte")
        << true << qint64(0) << key(Qt::Key_Right) << 2 << qint64(2) << false;
    QTest::newRow("down") << false << qint64(3) << key(Qt::Key_Down) << 1 << qint64(19) << false;
    // 30 + 16 is 46, beyond the data, but there is a row below, so the caret lands on its last
    // byte.
    QTest::newRow("down onto the shorter last row")
        << false << qint64(30) << key(Qt::Key_Down) << 1 << qint64(39) << false;
    // 35 + 16 is past the end too, but here no row follows, so the caret keeps its column and does
    // not jump to byte 39.
    QTest::newRow("down on the last row stays")
        << false << qint64(35) << key(Qt::Key_Down) << 1 << qint64(35) << false;
    QTest::newRow("up on the first row stays")
        << false << qint64(5) << key(Qt::Key_Up) << 1 << qint64(5) << false;
    QTest::newRow("up") << false << qint64(21) << key(Qt::Key_Up) << 1 << qint64(5) << false;
    QTest::newRow("home") << false << qint64(20) << key(Qt::Key_Home) << 1 << qint64(16) << false;
    QTest::newRow("end") << false << qint64(20) << key(Qt::Key_End) << 1 << qint64(31) << false;
    // A full row would end at 47; the short one ends at the last byte, 39.
    QTest::newRow("end of the last row")
        << false << qint64(33) << key(Qt::Key_End) << 1 << qint64(39) << false;
    QTest::newRow("ctrl+end") << false << qint64(3) << key(Qt::Key_End, Qt::ControlModifier) << 1
                              << qint64(39) << false;
    // This one starts in the character pane, and the test also checks that navigating does not
    // change the pane.
    QTest::newRow("ctrl+home") << true << qint64(30) << key(Qt::Key_Home, Qt::ControlModifier) << 1
                               << qint64(0) << false;
}

void TestHexEditorInput::navigation() {
    QFETCH(bool, charPane);
    QFETCH(qint64, start);
    QFETCH(QKeyCombination, key);
    QFETCH(int, presses);
    QFETCH(qint64, cell);
    QFETCH(bool, lowNibble);

    Fixture f(sequence(40), false);
    f.doc().setCaretInCharPane(charPane);
    f.doc().setCaret(start);
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(&f.editor, key.key(), key.keyboardModifiers());
    QCOMPARE(f.doc().caret().cell(), cell);
    QCOMPARE(f.doc().caret().onLowNibble(), lowNibble);
    QCOMPARE(f.doc().caret().inCharPane(), charPane);
    // Movement without Shift must not leave a selection behind.
    QVERIFY(!f.doc().caret().hasSelection());
}

void TestHexEditorInput::navigationInInsertModeReachesAppendCell() {
    Fixture f(sequence(16), true);
    // The second argument puts the caret on the low nibble, so a single Right leaves the last
    // byte.
    f.doc().setCaret(15, true);
    QTest::keyClick(&f.editor, Qt::Key_Right);
    QCOMPARE(f.doc().caret().cell(), qint64(16));
    // Cell 16, one past the data, is as far as the caret can go, so another press stays there.
    QTest::keyClick(&f.editor, Qt::Key_Right);
    QCOMPARE(f.doc().caret().cell(), qint64(16));
    QTest::keyClicks(&f.editor, "c");
    // Typing on that cell appends a byte: "c" fills the high nibble and the low one is zero.
    QCOMPARE(f.doc().wholeData().right(1), hexBytes("c0"));
}

// The start cell is the anchor and both ends belong to the selection, so the length is the
// distance between caret and anchor plus one.
void TestHexEditorInput::shiftArrowSelects_data() {
    QTest::addColumn<int>("bytesPerUnit");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("caret");

    // With Shift the caret moves by whole bytes even in the hex pane: 2, 3, 4 selects three bytes.
    QTest::newRow("shift+right twice")
        << 1 << qint64(2) << QList<int>{Qt::Key_Right, Qt::Key_Right} << qint64(2) << qint64(3) << qint64(4);
    QTest::newRow("shift+left") << 1 << qint64(2) << QList<int>{Qt::Key_Left} << qint64(1) << qint64(2)
                                << qint64(1);
    // One row down from 2 is 18, and 2 to 18 inclusive is 17 bytes.
    QTest::newRow("shift+down") << 1 << qint64(2) << QList<int>{Qt::Key_Down} << qint64(2) << qint64(17)
                                << qint64(18);
    // The caret goes 4, 5, 4, 3. The anchor stays at 4, so the selection turns round and covers 3
    // and 4.
    QTest::newRow("back over the anchor")
        << 1 << qint64(4) << QList<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Left} << qint64(3) << qint64(2)
        << qint64(3);
    QTest::newRow("shift+end") << 1 << qint64(18) << QList<int>{Qt::Key_End} << qint64(18) << qint64(14)
                               << qint64(31);
    // The caret moves from 5 to 6. Bytes 5 and 6 lie in the unit 4 to 7, so the selection widens
    // to that whole unit while the caret itself stays on 6.
    QTest::newRow("widened to units of 4")
        << 4 << qint64(5) << QList<int>{Qt::Key_Right} << qint64(4) << qint64(4) << qint64(6);
}

void TestHexEditorInput::shiftArrowSelects() {
    QFETCH(int, bytesPerUnit);
    QFETCH(qint64, start);
    QFETCH(QList<int>, keys);
    QFETCH(qint64, low);
    QFETCH(qint64, length);
    QFETCH(qint64, caret);

    Fixture f(sequence(40), false);
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(bytesPerUnit); });
    f.doc().setCaret(start);
    for (int key : keys)
        QTest::keyClick(&f.editor, Qt::Key(key), Qt::ShiftModifier);
    QCOMPARE(f.doc().caret().selectionLow(), low);
    QCOMPARE(f.doc().caret().selectionLength(), length);
    QCOMPARE(f.doc().caret().cell(), caret);

    // A plain arrow drops the selection again.
    QTest::keyClick(&f.editor, Qt::Key_Right);
    QVERIFY(!f.doc().caret().hasSelection());
}

void TestHexEditorInput::bookmarks_data() {
    QTest::addColumn<int>("setKey");
    QTest::addColumn<int>("slot");
    QTest::newRow("digit key") << int(Qt::Key_3) << 3;
    // With Shift held the key event may carry the symbol printed above the digit instead of the
    // digit. On a US layout that is # for 3 and ) for 0, and both must find the right slot.
    QTest::newRow("shifted symbol of 3") << int(Qt::Key_NumberSign) << 3;
    QTest::newRow("shifted symbol of 0") << int(Qt::Key_ParenRight) << 0;
}

void TestHexEditorInput::bookmarks() {
    QFETCH(int, setKey);
    QFETCH(int, slot);

    Fixture f(sequence(100), false);
    f.doc().setCaret(42);
    QTest::keyClick(&f.editor, Qt::Key(setKey), Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.doc().bookmark(slot).position, qint64(42));

    // The caret is moved away first, so that the jump back to 42 can be seen.
    QTest::keyClick(&f.editor, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(f.doc().caret().cell(), qint64(0));
    QTest::keyClick(&f.editor, Qt::Key(Qt::Key_0 + slot), Qt::ControlModifier);
    QCOMPARE(f.doc().caret().cell(), qint64(42));

    // Setting it again at the same byte clears the slot.
    QTest::keyClick(&f.editor, Qt::Key(setKey), Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!f.doc().bookmark(slot).isSet());
    f.doc().setCaret(7);
    // Jumping to an empty slot leaves the caret where it is.
    QTest::keyClick(&f.editor, Qt::Key(Qt::Key_0 + slot), Qt::ControlModifier);
    QCOMPARE(f.doc().caret().cell(), qint64(7));
    // None of the digits pressed with Ctrl may end up as typed data.
    QCOMPARE(f.doc().wholeData(), sequence(100));
}

void TestHexEditorInput::bookmarkJumpRestoresPane() {
    Fixture f(sequence(100), false);
    f.doc().setCaretInCharPane(true);
    f.doc().setCaret(60);
    // The bookmark records the pane as well as the position, so the jump below must return to the
    // character pane although the caret has been moved to the hex pane meanwhile.
    QTest::keyClick(&f.editor, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    f.doc().setCaretInCharPane(false);
    f.doc().setCaret(1);
    QTest::keyClick(&f.editor, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(f.doc().caret().cell(), qint64(60));
    QVERIFY(f.doc().caret().inCharPane());
}

void TestHexEditorInput::deleteAndBackspace_data() {
    QTest::addColumn<bool>("insertMode");
    QTest::addColumn<qint64>("caret");
    // When set, the selection runs from the caret column to this cell, both inclusive, and the
    // caret sits on this cell.
    QTest::addColumn<qint64>("selectTo"); // -1: no selection
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("expectedCaret");

    QTest::newRow("delete under caret")
        << true << qint64(1) << qint64(-1) << int(Qt::Key_Delete) << hexBytes("010304") << qint64(1);
    // The byte before the caret goes, and the caret follows to its place.
    QTest::newRow("backspace before caret")
        << true << qint64(1) << qint64(-1) << int(Qt::Key_Backspace) << hexBytes("020304") << qint64(0);
    QTest::newRow("backspace at start does nothing")
        << true << qint64(0) << qint64(-1) << int(Qt::Key_Backspace) << hexBytes("01020304") << qint64(0);
    QTest::newRow("delete selection")
        << true << qint64(1) << qint64(2) << int(Qt::Key_Delete) << hexBytes("0104") << qint64(1);
    // With a selection Backspace removes just the selected bytes, not the one before them. The
    // caret ends on cell 2, past the remaining two bytes, which insert mode allows.
    QTest::newRow("backspace selection")
        << true << qint64(2) << qint64(3) << int(Qt::Key_Backspace) << hexBytes("0102") << qint64(2);
    // Removing a byte would shift the data after it, so in overwrite mode Backspace without a
    // selection only moves the caret.
    QTest::newRow("overwrite backspace only steps back")
        << false << qint64(2) << qint64(-1) << int(Qt::Key_Backspace) << hexBytes("01020304") << qint64(1);
    // Delete does shorten the data in overwrite mode. With byte 3 gone and no cell past the end,
    // the caret falls back to byte 2.
    QTest::newRow("overwrite delete removes")
        << false << qint64(3) << qint64(-1) << int(Qt::Key_Delete) << hexBytes("010203") << qint64(2);
}

void TestHexEditorInput::deleteAndBackspace() {
    QFETCH(bool, insertMode);
    QFETCH(qint64, caret);
    QFETCH(qint64, selectTo);
    QFETCH(int, key);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, expectedCaret);

    Fixture f(hexBytes("01020304"), insertMode);
    if (selectTo >= 0)
        f.doc().setCaretAndSelection(selectTo, caret);
    else
        f.doc().setCaret(caret);
    QTest::keyClick(&f.editor, Qt::Key(key));
    QCOMPARE(f.doc().wholeData(), expected);
    QCOMPARE(f.doc().caret().cell(), expectedCaret);
}

void TestHexEditorInput::readOnlyRefusesEditing() {
    Fixture f(hexBytes("0102"), true);
    f.doc().setReadOnlyView(true);
    QSignalSpy refused(&f.editor, &THexEditor::invalidKey);
    QTest::keyClicks(&f.editor, "7");
    QTest::keyClick(&f.editor, Qt::Key_Tab);
    QTest::keyClicks(&f.editor, "A");
    QTest::keyClick(&f.editor, Qt::Key_Delete);
    QTest::keyClick(&f.editor, Qt::Key_Backspace);
    QTest::keyClick(&f.editor, Qt::Key_Insert);
    QCOMPARE(f.doc().wholeData(), hexBytes("0102"));
    // Six keys were pressed but only two signals are expected, one for each typed character; the
    // other keys are ignored silently.
    QCOMPARE(refused.count(), 2);
    // The stored setting stays on even though the mode in effect is off: a read-only view
    // overrides it without changing it.
    QVERIFY(f.doc().insertModeSetting());
    QVERIFY(!f.doc().isInsertMode());
}

void TestHexEditorInput::refusedCharacterEmitsInvalidKey() {
    Fixture f(hexBytes("0102"), false);
    // ASCII has no byte for the accented e, so the character cannot be stored and must be refused
    // rather than replaced.
    f.doc().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkASCII); });
    f.doc().setCaretInCharPane(true);
    QSignalSpy refused(&f.editor, &THexEditor::invalidKey);
    typeText(&f.editor, QStringLiteral("\u00e9"));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(f.doc().wholeData(), hexBytes("0102"));
    typeText(&f.editor, QStringLiteral("e"));
    // The count is still 1, so an accepted character does not emit the signal.
    QCOMPARE(refused.count(), 1);
    QCOMPARE(f.doc().wholeData(), QByteArray("e\x02"));
}

void TestHexEditorInput::insertKeyTogglesWhereAllowed() {
    Fixture f(hexBytes("01"), true);
    QTest::keyClick(&f.editor, Qt::Key_Insert);
    QVERIFY(!f.doc().insertModeSetting());
    QTest::keyClick(&f.editor, Qt::Key_Insert);
    QVERIFY(f.doc().insertModeSetting());

    f.doc().setAllowInsertMode(false);
    // Read after insert mode has been disallowed, so the comparison shows the effect of the key
    // press alone.
    const bool before = f.doc().insertModeSetting();
    QTest::keyClick(&f.editor, Qt::Key_Insert);
    QCOMPARE(f.doc().insertModeSetting(), before);
    QVERIFY(!f.doc().isInsertMode());
}

void TestHexEditorInput::windowActionsKeepCtrlLetters() {
    QMainWindow window;
    // The window takes ownership of its central widget, hence the allocation with new and no
    // delete.
    auto* editor = new THexEditor;
    window.setCentralWidget(editor);
    QAction copy(QStringLiteral("Copy"));
    copy.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction home(QStringLiteral("Home"));
    home.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    window.addAction(&copy);
    window.addAction(&home);
    QSignalSpy copied(&copy, &QAction::triggered);
    QSignalSpy homed(&home, &QAction::triggered);

    // The selection matters: without one the view would copy nothing anyway, and the empty
    // clipboard checked below would prove nothing.
    editor->document().appendBytes("abc", 3); // selects the new bytes
    window.show();
    window.activateWindow();
    editor->setFocus();
    // Shortcuts only reach actions in the active window, so the test must wait until the window
    // really is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(editor->hasFocus());

    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(copied.count(), 1);
    // The action ran and the view did not copy as well. The action here does nothing itself, so
    // the clipboard must still be empty.
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

    // Navigation with Ctrl belongs to the view even when the window has the same shortcut.
    editor->document().setCaret(2);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(homed.count(), 0);
    QCOMPARE(editor->document().caret().cell(), qint64(0));
}

void TestHexEditorInput::ctrlKeysWithoutWindowAction() {
    Fixture f(QByteArray("abc"), true);
    // No window action claims these keys here, so the view handles them itself: select all, copy,
    // cut, paste, undo and redo.
    QTest::keyClick(&f.editor, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.doc().caret().selectionLength(), qint64(3));
    QTest::keyClick(&f.editor, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));

    QTest::keyClick(&f.editor, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(f.doc().dataLength(), qint64(0));
    QTest::keyClick(&f.editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.doc().wholeData(), QByteArray("abc"));
    // The paste leaves its three bytes selected, which is why the caret has to be moved before
    // pasting again.
    QCOMPARE(f.doc().caret().selectionLength(), qint64(3));
    // A second paste would replace the pasted (selected) bytes; from the end it appends.
    QTest::keyClick(&f.editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&f.editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.doc().wholeData(), QByteArray("abcabc"));

    // One undo takes back one whole paste, not a single byte, and Ctrl+Shift+Z brings it back.
    QTest::keyClick(&f.editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.doc().wholeData(), QByteArray("abc"));
    QTest::keyClick(&f.editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.doc().wholeData(), QByteArray("abcabc"));
}

void TestHexEditorInput::pageDownAndCtrlEndKeepCaretVisible() {
    Fixture f(sequence(16 * 1000), false);
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    // The number of rows depends on the font and the real window size, so the expected values are
    // computed from it. The check for more than two rows makes sure that a page is a real step.
    const int rows = f.editor.visibleRowCount();
    QVERIFY(rows > 2);

    QTest::keyClick(&f.editor, Qt::Key_PageDown);
    // A page moves the caret by as many rows as are visible and keeps its column, so from cell 0
    // it lands on rows * 16.
    QCOMPARE(f.doc().caret().cell(), qint64(rows) * 16);
    const auto caretRowVisible = [&] {
        const qint64 row = f.doc().caret().cell() / 16;
        // The rows on view run from topRow up to, but not including, topRow plus the visible
        // count.
        return row >= f.editor.topRow() && row < f.editor.topRow() + f.editor.visibleRowCount();
    };
    QVERIFY(caretRowVisible());

    QTest::keyClick(&f.editor, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.doc().caret().cell(), qint64(16 * 1000 - 1));
    QVERIFY(caretRowVisible());
    // The last row is at the bottom, so the scroll bar must have reached its end as well.
    QCOMPARE(f.editor.verticalScrollBar()->value(), f.editor.verticalScrollBar()->maximum());

    // Caret moves made by the document scroll too.
    f.doc().setCaret(5000);
    // Byte 5000 is on row 312, far above the end of the data, so the view has to scroll back to
    // show it.
    QVERIFY(caretRowVisible());
}

void TestHexEditorInput::wheelScrolls() {
    Fixture f(sequence(16 * 100), false);
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    const QPoint pos = f.editor.viewport()->rect().center();
    // An angle delta of 120 is one notch of a common wheel, and the negative sign scrolls down.
    QWheelEvent down(pos, f.editor.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.editor.viewport(), &down);
    QCOMPARE(f.editor.topRow(), qint64(3));
    // The wheel moves the view only: three rows down, the caret is still on cell 0 and may be out
    // of sight.
    QCOMPARE(f.doc().caret().cell(), qint64(0));
}

void TestHexEditorInput::clickPlacesCaret() {
    Fixture f(sequence(64), false);
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QWidget* viewport = f.editor.viewport();

    // Byte 21 is in row 1, and the click aims at its second digit, so the caret must land on the
    // low nibble.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, hexPoint(f.editor, 21, 1));
    QCOMPARE(f.doc().caret().cell(), qint64(21));
    QVERIFY(f.doc().caret().onLowNibble());
    QVERIFY(!f.doc().caret().inCharPane());

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, charPoint(f.editor, 35));
    QCOMPARE(f.doc().caret().cell(), qint64(35));
    QVERIFY(f.doc().caret().inCharPane());

    // A click in the other pane switches back to it, and the first digit sets the caret on the
    // high nibble.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, hexPoint(f.editor, 2, 0));
    QCOMPARE(f.doc().caret().cell(), qint64(2));
    QVERIFY(!f.doc().caret().onLowNibble());
    QVERIFY(!f.doc().caret().inCharPane());

    // Below the last row: the last cell.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, hexPoint(f.editor, 16 * 8 + 3));
    QCOMPARE(f.doc().caret().cell(), qint64(63));
}

void TestHexEditorInput::dragAndShiftClickSelect() {
    Fixture f(sequence(64), false);
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QWidget* viewport = f.editor.viewport();

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, hexPoint(f.editor, 3));
    // Moving to the other digit of the same byte is not yet a selection, so a slightly shaky click
    // selects nothing.
    dragTo(viewport, hexPoint(f.editor, 3, 1));
    QVERIFY(!f.doc().caret().hasSelection());
    dragTo(viewport, hexPoint(f.editor, 20));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, hexPoint(f.editor, 20));
    QCOMPARE(f.doc().caret().selectionLow(), qint64(3));
    // From 3 to 20 with both ends included is 18 bytes.
    QCOMPARE(f.doc().caret().selectionLength(), qint64(18));

    // Shift+click keeps the anchor of the drag, byte 3, and moves the other end to byte 1. It
    // works across panes: the drag was in the hex pane, this click is in the character pane.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, charPoint(f.editor, 1));
    QCOMPARE(f.doc().caret().selectionLow(), qint64(1));
    QCOMPARE(f.doc().caret().selectionHigh(), qint64(3));

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, hexPoint(f.editor, 9));
    QVERIFY(!f.doc().caret().hasSelection());
}

void TestHexEditorInput::offsetMenuOnGutterOnly() {
    Fixture f(sequence(64), false);
    // With this policy a widget emits customContextMenuRequested instead of showing a menu, so the
    // signal count tells whether the view kept the event for itself.
    f.editor.setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(&f.editor, &QWidget::customContextMenuRequested);
    QMenu menu;
    menu.addAction(QStringLiteral("Hex"));
    f.editor.setOffsetMenu(&menu);
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QWidget* viewport = f.editor.viewport();

    const QPoint inPane = hexPoint(f.editor, 5);
    QContextMenuEvent paneEvent(QContextMenuEvent::Mouse, inPane, viewport->mapToGlobal(inPane));
    QApplication::sendEvent(viewport, &paneEvent);
    QCOMPARE(requested.count(), 1);
    QVERIFY(!menu.isVisible());

    // The same height as the point in the pane, so only the horizontal position decides which menu
    // is meant.
    const QPoint inGutter(f.editor.layout().gutterWidth / 2, inPane.y());
    QContextMenuEvent gutterEvent(QContextMenuEvent::Mouse, inGutter, viewport->mapToGlobal(inGutter));
    QApplication::sendEvent(viewport, &gutterEvent);
    // The menu is already visible when sendEvent returns, so it must be opened without blocking; a
    // call that waits for a choice would hang the test here.
    QVERIFY(menu.isVisible());
    // The count has not changed: a click on the gutter opens the offset menu and is not passed on
    // as a request as well.
    QCOMPARE(requested.count(), 1);
    // An open popup would otherwise outlast the checks and keep hold of the input.
    menu.hide();
}

void TestHexEditorInput::accessibleNameFollowsToolTip() {
    THexEditor outgoing;
    outgoing.setToolTip(QStringLiteral("Sende Daten"));
    QCOMPARE(outgoing.accessibleName(), QStringLiteral("Sende Daten"));
    // The second change matters: the name taken from the first tool tip must not be mistaken for
    // one set by the program, or it would stay at the old text.
    outgoing.setToolTip(QStringLiteral("Eingehende Daten"));
    QCOMPARE(outgoing.accessibleName(), QStringLiteral("Eingehende Daten"));

    THexEditor named;
    named.setAccessibleName(QStringLiteral("Table"));
    named.setToolTip(QStringLiteral("Sende Daten"));
    // A name given explicitly wins over the tool tip.
    QCOMPARE(named.accessibleName(), QStringLiteral("Table"));
}

// The view is a widget, so the main() from this macro has to create a QApplication, which it does
// when the program is built with Qt Widgets.
QTEST_MAIN(TestHexEditorInput)
#include "tst_hexeditor_input.moc"
