// The idle refresh (caption, status panels, command states) and the progress panel.

#include "tst_mainwindow_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <thread>

#include "comport/comport.h"
#include "comport/widget/comcombobox.h"
#include "core/exception.h"
#include "ptypair.h"
#include "serial/seriallink.h"

#include <QScreen>

// Checks how the document's state reaches the caption, the status panels and the commands. Most
// tests change the document or its display settings, run one pass with f.idle() and read the
// result. A panel has two texts: f.panel() gives the one last set, while QLabel::text() gives the
// one on screen, which follows at a later frame, so tests of the shown text wait for it. The line
// tests send bytes through a pty pair and let events run, to check throttling and repainting. The
// progress panel stands apart: progress reports and its own drawing change it, not the refresh.
class TestMainWindowIdle : public QObject {
    Q_OBJECT
private slots:
    void captionReplacedByEventLoop();
    void panelsAfterStart();
    void commandStatesAfterStart_data();
    void commandStatesAfterStart();
    void afterReceivedBursts();
    void panelsShowTheirWholeText();
    void countingPanelsKeepTheirWidth();
    void streamFromALineSettlesOnScreen();
    void streamRepaintsNoParent();
    void countingPanelsShowAFewTimesASecond();
    void streamRefreshesOncePerDelivery();
    void clearAllOnUnsavedData();
    void saveNeedsWritableChangedFile_data();
    void saveNeedsWritableChangedFile();
    void panelsFollowOffsetFormat_data();
    void panelsFollowOffsetFormat();
    void unicodeMode();
    void unicodeNeedsEvenByteCounts_data();
    void unicodeNeedsEvenByteCounts();
    void offsetPresetChecks_data();
    void offsetPresetChecks();
    void numberCaptions();
    void readOnlyView();
    void translationChecks();
    void findNextNeedsFindData();
    void pasteFollowsClipboard();
    void optionsGreyedFromFirstPass();
    void quietPassWritesNothing();
    void idleHandlerCanBeSwapped();
    void progressFillWidth_data();
    void progressFillWidth();
    void progressPanelDrawing_data();
    void progressPanelDrawing();
    void panelTextStaysInsideItsFrame();
    void progressHandler();
    void altCancelsLoad();
};

void TestMainWindowIdle::captionReplacedByEventLoop() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // No idle pass has run yet, so the window still has its design caption.
    QCOMPARE(w.windowTitle(), QStringLiteral("fmMain"));
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec(); // blocks, so the dispatcher announces idle time
    QCOMPARE(w.windowTitle(), QStringLiteral("Zarvix RS Analyzer"));
    QCOMPARE(f.panel(5), QStringLiteral("INS"));
}

void TestMainWindowIdle::panelsAfterStart() {
    MainWindowFixture f;
    f.create();
    f.idle();
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Zarvix RS Analyzer"));
    QCOMPARE(f.panel(0), QStringLiteral("Pos: 0x0"));
    QCOMPARE(f.panel(1), QStringLiteral("Size: 0x0"));
    // No selection gives an empty text, while an unchanged document gives a single blank in the
    // next panel. The two must not be mixed up in comparisons.
    QCOMPARE(f.panel(2), QString());
    QCOMPARE(f.panel(3), QStringLiteral(" "));
    // A document without a file shows R, although its data can be edited.
    QCOMPARE(f.panel(4), QStringLiteral("R"));
    QCOMPARE(f.panel(5), QStringLiteral("INS"));
    QCOMPARE(f.panel(6), QStringLiteral("WIN"));
    QCOMPARE(f.panel(7), QStringLiteral("Progress")); // only progress reports change it
}

// The row names are the object names of the commands, and the test looks the action up by its own
// tag. A misspelt row therefore fails on the missing action instead of passing unnoticed.
void TestMainWindowIdle::commandStatesAfterStart_data() {
    QTest::addColumn<bool>("enabled");
    // These need something a new window lacks: data, a selection, an undo step, Unicode mode or a
    // recorded event. acEditPaste is in neither list because its state depends on the clipboard,
    // which other tests and programs can fill.
    const char* disabled[] = {
        "acFileSave",         "acFileSaveAs",    "acFilePrint",   "acEditUndo",
        "acEditRedo",         "acEditCut",       "acEditCopy",    "acEditSelectAll",
        "acEditFind",         "acEditFindNext",  "acEditReplace", "acEditConvert",
        "acEditDeleteNibble", "acViewUnicodeBE", "acViewOptions", "acFileExportTimeline"};
    const char* enabled[] = {"acFileNew",
                             "acFileOpen",
                             "acFileExit",
                             "acFilePrintSetup",
                             "acEditInsertNibble",
                             "acEditGoto",
                             "acViewTranslationEditCustom",
                             "acViewOffsetEditFormat",
                             "acViewOffsetHex",
                             "acViewBytesPerRow",
                             "acViewBytesPerUnit",
                             "acViewUnicode",
                             "acViewReadOnlyView"};
    for (const char* name : disabled)
        QTest::newRow(name) << false;
    for (const char* name : enabled)
        QTest::newRow(name) << true;
}

void TestMainWindowIdle::commandStatesAfterStart() {
    QFETCH(bool, enabled);
    MainWindowFixture f;
    f.create();
    f.idle();
    QAction* action = f.command(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(action);
    QCOMPARE(action->isEnabled(), enabled);
}

void TestMainWindowIdle::panelsShowTheirWholeText() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Widths of the position, size and selection panels as designed. They are the lower limit: a
    // panel may grow for a long text but must not become narrower.
    const QList<int> designWidths = {80, 80, 120};
    f.incoming().setDataLength(0x4b1300);
    // The caret stands on the last byte, 0x4b1300 - 1 = 0x4b12ff, so position, size and both ends
    // of the selection need six digits and the three panels outgrow their design together.
    f.incoming().setCaretAndSelection(0x4b12ff, 0x4a0000);
    f.idle();
    QCOMPARE(f.panel(1), QStringLiteral("Size: 0x4b1300"));
    for (int i = 0; i < designWidths.size(); ++i) {
        TStatusPanel* panel = part<TStatusBar>(w, "StatusBar1")->panel(i);
        // Shown at the bar's next frame, as wide as the text needs.
        QTRY_COMPARE(panel->QLabel::text(), f.panel(i));
        QTRY_VERIFY2(
            panel->width() >= panel->sizeHint().width(),
            qPrintable(
                QStringLiteral("%1: %2 < %3").arg(i).arg(panel->width()).arg(panel->sizeHint().width())));
        QVERIFY(panel->width() >= designWidths.at(i));
    }
    // Short texts are back at the design width.
    f.incoming().setDataLength(0);
    f.idle();
    // Dropping the data shortens the text to a single digit, and the panel gives back the width it
    // had gained.
    QTRY_COMPARE(part<TStatusBar>(w, "StatusBar1")->panel(1)->width(), 80);
}

void TestMainWindowIdle::countingPanelsKeepTheirWidth() {
    // Offsets counting up as data streams in, their digits of different widths, about as
    // wide as the design: a panel that grew stays as wide, so the bar is not laid out again
    // on every frame.
    MainWindowFixture f;
    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TStatusBar& bar = *part<TStatusBar>(w, "StatusBar1");
    for (int panel : {0, 1}) {
        int widest = 0;
        // The values run from 0x0e00 to just below 0x3000 and are padded to four digits, so the
        // number of characters stays the same and just the widths of the digits vary. The odd step
        // of 0x25 changes the low digits each time.
        for (int value = 0x0e00; value < 0x3000; value += 0x25) {
            bar.setPanelText(panel, QStringLiteral("Pos: 0x%1").arg(value, 4, 16, QLatin1Char('0')));
            // Puts the pending text on the label now instead of at the next frame, so that the
            // width read next belongs to this value.
            bar.showPending();
            const int width = bar.panel(panel)->minimumWidth();
            // Equal widths pass and a wider one becomes the new floor; a single step back fails.
            QVERIFY2(width >= widest, qPrintable(QStringLiteral("panel %1 at 0x%2: %3 after %4")
                                                     .arg(panel)
                                                     .arg(value, 0, 16)
                                                     .arg(width)
                                                     .arg(widest)));
            widest = width;
        }
        // What the screen shows after the changes, bevel and all, is the panel drawn afresh.
        TStatusPanel* shown = bar.panel(panel);
        // Reads the pixels the screen holds for the panel's area, mapped to window coordinates.
        // The comparison grabs the widget, which draws it anew, so leftovers of an earlier partial
        // repaint show up as a difference. Both images are converted to one format because images
        // of different formats do not compare equal.
        const auto onScreen = [&] {
            const QPoint at = shown->mapTo(&w, QPoint());
            return w.screen()
                ->grabWindow(w.winId(), at.x(), at.y(), shown->width(), shown->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        QTRY_COMPARE(onScreen(), shown->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TestMainWindowIdle::streamFromALineSettlesOnScreen() {
    // Small bursts from a real line, faster than frames: once the line is quiet the window
    // shows all of it, as a full repaint would, and the port selector names the pty in use.
    PtyPair pty;
    QVERIFY2(pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
    MainWindowFixture f;
    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The port name must be set before the open call, which connects to whatever name is set at
    // that moment.
    part<TComPort>(w, "cp")->setPort(pty.a());
    w.link().Open_btnClick();
    QVERIFY(part<TComPort>(w, "cp")->connected());
    QCOMPARE(part<TComComboBox>(w, "ccb1")->currentText(), pty.a());
    const int far = PtyPair::openRaw(pty.b());
    QVERIFY(far >= 0);
    QByteArray sent;
    // 300 bursts of 12 bytes make 3600 bytes, shown at the end as 0xe10. Each burst has its own
    // fill value until the char wraps after 256, so a lost or swapped burst changes the data.
    for (int i = 0; i < 300; ++i) {
        const QByteArray burst(12, char(i));
        sent += burst;
        QVERIFY(PtyPair::writeAll(far, burst));
        // One turn of the event loop per burst lets receiving and painting mix with the writing,
        // instead of the whole stream arriving as one block.
        QCoreApplication::processEvents();
    }
    THexEditorEx& view = *part<THexEditorEx>(w, "HexEditorEx1");
    // Bytes may still be on their way when the loop ends. The screen is compared after the
    // document is complete, since an earlier match would prove nothing about the last burst.
    QTRY_COMPARE(view.document().wholeData(), sent);
    const auto onScreen = [&] {
        const QPoint at = view.viewport()->mapTo(&w, QPoint());
        return w.screen()
            ->grabWindow(w.winId(), at.x(), at.y(), view.viewport()->width(), view.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] {
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE(onScreen(), fresh());
    // The size text is set by the refresh, so a pass is forced before waiting for the label to
    // show it.
    f.idle();
    TStatusPanel* size = part<TStatusBar>(w, "StatusBar1")->panel(1);
    QTRY_COMPARE(size->QLabel::text(), QStringLiteral("Size: 0x%1").arg(sent.size(), 0, 16));
    ::close(far);
    w.link().Open_btnClick();
}

namespace {

// Shows the window with its port open on one side of `pty`: the far side's descriptor, or
// -1 when the window or the port did not come up.
int showWithLineOpen(TfmMain& w, const PtyPair& pty) {
    w.show();
    // Both failures return -1 before the far side is opened, so a caller that gets -1 has no
    // descriptor to close.
    if (!QTest::qWaitForWindowExposed(&w)) return -1;
    part<TComPort>(w, "cp")->setPort(pty.a());
    w.link().Open_btnClick();
    if (!part<TComPort>(w, "cp")->connected()) return -1;
    return PtyPair::openRaw(pty.b());
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    QStringList painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Names are kept instead of a count, so a failing comparison prints which widget painted.
        // Returning false passes the event on, and the watched widget behaves as it would without
        // the filter.
        if (event->type() == QEvent::Paint) painted << watched->objectName();
        return false;
    }
};

} // namespace

void TestMainWindowIdle::streamRepaintsNoParent() {
    // While data streams in, the view, the status panels and the scroll bar repaint
    // themselves: neither the window nor its central widget paints under them.
    PtyPair pty;
    QVERIFY2(pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
    MainWindowFixture f;
    TfmMain& w = f.create();
    const int far = showWithLineOpen(w, pty);
    QVERIFY(far >= 0);
    // Commands that need data are enabled by the first bytes, and the panels are as wide as
    // the offsets (decimal: digits of one width) will get.
    f.incoming().changeDisplay([](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("a:|")); });
    // The later sizes run from 1000 to 5600, four decimal digits throughout, so the size panel has
    // no reason to grow while paints are being counted.
    QByteArray sent(1000, 'x');
    QVERIFY(PtyPair::writeAll(far, sent));
    QTRY_COMPARE(f.incoming().dataLength(), qint64(sent.size()));
    f.idle();
    // The text and the scroll bar are both waited for, because each can change the layout, and a
    // new layout repaints the parents. That has to be over before counting starts.
    QTRY_COMPARE(part<TStatusBar>(w, "StatusBar1")->panel(1)->QLabel::text(), QStringLiteral("Size: 1000"));
    QTRY_VERIFY(part<THexEditorEx>(w, "HexEditorEx1")->verticalScrollBar()->isVisible());
    w.repaint(); // what showing, opening and the first bytes left to paint
    PaintCounter counter;
    // The filters go on after the forced repaint, so the list starts empty. They watch just the
    // window and its central widget; the view and the panels are expected to paint.
    w.installEventFilter(&counter);
    w.centralWidget()->installEventFilter(&counter);
    THexEditorEx& view = *part<THexEditorEx>(w, "HexEditorEx1");
    // 200 bursts of 23 bytes add 4600 to the first 1000 bytes.
    for (int i = 0; i < 200; ++i) {
        const QByteArray burst(23, char(i));
        sent += burst;
        QVERIFY(PtyPair::writeAll(far, burst));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(view.document().dataLength(), qint64(sent.size()));
    f.idle();
    TStatusPanel* size = part<TStatusBar>(w, "StatusBar1")->panel(1);
    QTRY_COMPARE(size->QLabel::text(), QStringLiteral("Size: %1").arg(sent.size()));
    // Proves that the view really scrolled during the stream; without movement an empty paint list
    // would say little.
    QTRY_VERIFY(view.verticalScrollBar()->value() > 0);
    const auto onScreen = [&] {
        const QPoint at = view.viewport()->mapTo(&w, QPoint());
        return w.screen()
            ->grabWindow(w.winId(), at.x(), at.y(), view.viewport()->width(), view.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // The screen must also be right, or the test would pass for a view that avoids parent repaints
    // by not drawing its new rows.
    QTRY_COMPARE(onScreen(), view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(counter.painted, QStringList());
    ::close(far);
    w.link().Open_btnClick();
}

void TestMainWindowIdle::countingPanelsShowAFewTimesASecond() {
    // A size counting up once a frame, as a streaming line makes it: the panel shows the
    // first value at once, then a few values a second, and the last one once it stops.
    MainWindowFixture f;
    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TStatusBar& bar = *part<TStatusBar>(w, "StatusBar1");
    TStatusPanel& size = *bar.panel(1);
    // Waits out a quiet spell first, so that the first value counts as the start of a stream and
    // is shown at once.
    QTest::qWait(TStatusBar::QuietMilliseconds);
    QStringList shown;
    int afterQuiet = 0;
    QElapsedTimer stream;
    stream.start();
    QElapsedTimer step;
    for (int value = 1; value <= 15; ++value) {
        // Measures the time since the previous step began. If the machine stalled for a whole
        // quiet spell, the bar may show the next value at once, and the limit below has to allow
        // for that extra show.
        if (step.isValid() && step.elapsed() >= TStatusBar::QuietMilliseconds) ++afterQuiet;
        step.start();
        const QString text = QStringLiteral("Size: %1").arg(value);
        bar.setPanelText(1, text);
        QCoreApplication::processEvents();
        // The first value has to be on the label after a single turn of events, not after a stream
        // period.
        if (value == 1) QCOMPARE(size.QLabel::text(), text);
        // A frame of the line, events served meanwhile.
        while (step.elapsed() < FrameThrottle::FrameMilliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // On an empty list the index is -1, for which value() returns an empty string, so the
            // first text is added too. After that a text is added when it differs from the last
            // one, which makes the list a log of what was shown.
            if (shown.value(shown.size() - 1) != size.QLabel::text()) shown << size.QLabel::text();
        }
    }
    // One show at the start, one a stream period (less the slack), one for every step the
    // machine stalled past a quiet spell.
    const qint64 limit = 1 + stream.elapsed() / (TStatusBar::StreamMilliseconds -
                                                  FrameThrottle::FrameSlackMilliseconds) + afterQuiet;
    QVERIFY2(shown.size() <= limit, qPrintable(shown.join(QLatin1String(", "))));
    // The lower bound catches a throttle that shows the first value and then holds everything back
    // until the stream ends.
    QVERIFY(shown.size() >= 2);
    // The last value may still be pending when the loop ends, but it must not be lost.
    QTRY_COMPARE(size.QLabel::text(), QStringLiteral("Size: 15"));
}

void TestMainWindowIdle::streamRefreshesOncePerDelivery() {
    // A line streaming in a burst a frame, the event loop left to itself: the wake-ups that
    // flush the view, paint it and show the panels changed nothing the refresh reads, so
    // it runs for the deliveries only.
    PtyPair pty;
    QVERIFY2(pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
    MainWindowFixture f;
    TfmMain& w = f.create();
    const int far = showWithLineOpen(w, pty);
    QVERIFY(far >= 0);
    // Runs a real blocking loop for the given time. f.idle() would force passes of its own and
    // spoil the count; here they come from the event dispatcher alone.
    const auto runLoop = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // The first bytes enable commands and bring the scroll bar: passes that change things.
    QVERIFY(PtyPair::writeAll(far, QByteArray(1000, 'x')));
    QTRY_COMPARE(f.incoming().dataLength(), qint64(1000));
    QTRY_VERIFY(part<THexEditorEx>(w, "HexEditorEx1")->verticalScrollBar()->isVisible());
    // Lets the layout and the passes that follow the first bytes settle before anything is
    // counted.
    runLoop(300);
    int deliveries = 0;
    // One dataChanged counts as one delivery. Bursts may be merged on their way, so the refreshes
    // are compared with what arrived and not with the 15 bursts sent.
    connect(&f.incoming(), &HexDocument::dataChanged, &w, [&] { ++deliveries; });
    int refreshes = 0;
    // setIdleHandler() returns the handler it replaces. The empty one stands in just long enough
    // to get hold of the real refresh, which the counting handler then calls, so the window is
    // refreshed as usual.
    IdleHandler refresh = w.setIdleHandler({});
    w.setIdleHandler([&](bool& done) {
        ++refreshes;
        refresh(done);
    });
    constexpr int Bursts = 15;
    // The writer has its own thread so that this one can stay inside the event loop. Writing from
    // here would need extra wake-ups, and those could count as passes.
    std::thread writer([far] {
        for (int i = 0; i < Bursts; ++i) {
            const QByteArray burst(23, char(i));
            PtyPair::writeAll(far, burst);
            std::this_thread::sleep_for(std::chrono::milliseconds(FrameThrottle::FrameMilliseconds));
        }
    });
    runLoop(Bursts * FrameThrottle::FrameMilliseconds + 300);
    // The thread uses the far descriptor, so it must have ended before the descriptor is closed.
    // The join also makes sure that the whole stream was sent before the length is checked: 1000 +
    // 15 * 23 = 1345.
    writer.join();
    QCOMPARE(f.incoming().dataLength(), qint64(1000 + Bursts * 23));
    // The quit timer is a pass too.
    QVERIFY2(refreshes <= deliveries + 1, qPrintable(QStringLiteral("%1 refreshes for %2 deliveries")
                                                        .arg(refreshes)
                                                        .arg(deliveries)));
    ::close(far);
    w.link().Open_btnClick();
}

void TestMainWindowIdle::afterReceivedBursts() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.idle();
    QCOMPARE(w.command("acEditUndo")->text(), QStringLiteral("Undo: No Undo"));
    QCOMPARE(w.command("acEditConvert")->text(), QStringLiteral("Convert Data..."));

    f.append(f.incoming(), 18);
    f.idle();
    // Received bytes are selected and the caret goes to their first byte. The position is padded
    // to the digits of the size: 18 bytes are 0x12, two digits, hence 0x00 where the empty
    // document showed 0x0.
    QCOMPARE(f.panel(0), QStringLiteral("Pos: 0x00"));
    QCOMPARE(f.panel(1), QStringLiteral("Size: 0x12"));
    QCOMPARE(f.panel(2), QStringLiteral("Sel: 0x00-0x11"));
    QCOMPARE(f.panel(3), QStringLiteral("*"));
    QCOMPARE(w.command("acEditUndo")->text(), QStringLiteral("Undo: Append Buffer"));
    QVERIFY(w.command("acEditUndo")->isEnabled());
    QCOMPARE(w.command("acEditConvert")->text(), QStringLiteral("Convert Selection..."));
    for (QAction* a :
         {w.command("acFileSaveAs"), w.command("acFilePrint"), w.command("acEditCut"),
          w.command("acEditCopy"), w.command("acEditSelectAll"), w.command("acEditFind"),
          w.command("acEditReplace"), w.command("acEditConvert"), w.command("acEditDeleteNibble")})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!w.command("acFileSave")->isEnabled()); // no file yet

    f.append(f.incoming(), 12);
    f.idle();
    // The second burst covers bytes 18 to 29, so caret and selection move to 0x12-0x1d and the
    // first burst is no longer selected.
    QCOMPARE(f.panel(0), QStringLiteral("Pos: 0x12"));
    QCOMPARE(f.panel(2), QStringLiteral("Sel: 0x12-0x1d"));

    // Without a selection Copy goes off, and Convert stays but names the data as its target.
    f.incoming().clearSelection();
    f.idle();
    QCOMPARE(f.panel(2), QString());
    QCOMPARE(w.command("acEditConvert")->text(), QStringLiteral("Convert Data..."));
    QVERIFY(!w.command("acEditCopy")->isEnabled());
}

void TestMainWindowIdle::clearAllOnUnsavedData() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 5);
    f.idle();
    QCOMPARE(f.panel(3), QStringLiteral("*"));
    part<QToolButton>(w, "SpeedButton1")->click();
    f.idle();
    QCOMPARE(f.incoming().dataLength(), 0);
    // An emptied document without a file counts as unchanged, so the star goes out even though the
    // bytes were not saved.
    QCOMPARE(f.panel(3), QStringLiteral(" "));
    // Clearing is an undo step of its own and replaces the append as the next thing to undo.
    QCOMPARE(w.command("acEditUndo")->text(), QStringLiteral("Undo: Remove Data"));
    QVERIFY(f.ui.errors.isEmpty());
}

// Save needs a file, a change, an editable view and a writable file together. Each disabled row
// breaks exactly one of these, so a condition dropped from the refresh fails one named row.
void TestMainWindowIdle::saveNeedsWritableChangedFile_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("readOnlyView");
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("changed file") << true << true << false << false << true;
    QTest::newRow("unchanged file") << true << false << false << false << false;
    QTest::newRow("changed, no file") << false << true << false << false << false;
    QTest::newRow("changed file, No Editing") << true << true << true << false << false;
    QTest::newRow("changed read-only file") << true << true << false << true << false;
}

void TestMainWindowIdle::saveNeedsWritableChangedFile() {
    QFETCH(bool, fromFile);
    QFETCH(bool, change);
    QFETCH(bool, readOnlyView);
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, enabled);
    MainWindowFixture f;
    TfmMain& w = f.create();
    if (fromFile) {
        const QString name = f.dir.filePath(QStringLiteral("data.bin"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        // Closes the file so that its bytes are on disk before the document reads it.
        file.close();
        f.incoming().loadFromFile(name);
    }
    if (change) f.append(f.incoming(), 2);
    f.incoming().setReadOnlyView(readOnlyView);
    if (fileReadOnly) f.incoming().setFileReadOnly(true);
    f.idle();
    QCOMPARE(w.command("acFileSave")->isEnabled(), enabled);
    // The mark belongs to the file, not to the view: the No Editing row shows a blank, while a
    // read-only file and a document without a file both show R.
    QCOMPARE(f.panel(4), fileReadOnly || !fromFile ? QStringLiteral("R") : QStringLiteral(" "));
}

void TestMainWindowIdle::panelsFollowOffsetFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("selection");
    // 300 bytes; bytes 0x1d..0x12b selected from the end backwards, the caret on 0x1d.
    QTest::newRow("hex") << "-!10:0x|"
                         << "Pos: 0x01d"
                         << "Size: 0x12c"
                         << "Sel: 0x01d-0x12b";
    // Decimal offsets are not padded, unlike the hex row, where 0x1d becomes 0x01d to match the
    // three digits of 0x12c.
    QTest::newRow("decimal") << "a:|"
                             << "Pos: 29"
                             << "Size: 300"
                             << "Sel: 29-299";
    // In octal, 29 is 3 * 8 + 5 = o35 and 300 is 4 * 64 + 5 * 8 + 4 = o454. The last selected
    // byte, 299, is one less, o453.
    QTest::newRow("octal") << "0!8:o|"
                           << "Pos: o35"
                           << "Size: o454"
                           << "Sel: o35-o453";
    // An empty format falls back to plain upper-case hex.
    QTest::newRow("empty") << ""
                           << "Pos: 1D"
                           << "Size: 12C"
                           << "Sel: 1D-12B";
    // Blanks of prefix and suffix are trimmed.
    QTest::newRow("blanks around") << "a: [| ]  "
                                   << "Pos: [29 ]"
                                   << "Size: [300 ]"
                                   << "Sel: [29 ]-[299 ]";
}

void TestMainWindowIdle::panelsFollowOffsetFormat() {
    QFETCH(QString, format);
    QFETCH(QString, position);
    QFETCH(QString, size);
    QFETCH(QString, selection);
    MainWindowFixture f;
    f.create();
    f.append(f.incoming(), 300);
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(format); });
    // The caret goes to 0x1d and the other end to 0x12b, the last of the 300 bytes. The panel must
    // print the lower end first whichever end the caret is on.
    f.incoming().setCaretAndSelection(0x1d, 0x12b);
    f.idle();
    QCOMPARE(f.panel(0), position);
    QCOMPARE(f.panel(1), size);
    QCOMPARE(f.panel(2), selection);
}

void TestMainWindowIdle::unicodeMode() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.idle();
    QVERIFY(part<QMenu>(w, "mnTranslation")->menuAction()->isEnabled());
    QVERIFY(!w.command("acViewUnicodeBE")->isEnabled());

    // The starting layout of 16 bytes per row and 2 per column allows Unicode. Switching it on
    // takes the translation menu and the unit size out of use, and the unit caption shows 2
    // whatever was set before.
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    f.idle();
    QVERIFY(!part<QMenu>(w, "mnTranslation")->menuAction()->isEnabled());
    QVERIFY(!w.command("acViewBytesPerUnit")->isEnabled());
    QVERIFY(w.command("acViewUnicode")->isChecked());
    QVERIFY(w.command("acViewUnicodeBE")->isEnabled());
    QVERIFY(!w.command("acViewUnicodeBE")->isChecked());
    QCOMPARE(f.panel(6), QStringLiteral("UCLE"));
    QCOMPARE(w.command("acViewBytesPerUnit")->text(), QStringLiteral("Bytes Per Unit: 2"));

    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(true); });
    f.idle();
    QCOMPARE(f.panel(6), QStringLiteral("UCBE"));
    QVERIFY(w.command("acViewUnicodeBE")->isChecked());

    // Leaves the big-endian setting on, so the next checks show that its command depends on
    // Unicode mode and that the panel goes back to the translation's name.
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(false); });
    f.idle();
    QVERIFY(part<QMenu>(w, "mnTranslation")->menuAction()->isEnabled());
    QVERIFY(w.command("acViewBytesPerUnit")->isEnabled());
    QVERIFY(!w.command("acViewUnicode")->isChecked());
    QVERIFY(!w.command("acViewUnicodeBE")->isEnabled());
    QCOMPARE(f.panel(6), QStringLiteral("WIN"));
}

// Both counts must be even, since a two-byte character must not be split between rows or columns.
// 16/3 fails by its column and 15/2 by its row.
void TestMainWindowIdle::unicodeNeedsEvenByteCounts_data() {
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<int>("bytesPerColumn");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("16/1") << 16 << 1 << false;
    QTest::newRow("16/3") << 16 << 3 << false;
    QTest::newRow("16/2") << 16 << 2 << true;
    QTest::newRow("16/4") << 16 << 4 << true;
    QTest::newRow("15/2") << 15 << 2 << false;
}

void TestMainWindowIdle::unicodeNeedsEvenByteCounts() {
    QFETCH(int, bytesPerRow);
    QFETCH(int, bytesPerColumn);
    QFETCH(bool, enabled);
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(bytesPerRow); });
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(bytesPerColumn); });
    f.idle();
    QCOMPARE(w.command("acViewUnicode")->isEnabled(), enabled);
    QCOMPARE(w.command("acViewBytesPerRow")->text(), QStringLiteral("Bytes Per Row: %1").arg(bytesPerRow));
    QCOMPARE(w.command("acViewBytesPerColumn")->text(),
             QStringLiteral("Bytes Per Column: %1").arg(bytesPerColumn));
}

// A preset is checked on an exact match of the format string. One extra character in front or an
// upper-case letter is already a custom format and leaves the three unchecked.
void TestMainWindowIdle::offsetPresetChecks_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("dec");
    QTest::addColumn<bool>("oct");
    QTest::newRow("hex") << "-!10:0x|" << true << false << false;
    QTest::newRow("decimal") << "a:|" << false << true << false;
    QTest::newRow("octal") << "0!8:o|" << false << false << true;
    QTest::newRow("hex look-alike") << "%-!10:0x|" << false << false << false;
    QTest::newRow("upper-case decimal") << "A:|" << false << false << false;
    QTest::newRow("empty") << "" << false << false << false;
}

void TestMainWindowIdle::offsetPresetChecks() {
    QFETCH(QString, format);
    QFETCH(bool, hex);
    QFETCH(bool, dec);
    QFETCH(bool, oct);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // This pass sets the check mark for the starting format, so the rows with another format also
    // show that an old mark is taken away.
    f.idle();
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(format); });
    f.idle();
    QCOMPARE(w.command("acViewOffsetHex")->isChecked(), hex);
    QCOMPARE(w.command("acViewOffsetDec")->isChecked(), dec);
    QCOMPARE(w.command("acViewOffsetOct")->isChecked(), oct);
}

void TestMainWindowIdle::numberCaptions() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.idle();
    QCOMPARE(w.command("acViewBytesPerRow")->text(), QStringLiteral("Bytes Per Row: 16"));
    QCOMPARE(w.command("acViewBytesPerColumn")->text(), QStringLiteral("Bytes Per Column: 2"));
    QCOMPARE(w.command("acViewBytesPerUnit")->text(), QStringLiteral("Bytes Per Unit: 1"));
    // The starting value -1 is printed as it stands, with no special wording.
    QCOMPARE(w.command("acViewBytesPerBlock")->text(), QStringLiteral("Bytes Per Block: -1"));
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerBlock(8); });
    f.idle();
    QCOMPARE(w.command("acViewBytesPerUnit")->text(), QStringLiteral("Bytes Per Unit: 4"));
    QCOMPARE(w.command("acViewBytesPerBlock")->text(), QStringLiteral("Bytes Per Block: 8"));
}

void TestMainWindowIdle::readOnlyView() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 8);
    f.incoming().setReadOnlyView(true);
    f.idle();
    // A view closed to editing shows OVW; INS comes back once editing is allowed again.
    QCOMPARE(f.panel(5), QStringLiteral("OVW"));
    QVERIFY(w.command("acViewReadOnlyView")->isChecked());
    // The document has data and a selection, so these would be enabled otherwise, apart from
    // Paste, which also needs the clipboard. Save As belongs to this group as well, although it
    // does not edit the data.
    for (QAction* a : {w.command("acFileSaveAs"), w.command("acEditCut"), w.command("acEditPaste"),
                       w.command("acEditInsertNibble"), w.command("acEditDeleteNibble"),
                       w.command("acEditReplace"), w.command("acEditConvert")})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // Reading, copying and searching stay possible. Undo stays enabled too, because the append
    // made before the switch is still in the undo list.
    for (QAction* a : {w.command("acFilePrint"), w.command("acEditCopy"), w.command("acEditSelectAll"),
                       w.command("acEditFind"), w.command("acEditUndo")})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));

    f.incoming().setReadOnlyView(false);
    f.idle();
    QCOMPARE(f.panel(5), QStringLiteral("INS"));
    QVERIFY(!w.command("acViewReadOnlyView")->isChecked());
    QVERIFY(w.command("acEditCut")->isEnabled());
}

void TestMainWindowIdle::translationChecks() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.idle();
    QVERIFY(w.TranslationCommands[0]->isChecked());
    // Indexed by the translation kind, so the order must match the enum and there must be a name
    // for each of the TranslationKindCount kinds.
    const char* shortNames[] = {"WIN", "DOS", "ASC", "MAC", "BCD", "Cust"};
    // Counts down because kind 0 is the one set at the start: upwards, the first step would change
    // nothing, while this way each kind is reached from another one.
    for (int kind = TranslationKindCount - 1; kind >= 0; --kind) {
        f.incoming().changeDisplay(
            [&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(kind)); });
        f.idle();
        QCOMPARE(f.panel(6), QString::fromLatin1(shortNames[kind]));
        // Checks the whole group, so an old mark left beside the new one fails too.
        for (int k = 0; k < TranslationKindCount; ++k)
            QCOMPARE(w.TranslationCommands[k]->isChecked(), k == kind);
    }
}

void TestMainWindowIdle::findNextNeedsFindData() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // Search data alone is not enough. The test adds document data next and then removes the
    // search data, so each condition is seen missing once.
    w.searchCommands().FindRec.FindData = "ab";
    f.idle();
    QVERIFY(!w.command("acEditFindNext")->isEnabled()); // no data
    f.append(f.incoming(), 2);
    f.idle();
    QVERIFY(w.command("acEditFindNext")->isEnabled());
    w.searchCommands().FindRec.FindData.clear();
    f.idle();
    QVERIFY(!w.command("acEditFindNext")->isEnabled());
}

void TestMainWindowIdle::pasteFollowsClipboard() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // The clipboard outlives the window and may hold text from an earlier test or another program,
    // so the test empties it before relying on it.
    QGuiApplication::clipboard()->clear();
    f.idle();
    QVERIFY(!w.command("acEditPaste")->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("AB"));
    f.idle();
    QVERIFY(w.command("acEditPaste")->isEnabled());
    // The text is still on the clipboard, so Paste goes off because of the view alone and must
    // come back without a new clipboard change.
    f.incoming().setReadOnlyView(true);
    f.idle();
    QVERIFY(!w.command("acEditPaste")->isEnabled());
    f.incoming().setReadOnlyView(false);
    f.idle();
    QVERIFY(w.command("acEditPaste")->isEnabled());
    QGuiApplication::clipboard()->clear();
    f.idle();
    QVERIFY(!w.command("acEditPaste")->isEnabled());
}

void TestMainWindowIdle::optionsGreyedFromFirstPass() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(w.command("acViewOptions")->isEnabled()); // design state
    f.idle();
    QVERIFY(!w.command("acViewOptions")->isEnabled());
    // The tool bar's button is checked apart from the action, as it is what the user sees.
    QVERIFY(!part<QToolBar>(w, "ToolBar1")->widgetForAction(w.command("acViewOptions"))->isEnabled());
    // Stays disabled whatever the idle handler is.
    w.command("acViewOptions")->setEnabled(true);
    // The handler put in here does nothing, so the command enabled just above can be greyed again
    // only by the pass itself and not by the refresh.
    w.setIdleHandler([](bool&) {});
    f.idle();
    QVERIFY(!w.command("acViewOptions")->isEnabled());
}

void TestMainWindowIdle::quietPassWritesNothing() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 40);
    // This pass writes what the 40 bytes call for. The counters are connected after it, so they
    // see just what a second, unneeded pass would write.
    f.idle();
    int changes = 0;
    // changed() is emitted for text, enabled and checked state alike, so one counter catches a
    // needless write to any of them.
    for (QAction* a : w.ActionList1)
        connect(a, &QAction::changed, this, [&changes] { ++changes; });
    connect(part<QMenu>(w, "mnTranslation")->menuAction(), &QAction::changed, this,
            [&changes] { ++changes; });
    QSignalSpy title(&w, &QWidget::windowTitleChanged);
    QList<QString> panels;
    for (int i = 0; i < 8; ++i)
        panels << f.panel(i);
    f.idle();
    QCOMPARE(changes, 0);
    QCOMPARE(title.count(), 0);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(f.panel(i), panels.at(i));

    f.append(f.incoming(), 1);
    f.idle();
    // Going from 40 to 41 bytes alters no command: the undo caption is still that of an append and
    // the selection stays. Just the panels move, the size to 0x29.
    QVERIFY(changes == 0); // same commands, same captions
    QCOMPARE(f.panel(1), QStringLiteral("Size: 0x29"));
}

void TestMainWindowIdle::idleHandlerCanBeSwapped() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.idle();
    int calls = 0;
    // The returned handler is the real refresh and must be kept, since the test puts it back
    // later.
    IdleHandler previous = w.setIdleHandler([&calls](bool& done) {
        ++calls;
        done = true;
    });
    f.append(f.incoming(), 3);
    f.idle();
    QCOMPARE(calls, 1);
    // Three bytes were added, yet the changed mark is still blank: the replacement ran instead of
    // the refresh, not beside it.
    QCOMPARE(f.panel(3), QStringLiteral(" ")); // the refresh did not run
    w.setIdleHandler(previous);
    f.idle();
    QCOMPARE(f.panel(3), QStringLiteral("*"));
    // Still one call, so the replaced handler no longer takes part once the refresh is back.
    QCOMPARE(calls, 1);
}

// The fill is inner * percent / 100, rounded to the nearest whole pixel, with halves going to the
// even neighbour. 50 at 5 gives 2.5 and fills 2, while 50 at 7 gives 3.5 and fills 4. Rounding
// halves up instead would fail the rows for 50 at 1 and 50 at 5.
void TestMainWindowIdle::progressFillWidth_data() {
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("fill");
    QTest::newRow("44 at 50") << 44 << 50 << 22;
    QTest::newRow("44 at 1 (0.44)") << 44 << 1 << 0;
    QTest::newRow("50 at 1 (0.5 to even 0)") << 50 << 1 << 0;
    QTest::newRow("50 at 3 (1.5 to even 2)") << 50 << 3 << 2;
    QTest::newRow("50 at 5 (2.5 to even 2)") << 50 << 5 << 2;
    QTest::newRow("50 at 7 (3.5 to even 4)") << 50 << 7 << 4;
    QTest::newRow("44 at 2 (0.88)") << 44 << 2 << 1;
    QTest::newRow("44 at 99 (43.56)") << 44 << 99 << 44;
    QTest::newRow("44 at 0") << 44 << 0 << 0;
    QTest::newRow("no room") << 0 << 50 << 0;
}

void TestMainWindowIdle::progressFillWidth() {
    QFETCH(int, inner);
    QFETCH(int, percent);
    QFETCH(int, fill);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    QCOMPARE(::progressFillWidth(inner, percent), fill);
}

// The panel's text is both input and state. A number from 0 to 99 draws a frame and a bar; 100
// draws neither and is replaced by the dash; other text, a negative number included, is left
// alone. With 44 pixels inside the frame, 50 fills 22 and 1 gives 0.44, which rounds to none.
void TestMainWindowIdle::progressPanelDrawing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<int>("fill");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("50") << "50" << true << 22 << "50";
    QTest::newRow("1") << "1" << true << 0 << "1";
    QTest::newRow("0") << "0" << true << 0 << "0";
    QTest::newRow("100") << "100" << false << 0 << "-";
    QTest::newRow("dash") << "-" << false << 0 << "-";
    QTest::newRow("not a number") << "Progress" << false << 0 << "Progress";
    QTest::newRow("negative") << "-5" << false << 0 << "-5";
}

// A design placeholder is wider than its panel ("ReadOnly" in 20 pixels); drawn over the
// bevel it would leave marks that no later text clears.
void TestMainWindowIdle::panelTextStaysInsideItsFrame() {
    // The bar stands alone without a window, with one 20 pixel panel holding the long text.
    TStatusBar bar({{QStringLiteral("ReadOnly"), 20, Qt::AlignHCenter, true, false}});
    TStatusPanel* panel = bar.panel(0);
    const auto rendered = [panel] {
        QImage image(panel->size(), QImage::Format_RGB32);
        // A new QImage has undefined contents, so without the fill, pixels the panel leaves
        // untouched could differ between the two images.
        image.fill(Qt::white);
        panel->render(&image);
        return image;
    };
    const QImage wide = rendered();
    bar.setPanelText(0, QString());
    // Without this the label could still hold the long text, and the test would compare two equal
    // pictures.
    bar.showPending();
    const QImage empty = rendered();
    QCOMPARE(wide.size(), QSize(20, panel->height()));
    const int frame = panel->frameWidth();
    // Compares just the band of frameWidth() pixels along the edges. The inside differs by design,
    // as one picture has text and the other none.
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            if (x < frame || x >= wide.width() - frame || y < frame || y >= wide.height() - frame)
                QCOMPARE(wide.pixel(x, y), empty.pixel(x, y));
}

void TestMainWindowIdle::progressPanelDrawing() {
    QFETCH(QString, text);
    QFETCH(bool, framed);
    QFETCH(int, fill);
    QFETCH(QString, textAfter);
    MainWindowFixture f;
    TfmMain& w = f.create();
    TStatusBar& bar = *part<TStatusBar>(w, "StatusBar1");
    bar.setPanelText(TfmMain::ProgressPanel, text);
    // Two pixels of inset and one of frame on either side leave 50 - 6 = 44. The frame's corners
    // are then (2, 2) and (47, 16), and the fill covers rows 3 to 15.
    const QRect rect(0, 0, 50, 19); // inner width 44
    QImage image(rect.size(), QImage::Format_RGB32);
    // An unusual colour, so that pixels the handler left alone can be told from those it drew.
    const QColor background(0x12, 0x34, 0x56);
    image.fill(background);
    {
        // The painter lives in its own block because it must be finished before the image's pixels
        // are read.
        QPainter painter(&image);
        w.StatusBar1DrawPanel(bar, TfmMain::ProgressPanel, rect, painter);
    }
    // Drawing can change the text: a panel at 100 is set to the dash, so a finished operation does
    // not leave its last number standing.
    QCOMPARE(bar.panelText(TfmMain::ProgressPanel), textAfter);
    const QPalette& palette = bar.palette();
    QCOMPARE(image.pixel(2, 2) == palette.color(QPalette::Dark).rgb(), framed);    // top-left corner
    QCOMPARE(image.pixel(47, 16) == palette.color(QPalette::Light).rgb(), framed); // bottom-right corner
    QCOMPARE(image.pixelColor(1, 1), background);                                  // 2-pixel inset
    int filled = 0;
    // Row 9 is the middle of the 19 pixel height and lies clear of the frame's top and bottom
    // lines, so the highlighted pixels on it give the width of the bar.
    for (int x = 0; x < rect.width(); ++x)
        if (image.pixel(x, 9) == palette.color(QPalette::Highlight).rgb()) ++filled;
    QCOMPARE(filled, fill);
    if (fill > 0) {
        QCOMPARE(image.pixel(3, 3), palette.color(QPalette::Highlight).rgb());  // starts inside the frame
        QCOMPARE(image.pixel(3, 15), palette.color(QPalette::Highlight).rgb()); // full inner height
    }

    // Other panels are never drawn by the handler.
    image.fill(background);
    {
        QPainter painter(&image);
        w.StatusBar1DrawPanel(bar, 3, rect, painter);
    }
    QCOMPARE(image.pixelColor(2, 2), background);
}

void TestMainWindowIdle::progressHandler() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    Qt::KeyboardModifiers held = Qt::NoModifier;
    // Captured by reference, so changing held between the calls is like pressing and releasing
    // keys.
    w.queryKeyboardModifiers = [&held] { return held; };
    // Starts as true to show that the handler writes the flag itself and does not merely leave it
    // unset when Alt is up.
    bool cancel = true;
    w.HexEditorEx1Progress(pkSave, QStringLiteral("x.bin"), 42, cancel);
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("42"));
    QVERIFY(!cancel);
    // Shift alone must not cancel; further down Alt cancels although Shift is held with it, so the
    // handler tests for Alt among the keys and not for Alt by itself.
    held = Qt::ShiftModifier;
    w.HexEditorEx1Progress(pkLoad, QStringLiteral("x.bin"), 43, cancel);
    QVERIFY(!cancel);
    held = Qt::AltModifier | Qt::ShiftModifier;
    w.HexEditorEx1Progress(pkLoad, QStringLiteral("x.bin"), 44, cancel);
    QVERIFY(cancel);
    // The report that cancels still updates the panel.
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("44"));
}

void TestMainWindowIdle::altCancelsLoad() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    const QString name = f.dir.filePath(QStringLiteral("short.bin"));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }
    // Alt counts as held for the whole load, so the first progress report already cancels it.
    w.queryKeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::AltModifier); };
    QString message;
    try {
        f.incoming().loadFromFile(name);
    } catch (const Exception& e) {
        // The message starts empty, so a load that does not throw fails the comparison below.
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Operation Cancelled"));
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("100")); // its only report

    // With Alt released the same document loads the same file, so a cancelled load must leave
    // nothing behind that blocks the next one.
    w.queryKeyboardModifiers = [] { return Qt::KeyboardModifiers(); };
    f.incoming().loadFromFile(name);
    QCOMPARE(f.incoming().dataLength(), 10);
}

QTEST_MAIN(TestMainWindowIdle)
#include "tst_mainwindow_idle.moc"
