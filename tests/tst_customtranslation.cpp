// The custom translation editor: marks, tab switches, position panel, autocreate, load and
// save through the dialog, the idle handler swap, and the pair both views share.
#include "hexview/widget/hexeditor.h"
#include "scriptedui.h"
#include "testsupport.h"
#include "view/translationtablefile.h"
#include "view/ucustomtranslation.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using Table = TdlgEditCustomTranslation::Table;

// Each entry holds its own index, so 41h holds 41h. This is the expected table wherever nothing
// has been translated.
Table identity() {
    return CustomTranslationTables::identityTable();
}

// Stands in for the application's idle refresh and records the handler installed in its place.
struct IdleSlot {
    int refreshRuns = 0;
    // The handler captures `this`, so an IdleSlot must stay where it is for as long as the handler
    // can be called.
    IdleHandler installed = [this](bool& done) {
        ++refreshRuns;
        done = true;
    };
    // The returned function installs a handler and gives back the one it replaced. The editor uses
    // it twice: once to put its own handler in, and once on destruction to hand the old one back.
    IdleHandlerSwap swap() {
        return [this](IdleHandler handler) {
            IdleHandler previous = std::move(installed);
            installed = std::move(handler);
            return previous;
        };
    }
    void runIdle() {
        bool done = false;
        // A swap may install an empty handler, and calling an empty std::function throws.
        if (installed) installed(done);
    }
};

// Entries come out in ascending order, so the expected lists have to be sorted as well.
QList<int> markedEntries(const TdlgEditCustomTranslation& dialog) {
    QList<int> marked;
    for (int i = 0; i < 256; ++i)
        if (dialog.HexEditor1->document().isByteChanged(i)) marked << i;
    return marked;
}

// Reads what the editor shows, which can differ from dialog.Tables until the shown table is
// stored.
Table editorBytes(const TdlgEditCustomTranslation& dialog) {
    Table table{};
    dialog.HexEditor1->document().readBytes(table.data(), 0, 256);
    return table;
}

// Runs `answer` on the next modal editor once it is shown.
void whenEditorShown(std::function<void(TdlgEditCustomTranslation&)> answer) {
    // The modal editor blocks its caller, so this must be called before the editor is opened. The
    // timer then fires inside the editor's own event loop, every 5 ms, until the dialog is active
    // and visible.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<TdlgEditCustomTranslation*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopped before answering, because the answer may run the event loop itself and would
        // otherwise be started a second time. Deletion is deferred since the timer's own slot,
        // which holds `answer`, is still running.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start(5);
}

} // namespace

// Tests the editor in two ways. Most build the dialog directly and drive it without a modal loop;
// the others open it through ShowCustomTranslationEditor or the view command, where
// whenEditorShown supplies the answer. dialog.Tables holds the pair, index 0 for From and 1 for
// To, while the hex editor works on a copy of the table being shown. ShowTable fills that copy,
// and tab switches and commands store it back. A ScriptedUi takes queued file choices and collects
// the error messages.
class TestCustomTranslation : public QObject {
    Q_OBJECT
private slots:
    void opensOnIdentityWithoutMarks();
    void idleHandlerSwappedWhileOpen();
    void tabSwitchKeepsCaretAndPane();
    void typedMarksLastUntilShownAgain();
    void undoStaysWithItsTable();
    void autocreate_data();
    void autocreate();
    void loadFillsBothTablesAndShowsCurrent();
    void loadErrorLeavesTables();
    void saveAndLoadThroughDialog();
    void saveErrorKeepsTables();
    void runnerWritesBackOnlyOnOk_data();
    void runnerWritesBackOnlyOnOk();
    void bothViewsShareThePair();
    void ownerDestroyedUnderTheEditor();
    void keyboardAndAccessibleNames();

private:
    // Shared by all tests of the class, so each test picks its own file names. The folder is
    // removed with the test object.
    QTemporaryDir m_dir;
};

void TestCustomTranslation::opensOnIdentityWithoutMarks() {
    IdleSlot idle;
    CustomTranslationTables tables;
    // A QCOMPARE that fails inside a lambda leaves only the lambda, so this flag shows that the
    // callback reached its end.
    bool checked = false;
    whenEditorShown([&](TdlgEditCustomTranslation& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Custom Character Translation"));
        QCOMPARE(dialog.currentTab(), 0);
        QCOMPARE(dialog.TabSet1->tabText(0), QStringLiteral("From Windows Codepage"));
        QCOMPARE(dialog.TabSet1->tabText(1), QStringLiteral("To Windows Codepage"));
        QCOMPARE(dialog.HexEditor1->document().dataLength(), 256);
        QVERIFY(editorBytes(dialog) == identity());
        QVERIFY(markedEntries(dialog).isEmpty());
        // The panel is filled by the idle handler and not at once, so the check has to retry. The
        // text is the caret position and the byte there, both in hex.
        QTRY_COMPARE(dialog.pnPos->text(), QStringLiteral("00:00"));
        dialog.TabSet1->setCurrentIndex(1);
        QVERIFY(editorBytes(dialog) == identity());
        QVERIFY(markedEntries(dialog).isEmpty());
        checked = true;
        dialog.reject();
    });
    // The editor's position panel runs when the event loop becomes idle.
    QMetaObject::Connection idleHook =
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [&] { idle.runIdle(); });
    QVERIFY(!ShowCustomTranslationEditor(tables, nullptr, idle.swap()));
    // The hook refers to the local `idle`, but its receiver is the test object, which outlives
    // this function. Left connected, it would run on a destroyed slot.
    disconnect(idleHook);
    QVERIFY(checked);
}

void TestCustomTranslation::idleHandlerSwappedWhileOpen() {
    IdleSlot idle;
    {
        TdlgEditCustomTranslation dialog(nullptr, idle.swap());
        dialog.ShowTable(0);
        dialog.HexEditor1->document().setCaret(0x41);
        dialog.Tables[0][0x41] = 0x61;
        // Loads the changed entry into the editor. The caret stays at 41h, which now holds 61h, so
        // the panel reads 41:61.
        dialog.ShowTable(0);
        idle.runIdle();
        QCOMPARE(idle.refreshRuns, 0); // the refresh is not called while the editor exists
        QCOMPARE(dialog.pnPos->text(), QStringLiteral("41:61"));
        dialog.HexEditor1->document().setCaret(0xFF);
        idle.runIdle();
        QCOMPARE(dialog.pnPos->text(), QStringLiteral("FF:FF"));
    }
    // The dialog's destructor has run at the end of the block above, and that is what gives the
    // handler back.
    idle.runIdle();
    QCOMPARE(idle.refreshRuns, 1); // exactly the replaced handler is back
}

void TestCustomTranslation::tabSwitchKeepsCaretAndPane() {
    TdlgEditCustomTranslation dialog(nullptr, {});
    // Makes the two tables differ at 41h, so the byte read there tells which table is shown.
    dialog.Tables[1][0x41] = 0x99;
    dialog.ShowTable(0);
    HexDocument& doc = dialog.HexEditor1->document();
    doc.setCaret(0x41);
    doc.setCaretInCharPane(true);
    dialog.TabSet1->setCurrentIndex(1);
    QCOMPARE(dialog.currentTab(), 1);
    // One document serves both tabs and is refilled on a switch, so the reference stays valid
    // while the bytes change.
    QCOMPARE(doc.byteAt(0x41), uint8_t(0x99));
    QCOMPARE(doc.caretPosition(), 0x41);
    QVERIFY(doc.caret().inCharPane());
    dialog.TabSet1->setCurrentIndex(0);
    QCOMPARE(doc.byteAt(0x41), uint8_t(0x41));
    QCOMPARE(doc.caretPosition(), 0x41);
    QVERIFY(doc.caret().inCharPane());
    QVERIFY(dialog.Tables[1][0x41] == 0x99);
}

void TestCustomTranslation::typedMarksLastUntilShownAgain() {
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.Tables[0][0x50] = 0x07;
    dialog.ShowTable(0);
    dialog.show();
    HexDocument& doc = dialog.HexEditor1->document();
    // Showing a table marks the entries that differ from their index; 50h holds 07h, so it is
    // marked before anything is typed.
    QCOMPARE(markedEntries(dialog), QList<int>{0x50});

    // 61h over entry 41h in the hex pane: marked, and still after a round trip of tabs.
    doc.setCaret(0x41);
    QTest::keyClicks(dialog.HexEditor1, QStringLiteral("61"));
    QCOMPARE(doc.byteAt(0x41), uint8_t(0x61));
    QCOMPARE(markedEntries(dialog), (QList<int>{0x41, 0x50}));
    dialog.TabSet1->setCurrentIndex(1);
    // Marks belong to the shown table, and the To table is still the identity.
    QVERIFY(markedEntries(dialog).isEmpty());
    dialog.TabSet1->setCurrentIndex(0);
    QCOMPARE(markedEntries(dialog), (QList<int>{0x41, 0x50}));
    // Leaving the tab stored the typed byte, which is why it could be shown again on return.
    QCOMPARE(dialog.Tables[0][0x41], uint8_t(0x61));

    // Typing its own index into entry 50h keeps the mark until the table is shown again.
    doc.setCaret(0x50);
    QTest::keyClicks(dialog.HexEditor1, QStringLiteral("50"));
    QCOMPARE(doc.byteAt(0x50), uint8_t(0x50));
    QVERIFY(doc.isByteChanged(0x50));
    // Typing the value an entry holds changes nothing.
    doc.setCaret(0x60);
    QTest::keyClicks(dialog.HexEditor1, QStringLiteral("60"));
    QVERIFY(!doc.isByteChanged(0x60));
    dialog.TabSet1->setCurrentIndex(1);
    dialog.TabSet1->setCurrentIndex(0);
    // Marks are worked out afresh from the values: 50h equals its index again and loses its mark,
    // while 41h still holds 61h.
    QCOMPARE(markedEntries(dialog), QList<int>{0x41});

    // Characters typed in the character pane are Windows characters as they are.
    doc.setCaret(0x20);
    doc.setCaretInCharPane(true);
    QTest::keyClicks(dialog.HexEditor1, QStringLiteral("z"));
    // The byte is the character's own code, 7Ah; no table is applied to it.
    QCOMPARE(doc.byteAt(0x20), uint8_t('z'));
    // Typing overwrites and never inserts, because a table must keep exactly 256 entries.
    QCOMPARE(doc.dataLength(), 256);
}

void TestCustomTranslation::undoStaysWithItsTable() {
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.ShowTable(0);
    dialog.show();
    HexDocument& doc = dialog.HexEditor1->document();
    doc.setCaret(0x10);
    // Two hex digits fill one byte, so entry 10h becomes AAh.
    QTest::keyClicks(dialog.HexEditor1, QStringLiteral("AA"));
    dialog.TabSet1->setCurrentIndex(1);
    // Undo must not write the From table's old byte into the To table.
    QTest::keyClick(dialog.HexEditor1, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(editorBytes(dialog) == identity());
    dialog.TabSet1->setCurrentIndex(0);
    // The typed byte was stored on leaving the From tab, and the undo pressed on the other tab did
    // not reach it.
    QCOMPARE(doc.byteAt(0x10), uint8_t(0xAA));
}

void TestCustomTranslation::autocreate_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QList<int>>("changes"); // index, value pairs of the shown table
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("marked"); // after the command; -1 alone: every entry

    const QString multiple =
        QStringLiteral("Byte %1 is used multiple times, so icannot do an 1:1 translation");
    const QString unused =
        QStringLiteral("Byte %1 is not used in the table, so i cannot do an 1:1 translation");
    // An inverse exists only if each value from 0 to 255 occurs exactly once in the shown table.
    // The rows below break that in different ways; the first failing value, counted upwards,
    // decides the message.
    QTest::newRow("identity") << 0 << QList<int>{} << QString() << QList<int>{};
    // Still a 1:1 table, so there is no error. Entries 1 and 2 are marked merely because they
    // differ from their index.
    QTest::newRow("swap of two, To tab") << 1 << QList<int>{1, 2, 2, 1} << QString() << QList<int>{1, 2};
    // 41h now occurs in entries 41h and 42h, and 42h nowhere; 41h is the lower value, so "multiple
    // times" is reported. Entry 41h holds its own index, so its mark can come only from the
    // command, which marks the entries holding the repeated value.
    QTest::newRow("42h holds 41h") << 0 << QList<int>{0x42, 0x41} << multiple.arg(QStringLiteral("41"))
                                   << QList<int>{0x41, 0x42};
    // The reverse case: no entry holds 41h any more, while 42h occurs twice. The missing 41h is
    // lower and is the one reported.
    QTest::newRow("41h holds 42h") << 0 << QList<int>{0x41, 0x42} << unused.arg(QStringLiteral("41"))
                                   << QList<int>{0x41};
    // The value is printed in hex and padded to two places with a space, hence " 0".
    QTest::newRow("entry 0 holds 5") << 0 << QList<int>{0, 5} << unused.arg(QStringLiteral(" 0"))
                                     << QList<int>{0};
    // Starts at 1 because entry 0 holds 0 already. Value 0 then occurs 256 times, so every entry
    // gets marked, entry 0 included.
    QList<int> zeros;
    for (int i = 1; i < 256; ++i)
        zeros << i << 0;
    QTest::newRow("all zero") << 1 << zeros << multiple.arg(QStringLiteral(" 0")) << QList<int>{-1};
    // The lowest failing value is reported, whichever kind of failure it is.
    QTest::newRow("lowest value first")
        << 0 << QList<int>{0x01, 0x05} << unused.arg(QStringLiteral(" 1")) << QList<int>{0x01};
}

void TestCustomTranslation::autocreate() {
    QFETCH(int, tab);
    QFETCH(QList<int>, changes);
    QFETCH(QString, error);
    QFETCH(QList<int>, marked);
    ScriptedUi ui;
    TdlgEditCustomTranslation dialog(nullptr, {});
    // Makes both outcomes visible. In the identity row the inverse is the identity, so 33h must go
    // from 77h back to 33h; after an error the table must stay as it was.
    dialog.Tables[size_t(1 - tab)][0x33] = 0x77; // the other table before the command
    // Takes the list two at a time, an index and then its value; the bound skips an odd last
    // element.
    for (qsizetype i = 0; i + 1 < changes.size(); i += 2)
        dialog.Tables[size_t(tab)][size_t(changes[i])] = uint8_t(changes[i + 1]);
    dialog.TabSet1->setCurrentIndex(tab);
    // Needed for tab 0 as well: the tab is already current there, so setCurrentIndex changes
    // nothing and would not load the altered entries.
    dialog.ShowTable(tab);
    const Table shown = editorBytes(dialog);
    // Taken after the table is shown, so that only what the command itself does is compared.
    const Table otherBefore = dialog.Tables[size_t(1 - tab)];

    dialog.btnAuto->trigger();

    if (marked == QList<int>{-1}) {
        marked.clear();
        for (int i = 0; i < 256; ++i)
            marked << i;
    }
    QCOMPARE(markedEntries(dialog), marked);
    // The command may add marks but must not alter the shown bytes.
    QVERIFY(editorBytes(dialog) == shown);
    QVERIFY(dialog.Tables[size_t(tab)] == shown); // stored first
    if (error.isEmpty()) {
        QVERIFY(ui.errors.isEmpty());
        Table inverse{};
        // If entry k holds v, entry v of the other table must hold k. With 41h holding 61h, the
        // inverse would hold 41h at 61h. The loop fills all 256 entries only because a table
        // without an error has no repeated value.
        for (int k = 0; k < 256; ++k)
            inverse[shown[size_t(k)]] = uint8_t(k);
        QVERIFY(dialog.Tables[size_t(1 - tab)] == inverse);
    } else {
        QCOMPARE(ui.errors, QStringList{error});
        QVERIFY(dialog.Tables[size_t(1 - tab)] == otherBefore);
    }
}

void TestCustomTranslation::loadFillsBothTablesAndShowsCurrent() {
    ScriptedUi ui;
    const QString path = m_dir.filePath(QStringLiteral("half.tbl"));
    // The four lines cover a decimal value, a value too large for a byte, text that is no number,
    // and a plain hex value.
    QVERIFY(writeFileBytes(path, "[From_Ansi]\r\n0x41=255\r\n0x42=0x100\r\n0x43=abc\r\n0x44=0x61\r\n"));
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.Tables[0][0x10] = 0x11; // not in the file: back to its index
    dialog.Tables[1][0x20] = 0x22; // no To section: the whole To table is the identity
    dialog.TabSet1->setCurrentIndex(1);
    dialog.ShowTable(1);
    HexDocument& doc = dialog.HexEditor1->document();
    const uint8_t typed = 0x5A;
    doc.writeRaw(0x30, &typed, 1); // an unstored edit is replaced, not kept

    ui.anyFileChoices << UserInterface::FileChoice{true, path, false};
    dialog.btnLoad->trigger();
    QVERIFY(ui.errors.isEmpty());
    Table from = identity();
    from[0x41] = 0xFF;
    // 100h keeps only its low byte, 00h. Entry 43h is not listed here because "abc" is no number,
    // so it stays at its index.
    from[0x42] = 0x00;
    from[0x44] = 0x61;
    QVERIFY(dialog.Tables[0] == from);
    QVERIFY(dialog.Tables[1] == identity());
    QVERIFY(editorBytes(dialog) == identity());
    QVERIFY(markedEntries(dialog).isEmpty());
    dialog.TabSet1->setCurrentIndex(0);
    QCOMPARE(markedEntries(dialog), (QList<int>{0x41, 0x42, 0x44}));

    // A name that does not exist gives two identity tables.
    ui.anyFileChoices << UserInterface::FileChoice{true, m_dir.filePath(QStringLiteral("none.tbl")), false};
    dialog.btnLoad->trigger();
    QVERIFY(dialog.Tables[0] == identity());
    QVERIFY(editorBytes(dialog) == identity());
}

void TestCustomTranslation::loadErrorLeavesTables() {
    ScriptedUi ui;
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.Tables[0][1] = 9;
    dialog.Tables[1][2] = 8;
    dialog.ShowTable(0);
    ui.anyFileChoices << UserInterface::FileChoice{true, m_dir.path(), false}; // a folder
    dialog.btnLoad->trigger();
    // The message carries the path as chosen, and nothing else may be reported.
    QCOMPARE(ui.errors, QStringList{QStringLiteral("%1 kann nicht gelesen werden").arg(m_dir.path())});
    QCOMPARE(dialog.Tables[0][1], uint8_t(9));
    QCOMPARE(dialog.Tables[1][2], uint8_t(8));
    // The editor still shows the old table too, not just Tables.
    QCOMPARE(dialog.HexEditor1->document().byteAt(1), uint8_t(9));
    // A cancelled file dialog does nothing.
    dialog.btnLoad->trigger();
    QCOMPARE(ui.errors.size(), 1);
    QCOMPARE(dialog.Tables[0][1], uint8_t(9));
}

void TestCustomTranslation::saveAndLoadThroughDialog() {
    ScriptedUi ui;
    const QString path = m_dir.filePath(QStringLiteral("saved.tbl"));
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.Tables[0][0x80] = 0x01;
    dialog.Tables[1][0x81] = 0x02;
    // Switched before the raw edit below, so that the edit belongs to the To table.
    dialog.TabSet1->setCurrentIndex(1);
    HexDocument& doc = dialog.HexEditor1->document();
    const uint8_t typed = 0x03;
    doc.writeRaw(0x82, &typed, 1); // the shown table is stored before saving

    ui.saveChoices << UserInterface::FileChoice{true, path, false};
    dialog.btnSave->trigger();
    QVERIFY(ui.errors.isEmpty());
    // Read with the file functions and not through the dialog, so the file's own content is
    // checked before a second dialog loads it.
    const CustomTranslationTables saved = translationtablefile::read(path);
    QVERIFY(saved.CustomFromAnsi == dialog.Tables[0]);
    QVERIFY(saved.CustomToAnsi == dialog.Tables[1]);
    // Comparing the pairs alone would also pass if the unstored edit were missing from both, so
    // the byte is checked by value.
    QCOMPARE(saved.CustomToAnsi[0x82], uint8_t(0x03));

    TdlgEditCustomTranslation other(nullptr, {});
    ui.anyFileChoices << UserInterface::FileChoice{true, path, false};
    other.btnLoad->trigger();
    // The second dialog starts from untouched tables, so equality means that both tables came from
    // the file.
    QVERIFY(other.Tables == dialog.Tables);
}

void TestCustomTranslation::saveErrorKeepsTables() {
    ScriptedUi ui;
    // The parent folders do not exist, and opening a file for writing does not create them, so the
    // save must fail.
    const QString path = m_dir.filePath(QStringLiteral("missing/folder/t.tbl"));
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.Tables[0][5] = 6;
    dialog.ShowTable(0);
    const auto before = dialog.Tables;
    ui.saveChoices << UserInterface::FileChoice{true, path, false};
    dialog.btnSave->trigger();
    QCOMPARE(ui.errors, QStringList{QStringLiteral("In %1 kann nicht geschrieben werden").arg(path)});
    QVERIFY(dialog.Tables == before);
}

void TestCustomTranslation::runnerWritesBackOnlyOnOk_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("OK button") << QStringLiteral("ok") << true;
    QTest::newRow("Enter") << QStringLiteral("enter") << true;
    QTest::newRow("Cancel button") << QStringLiteral("cancel") << false;
    QTest::newRow("Esc") << QStringLiteral("esc") << false;
    QTest::newRow("close button") << QStringLiteral("close") << false;
}

void TestCustomTranslation::runnerWritesBackOnlyOnOk() {
    QFETCH(QString, way);
    QFETCH(bool, confirmed);
    ScriptedUi ui;
    const QString path = m_dir.filePath(QStringLiteral("load.tbl"));
    CustomTranslationTables inFile;
    inFile.CustomFromAnsi[0x41] = 0x61;
    inFile.CustomToAnsi[0x61] = 0x41;
    // Rewritten for each row, so every way of closing starts from the same file.
    translationtablefile::write(path, inFile);

    CustomTranslationTables tables;
    // The file does not hold this entry. Loading replaces it inside the dialog, so finding it
    // afterwards shows that a cancelled dialog left the caller's pair alone.
    tables.CustomToAnsi[0x01] = 0x02; // before the dialog
    const CustomTranslationTables before = tables;
    ui.anyFileChoices << UserInterface::FileChoice{true, path, false};
    whenEditorShown([&](TdlgEditCustomTranslation& dialog) {
        dialog.btnLoad->trigger();
        dialog.HexEditor1->setFocus();
        dialog.HexEditor1->document().setCaret(0x42);
        // A single digit replaces only the high half of the byte: 42h becomes 72h.
        QTest::keyClicks(dialog.HexEditor1, QStringLiteral("7"));
        // Enter and Esc are sent to the hex editor and not to a button, so they must work while
        // the editor has the focus.
        if (way == u"ok")
            dialog.Button1->click();
        else if (way == u"enter")
            QTest::keyClick(dialog.HexEditor1, Qt::Key_Return);
        else if (way == u"cancel")
            dialog.Button2->click();
        else if (way == u"esc")
            QTest::keyClick(dialog.HexEditor1, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(ShowCustomTranslationEditor(tables, nullptr, {}), confirmed);
    if (confirmed) {
        CustomTranslationTables expected = inFile;
        expected.CustomFromAnsi[0x42] = 0x72; // typed into the shown table, stored on closing
        QVERIFY(tables == expected);
    } else {
        QVERIFY(tables == before);
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TdlgEditCustomTranslation*>(widget)); // destroyed by the runner
}

void TestCustomTranslation::bothViewsShareThePair() {
    THexEditorEx incoming, outgoing;
    const QByteArray data("\x41\x42", 2);
    incoming.document().appendBytes(data.constData(), data.size());
    outgoing.document().appendBytes(data.constData(), data.size());
    IdleSlot idle;
    ShellContext context;
    // `idle` is declared before the context and the commands, so it outlives the function that
    // refers to it.
    context.swapIdleHandler = idle.swap();
    CustomTranslationCommands commands(incoming, outgoing, context);
    incoming.document().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
    outgoing.document().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
    // The To table is still the identity, so byte 41h is displayed as A.
    QCOMPARE(incoming.document().display().displayedChar(0x41), QChar(u'A'));

    whenEditorShown([&](TdlgEditCustomTranslation& dialog) {
        dialog.TabSet1->setCurrentIndex(1);
        dialog.HexEditor1->document().setCaret(0x41);
        QTest::keyClicks(dialog.HexEditor1, QStringLiteral("7A"));
        QCOMPARE(idle.refreshRuns, 0);
        dialog.accept();
    });
    commands.acViewTranslationEditCustomExecute();
    QCOMPARE(commands.tables().CustomToAnsi[0x41], uint8_t(0x7A));
    // Both views follow the one edit without being set again: 41h now maps to 7Ah, which is z,
    // while 42h still maps to itself.
    QCOMPARE(incoming.document().display().displayedChar(0x41), QChar(u'z'));
    QCOMPARE(outgoing.document().display().displayedChar(0x41), QChar(u'z'));
    QCOMPARE(incoming.document().display().displayedChar(0x42), QChar(u'B'));
    // Typing and conversion go through the same pair's From table.
    QCOMPARE(&incoming.document().display().customTables(), &commands.tables());
    // Addresses are compared, not contents: each view must use the very pair the commands own,
    // since an equal copy would miss later edits.
    QCOMPARE(&outgoing.document().display().customTables(), &commands.tables());
    idle.runIdle();
    QCOMPARE(idle.refreshRuns, 1);
}

void TestCustomTranslation::ownerDestroyedUnderTheEditor() {
    // The window goes first (its idle handler with it), then its children: the editor must
    // not hand the old handler back to a window that is gone.
    THexEditorEx incoming, outgoing;
    // Held by pointer so that the callback can destroy it while the editor is still open.
    auto owner = std::make_unique<QWidget>();
    int swaps = 0;
    ShellContext context;
    context.dialogParent = owner.get();
    context.swapIdleHandler = [&swaps](IdleHandler) {
        ++swaps;
        return IdleHandler();
    };
    auto commands = std::make_unique<CustomTranslationCommands>(incoming, outgoing, context);
    // Becomes null by itself when the dialog is destroyed, so it can be checked afterwards without
    // touching a dead object.
    QPointer<TdlgEditCustomTranslation> seen;
    whenEditorShown([&](TdlgEditCustomTranslation& dialog) {
        seen = &dialog;
        QCOMPARE(dialog.parentWidget(), owner.get());
        // Both go while acViewTranslationEditCustomExecute is still waiting for the editor.
        // Destroying the owner also destroys the dialog, its child, so after the wait the runner
        // must use neither the dialog nor the commands object.
        commands.reset();
        owner.reset();
    });
    CustomTranslationCommands* running = commands.get();
    running->acViewTranslationEditCustomExecute();
    QVERIFY(seen.isNull());
    QCOMPARE(swaps, 1); // installed, never handed back
}

void TestCustomTranslation::keyboardAndAccessibleNames() {
    ScriptedUi ui;
    TdlgEditCustomTranslation dialog(nullptr, {});
    dialog.ShowTable(0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.HexEditor1->setFocus();
    // Window activation may arrive later through the event loop, so the focus is awaited before
    // keys are sent.
    QTRY_VERIFY(dialog.HexEditor1->hasFocus());

    // Ctrl+Tab switches tables from inside the editor, which keeps Tab for its panes.
    QTest::keyClick(dialog.HexEditor1, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(dialog.currentTab(), 1);
    // The toolbar commands have keys: Ctrl+R autocreates (identity: no error).
    dialog.HexEditor1->document().setCaret(0);
    const uint8_t twice = 0x01;
    // Entry 0 now holds 1, so value 0 is missing from the table. The one error expected below
    // therefore proves that Ctrl+R reached the autocreate command.
    dialog.HexEditor1->document().writeRaw(0, &twice, 1);
    QTest::keyClick(dialog.HexEditor1, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(ui.errors.size(), 1);

    QList<QWidget*> named{dialog.HexEditor1, dialog.pnPos, dialog.TabSet1, dialog.ToolBar1};
    for (QAction* action : {dialog.btnLoad, dialog.btnSave, dialog.btnAuto}) {
        // The toolbar makes the buttons itself, so they have to be looked up through their
        // actions. Each must accept focus by Tab to be usable without a mouse.
        QWidget* button = dialog.ToolBar1->widgetForAction(action);
        QVERIFY(button);
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        named << button;
    }
    // std::as_const keeps the range-for from detaching the Qt list.
    for (QWidget* widget : std::as_const(named))
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
    QCOMPARE(dialog.ToolBar1->widgetForAction(dialog.btnAuto)->accessibleName(),
             QStringLiteral("Autocreate other table"));
    // Being the default button is what lets Enter confirm the dialog.
    QVERIFY(dialog.Button1->isDefault());
    QCOMPARE(dialog.size(),
             QSize(TdlgEditCustomTranslation::ClientWidth, TdlgEditCustomTranslation::ClientHeight));
    QCOMPARE(dialog.HexEditor1->height(), 203);
}

QTEST_MAIN(TestCustomTranslation)
#include "tst_customtranslation.moc"
