// The View menu's layout commands on a real hex view, with the number dialog driven
// through its widgets and the offset format query answered by a script.

#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "scriptedui.h"
#include "view/uinputnumber.h"
#include "view/viewcommands.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Records the prompt and the initial text of the one-line query as well.
class QueryUi : public ScriptedUi {
public:
    // Gains one entry per query, in step with initialTexts, so index i in both lists belongs to
    // the same call.
    QStringList prompts;
    QStringList initialTexts;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override {
        prompts << prompt;
        // Taken before the base call, because the scripted answer is delivered through the same
        // reference and would replace the initial text.
        initialTexts << value;
        return ScriptedUi::inputQuery(caption, prompt, value);
    }
};

// What the number dialog looked like when it came up.
struct SeenDialog {
    // Stays false until a dialog has been caught. The other fields hold only their defaults until
    // then, so tests check this one first.
    bool found = false;
    QString caption;
    int minimum = 0;
    int maximum = 0;
    int shown = 0;
    QString shownText;
    QSize size;
    // Centre of the window frame in screen coordinates, comparable with the centre of the owner's
    // frame.
    QPoint centre;
};

// Waits for the next modal TdlgInputNumber, notes what it shows and hands it to `answer`.
class NumberDialogDriver : public QObject {
public:
    // Create the driver before the call that opens the dialog. That call blocks in a modal event
    // loop, and this loop is what delivers the timer ticks that let the driver answer.
    explicit NumberDialogDriver(std::function<void(TdlgInputNumber&)> answer)
        : m_answer(std::move(answer)) {
        connect(&m_poll, &QTimer::timeout, this, &NumberDialogDriver::poll);
        m_poll.start(5);
    }
    SeenDialog seen;

private:
    void poll() {
        auto* dialog = qobject_cast<TdlgInputNumber*>(QApplication::activeModalWidget());
        // Ticks that come before the dialog is up fall through here and leave the timer running,
        // so the search goes on at the next tick.
        if (!dialog || !dialog->isVisible()) return;
        // Stopping before the answer limits a driver to one dialog. A second dialog in the same
        // test needs a driver of its own.
        m_poll.stop();
        // The snapshot has to be complete before the answer runs, since the answer changes the
        // value and closes the dialog.
        seen.found = true;
        seen.caption = dialog->windowTitle();
        seen.minimum = dialog->Edit1->minimum();
        seen.maximum = dialog->Edit1->maximum();
        seen.shown = dialog->Edit1->value();
        seen.shownText = dialog->Edit1->text();
        seen.size = dialog->size();
        seen.centre = dialog->frameGeometry().center();
        m_answer(*dialog);
    }

    std::function<void(TdlgInputNumber&)> m_answer;
    // Ends with the driver, so polling does not outlive the test when no dialog appears.
    QTimer m_poll;
};

// The value is captured by copy because the returned function runs later, from the timer. The spin
// box clamps setValue to its range, so a number outside the dialog's limits would arrive as the
// nearest limit.
std::function<void(TdlgInputNumber&)> answerOk(int value) {
    return [value](TdlgInputNumber& d) {
        d.Edit1->setValue(value);
        d.Button1->click();
    };
}

// Changes the number before pressing Cancel, so that a command which applied it anyway would be
// noticed: in the "row cancelled" case the box is set to 1 while 16 must survive.
std::function<void(TdlgInputNumber&)> answerCancel(int valueBeforeCancel) {
    return [valueBeforeCancel](TdlgInputNumber& d) {
        d.Edit1->setValue(valueBeforeCancel);
        d.Button2->click();
    };
}

enum class NumberCommand { Row, Column, Unit, Block };

// Member order matters. The view needs the owner, and the commands need the view's document and
// the owner. Destruction runs backwards, so the view leaves its parent's child list before the
// owner dies; with the two swapped, the owner would delete a member object.
struct Rig {
    QueryUi ui;
    QWidget owner;
    THexEditorEx view{&owner};
    ViewLayoutCommands commands{view.document(), context()};

    // Called while the commands member is being initialized, so it may use only members declared
    // above that one.
    ShellContext context() {
        ShellContext c;
        // The checks for leftover dialogs search the children of this same widget.
        c.dialogParent = &owner;
        return c;
    }

    Rig() { owner.setGeometry(100, 100, 800, 600); }
    HexDocument& doc() { return view.document(); }
    void fill(int length) {
        const QByteArray data(length, 'x');
        doc().appendBytes(data.constData(), data.size());
    }
    // Blocks until the number dialog is closed, so a NumberDialogDriver must already be waiting.
    void run(NumberCommand command) {
        switch (command) {
        case NumberCommand::Row:
            commands.acViewBytesPerRowExecute();
            break;
        case NumberCommand::Column:
            commands.acViewBytesPerColumnExecute();
            break;
        case NumberCommand::Unit:
            commands.acViewBytesPerUnitExecute();
            break;
        case NumberCommand::Block:
            commands.acViewBytesPerBlockExecute();
            break;
        }
    }
    // Reads back the property that run() changes for the same command, which lets one test body
    // serve all four.
    int value(NumberCommand command) {
        switch (command) {
        case NumberCommand::Row:
            return doc().display().bytesPerRow();
        case NumberCommand::Column:
            return doc().display().bytesPerColumn();
        case NumberCommand::Unit:
            return doc().display().bytesPerUnit();
        case NumberCommand::Block:
            return doc().display().bytesPerBlock();
        }
        // Reached only for a value outside the enumeration; the function still has to return
        // something on that path.
        return 0;
    }
};

} // namespace

// Must stand outside the unnamed namespace, because it specializes a Qt template, and ahead of the
// first use of the type as a test data column.
Q_DECLARE_METATYPE(NumberCommand)

class TestViewCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row. The
    // two slots without such a partner run once.
    void offsetPresets_data();
    void offsetPresets();
    void editOffsetFormat_data();
    void editOffsetFormat();
    void numberCommands_data();
    void numberCommands();
    void bytesPerUnitRefusesThree();
    void numberDialogLook();
    void showInputNumber_data();
    void showInputNumber();
    void toggles_data();
    void toggles();
    void unicodeMode_data();
    void unicodeMode();
    void translationCommands_data();
    void translationCommands();
};

void TestViewCommands::offsetPresets_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("rulerBase");
    QTest::addColumn<int>("bytesPerUnit");
    // The base inside a format is written in hexadecimal: "10" means 16, "a" means 10 and "8"
    // means 8. The ruler base expected in each row is that same number.
    QTest::newRow("hex") << 0 << "-!10:0x|" << 16 << 1;
    QTest::newRow("decimal") << 1 << "a:|" << 10 << 1;
    QTest::newRow("octal") << 2 << "0!8:o|" << 8 << 1;
    // The same presets with larger units must give the same text, so the unit size does not find
    // its way into the format.
    QTest::newRow("hex, unit 8") << 0 << "-!10:0x|" << 16 << 8;
    QTest::newRow("octal, unit 4") << 2 << "0!8:o|" << 8 << 4;
}

void TestViewCommands::offsetPresets() {
    QFETCH(int, preset);
    QFETCH(QString, format);
    QFETCH(int, rulerBase);
    QFETCH(int, bytesPerUnit);
    Rig rig;
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(bytesPerUnit); });
    // Base 5 here and ruler base 3 below match none of the presets, so a command that left either
    // one alone would fail the comparisons.
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("2!5:#|h")); });
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setRulerNumberBase(3); });

    QVERIFY(guarded([&] {
        if (preset == 0)
            rig.commands.acViewOffsetHexExecute();
        else if (preset == 1)
            rig.commands.acViewOffsetDecExecute();
        else
            rig.commands.acViewOffsetOctExecute();
    }));
    QCOMPARE(rig.doc().display().offsetFormat(), format);
    QCOMPARE(rig.doc().display().rulerNumberBase(), rulerBase);
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestViewCommands::editOffsetFormat_data() {
    // A list rather than a string, so that Cancel can be told apart from confirming an empty text.
    QTest::addColumn<QStringList>("answers"); // empty: Cancel
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("errors");
    // Follows the pattern in the prompt: 4 units before the percent sign, "-" as the width, base
    // 10h, prefix "0x" and no suffix.
    QTest::newRow("accepted") << QStringList{"4%-!10:0x|"} << "4%-!10:0x|" << QStringList{};
    QTest::newRow("empty format accepted") << QStringList{""} << "" << QStringList{};
    QTest::newRow("unchanged") << QStringList{"-!10:0x|"} << "-!10:0x|" << QStringList{};
    QTest::newRow("cancelled") << QStringList{} << "-!10:0x|" << QStringList{};
    // The text ends after the colon, but the bar is required even when prefix and suffix are both
    // left out.
    QTest::newRow("missing bar") << QStringList{"10:"} << "-!10:0x|"
                                 << QStringList{"Missing char in offset format: |"};
    // "11" is read as hexadecimal, giving 17, one more than the highest allowed base of 10h, which
    // is 16.
    QTest::newRow("bad radix") << QStringList{"11:|"} << "-!10:0x|"
                               << QStringList{"Invalid radix in offset format (11h), allowed: 02h..10h"};
    // "r" takes the row length as the unit. With the 16 bytes per row in force here that makes a
    // unit of 16, which is not one of 1, 2, 4 and 8.
    QTest::newRow("row unit of 16") << QStringList{"r%-!10:0x|"} << "-!10:0x|"
                                    << QStringList{"Invalid bytes per unit value 16, allowed: 1,2,4,8"};
}

void TestViewCommands::editOffsetFormat() {
    QFETCH(QStringList, answers);
    QFETCH(QString, expected);
    QFETCH(QStringList, errors);
    Rig rig;
    // Differs from the base 16 of the current format. Unlike the presets, editing the format must
    // leave the ruler base alone, which the last comparison checks.
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setRulerNumberBase(10); });
    const QString before = rig.doc().display().offsetFormat();
    for (const QString& a : answers)
        rig.ui.inputs << a;

    // The result is not tested here because some rows expect a failure; the comparison of the
    // error list covers both outcomes.
    guarded([&] { rig.commands.acViewOffsetEditFormatExecute(); });
    // Exactly one query, also for rejected input: a bad format ends the command instead of asking
    // again.
    QCOMPARE(rig.ui.queries, QStringList{QStringLiteral("Change Offset Format")});
    QCOMPARE(rig.ui.prompts, QStringList{QStringLiteral("[r|c|Units%][-|Width!]<Base>:[Prefix]|[Suffix]")});
    QCOMPARE(rig.ui.initialTexts, QStringList{before});
    QCOMPARE(rig.ui.errors, errors);
    // For a rejected or cancelled edit the expected text is the old format, so a failed parse must
    // not leave a partial change.
    QCOMPARE(rig.doc().display().offsetFormat(), expected);
    QCOMPARE(rig.doc().display().rulerNumberBase(), 10);
}

void TestViewCommands::numberCommands_data() {
    QTest::addColumn<NumberCommand>("command");
    QTest::addColumn<int>("bytesPerRow"); // set before the command
    QTest::addColumn<int>("start");       // the property before the command
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("shown");
    // The marker lies below the lowest limit in the table, -1, so it cannot be mistaken for a
    // number to enter.
    QTest::addColumn<int>("answer"); // -1000: Cancel
    QTest::addColumn<int>("expected");

    const QString row = QStringLiteral("Change Bytes per row"),
                  column = QStringLiteral("Change Bytes per column"),
                  unit = QStringLiteral("Change Bytes per unit"),
                  block = QStringLiteral("Change Bytes per block");
    using C = NumberCommand;
    QTest::newRow("row") << C::Row << 16 << 16 << row << 1 << 255 << 16 << 32 << 32;
    QTest::newRow("row at most 255") << C::Row << 16 << 16 << row << 1 << 255 << 16 << 255 << 255;
    QTest::newRow("row unchanged") << C::Row << 16 << 16 << row << 1 << 255 << 16 << 16 << 16;
    QTest::newRow("row cancelled") << C::Row << 16 << 16 << row << 1 << 255 << 16 << -1000 << 16;
    QTest::newRow("column") << C::Column << 16 << 2 << column << 1 << 255 << 2 << 4 << 4;
    QTest::newRow("column cancelled") << C::Column << 16 << 2 << column << 1 << 255 << 2 << -1000 << 2;
    QTest::newRow("unit") << C::Unit << 16 << 1 << unit << 1 << 8 << 1 << 4 << 4;
    QTest::newRow("unit cancelled") << C::Unit << 16 << 1 << unit << 1 << 8 << 1 << -1000 << 1;
    // The upper limit for a block is the current row length, hence 16 here and 24 or 8 in later
    // rows. The lower limit is -1, and both -1 and 0 are stored as given.
    QTest::newRow("block") << C::Block << 16 << -1 << block << -1 << 16 << -1 << 4 << 4;
    QTest::newRow("block back to -1") << C::Block << 16 << 8 << block << -1 << 16 << 8 << -1 << -1;
    QTest::newRow("block 0") << C::Block << 16 << 8 << block << -1 << 16 << 8 << 0 << 0;
    QTest::newRow("block up to the row") << C::Block << 24 << -1 << block << -1 << 24 << -1 << 24 << 24;
    // Rows shortened after the block was set: the dialog starts at its upper end.
    QTest::newRow("block beyond the row") << C::Block << 8 << 32 << block << -1 << 8 << 8 << 8 << 8;
    // The dialog shows 8, the clamped start value, yet Cancel must leave the stored 32 as it was.
    // Clamping affects only what is displayed.
    QTest::newRow("block beyond the row, cancelled")
        << C::Block << 8 << 32 << block << -1 << 8 << 8 << -1000 << 32;
}

void TestViewCommands::numberCommands() {
    QFETCH(NumberCommand, command);
    QFETCH(int, bytesPerRow);
    QFETCH(int, start);
    QFETCH(QString, caption);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, shown);
    QFETCH(int, answer);
    QFETCH(int, expected);

    Rig rig;
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(bytesPerRow); });
    switch (command) {
    case NumberCommand::Column:
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(start); });
        break;
    case NumberCommand::Unit:
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(start); });
        break;
    case NumberCommand::Block:
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerBlock(start); });
        break;
    // Nothing more to set: the row length was stored above, and the row cases use the same number
    // for bytesPerRow and start.
    case NumberCommand::Row:
        break;
    }
    // Confirms that the setup took effect, since the final comparison would otherwise prove little
    // where start and expected are equal.
    QCOMPARE(rig.value(command), start);

    // On Cancel the box is first moved to its minimum, a number that is sure to be within the
    // range.
    NumberDialogDriver driver(answer == -1000 ? answerCancel(minimum) : answerOk(answer));
    // Cancel counts as success too: guarded() must return true and no error may be reported.
    QVERIFY(guarded([&] { rig.run(command); }));
    QVERIFY(driver.seen.found);
    QCOMPARE(driver.seen.caption, caption);
    QCOMPARE(driver.seen.minimum, minimum);
    QCOMPARE(driver.seen.maximum, maximum);
    QCOMPARE(driver.seen.shown, shown);
    QCOMPARE(rig.value(command), expected);
    QVERIFY(rig.ui.errors.isEmpty());
    // The command must also destroy its dialog, not just hide it, or one would pile up under the
    // owner with each use.
    QVERIFY(rig.owner.findChildren<TdlgInputNumber*>().isEmpty());
}

void TestViewCommands::bytesPerUnitRefusesThree() {
    Rig rig;
    // 3 lies within the dialog's range of 1 to 8, so the box accepts it. The refusal comes
    // afterwards, when the value is applied.
    NumberDialogDriver driver(answerOk(3));
    QVERIFY(!guarded([&] { rig.commands.acViewBytesPerUnitExecute(); }));
    QVERIFY(driver.seen.found);
    QCOMPARE(rig.ui.errors, QStringList{QStringLiteral("Invalid bytes per unit value 3, allowed: 1,2,4,8")});
    QCOMPARE(rig.doc().display().bytesPerUnit(), 1);
    // The dialog has to be gone on the failure path as well.
    QVERIFY(rig.owner.findChildren<TdlgInputNumber*>().isEmpty());
}

void TestViewCommands::numberDialogLook() {
    TdlgInputNumber dialog;
    QCOMPARE(dialog.size(), QSize(228, 86));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select new value"));
    QCOMPARE(dialog.Label1->text(), QStringLiteral("Select new value:"));
    QCOMPARE(dialog.Edit1->text(), QStringLiteral("0"));
    QVERIFY(!dialog.Edit1->wrapping());
    QCOMPARE(dialog.Edit1->singleStep(), 1);
    QCOMPARE(dialog.Button1->text(), QStringLiteral("OK"));
    // The default button is the one that Return presses while the focus is in the edit box.
    QVERIFY(dialog.Button1->isDefault());
    QCOMPARE(dialog.Button2->text(), QStringLiteral("Cancel"));
    QVERIFY(!dialog.Button2->isDefault());
}

void TestViewCommands::showInputNumber_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // Typed into the edit box, then OK; or "<cancel>", "<return>", "<escape>".
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("shownText");

    // shownText is what the box holds before any key arrives, so it is the start value 16 and not
    // the typed 42.
    QTest::newRow("typed and OK") << 16 << 1 << 255 << "42" << true << 42 << "16";
    QTest::newRow("negative end") << 5 << -1 << 16 << "-1" << true << -1 << "5";
    // Both limits are the ends of the 16-bit range, so the cast to qint16 in the test keeps them
    // intact.
    QTest::newRow("16-bit range") << 0 << -32768 << 32767 << "-32768" << true << -32768 << "0";
    // Keys that would leave the range are refused: the last valid position counts.
    QTest::newRow("typed beyond the range") << 16 << 1 << 255 << "300" << true << 30 << "16";
    // With no keys typed, OK returns the clamped number: -7 becomes 1 here, and 99 becomes 8 in
    // the next row.
    QTest::newRow("start below the range") << -7 << 1 << 8 << "" << true << 1 << "1";
    QTest::newRow("start above the range") << 99 << 1 << 8 << "" << true << 8 << "8";
    // The box shows 8, but Cancel hands back the original 99, so the caller's variable must not be
    // clamped in advance.
    QTest::newRow("cancel keeps the value") << 99 << 1 << 8 << "<cancel>" << false << 99 << "8";
    QTest::newRow("return key is OK") << 3 << 1 << 8 << "<return>" << true << 3 << "3";
    QTest::newRow("escape key is Cancel") << 4 << 1 << 8 << "<escape>" << false << 4 << "4";
}

void TestViewCommands::showInputNumber() {
    QFETCH(int, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, keys);
    QFETCH(bool, confirmed);
    QFETCH(int, result);
    QFETCH(QString, shownText);

    QWidget owner;
    owner.setGeometry(200, 150, 640, 480);
    NumberDialogDriver driver([&](TdlgInputNumber& d) {
        if (keys == QLatin1String("<cancel>")) {
            QTest::keyClicks(d.Edit1, QStringLiteral("5"));
            d.Button2->click();
        } else if (keys == QLatin1String("<return>")) {
            // Sent to the edit box instead of the button, so the key has to pass through the spin
            // box to reach the dialog. Escape is tested the same way.
            QTest::keyClick(d.Edit1, Qt::Key_Return);
        } else if (keys == QLatin1String("<escape>")) {
            QTest::keyClicks(d.Edit1, QStringLiteral("2"));
            QTest::keyClick(d.Edit1, Qt::Key_Escape);
        } else {
            // Empty keys mean that the shown value is confirmed untouched.
            if (!keys.isEmpty()) {
                // Selects the old number so that the first key replaces it; otherwise "42" would
                // be inserted into "16".
                d.Edit1->selectAll();
                QTest::keyClicks(d.Edit1, keys);
            }
            d.Button1->click();
        }
    });
    // Passed by reference: it supplies the start value and receives the result on OK.
    int v = value;
    const bool ok =
        ShowInputNumber(QStringLiteral("Some caption"), v, qint16(minimum), qint16(maximum), &owner);
    QVERIFY(driver.seen.found);
    QCOMPARE(driver.seen.caption, QStringLiteral("Some caption"));
    QCOMPARE(driver.seen.shownText, shownText);
    QCOMPARE(driver.seen.size, QSize(228, 86));
    // The dialog must open centred over its owner. The sum of the horizontal and vertical offsets
    // may reach 2 pixels, which leaves room for rounding when odd sizes are halved.
    QVERIFY((driver.seen.centre - owner.frameGeometry().center()).manhattanLength() <= 2);
    QCOMPARE(ok, confirmed);
    QCOMPARE(v, result);
    QVERIFY(owner.findChildren<TdlgInputNumber*>().isEmpty());
}

void TestViewCommands::toggles_data() {
    QTest::addColumn<int>("which"); // 0 No Editing, 1 Big Endian
    QTest::newRow("No Editing") << 0;
    QTest::newRow("Big Endian") << 1;
}

void TestViewCommands::toggles() {
    QFETCH(int, which);
    Rig rig;
    // Reads the document afresh on each call, so the checks see the state after the toggle.
    auto state = [&] {
        return which == 0 ? rig.doc().readOnlyView() : rig.doc().display().unicodeBigEndian();
    };
    auto toggle = [&] {
        if (which == 0)
            rig.commands.acViewReadOnlyViewExecute();
        else
            rig.commands.acViewUnicodeBEExecute();
    };
    // Both options start switched off. Two toggles must lead back there, which a command that only
    // switches on would fail.
    QVERIFY(!state());
    QVERIFY(guarded(toggle));
    QVERIFY(state());
    QVERIFY(guarded(toggle));
    QVERIFY(!state());
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestViewCommands::unicodeMode_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<int>("unitBefore");
    QTest::addColumn<QString>("error");
    QTest::newRow("16 bytes") << 16 << 16 << 1 << "";
    QTest::newRow("empty") << 0 << 16 << 1 << "";
    // Shows that leaving unicode mode sets the unit to 1 and does not bring back the earlier 4.
    QTest::newRow("unit 4 before") << 16 << 16 << 4 << "";
    // A unicode character takes two bytes here, so 15 bytes would leave half a character at the
    // end. The odd row length below fails for the same reason.
    QTest::newRow("odd length") << 15 << 16 << 1 << "Cannot use unicode mode with odd-sized files";
    QTest::newRow("odd row") << 16 << 15 << 1 << "Invalid bytes per line argument";
}

void TestViewCommands::unicodeMode() {
    QFETCH(int, length);
    QFETCH(int, bytesPerRow);
    QFETCH(int, unitBefore);
    QFETCH(QString, error);
    Rig rig;
    rig.fill(length);
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(bytesPerRow); });
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(unitBefore); });
    // A translation other than tkAsIs makes both outcomes visible: success must reset it, and
    // failure must keep it.
    rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkMac); });

    const bool ok = guarded([&] { rig.commands.acViewUnicodeExecute(); });
    if (!error.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(rig.ui.errors, QStringList{error});
        // A refused switch must change nothing: mode, unit size and translation all keep their
        // earlier values.
        QVERIFY(!rig.doc().display().unicodeChars());
        QCOMPARE(rig.doc().display().bytesPerUnit(), unitBefore);
        QCOMPARE(rig.doc().display().translation(), tkMac);
        return;
    }
    QVERIFY(ok);
    QVERIFY(rig.doc().display().unicodeChars());
    QCOMPARE(rig.doc().display().translation(), tkAsIs);
    QCOMPARE(rig.doc().display().bytesPerUnit(), 2);

    // The same command switches the mode off again.
    QVERIFY(guarded([&] { rig.commands.acViewUnicodeExecute(); }));
    QVERIFY(!rig.doc().display().unicodeChars());
    QCOMPARE(rig.doc().display().bytesPerUnit(), 1);
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestViewCommands::translationCommands_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("error");
    for (int kind = 0; kind < TranslationKindCount; ++kind)
        QTest::addRow("tag %d", kind) << kind << false << kind << "";
    // 0x304 is 0x300 plus 0x04. Only the 0x04 selects the translation; the higher bits are
    // ignored.
    QTest::newRow("low 8 bits of the tag") << 0x304 << false << int(tkBCD) << "";
    // Tag 0 is accepted in unicode mode without an error and leaves tkAsIs in place, whereas tag 3
    // below is refused.
    QTest::newRow("unicode, Windows") << 0 << true << int(tkAsIs) << "";
    QTest::newRow("unicode, Macintosh")
        << 3 << true << int(tkAsIs) << "Translations cannot be used in unicode mode";
}

void TestViewCommands::translationCommands() {
    QFETCH(int, tag);
    QFETCH(bool, unicode);
    QFETCH(int, expected);
    QFETCH(QString, error);
    Rig rig;
    // Outside unicode mode the start translation is chosen to differ from the requested one: tkMac
    // when tkDos8 is asked for, otherwise tkDos8. A command that did nothing would therefore fail.
    if (unicode)
        rig.doc().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    else
        rig.doc().changeDisplay(
            [&](HexDisplaySettings& s) { s.setTranslation(tag == int(tkDos8) ? tkMac : tkDos8); });

    // One row expects a refusal, so the outcome is judged by the translation and the error list
    // below.
    guarded([&] { rig.commands.TranslationCommandExecute(tag); });
    QCOMPARE(int(rig.doc().display().translation()), expected);
    QCOMPARE(rig.ui.errors, error.isEmpty() ? QStringList{} : QStringList{error});
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
