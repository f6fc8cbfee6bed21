// The shell's side of printing: the incoming view's print settings after start-up, the
// Print command opening the print window, and Unicode names in the status bar.

#include "printing/uprinting.h"
#include "tst_mainwindow_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Drives a whole main window built by MainWindowFixture and checks three things: the print
// settings of HexEditorEx1 straight after creation, the error given when acFilePrint runs without
// a printer, and the text of panel 6 for both Unicode byte orders. Each test builds its own
// fixture, so no view state carries over from one to the next. What they share is the environment
// that initTestCase sets before the first window exists.
class TestMainWindowPrint : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp;

private slots:
    void initTestCase() {
        // No scheduler: the machine's printers stay out of the test.
        qputenv("CUPS_SERVER", m_temp.filePath(QStringLiteral("no-scheduler.sock")).toLocal8Bit());
    }

    void printSettingsAfterStartUp() {
        MainWindowFixture f;
        TfmMain& w = f.create();
        THexEditorEx& view = *part<THexEditorEx>(w, "HexEditorEx1");
        QVERIFY(view.useEditorFontForPrinting());
        QCOMPARE(view.printFont().family(), QStringLiteral("Courier New"));
        QCOMPARE(view.printFont().pixelSize(), 15);
        QCOMPARE(view.printFontInUse(), view.font());
        QCOMPARE(view.printOptions().Flags, int(pfSelectionBold));
    }

    void printWithoutAnyPrinterSaysSoAndWaits() {
        MainWindowFixture f;
        f.create();
        f.append(f.incoming(), 100);
        f.idle();
        QString title;
        QStringList errorsWhileOpen;
        QTimer poll;
        // While the modal window is open, trigger() below does not return, so this timer does the
        // looking from inside the window's event loop. It waits for both the window and a recorded
        // error, copies what the checks need, then clicks Button2 to let trigger() return.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* window = qobject_cast<TfmPrinting*>(QApplication::activeModalWidget());
            if (!window || f.ui.errors.isEmpty()) return;
            title = window->windowTitle();
            errorsWhileOpen = f.ui.errors;
            window->Button2->click();
        });
        poll.start(20);
        f.command(QStringLiteral("acFilePrint"))->trigger();
        QCOMPARE(title, QStringLiteral("Print"));
        QCOMPARE(errorsWhileOpen.size(), 1);
        QVERIFY2(errorsWhileOpen.first().startsWith(QStringLiteral("No printer is available.")),
                 qPrintable(errorsWhileOpen.first()));
    }

    void unicodeNamesInTheStatusBar_data() {
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QString>("panel");
        QTest::newRow("little endian") << false << "UCLE";
        QTest::newRow("big endian") << true << "UCBE";
    }

    void unicodeNamesInTheStatusBar() {
        QFETCH(bool, bigEndian);
        QFETCH(QString, panel);
        MainWindowFixture f;
        f.create();
        // The byte order goes in first, as a change of its own; it has to survive the second
        // change, which turns Unicode characters on.
        f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(bigEndian); });
        f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        f.idle();
        QCOMPARE(f.panel(6), panel);
    }
};

QTEST_MAIN(TestMainWindowPrint)
#include "tst_mainwindow_print.moc"
