// The Timeline panel in the real main window: a dock beside the incoming view, View >
// Timeline and Ctrl+T hide and show it, its state survives a restart through "analyzer.xml",
// Ctrl+C copies the selected rows as text and a click on a received row selects its bytes.

#include "capture/capturelog.h"
#include "comport/comport.h"
#include "ptypair.h"
#include "serial/serialcommands.h"
#include "serial/seriallink.h"
#include "timeline/timelinecommands.h"
#include "timeline/timelinepanel.h"
#include "tst_mainwindow_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>

using namespace capture;

namespace {

constexpr qint64 Noon = 1'798'891'200'123'456; // 2027-01-02 12:00:00.123456 UTC

QDockWidget* dockOf(TfmMain& w) {
    return part<QDockWidget>(w, "dockTimeline");
}

timeline::TimelinePanel& panelOf(TfmMain& w) {
    return w.timelineCommands().panel();
}

// Element names of the settings file, in order.
QStringList elementNames(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    const QRegularExpression open(QStringLiteral("<([A-Za-z_][^ />]*)"));
    for (auto it = open.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

} // namespace

class TestTimelineWindow : public QObject {
    Q_OBJECT
private slots:
    void dockBesideTheIncomingView();
    void viewTimelineHidesAndShows();
    void stateSurvivesARestart_data();
    void stateSurvivesARestart();
    void aFileWithoutTheTimelineReadsAsBefore();
    void ctrlCCopiesTheSelectedRows();
    void clickSelectsTheBurstsBytes_data();
    void clickSelectsTheBurstsBytes();
    void clickBringsAFarBurstIntoView();
    void showsTheSerialRecord();
};

void TestTimelineWindow::dockBesideTheIncomingView() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    QDockWidget* dock = dockOf(w);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Timeline"));
    QCOMPARE(w.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QVERIFY(dock->isVisible());
    QCOMPARE(dock->widget(), &panelOf(w));
    auto* incoming = part<THexEditorEx>(w, "HexEditorEx1");
    QVERIFY(incoming->mapTo(&w, QPoint(incoming->width(), 0)).x() <= dock->x());
    f.idle();
    QVERIFY(f.command("acViewTimeline")->isChecked());
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::viewTimelineHidesAndShows() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    QDockWidget* dock = dockOf(w);
    QAction* command = f.command("acViewTimeline");
    QVERIFY(part<QMenu>(w, "mnView")->actions().contains(command));

    command->trigger();
    QVERIFY(dock->isHidden());
    f.idle();
    QVERIFY(!command->isChecked());

    auto* incoming = part<THexEditorEx>(w, "HexEditorEx1");
    incoming->setFocus();
    QTest::keyClick(incoming, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(dock->isVisible());
    f.idle();
    QVERIFY(command->isChecked());

    // Its own close button is the same as the command.
    dock->close();
    f.idle();
    QVERIFY(!command->isChecked());
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::stateSurvivesARestart_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("width");
    QTest::newRow("shown, right") << true << false << 300;
    QTest::newRow("hidden, right") << false << false << 240;
    QTest::newRow("shown, left") << true << true << 320;
    QTest::newRow("hidden, left") << false << true << 260;
}

void TestTimelineWindow::stateSurvivesARestart() {
    QFETCH(bool, shown);
    QFETCH(bool, left);
    QFETCH(int, width);
    MainWindowFixture f;
    {
        TfmMain& w = f.create();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QDockWidget* dock = dockOf(w);
        if (left) w.addDockWidget(Qt::LeftDockWidgetArea, dock);
        w.resizeDocks({dock}, {width}, Qt::Horizontal);
        QTRY_COMPARE(dock->width(), width);
        dock->setVisible(shown);
        QVERIFY(w.close());
        f.window.reset();
    }
    const QStringList names = elementNames(f.settingsFile());
    QCOMPARE(names.mid(names.indexOf("dockTimeline")),
             (QStringList{"dockTimeline", "Visible", "Side", "Width"}));

    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QDockWidget* dock = dockOf(w);
    QCOMPARE(!dock->isHidden(), shown);
    QCOMPARE(w.dockWidgetArea(dock), left ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea);
    if (!shown) dock->show();
    QTRY_COMPARE(dock->width(), width);
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::aFileWithoutTheTimelineReadsAsBefore() {
    MainWindowFixture f;
    {
        f.create();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(f.window->close());
        f.window.reset();
    }
    // The same file as a program without the timeline wrote it.
    QFile file(f.settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QStringList before = elementNames(f.settingsFile());
    text.remove(QRegularExpression(QStringLiteral("\\s*<dockTimeline>.*</dockTimeline>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(!elementNames(f.settingsFile()).contains("dockTimeline"));

    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(dockOf(w)->isVisible());
    QCOMPARE(w.dockWidgetArea(dockOf(w)), Qt::RightDockWidgetArea);
    QVERIFY(w.close());
    f.window.reset();
    // Saved again, the older elements keep their order and the timeline's follow them.
    QCOMPARE(elementNames(f.settingsFile()), before);
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::ctrlCCopiesTheSelectedRows() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    qint64 now = Noon;
    CaptureLog log([&now] { return now; });
    log.appendPortOpened(QStringLiteral("/dev/ttyUSB0"), LineSettings{});
    now += 10'000;
    QVERIFY(log.appendSent(QByteArrayLiteral("\x01\x03\x00\x00\x00\x0A\xC5\xCD"), now, now + 8'000, 0));
    now += 10'012;
    QVERIFY(log.appendReceived("\x01\x03\x14", 3, now, true));
    QVERIFY(log.appendReceived("ABCDE", 5, now + 500, false));
    timeline::TimelinePanel& panel = panelOf(w);
    panel.model().setTimeZone(QTimeZone::utc());
    w.timelineCommands().setSource(&log);
    QCOMPARE(panel.model().rowCount(), 3);

    // The incoming view has a selection of its own that Copy would take.
    f.append(f.incoming(), 4, 'a');
    f.incoming().setCaretAndSelection(2, 1);
    QApplication::clipboard()->clear();
    QTableView& view = panel.view();
    view.setFocus();
    view.selectionModel()->select(panel.model().index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(panel.model().index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral(
                 "2027-01-02 12:00:00.123456  +0.000000  OPEN  0  opened /dev/ttyUSB0 9600 8N1\n"
                 "2027-01-02 12:00:00.143468  +0.010012  RX  8  01 03 14 41 42 43 44 45  |...ABCDE|\n"));

    // Select All there is the panel's too.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 3);
    QVERIFY(
        QApplication::clipboard()->text().contains(QStringLiteral("  TX  8  01 03 00 00 00 0A C5 CD  |")));
    QCOMPARE(f.incoming().selectedBytes(), QByteArray("bc"));
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::clickSelectsTheBurstsBytes_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selEnd");
    // The document holds ten bytes; the record's bursts are 3, 4, 5 and 2 long.
    QTest::newRow("first burst") << 0 << qint64(0) << qint64(2);
    QTest::newRow("second burst") << 1 << qint64(3) << qint64(6);
    QTest::newRow("burst cut by the document's end") << 2 << qint64(7) << qint64(9);
    QTest::newRow("burst past the document's end") << 3 << qint64(-1) << qint64(-1);
}

void TestTimelineWindow::clickSelectsTheBurstsBytes() {
    QFETCH(int, row);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selEnd);
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    CaptureLog log([] { return Noon; });
    for (const QByteArray& burst : {QByteArrayLiteral("abc"), QByteArrayLiteral("defg"),
                                    QByteArrayLiteral("hijkl"), QByteArrayLiteral("mn")})
        QVERIFY(log.appendReceived(burst.constData(), burst.size(), Noon, true));
    f.append(f.incoming(), 10, 'a');
    f.incoming().setCaret(0);
    w.timelineCommands().setSource(&log);

    QTableView& view = panelOf(w).view();
    const QRect cell = view.visualRect(panelOf(w).model().index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    const HexCaret& caret = f.incoming().caret();
    if (selStart < 0) {
        QVERIFY(!caret.hasSelection());
        QCOMPARE(f.incoming().caretPosition(), 0);
    } else {
        QVERIFY(caret.hasSelection());
        QCOMPARE(std::min(caret.selectionStart(), caret.selectionEnd()), selStart);
        QCOMPARE(std::max(caret.selectionStart(), caret.selectionEnd()), selEnd);
        QCOMPARE(f.incoming().caretPosition(), selStart);
        // The incoming view shows the clicked burst, not the bytes that come next.
        QVERIFY(!f.incoming().follow().isFollowing());
    }
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::clickBringsAFarBurstIntoView() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    const QByteArray bytes(64 * 1024, 'x');
    CaptureLog log([] { return Noon; });
    QVERIFY(log.appendReceived(bytes.constData(), 60'000, Noon, true));
    QVERIFY(log.appendReceived(bytes.constData(), 4'000, Noon, true));
    f.incoming().appendBytes(bytes.constData(), bytes.size());
    f.incoming().setCaret(0);
    auto* incoming = part<THexEditorEx>(w, "HexEditorEx1");
    incoming->scrollToCaret();
    QCOMPARE(incoming->topRow(), 0);
    w.timelineCommands().setSource(&log);

    QTableView& view = panelOf(w).view();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(panelOf(w).model().index(1, 0)).center());
    QCOMPARE(f.incoming().caretPosition(), 60'000);
    const int row = 60'000 / 16;
    // The caret's row is among the rows in view.
    QTRY_VERIFY(incoming->topRow() <= row);
    QVERIFY(incoming->topRow() + 40 > row);
}

void TestTimelineWindow::showsTheSerialRecord() {
    PtyPair pty;
    QVERIFY2(pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    timeline::TimelinePanel& panel = panelOf(w);
    part<TComPort>(w, "cp")->setPort(pty.a());
    w.link().Open_btnClick();
    QVERIFY(part<TComPort>(w, "cp")->connected());
    const int far = PtyPair::openRaw(pty.b());
    QVERIFY(far >= 0);
    QVERIFY(PtyPair::writeAll(far, QByteArrayLiteral("abc")));
    QTRY_COMPARE(f.incoming().dataLength(), qint64(3));
    // The port's opening, then the bytes as they came: the record grows, the panel follows.
    const auto dirs = [&panel] {
        QStringList words;
        for (int row = 0; row < panel.model().rowCount(); ++row)
            words << panel.model().data(panel.model().index(row, timeline::TimelineModel::Dir)).toString();
        return words;
    };
    QTRY_VERIFY(dirs().contains(QStringLiteral("RX")));
    QCOMPARE(dirs().first(), QStringLiteral("OPEN"));
    QCOMPARE(panel.shownCount(), timeline::TimelinePanel::countText(panel.model().rowCount()));

    // Clear All begins another record, which the panel shows from its start.
    w.link().SpeedButton1Click();
    QTRY_VERIFY(!dirs().contains(QStringLiteral("RX")));
    QCOMPARE(panel.model().source(), w.serialCommands().record());
    QVERIFY(PtyPair::writeAll(far, QByteArrayLiteral("de")));
    QTRY_COMPARE(f.incoming().dataLength(), qint64(2));
    QTRY_VERIFY(dirs().contains(QStringLiteral("RX")));
    ::close(far);
    w.link().Open_btnClick();
    QVERIFY(f.ui.errors.isEmpty());
}

QTEST_MAIN(TestTimelineWindow)
#include "tst_timeline_window.moc"
