// The editing commands of the main window on the incoming view: which half-byte the nibble
// commands take, and undo/redo through the commands.

#include "tst_mainwindow_fixture.h"

class TestMainWindowEditCommands : public QObject {
    Q_OBJECT
private slots:
    void nibbleCommands_data();
    void nibbleCommands();
    void undoRedoInsertNibble();
};

void TestMainWindowEditCommands::nibbleCommands_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("lowDigit");
    QTest::addColumn<bool>("charPane");
    QTest::addColumn<QByteArray>("afterInsert");
    QTest::addColumn<QByteArray>("afterDelete");

    const QByteArray data("\x12\x34\x56", 3);
    QTest::newRow("first digit") << data << 1 << false << false << QByteArray("\x12\x03\x45\x60", 4)
                                 << QByteArray("\x12\x45\x60", 3);
    QTest::newRow("second digit") << data << 1 << true << false << QByteArray("\x12\x30\x45\x60", 4)
                                  << QByteArray("\x12\x35\x60", 3);
    QTest::newRow("character pane") << data << 1 << false << true << QByteArray("\x12\x03\x45\x60", 4)
                                    << QByteArray("\x12\x45\x60", 3);
    QTest::newRow("last byte, second digit")
        << data << 2 << true << false << QByteArray("\x12\x34\x50\x60", 4) << QByteArray("\x12\x34\x50", 3);
    // The append cell behind the data: the caret position is clamped to the last byte.
    QTest::newRow("behind the last byte")
        << data << 3 << false << false << QByteArray("\x12\x34\x05\x60", 4) << QByteArray("\x12\x34\x60", 3);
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

    for (const bool insert : {true, false}) {
        MainWindowFixture f;
        TfmMain& w = f.create();
        if (!data.isEmpty()) f.incoming().appendBytes(data.constData(), data.size());
        f.incoming().setCaretInCharPane(charPane);
        f.incoming().setCaret(cell, lowDigit);
        f.append(f.outgoing(), 2, 'a');
        f.idle();
        QAction* command = insert ? w.acEditInsertNibble : w.acEditDeleteNibble;
        command->trigger();
        QCOMPARE(f.incoming().wholeData(), insert ? afterInsert : afterDelete);
        QCOMPARE(f.outgoing().wholeData(), QByteArray("ab"));
        QVERIFY(f.ui.errors.isEmpty());
    }
}

void TestMainWindowEditCommands::undoRedoInsertNibble() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.incoming().appendBytes("\x12\x34", 2);
    f.incoming().setCaret(1);
    f.idle();
    w.acEditInsertNibble->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x03\x40", 3));
    f.idle();
    QCOMPARE(w.acEditUndo->text(), QStringLiteral("Undo: Insert Nibble"));
    QVERIFY(!w.acEditRedo->isEnabled());

    w.acEditUndo->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x34", 2));
    QCOMPARE(f.incoming().caretPosition(), 1);
    QCOMPARE(f.incoming().selectionLength(), 0);
    f.idle();
    QVERIFY(w.acEditRedo->isEnabled());

    w.acEditRedo->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x03\x40", 3));
    f.idle();
    QVERIFY(!w.acEditRedo->isEnabled()); // one redo step only
    w.acEditRedo->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("\x12\x03\x40", 3));
}

QTEST_MAIN(TestMainWindowEditCommands)
#include "tst_mainwindow_editcommands.moc"
