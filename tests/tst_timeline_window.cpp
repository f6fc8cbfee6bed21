// The Timeline panel in the real main window: a dock beside the incoming view, View >
// Timeline and Ctrl+T hide and show it, its state survives a restart through "analyzer.xml",
// Ctrl+C copies the selected rows as text, a click on a received row selects its bytes where
// the document still holds them, and the caret marks the row of its byte.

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
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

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

// The same bytes to the record and, with their time and stream position, to the document, as
// the serial subsystem hands them on.
void receive(CaptureLog& log, HexDocument& document, const QByteArray& bytes, qint64 time) {
    const qint64 origin = log.receivedBytes();
    QVERIFY(log.appendReceived(bytes.constData(), bytes.size(), time, true));
    document.appendReceived(bytes.constData(), bytes.size(),
                            HexArrivalTimes::Slice{{{0, time, 0, origin}}, bytes.size()});
}

// Bursts "abc", "defg", "hij" at Noon and 1 ms, 2 ms later.
const QList<QByteArray> Bursts{"abc", "defg", "hij"};
constexpr qint64 BurstStep = 1'000;

void receiveBursts(CaptureLog& log, HexDocument& document) {
    for (qsizetype i = 0; i < Bursts.size(); ++i)
        receive(log, document, Bursts[i], Noon + i * BurstStep);
}

void clickRow(timeline::TimelinePanel& panel, int row) {
    QTableView& view = panel.view();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(panel.model().index(row, 0)).center());
}

QList<int> selectedRows(timeline::TimelinePanel& panel) {
    QList<int> rows;
    for (const QModelIndex& index : panel.view().selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What a test does to the incoming document before the bursts come in, or after.
using Edit = std::function<void(MainWindowFixture&)>;

void deleteRange(HexDocument& document, qint64 first, qint64 last) {
    document.setCaretAndSelection(last, first);
    document.deleteSelection();
}

void insertAt(HexDocument& document, qint64 at, const QByteArray& bytes) {
    document.setCaret(at);
    document.pasteBytes(bytes);
}

// Opens a file of ten bytes; with `times`, saved as received bytes of an earlier record whose
// stream positions 0..9 the new record's bytes get again.
void openTenBytes(MainWindowFixture& f, bool times) {
    const QString name = f.dir.filePath(QStringLiteral("ten.bin"));
    HexDocument saved;
    const QByteArray bytes("0123456789");
    // Five bursts of two bytes, so that a search by stream position alone meets them.
    HexArrivalTimes::Slice slice{{}, bytes.size()};
    for (qint64 at = 0; at < bytes.size(); at += 2)
        slice.records.push_back(times ? HexArrivalTimes::Record{at, Noon - 60'000'000 + at, 0, at}
                                      : HexArrivalTimes::Record{at, HexArrivalTimes::NoTime});
    saved.appendReceived(bytes.constData(), bytes.size(), slice);
    saved.saveToFile(name, true);
    f.incoming().loadFromFile(name);
    QCOMPARE(f.incoming().dataLength(), qint64(10));
    QCOMPARE(f.incoming().originOf(3), times ? std::optional<qint64>(3) : std::nullopt);
}

} // namespace

Q_DECLARE_METATYPE(Edit)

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
    void caretMarksItsRow_data();
    void caretMarksItsRow();
    void caretMarkScrollsOnlyWhileFollowing();
    void columnsFitTheirContent();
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
    QTest::addColumn<Edit>("before");
    QTest::addColumn<Edit>("after");
    QTest::addColumn<qint64>("selStart"); // -1: the row's bytes are gone
    QTest::addColumn<qint64>("selEnd");
    const Edit nothing = [](MainWindowFixture&) {};
    // The row clicked is "defg", received at stream positions 3..6.
    QTest::newRow("no edit") << nothing << nothing << qint64(3) << qint64(6);
    QTest::newRow("bytes deleted before the burst")
        << nothing << Edit([](MainWindowFixture& f) { deleteRange(f.incoming(), 0, 1); }) << qint64(1)
        << qint64(4);
    QTest::newRow("its first bytes deleted")
        << nothing << Edit([](MainWindowFixture& f) { deleteRange(f.incoming(), 2, 4); }) << qint64(2)
        << qint64(3);
    QTest::newRow("its middle deleted")
        << nothing << Edit([](MainWindowFixture& f) { deleteRange(f.incoming(), 4, 5); }) << qint64(3)
        << qint64(4);
    QTest::newRow("all of it deleted")
        << nothing << Edit([](MainWindowFixture& f) { deleteRange(f.incoming(), 3, 6); }) << qint64(-1)
        << qint64(-1);
    QTest::newRow("all of it and more deleted")
        << nothing << Edit([](MainWindowFixture& f) { deleteRange(f.incoming(), 1, 8); }) << qint64(-1)
        << qint64(-1);
    QTest::newRow("typed bytes inserted before")
        << nothing << Edit([](MainWindowFixture& f) { insertAt(f.incoming(), 0, "XY"); }) << qint64(5)
        << qint64(8);
    QTest::newRow("a typed byte inserted inside")
        << nothing << Edit([](MainWindowFixture& f) { insertAt(f.incoming(), 5, "X"); }) << qint64(3)
        << qint64(7);
    QTest::newRow("overwritten by typed bytes") << nothing << Edit([](MainWindowFixture& f) {
        f.incoming().setCaretAndSelection(6, 3);
        f.incoming().replaceSelection("WXYZ");
    }) << qint64(-1) << qint64(-1);
    QTest::newRow("deleted, then undone") << nothing << Edit([](MainWindowFixture& f) {
        deleteRange(f.incoming(), 0, 8);
        f.incoming().undo();
    }) << qint64(3) << qint64(6);
    QTest::newRow("a file opened, then received bytes")
        << Edit([](MainWindowFixture& f) { openTenBytes(f, false); }) << nothing << qint64(13) << qint64(16);
    // The file's bytes were received too, in an earlier record whose stream began at 0 as well.
    QTest::newRow("a file with its times opened, then received bytes")
        << Edit([](MainWindowFixture& f) { openTenBytes(f, true); }) << nothing << qint64(13) << qint64(16);
}

void TestTimelineWindow::clickSelectsTheBurstsBytes() {
    QFETCH(Edit, before);
    QFETCH(Edit, after);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selEnd);
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    f.incoming().setInsertMode(true);
    before(f);
    if (QTest::currentTestFailed()) return;
    CaptureLog log([] { return Noon; });
    receiveBursts(log, f.incoming());
    after(f);
    w.timelineCommands().setSource(&log);
    f.incoming().setCaret(0);
    f.incoming().follow().setFollowing(true);

    timeline::TimelinePanel& panel = panelOf(w);
    timeline::TimelineModel& model = panel.model();
    // The row stays with the bytes the line delivered, whatever the document did with them.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(1, timeline::TimelineModel::Length)).toString(), QStringLiteral("4"));
    QCOMPARE(model.data(model.index(1, timeline::TimelineModel::Data)).toString(),
             QStringLiteral("64 65 66 67  |defg|"));
    const bool gone = selStart < 0;
    QCOMPARE(model.isGone(1), gone);
    QCOMPARE(model.data(model.index(1, 0), timeline::TimelineModel::GoneRole).toBool(), gone);
    QCOMPARE(model.data(model.index(1, timeline::TimelineModel::Note)).toString(),
             gone ? timeline::TimelineModel::goneNote() : QString());
    QCOMPARE(model.data(model.index(1, 0), Qt::ToolTipRole).toString().isEmpty(), !gone);

    clickRow(panel, 1);
    const HexCaret& caret = f.incoming().caret();
    if (gone) {
        QVERIFY(!caret.hasSelection());
        QCOMPARE(f.incoming().caretPosition(), 0);
        QVERIFY(f.incoming().follow().isFollowing());
    } else {
        QVERIFY(caret.hasSelection());
        QCOMPARE(caret.selectionLow(), selStart);
        QCOMPARE(caret.selectionHigh(), selEnd);
        QCOMPARE(f.incoming().caretPosition(), selStart);
        // The incoming view shows the clicked burst, not the bytes that come next.
        QVERIFY(!f.incoming().follow().isFollowing());
        QCOMPARE(selectedRows(panel), QList<int>{1});
        QCOMPARE(panel.markedRow(), 1);
    }
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::clickBringsAFarBurstIntoView() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    const QByteArray bytes(64 * 1024, 'x');
    CaptureLog log([] { return Noon; });
    receive(log, f.incoming(), bytes.left(60'000), Noon);
    receive(log, f.incoming(), bytes.left(4'000), Noon + 1);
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

void TestTimelineWindow::caretMarksItsRow_data() {
    QTest::addColumn<Edit>("before");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<int>("row"); // -1: none
    const Edit nothing = [](MainWindowFixture&) {};
    // "abc", "defg", "hij", then a typed "T".
    QTest::newRow("first byte") << nothing << qint64(0) << 0;
    QTest::newRow("a burst's last byte") << nothing << qint64(6) << 1;
    QTest::newRow("the last burst") << nothing << qint64(8) << 2;
    QTest::newRow("a typed byte") << nothing << qint64(10) << -1;
    QTest::newRow("after a file's bytes")
        << Edit([](MainWindowFixture& f) { openTenBytes(f, false); }) << qint64(14) << 1;
    QTest::newRow("a file's byte") << Edit([](MainWindowFixture& f) { openTenBytes(f, false); }) << qint64(4)
                                   << -1;
    // Its stream position is one the record has, but of another record's byte.
    QTest::newRow("a byte received in an earlier record")
        << Edit([](MainWindowFixture& f) { openTenBytes(f, true); }) << qint64(4) << -1;
}

void TestTimelineWindow::caretMarksItsRow() {
    QFETCH(Edit, before);
    QFETCH(qint64, caret);
    QFETCH(int, row);
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    before(f);
    if (QTest::currentTestFailed()) return;
    CaptureLog log([] { return Noon; });
    receiveBursts(log, f.incoming());
    f.incoming().appendBytes("T", 1);
    w.timelineCommands().setSource(&log);
    timeline::TimelinePanel& panel = panelOf(w);

    // Another row first, so that a mark that stays where it was shows as wrong.
    f.incoming().setCaret(f.incoming().dataLength() - 2);
    QCOMPARE(selectedRows(panel), QList<int>{2});
    f.incoming().setCaret(caret);
    QCOMPARE(selectedRows(panel), row < 0 ? QList<int>{} : QList<int>{row});
    QCOMPARE(panel.markedRow(), row);

    // Rows the user selected stay while the caret moves to a byte without a row.
    panel.view().selectAll();
    f.incoming().setCaret(f.incoming().dataLength() - 1);
    QCOMPARE(selectedRows(panel), (QList<int>{0, 1, 2}));
    // Hidden by a toggle, the caret's row is marked no more.
    f.incoming().setCaret(caret);
    part<QToolButton>(w, "timelineReceived")->click();
    QCOMPARE(panel.markedRow(), -1);
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::caretMarkScrollsOnlyWhileFollowing() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    CaptureLog log([] { return Noon; });
    constexpr int Rows = 300;
    for (int i = 0; i < Rows; ++i)
        receive(log, f.incoming(), "ab", Noon + i * BurstStep);
    w.timelineCommands().setSource(&log);
    timeline::TimelinePanel& panel = panelOf(w);
    QTableView& view = panel.view();
    QScrollBar* bar = view.verticalScrollBar();
    const auto inView = [&view](int row) {
        return view.viewport()->rect().intersects(view.visualRect(view.model()->index(row, 0)));
    };
    QVERIFY(panel.isFollowing());
    QVERIFY(inView(Rows - 1));
    QVERIFY(!inView(0));

    // Following, the panel shows the caret's row.
    f.incoming().setCaret(1);
    QCOMPARE(panel.markedRow(), 0);
    QVERIFY(inView(0));
    QVERIFY(panel.isFollowing());

    // Scrolled away by the user, it stays where they look.
    bar->setValue(bar->maximum() / 2);
    QVERIFY(!panel.isFollowing());
    const int looked = bar->value();
    f.incoming().setCaret(2 * (Rows - 1));
    QCOMPARE(panel.markedRow(), Rows - 1);
    QCOMPARE(bar->value(), looked);
    // New rows do not move it either, until the user is back at the end.
    receive(log, f.incoming(), "cd", Noon + Rows * BurstStep);
    panel.refresh();
    QCOMPARE(bar->value(), looked);
    bar->setValue(bar->maximum());
    QVERIFY(panel.isFollowing());
    receive(log, f.incoming(), "ef", Noon + (Rows + 1) * BurstStep);
    panel.refresh();
    QVERIFY(inView(Rows + 1));
    QVERIFY(f.ui.errors.isEmpty());
}

void TestTimelineWindow::columnsFitTheirContent() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(f.showActive());
    qint64 now = Noon;
    CaptureLog log([&now] { return now; });
    log.appendPortOpened(QStringLiteral("/dev/ttyUSB0"), LineSettings{});
    for (const qint64 at :
         {Noon + 1'000, Noon + 2'000, Noon + 12 * 3'600'000'000LL, Noon + 13 * 3'600'000'000LL})
        QVERIFY(log.appendReceived("\x01\x03\x14" "ABCDEFGH", 11, at, true));
    timeline::TimelinePanel& panel = panelOf(w);
    timeline::TimelineModel& model = panel.model();
    w.timelineCommands().setSource(&log);
    model.setTimeZone(QTimeZone::utc());
    QTableView& view = panel.view();
    using M = timeline::TimelineModel;
    const auto fits = [&](int row, int column, int width) {
        const QString text = model.data(model.index(row, column)).toString();
        return view.fontMetrics().horizontalAdvance(text) < width;
    };

    // A time of day fills Time; the first row and the one past midnight show their date
    // across Time and Δ.
    const QList<int> days{0, 3};
    for (int row = 0; row < model.rowCount(); ++row) {
        const bool day = days.contains(row);
        QCOMPARE(view.columnSpan(row, M::Time), day ? 2 : 1);
        QCOMPARE(model.data(model.index(row, M::Time)).toString().contains(QLatin1Char('-')), day);
        QVERIFY(fits(row, M::Time, view.columnWidth(M::Time) + (day ? view.columnWidth(M::Delta) : 0)));
    }
    // Steps of minutes.
    QVERIFY(fits(2, M::Delta, view.columnWidth(M::Delta)));
    QCOMPARE(model.data(model.index(2, M::Delta)).toString(), QStringLiteral("+0.001000"));
    QVERIFY(view.fontMetrics().horizontalAdvance(timeline::deltaText(-900'000'000)) <
            view.columnWidth(M::Delta));
    // Thirteen hours east, the record lies within one day.
    model.setTimeZone(QTimeZone(13 * 3600));
    QCOMPARE(view.columnSpan(0, M::Time), 2);
    QCOMPARE(view.columnSpan(3, M::Time), 1);
    QVERIFY(!model.data(model.index(3, M::Time)).toString().contains(QLatin1Char('-')));

    // At the design size the dock is some 45 characters wide: the narrow columns are all in
    // view there, with the start of Data.
    const int designDock = 46 * view.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    w.resize(967, 691);
    QTRY_COMPARE(w.width(), 967);
    w.resizeDocks({dockOf(w)}, {designDock}, Qt::Horizontal);
    QTRY_COMPARE(dockOf(w)->width(), designDock);
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
    QVERIFY(view.columnViewportPosition(M::Data) < view.viewport()->width());
    QVERIFY(fits(1, M::Dir, view.columnWidth(M::Dir)));
    QVERIFY(fits(1, M::Length, view.columnWidth(M::Length)));

    // Wider, Data shows all its text and Note takes the rest.
    w.resize(1280, 1000);
    w.resizeDocks({dockOf(w)}, {800}, Qt::Horizontal);
    QTRY_VERIFY(view.viewport()->width() > 700);
    QVERIFY(fits(1, M::Data, view.columnWidth(M::Data)));
    QTRY_COMPARE(view.columnViewportPosition(M::Note) + view.columnWidth(M::Note), view.viewport()->width());
    QVERIFY(view.columnWidth(M::Note) > view.columnWidth(M::Dir));
    QVERIFY(f.ui.errors.isEmpty());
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
