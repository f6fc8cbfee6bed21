// Keyboard shortcut routing: the outgoing view's context menu takes its four keys while it
// has the focus; every other command key reaches the command table and the incoming view.

#include "tst_mainwindow_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {

// Counts the non-modifier key presses that reach a widget (installed last, so it sees
// them first).
class KeyPressCounter : public QObject {
public:
    int presses = 0;
    // Returning false at the end lets every event carry on to the view, so counting never changes
    // what the test observes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // keyClick with a modifier also sends a press of the modifier key itself. Without this
            // test, Ctrl+Z could count Control as a key that reached the view.
            if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
                ++presses;
        }
        return false;
    }
};

} // namespace

// Qt Test runs each private slot as a test and calls a slot named with the suffix _data first to
// fill its rows. Each test builds its own fixture, so views and commands start fresh; the
// clipboard is shared by the whole process.
class TestMainWindowRouting : public QObject {
    Q_OBJECT
private slots:
    void selectAllInOutgoing_data();
    void selectAllInOutgoing();
    void clipboardKeysInOutgoing();
    void otherKeysActOnIncoming_data();
    void otherKeysActOnIncoming();
    void incomingFocusUsesCommands();
    void disabledCommandConsumesKey_data();
    void disabledCommandConsumesKey();
    void plainKeysStillReachViews();
};

void TestMainWindowRouting::selectAllInOutgoing_data() {
    QTest::addColumn<int>("incomingBytes");
    QTest::addColumn<int>("expectedSelection");
    // Both rows press Ctrl+A in the outgoing view, which holds 6 bytes. Whether anything gets
    // selected depends on the incoming view: with 0 bytes there nothing is, with 4 all 6 outgoing
    // bytes are.
    QTest::newRow("incoming empty: nothing") << 0 << 0;
    QTest::newRow("incoming holds data: selects outgoing") << 4 << 6;
}

void TestMainWindowRouting::selectAllInOutgoing() {
    QFETCH(int, incomingBytes);
    QFETCH(int, expectedSelection);
    MainWindowFixture f;
    TfmMain& w = f.create();
    if (incomingBytes > 0) {
        f.append(f.incoming(), incomingBytes);
        // Appended bytes arrive selected, so both selections are cleared first; any selection
        // found afterwards must come from the key.
        f.incoming().clearSelection();
    }
    f.append(f.outgoing(), 6);
    f.outgoing().clearSelection();
    // Only a widget in the active window can have the keyboard focus, so the window is shown and
    // active before setFocus, and the focus is then waited for.
    QVERIFY(f.showActive());
    f.idle();
    part<THexEditorEx>(w, "outhex")->setFocus();
    QTRY_VERIFY(part<THexEditorEx>(w, "outhex")->hasFocus());

    QTest::keyClick(part<THexEditorEx>(w, "outhex"), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.outgoing().caret().selectionLength(), expectedSelection);
    // The key must not select in the incoming view as well.
    QCOMPARE(f.incoming().caret().selectionLength(), 0);
}

void TestMainWindowRouting::clipboardKeysInOutgoing() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 4, 'x'); // selected: Cut and Copy are enabled
    // The fill counts upwards from the given byte: 3 from 'a' is "abc", 4 from 'x' is "xyz{". The
    // different contents show which view a key acted on.
    f.append(f.outgoing(), 3, 'a');
    QVERIFY(f.showActive());
    f.idle();
    part<THexEditorEx>(w, "outhex")->setFocus();
    QTRY_VERIFY(part<THexEditorEx>(w, "outhex")->hasFocus());

    QTest::keyClick(part<THexEditorEx>(w, "outhex"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    // Both views have a selection here, so a Cut sent to the wrong one would remove the 4 incoming
    // bytes instead of the 3 outgoing ones.
    QTest::keyClick(part<THexEditorEx>(w, "outhex"), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(f.outgoing().dataLength(), 0);
    QCOMPARE(f.incoming().dataLength(), 4);
    f.idle();
    // The outgoing view is empty after the Cut, so getting exactly "abc" back shows that Paste
    // went there and that Cut left its bytes on the clipboard.
    QTest::keyClick(part<THexEditorEx>(w, "outhex"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.outgoing().wholeData(), QByteArray("abc"));
    QCOMPARE(f.incoming().wholeData(), QByteArray("xyz{"));
}

void TestMainWindowRouting::otherKeysActOnIncoming_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("incomingAfter");
    QTest::addColumn<bool>("undoFirst");
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // Incoming holds "12" then "34" as two steps; the caret is on the "34" burst.
    QTest::newRow("Ctrl+Z undoes") << int(Qt::Key_Z) << ctrl << QByteArray("\x12", 1) << false;
    // Redo needs an undone step, so this row first undoes the "34" append; the key then brings 12
    // back to 12 34.
    QTest::newRow("Ctrl+Shift+Z redoes") << int(Qt::Key_Z) << ctrlShift << QByteArray("\x12\x34", 2) << true;
    // The caret is before byte 1, so a zero nibble goes in between 12 and 34: the digits 1 2 0 3 4
    // are filled up with a 0 to 12 03 40.
    QTest::newRow("Ctrl+Shift+I inserts a nibble")
        << int(Qt::Key_I) << ctrlShift << QByteArray("\x12\x03\x40", 3) << false;
    // Deleting the nibble 3 at the caret leaves the digits 1 2 4, filled up to 12 40.
    QTest::newRow("Ctrl+Shift+D deletes a nibble")
        << int(Qt::Key_D) << ctrlShift << QByteArray("\x12\x40", 2) << false;
}

void TestMainWindowRouting::otherKeysActOnIncoming() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, incomingAfter);
    QFETCH(bool, undoFirst);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // Two separate appends make two undo steps; a single append of both bytes would be undone as a
    // whole.
    f.incoming().appendBytes("\x12", 1);
    f.incoming().appendBytes("\x34", 1);
    if (undoFirst) f.incoming().undo();
    // Set after the optional undo, when 1 is either the start of "34" or the end of the single
    // byte left.
    f.incoming().setCaret(1);
    f.append(f.outgoing(), 2, 'a');
    QVERIFY(f.showActive());
    f.idle();
    part<THexEditorEx>(w, "outhex")->setFocus();
    QTRY_VERIFY(part<THexEditorEx>(w, "outhex")->hasFocus());

    QTest::keyClick(part<THexEditorEx>(w, "outhex"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.incoming().wholeData(), incomingAfter);
    // The focused view must stay as it was, though it received the key.
    QCOMPARE(f.outgoing().wholeData(), QByteArray("ab"));
}

void TestMainWindowRouting::incomingFocusUsesCommands() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 5, 'a');
    f.incoming().clearSelection();
    f.append(f.outgoing(), 2);
    f.outgoing().clearSelection();
    QVERIFY(f.showActive());
    f.idle();
    part<THexEditorEx>(w, "HexEditorEx1")->setFocus();
    QTRY_VERIFY(part<THexEditorEx>(w, "HexEditorEx1")->hasFocus());

    QTest::keyClick(part<THexEditorEx>(w, "HexEditorEx1"), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.incoming().caret().selectionLength(), 5);
    QCOMPARE(f.outgoing().caret().selectionLength(), 0);
    f.idle();
    QTest::keyClick(part<THexEditorEx>(w, "HexEditorEx1"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abcde"));
    // The 5 bytes came in one append, so a single undo empties the incoming view, while the
    // outgoing view keeps its 2.
    QTest::keyClick(part<THexEditorEx>(w, "HexEditorEx1"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.incoming().dataLength(), 0);
    QCOMPARE(f.outgoing().dataLength(), 2);
}

void TestMainWindowRouting::disabledCommandConsumesKey_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Shift+O in incoming") << "HexEditorEx1" << int(Qt::Key_O) << ctrlShift;
    QTest::newRow("Ctrl+Shift+O in outgoing") << "outhex" << int(Qt::Key_O) << ctrlShift;
    // The incoming view stays empty in all these rows, so it has nothing to undo, select or cut,
    // even though the outgoing view holds 3 bytes.
    QTest::newRow("Ctrl+Z without undo in outgoing") << "outhex" << int(Qt::Key_Z) << ctrl;
    QTest::newRow("Ctrl+A with empty incoming in outgoing") << "outhex" << int(Qt::Key_A) << ctrl;
    QTest::newRow("Ctrl+X without selection in incoming") << "HexEditorEx1" << int(Qt::Key_X) << ctrl;
}

void TestMainWindowRouting::disabledCommandConsumesKey() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.outgoing(), 3);
    f.outgoing().clearSelection();
    const QByteArray outgoingBefore = f.outgoing().wholeData();
    QVERIFY(f.showActive());
    f.idle();
    // Looks the view up by object name, so the focus column must match those names exactly;
    // findChild returns null for an unknown one.
    auto* view = w.findChild<THexEditorEx*>(focus);
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    // Declared after the fixture, so it is destroyed before it; Qt drops a destroyed filter from
    // the view by itself.
    KeyPressCounter counter;
    view->installEventFilter(&counter);

    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(counter.presses, 0); // taken as a shortcut, not typed into the view
    QCOMPARE(f.outgoing().wholeData(), outgoingBefore);
    QCOMPARE(f.outgoing().caret().selectionLength(), 0);
    QCOMPARE(f.incoming().dataLength(), 0);
    QVERIFY(!w.command("acViewOptions")->isEnabled());
}

void TestMainWindowRouting::plainKeysStillReachViews() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    f.idle();
    part<THexEditorEx>(w, "outhex")->setFocus();
    QTRY_VERIFY(part<THexEditorEx>(w, "outhex")->hasFocus());
    // Without modifiers the two hex digits are typed into the focused view and together make the
    // one byte 4A.
    QTest::keyClicks(part<THexEditorEx>(w, "outhex"), QStringLiteral("4a"));
    QCOMPARE(f.outgoing().wholeData(), QByteArray("\x4a", 1));
    QCOMPARE(f.incoming().dataLength(), 0);
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestMainWindowRouting)
#include "tst_mainwindow_routing.moc"
