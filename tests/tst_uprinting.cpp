// The print window: opening from the view's settings, the option controls writing back,
// page and zoom controls, the margin rollback, font, printer setup, Print and auto-print.

#include "dialogdriver.h"
#include "printfixture.h"
#include "printing/updown.h"
#include "printing/uprinting.h"
#include "scriptedui.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The page range one print request asked for, kept in place of real printing. Pages count from 1
// and both ends belong to the range, so 3 to 3 is one page and 1 to 0 is what an empty document
// yields.
struct Job {
    int first = 0;
    int last = 0;
};

} // namespace

// The tests share one printer and one setup action, while views and windows are made anew in each
// test. A test that changes the printer or connects to the action has to undo that before it ends,
// or later tests start from a different page.
class TestUPrinting : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp;
    // Filled in initTestCase, since the environment has to be set before a QPrinter exists.
    // Declared after m_temp so that it is destroyed first, while the directory of its output file
    // is still there.
    std::unique_ptr<QPrinter> m_printer;
    QAction m_setup{QStringLiteral("Print Setup...")};

    // A window shown without its modal loop, so the test can drive it.
    std::unique_ptr<TfmPrinting> open(THexEditorEx& view, QList<Job>* jobs = nullptr) {
        // The last argument switches auto-print off. The window works on the shared printer
        // itself, so a change of orientation made later in a test reaches it.
        auto window = std::make_unique<TfmPrinting>(view, &m_setup, *m_printer, false);
        // Put in before the window is shown, so no click can start a real job. The lambda keeps
        // the bare pointer: a caller has to declare its job list before the window so that the
        // list outlives it.
        window->PrintJob = [jobs](THexEditorEx&, int first, int last) {
            if (jobs) jobs->append(Job{first, last});
            return true;
        };
        window->show();
        return window;
    }

    int pagesOf(THexEditorEx& view) { return HexPageCount(view, *m_printer); }

    // Builds a document of exactly the wanted page count: full pages of 16 bytes per row, then one
    // byte that opens the last page. With 50 rows per page, 3 pages need 50 * 16 * 2 + 1 = 1601
    // bytes. The argument must be at least 1, as 0 would give a negative size.
    std::unique_ptr<THexEditorEx> viewOfPages(int pages) {
        // The rows are measured on a view with default options and the printer's present
        // orientation. Other margins or a landscape page give a different page count for the same
        // bytes.
        const int rows = rowsPerPage(*makePrintView(), HexPageGeometry::of(*m_printer));
        return makePrintView(qint64(rows) * 16 * (pages - 1) + 1);
    }

private slots:
    // QtTest runs this once before the first test. The order matters: the environment variable
    // comes first, then the printer, then its PDF output, which lets the shared printer work
    // without a print system.
    void initTestCase() {
        // No scheduler at all: a printer can only be the PDF file below.
        qputenv("CUPS_SERVER", m_temp.filePath(QStringLiteral("no-scheduler.sock")).toLocal8Bit());
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_temp.filePath(QStringLiteral("out.pdf")));
        m_setup.setToolTip(QStringLiteral("Change printer options"));
    }

    // Opens the window on untouched options, so the values below are the defaults that other tests
    // build on. The expected minimum size takes the larger value per dimension: a size hint of 580
    // by 500 would give 600 by 500.
    void defaultsOfTheForm() {
        ScriptedUi ui;
        auto view = makePrintView(100);
        auto w = open(*view);
        QCOMPARE(w->windowTitle(), QStringLiteral("Print"));
        // The design size, or more where the fonts need it: the controls never overlap.
        QCOMPARE(w->minimumSize(), QSize(600, 470).expandedTo(w->minimumSizeHint()));
        QVERIFY(w->height() >= w->minimumSizeHint().height());
        // Text and tool tip come from the action handed to the window, so these two lines check
        // that the button mirrors m_setup.
        QCOMPARE(w->btnSetup->text(), QStringLiteral("Print Setup..."));
        QCOMPARE(w->btnSetup->toolTip(), QStringLiteral("Change printer options"));
        QCOMPARE(w->edZoom->text(), QStringLiteral("100"));
        QCOMPARE(w->udZoom->minimum(), 50);
        QCOMPARE(w->udZoom->maximum(), 500);
        QCOMPARE(w->edMarginTop->text(), QStringLiteral("15"));
        QCOMPARE(w->edMarginLeft->text(), QStringLiteral("20"));
        QCOMPARE(w->edMarginRight->text(), QStringLiteral("25"));
        QCOMPARE(w->edMarginBottom->text(), QStringLiteral("25"));
        QCOMPARE(w->edPageHeader->text(), QStringLiteral("%F|(%<)|%P pages"));
        QCOMPARE(w->edPageFooter->text(), QStringLiteral("%d %t||%p"));
        QVERIFY(w->cbColors->isChecked());
        // The background box is usable here because colours are on; switching to monochrome
        // disables it, as optionControlsWriteTheFlags shows.
        QVERIFY(w->cbBack->isEnabled() && !w->cbBack->isChecked());
        QVERIFY(w->cbSelBold->isChecked());
        QVERIFY(w->cbPrintRuler->isEnabled() && !w->cbPrintRuler->isChecked());
        QVERIFY(w->previewPicture());
        QVERIFY(ui.errors.isEmpty());
    }

    // The rows pair the state before opening with the state after it. flagsAfter is separate from
    // flags because opening may itself correct the stored options.
    void opening_data() {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("showRuler");
        QTest::addColumn<QString>("checkedRadio");
        QTest::addColumn<bool>("selectionEnabled");
        QTest::addColumn<bool>("highlightEnabled");
        QTest::addColumn<int>("flagsAfter");
        // With nothing selected the window falls back to all pages on screen but leaves the stored
        // selection flag alone, so flagsAfter equals flags.
        QTest::newRow("stale selection flag without selection")
            << false << int(pfSelectionOnly | pfSelectionBold) << true << "rbPrintAllPages" << false << true
            << int(pfSelectionOnly | pfSelectionBold);
        // When only the selection prints, the highlight box is disabled, yet its flag stays set
        // and is not lost by opening the window.
        QTest::newRow("selection flag with selection")
            << true << int(pfSelectionOnly | pfSelectionBold) << true << "rbPrintSelection" << true << false
            << int(pfSelectionOnly | pfSelectionBold);
        QTest::newRow("editor view") << true << int(pfCurrentViewOnly) << true << "rbPrintCurrentView" << true
                                     << true << int(pfCurrentViewOnly);
        // The two range flags exclude each other. When both are stored the selection wins, and the
        // editor view flag is removed from the options rather than just ignored.
        QTest::newRow("selection wins over editor view")
            << true << int(pfSelectionOnly | pfCurrentViewOnly) << true << "rbPrintSelection" << true << false
            << int(pfSelectionOnly);
        // Unlike the stale selection flag, a ruler flag that the view cannot honour is cleared on
        // opening, which leaves 0.
        QTest::newRow("view without ruler drops the ruler flag")
            << false << int(pfIncludeRuler) << false << "rbPrintAllPages" << false << true << 0;
    }

    void opening() {
        QFETCH(bool, selection);
        QFETCH(int, flags);
        QFETCH(bool, showRuler);
        QFETCH(QString, checkedRadio);
        QFETCH(bool, selectionEnabled);
        QFETCH(bool, highlightEnabled);
        QFETCH(int, flagsAfter);
        ScriptedUi ui;
        auto view = makePrintView(1000);
        view->setShowRuler(showRuler);
        if (selection) {
            view->document().setSelectionStart(10);
            view->document().setSelectionEnd(20);
        }
        // The flags go in before the window opens, because opening is what reads them into the
        // controls.
        view->printOptions().Flags = flags;
        auto w = open(*view);
        // The radio button is looked up by object name so that a data row can name it as text. A
        // wrong name gives null, which the next check catches before the pointer is used.
        auto* checked = w->findChild<QRadioButton*>(checkedRadio);
        QVERIFY(checked && checked->isChecked());
        QCOMPARE(w->rbPrintSelection->isEnabled(), selectionEnabled);
        QCOMPARE(w->cbSelBold->isEnabled(), highlightEnabled);
        QCOMPARE(w->cbPrintRuler->isEnabled(), showRuler);
        QCOMPARE(view->printOptions().Flags, flagsAfter);
    }

    // Equal start and end mark one selected byte, not an empty selection. Treating it as empty
    // would leave the selection button disabled, and the click below would do nothing.
    void oneBytePrintedAsSelectionIsOnePage() {
        ScriptedUi ui;
        auto view = viewOfPages(3);
        view->document().setSelectionStart(5);
        view->document().setSelectionEnd(5);
        auto w = open(*view);
        // Checked first so that the later maximum of 1 is known to come from the click and not
        // from a short document.
        QCOMPARE(w->lbPageNum->text(), QStringLiteral("of 3"));
        w->rbPrintSelection->click();
        QVERIFY(view->printOptions().Flags & pfSelectionOnly);
        QCOMPARE(w->udPage->maximum(), 1);
        QVERIFY(!w->cbSelBold->isEnabled());
    }

    // The three sizes cover the limits of the page controls: no page to select, one page with
    // nothing to step to, and enough pages to step through.
    void pageControls_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty document") << 0 << "0" << false;
        QTest::newRow("one page") << 1 << "1" << false;
        QTest::newRow("three pages") << 3 << "1" << true;
    }

    void pageControls() {
        QFETCH(int, pages);
        QFETCH(QString, page);
        QFETCH(bool, enabled);
        ScriptedUi ui;
        // An empty document is made directly, since viewOfPages cannot express zero pages.
        auto view = pages == 0 ? makePrintView(0) : viewOfPages(pages);
        QList<Job> jobs;
        auto w = open(*view, &jobs);
        QCOMPARE(w->edPage->text(), page);
        QCOMPARE(w->lbPageNum->text(), QStringLiteral("of %1").arg(pages));
        // The four page controls switch together and need at least two pages. The list is typed as
        // QWidget pointers because its members have different widget classes.
        for (QWidget* c : std::initializer_list<QWidget*>{w->Label1, w->edPage, w->udPage, w->lbPageNum})
            QCOMPARE(c->isEnabled(), enabled);
        QVERIFY(w->previewPicture());
        QCOMPARE(w->previewPicture()->page(), page.toInt());
        // Printing all pages passes 1 as the first page and the page count as the last. For the
        // empty document that is 1 to 0, and PrintJob is still called once with this empty range.
        w->Button1->click();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].first, 1);
        QCOMPARE(jobs[0].last, pages);
        QVERIFY(ui.errors.isEmpty());
    }

    // Covers the way from no page to one page. The selected page is 0 at first and has to move up
    // to 1 with the new count, not just stay within the new maximum.
    void firstBytesOfAnEmptyDocumentSelectPageOne() {
        ScriptedUi ui;
        auto view = makePrintView(0);
        QList<Job> jobs;
        auto w = open(*view, &jobs);
        QCOMPARE(w->edPage->text(), QStringLiteral("0"));
        // The byte goes straight into the document, past the window's controls, so the window has
        // to find the new page count by itself at its next refresh.
        view->document().appendBytes("A", 1);
        w->cbColors->click(); // the next option change counts the pages again
        QCOMPARE(w->lbPageNum->text(), QStringLiteral("of 1"));
        QCOMPARE(w->edPage->text(), QStringLiteral("1"));
        QCOMPARE(w->udPage->position(), 1);
        QCOMPARE(w->previewPicture()->page(), 1);
        QCOMPARE(w->previewPicture()->byteCount(), 1);
        // Printing the current page uses the selected page number, so a leftover 0 would show up
        // here as a job from 0 to 0.
        w->rbPrintCurrentPage->click();
        w->Button1->click();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].first, 1);
        QCOMPARE(jobs[0].last, 1);
        QVERIFY(ui.errors.isEmpty());
    }

    // Steps 1, 2, 3 and then once more against the upper limit. The page field, the preview and
    // the job for the current page have to agree on the same number after that.
    void pageUpDownPreviewsAndCurrentPagePrintsIt() {
        ScriptedUi ui;
        auto view = viewOfPages(3);
        QList<Job> jobs;
        auto w = open(*view, &jobs);
        w->udPage->stepUp();
        QCOMPARE(w->edPage->text(), QStringLiteral("2"));
        QCOMPARE(w->previewPicture()->page(), 2);
        w->udPage->stepUp();
        w->udPage->stepUp(); // stays at the last page
        QCOMPARE(w->edPage->text(), QStringLiteral("3"));
        QCOMPARE(w->previewPicture()->page(), 3);
        w->rbPrintCurrentPage->click();
        w->Button1->click();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].first, 3);
        QCOMPARE(jobs[0].last, 3);
        QVERIFY(w->isVisible()); // the window stays open after Print
    }

    void fewerPagesSelectTheLastPage() {
        ScriptedUi ui;
        auto view = viewOfPages(3);
        // Bytes 0 to 40 are 41 bytes, which fill three rows of 16 and so fit on one page, while
        // the whole document has three.
        view->document().setSelectionStart(0);
        view->document().setSelectionEnd(40);
        auto w = open(*view);
        w->udPage->stepUp();
        w->udPage->stepUp();
        QCOMPARE(w->edPage->text(), QStringLiteral("3"));
        // Page 3 is selected when the range shrinks to a single page. The selection has to drop to
        // the last page left, or the preview would show a page that is outside the range.
        w->rbPrintSelection->click();
        QCOMPARE(w->udPage->maximum(), 1);
        QCOMPARE(w->edPage->text(), QStringLiteral("1"));
        QCOMPARE(w->previewPicture()->page(), 1);
    }

    void optionControlsWriteTheFlags() {
        ScriptedUi ui;
        auto view = makePrintView(100);
        auto w = open(*view);
        // A reference into the view's live options, so the checks below see what a control wrote
        // without fetching the flags again.
        int& flags = view->printOptions().Flags;
        w->cbColors->click();
        QVERIFY(flags & pfMonochrome);
        QVERIFY(!w->cbBack->isEnabled());
        // Colours have to be back on before the next step: the background box is disabled in
        // monochrome, and a click on a disabled box changes nothing.
        w->cbColors->click();
        QVERIFY(!(flags & pfMonochrome));
        w->cbBack->click();
        QVERIFY(flags & pfUseBackgroundColor);
        w->cbSelBold->click();
        QVERIFY(!(flags & pfSelectionBold));
        w->cbPrintRuler->click();
        QVERIFY(flags & pfIncludeRuler);
        w->rbPrintCurrentView->click();
        QVERIFY(flags & pfCurrentViewOnly);
        // Going back to all pages has no flag of its own; it shows as both range flags being
        // clear.
        w->rbPrintAllPages->click();
        QVERIFY(!(flags & (pfCurrentViewOnly | pfSelectionOnly)));
        QTest::keyClicks(w->edPageHeader, QStringLiteral("!"));
        QCOMPARE(view->printOptions().PageHeader, QStringLiteral("%F|(%<)|%P pages!"));
        // An empty footer is a valid setting and is stored as such, not replaced with the default
        // text.
        w->edPageFooter->clear();
        QCOMPARE(view->printOptions().PageFooter, QString());
        QVERIFY(ui.errors.isEmpty());
    }

    // Three kinds of input are told apart: numbers that fit are stored, unfinished text such as a
    // lone sign waits without touching the options, and the rest puts the old number back. Only a
    // number that leaves no room brings a message.
    void margins_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text"); // the field's new text
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("margins"); // left, top, right, bottom afterwards
        QTest::addColumn<QString>("error");
        // The form's defaults in the order of the margins column, left 20 and top 15 first, which
        // differs from the order of the fields in other tests.
        const QList<int> unchanged{20, 15, 25, 25};
        QTest::newRow("number") << "edMarginTop"
                                << "30"
                                << "30" << QList<int>{20, 30, 25, 25} << "";
        QTest::newRow("negative") << "edMarginTop"
                                  << "-5"
                                  << "-5" << QList<int>{20, -5, 25, 25} << "";
        QTest::newRow("a letter puts the number back") << "edMarginTop"
                                                       << "15x"
                                                       << "15" << unchanged << "";
        // An empty field stays empty while the option keeps 15. Putting the number back at once
        // would make it impossible to clear the field and type a new value.
        QTest::newRow("empty changes nothing") << "edMarginTop"
                                               << ""
                                               << "" << unchanged << "";
        QTest::newRow("a sign waits for digits") << "edMarginTop"
                                                 << "-"
                                                 << "-" << unchanged << "";
        // 280 is a proper number, so it passes the text check and fails at the layout. Field and
        // option both return to 15, this time with a message.
        QTest::newRow("no room for a row") << "edMarginTop"
                                           << "280"
                                           << "15" << unchanged << "Invalid page margins.";
        // Far beyond the paper: no wrap in the pixel arithmetic turns them into a small margin.
        QTest::newRow("largest left margin") << "edMarginLeft"
                                             << "2147483647"
                                             << "20" << unchanged << "Invalid page margins.";
        QTest::newRow("two billion top") << "edMarginTop"
                                         << "2000000000"
                                         << "15" << unchanged << "Invalid page margins.";
        // One above the largest signed 32-bit value, so it does not parse and is treated like a
        // letter: put back quietly. The row with 2147483647 still parses and therefore gets the
        // message.
        QTest::newRow("beyond 32 bits is no number") << "edMarginTop"
                                                     << "2147483648"
                                                     << "15" << unchanged << "";
    }

    void margins() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QList<int>, margins);
        QFETCH(QString, error);
        ScriptedUi ui;
        auto view = makePrintView(100);
        auto w = open(*view);
        auto* edit = w->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        // setText replaces the text in one change, so the window judges 280 once and not 2, 28 and
        // 280 in turn. That is why one message at most is expected.
        edit->setText(text);
        QCOMPARE(edit->text(), shown);
        const THexPrintOptions& o = view->printOptions();
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((QList<int>{o.MarginLeft, o.MarginTop, o.MarginRight, o.MarginBottom}), margins);
        QCOMPARE(ui.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QVERIFY(w->previewPicture());
        // After a refused margin the preview must have been laid out again with the restored
        // values, so it has rows to show.
        QVERIFY(w->previewPicture()->rowCount() > 0);
    }

    // The same key at the start and in the middle of 10 gives the text 110 both times; the
    // expected cursor, 1 or 2, is what tells the two apart. The end positions 16 and 9 are the
    // lengths of the default header and footer.
    void typingInsideAFieldStaysWhereTyped_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        // Every margin starts at 10, header and footer at their defaults.
        for (const char* margin : {"edMarginTop", "edMarginLeft", "edMarginRight", "edMarginBottom"}) {
            QTest::addRow("%s start", margin) << margin << 0 << "1"
                                              << "110" << 1;
            QTest::addRow("%s middle", margin) << margin << 1 << "1"
                                               << "110" << 2;
            QTest::addRow("%s end", margin) << margin << 2 << "1"
                                            << "101" << 3;
        }
        QTest::newRow("header start") << "edPageHeader" << 0 << "XY"
                                      << "XY%F|(%<)|%P pages" << 2;
        QTest::newRow("header middle") << "edPageHeader" << 2 << "XY"
                                       << "%FXY|(%<)|%P pages" << 4;
        QTest::newRow("header end") << "edPageHeader" << 16 << "XY"
                                    << "%F|(%<)|%P pagesXY" << 18;
        QTest::newRow("footer start") << "edPageFooter" << 0 << "XY"
                                      << "XY%d %t||%p" << 2;
        QTest::newRow("footer middle") << "edPageFooter" << 3 << "XY"
                                       << "%d XY%t||%p" << 5;
        QTest::newRow("footer end") << "edPageFooter" << 9 << "XY"
                                    << "%d %t||%pXY" << 11;
    }

    // Guards against the window writing a field's text back while the user types in it.
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so either the
    // cursor check or the undo check would fail.
    void typingInsideAFieldStaysWhereTyped() {
        QFETCH(QString, field);
        QFETCH(int, position);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        ScriptedUi ui;
        auto view = makePrintView(100);
        THexPrintOptions& options = view->printOptions();
        // Set before opening, because the window fills its fields from the options. One common
        // value lets the same rows serve all four margin fields.
        options.MarginLeft = options.MarginTop = options.MarginRight = options.MarginBottom = 10;
        auto w = open(*view);
        auto* edit = w->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const QString before = edit->text();
        edit->setCursorPosition(position);
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->cursorPosition(), cursor);
        // The six settings are gathered as text so that a row needs no link from its field to an
        // option: the typed text just has to appear among them.
        const QStringList settings{QString::number(options.MarginTop), QString::number(options.MarginLeft),
                                   QString::number(options.MarginRight), QString::number(options.MarginBottom),
                                   options.PageHeader, options.PageFooter};
        QVERIFY2(settings.contains(text), qPrintable(settings.join(u',')));
        // The field's own undo still knows the typing.
        QVERIFY(edit->isUndoAvailable());
        // QLineEdit joins characters typed in a row into one undo step, so a single Ctrl+Z takes
        // back both letters of XY.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), before);
        QVERIFY(ui.errors.isEmpty());
    }

    // Typing -12 passes through a lone sign and -1, and neither may be replaced on the way. The
    // letter after it brings back the last accepted text, -12, not the 25 the field opened with.
    void typingIntoAMarginKeepsEveryKeystroke() {
        ScriptedUi ui;
        auto view = makePrintView(100);
        auto w = open(*view);
        // With the whole text selected, the first key replaces 25 instead of being added to it.
        w->edMarginBottom->selectAll();
        QTest::keyClicks(w->edMarginBottom, QStringLiteral("-12"));
        QCOMPARE(w->edMarginBottom->text(), QStringLiteral("-12"));
        QCOMPARE(view->printOptions().MarginBottom, -12);
        QTest::keyClicks(w->edMarginBottom, QStringLiteral("q"));
        QCOMPARE(w->edMarginBottom->text(), QStringLiteral("-12"));
        QVERIFY(ui.errors.isEmpty());
    }

    void marginsThatNeverFitFallBackToZero() {
        ScriptedUi ui;
        auto view = makePrintView(100);
        auto w = open(*view);
        // A header and footer that alone leave no room: the saved margins fail as well.
        view->printOptions().MarginTop = 300;
        // The keystroke makes the window check the margins. Undoing the left margin alone does not
        // help, because the top margin of 300 is still too large, so the last resort is zero
        // margins. The user sees one message for the whole sequence.
        QTest::keyClicks(w->edMarginLeft, QStringLiteral("1"));
        QCOMPARE(ui.errors, QStringList{"Invalid page margins."});
        QCOMPARE(view->printOptions().MarginTop, 0);
        QCOMPARE(view->printOptions().MarginLeft, 0);
        QCOMPARE(w->edMarginTop->text(), QStringLiteral("0"));
    }

    // Steps of 50 from 100: one step down gives 50, and twelve steps up would give 700 but stop at
    // the limit of 500. The two areas make either the width or the height the tighter side.
    void zoomAndFit_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("zoomSteps"); // from 100 in steps of 50
        QTest::addColumn<bool>("fitByWidth");
        QTest::addColumn<int>("percent");
        QTest::newRow("tall narrow area: by width") << QSize(300, 900) << 0 << true << 100;
        QTest::newRow("wide low area: by height") << QSize(900, 300) << 0 << false << 100;
        QTest::newRow("zoom 50") << QSize(300, 900) << -1 << true << 50;
        QTest::newRow("zoom 500 clamps at 500") << QSize(300, 900) << 12 << true << 500;
    }

    void zoomAndFit() {
        QFETCH(QSize, area);
        QFETCH(int, zoomSteps);
        QFETCH(bool, fitByWidth);
        QFETCH(int, percent);
        ScriptedUi ui;
        auto view = makePrintView(100);
        auto w = open(*view);
        // The new size takes effect through the layout, so the next line runs the event loop until
        // the area has it before anything is measured.
        w->sbPreview->setFixedSize(area);
        QTRY_COMPARE(w->sbPreview->size(), area);
        // Kept to compare the address later: the same picture object after zooming shows that the
        // page was not composed again.
        const HexPagePicture* picture = w->previewPicture();
        for (int i = 0; i < std::abs(zoomSteps); ++i)
            zoomSteps > 0 ? w->udZoom->stepUp() : w->udZoom->stepDown();
        QCOMPARE(w->edZoom->text(), QString::number(percent));
        QCOMPARE(w->previewPicture(), picture); // zoom rescales, it does not rebuild
        const QSizeF mm = picture->physicalSize();
        const float r = float(mm.width() / mm.height());
        // The 16 pixels are a border of 8 on both sides, matching the position (8, 8) below. For a
        // page of 210 by 297 mm in an area 300 wide, the width is 284 and the height 284 * 297 /
        // 210, rounded to 402.
        int fw = area.width() - 16, fh = int(std::lrint(fw / r));
        if (!fitByWidth) {
            fh = area.height() - 16;
            fw = int(std::lrint(fh * r));
        }
        // Zoom is applied to the already rounded fit size with integer division. From 284 by 402,
        // 50 percent gives 142 by 201 and 500 percent gives 1420 by 2010.
        QCOMPARE(w->imgPreview->size(), QSize(fw * percent / 100, fh * percent / 100));
        QCOMPARE(w->imgPreview->pos(), QPoint(8, 8));
        if (percent == 500) QTRY_VERIFY(w->sbPreview->verticalScrollBar()->maximum() > 0);
    }

    void fontDialogStartsFromTheFontInUse() {
        ScriptedUi ui;
        auto view = makePrintView(100);
        QList<QFont> offered;
        QFont chosen(QStringLiteral("DejaVu Sans Mono"));
        chosen.setPointSize(9);
        // Each round opens a new window on the same view, so the font offered in the second round
        // can only have come through the view's settings.
        for (int round = 0; round < 2; ++round) {
            auto w = open(*view);
            // Stands in for the font dialog. The font comes in as the preselected one and goes out
            // as the chosen one, and true means the user confirmed.
            w->FontDialog1 = [&](QFont& font, QWidget*) {
                offered << font;
                font = chosen;
                return true;
            };
            w->Button3->click();
        }
        QCOMPARE(offered.size(), 2);
        // The editor font first, as the face it resolves to, at the size it prints at.
        QCOMPARE(offered[0].family(), QFontInfo(view->font()).family());
        QCOMPARE(offered[0].pointSizeF(), 11.25);
        QCOMPARE(offered[1].pointSize(), 9); // then the one chosen
        QVERIFY(!view->useEditorFontForPrinting());
        QCOMPARE(view->printFont().pointSize(), 9);
    }

    void realFontDialog_data() {
        QTest::addColumn<bool>("changeFont");
        QTest::newRow("OK unchanged") << false;
        QTest::newRow("another size") << true;
    }

    // The program's own font dialog, not a stand-in: what it preselects decides what OK prints.
    void realFontDialog() {
        // Confirming the dialog without a change must print exactly as before, although the view
        // then switches from the editor font to a print font of its own.
        QFETCH(bool, changeFont);
        ScriptedUi ui;
        auto view = makePrintView(100);
        const QFontInfo editor(view->font());
        const HexPageGeometry page = HexPageGeometry::of(*m_printer);
        // Taken from a composed page, so it is the font that really prints, not just a setting.
        // QFontInfo copies what it needs before the temporary composer is gone.
        const QFontInfo printedBefore(HexPageComposer(*view, page).layout().font);
        auto w = open(*view);
        QFont shown;
        // The click on the font button blocks while the dialog is open, so the driver has to be in
        // place first; it then acts inside the dialog and accepts it.
        DialogDriver<QFontDialog> driver([&](QFontDialog& dialog) {
            shown = dialog.currentFont();
            if (changeFont) {
                QFont other = shown;
                other.setPointSize(8);
                dialog.setCurrentFont(other);
            }
            dialog.accept();
        });
        w->Button3->click();
        // Without this check a dialog that did not appear would leave the shown font at its
        // default, and the comparisons below would say nothing about the dialog.
        QCOMPARE(driver.seen, 1);
        QCOMPARE(QFontInfo(shown).family(), editor.family());
        QCOMPARE(QFontInfo(shown).styleName(), editor.styleName());
        QVERIFY(!QFontInfo(shown).italic());
        // pointSize gives whole points, so the 11.25 points offered in the test before this one
        // read as 11.
        QCOMPARE(shown.pointSize(), 11);
        QVERIFY(!view->useEditorFontForPrinting());
        const QFontInfo printedAfter(HexPageComposer(*view, page).layout().font);
        QCOMPARE(printedAfter.family(), printedBefore.family());
        QCOMPARE(printedAfter.styleName(), printedBefore.styleName());
        QCOMPARE(printedAfter.italic(), false);
        if (changeFont)
            QVERIFY(printedAfter.pixelSize() < printedBefore.pixelSize());
        else
            QCOMPARE(printedAfter.pixelSize(), printedBefore.pixelSize());
        QVERIFY(ui.errors.isEmpty());
    }

    void printerSetupRefreshes() {
        ScriptedUi ui;
        auto view = viewOfPages(3);
        auto w = open(*view);
        QCOMPARE(w->lbPageNum->text(), QStringLiteral("of 3"));
        int ran = 0;
        auto c = connect(&m_setup, &QAction::triggered, this, [&] {
            ++ran;
            m_printer->setPageOrientation(QPageLayout::Landscape);
        });
        w->btnSetup->click();
        // The action outlives this test while the lambda refers to local variables, so the
        // connection must not remain.
        disconnect(c);
        // Put back before the first check, because a failing check leaves the function at once and
        // would hand later tests a landscape printer. The preview keeps the landscape page it was
        // built with, which the last check relies on.
        m_printer->setPageOrientation(QPageLayout::Portrait);
        QCOMPARE(ran, 1);
        QVERIFY(w->lbPageNum->text() != QStringLiteral("of 3")); // fewer rows per landscape page
        QVERIFY(w->previewPicture()->physicalSize().width() > w->previewPicture()->physicalSize().height());
    }

    // A selection of a few bytes is present on purpose: auto-print still sends pages 1 to 3. The
    // job reports failure, yet the window closes as accepted, so the dialog's result does not tell
    // whether printing worked.
    void autoPrintPrintsEverythingAndCloses() {
        ScriptedUi ui;
        auto view = viewOfPages(3);
        view->document().setSelectionStart(0);
        view->document().setSelectionEnd(3);
        TfmPrinting w(*view, &m_setup, *m_printer, true);
        QList<Job> jobs;
        w.PrintJob = [&](THexEditorEx&, int first, int last) {
            jobs.append(Job{first, last});
            return false;
        };
        // exec returns only when the window closes itself, since nothing here clicks a button.
        QCOMPARE(w.exec(), int(QDialog::Accepted));
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].first, 1);
        QCOMPARE(jobs[0].last, 3);
    }

    void autoPrintWaitsWhenThePrinterCannotBeReached() {
        ScriptedUi ui;
        auto view = viewOfPages(3);
        QPrinter nowhere(QPrinter::HighResolution); // no scheduler: no printer at all
        TfmPrinting w(*view, &m_setup, nowhere, true);
        int jobs = 0;
        w.PrintJob = [&](THexEditorEx&, int, int) { return ++jobs > 0; };
        bool stayedOpen = false;
        QStringList shown;
        // exec blocks the test, so a timer does the checking from inside the dialog's event loop
        // and finally closes the window.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // The timer may fire before the window is up or the message has come; it then does
            // nothing and tries again 20 ms later.
            if (ui.errors.isEmpty() || !w.isVisible()) return;
            QCoreApplication::processEvents(); // an auto-print message would run now
            // Recorded while the dialog runs, because after exec the window is closed and its
            // visibility proves nothing.
            stayedOpen = w.isVisible() && jobs == 0;
            // The user still sees the options to print with once a printer is there.
            shown = QStringList{w.edMarginTop->text(),    w.edMarginLeft->text(), w.edMarginRight->text(),
                                w.edMarginBottom->text(), w.edPageHeader->text(), w.edPageFooter->text(),
                                w.lbPageNum->text(),      w.edPage->text()};
            // The states are stored as 1 or 0 so that they fit the same text list: colours,
            // highlight, then the page stepper.
            shown << QString::number(w.cbColors->isChecked()) << QString::number(w.cbSelBold->isChecked())
                  << QString::number(w.udPage->isEnabled());
            // Closes the window and so ends exec; without it the test would wait forever.
            w.Button2->click();
        });
        poll.start(20);
        w.exec();
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY2(ui.errors.first().startsWith(QStringLiteral("No printer is available.")),
                 qPrintable(ui.errors.first()));
        QVERIFY(stayedOpen);
        QCOMPARE(jobs, 0);
        QVERIFY(!w.previewPicture());
        // The document has three pages on the PDF printer, but without a printer there is no page
        // to measure, so the window shows one page and a disabled stepper. The options still
        // appear with their usual defaults.
        QCOMPARE(shown, (QStringList{"15", "20", "25", "25", "%F|(%<)|%P pages", "%d %t||%p", "of 1", "1",
                                     "1", "1", "0"}));
    }

    void withoutPrinterOptionChangesAreQuiet_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("cursor"); // where the keys go in; -1: at the end
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("header") << "edPageHeader" << -1 << "XY"
                                << "%F|(%<)|%P pagesXY";
        QTest::newRow("inside the header") << "edPageHeader" << 2 << "XY"
                                           << "%FXY|(%<)|%P pages";
        QTest::newRow("footer") << "edPageFooter" << -1 << "XY"
                                << "%d %t||%pXY";
        QTest::newRow("start of the footer") << "edPageFooter" << 0 << "XY"
                                             << "XY%d %t||%p";
        QTest::newRow("margin") << "edMarginTop" << -1 << "0"
                                << "150";
        // Two zeros after the first digit of 15 give 1005. That is far more than the 280 refused
        // in the margins test, but with no page to check against, the number is accepted.
        QTest::newRow("inside a margin") << "edMarginTop" << 1 << "00"
                                         << "1005";
        // Refusing letters needs no page, so it works the same without a printer.
        QTest::newRow("letter in a margin") << "edMarginTop" << -1 << "q"
                                            << "15";
    }

    // Showing the window gives one message about the missing printer. Later option changes still
    // reach the settings but must not repeat it, or each keystroke would bring up another box.
    void withoutPrinterOptionChangesAreQuiet() {
        QFETCH(QString, field);
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        ScriptedUi ui;
        auto view = viewOfPages(3);
        QPrinter nowhere(QPrinter::HighResolution); // no scheduler: no printer at all
        TfmPrinting w(*view, &m_setup, nowhere, false);
        int jobs = 0;
        w.PrintJob = [&](THexEditorEx&, int, int) { return ++jobs > 0; };
        w.show();
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY2(ui.errors.first().startsWith(QStringLiteral("No printer is available.")),
                 qPrintable(ui.errors.first()));

        auto* edit = w.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        // A negative cursor stands for the end of the text; the false argument moves there without
        // selecting, so the keys are added rather than replacing something.
        if (cursor < 0)
            edit->end(false);
        else
            edit->setCursorPosition(cursor);
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->text(), text);
        const THexPrintOptions& options = view->printOptions();
        const QStringList settings{QString::number(options.MarginTop), options.PageHeader, options.PageFooter};
        QVERIFY2(settings.contains(text), qPrintable(settings.join(u',')));
        w.cbColors->click();
        QVERIFY(options.Flags & pfMonochrome);
        // Still the one message from opening, after both the typing and the click on the colour
        // box.
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY(!w.previewPicture());

        // Print says again why nothing prints, and starts no job.
        w.Button1->click();
        QCOMPARE(ui.errors.size(), 2);
        QCOMPARE(ui.errors.last(), ui.errors.first());
        QCOMPARE(jobs, 0);
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests. The generated moc
// code is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestUPrinting)
#include "tst_uprinting.moc"
