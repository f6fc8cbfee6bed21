// The print window when the system's printers change while the program runs: a window
// printer made while there was no printer at all must find a queue added later.

#include "printfixture.h"
#include "printing/printerchoice.h"
#include "printing/uprinting.h"
#include "privatecups.h"
#include "scriptedui.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QtTest>

class TestPrinterChange : public QObject {
    Q_OBJECT
    PrivateCups m_cups;
    QAction m_setup{QStringLiteral("Print Setup...")};

    // Opens the window without its modal loop and returns the errors its opening showed.
    QStringList openWith(THexEditorEx& view, QPrinter& printer, std::unique_ptr<TfmPrinting>& window) {
        ScriptedUi ui;
        window = std::make_unique<TfmPrinting>(view, &m_setup, printer, false);
        window->show();
        return ui.errors;
    }

private slots:
    void queueAddedLaterIsUsedByTheSamePrinter() {
        // Libcups reads the server once: point it at the scheduler before it runs.
        qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());
        auto view = makePrintView(16 * 400);
        QPrinter printer(QPrinter::HighResolution); // made while there is no scheduler at all
        std::unique_ptr<TfmPrinting> w;

        QStringList errors = openWith(*view, printer, w);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("No printer is available.")),
                 qPrintable(errors.first()));
        QVERIFY(!w->previewPicture());
        QCOMPARE(w->edMarginTop->text(), QStringLiteral("15"));
        w.reset();

        const QString why = m_cups.start(false);
        if (!why.isEmpty()) QSKIP(qPrintable(why));
        errors = openWith(*view, printer, w);
        QCOMPARE(errors.size(), 1); // a scheduler without a queue is no printer either
        QVERIFY(!w->previewPicture());

        // The queue arrives while the window is open: the next option change uses it.
        QCOMPARE(m_cups.addQueue(), QString());
        QPrinter fresh(QPrinter::HighResolution);
        QCOMPARE(fresh.printerName(), QString::fromLatin1(PrivateCups::Queue));
        const int pages = HexPageCount(*view, fresh);
        QVERIFY(pages > 1);
        {
            ScriptedUi ui;
            w->cbColors->click();
            QCOMPARE(ui.errors, QStringList());
        }
        QVERIFY(w->previewPicture());
        QCOMPARE(w->lbPageNum->text(), QStringLiteral("of %1").arg(pages));
        w.reset();

        errors = openWith(*view, printer, w);
        QCOMPARE(errors, QStringList());
        QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
        QCOMPARE(printer.printerName(), QString::fromLatin1(PrivateCups::Queue));
        QVERIFY(w->previewPicture());
        QCOMPARE(w->previewPicture()->pixelSize(), HexPageGeometry::of(fresh).pixels);
        QCOMPARE(w->lbPageNum->text(), QStringLiteral("of %1").arg(pages));
        QCOMPARE(w->edMarginTop->text(), QStringLiteral("15"));
        QVERIFY(!w->cbColors->isChecked()); // the change made above
    }
};

QTEST_MAIN(TestPrinterChange)
#include "tst_printerchange.moc"
