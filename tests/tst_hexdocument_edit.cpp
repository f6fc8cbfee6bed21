// HexDocument edits: append, delete, replace, nibbles, convert, clipboard, typing, marks,
// raw access and undo/redo (random runs against a model: tst_hexdocument_model).

#include "hexview/hexdocument.h"
#include "hexview/hexedit.h"
#include "hexview/hexerror.h"
#include "hexview/hexundo.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <map>
#include <vector>

namespace {

// Non-hex characters in the text are skipped by fromHex, and two digits make one byte: "123456"
// gives the three bytes 12 34 56.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Goes through the ordinary append, so a non-empty load is itself an undo step ("Append Buffer"),
// sets the changed flag and leaves the new block selected. Tests that need a clean or unselected
// start call setChanged(false) or setCaret afterwards. The size is passed on, so data may contain
// zero bytes.
void load(HexDocument& doc, const QByteArray& data) {
    doc.appendBytes(data.constData(), data.size());
}

using Edit = std::function<void(HexDocument&)>;

// How often stateChanged carried Modified.
int modifiedSignals(const QSignalSpy& states) {
    // Looks at the first argument of each recorded emission, a flag set. An emission counts once
    // if Modified is among its flags, whatever else it carries, so signals about the caret or
    // other states do not disturb the count.
    int count = 0;
    for (const QList<QVariant>& args : states)
        if (args.at(0).value<HexStates>().testFlag(HexState::Modified)) ++count;
    return count;
}

} // namespace

// Test data cells are stored by metatype, so Edit has to be known there before addColumn<Edit> and
// QFETCH can carry an edit from a data row into the test.
Q_DECLARE_METATYPE(Edit)

class TestHexDocumentEdit : public QObject {
    Q_OBJECT
private slots:
    void appendContract();
    void appendWorksWhileReadOnly();
    void appendNothing();
    void undoRedoRestoreData();
    void singleRedoStep();
    void undoRestoresViewState();
    void undoRestoresConvertTranslation();
    // QTest calls a slot ending in _data just before the test of the same name and runs that test
    // once for each row it adds, so the two names have to be kept in step.
    void undoRestoresUnicodeSettings_data();
    void undoRestoresUnicodeSettings();
    void undoRestoresCaretAndSelection_data();
    void undoRestoresCaretAndSelection();
    void defaultAndCustomDescriptions();
    void maxUndoDropsOldest();
    void maxUndoKeepsNewestStep();
    void historyKeepsNewestStepsInOrder_data();
    void historyKeepsNewestStepsInOrder();
    void deleteSelection();
    void deleteSelectionOnEmptyData();
    void replaceSelection();
    void undoRedoPutBackReplacedBytes_data();
    void undoRedoPutBackReplacedBytes();
    void insertNibble_data();
    void insertNibble();
    void deleteNibble_data();
    void deleteNibble();
    void nibbleEdgeCases();
    void nibbleUndoRedo_data();
    void nibbleUndoRedo();
    void convertRange_data();
    void convertRange();
    void convertRoundTrip();
    void clipboardAvailability();
    void cutAndPaste();
    void pasteWidensToUnit();
    void readOnlyRefusesKeyboardAndClipboard();
    void typeHexDigitOverwrite();
    void typeHexDigitInsertUnit();
    void typeSameValueChangesNothing();
    void typeCharacter_data();
    void typeCharacter();
    void typeUnicodeCharacter();
    void typedByteInMaskSetRefused_data();
    void typedByteInMaskSetRefused();
    void tableEditorMarksUserChanges();
    void noSizeChangeKeepsLength();
    void deleteAndBackspaceKeys();
    void changeMarksShiftWithEdits();
    void appendedBytesNotMarked();
    void rawAccess();
    void signalsOncePerEdit();
    void changedFlagRule();
    void firstEditTellsModifiedOnce_data();
    void firstEditTellsModifiedOnce();
};

// Three appends of 5, 1 and 12 bytes give 18 bytes. The last block starts at 6 and is left
// selected as 6..17, both ends inclusive, with the caret on its first byte. Undo then takes the
// blocks off one by one: 18, 6, 5, 0.
void TestHexDocumentEdit::appendContract() {
    HexDocument doc;
    for (int count : {5, 1, 12})
        load(doc, QByteArray(count, char(count)));
    QCOMPARE(doc.dataLength(), qint64(18));
    QCOMPARE(doc.caretPosition(), qint64(6));
    QCOMPARE(doc.caret().selectionStart(), qint64(6));
    QCOMPARE(doc.caret().selectionEnd(), qint64(17));
    QCOMPARE(doc.undoDescription(), QStringLiteral("Append Buffer"));
    QVERIFY(doc.isChanged());
    doc.undo();
    QCOMPARE(doc.dataLength(), qint64(6));
    doc.undo();
    QCOMPARE(doc.dataLength(), qint64(5));
    QCOMPARE(doc.undoDescription(), QStringLiteral("Append Buffer"));
    doc.undo();
    QCOMPARE(doc.dataLength(), qint64(0));
    QVERIFY(!doc.canUndo());
    // With the history empty the description is a fixed text rather than an empty string.
    QCOMPARE(doc.undoDescription(), QStringLiteral("No Undo"));
}

// The read-only view refuses the user's input, not the program's calls: appending, undo and redo
// all still change the data.
void TestHexDocumentEdit::appendWorksWhileReadOnly() {
    HexDocument doc;
    doc.setReadOnlyView(true);
    load(doc, "abc");
    QCOMPARE(doc.wholeData(), QByteArray("abc"));
    doc.undo();
    QCOMPARE(doc.dataLength(), qint64(0));
    doc.redo();
    QCOMPARE(doc.wholeData(), QByteArray("abc"));
}

// A count of zero must leave no trace: no empty step that the user would have to undo, and no
// changed flag.
void TestHexDocumentEdit::appendNothing() {
    HexDocument doc;
    doc.appendBytes("x", 0);
    QVERIFY(!doc.canUndo());
    QVERIFY(!doc.isChanged());
}

void TestHexDocumentEdit::undoRedoRestoreData() {
    HexDocument doc;
    load(doc, "hello world");
    doc.setSelectionStart(0);
    // The end of a selection is inclusive, so 0..4 covers the five bytes of "hello" and the
    // replacement shortens the data by two.
    doc.setSelectionEnd(4);
    doc.replaceSelection("bye");
    QCOMPARE(doc.wholeData(), QByteArray("bye world"));
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("hello world"));
    doc.redo();
    QCOMPARE(doc.wholeData(), QByteArray("bye world"));
    // Redo puts the step back on the undo side with its description, so it can be undone again.
    // The two undos below then take back the replacement and the load.
    QCOMPARE(doc.undoDescription(), QStringLiteral("Replace"));
    doc.undo();
    doc.undo();
    QCOMPARE(doc.dataLength(), qint64(0));
}

// Redo holds a single step, the one undone last. After "abc" is undone twice to "a", redo brings
// back "b" and nothing more; a further redo is a no-op, not an error.
void TestHexDocumentEdit::singleRedoStep() {
    HexDocument doc;
    load(doc, "a");
    load(doc, "b");
    load(doc, "c");
    doc.undo();
    doc.undo(); // replaces the redo step of "c"
    QVERIFY(doc.canRedo());
    doc.redo();
    QCOMPARE(doc.wholeData(), QByteArray("ab"));
    QVERIFY(!doc.canRedo());
    doc.redo();
    QCOMPARE(doc.wholeData(), QByteArray("ab"));
    // Makes a redo step available again, so that the load below has one to discard.
    doc.undo();
    load(doc, "z"); // a new change discards the redo step
    QVERIFY(!doc.canRedo());
    QCOMPARE(doc.wholeData(), QByteArray("az"));
}

// A step remembers the view as it was at the edit, not just the bytes. Everything set up before
// the deletion is switched to something else after it, so a value that undo failed to restore
// would show.
void TestHexDocumentEdit::undoRestoresViewState() {
    HexDocument doc;
    load(doc, "0123456789");
    // Cleared before the deletion, so that undo has a clean flag to return to; the load had set
    // it.
    doc.setChanged(false);
    doc.setCaretInCharPane(true);
    doc.setSelectionStart(2);
    doc.setSelectionEnd(5);
    doc.setInsertMode(false);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkMac); });
    // With two bytes to a unit, the selection 2..5 is exactly two whole units, so working by units
    // does not alter its ends.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    doc.deleteSelection();
    // From here on the settings differ from those the step recorded: insert mode, translation and
    // unit size all have to be brought back by undo.
    doc.setInsertMode(true);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkAsIs); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(1); });
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("0123456789"));
    QVERIFY(doc.caret().inCharPane());
    QCOMPARE(doc.caret().selectionLow(), qint64(2));
    QCOMPARE(doc.caret().selectionHigh(), qint64(5));
    QCOMPARE(doc.caretPosition(), qint64(2));
    QVERIFY(!doc.insertModeSetting());
    QCOMPARE(doc.display().translation(), tkMac);
    QCOMPARE(doc.display().bytesPerUnit(), 2);
    QVERIFY(!doc.isChanged());
}

// convertRange leaves the display's translation alone, so the test switches it by hand, as a
// caller would to go on reading the converted text. One undo has to take back both the bytes and
// that later switch.
void TestHexDocumentEdit::undoRestoresConvertTranslation() {
    HexDocument doc;
    load(doc, "\xC4\xE4");
    doc.convertRange(0, 1, tkAsIs, tkDos8);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkDos8); });
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("\xC4\xE4"));
    QCOMPARE(doc.display().translation(), tkAsIs);
}

void TestHexDocumentEdit::undoRestoresUnicodeSettings_data() {
    QTest::addColumn<bool>("unicodeAtEdit");
    QTest::newRow("edited in unicode mode") << true;
    QTest::newRow("edited in byte mode") << false;
}

// The step puts back the Unicode settings, the unit and the translation of its own time,
// whichever way they were switched afterwards.
void TestHexDocumentEdit::undoRestoresUnicodeSettings() {
    QFETCH(bool, unicodeAtEdit);
    HexDocument doc;
    // Sixteen bytes are a whole number of units at both sizes used here, 2 and 4.
    load(doc, "0123456789abcdef");
    // Brings the display fully into one of two modes that differ in all four settings. Leaving
    // Unicode mode also sets a unit of 4 and the Mac translation, so the values restored by undo
    // cannot be mistaken for those of the other mode.
    auto setMode = [&](bool unicode) {
        if (unicode) {
            doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
            doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(true); });
        } else {
            doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(false); });
            doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(false); });
            doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
            doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkMac); });
        }
    };
    setMode(unicodeAtEdit);
    // Bytes 4..7 are two Unicode characters or one four-byte unit, so the same selection is valid
    // in both modes.
    doc.setSelectionStart(4);
    doc.setSelectionEnd(7);
    doc.replaceSelection("WXYZ");
    setMode(!unicodeAtEdit);
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("0123456789abcdef"));
    QCOMPARE(doc.display().unicodeChars(), unicodeAtEdit);
    QCOMPARE(doc.display().unicodeBigEndian(), unicodeAtEdit);
    // The test never sets the unit of 2 or the plain translation for Unicode mode itself; they
    // come with switching Unicode characters on, and undo has to restore them as well.
    QCOMPARE(doc.display().bytesPerUnit(), unicodeAtEdit ? 2 : 4);
    QCOMPARE(doc.display().translation(), unicodeAtEdit ? tkAsIs : tkMac);
    QCOMPARE(doc.caret().selectionLow(), qint64(4));
    QCOMPARE(doc.caret().selectionHigh(), qint64(7));
}

namespace {

// What undo puts back of the caret and the selection.
struct CaretState {
    qint64 cell;
    bool lowNibble;
    bool inCharPane;
    bool hasSelection;
    // Anchor and end are kept as they are rather than sorted into low and high, so a selection
    // that comes back with its ends swapped counts as a difference.
    qint64 anchor;
    qint64 end;
    bool operator==(const CaretState&) const = default;
};

// The braces fill the fields by position; the order here has to follow the declaration in
// CaretState.
CaretState caretState(const HexDocument& doc) {
    const HexCaret& c = doc.caret();
    return {c.cell(), c.onLowNibble(), c.inCharPane(), c.hasSelection(), c.selectionStart(), c.selectionEnd()};
}

// QCOMPARE finds this overload by the argument's type and prints its text on a mismatch. QTest
// releases the text with delete[], hence the qstrdup copy. A match selected at 2 reads "cell 2 sel
// 1 [2,3]".
char* toString(const CaretState& s) {
    return qstrdup(qPrintable(QStringLiteral("cell %1%2%3 sel %4 [%5,%6]")
                                  .arg(s.cell)
                                  .arg(s.lowNibble ? "L" : "")
                                  .arg(s.inCharPane ? "C" : "")
                                  .arg(s.hasSelection)
                                  .arg(s.anchor)
                                  .arg(s.end)));
}

using DocumentStep = std::function<void(HexDocument&)>;

// Maps a step's name to the call that performs it. The data rows carry just the name, and the test
// looks it up with at(), which throws on a name that is not in the map. A failed QVERIFY inside a
// step leaves the lambda alone, not the test, so the caller has to check for failure itself.
const std::map<QString, DocumentStep>& documentSteps() {
    static const std::map<QString, DocumentStep> steps = {
        {"type digit", [](HexDocument& d) { QVERIFY(d.typeHexDigit(0xA)); }},
        {"type character", [](HexDocument& d) { QVERIFY(d.typeCharacter(u'x')); }},
        {"append", [](HexDocument& d) { d.appendBytes("zz", 2); }},
        {"receive",
         [](HexDocument& d) {
             HexArrivalTimes::Slice times;
             times.records.push_back({0, 5000});
             // The length of the slice agrees with the three bytes handed over in the call below.
             times.length = 3;
             d.appendReceived("rxr", 3, times);
         }},
        {"delete selection", [](HexDocument& d) { d.deleteSelection(); }},
        {"replace selection", [](HexDocument& d) { d.replaceSelection("XYZ"); }},
        {"replace", [](HexDocument& d) { d.replaceMatches(d.prepareSearch("23", false, false), "XY", 0, false); }},
        {"replace all", [](HexDocument& d) { d.replaceMatches(d.prepareSearch("23", false, false), "XY", 0, true); }},
        {"remove all", [](HexDocument& d) { d.replaceMatches(d.prepareSearch("23", false, false), {}, 0, true); }},
        {"insert nibble", [](HexDocument& d) { d.insertNibble(d.caretPosition(), false); }},
        {"delete nibble", [](HexDocument& d) { d.deleteNibble(d.caretPosition(), true); }},
        {"convert", [](HexDocument& d) { d.convertRange(0, 7, tkAsIs, tkMac); }},
        {"cut", [](HexDocument& d) { d.cutSelection(); }},
        {"paste", [](HexDocument& d) { d.pasteBytes("PQ"); }},
        {"delete key", [](HexDocument& d) { QVERIFY(d.deleteKey()); }},
        {"backspace key", [](HexDocument& d) { QVERIFY(d.backspaceKey()); }},
    };
    return steps;
}

} // namespace

void TestHexDocumentEdit::undoRestoresCaretAndSelection_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("insertMode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("match"); // a replace puts back its match selected; -1: the state before
    QTest::addColumn<bool>("selected");
    struct Case {
        const char* step;
        bool insertMode;
        const char* caption;
        qint64 match = -1;
        // Set for a step that is run just with a selection; the row without one is then left out.
        bool needsSelection = false;
    };
    // The data has "23" at 2 and at 12. Replacing the first gives match 2. Replacing all with the
    // equally long "XY" leaves the second at 12, while removing all has already taken out two
    // bytes before it, so it is found at 10. One undo takes back the last match, not the whole
    // run.
    const Case cases[] = {
        {"type digit", true, "Insert"},
        {"type character", true, "Insert"},
        {"type digit", false, "Overwrite"},
        {"type character", false, "Overwrite"},
        {"append", true, "Append Buffer"},
        {"receive", true, "Append Buffer"},
        {"delete selection", true, "Remove Data"},
        {"replace selection", true, "Replace"},
        {"replace", true, "Replace", 2},
        {"replace all", true, "Replace", 12},
        {"remove all", true, "Remove Data", 10},
        {"insert nibble", true, "Insert Nibble"},
        {"delete nibble", true, "Delete Nibble"},
        {"convert", true, "Convert"},
        {"cut", true, "Cut to Clipboard", -1, true},
        {"paste", true, "Paste from Clipboard"},
        {"delete key", true, "Delete"},
        {"backspace key", true, "Delete"},
    };
    for (const Case& c : cases)
        for (bool selected : {false, true}) {
            // Cut is the one case this skips, since it takes its bytes from the selection.
            if (c.needsSelection && !selected) continue;
            QTest::addRow("%s, %s%s", c.step, selected ? "selection" : "no selection",
                          c.insertMode ? "" : ", overwrite")
                << QString::fromLatin1(c.step) << c.insertMode << QString::fromLatin1(c.caption)
                << c.match << selected;
        }
}

// Undo of every kind of step puts the caret and the selection back as they were just before
// it, with and without a selection then.
void TestHexDocumentEdit::undoRestoresCaretAndSelection() {
    QFETCH(QString, step);
    QFETCH(bool, insertMode);
    QFETCH(QString, caption);
    QFETCH(qint64, match);
    QFETCH(bool, selected);
    HexDocument doc;
    // The digits start again after ten bytes, which gives the searching steps two matches of "23"
    // to work on.
    const QByteArray data = "0123456789012345";
    load(doc, data);
    doc.setInsertMode(insertMode);
    // Both branches move the caret and selection away from what load left behind, so undo cannot
    // pass by restoring the state after loading.
    if (selected)
        doc.setCaretAndSelection(6, 3);
    else
        doc.setCaret(5);
    // Taken after all the setup and right before the step, because this is the moment undo has to
    // return to.
    const CaretState before = caretState(doc);
    documentSteps().at(step)(doc);
    // A QVERIFY that failed inside the step returned from the lambda only; without this line the
    // test would go on and add misleading failures.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(doc.undoDescription(), caption);
    doc.undo();
    // For a replaced match the data is not compared: after "replace all" a single undo leaves the
    // earlier match replaced. Then the caret sits on the match's first byte, high nibble, in the
    // hex pane, with its two bytes selected.
    if (match < 0) {
        QCOMPARE(doc.wholeData(), data);
        QCOMPARE(caretState(doc), before);
    } else {
        QCOMPARE(caretState(doc), (CaretState{match, false, false, true, match, match + 1}));
    }
}

void TestHexDocumentEdit::defaultAndCustomDescriptions() {
    HexDocument doc;
    // On an empty document there is no nibble to push aside, so the call appends a byte and is
    // described as an append. The same call on existing data, below, is called "Insert Nibble".
    doc.insertNibble(0, true);
    QCOMPARE(doc.undoDescription(), QStringLiteral("Append Buffer"));
    load(doc, "abcd");
    doc.insertNibble(1, true);
    QCOMPARE(doc.undoDescription(), QStringLiteral("Insert Nibble"));
    doc.deleteNibble(1, true);
    QCOMPARE(doc.undoDescription(), QStringLiteral("Delete Nibble"));
    doc.convertRange(0, 1, tkAsIs, tkMac);
    QCOMPARE(doc.undoDescription(), QStringLiteral("Convert"));
    doc.setSelectionStart(0);
    doc.setSelectionEnd(0);
    doc.cutSelection();
    QCOMPARE(doc.undoDescription(), QStringLiteral("Cut to Clipboard"));
    doc.pasteBytes("xy");
    QCOMPARE(doc.undoDescription(), QStringLiteral("Paste from Clipboard"));
    doc.deleteSelection();
    QCOMPARE(doc.undoDescription(), QStringLiteral("Remove Data"));
    // A description passed by the caller takes the place of the default "Append Buffer".
    doc.appendBytes("q", 1, QStringLiteral("Received"));
    QCOMPARE(doc.undoDescription(), QStringLiteral("Received"));
}

// A hundred one-byte appends do not fit into 1000 accounted bytes, so older steps are dropped on
// the way. The exact number kept depends on what a step is charged, which is why the test checks
// bounds rather than a count.
void TestHexDocumentEdit::maxUndoDropsOldest() {
    HexDocument doc;
    doc.setMaxUndo(1000);
    for (int i = 0; i < 100; ++i)
        load(doc, QByteArray(1, char(i)));
    QVERIFY(doc.undoAccountedBytes() <= 1000);
    int undone = 0;
    while (doc.canUndo()) {
        doc.undo();
        ++undone;
    }
    // More than one step has to survive, and fewer than all. The upper bound also ensures that at
    // least one byte is left for the checks below.
    QVERIFY(undone > 1 && undone < 100);
    // The surviving steps are the newest: undoing all of them leaves the oldest bytes.
    QCOMPARE(doc.dataLength(), qint64(100 - undone));
    // The append numbered 0 can no longer be undone, so its byte is still in front. Had the newest
    // steps been dropped instead, undo would not have led back to it.
    QCOMPARE(doc.byteAt(0), uint8_t(0));
}

// The newest step is kept even if it alone exceeds the limit, so the last edit can be undone
// whatever the limit is. The load's step makes room for it, and therefore nothing is left to undo
// after one undo.
void TestHexDocumentEdit::maxUndoKeepsNewestStep() {
    HexDocument doc;
    doc.setMaxUndo(1);
    load(doc, "0123456789");
    doc.setSelectionStart(0);
    doc.setSelectionEnd(9);
    doc.deleteSelection(); // records 10 bytes, far more than MaxUndo
    QVERIFY(doc.canUndo());
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("0123456789"));
    QVERIFY(!doc.canUndo());
}

void TestHexDocumentEdit::historyKeepsNewestStepsInOrder_data() {
    QTest::addColumn<int>("kept");
    // Around the sizes the history's storage grows through, and far more edits than kept.
    QTest::newRow("1") << 1;
    QTest::newRow("15") << 15;
    QTest::newRow("16") << 16;
    QTest::newRow("17") << 17;
    QTest::newRow("100") << 100;
    QTest::newRow("1000") << 1000;
}

// Checks that a full history drops steps strictly from the old end. Each edit overwrites the
// single byte with its own number, so the byte and the description both tell which step was
// undone.
void TestHexDocumentEdit::historyKeepsNewestStepsInOrder() {
    QFETCH(int, kept);
    HexDocument doc;
    load(doc, "a");
    // Each step keeps the one byte it replaced.
    doc.setMaxUndo(qint64(kept) * (HexUndoStep::Overhead + 1));
    // For 16 kept steps this makes 88 edits, of which steps 72 to 87 survive. The constant makes
    // even the smallest row overrun its limit many times.
    const int edits = 3 * kept + 40;
    for (int i = 0; i < edits; ++i) {
        doc.setSelectionStart(0);
        doc.setSelectionEnd(0);
        doc.replaceSelection(QByteArray(1, char(i)), QStringLiteral("step %1").arg(i));
    }
    // Undoing step i brings back the byte written by step i - 1, so undoing step 72 leaves 71.
    // Numbers above 255 wrap in the byte, and the expected value is cast the same way.
    for (int i = edits - 1; i >= edits - kept; --i) {
        QCOMPARE(doc.undoDescription(), QStringLiteral("step %1").arg(i));
        doc.undo();
        QCOMPARE(doc.byteAt(0), uint8_t(char(i - 1)));
    }
    QVERIFY(!doc.canUndo());
    // Taken back, the history still takes new steps and gives them back.
    doc.redo();
    QCOMPARE(doc.byteAt(0), uint8_t(char(edits - kept)));
    doc.setSelectionStart(0);
    doc.setSelectionEnd(0);
    doc.replaceSelection("z", QStringLiteral("last"));
    QCOMPARE(doc.undoDescription(), QStringLiteral("last"));
    doc.undo();
    QCOMPARE(doc.byteAt(0), uint8_t(char(edits - kept)));
}

void TestHexDocumentEdit::deleteSelection() {
    HexDocument doc;
    load(doc, "abcdef");
    doc.setCaret(2);
    doc.deleteSelection(); // no selection: the byte under the caret
    QCOMPARE(doc.wholeData(), QByteArray("abdef"));
    // In "abdef" the inclusive range 1..3 is "bde", which leaves "af". The caret goes to where the
    // removed range began, and nothing stays selected.
    doc.setSelectionStart(1);
    doc.setSelectionEnd(3);
    doc.deleteSelection();
    QCOMPARE(doc.wholeData(), QByteArray("af"));
    QCOMPARE(doc.caretPosition(), qint64(1));
    QVERIFY(!doc.caret().hasSelection());
}

// With no byte to remove the call throws instead of doing nothing. It is made twice because the
// macro checks the exception's type and the catch block its message. Neither attempt may leave a
// step behind.
void TestHexDocumentEdit::deleteSelectionOnEmptyData() {
    HexDocument doc;
    QVERIFY_THROWS_EXCEPTION(EHexEditor, doc.deleteSelection());
    try {
        doc.deleteSelection();
    } catch (const EHexEditor& e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot update undo storage"));
    }
    QVERIFY(!doc.canUndo());
}

void TestHexDocumentEdit::replaceSelection() {
    HexDocument doc;
    load(doc, "banana");
    doc.setSelectionStart(2);
    doc.setSelectionEnd(2);
    // One byte gives way to two: "ba", "NN", "ana". Unlike a paste, this leaves the caret at the
    // start of the new bytes and selects nothing.
    doc.replaceSelection("NN");
    QCOMPARE(doc.wholeData(), QByteArray("baNNana"));
    QCOMPARE(doc.caretPosition(), qint64(2));
    QVERIFY(!doc.caret().hasSelection());
    doc.setSelectionStart(0);
    doc.setSelectionEnd(6);
    doc.replaceSelection("x");
    QCOMPARE(doc.wholeData(), QByteArray("x"));
}

void TestHexDocumentEdit::undoRedoPutBackReplacedBytes_data() {
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    // Steps keep a few old bytes in place and more on the heap; undo and redo swap them.
    QTest::newRow("one by two") << 1 << 2;
    // The two rows at InPlace and InPlace + 1 stand on either side of the point where the old
    // bytes move to the heap. They use the constant itself, so they stay on that boundary if its
    // value changes.
    QTest::newRow("most kept in place by one") << int(HexKeptBytes::InPlace) << 1;
    QTest::newRow("one more than in place by one") << int(HexKeptBytes::InPlace) + 1 << 1;
    QTest::newRow("one by many") << 1 << 300;
    // The largest removal, 1000 bytes from offset 100, ends within the 1200 bytes of test data.
    QTest::newRow("many by many") << 1000 << 300;
}

void TestHexDocumentEdit::undoRedoPutBackReplacedBytes() {
    QFETCH(int, removed);
    QFETCH(int, inserted);
    HexDocument doc;
    QByteArray original(1200, Qt::Uninitialized);
    // Since 7 times 256 is 0 in a byte, i * 7 alone would repeat every 256 bytes. Adding i / 256
    // shifts each block by one: byte 0 is 0 and byte 256 is 1. Bytes put back 256 places off are
    // therefore noticed.
    for (int i = 0; i < original.size(); ++i)
        original[i] = char(i * 7 + i / 256);
    load(doc, original);
    const QByteArray replacement(inserted, 'r');
    // The expected result is built with QByteArray's own replace, independently of the document.
    QByteArray replaced = original;
    replaced.replace(100, removed, replacement);
    doc.setSelectionStart(100);
    doc.setSelectionEnd(100 + removed - 1);
    doc.replaceSelection(replacement);
    QCOMPARE(doc.wholeData(), replaced);
    // Undo and redo swap the bytes a step keeps with those in the document. The second round shows
    // that the swap left the step complete in both directions, which a single round would not.
    for (int round = 0; round < 2; ++round) {
        doc.undo();
        QCOMPARE(doc.wholeData(), original);
        doc.redo();
        QCOMPARE(doc.wholeData(), replaced);
    }
}

// A zero nibble goes in before the given one, all later nibbles move on by one, and a closing zero
// fills the last byte. For 123456 at byte 1, low half: 123, 0, 456, 0 becomes 12 30 45 60. A
// position outside the data, even the one right after the last byte, changes nothing.
void TestHexDocumentEdit::insertNibble_data() {
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("pos 1 high") << qint64(1) << true << hex("12034560");
    QTest::newRow("pos 1 low") << qint64(1) << false << hex("12304560");
    QTest::newRow("pos 0 high") << qint64(0) << true << hex("01234560");
    QTest::newRow("pos 2 low") << qint64(2) << false << hex("12345060");
    QTest::newRow("outside") << qint64(3) << true << hex("123456");
    QTest::newRow("negative") << qint64(-1) << true << hex("123456");
}

void TestHexDocumentEdit::insertNibble() {
    QFETCH(qint64, pos);
    QFETCH(bool, high);
    QFETCH(QByteArray, expected);
    HexDocument doc;
    load(doc, hex("123456"));
    doc.insertNibble(pos, high);
    // Compared as hex text so that a failure prints readable digits.
    QCOMPARE(doc.wholeData().toHex(), expected.toHex());
}

// The nibbles after the deleted one close up, and a zero fills the end, so the length stays at
// three bytes. For 123456 at byte 1, high half, the 3 goes: 12, 456, 0 becomes 12 45 60.
void TestHexDocumentEdit::deleteNibble_data() {
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("pos 1 high") << qint64(1) << true << hex("124560");
    QTest::newRow("pos 1 low") << qint64(1) << false << hex("123560");
    QTest::newRow("last high") << qint64(2) << true << hex("123460");
    QTest::newRow("last low") << qint64(2) << false << hex("123450");
    QTest::newRow("pos 0 high") << qint64(0) << true << hex("234560");
    QTest::newRow("outside") << qint64(3) << false << hex("123456");
}

void TestHexDocumentEdit::deleteNibble() {
    QFETCH(qint64, pos);
    QFETCH(bool, high);
    QFETCH(QByteArray, expected);
    HexDocument doc;
    load(doc, hex("123456"));
    doc.deleteNibble(pos, high);
    QCOMPARE(doc.wholeData().toHex(), expected.toHex());
}

void TestHexDocumentEdit::nibbleEdgeCases() {
    HexDocument doc;
    doc.setCaretInCharPane(true);
    // In an empty document the position does not matter: the call appends one zero byte, which is
    // selected like any appended block. With data present a position past the end is refused
    // instead.
    doc.insertNibble(5, false);
    QCOMPARE(doc.wholeData(), hex("00"));
    QCOMPARE(doc.caret().selectionLength(), qint64(1));
    doc.deleteNibble(0, true);
    // Deleting a nibble never shortens the data; even a single byte stays, filled up with zero.
    QCOMPARE(doc.dataLength(), qint64(1));
    HexDocument empty;
    // With no data there is nothing to delete, and no step may be recorded for it.
    empty.deleteNibble(0, true);
    QVERIFY(!empty.canUndo());
}

void TestHexDocumentEdit::nibbleUndoRedo_data() {
    QTest::addColumn<bool>("insert");
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<bool>("high");
    // Two operations at three positions and two halves make twelve rows, covering the first,
    // middle and last byte.
    for (bool insert : {true, false})
        for (qint64 pos : {0, 1, 2})
            for (bool high : {true, false})
                QTest::addRow("%s %lld %s", insert ? "insert" : "delete", pos, high ? "high" : "low")
                    << insert << pos << high;
}

void TestHexDocumentEdit::nibbleUndoRedo() {
    QFETCH(bool, insert);
    QFETCH(qint64, pos);
    QFETCH(bool, high);
    HexDocument doc;
    load(doc, hex("123456"));
    // Selects bytes 0..1 whatever position the row edits. The edit goes by its arguments and
    // clears the selection, so undo has something to restore.
    doc.setSelectionStart(0);
    doc.setSelectionEnd(1);
    insert ? doc.insertNibble(pos, high) : doc.deleteNibble(pos, high);
    QVERIFY(!doc.caret().hasSelection());
    // The result is taken as it comes, because insertNibble and deleteNibble check the exact
    // bytes; this test asks whether redo reproduces it.
    const QByteArray after = doc.wholeData();
    doc.undo();
    QCOMPARE(doc.wholeData().toHex(), QByteArray("123456"));
    QCOMPARE(doc.caret().selectionLow(), qint64(0));
    QCOMPARE(doc.caret().selectionHigh(), qint64(1));
    doc.redo();
    QCOMPARE(doc.wholeData().toHex(), after.toHex());
    QVERIFY(!doc.canRedo());
}

// The last position is inclusive, so in four bytes 0..3 is everything and a last of 4 is already
// outside. The refused rows each break one condition: order, differing kinds, upper end or lower
// end.
void TestHexDocumentEdit::convertRange_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("converts");
    QTest::newRow("whole") << qint64(0) << qint64(3) << int(tkAsIs) << int(tkBCD) << true;
    QTest::newRow("part") << qint64(1) << qint64(2) << int(tkAsIs) << int(tkBCD) << true;
    QTest::newRow("last below first") << qint64(2) << qint64(1) << int(tkAsIs) << int(tkBCD) << false;
    QTest::newRow("equal kinds") << qint64(0) << qint64(3) << int(tkBCD) << int(tkBCD) << false;
    QTest::newRow("last at length") << qint64(0) << qint64(4) << int(tkAsIs) << int(tkBCD) << false;
    QTest::newRow("first negative") << qint64(-1) << qint64(3) << int(tkAsIs) << int(tkBCD) << false;
}

void TestHexDocumentEdit::convertRange() {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, converts);
    HexDocument doc;
    const QByteArray data("AB19");
    load(doc, data);
    // Clears what the load set, so the flag at the end tells about the conversion alone.
    doc.setChanged(false);
    doc.convertRange(first, last, THexTranslationKind(from), THexTranslationKind(to));
    QByteArray expected = data;
    // The same range is converted directly in a copy; for 1..2 that is two bytes from offset 1.
    // The bytes outside it have to stay untouched in the document too.
    if (converts)
        translation::convert(reinterpret_cast<uint8_t*>(expected.data()) + first, size_t(last - first + 1),
                             THexTranslationKind(from), THexTranslationKind(to),
                             *CustomTranslationTables::identity());
    QCOMPARE(doc.wholeData(), expected);
    // A refused conversion records nothing, so the load's step is still the newest.
    QCOMPARE(doc.undoDescription(), converts ? QStringLiteral("Convert") : QStringLiteral("Append Buffer"));
    QCOMPARE(doc.display().translation(), tkAsIs);
    QCOMPARE(doc.isChanged(), converts);
}

// Converts one byte there and back. The middle value is checked against the translation's own
// encoding of character C4, so two conversions that both did nothing would not pass.
void TestHexDocumentEdit::convertRoundTrip() {
    HexDocument doc;
    load(doc, "\xC4");
    doc.convertRange(0, 0, tkAsIs, tkDos8);
    QCOMPARE(doc.byteAt(0), translation::encode(tkDos8, 0xC4, *CustomTranslationTables::identity()));
    doc.convertRange(0, 0, tkDos8, tkAsIs);
    QCOMPARE(doc.byteAt(0), uint8_t(0xC4));
}

void TestHexDocumentEdit::clipboardAvailability() {
    HexDocument doc;
    QVERIFY(!doc.copyAvailable());
    // Pasting needs no selection and no data, so it is possible in a new document, where there is
    // nothing to copy.
    QVERIFY(doc.canPaste());
    load(doc, "abc");
    QVERIFY(doc.copyAvailable() && doc.cutAvailable());
    QCOMPARE(doc.selectedBytes(), QByteArray("abc"));
    // Cutting removes bytes and is ruled out by a fixed size; copying leaves the data alone and
    // stays available.
    doc.setNoSizeChange(true);
    QVERIFY(doc.copyAvailable() && !doc.cutAvailable());
    // Lifted again so that the next refusal of cutting can come from the read-only view alone.
    doc.setNoSizeChange(false);
    doc.setReadOnlyView(true);
    QVERIFY(doc.copyAvailable() && !doc.cutAvailable() && !doc.canPaste());
    // The data is still there, but copying works on the selection, so without one there is nothing
    // to copy.
    doc.clearSelection();
    QVERIFY(!doc.copyAvailable());
    QCOMPARE(doc.selectedBytes(), QByteArray());
}

void TestHexDocumentEdit::cutAndPaste() {
    HexDocument doc;
    load(doc, "abcdef");
    doc.setSelectionStart(1);
    doc.setSelectionEnd(2);
    doc.cutSelection();
    QCOMPARE(doc.wholeData(), QByteArray("adef"));
    // The paste goes in before the byte at 3, the "f". The pasted bytes 3..5 are left selected
    // with the caret on the last of them.
    doc.setCaret(3);
    doc.pasteBytes("XYZ");
    QCOMPARE(doc.wholeData(), QByteArray("adeXYZf"));
    QCOMPARE(doc.caret().selectionLow(), qint64(3));
    QCOMPARE(doc.caret().selectionHigh(), qint64(5));
    QCOMPARE(doc.caretPosition(), qint64(5));
    doc.pasteBytes("!"); // replaces the selection
    QCOMPARE(doc.wholeData(), QByteArray("ade!f"));
    // Removing the selected "XYZ" and inserting "!" are one step, so a single undo brings back all
    // three bytes.
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("adeXYZf"));
}

void TestHexDocumentEdit::pasteWidensToUnit() {
    HexDocument doc;
    load(doc, "abcdefgh");
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
    // Position 6 lies inside the unit 4..7. The bytes go in at 4, the start of that unit, rather
    // than splitting "efgh". The two pasted bytes are not filled up to a whole unit.
    doc.setCaret(6);
    doc.pasteBytes("XY");
    QCOMPARE(doc.wholeData(), QByteArray("abcdXYefgh"));
}

void TestHexDocumentEdit::readOnlyRefusesKeyboardAndClipboard() {
    HexDocument doc;
    load(doc, "abcd");
    doc.setReadOnlyView(true);
    doc.setCaret(1);
    QVERIFY(!doc.typeHexDigit(5));
    QVERIFY(!doc.typeCharacter(u'x'));
    QVERIFY(!doc.deleteKey());
    // Gives the cut something it could take, so that unchanged data means a refusal and not an
    // empty selection. The deletion further down uses the same selection.
    doc.selectAll();
    doc.cutSelection();
    doc.pasteBytes("zz");
    QCOMPARE(doc.wholeData(), QByteArray("abcd"));
    doc.deleteSelection(); // called by the program: still works
    QCOMPARE(doc.dataLength(), qint64(0));
    doc.undo();
    QCOMPARE(doc.wholeData(), QByteArray("abcd"));
}

void TestHexDocumentEdit::typeHexDigitOverwrite() {
    HexDocument doc;
    load(doc, hex("0000"));
    doc.setInsertMode(false);
    // Also drops the selection that load left on the whole data, so the digits start at the first
    // nibble.
    doc.setCaret(0);
    // Each digit fills one nibble, high half first, and the caret moves on by a nibble. A and B
    // make AB, then C makes C0 and leaves the caret on the low half of byte 1.
    for (int digit : {0xA, 0xB, 0xC})
        QVERIFY(doc.typeHexDigit(digit));
    QCOMPARE(doc.wholeData().toHex(), QByteArray("abc0"));
    QCOMPARE(doc.caretPosition(), qint64(1));
    QVERIFY(doc.caret().onLowNibble());
    QVERIFY(doc.isByteChanged(0) && doc.isByteChanged(1));
    QVERIFY(doc.typeHexDigit(0xD));
    // D has completed CD, and there is no further byte to go to. The caret stays on the last low
    // nibble, so E takes the place of D.
    QVERIFY(doc.typeHexDigit(0xE)); // stays at the last byte
    QCOMPARE(doc.wholeData().toHex(), QByteArray("abce"));
    QCOMPARE(doc.dataLength(), qint64(2));
}

void TestHexDocumentEdit::typeHexDigitInsertUnit() {
    HexDocument doc;
    load(doc, hex("11223344"));
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    doc.setCaret(2);
    // At the start of a unit in insert mode, the first digit inserts a whole unit of two bytes, 70
    // 00, before 33 44. Inserting a single byte would shift all later units out of step.
    QVERIFY(doc.typeHexDigit(0x7));
    // The space is taken out before comparing; the expected text is 112270003344.
    QCOMPARE(doc.wholeData().toHex(), QByteArray("1122700033 44").replace(' ', ""));
    QVERIFY(doc.typeHexDigit(0x8)); // second digit overwrites
    QCOMPARE(doc.wholeData().toHex(), QByteArray("112278003344"));
    QCOMPARE(doc.caretPosition(), qint64(3));
    QVERIFY(doc.typeHexDigit(0x9)); // inside the unit: overwrite
    QCOMPARE(doc.wholeData().toHex(), QByteArray("112278903344"));
    // Both bytes of the typed unit are marked. Byte 4 is the old 33, which was merely moved there.
    QVERIFY(doc.isByteChanged(2) && doc.isByteChanged(3) && !doc.isByteChanged(4));
    QCOMPARE(doc.undoDescription(), QStringLiteral("Overwrite"));
}

void TestHexDocumentEdit::typeSameValueChangesNothing() {
    HexDocument doc;
    load(doc, hex("41"));
    doc.setInsertMode(false);
    doc.setCaret(0);
    const QString before = doc.undoDescription();
    // The byte 41 already has 4 as its high half. The digit is accepted and the caret moves on,
    // but without a change there is no mark and no step.
    QVERIFY(doc.typeHexDigit(4));
    QVERIFY(!doc.isByteChanged(0));
    QCOMPARE(doc.undoDescription(), before);
    QVERIFY(doc.caret().onLowNibble());
}

// A refused row leaves its byte at 0, which the test does not look at. The euro sign becomes 80,
// as in Windows-1252, while 4E00 has no byte there. ASCII ends at 7F, so C4 is refused under it
// but accepted under the DOS translation. EBCDIC puts "A" at C1.
void TestHexDocumentEdit::typeCharacter_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("ch");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("byte");
    QTest::newRow("plain") << int(tkAsIs) << int(u'A') << true << 0x41;
    QTest::newRow("control") << int(tkAsIs) << 0x07 << false << 0;
    QTest::newRow("euro sign") << int(tkAsIs) << 0x20AC << true << 0x80;
    QTest::newRow("no ansi byte") << int(tkAsIs) << 0x4E00 << false << 0;
    QTest::newRow("ascii high refused") << int(tkASCII) << 0xC4 << false << 0;
    QTest::newRow("ascii low") << int(tkASCII) << int(u'a') << true << 0x61;
    QTest::newRow("ebcdic") << int(tkBCD) << int(u'A') << true << 0xC1;
    QTest::newRow("dos umlaut") << int(tkDos8) << 0xC4 << true
                                << int(translation::encode(tkDos8, 0xC4,
                                                           *CustomTranslationTables::identity()));
}

void TestHexDocumentEdit::typeCharacter() {
    QFETCH(int, kind);
    QFETCH(int, ch);
    QFETCH(bool, accepted);
    QFETCH(int, byte);
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(kind)); });
    doc.setCaretInCharPane(true);
    QCOMPARE(doc.typeCharacter(char16_t(ch)), accepted);
    // The document starts empty, so an accepted character adds exactly one byte and a refused one
    // must leave it empty.
    QCOMPARE(doc.dataLength(), qint64(accepted ? 1 : 0));
    if (accepted) {
        QCOMPARE(int(doc.byteAt(0)), byte);
        QVERIFY(doc.isByteChanged(0));
    }
}

void TestHexDocumentEdit::typeUnicodeCharacter() {
    for (bool bigEndian : {false, true}) {
        HexDocument doc;
        doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(bigEndian); });
        QVERIFY(doc.typeCharacter(u'A'));
        QVERIFY(doc.typeCharacter(char16_t(0x4E00)));
        // Each character takes two bytes: "A" is 0041 and the second one 4E00. The big-endian
        // setting puts the higher byte first, the other writes 41 00 00 4E.
        QCOMPARE(doc.wholeData().toHex(), bigEndian ? QByteArray("00414e00") : QByteArray("4100004e"));
    }
}

void TestHexDocumentEdit::typedByteInMaskSetRefused_data() {
    QTest::addColumn<int>("encoded");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("encodes to 00") << 0x00 << false;
    // 1F and 20 stand on either side of the limit: the last control byte is refused and the next
    // value is accepted.
    QTest::newRow("encodes to 1F") << 0x1F << false;
    QTest::newRow("encodes to 20") << 0x20 << true;
}

// A printable character whose byte under the translation is a control byte is refused.
void TestHexDocumentEdit::typedByteInMaskSetRefused() {
    QFETCH(int, encoded);
    QFETCH(bool, accepted);
    auto custom = std::make_shared<CustomTranslationTables>();
    // Bends one entry, so that typing the printable "A" would store the byte under test. The
    // refusal thus has to look at the resulting byte, not just at the character.
    custom->CustomFromAnsi['A'] = uint8_t(encoded);
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setCustomTables(custom); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
    doc.setCaretInCharPane(true);
    const bool typed = doc.typeCharacter(u'A');
    QCOMPARE(typed, accepted);
    QCOMPARE(doc.wholeData(), accepted ? QByteArray(1, char(encoded)) : QByteArray());
    // The document is new, so an undo step can come from the typed character alone.
    QCOMPARE(doc.canUndo(), accepted);
}

// The custom translation editor: a fixed table of 256 entries, overwrite only, one undo step.
void TestHexDocumentEdit::tableEditorMarksUserChanges() {
    HexDocument doc;
    doc.setDataLength(256);
    doc.setNoSizeChange(true);
    doc.setAllowInsertMode(false);
    doc.setMaxUndo(1);
    QByteArray table(256, 0);
    for (int i = 0; i < 256; ++i)
        table[i] = char(i);
    // The one entry that differs from its index, so that typing its index back is a real change.
    table[0x41] = 0x61;
    // A raw write counts as loading, not as the user's change, so it marks nothing.
    doc.writeRaw(0, table.constData(), 256);
    QVERIFY(!doc.isByteChanged(0x41));

    // Typed back to its own index: marked all the same, because the user changed it.
    doc.setCaret(0x41);
    // The first digit turns 61 into 41 and sets the mark. The second finds its 1 already there and
    // changes nothing, but the mark stays.
    QVERIFY(doc.typeHexDigit(4));
    QVERIFY(doc.typeHexDigit(1));
    QCOMPARE(doc.byteAt(0x41), uint8_t(0x41));
    QVERIFY(doc.isByteChanged(0x41));

    // Typing the value an entry holds changes nothing.
    doc.setCaret(0x42);
    QVERIFY(doc.typeHexDigit(4));
    QVERIFY(doc.typeHexDigit(2));
    QVERIFY(!doc.isByteChanged(0x42));
    doc.setCaretInCharPane(true);
    doc.setCaret(0x43);
    // "C" is 43 in the plain translation, the value the entry already holds, so typing in the
    // character pane follows the same rule as the digits.
    QVERIFY(doc.typeCharacter(u'C'));
    QVERIFY(!doc.isByteChanged(0x43));

    // The last entry is overwritten, never appended to; nothing removes bytes.
    doc.setCaret(0xFF);
    // The caret stays on the last entry after "z", so "y" overwrites it in turn instead of adding
    // entry 256.
    QVERIFY(doc.typeCharacter(u'z'));
    QVERIFY(doc.typeCharacter(u'y'));
    QCOMPARE(doc.byteAt(0xFF), uint8_t('y'));
    QVERIFY(doc.isByteChanged(0xFF));
    QVERIFY(!doc.deleteKey());
    QVERIFY(doc.backspaceKey()); // overwrite only: steps back
    QCOMPARE(doc.caretPosition(), qint64(0xFE));
    QCOMPARE(doc.dataLength(), qint64(256));
    QVERIFY(!doc.isInsertMode());

    // MaxUndo 1 keeps only the newest step.
    doc.undo();
    QCOMPARE(doc.byteAt(0xFF), uint8_t('z'));
    QVERIFY(!doc.canUndo());
    QCOMPARE(doc.byteAt(0x41), uint8_t(0x41));
}

void TestHexDocumentEdit::noSizeChangeKeepsLength() {
    HexDocument doc;
    doc.setDataLength(4);
    doc.setNoSizeChange(true);
    doc.setAllowInsertMode(false);
    doc.setCaret(3);
    // The caret is on the last of four bytes. The first two digits fill it with 12, and the third
    // overwrites the low half, giving 13.
    QVERIFY(doc.typeHexDigit(1));
    QVERIFY(doc.typeHexDigit(2));
    QVERIFY(doc.typeHexDigit(3)); // at the end: overwrites again, never grows
    QVERIFY(!doc.deleteKey());
    doc.setCaretInCharPane(true);
    QVERIFY(doc.typeCharacter(u'x'));
    // More bytes than there is room for; whatever becomes of them, the length has to stay at four.
    doc.pasteBytes("abcdef");
    QCOMPARE(doc.dataLength(), qint64(4));
}

void TestHexDocumentEdit::deleteAndBackspaceKeys() {
    HexDocument doc;
    load(doc, "abcdef");
    doc.setCaret(2);
    QVERIFY(doc.deleteKey());
    QCOMPARE(doc.wholeData(), QByteArray("abdef"));
    // After the delete the caret is still at 2, so backspace removes the "b" at 1 and the caret
    // goes back with it.
    QVERIFY(doc.backspaceKey());
    QCOMPARE(doc.wholeData(), QByteArray("adef"));
    QCOMPARE(doc.caretPosition(), qint64(1));
    doc.setCaret(0);
    // At the very start there is no byte before the caret, and the key reports that it did
    // nothing.
    QVERIFY(!doc.backspaceKey());
    doc.setCaret(4);
    QVERIFY(!doc.deleteKey()); // the append cell holds no byte
    doc.setInsertMode(false);
    doc.setCaret(2);
    QVERIFY(doc.backspaceKey()); // overwrite mode only steps back
    QCOMPARE(doc.wholeData(), QByteArray("adef"));
    QCOMPARE(doc.caretPosition(), qint64(1));
}

void TestHexDocumentEdit::changeMarksShiftWithEdits() {
    HexDocument doc;
    load(doc, "0123456789");
    doc.setByteChanged(5, true);
    doc.setByteChanged(6, true);
    doc.setCaret(2);
    doc.pasteBytes("ab");
    // Two bytes went in at 2, so the marks of 5 and 6 move to 7 and 8 and stay with their bytes.
    QVERIFY(!doc.isByteChanged(5) && doc.isByteChanged(7) && doc.isByteChanged(8) && !doc.isByteChanged(9));
    doc.setSelectionStart(0);
    doc.setSelectionEnd(7);
    // Takes out bytes 0..7, and with them the mark of 7. The byte marked at 8 moves to 0 and keeps
    // its mark.
    doc.deleteSelection();
    QVERIFY(doc.isByteChanged(0) && !doc.isByteChanged(1));
    doc.setByteChanged(0, false);
    QVERIFY(!doc.isByteChanged(0));
}

// The marks show what was edited in place or typed, so bytes that merely arrive by an append stay
// unmarked.
void TestHexDocumentEdit::appendedBytesNotMarked() {
    HexDocument doc;
    load(doc, "abc");
    for (qint64 i = 0; i < 3; ++i)
        QVERIFY(!doc.isByteChanged(i));
}

void TestHexDocumentEdit::rawAccess() {
    HexDocument doc;
    doc.setMaxUndo(1);
    doc.setDataLength(256);
    // Setting the length it already has must change nothing.
    doc.setDataLength(256);
    QCOMPARE(doc.dataLength(), qint64(256));
    QByteArray table(256, 0);
    for (int i = 0; i < 256; ++i)
        table[i] = char(255 - i);
    // Raw writes go past the undo history and the change marks, unlike the editing calls; the two
    // checks below hold them to that.
    doc.writeRaw(0, table.constData(), 256);
    QVERIFY(!doc.canUndo());
    QVERIFY(!doc.isByteChanged(0));
    QByteArray back(256, 0);
    doc.readBytes(back.data(), 0, 256);
    QCOMPARE(back, table);
    doc.setByteChanged(0x41, true);
    QVERIFY(doc.isByteChanged(0x41) && !doc.isByteChanged(0x42));
    // Cuts the data right before the marked byte. The mark has to go with it, and asking about a
    // position past the end answers false.
    doc.setDataLength(0x41);
    QVERIFY(!doc.isByteChanged(0x41));
}

// Views repaint from these signals, so one edit has to send one dataChanged, and a layoutChanged
// just when the layout really differs. The spies are set up before the first edit to see all of
// it.
void TestHexDocumentEdit::signalsOncePerEdit() {
    HexDocument doc;
    QSignalSpy data(&doc, &HexDocument::dataChanged);
    QSignalSpy layout(&doc, &HexDocument::layoutChanged);
    load(doc, QByteArray(1000, 'x'));
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).value<HexChange>(), (HexChange{0, 0, 1000}));
    QCOMPARE(layout.count(), 1); // rows and width grew
    doc.setSelectionStart(500);
    doc.setSelectionEnd(501);
    doc.replaceSelection("yy");
    QCOMPARE(data.count(), 2);
    // The three numbers are the position, the bytes removed and the bytes inserted: two bytes at
    // 500 gave way to two others.
    QCOMPARE(data.at(1).at(0).value<HexChange>(), (HexChange{500, 2, 2}));
    QCOMPARE(layout.count(), 1); // same length, same layout
}

void TestHexDocumentEdit::changedFlagRule() {
    HexDocument doc;
    QVERIFY(!doc.isChanged());
    load(doc, "a");
    QVERIFY(doc.isChanged());
    doc.selectAll();
    doc.deleteSelection();
    QVERIFY(!doc.isChanged()); // emptied and no file of the document name
    // Undo returns to the flag as it was before the deletion, which the load had set.
    doc.undo();
    QVERIFY(doc.isChanged());
    doc.setChanged(false);
    QVERIFY(!doc.isChanged());
    // Clearing the flag, as after saving, leaves the history alone.
    QVERIFY(doc.canUndo());
}

void TestHexDocumentEdit::firstEditTellsModifiedOnce_data() {
    QTest::addColumn<QByteArray>("data"); // loaded, then marked saved
    QTest::addColumn<Edit>("edit");
    // Wraps an edit so that it first selects the bytes first..last. It captures by value because
    // the result is stored in the data table and runs long after this call has returned.
    const auto selected = [](qint64 first, qint64 last, Edit then) {
        return Edit([=](HexDocument& doc) {
            doc.setCaretAndSelection(last, first);
            then(doc);
        });
    };
    QTest::newRow("append to nothing") << QByteArray() << Edit([](HexDocument& doc) { load(doc, "xy"); });
    QTest::newRow("append") << QByteArray("abcd") << Edit([](HexDocument& doc) { load(doc, "xy"); });
    QTest::newRow("receive") << QByteArray("abcd") << Edit([](HexDocument& doc) {
        doc.appendReceived("xy", 2, HexArrivalTimes::Slice{{{0, 5000}}, 2});
    });
    QTest::newRow("paste") << QByteArray("abcd") << Edit([](HexDocument& doc) { doc.pasteBytes("xy"); });
    QTest::newRow("replace selection")
        << QByteArray("abcd") << selected(1, 2, [](HexDocument& doc) { doc.replaceSelection("x"); });
    QTest::newRow("delete selection")
        << QByteArray("abcd") << selected(1, 2, [](HexDocument& doc) { doc.deleteSelection(); });
    QTest::newRow("insert nibble") << QByteArray("abcd")
                                   << Edit([](HexDocument& doc) { doc.insertNibble(1, true); });
    QTest::newRow("delete nibble") << QByteArray("abcd")
                                   << Edit([](HexDocument& doc) { doc.deleteNibble(1, false); });
    QTest::newRow("convert") << QByteArray("abcd")
                             << Edit([](HexDocument& doc) { doc.convertRange(0, 3, tkAsIs, tkMac); });
    QTest::newRow("hex digit") << QByteArray("abcd") << Edit([](HexDocument& doc) { doc.typeHexDigit(7); });
    QTest::newRow("character") << QByteArray("abcd")
                               << Edit([](HexDocument& doc) { doc.typeCharacter(u'z'); });
    QTest::newRow("delete key") << QByteArray("abcd") << Edit([](HexDocument& doc) { doc.deleteKey(); });
    // The test puts the caret at 0, where backspace has nothing to remove, so this row moves it
    // first.
    QTest::newRow("backspace key") << QByteArray("abcd") << Edit([](HexDocument& doc) {
        doc.setCaret(2);
        doc.backspaceKey();
    });
    QTest::newRow("replace one") << QByteArray("abab") << Edit([](HexDocument& doc) {
        doc.replaceMatches(doc.prepareSearch("b", false, false), "xyz", 0, false);
    });
    // Both "b" are removed in one call. Several matches change the data here, yet the flag may be
    // announced just once.
    QTest::newRow("replace all") << QByteArray("abab") << Edit([](HexDocument& doc) {
        doc.replaceMatches(doc.prepareSearch("b", false, false), "", 0, true);
    });
}

void TestHexDocumentEdit::firstEditTellsModifiedOnce() {
    QFETCH(QByteArray, data);
    QFETCH(Edit, edit);
    HexDocument doc;
    load(doc, data);
    // Cleared before the spy exists, so neither the load nor this call is counted.
    doc.setChanged(false);
    doc.setCaret(0);
    QSignalSpy states(&doc, &HexDocument::stateChanged);
    edit(doc);
    QVERIFY(doc.isModified());
    QCOMPARE(modifiedSignals(states), 1);
    // A second edit leaves the flag as it is, and says nothing of it.
    load(doc, "z");
    QCOMPARE(modifiedSignals(states), 1);
    // Undoing every step puts back the clean flag, and says so.
    while (doc.canUndo())
        doc.undo();
    QVERIFY(!doc.isModified());
    QCOMPARE(modifiedSignals(states), 2);
}

// Runs with a core application and no GUI, so the tests need no display. The include below is
// required because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestHexDocumentEdit)
#include "tst_hexdocument_edit.moc"
