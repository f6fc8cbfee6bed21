// The editing commands of the main window on the incoming view: which half-byte the nibble
// commands take, undo/redo and their captions, paste alignment, select all and the clipboard.

#include "tst_mainwindow_fixture.h"

#include "hexview/widget/hexclipboard.h"

#include <QClipboard>
#include <QGuiApplication>

// Triggers the window's real actions on a document filled beforehand and compares whole byte
// arrays, so shifted digits and padding are checked along with the byte at the caret. Captions and
// enabled states are brought up to date by the idle pass, so idle() runs before one of them is
// read. Tests that depend on the clipboard set it themselves, because it is shared by the
// application and outlives a window.
class TestMainWindowEditCommands : public QObject {
    Q_OBJECT
private slots:
    void nibbleCommands_data();
    void nibbleCommands();
    void undoRedoInsertNibble();
    void undoCaptions_data();
    void undoCaptions();
    void pasteAlignsToUnit_data();
    void pasteAlignsToUnit();
    void selectAllInInsertMode();
    void copyWithoutSelectionLeavesClipboard();
};

// The rows treat the data as a run of hex digits. Inserting puts a 0 before the chosen digit and
// fills the last byte with another 0; deleting closes the gap and pads the same way, so the length
// stays as it was.
void TestMainWindowEditCommands::nibbleCommands_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("lowDigit");
    QTest::addColumn<bool>("charPane");
    QTest::addColumn<QByteArray>("afterInsert");
    QTest::addColumn<QByteArray>("afterDelete");

    const QByteArray data("\x12\x34\x56", 3);
    // The 0 goes in before the 3, giving 12 03 45 60; dropping the 3 gives 12 45 60.
    QTest::newRow("first digit") << data << 1 << false << false << QByteArray("\x12\x03\x45\x60", 4)
                                 << QByteArray("\x12\x45\x60", 3);
    // With the low digit chosen the 0 lands between 3 and 4, and deleting takes out the 4.
    QTest::newRow("second digit") << data << 1 << true << false << QByteArray("\x12\x30\x45\x60", 4)
                                  << QByteArray("\x12\x35\x60", 3);
    // The character pane has no digits to point at; the result equals that of the first digit.
    QTest::newRow("character pane") << data << 1 << false << true << QByteArray("\x12\x03\x45\x60", 4)
                                    << QByteArray("\x12\x45\x60", 3);
    QTest::newRow("last byte, second digit")
        << data << 2 << true << false << QByteArray("\x12\x34\x50\x60", 4) << QByteArray("\x12\x34\x50", 3);
    // The append cell behind the data: the caret position is clamped to the last byte.
    QTest::newRow("behind the last byte")
        << data << 3 << false << false << QByteArray("\x12\x34\x05\x60", 4) << QByteArray("\x12\x34\x60", 3);
    // Inserting into no data yields one zero byte, digit and padding together; deleting leaves the
    // document empty.
    QTest::newRow("empty, character pane")
        << QByteArray() << 0 << false << true << QByteArray(1, '\0') << QByteArray();
}

void TestMainWindowEditCommands::nibbleCommands() {
    QFETCH(QByteArray, data);
    QFETCH(int, cell);
    QFETCH(bool, lowDigit);
    QFETCH(bool, charPane);
    QFETCH(QByteArray, afterInsert);
    QFETCH(QByteArray, afterDelete);

    // A new window for each command, so the delete run starts from the original bytes and not from
    // the result of the insert.
    for (const bool insert : {true, false}) {
        MainWindowFixture f;
        TfmMain& w = f.create();
        if (!data.isEmpty()) f.incoming().appendBytes(data.constData(), data.size());
        f.incoming().setCaretInCharPane(charPane);
        f.incoming().setCaret(cell, lowDigit);
        // The other view gets bytes of its own, to show that the command changes the incoming
        // document and leaves this one alone.
        f.append(f.outgoing(), 2, 'a');
        f.idle();
        QAction* command = insert ? w.command("acEditInsertNibble") : w.command("acEditDeleteNibble");
        command->trigger();
        QCOMPARE(f.incoming().wholeData(), insert ? afterInsert : afterDelete);
        QCOMPARE(f.outgoing().wholeData(), QByteArray("ab"));
        QVERIFY(f.ui.errors.isEmpty());
    }
}

// Follows one edit through undo and redo: a 0 put in at cell 1 of 12 34 gives 12 03 40, undo
// returns both the bytes and the caret, and redo brings the three bytes back.
void TestMainWindowEditCommands::undoRedoInsertNibble() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.incoming().appendBytes("\x12\x34", 2);
    f.incoming().setCaret(1);
    f.idle();
    w.command("acEditInsertNibble")->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x03\x40", 3));
    f.idle();
    QCOMPARE(w.command("acEditUndo")->text(), QStringLiteral("Undo: Insert Nibble"));
    QVERIFY(!w.command("acEditRedo")->isEnabled());

    w.command("acEditUndo")->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x34", 2));
    QCOMPARE(f.incoming().caretPosition(), 1);
    QCOMPARE(f.incoming().caret().selectionLength(), 0);
    f.idle();
    QVERIFY(w.command("acEditRedo")->isEnabled());

    w.command("acEditRedo")->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x03\x40", 3));
    f.idle();
    QVERIFY(!w.command("acEditRedo")->isEnabled()); // one redo step only
    // Triggering the disabled command must leave the data as it is.
    w.command("acEditRedo")->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x03\x40", 3));
}

void TestMainWindowEditCommands::undoCaptions_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("after");
    const QByteArray data("\x12\x34\x56", 3);
    QTest::newRow("insert nibble") << data << "acEditInsertNibble"
                                   << "Undo: Insert Nibble" << QByteArray("\x01\x23\x45\x60", 4);
    // With no digits to shift, the new zero byte is recorded as an append, so the caption differs
    // from the row above although the command is the same.
    QTest::newRow("insert nibble, empty") << QByteArray() << "acEditInsertNibble"
                                          << "Undo: Append Buffer" << QByteArray(1, '\0');
    QTest::newRow("delete nibble") << data << "acEditDeleteNibble"
                                   << "Undo: Delete Nibble" << QByteArray("\x23\x45\x60", 3);
    // Cells 0 and 1 are selected, so 12 34 goes and 56 remains. The paste row replaces the same
    // two bytes with ab.
    QTest::newRow("cut") << data << "acEditCut"
                         << "Undo: Cut to Clipboard" << QByteArray("\x56", 1);
    QTest::newRow("paste") << data << "acEditPaste"
                           << "Undo: Paste from Clipboard" << QByteArray("ab\x56", 3);
}

void TestMainWindowEditCommands::undoCaptions() {
    QFETCH(QByteArray, data);
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QFETCH(QByteArray, after);
    MainWindowFixture f;
    f.create();
    // Set before the idle pass, because that pass decides from the clipboard whether paste is
    // enabled.
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    HexDocument& doc = f.incoming();
    if (!data.isEmpty()) doc.appendBytes(data.constData(), data.size());
    doc.setCaret(0);
    // The caret on cell 1 and the other end on cell 0 select two bytes; the nibble rows keep a
    // bare caret on cell 0.
    if (command == "acEditCut" || command == "acEditPaste") doc.setCaretAndSelection(1, 0);
    f.idle();
    f.command(command)->trigger();
    QCOMPARE(doc.wholeData(), after);
    f.idle();
    QCOMPARE(f.window->command("acEditUndo")->text(), caption);
    f.window->command("acEditUndo")->trigger();
    QCOMPARE(doc.wholeData(), data);
    QVERIFY(f.ui.errors.isEmpty());
}

// A paste goes in at the start of the unit that holds the caret: with 4 bytes per unit, caret 6
// gives 6 - 6 % 4 = 4. Behind the last of 8 bytes the caret is already on a boundary of 2, so the
// bytes are added at the end.
void TestMainWindowEditCommands::pasteAlignsToUnit_data() {
    QTest::addColumn<int>("bytesPerUnit");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("insertedAt");
    QTest::newRow("unit 1") << 1 << 6 << 6;
    QTest::newRow("unit 4, inside a unit") << 4 << 6 << 4;
    QTest::newRow("unit 4, on a unit start") << 4 << 4 << 4;
    QTest::newRow("unit 2, behind the last byte") << 2 << 8 << 8;
}

void TestMainWindowEditCommands::pasteAlignsToUnit() {
    QFETCH(int, bytesPerUnit);
    QFETCH(int, caret);
    QFETCH(int, insertedAt);
    MainWindowFixture f;
    f.create();
    HexDocument& doc = f.incoming();
    f.append(doc, 8, 'a');
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(bytesPerUnit); });
    // Appending leaves the new bytes selected. Placing the caret drops that selection, so the
    // paste inserts and does not replace.
    doc.setCaret(caret);
    // Three bytes are no multiple of 2 or 4: only the start of a paste is aligned, its length is
    // not rounded.
    QGuiApplication::clipboard()->setText(QStringLiteral("XYZ"));
    f.idle();
    f.window->command("acEditPaste")->trigger();
    QByteArray expected("abcdefgh");
    expected.insert(insertedAt, "XYZ");
    QCOMPARE(doc.wholeData(), expected);
    // The pasted bytes are selected, the caret on the last of them.
    QCOMPARE(doc.caret().selectionLow(), insertedAt);
    QCOMPARE(doc.caret().selectionHigh(), insertedAt + 2);
    QCOMPARE(doc.caretPosition(), insertedAt + 2);
}

// Select all puts the caret behind the data and not on the last byte: with 5 bytes the caret is on
// cell 5 while the selection covers 0 to 4.
void TestMainWindowEditCommands::selectAllInInsertMode() {
    MainWindowFixture f;
    f.create();
    HexDocument& doc = f.incoming();
    f.window->command("acEditSelectAll")->trigger(); // empty: nothing happens
    QVERIFY(!doc.caret().hasSelection());
    f.append(doc, 5);
    doc.setCaret(2);
    // The caret cell expected below belongs to insert mode, so the mode is checked first.
    QVERIFY(doc.isInsertMode());
    f.idle();
    f.window->command("acEditSelectAll")->trigger();
    QCOMPARE(doc.caret().cell(), 5); // the cell behind the last byte
    QCOMPARE(doc.caret().selectionLow(), 0);
    QCOMPARE(doc.caret().selectionHigh(), 4);
}

void TestMainWindowEditCommands::copyWithoutSelectionLeavesClipboard() {
    MainWindowFixture f;
    f.create();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f.append(f.incoming(), 3, 'a');
    // Drops the selection made by append; with it, the copy would replace the text just put on the
    // clipboard.
    f.incoming().setCaret(1);
    f.window->command("acEditCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The caret on cell 2 and the other end on cell 1 select the last two bytes of abc.
    f.incoming().setCaretAndSelection(2, 1);
    f.idle();
    f.window->command("acEditCopy")->trigger();
    // One copy offers several formats: plain text, the editor's own format, which must decode to
    // the same bytes, and a URI list, of which just the presence is checked.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), QStringLiteral("bc"));
    QCOMPARE(hexclipboard::decodeOwnFormat(data->data(hexclipboard::OwnFormatMime)).value(),
             QByteArray("bc"));
    QVERIFY(data->hasFormat(hexclipboard::UriListMime));
}

QTEST_MAIN(TestMainWindowEditCommands)
#include "tst_mainwindow_editcommands.moc"
