// The print job end to end: RunPrintJob and the unattended run of the program through a
// private CUPS queue, checked in the PDF the queue receives and in the run's exit status.

#include "printfixture.h"
#include "printing/printerchoice.h"
#include "printing/uprinting.h"
#include "printing/uprintprogress.h"
#include "privatecups.h"
#include "scriptedui.h"
#include "testsupport.h"
#include "tst_mainwindow_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Runs a program to its end, or for at most 30 seconds, and returns its standard output. Neither a
// failed start nor the exit status is reported: a tool that cannot start gives an empty string,
// which pdfPages turns into -1 and pdfPageTexts into an empty list.
QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Reads the number from the "Pages:" line of pdfinfo. Without such a line the result is -1 and not
// 0, so it cannot be mistaken for a count.
int pdfPages(const QString& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(tool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// pdftotext ends each page with a form feed, so three pages split into four parts, the last of
// them empty. One such part is dropped, and a blank page before it still counts. "-layout" keeps a
// printed row on one text line.
QStringList pdfPageTexts(const QString& pdf) {
    QStringList pages = tool("pdftotext", {"-layout", pdf, "-"}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Dropping blank lines gives a page fixed positions: the header first, the first row at index 1,
// the last row at size - 2 and the footer last. Lines keep their indentation, so callers trim them
// before comparing.
QStringList nonEmptyLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line;
    return lines;
}

} // namespace

// The test functions share one scheduler, one printer and one temporary folder. They tell their
// jobs apart by counting PDFs from zero, so init() empties the queue's output each time, and a
// test that makes the queue refuse jobs must make it accept again.
class TestPrintJob : public QObject {
    Q_OBJECT
    PrivateCups m_cups;
    // Created in initTestCase and not with the object, because the private queue has to be running
    // before a QPrinter is made for it.
    std::unique_ptr<QPrinter> m_printer;
    QTemporaryDir m_temp;

    // A document of three pages on the queue's paper.
    std::unique_ptr<THexEditorEx> threePageView(int* rows = nullptr) {
        // The row count comes from the printer's own page geometry, so the document keeps three
        // pages whatever the paper. With 50 rows a page it is 50 * 16 * 2 + 5 = 1605 bytes: two
        // full pages and a third with one row of 5 bytes.
        const int perPage = rowsPerPage(*makePrintView(), HexPageGeometry::of(*m_printer));
        if (rows) *rows = perPage;
        return makePrintView(qint64(perPage) * 16 * 2 + 5);
    }

    // Prints a one-page marker job and waits for it, so every job sent before it has had
    // its chance to arrive; returns the PDFs that came before the marker.
    QStringList jobsBeforeMarker() {
        auto marker = makePrintView(16);
        const int before = m_cups.pdfs().size();
        // A failed marker returns a non-empty list, so a test that expects no jobs fails instead
        // of passing by accident.
        if (!RunPrintJob(*marker, 1, 1, *m_printer, nullptr)) return {QStringLiteral("marker failed")};
        QElapsedTimer waited;
        waited.start();
        while (m_cups.pdfs().size() <= before && waited.elapsed() < 30000)
            QTest::qWait(50);
        QStringList pdfs = m_cups.pdfs();
        // removeLast() must not be called on an empty list, which is what a wait that timed out
        // can leave.
        if (!pdfs.isEmpty()) pdfs.removeLast();
        return pdfs;
    }

    QString analyzerCopy() {
        // Run from a temporary folder: the program keeps its settings beside itself.
        const QString copy = m_temp.filePath(QStringLiteral("analyzer"));
        // Copied at the first call and reused by later ones. QFile::copy carries the permissions
        // over, so the copy can be run.
        if (!QFileInfo::exists(copy))
            QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/analyzer"), copy);
        return copy;
    }

private slots:
    void initTestCase() {
        const QString why = m_cups.start();
        // A skip in initTestCase skips all the test functions, so a machine that cannot run the
        // private scheduler reports no failures.
        if (!why.isEmpty()) QSKIP(qPrintable(why));
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ensurePrinter(*m_printer);
        // Stops the run here if the printer is not the private queue, before a test can send pages
        // to a real one.
        QCOMPARE(m_printer->printerName(), QString::fromLatin1(PrivateCups::Queue));
    }

    // Qt Test calls this before each test function and before each data row, so a count of 1 PDF
    // means the one job of that run.
    void init() { m_cups.clearOutput(); }

    void allPagesOfAThreePageDocument() {
        ScriptedUi ui;
        int rows = 0;
        auto view = threePageView(&rows);
        QCOMPARE(HexPageCount(*view, *m_printer), 3);
        // The dialog is built here instead of through RunPrintJob so that its signals can be
        // connected before exec() starts the job.
        TdlgPrintProgress dialog(*view, 1, 3, *m_printer);
        QStringList labels;
        QList<QPair<int, int>> ranges;
        // The label and the bar's range change as the job goes on, so they are copied at the
        // moment each page starts.
        connect(&dialog, &TdlgPrintProgress::pageStarting, this, [&] {
            labels << dialog.lbPrinting->text();
            ranges << qMakePair(dialog.ProgressBar1->minimum(), dialog.ProgressBar1->maximum());
        });
        QCOMPARE(dialog.lbPrinting->text(), QStringLiteral("From:"));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!dialog.cancelled());
        QCOMPARE(labels,
                 (QStringList{"Printing page 1 of 3", "Printing page 2 of 3", "Printing page 3 of 3"}));
        QCOMPARE(ranges.first(), qMakePair(1, 3));
        QVERIFY(ui.errors.isEmpty());

        // The queue writes its PDF some time after the dialog has closed, so the test waits for
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
        const QString pdf = m_cups.pdfs().first();
        QCOMPARE(pdfPages(pdf), 3);
        const QStringList pages = pdfPageTexts(pdf);
        QCOMPARE(pages.size(), 3);
        const HexDocument& doc = view->document();
        for (int p = 0; p < 3; ++p) {
            const QStringList lines = nonEmptyLines(pages[p]);
            QVERIFY2(lines.size() >= 3, qPrintable(pages[p]));
            // Header: file name left, translation centre, page count right.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\s*Untitled\\s+\\(WIN\\)\\s+3 pages\\s*$"))
                         .match(lines.first())
                         .hasMatch(),
                     qPrintable(lines.first()));
            // Footer ends with the page number.
            QVERIFY2(lines.last().trimmed().endsWith(QStringLiteral(" %1").arg(p + 1)),
                     qPrintable(lines.last()));
            // First and last row of the page.
            const qint64 first = qint64(p) * rows * 16;
            // The last row's offset is the smaller of the page's last row and the document's last
            // byte, rounded down to a multiple of 16. With 50 rows, page 1 gives 49 * 16 = 784;
            // page 3 starts at 1600, where min(2384, 1604) = 1604 rounds to 1600.
            const qint64 last =
                std::min<qint64>(first + qint64(rows - 1) * 16, doc.dataLength() - 1) / 16 * 16;
            QVERIFY2(lines.at(1).trimmed().startsWith(doc.offsetText(first)), qPrintable(lines.at(1)));
            QVERIFY2(lines.at(lines.size() - 2).trimmed().startsWith(doc.offsetText(last)),
                     qPrintable(lines.at(lines.size() - 2)));
            // Two hex digits, padded with a zero, of the first byte in that row: the row must show
            // the document's data as well as the right offset.
            const QString hex = QStringLiteral("%1").arg(uint(doc.byteAt(last)), 2, 16, QLatin1Char('0'));
            QVERIFY2(lines.at(lines.size() - 2).contains(hex, Qt::CaseInsensitive), qPrintable(hex));
        }
        // The last page holds the 5 bytes of the last row only.
        QCOMPARE(nonEmptyLines(pages[2]).size(), 3);
    }

    // A job for page 2 alone gives a PDF of one page, but its offsets and its footer still count
    // from the start of the document. The label's "of 2" is the last page of the range, not the
    // document's three.
    void currentPageOnly() {
        ScriptedUi ui;
        int rows = 0;
        auto view = threePageView(&rows);
        TdlgPrintProgress dialog(*view, 2, 2, *m_printer);
        QStringList labels;
        connect(&dialog, &TdlgPrintProgress::pageStarting, this, [&] {
            labels << dialog.lbPrinting->text();
            QCOMPARE(dialog.ProgressBar1->minimum(), 2);
            QCOMPARE(dialog.ProgressBar1->maximum(), 2);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(labels, QStringList{"Printing page 2 of 2"});
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
        const QString pdf = m_cups.pdfs().first();
        QCOMPARE(pdfPages(pdf), 1);
        const QStringList lines = nonEmptyLines(pdfPageTexts(pdf).first());
        QVERIFY(lines.at(1).trimmed().startsWith(view->document().offsetText(qint64(rows) * 16)));
        QVERIFY(lines.last().trimmed().endsWith(QStringLiteral(" 2")));
    }

    void cancelStopsAndPrintsNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Esc") << true;
    }

    // Both ways to cancel must end the same: exec() returns Rejected, pages 1 and 2 were
    // announced, and nothing reaches the queue, not even the pages already drawn.
    void cancelStopsAndPrintsNothing() {
        QFETCH(bool, escape);
        ScriptedUi ui;
        auto view = threePageView();
        TdlgPrintProgress dialog(*view, 1, 3, *m_printer);
        QList<int> printed;
        connect(&dialog, &TdlgPrintProgress::pagePrinted, this, [&](int page) {
            printed << page;
            if (page != 2) return;
            // Pressed while page 2 is being laid out: it completes, page 3 is not printed.
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.Button2->click();
            // Cancelling only asks for the end: the dialog is still open inside this slot and
            // closes once the job has stopped.
            QVERIFY(dialog.isVisible());
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(dialog.cancelled());
        QCOMPARE(printed, (QList<int>{1, 2}));
        QCOMPARE(jobsBeforeMarker(), QStringList());
    }

    // close() during page 1 leaves the job running, so both pages arrive and exec() still returns
    // Accepted.
    void closeBoxDoesNotCancel() {
        ScriptedUi ui;
        auto view = threePageView();
        TdlgPrintProgress dialog(*view, 1, 2, *m_printer);
        connect(&dialog, &TdlgPrintProgress::pagePrinted, this, [&](int page) {
            if (page == 1) dialog.close();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
        QCOMPARE(pdfPages(m_cups.pdfs().first()), 2);
    }

    void emptyRangeDrawsNoPage() {
        ScriptedUi ui;
        auto view = makePrintView(0);
        QCOMPARE(HexPageCount(*view, *m_printer), 0);
        // The range 1 to 0 holds no page, and printing it counts as success.
        QVERIFY(RunPrintJob(*view, 1, 0, *m_printer, nullptr));
        QVERIFY(ui.errors.isEmpty());
        // A job without a page leaves no blank sheet at the printer.
        QCOMPARE(jobsBeforeMarker(), QStringList());
    }

    void jobThatCannotStartIsReportedAndCancelCloses() {
        ScriptedUi ui;
        auto view = threePageView();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the PDF file cannot be created and painting on this
        // printer cannot begin.
        printer.setOutputFileName(m_temp.filePath(QStringLiteral("missing-folder/out.pdf")));
        // The dialog stays open with its first text; Cancel closes it.
        QString label;
        // RunPrintJob blocks in the dialog's own event loop, so a timer running inside that loop
        // has to find the dialog and press Cancel.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<TdlgPrintProgress*>(QApplication::activeModalWidget());
            // Waits for the error as well as the dialog: an earlier Cancel could end the job
            // before its failed start was reported.
            if (!dialog || ui.errors.isEmpty()) return;
            label = dialog->lbPrinting->text();
            dialog->Button2->click();
        });
        poll.start(20);
        QVERIFY(!RunPrintJob(*view, 1, 3, printer, nullptr));
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY2(ui.errors.first().contains(QStringLiteral("could not start the print job")),
                 qPrintable(ui.errors.first()));
        QCOMPARE(label, QStringLiteral("From:"));
    }

    void refusedJobIsAFailure() {
        ScriptedUi ui;
        auto view = threePageView();
        QVERIFY2(m_cups.acceptJobs(false), qPrintable(m_cups.lastOutput()));
        // Runs also when a check below returns early; otherwise the queue would go on refusing the
        // jobs of later tests.
        const auto accepting = qScopeGuard([this] { m_cups.acceptJobs(true); });
        QVERIFY(!RunPrintJob(*view, 1, 3, *m_printer, nullptr));
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY2(ui.errors.first().contains(QStringLiteral("refused the print job")), qPrintable(ui.errors.first()));
        // Unattended, the print window passes the failure on, so the run can end with it.
        ui.errors.clear();
        QVERIFY(!ShowPrintWindow(*view, nullptr, true, *m_printer, nullptr));
        QCOMPARE(ui.errors.size(), 1);
        m_cups.acceptJobs(true);
        QVERIFY(ShowPrintWindow(*view, nullptr, true, *m_printer, nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
    }

    void previewMatchesPrintedPage() {
        ScriptedUi ui;
        auto view = threePageView();
        // The ruler, the background colour and a selection are switched on so that lines and
        // coloured areas are compared along with the text.
        view->printOptions().Flags |= pfIncludeRuler | pfUseBackgroundColor;
        view->document().setSelectionStart(40);
        view->document().setSelectionEnd(90);
        QVERIFY(RunPrintJob(*view, 1, 1, *m_printer, nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
        const int dpi = 100;
        // "-singlefile" writes the first page only and adds no page number to the name, which is
        // why the result is read back as printed.png.
        QVERIFY(QProcess::execute("pdftoppm", {"-r", QString::number(dpi), "-gray", "-png", "-singlefile",
                                               m_cups.pdfs().first(), m_temp.filePath("printed")}) == 0);
        const QImage printed =
            QImage(m_temp.filePath("printed.png")).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!printed.isNull());

        const std::unique_ptr<HexPagePicture> picture = HexPagePreview(*view, *m_printer, 1);
        // The printable area in pixels at the resolution used for the PDF. The preview image
        // covers just this area while the printed image is the whole sheet, so the printed pixels
        // are read with area.left() and area.top() added.
        const QRect area = m_printer->pageLayout().paintRectPixels(dpi);
        QImage preview(area.size(), QImage::Format_RGB32);
        preview.fill(Qt::white);
        {
            QPainter painter(&preview);
            painter.setRenderHint(QPainter::Antialiasing);
            picture->draw(painter, QRectF(QPointF(0, 0), QSizeF(area.size())));
        }
        const QImage previewGray = preview.convertToFormat(QImage::Format_Grayscale8);
        // Compare the ink of 8 x 8 blocks: anti-aliasing and glyph rasterising differ, the
        // places of text, rules and colours must not.
        const int block = 8;
        int blocks = 0, differing = 0, inked = 0;
        for (int by = 0; by + block <= area.height(); by += block) {
            for (int bx = 0; bx + block <= area.width(); bx += block) {
                int a = 0, b = 0;
                for (int y = by; y < by + block; ++y)
                    for (int x = bx; x < bx + block; ++x) {
                        // Ink is 255 minus the grey value: 0 for white, 255 for black. Averaged
                        // over 64 pixels, 8 black ones give 2040 / 64 = 31, enough to count as
                        // inked; against a blank block it takes 13, giving 51, to count as
                        // differing.
                        a += 255 - qGray(previewGray.pixel(x, y));
                        b += 255 - qGray(printed.pixel(x + area.left(), y + area.top()));
                    }
                a /= block * block;
                b /= block * block;
                ++blocks;
                if (a > 20 || b > 20) ++inked;
                if (std::abs(a - b) > 48) ++differing;
            }
        }
        // More than a twentieth of the blocks must hold ink, or two blank pages would match. Of
        // 10000 blocks at least 501 must be inked, and at most 199 may differ.
        QVERIFY(inked > blocks / 20);
        QVERIFY2(differing * 100 < blocks * 2,
                 qPrintable(QStringLiteral("%1 of %2 blocks differ").arg(differing).arg(blocks)));
    }

    void unattendedRunPrintsAndEnds_data() {
        QTest::addColumn<int>("fullPages");
        QTest::newRow("three pages") << 3;
        QTest::newRow("empty file") << 0;
    }

    void unattendedRunPrintsAndEnds() {
        QFETCH(int, fullPages);
        const int rows = rowsPerPage(*makePrintView(), HexPageGeometry::of(*m_printer));
        const QString file = m_temp.filePath(QStringLiteral("capture-%1.bin").arg(fullPages));
        // One byte more than the full pages before the last: with 50 rows, three pages need 50 *
        // 16 * 2 + 1 = 1601 bytes. For 0 the file is empty, and the run must still end with exit
        // code 0 but send no job.
        QVERIFY(writeFileBytes(file, QByteArray(fullPages > 0 ? rows * 16 * (fullPages - 1) + 1 : 0, 'A')));
        QProcess analyzer;
        analyzer.setProcessChannelMode(QProcess::SeparateChannels);
        analyzer.start(analyzerCopy(), {file, QStringLiteral("/p")});
        QVERIFY(analyzer.waitForFinished(60000));
        QCOMPARE(analyzer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(analyzer.exitCode(), 0);
        if (fullPages == 0) {
            QCOMPARE(jobsBeforeMarker(), QStringList());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
        const QString pdf = m_cups.pdfs().first();
        QCOMPARE(pdfPages(pdf), fullPages);
        const QStringList pages = pdfPageTexts(pdf);
        // The header, above the first row (a long name may get a text line of its own).
        const QString header = pages.first().left(pages.first().indexOf(QStringLiteral("\n0x000 ")));
        QVERIFY2(header.contains(file) && header.contains(QStringLiteral("(WIN)")) &&
                     header.contains(QStringLiteral("3 pages")),
                 qPrintable(pages.first()));
        QVERIFY2(nonEmptyLines(pages.last()).last().trimmed().endsWith(QStringLiteral(" 3")),
                 qPrintable(pages.last()));
    }

    void unattendedRunEndsWithTheJobsOutcome_data() {
        QTest::addColumn<bool>("accepting");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("printed") << true << 0;
        QTest::newRow("refused by the queue") << false << 1;
    }

    // The window of the unattended run in this process: its end is asked for with the code.
    void unattendedRunEndsWithTheJobsOutcome() {
        QFETCH(bool, accepting);
        QFETCH(int, exitCode);
        const QString file = m_temp.filePath(QStringLiteral("outcome.bin"));
        QVERIFY(writeFileBytes(file, QByteArray(100, 'C')));
        QVERIFY(m_cups.acceptJobs(accepting));
        const auto reset = qScopeGuard([this] { m_cups.acceptJobs(true); });
        MainWindowFixture f;
        QList<int> exitCodes;
        TfmMainSeams seams;
        // Records the requested exit code instead of ending the program, which here would be the
        // test itself.
        seams.RequestTermination = [&](int code) { exitCodes << code; };
        f.create({file, QStringLiteral("/p")}, seams);
        // The end must be asked for exactly once; a refused job also shows one error.
        QCOMPARE(exitCodes, QList<int>{exitCode});
        QCOMPARE(f.ui.errors.size(), accepting ? 0 : 1);
        if (accepting) QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
    }

    void unattendedRunWithoutPrinterSaysWhyOnStderr() {
        const QString file = m_temp.filePath(QStringLiteral("small.bin"));
        QVERIFY(writeFileBytes(file, QByteArray(100, 'B')));
        QProcess analyzer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at a socket that does not exist, for this child process only; the
        // test's own environment stays as it is.
        env.insert(QStringLiteral("CUPS_SERVER"), m_temp.filePath(QStringLiteral("no-scheduler.sock")));
        analyzer.setProcessEnvironment(env);
        analyzer.start(analyzerCopy(), {file, QStringLiteral("/p")});
        QVERIFY(analyzer.waitForStarted());
        QByteArray errors;
        // Output can arrive in pieces, so each try adds to what was read before and searches the
        // whole.
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += analyzer.readAllStandardError()).contains("No printer is available."), 30000);
        // The message waits for the user, as an ordinary print window would.
        analyzer.kill();
        // Lets the killed process finish before its QProcess object is destroyed.
        analyzer.waitForFinished(5000);
    }
};

// QTEST_MAIN provides the QApplication that the dialogs and the main window need.
QTEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
