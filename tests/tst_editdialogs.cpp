// Find, Find Next, Replace, Goto and Convert through their dialogs on a hex view, and the
// commands of the main window that run them.

#include "dialogdriver.h"
#include "document/editcommands.h"
#include "document/searchcommands.h"
#include "document/uconvert.h"
#include "document/ufind.h"
#include "document/ureplace.h"
#include "hexview/widget/hexeditor.h"
#include "scriptedui.h"
#include "testsupport.h"
#include "tst_mainwindow_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Records the value each one-line query proposes.
class GotoUi : public ScriptedUi {
public:
    QStringList proposed;
    // The proposal is copied before the base call because `value` is passed by reference and comes
    // back holding the scripted answer; afterwards the proposed text would be gone.
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override {
        proposed << value;
        prompts << prompt;
        return ScriptedUi::inputQuery(caption, prompt, value);
    }
    QStringList prompts;
};

// A hex view with both command objects on it, but no main window. The order of the members
// matters. `view` is a child of `owner`, so it must be declared after it and be destroyed first,
// or `owner` would delete a member. The command objects need the view's document when they are
// built, and the two references at the end bind into the command objects. The context holds the
// address of the rig, so a rig must stay where it was built.
struct Rig {
    GotoUi ui;
    QWidget owner;
    THexEditorEx view{&owner};
    // Counts the calls of the progress reset from both command objects. The Replace tests expect
    // exactly one per command, also when the command is refused or finds nothing.
    int resets = 0;
    SearchCommands commands{view.document(), context()};
    EditCommands edit{view, context()};
    TFindRec& findRec = commands.FindRec;
    QString& gotoText = edit.GotoText;

    // Runs twice while the rig is still being built, once for each command object. That works
    // because it takes only the address of `owner` and captures `this`; it reads no member that is
    // initialised later.
    ShellContext context() {
        ShellContext c;
        c.dialogParent = &owner;
        c.resetProgress = [this] { ++resets; };
        return c;
    }

    HexDocument& doc() { return view.document(); }
    // The append leaves an undo step of its own, "Append Buffer", so a freshly loaded document can
    // already undo. Tests that look at the undo list have to allow for that step.
    void load(const QByteArray& data) {
        doc().appendBytes(data.constData(), data.size());
        doc().setCaret(0); // an append selects the new bytes
    }
    // Returns the text of an error the command raised, or an empty string if it raised none. A
    // refusal shown in an error box is not raised: it lands in `ui.errorBoxes` and this result
    // stays empty, so a test has to look at the right one of the two.
    QString run(void (SearchCommands::*command)()) {
        return refusal([&] { (commands.*command)(); });
    }
    QString run(void (EditCommands::*command)()) {
        return refusal([&] { (edit.*command)(); });
    }
};

// Negative gives the grayed state, in which the program decides from the entry whether it is text
// or hex; 0 forces hex and 1 forces text.
Qt::CheckState boxState(int state) {
    return state < 0 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked;
}

// Builds the answer now, but it runs later, when the command opens the dialog. Hence the capture
// by value: the arguments are often temporaries that are gone by then.
DialogDriver<TdlgFind>::Answer answerFind(const QString& text, int isText = -1, bool ignoreCase = false) {
    return [=](TdlgFind& d) {
        // The text has to come before the click. `Button1` is disabled while the edit is empty,
        // and clicking a disabled button does nothing, which would leave the dialog open.
        d.edFind->setText(text);
        d.cbText->setCheckState(boxState(isText));
        d.cbNoCase->setChecked(ignoreCase);
        d.Button1->click();
    };
}

// `all` chooses between the button for every match and the one for a single match. With the
// defaults both entries stay grayed, so "41" is taken as the byte 41 and "n" as text.
DialogDriver<TdlgReplace>::Answer answerReplace(const QString& search, const QString& replacement, bool all,
                                                int searchIsText = -1, int replacementIsText = -1,
                                                bool ignoreCase = false) {
    // As in `answerFind`, the search text must be in place before the click, since both replace
    // buttons are disabled without it. The replacement may be empty; then the matches are removed.
    return [=](TdlgReplace& d) {
        d.edFind->setText(search);
        d.cbFindText->setCheckState(boxState(searchIsText));
        d.edReplace->setText(replacement);
        d.cbReplaceText->setCheckState(boxState(replacementIsText));
        d.cbNoCase->setChecked(ignoreCase);
        (all ? d.Button3 : d.Button1)->click();
    };
}

// The two kinds must differ: the dialog enables `Button1` only then, and otherwise the click would
// have no effect.
DialogDriver<TdlgConvert>::Answer answerConvert(THexTranslationKind from, THexTranslationKind to) {
    return [=](TdlgConvert& d) {
        // Picks the entry by the kind stored with it rather than by its place in the list, so the
        // answer does not depend on the order of the list.
        d.cbFrom->setCurrentIndex(d.cbFrom->findData(int(from)));
        d.cbTo->setCurrentIndex(d.cbTo->findData(int(to)));
        d.Button1->click();
    };
}

// The widgets Tab visits from `first`, in order, until it comes back.
QStringList tabChain(QWidget* first) {
    QStringList names;
    QWidget* w = first;
    // The body runs before the test because `w` starts out equal to `first`; a plain while loop
    // would end at once with an empty list.
    do {
        // The focus chain also holds labels and other widgets that Tab skips, so they are filtered
        // out by policy. Whether a widget is enabled is not looked at: the expected lists contain
        // `Button1` even where it is disabled.
        if (w->focusPolicy() & Qt::TabFocus) names << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first);
    return names;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in `_data` fills a
// table, and the slot of the same name without the ending then runs once for each row, fetching
// the columns by name. Column names and types must therefore agree in both.
class TestEditDialogs : public QObject {
    Q_OBJECT
private slots:
    void findDialogLayout();
    void findDialogByKeyboard();
    void find_data();
    void find();
    void findRefusesPartialUnits();
    void findHexWithoutBytesDoesNothing();
    void findRefusesCharactersWithoutWindowsByte();
    void findNextVisitsEveryMatchWithoutWrapping_data();
    void findNextVisitsEveryMatchWithoutWrapping();
    void findNextSeesLaterSettings();
    void replaceDialogLayout();
    void replace_data();
    void replace();
    void replaceFromTheCaret();
    void replaceOnlyTheMatchedBytesOfAnUnalignedMatch();
    void replaceRefusesPartialUnits_data();
    void replaceRefusesPartialUnits();
    void replaceAllIsUndoneStepByStep();
    void replaceAllShowsProgressOnlyWhenItChanges();
    void replaceRefusesCharactersWithoutWindowsByte();
    void longEntriesAreSearchedWhole_data();
    void longEntriesAreSearchedWhole();
    void longReplacementsAreUsedWhole_data();
    void longReplacementsAreUsedWhole();
    void gotoMoves_data();
    void gotoMoves();
    void gotoRefusals_data();
    void gotoRefusals();
    void gotoOnEmptyData();
    void convertDialogLayout();
    void convertSelectionOrData();
    void convertInUnicodeModeKeepsConvertedData();
    void mainWindowCommands();
};

// Checks the dialog without showing it: texts, size, first states, Tab order and names for screen
// readers. Other tests here lean on these points, for instance on the Tab order when they type.
void TestEditDialogs::findDialogLayout() {
    TdlgFind d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Find"));
    QCOMPARE(d.size(), QSize(310, 98));
    QCOMPARE(d.Label1->text(), QStringLiteral("Enter text or hex data to search for:"));
    QCOMPARE(d.cbText->text(), QStringLiteral("Find text"));
    QVERIFY(d.cbText->isTristate());
    // Grayed is the starting state, so a user who ignores the box leaves the choice between text
    // and hex to the program.
    QCOMPARE(d.cbText->checkState(), Qt::PartiallyChecked);
    QCOMPARE(d.cbNoCase->text(), QStringLiteral("Ignore case"));
    QCOMPARE(d.Button1->text(), QStringLiteral("Find"));
    QVERIFY(d.Button1->isDefault());
    QVERIFY(!d.Button1->isEnabled());
    // The button follows the edit in both directions: a character enables it and clearing the edit
    // disables it again.
    d.edFind->setText(QStringLiteral("x"));
    QVERIFY(d.Button1->isEnabled());
    d.edFind->clear();
    QVERIFY(!d.Button1->isEnabled());
    QCOMPARE(tabChain(d.edFind), QStringList({"edFind", "cbText", "cbNoCase", "Button1", "Button2"}));
    // Each control the user can reach needs a name that assistive tools can read out. The object
    // name goes into the failure message, since the loop alone would not tell which control lacks
    // one.
    for (QWidget* w : std::initializer_list<QWidget*>{d.edFind, d.cbText, d.cbNoCase, d.Button1, d.Button2}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
    }
}

void TestEditDialogs::findDialogByKeyboard() {
    // Typed, ticked with the space bar and confirmed with Enter, without a mouse.
    TFindRec rec;
    // The driver must exist before the dialog is opened, because the call that opens it returns
    // only after it is closed. Keys go to whatever has the focus at that moment, so this also
    // proves that the edit is focused first and that Tab leads to the two boxes in turn.
    DialogDriver<TdlgFind> driver([](TdlgFind& d) {
        QTest::keyClicks(d.focusWidget(), QStringLiteral("cafe"));
        QTest::keyClick(d.focusWidget(), Qt::Key_Tab);   // "Find text"
        QTest::keyClick(d.focusWidget(), Qt::Key_Space); // grayed -> ticked
        QTest::keyClick(d.focusWidget(), Qt::Key_Tab);   // "Ignore case"
        QTest::keyClick(d.focusWidget(), Qt::Key_Space);
        // The focus is on a check box here, so Enter works only because the dialog passes it on to
        // its default button.
        QTest::keyClick(d.focusWidget(), Qt::Key_Return);
    });
    QVERIFY(ExecuteFindDialog(rec));
    QCOMPARE(rec.FindText, QStringLiteral("cafe"));
    QVERIFY(rec.IsText);
    QVERIFY(rec.IgnoreCase);
    // With the box ticked, "cafe" gives its four characters as bytes. Left grayed, it would have
    // been read as the two bytes CA FE, as the rows of `find_data` show.
    QCOMPARE(rec.FindData, QByteArray("cafe"));

    // Escape cancels and leaves the record alone; the box now shows the decision taken.
    DialogDriver<TdlgFind> cancel([](TdlgFind& d) {
        // A failed comparison inside an answer leaves only the answer, not the test.
        QCOMPARE(d.cbText->checkState(), Qt::Checked);
        QCOMPARE(d.edFind->text(), QStringLiteral("cafe"));
        d.edFind->setText(QStringLiteral("other"));
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
    });
    QVERIFY(!ExecuteFindDialog(rec));
    // Without this count, a dialog that never opened would skip the checks inside the answer
    // unnoticed.
    QCOMPARE(cancel.seen, 1);
    QCOMPARE(rec.FindText, QStringLiteral("cafe"));
}

// One row per rule for reading an entry and matching it. `low` and `high` are the first and last
// selected byte, both included: "41 42" in "xAB" selects 1 to 2. The caret starts at 0 in each
// row.
void TestEditDialogs::find_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("isText"); // -1 grayed
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("setup");  // translation kind, or 10/11 Unicode LE/BE, or 20 two bytes per unit
    QTest::addColumn<qint64>("low"); // -1: no match
    QTest::addColumn<qint64>("high");
    QTest::newRow("grayed hex pairs")
        << QByteArray("xAB") << "41 42" << -1 << false << 0 << qint64(1) << qint64(2);
    // The same four letters as in the ticked row further down, but grayed: they are valid hex, so
    // two bytes are searched for.
    QTest::newRow("grayed hex word") << QByteArray("x\xCA\xFE") << "cafe" << -1 << false << 0 << qint64(1)
                                     << qint64(2);
    QTest::newRow("grayed text") << QByteArray("say hello") << "hello" << -1 << false << 0 << qint64(4)
                                 << qint64(8);
    // Blanks contain no hex digit, so the grayed box turns to text and the two blanks at 1 and 2
    // match instead of being dropped as separators.
    QTest::newRow("blanks are text") << QByteArray("a  b") << "  " << -1 << false << 0 << qint64(1)
                                     << qint64(2);
    // The literal is split because a hex escape takes in every hex digit that follows; written in
    // one piece, "cafe" would become part of the escape. Ticked means text, so the bytes CA FE at
    // 0 are passed over and the letters at 2 to 5 match.
    QTest::newRow("ticked hex digits") << QByteArray("\xCA\xFE"
                                                     "cafe")
                                       << "cafe" << 1 << false << 0 << qint64(2) << qint64(5);
    QTest::newRow("case differs") << QByteArray("ABC") << "abc" << 1 << false << 0 << qint64(-1)
                                  << qint64(-1);
    QTest::newRow("ignore case text")
        << QByteArray("xxaBc") << "abc" << 1 << true << 0 << qint64(2) << qint64(4);
    // Ignoring case also applies to hex entries: 41 is "A", and the "a" at 2 matches it.
    QTest::newRow("ignore case hex") << QByteArray("zza") << "41" << -1 << true << 0 << qint64(2)
                                     << qint64(2);
    // The entry is a small a umlaut and the data holds the capital one, C4, so folding case has to
    // go beyond the ASCII letters.
    QTest::newRow("ignore case umlaut")
        << QByteArray("x\xC4") << QString::fromUtf8("\xC3\xA4") << 1 << true << 0 << qint64(1) << qint64(1);
    // The text as the view shows it in its translation, not its Windows bytes.
    QTest::newRow("ebcdic") << QByteArray("A\xC1\xC2") << "AB" << 1 << false << int(tkBCD) << qint64(1)
                            << qint64(2);
    // In the DOS translation the capital umlaut is 8E, found at 1. The C4 at 0 is its Windows byte
    // and must not match.
    QTest::newRow("dos umlaut") << QByteArray("\xC4\x8E") << QString::fromUtf8("\xC3\x84") << 1 << false
                                << int(tkDos8) << qint64(1) << qint64(1);
    // The lengths in these rows are given explicitly because the data holds zero bytes, at which a
    // plain literal would end. Here "A" is searched as 41 00 and stands at 2.
    QTest::newRow("unicode le") << QByteArray("x\0A\0", 4) << "A" << 1 << false << 10 << qint64(2)
                                << qint64(3);
    // The first unit, 41 00, would be "A" in little-endian order, so only a search in the right
    // byte order passes it and finds 00 41 at 2.
    QTest::newRow("unicode be") << QByteArray("A\0\0A", 4) << "A" << 1 << false << 11 << qint64(2)
                                << qint64(3);
    // The match itself is at 1 to 2, across two units of two bytes. The selection covers whole
    // units and so grows to 0 to 3.
    QTest::newRow("unit widened") << QByteArray("\0AB\0", 4) << "41 42" << -1 << false << 20 << qint64(0)
                                  << qint64(3);
}

void TestEditDialogs::find() {
    QFETCH(QByteArray, data);
    QFETCH(QString, entry);
    QFETCH(int, isText);
    QFETCH(bool, ignoreCase);
    QFETCH(int, setup);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    Rig rig;
    rig.load(data);
    // `setup` packs three kinds of display into one number: below 10 it is a translation kind, 10
    // and 11 turn on Unicode and differ only in byte order, and 20 sets two bytes per unit.
    if (setup >= 10 && setup < 20) {
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(setup == 11); });
    } else if (setup == 20) {
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    } else {
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(setup)); });
    }
    // The search starts from the caret, so it is put back to the start after the display changes.
    rig.doc().setCaret(0);
    DialogDriver<TdlgFind> driver(answerFind(entry, isText, ignoreCase));
    QCOMPARE(rig.run(&SearchCommands::acEditFindExecute), QString());
    QCOMPARE(driver.seen, 1);
    // For Find a miss is a plain message and nothing is raised. Replace uses the same words as a
    // raised error, see `replace_data`.
    if (low < 0) {
        QCOMPARE(rig.ui.messages, QStringList{"No match found."});
        QVERIFY(!rig.doc().caret().hasSelection());
        return;
    }
    QVERIFY(rig.ui.messages.isEmpty());
    QCOMPARE(rig.doc().caret().selectionLow(), low);
    QCOMPARE(rig.doc().caret().selectionHigh(), high);
    // Left out for 20, because there the selection reaches beyond the match and its end is no
    // longer the match's last byte.
    if (setup != 20) QCOMPARE(rig.doc().caretPosition(), high); // anchored at the match's last byte
}

// The byte 41 does occur in the data, so an empty selection shows that the entry was refused, not
// that it was searched for in vain. One byte is no multiple of the two bytes per unit.
void TestEditDialogs::findRefusesPartialUnits() {
    Rig rig;
    rig.load(QByteArray("\0A\0A", 4));
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    rig.doc().setCaret(0);
    DialogDriver<TdlgFind> driver(answerFind("41"));
    rig.run(&SearchCommands::acEditFindExecute);
    QCOMPARE(rig.ui.errorBoxes,
             QStringList{"Size of data to search for must be a multiple of Bytes per unit"});
    QVERIFY(!rig.doc().caret().hasSelection());
}

// The unticked box forces hex, and "xyz" has no hex digit, so no bytes are left to search for. The
// data is "xyz" too: a search that fell back to text would match at once and show up in the
// selection.
void TestEditDialogs::findHexWithoutBytesDoesNothing() {
    Rig rig;
    rig.load("xyz");
    // Two answers for two openings, used in order. The second one checks that the entry and the
    // unticked box come back although nothing was searched, and then cancels.
    DialogDriver<TdlgFind> driver({answerFind("xyz", 0), [](TdlgFind& d) {
                                       QCOMPARE(d.edFind->text(), QStringLiteral("xyz"));
                                       QCOMPARE(d.cbText->checkState(), Qt::Unchecked);
                                       d.Button2->click();
                                   }});
    rig.run(&SearchCommands::acEditFindExecute);
    QCOMPARE(rig.ui.shownCount(), 0);
    QVERIFY(rig.findRec.FindData.isEmpty()); // Find Next stays disabled
    QVERIFY(!rig.doc().caret().hasSelection());
    rig.run(&SearchCommands::acEditFindExecute);
    QCOMPARE(driver.seen, 2);
}

void TestEditDialogs::findRefusesCharactersWithoutWindowsByte() {
    // A character the Windows code page lacks would otherwise be searched as "?".
    Rig rig;
    // The "?" in the data is the bait: if the character were turned into a question mark, the
    // search would select position 1.
    rig.load("a?b");
    // Stands for an earlier search that succeeded. It has to be cleared by the refusal, or Find
    // Next would go on to the "b" at 2.
    rig.findRec.FindData = "b";
    DialogDriver<TdlgFind> driver(answerFind(QString::fromUtf8("\xD0\x96"), 1));
    const QString refused = rig.run(&SearchCommands::acEditFindExecute);
    QVERIFY2(refused.contains(QString::fromUtf8("\xD0\x96")), qPrintable(refused));
    QVERIFY(rig.findRec.FindData.isEmpty()); // Find Next does not go on with the old search
    QCOMPARE(rig.findRec.FindText, QString::fromUtf8("\xD0\x96"));
    QVERIFY(!rig.doc().caret().hasSelection());
}

void TestEditDialogs::findNextVisitsEveryMatchWithoutWrapping_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<qint64>>("matches");
    // Matches at 1, 4 and 6. The caret stands on the one-byte match itself after each step, so
    // Find Next must look beyond that byte or it would find the same match again.
    QTest::newRow("one byte") << QByteArray("xAxxAxA") << "41" << QList<qint64>{1, 4, 6};
    // The second match starts inside the first. After the match at 0 to 1 the search has to go on
    // at 1; going on at 2, behind the whole match, would miss it.
    QTest::newRow("overlapping") << QByteArray("AAA") << "41 41" << QList<qint64>{0, 1};
    QTest::newRow("one byte at the end") << QByteArray("AA") << "41" << QList<qint64>{0, 1};
}

void TestEditDialogs::findNextVisitsEveryMatchWithoutWrapping() {
    QFETCH(QByteArray, data);
    QFETCH(QString, entry);
    QFETCH(QList<qint64>, matches);
    Rig rig;
    rig.load(data);
    rig.doc().setCaret(0);
    DialogDriver<TdlgFind> driver(answerFind(entry));
    rig.run(&SearchCommands::acEditFindExecute);
    // The first position comes from Find itself, so the loop below starts at 1 and runs Find Next
    // once for each remaining match.
    QList<qint64> found{rig.doc().caret().selectionLow()};
    for (int i = 1; i < matches.size(); ++i) {
        rig.run(&SearchCommands::acEditFindNextExecute);
        found << rig.doc().caret().selectionLow();
    }
    QCOMPARE(found, matches);
    QVERIFY(rig.ui.messages.isEmpty());
    // One step more than there are matches: the message appears and the last match stays selected.
    rig.run(&SearchCommands::acEditFindNextExecute);
    QCOMPARE(rig.ui.messages, QStringList{"No match found."});
    QCOMPARE(rig.doc().caret().selectionLow(), matches.last()); // no wrap to the first match
}

void TestEditDialogs::findNextSeesLaterSettings() {
    // The find data is prepared anew by every Find Next.
    Rig rig;
    // The same letter in two translations: 41 is "A" in Windows and C1 is "A" in EBCDIC. Find
    // selects 0; once the translation has changed, the unchanged entry must lead Find Next to 1.
    rig.load(QByteArray("A\xC1", 2));
    rig.doc().setCaret(0);
    DialogDriver<TdlgFind> driver(answerFind("A", 1));
    rig.run(&SearchCommands::acEditFindExecute);
    QCOMPARE(rig.doc().caret().selectionLow(), qint64(0));
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkBCD); });
    rig.run(&SearchCommands::acEditFindNextExecute);
    QCOMPARE(rig.doc().caret().selectionLow(), qint64(1));
}

void TestEditDialogs::replaceDialogLayout() {
    TdlgReplace d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Replace"));
    QCOMPARE(d.size(), QSize(310, 165));
    QCOMPARE(d.Label2->text(), QStringLiteral("Enter replacement text or hex data:"));
    QCOMPARE(d.cbFindText->checkState(), Qt::PartiallyChecked);
    QCOMPARE(d.cbReplaceText->text(), QStringLiteral("Is text"));
    QCOMPARE(d.cbReplaceText->checkState(), Qt::PartiallyChecked);
    QCOMPARE(d.Button1->text(), QStringLiteral("&Replace"));
    QCOMPARE(d.Button3->text(), QStringLiteral("Replace &All"));
    QVERIFY(d.Button1->isDefault());
    QVERIFY(!d.Button1->isEnabled() && !d.Button3->isEnabled());
    d.edReplace->setText(QStringLiteral("x")); // the replacement alone enables nothing
    QVERIFY(!d.Button1->isEnabled() && !d.Button3->isEnabled());
    d.edFind->setText(QStringLiteral("x"));
    QVERIFY(d.Button1->isEnabled() && d.Button3->isEnabled());
    QCOMPARE(tabChain(d.edFind), QStringList({"edFind", "cbFindText", "cbNoCase", "edReplace",
                                              "cbReplaceText", "Button1", "Button3", "Button2"}));
    // The flag is false until "Replace All" has been pressed; the caller uses it to tell the two
    // accepting buttons apart.
    QVERIFY(!d.replaceAll());
    // Reached with Tab and pressed with the space bar, "Replace All" closes with its flag.
    d.show();
    d.activateWindow();
    // Only an active window has a focus widget in the application's sense, so the keys below would
    // have no target before this wait is over.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.edFind->setFocus();
    // Six steps through the order checked above: `cbFindText`, `cbNoCase`, `edReplace`,
    // `cbReplaceText`, `Button1`, `Button3`.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.Button3);
    QTest::keyClick(d.Button3, Qt::Key_Space);
    QVERIFY(d.replaceAll());
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

// Each row carries a whole dialog answer, so single and full replacement and the box states can
// vary from row to row. `shown` holds either a message box text or, after "error:", a raised
// error; empty means that neither appears.
void TestEditDialogs::replace_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("setup"); // 0 plain, 10 Unicode little-endian
    QTest::addColumn<DialogDriver<TdlgReplace>::Answer>("answer");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("shown"); // the message, or the raised error after "error:"
    QTest::newRow("banana") << QByteArray("banana") << 0 << answerReplace("n", "m", true)
                            << QByteArray("bamama") << "2 replacements.";
    // The replacement contains the search text. The search must go on behind the inserted "nn",
    // otherwise it would match its own output again and not come to an end.
    QTest::newRow("replacement holds the search")
        << QByteArray("banana") << 0 << answerReplace("n", "nn", true) << QByteArray("bannanna")
        << "2 replacements.";
    // "41" is read as hex and matches the three "A" bytes. An empty replacement deletes them and
    // still counts each one.
    QTest::newRow("empty replacement")
        << QByteArray("AABA") << 0 << answerReplace("41", "", true) << QByteArray("B") << "3 replacements.";
    // A lone "a" is a hex digit, so the grayed box decides for hex, but one digit makes no byte.
    // Nothing is found although the data contains an "a"; a ticked box would find it.
    QTest::newRow("one digit gives no byte") << QByteArray("abc") << 0 << answerReplace("a", "x", true)
                                             << QByteArray("abc") << "error:No match found.";
    QTest::newRow("no match") << QByteArray("abc") << 0 << answerReplace("q", "x", true) << QByteArray("abc")
                              << "error:No match found.";
    // The two entries are decided separately: "." has no hex digit and is text, while "0D0A" is
    // hex and gives two bytes.
    QTest::newRow("hex replacement") << QByteArray("a.b") << 0 << answerReplace(".", "0D0A", true)
                                     << QByteArray("a\r\nb") << "1 replacements.";
    // Ignoring case affects only the matching. The inserted text keeps its own case and does not
    // follow that of the match.
    QTest::newRow("ignore case, replacement as typed")
        << QByteArray("xABxab") << 0 << answerReplace("ab", "Cd", true, 1, 1, true) << QByteArray("xCdxCd")
        << "2 replacements.";
    // Both entries are widened to two bytes per character, so 42 00 becomes 43 00 and the data
    // keeps its length.
    QTest::newRow("unicode") << QByteArray("A\0B\0", 4) << 10 << answerReplace("B", "C", true, 1, 1)
                             << QByteArray("A\0C\0", 4) << "1 replacements.";
    QTest::newRow("single replace shows no count")
        << QByteArray("abab") << 0 << answerReplace("ab", "X", false, 1) << QByteArray("Xab") << "";
}

void TestEditDialogs::replace() {
    QFETCH(QByteArray, data);
    QFETCH(int, setup);
    QFETCH(DialogDriver<TdlgReplace>::Answer, answer);
    QFETCH(QByteArray, result);
    QFETCH(QString, shown);
    Rig rig;
    rig.load(data);
    if (setup == 10) rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    rig.doc().setCaret(0);
    DialogDriver<TdlgReplace> driver(answer);
    const QString error = rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(driver.seen, 1);
    // Compared as hex so that zero bytes and control characters are readable when a row fails.
    QCOMPARE(rig.doc().wholeData().toHex(' '), result.toHex(' '));
    if (shown.startsWith(QLatin1String("error:"))) {
        // 6 is the length of "error:", so the rest is the bare error text. A raised error must not
        // be shown in a message box as well.
        QCOMPARE(error, shown.mid(6));
        QVERIFY(rig.ui.messages.isEmpty());
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(rig.ui.messages, shown.isEmpty() ? QStringList() : QStringList{shown});
    }
    QCOMPARE(rig.resets, 1);                 // the progress panel goes back to "-" however it ended
    QVERIFY(rig.findRec.FindText.isEmpty()); // Replace keeps its own record
}

void TestEditDialogs::replaceFromTheCaret() {
    Rig rig;
    rig.load("ab-ab-ab");
    // The caret is inside the first "ab", so the first match at or after it is the one at 3.
    rig.doc().setCaret(1);
    DialogDriver<TdlgReplace> first(answerReplace("ab", "X", false, 1));
    rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(rig.doc().wholeData(), QByteArray("ab-X-ab")); // the match before the caret stays
    QCOMPARE(rig.doc().caretPosition(), qint64(3));
    QVERIFY(!rig.doc().caret().hasSelection());

    // After Find Next selected a match, the caret is on its last byte: Replace takes the next.
    rig.doc().setCaret(0);
    DialogDriver<TdlgFind> finder(answerFind("ab", 1));
    rig.run(&SearchCommands::acEditFindExecute);
    QCOMPARE(rig.doc().caret().selectionLow(), qint64(0));
    // The record was filled by the first Replace; the Find in between has a record of its own and
    // does not disturb it.
    DialogDriver<TdlgReplace> second([](TdlgReplace& d) {
        QCOMPARE(d.edFind->text(), QStringLiteral("ab")); // the last replace settings reappear
        QCOMPARE(d.cbFindText->checkState(), Qt::Checked);
        QCOMPARE(d.edReplace->text(), QStringLiteral("X"));
        QCOMPARE(d.cbReplaceText->checkState(), Qt::Checked); // "X" was decided to be text
        d.Button1->click();
    });
    rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(second.seen, 1);
    // Find left the caret at 1, the last byte of the selected match. From there the next "ab" is
    // at 5, so that one is replaced and the selected match stays.
    QCOMPARE(rig.doc().wholeData(), QByteArray("ab-X-X"));
}

void TestEditDialogs::replaceOnlyTheMatchedBytesOfAnUnalignedMatch() {
    // Two bytes per unit and a match at an odd position: widening the replaced range to whole
    // units would overwrite the neighbour bytes 00 and 00, which the search never matched.
    Rig rig;
    // The matches are at 1 to 2 and 4 to 5, with units starting at 0, 2 and 4. The first match
    // straddles two units, whose outer bytes 11 and 22 have to survive.
    rig.load(QByteArray("\x11\x41\x42\x22\x41\x42", 6));
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    DialogDriver<TdlgReplace> driver(answerReplace("41 42", "58 59", true));
    rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(rig.doc().wholeData().toHex(' '), QByteArray("11 58 59 22 58 59"));
    QCOMPARE(rig.ui.messages, QStringList{"2 replacements."});
    // Each replacement is an undo step of its own, so two matches take two calls.
    rig.doc().undo();
    rig.doc().undo();
    QCOMPARE(rig.doc().wholeData().toHex(' '), QByteArray("11 41 42 22 41 42"));
}

// In the first row the search has one byte, in the second the replacement. The other entry is two
// bytes long each time, so only one of the two rules can cause the refusal.
void TestEditDialogs::replaceRefusesPartialUnits_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");
    QTest::newRow("search") << "41"
                            << "4243"
                            << "Size of data to search for must be a multiple of Bytes per unit";
    QTest::newRow("replacement") << "4142"
                                 << "43"
                                 << "Size of replacement data must be a multiple of Bytes per unit";
}

void TestEditDialogs::replaceRefusesPartialUnits() {
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    Rig rig;
    rig.load("ABAB");
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    DialogDriver<TdlgReplace> driver(answerReplace(search, replacement, true));
    QCOMPARE(rig.run(&SearchCommands::acEditReplaceExecute), QString());
    QCOMPARE(rig.ui.errorBoxes, QStringList{message});
    QCOMPARE(rig.doc().wholeData(), QByteArray("ABAB"));
    // Loading has already left an undo step, so `canUndo` alone proves nothing; what matters is
    // that no "Replace" step was added.
    QVERIFY(!rig.doc().canUndo() || rig.doc().undoDescription() != QLatin1String("Replace"));
    QCOMPARE(rig.resets, 1);
}

void TestEditDialogs::replaceAllIsUndoneStepByStep() {
    Rig rig;
    rig.load("banana");
    // The second answer ticks the text box for "a", because a grayed "a" would count as half a hex
    // byte and find nothing.
    DialogDriver<TdlgReplace> driver({answerReplace("n", "nn", true), answerReplace("a", "", true, 1)});
    rig.run(&SearchCommands::acEditReplaceExecute);
    rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(rig.doc().wholeData(), QByteArray("bnnnn"));
    // Each pair is the description of the step about to be undone and the data after undoing it.
    // Replacing runs from front to back, so the last "a" returns first. With an empty replacement
    // the steps are recorded as "Remove Data" rather than "Replace".
    const QList<std::pair<QString, QByteArray>> steps{{"Remove Data", "bnnnna"},
                                                      {"Remove Data", "bnnanna"},
                                                      {"Remove Data", "bannanna"},
                                                      {"Replace", "bannana"},
                                                      {"Replace", "banana"}};
    for (const auto& [description, before] : steps) {
        QCOMPARE(rig.doc().undoDescription(), description);
        rig.doc().undo();
        QCOMPARE(rig.doc().wholeData(), before);
    }
    // Below the five steps only the loading of the data is left, so the two commands added nothing
    // else.
    QCOMPARE(rig.doc().undoDescription(), QStringLiteral("Append Buffer"));
}

void TestEditDialogs::replaceAllShowsProgressOnlyWhenItChanges() {
    Rig rig;
    rig.load(QByteArray(5000, 'n'));
    QList<int> shown;
    rig.doc().onProgress = [&](THexProgressKind kind, const QString&, int percent, bool&) {
        QCOMPARE(kind, pkFind);
        // The panel may be reset only after the last figure; a reset in the middle would make the
        // display jump.
        QCOMPARE(rig.resets, 0);
        shown << percent;
    };
    // Each replacement adds a byte, so the data grows while the search runs through it. The
    // figures must still rise evenly and not go back.
    DialogDriver<TdlgReplace> driver(answerReplace("n", "mm", true, 1, 1));
    rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(rig.ui.messages, QStringList{"5000 replacements."});
    // The last match of 5000 stands at 9998 of 10001 bytes: every figure 0..100 once, in order.
    QList<int> expected;
    for (int p = 0; p <= 100; ++p)
        expected << p;
    QCOMPARE(shown, expected);
    QCOMPARE(rig.resets, 1);
}

void TestEditDialogs::replaceRefusesCharactersWithoutWindowsByte() {
    Rig rig;
    rig.load("abc");
    const QString cyrillic = QString::fromUtf8("\xD0\x96");
    DialogDriver<TdlgReplace> driver(answerReplace("b", cyrillic, true, 1, 1));
    // The message is about the replacement, not about a search.
    QCOMPARE(rig.run(&SearchCommands::acEditReplaceExecute),
             QStringLiteral("The character %1 cannot be used in the replacement: it has no Windows character code")
                 .arg(cyrillic));
    QCOMPARE(rig.doc().wholeData(), QByteArray("abc"));
    // The refused entry stays in the record, so the next opening can offer it for correction.
    QCOMPARE(rig.commands.ReplaceRec.ReplaceText, cyrillic);
}

namespace {

// Puts `entry` into the edit the way a user does: through the clipboard.
void pasteInto(QLineEdit* edit, const QString& entry) {
    // Pasting goes through the length limit of the edit, which cuts off what does not fit. The
    // tests therefore compare the length in the edit, or the final data, with what was put in.
    QGuiApplication::clipboard()->setText(entry);
    edit->clear();
    edit->paste();
}

} // namespace

void TestEditDialogs::longEntriesAreSearchedWhole_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("taken");
    // A `QLineEdit` takes 32767 characters unless told otherwise, so 40000 shows that the limit
    // was raised. The other two rows are on either side of the longest accepted entry, 1048576
    // characters.
    QTest::newRow("past the edit's usual limit") << 40000 << true;
    QTest::newRow("1 MiB") << int(LongestSearchEntry) << true;
    QTest::newRow("1 MiB and one") << int(LongestSearchEntry) + 1 << false;
}

void TestEditDialogs::longEntriesAreSearchedWhole() {
    QFETCH(int, length);
    QFETCH(bool, taken);
    // A pattern cut short would match at 0; the whole one only at 1.
    const QString entry = QString(length - 1, u'x') + u'y';
    Rig rig;
    // The data has one more "x" than the entry: with a length of 4 it would be "xxxxy" against
    // "xxxy", which fits only at 1, while a shortened "xxx" would fit at 0.
    rig.load(QByteArray(length, 'x') + 'y');
    qsizetype pasted = -1;
    bool stayedOpen = false;
    DialogDriver<TdlgFind> driver([&](TdlgFind& d) {
        pasteInto(d.edFind, entry);
        pasted = d.edFind->text().size();
        d.Button1->click();
        // A refused entry leaves the dialog open. The test then has to close it itself, or the
        // command that opened it would not return.
        stayedOpen = d.isVisible();
        if (stayedOpen) d.Button2->click();
    });
    const QString error = rig.run(&SearchCommands::acEditFindExecute);
    // Empty in the refused row too: the dialog reports an entry that is too long in an error box
    // and raises nothing.
    QCOMPARE(error, QString());
    QCOMPARE(pasted, qsizetype(length));
    QCOMPARE(stayedOpen, !taken);
    if (taken) {
        QVERIFY(rig.ui.errorBoxes.isEmpty());
        QCOMPARE(rig.doc().caret().selectionLow(), qint64(1));
        QCOMPARE(rig.doc().caret().selectionLength(), qint64(length));
        QCOMPARE(rig.findRec.FindText.size(), qsizetype(length));
    } else {
        QCOMPARE(rig.ui.errorBoxes,
                 QStringList{QStringLiteral("The search entry has %1 characters; at most 1048576 can be searched for.")
                                 .arg(length)});
        QVERIFY(!rig.doc().caret().hasSelection());
        // The dialog was cancelled after the refusal, so the entry does not reach the record.
        QVERIFY(rig.findRec.FindText.isEmpty());
    }
}

void TestEditDialogs::longReplacementsAreUsedWhole_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("taken");
    QTest::newRow("past the edit's usual limit") << 40000 << false << true;
    QTest::newRow("1 MiB, Replace All") << int(LongestSearchEntry) << true << true;
    QTest::newRow("1 MiB and one, Replace All") << int(LongestSearchEntry) + 1 << true << false;
}

void TestEditDialogs::longReplacementsAreUsedWhole() {
    QFETCH(int, length);
    QFETCH(bool, all);
    QFETCH(bool, taken);
    const QString replacement(length, u'y');
    Rig rig;
    // Neither "x" nor a run of "y" contains a hex digit, so both grayed boxes decide for text.
    rig.load("axa");
    bool stayedOpen = false;
    DialogDriver<TdlgReplace> driver([&](TdlgReplace& d) {
        d.edFind->setText(QStringLiteral("x"));
        pasteInto(d.edReplace, replacement);
        (all ? d.Button3 : d.Button1)->click();
        stayedOpen = d.isVisible();
        if (stayedOpen) {
            QCOMPARE(d.edReplace->text().size(), qsizetype(length)); // kept for the user to shorten
            // The click on "Replace All" was refused, so its flag must not stay set; otherwise a
            // later click on the single replace button could be taken for it.
            QVERIFY(!d.replaceAll());
            d.Button2->click();
        }
    });
    const QString error = rig.run(&SearchCommands::acEditReplaceExecute);
    QCOMPARE(error, QString());
    QCOMPARE(stayedOpen, !taken);
    if (taken) {
        QVERIFY(rig.ui.errorBoxes.isEmpty());
        // Checks each byte of the result, so a replacement that was cut short anywhere would show.
        QCOMPARE(rig.doc().wholeData(), 'a' + QByteArray(length, 'y') + 'a');
    } else {
        QCOMPARE(rig.ui.errorBoxes,
                 QStringList{QStringLiteral("The replacement has %1 characters; at most 1048576 can be used.")
                                 .arg(length)});
        QCOMPARE(rig.doc().wholeData(), QByteArray("axa"));
    }
}

// All rows use 300 bytes, positions 0 to 299. A plain number is a position, "+" and "-" count from
// the caret, and "!" counts back from the last byte. Results outside the data are moved to the
// nearest end.
void TestEditDialogs::gotoMoves_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("first proposal") << "+0x100" << qint64(10) << qint64(266);
    // 100 + 256 = 356 lies behind the data, so the caret stops at 299.
    QTest::newRow("fewer remain") << "+0x100" << qint64(100) << qint64(299);
    QTest::newRow("decimal") << "100" << qint64(0) << qint64(100);
    QTest::newRow("dollar") << "$FF" << qint64(0) << qint64(255);
    QTest::newRow("h") << "FFh" << qint64(0) << qint64(255);
    QTest::newRow("octal") << "o17" << qint64(0) << qint64(15);
    QTest::newRow("binary") << "101%" << qint64(0) << qint64(5);
    QTest::newRow("forward") << "+10" << qint64(50) << qint64(60);
    QTest::newRow("back") << "-0x10" << qint64(50) << qint64(34);
    // 299 - 0: the last byte itself, not the place behind it.
    QTest::newRow("last byte") << "!0" << qint64(0) << qint64(299);
    QTest::newRow("before last") << "!1" << qint64(0) << qint64(298);
    // The sign after the "+" belongs to the number: 50 + (-5) = 45.
    QTest::newRow("plus minus") << "+-5" << qint64(50) << qint64(45);
    // Without digits the marker gives 0, which is a position because there is no sign, so the
    // caret goes from 50 to the start.
    QTest::newRow("h alone") << "h" << qint64(50) << qint64(0);
    QTest::newRow("before the start") << "-1000" << qint64(50) << qint64(0);
    QTest::newRow("far beyond") << "9223372036854775807" << qint64(50) << qint64(299);
    // The largest 64-bit number: adding it to the caret at 50 would overflow, yet the result must
    // be the last byte and not a negative position moved to 0.
    QTest::newRow("far forward") << "+9223372036854775807" << qint64(50) << qint64(299);
}

void TestEditDialogs::gotoMoves() {
    QFETCH(QString, entry);
    QFETCH(qint64, caret);
    QFETCH(qint64, expected);
    Rig rig;
    rig.load(QByteArray(300, 'x'));
    rig.doc().setCaret(caret);
    rig.ui.inputs << entry;
    QCOMPARE(rig.run(&EditCommands::acEditGotoExecute), QString());
    QCOMPARE(rig.ui.queries, QStringList{"Goto"});
    QCOMPARE(rig.ui.prompts, QStringList{"[-|+|!]<Amount>"});
    // What the first query of a session proposes, whatever the caret or the length of the data.
    QCOMPARE(rig.ui.proposed, QStringList{"+0x100"});
    QCOMPARE(rig.doc().caretPosition(), expected);
    QCOMPARE(rig.gotoText, entry);
}

// Entries that cannot be read as numbers. "FF" needs a marker to count as hex, "G" is no digit in
// radix 10h, that is 16, and a sign needs a number behind it, unlike the lone "h" in
// `gotoMoves_data`.
void TestEditDialogs::gotoRefusals_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("no marker") << "FF" << QString::fromUtf8("'FF' ist kein gültiger Integerwert");
    QTest::newRow("bad hex digit") << "0x1G"
                                   << "Invalid character G, cannot convert using radix 10h";
    QTest::newRow("sign alone") << "+" << QString::fromUtf8("'' ist kein gültiger Integerwert");
}

void TestEditDialogs::gotoRefusals() {
    QFETCH(QString, entry);
    QFETCH(QString, message);
    Rig rig;
    rig.load(QByteArray(300, 'x'));
    rig.doc().setCaret(7);
    // Only one answer is queued, so the second query further down finds none and counts as
    // cancelled.
    rig.ui.inputs << entry;
    QCOMPARE(rig.run(&EditCommands::acEditGotoExecute), message);
    QCOMPARE(rig.doc().caretPosition(), qint64(7));
    // The malformed entry is proposed again; Cancel keeps it.
    rig.run(&EditCommands::acEditGotoExecute);
    QCOMPARE(rig.ui.proposed.last(), entry);
    QCOMPARE(rig.gotoText, entry);
}

// Without data there is no position to move to. The command must neither raise nor show anything,
// and the caret stays at 0.
void TestEditDialogs::gotoOnEmptyData() {
    Rig rig;
    rig.ui.inputs << "+0x100"
                  << "";
    QCOMPARE(rig.run(&EditCommands::acEditGotoExecute), QString());
    QCOMPARE(rig.run(&EditCommands::acEditGotoExecute), QString()); // an empty entry does nothing
    QCOMPARE(rig.ui.shownCount(), 0);
    QCOMPARE(rig.doc().caretPosition(), qint64(0));
    // "+0x100" was entered first, but after the empty entry nothing of it is left to be proposed.
    QCOMPARE(rig.gotoText, QString());
}

void TestEditDialogs::convertDialogLayout() {
    TdlgConvert d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Convert"));
    QCOMPARE(d.size(), QSize(310, 116));
    FillTranslationCombo(*d.cbFrom, tkMac);
    FillTranslationCombo(*d.cbTo, tkMac);
    QStringList names;
    for (int i = 0; i < d.cbFrom->count(); ++i) {
        names << d.cbFrom->itemText(i);
        // The kind is stored with each entry and equals its index here, which lets
        // `ChosenTranslation` and `answerConvert` work with the stored value.
        QCOMPARE(d.cbFrom->itemData(i).toInt(), i);
    }
    QCOMPARE(names, QStringList({"Windows", "Dos 8 Bit", "ASCII 7 Bit", "Macintosh", "EBCDIC Codepage 38",
                                 "Custom Translation"}));
    QCOMPARE(ChosenTranslation(*d.cbFrom), tkMac);
    // Both lists stand on the same kind, so there is nothing to convert. The next lines change one
    // list and then the other, and the button follows each change.
    QVERIFY(!d.Button1->isEnabled());
    d.cbTo->setCurrentIndex(0);
    QVERIFY(d.Button1->isEnabled());
    d.cbFrom->setCurrentIndex(0);
    QVERIFY(!d.Button1->isEnabled());
    QCOMPARE(tabChain(d.cbFrom), QStringList({"cbFrom", "cbTo", "Button1", "Button2"}));
}

void TestEditDialogs::convertSelectionOrData() {
    // The DOS byte for the Windows character C4. The check below makes sure that it differs,
    // because otherwise a conversion that did nothing would pass.
    const uint8_t oem = translation::encode(tkDos8, 0xC4, *CustomTranslationTables::identity());
    QVERIFY(oem != 0xC4);
    Rig rig;
    rig.load("\xC4\xC4\xC4");
    // Start and end are both included, so this selects the single byte at 1.
    rig.doc().setSelectionStart(1);
    rig.doc().setSelectionEnd(1);
    // One answer for each of the three runs: the selection, the whole data, and a cancel.
    DialogDriver<TdlgConvert> driver(
        {[](TdlgConvert& d) {
             QCOMPARE(ChosenTranslation(*d.cbFrom), tkAsIs); // both lists start on the view's kind
             QCOMPARE(ChosenTranslation(*d.cbTo), tkAsIs);
             d.cbTo->setCurrentIndex(d.cbTo->findData(int(tkDos8)));
             // Enter is accepted from within the list because the two kinds now differ and the
             // button is enabled.
             QTest::keyClick(d.cbTo, Qt::Key_Return);
         },
         answerConvert(tkAsIs, tkDos8), [](TdlgConvert& d) { d.Button2->click(); }});
    rig.run(&EditCommands::acEditConvertExecute);
    QCOMPARE(rig.doc().wholeData(), QByteArray("\xC4") + char(oem) + QByteArray("\xC4"));
    QCOMPARE(rig.doc().display().translation(), tkAsIs); // a selection keeps the view's translation

    // Without a selection the whole data is converted, and the view then switches to the new
    // translation.
    rig.doc().clearSelection();
    rig.run(&EditCommands::acEditConvertExecute);
    // Bytes 0 and 2 go from C4 to the DOS byte. Byte 1 was converted before and is now converted a
    // second time, as if it were a Windows character, so its expected value is the encoding of the
    // encoding.
    QCOMPARE(rig.doc().wholeData(),
             QByteArray(3, char(oem))
                 .replace(1, 1,
                          QByteArray(1, char(translation::encode(tkDos8, oem,
                                                                 *CustomTranslationTables::identity())))));
    QCOMPARE(rig.doc().display().translation(), tkDos8);
    QCOMPARE(rig.doc().undoDescription(), QStringLiteral("Convert"));
    // Data and translation belong to one step, so a single undo has to bring both back.
    rig.doc().undo(); // bytes and translation from before
    QCOMPARE(rig.doc().wholeData(), QByteArray("\xC4") + char(oem) + QByteArray("\xC4"));
    QCOMPARE(rig.doc().display().translation(), tkAsIs);

    const QByteArray before = rig.doc().wholeData();
    rig.run(&EditCommands::acEditConvertExecute); // cancelled
    QCOMPARE(driver.seen, 3);
    QCOMPARE(rig.doc().wholeData(), before);
}

void TestEditDialogs::convertInUnicodeModeKeepsConvertedData() {
    Rig rig;
    rig.load(QByteArray("\xC4\0", 2));
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    // With nothing selected, the command converts all data and then tries to switch the view's
    // translation, which Unicode mode refuses. The bytes are already converted when the error is
    // raised.
    rig.doc().clearSelection();
    DialogDriver<TdlgConvert> driver(answerConvert(tkAsIs, tkDos8));
    QCOMPARE(rig.run(&EditCommands::acEditConvertExecute),
             QStringLiteral("Translations cannot be used in unicode mode"));
    QCOMPARE(uint8_t(rig.doc().byteAt(0)),
             translation::encode(tkDos8, 0xC4, *CustomTranslationTables::identity()));
    QCOMPARE(rig.doc().display().translation(), tkAsIs);
}

// Runs the same commands through the actions of the main window, on its incoming view. The steps
// build on one another: each works on the data and the caret the previous one left.
void TestEditDialogs::mainWindowCommands() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.incoming().appendBytes("banana", 6);
    f.incoming().setCaret(0);
    // The enabled state of the actions is brought up to date when the application is idle, so each
    // check of it needs this call first.
    f.idle();
    QVERIFY(!f.command("acEditFindNext")->isEnabled());

    DialogDriver<TdlgFind> finder(answerFind("an", 1));
    f.command("acEditFind")->trigger();
    QCOMPARE(f.incoming().caret().selectionLow(), qint64(1));
    f.idle();
    QVERIFY(f.command("acEditFindNext")->isEnabled());
    f.command("acEditFindNext")->trigger();
    // "banana" has "an" at 1 and 3.
    QCOMPARE(f.incoming().caret().selectionLow(), qint64(3));

    DialogDriver<TdlgReplace> replacer(answerReplace("a", "o", true, 1, 1));
    f.command("acEditReplace")->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("bonono"));
    QCOMPARE(f.ui.messages.last(), QStringLiteral("3 replacements."));
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("-"));

    f.ui.inputs << "!0";
    f.command("acEditGoto")->trigger();
    QCOMPARE(f.incoming().caretPosition(), qint64(5));

    // Makes Convert take the whole data, since only then does the view change its translation, as
    // the next check expects.
    f.incoming().clearSelection();
    DialogDriver<TdlgConvert> converter(answerConvert(tkAsIs, tkBCD));
    f.command("acEditConvert")->trigger();
    QCOMPARE(f.incoming().display().translation(), tkBCD);
    QCOMPARE(uint8_t(f.incoming().byteAt(0)),
             translation::encode(tkBCD, 'b', *CustomTranslationTables::identity()));

    // A raised error reaches the error display through the command's guard.
    DialogDriver<TdlgReplace> missing(answerReplace("zz", "y", true, 1, 1));
    f.command("acEditReplace")->trigger();
    QCOMPARE(f.ui.errors.last(), QStringLiteral("No match found."));
    // Each of the four drivers must have met exactly one dialog.
    QCOMPARE(finder.seen + replacer.seen + converter.seen + missing.seen, 4);
    Q_UNUSED(w);
}

// These tests need widgets, focus and the clipboard, so the full application object is created.
QTEST_MAIN(TestEditDialogs)
#include "tst_editdialogs.moc"
