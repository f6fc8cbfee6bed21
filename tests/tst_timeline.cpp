// The timeline's rows over a record filled with an injected clock: the cells of every kind
// of event, times and steps, received reads folded into bursts (also across refreshes), the
// toggles with the row count, and the burst a received row stands for.

#include "capture/capturelog.h"
#include "capture/timeline.h"
#include "hexview/hexdisplaysettings.h"
#include "timeline/timelinemodel.h"
#include "timeline/timelinepanel.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace capture;
using timeline::RowKind;
using timeline::TimelineModel;

namespace {

// 2027-01-02 12:00:00.123456 UTC
constexpr qint64 Noon = 1'798'891'200'123'456;
const LineSettings Settings8N1{9600, 8, Parity::None, StopBits::One, Flow::None};

// The log's clock reads "now" through this object, so a Record must stay where it was built; tests
// pass it by reference. The model is declared after the log it points to and is therefore
// destroyed before it.
struct Record {
    qint64 now = Noon;
    CaptureLog log{[this] { return now; }};
    TimelineModel model;
    Record() {
        // The expected texts are in UTC. Without this they could depend on the zone of the machine
        // running the test.
        model.setTimeZone(QTimeZone::utc());
        model.setSource(&log);
    }
    // With start false the bytes go on in the burst before them. Nothing here refreshes the model,
    // so a test calls refresh() once its events are in. A failed QVERIFY leaves only this helper,
    // not the test that called it.
    void received(const QByteArray& bytes, bool start = true) {
        QVERIFY(log.appendReceived(bytes.constData(), bytes.size(), now, start));
    }
    // The write lasts 100 microseconds. The steps in timesAndSteps show that a following row is
    // measured from its start, not its end.
    void sent(const QByteArray& bytes) { QVERIFY(log.appendSent(bytes, now, now + 100, 0)); }
    QString cell(int row, int column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, column), role).toString();
    }
    // Reads the cells as shown from top to bottom, so rows hidden by a toggle are missing from the
    // list.
    QStringList column(int column) const {
        QStringList cells;
        for (int row = 0; row < model.rowCount(); ++row)
            cells << cell(row, column);
        return cells;
    }
};

using Fill = std::function<void(Record&)>;

// Bytes 0, 1, 2 and so on, so that a text cut at the wrong place would differ; with equal bytes
// only the length could tell.
QByteArray counting(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

// A table cell can hold a function only once its type is declared to the meta-type system. It lets
// each row below bring its own way of filling the record.
Q_DECLARE_METATYPE(Fill)

class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    void cellsOfEveryKind_data();
    void cellsOfEveryKind();
    void timesAndSteps();
    void timesMatchTheirZone();
    void readsOfOneBurstAreOneRow();
    void aBurstGrowsAcrossRefreshes();
    void aLongWriteIsOneRowAsInTheExport();
    void toggles_data();
    void toggles();
    void togglesKeepFollowingNewRows();
    void countText_data();
    void countText();
    void charactersFollowTheTranslation();
    void panelFollowsTheEndWhileItIsInView();
};

// Each fill must leave exactly one row, because the test checks row 0 and a row count of 1.
void TestTimeline::cellsOfEveryKind_data() {
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("toolTip");

    const LineSettings fast7E2{115200, 7, Parity::Even, StopBits::Two, Flow::Hardware};
    QTest::newRow("received") << Fill([](Record& r) { r.received("ab\x01"); }) << "RX"
                              << "3"
                              << "61 62 01  |ab.|"
                              << ""
                              << "";
    // The cell stops after 8 bytes with an ellipsis in both the hex and the character part, while
    // the length still tells all 20. Received rows have no tooltip even when cut.
    QTest::newRow("received, longer than the column")
        << Fill([](Record& r) { r.received(QByteArray(20, 'A')); }) << "RX"
        << "20"
        << "41 41 41 41 41 41 41 41 \u2026  |AAAAAAAA\u2026|"
        << ""
        << "";
    // The literal macro keeps the length. Converted from a plain C string, the bytes would end at
    // the 00 and only two would be sent.
    QTest::newRow("sent") << Fill([](Record& r) { r.sent(QByteArrayLiteral("\x01\x03\x00\x0A")); }) << "TX"
                          << "4"
                          << "01 03 00 0A  |....|"
                          << ""
                          << "01 03 00 0A";
    // The tooltip has a limit of its own, 64 bytes, so 70 bytes are cut there too, but much later
    // than in the cell.
    QTest::newRow("sent, longer than the tooltip")
        << Fill([](Record& r) { r.sent(counting(70)); }) << "TX"
        << "70"
        << "00 01 02 03 04 05 06 07 \u2026  |........\u2026|"
        << "" << QString(timeline::hexText(counting(64)) + " \u2026");
    // A write that failed still shows its bytes. The error goes into the note, and in the tooltip
    // onto a second line below the hex.
    QTest::newRow("sent, failed") << Fill([](Record& r) {
        QVERIFY(r.log.appendSent("x", r.now, r.now, 0, QStringLiteral("Input/output error")));
    }) << "TX"
                                  << "1"
                                  << "78  |x|"
                                  << "Input/output error"
                                  << "78\nInput/output error";
    QTest::newRow("opened") << Fill([](Record& r) { r.log.appendPortOpened("/dev/ttyUSB0", Settings8N1); })
                            << "OPEN"
                            << ""
                            << ""
                            << "opened /dev/ttyUSB0 9600 8N1"
                            << "opened /dev/ttyUSB0 9600 8N1";
    // The frame text is data bits, parity letter and stop bits. Flow control is added only when
    // there is some: the 8N1 row above ends without it.
    QTest::newRow("opened, 7E2 with flow control")
        << Fill([fast7E2](Record& r) { r.log.appendPortOpened("/dev/ttyS1", fast7E2); }) << "OPEN"
        << ""
        << ""
        << "opened /dev/ttyS1 115200 7E2 RTS/CTS"
        << "opened /dev/ttyS1 115200 7E2 RTS/CTS";
    QTest::newRow("closed") << Fill([](Record& r) { r.log.appendPortClosed(); }) << "CLOSE"
                            << ""
                            << ""
                            << "closed"
                            << "closed";
    QTest::newRow("lost") << Fill([](Record& r) {
        r.log.appendPortLost(LostReason::Unplugged, QStringLiteral("No such device"));
    }) << "LOST"
                          << ""
                          << ""
                          << "port lost: No such device"
                          << "port lost: No such device";
    QTest::newRow("back") << Fill([](Record& r) { r.log.appendPortBack("/dev/ttyUSB0"); }) << "BACK"
                          << ""
                          << ""
                          << "port back"
                          << "port back";
    // Only what differs between the two settings is told, so the unchanged 8N1 does not appear.
    QTest::newRow("baud changed") << Fill([](Record& r) {
        LineSettings after = Settings8N1;
        after.baud = 115200;
        r.log.appendSettingChanged(Settings8N1, after);
    }) << "SET"
                                  << ""
                                  << ""
                                  << "9600 \u2192 115200"
                                  << "9600 \u2192 115200";
    // Data bits, parity and stop bits count as one part: two of them changed, yet there is a
    // single 8N1 to 7O1. Flow control is a part of its own, joined by a comma, and the equal baud
    // is left out.
    QTest::newRow("frame and flow changed") << Fill([](Record& r) {
        LineSettings after = Settings8N1;
        after.dataBits = 7;
        after.parity = Parity::Odd;
        after.flow = Flow::Software;
        r.log.appendSettingChanged(Settings8N1, after);
    }) << "SET"
                                            << ""
                                            << ""
                                            << "8N1 \u2192 7O1, no flow control \u2192 XON/XOFF"
                                            << "8N1 \u2192 7O1, no flow control \u2192 XON/XOFF";
    // The arguments are the states before and after. DSR is set in both and so goes unmentioned;
    // CTS is set only before, which reads as off.
    QTest::newRow("CTS off") << Fill([](Record& r) {
        r.log.appendLineState(line::Cts | line::Dsr, line::Dsr);
    }) << "LINE"
                             << ""
                             << ""
                             << "CTS off"
                             << "CTS off";
    QTest::newRow("DSR on, RI on") << Fill([](Record& r) { r.log.appendLineState(0, line::Dsr | line::Ri); })
                                   << "LINE"
                                   << ""
                                   << ""
                                   << "DSR on, RI on"
                                   << "DSR on, RI on";
    QTest::newRow("framing error") << Fill([](Record& r) {
        LineErrors moved;
        moved.framing = 1;
        r.log.appendLineErrors(moved);
    }) << "ERROR"
                                   << ""
                                   << ""
                                   << "framing error"
                                   << "framing error";
    // The counts are how many errors came since the last report. A single one is named without a
    // number, as the break is here, and more get the number and a plural. The break comes first
    // although parity was set first.
    QTest::newRow("parity errors and a break") << Fill([](Record& r) {
        LineErrors moved;
        moved.parity = 2;
        moved.breaks = 1;
        r.log.appendLineErrors(moved);
    }) << "ERROR"
                                               << ""
                                               << ""
                                               << "break, 2 parity errors"
                                               << "break, 2 parity errors";
    QTest::newRow("line state unknown") << Fill([](Record& r) { r.log.appendLineStateUnknown(); }) << "NOLINE"
                                        << ""
                                        << ""
                                        << "line state not reported"
                                        << "line state not reported";
}

void TestTimeline::cellsOfEveryKind() {
    QFETCH(Fill, fill);
    QFETCH(QString, dir);
    QFETCH(QString, length);
    QFETCH(QString, data);
    QFETCH(QString, note);
    QFETCH(QString, toolTip);
    Record r;
    fill(r);
    r.model.refresh();
    QCOMPARE(r.model.rowCount(), 1);
    QCOMPARE(r.cell(0, TimelineModel::Time), QStringLiteral("2027-01-02 12:00:00.123456"));
    // The first row has no row above it to measure from, so its step is empty rather than zero.
    QCOMPARE(r.cell(0, TimelineModel::Delta), QString());
    QCOMPARE(r.cell(0, TimelineModel::Dir), dir);
    QCOMPARE(r.cell(0, TimelineModel::Length), length);
    QCOMPARE(r.cell(0, TimelineModel::Data), data);
    QCOMPARE(r.cell(0, TimelineModel::Note), note);
    QCOMPARE(r.cell(0, TimelineModel::Note, Qt::ToolTipRole), toolTip);
}

// Steps are in seconds with six decimals, so the 10'012 microseconds added below read as
// +0.010012.
void TestTimeline::timesAndSteps() {
    Record r;
    r.log.appendPortOpened("/dev/ttyUSB0", Settings8N1);
    r.now += 10'012;
    r.sent("\x01\x03");
    // The reply's step is the time it took to come.
    r.now += 25'000;
    r.received("\x01\x03\x02");
    // Past midnight the date shows again.
    r.now = Noon + 12 * 3600'000'000LL;
    r.received("\x04");
    r.model.refresh();
    QCOMPARE(r.column(TimelineModel::Time), (QStringList{"2027-01-02 12:00:00.123456", "12:00:00.133468",
                                                         "12:00:00.158468", "2027-01-03 00:00:00.123456"}));
    QCOMPARE(r.column(TimelineModel::Delta), (QStringList{"", "+0.010012", "+0.025000", "+43199.964988"}));
    QCOMPARE(r.column(TimelineModel::Dir), (QStringList{"OPEN", "TX", "RX", "RX"}));

    // Hidden rows are no row above: the reply's step is then from the opening.
    r.model.setShown(true, false, true);
    QCOMPARE(r.column(TimelineModel::Delta), (QStringList{"", "+0.035012", "+43199.964988"}));
    // A clock set back can put a row before the one above it; the step then keeps its sign.
    QCOMPARE(timeline::deltaText(-1), QStringLiteral("-0.000001"));
}

void TestTimeline::timesMatchTheirZone() {
    // Rows in one second, in seconds two apart, across midnight and a summer-time change, and
    // before 1970: each Time cell reads as its own conversion would, also after the zone
    // changes.
    const QTimeZone berlin("Europe/Berlin");
    QVERIFY(berlin.isValid());
    const qint64 change = 1'806'195'600'000'000; // 2027-03-28 01:00:00 UTC, clocks go to 03:00
    // The negative times test rounding: -999'999 belongs to the second that starts at -1'000'000,
    // but a division that cuts toward zero would put it into second 0. The pair around "change" is
    // one microsecond apart, yet in Berlin an hour apart on the clock.
    const QList<qint64> times{-1'500'001,
                              -1'000'000,
                              -999'999,
                              0,
                              Noon + 43'199'999'999,
                              Noon + 43'200'000'000,
                              Noon + 43'202'000'000,
                              change - 2'000'001,
                              change - 1,
                              change,
                              change + 999'999,
                              change + 1'000'000,
                              change + 2'000'000};
    Record r;
    // Each read starts a burst, so every time gets a row of its own and row numbers match the
    // list's indexes.
    for (const qint64 time : times) {
        r.now = time;
        r.received("x");
    }
    r.model.refresh();
    QCOMPARE(r.model.rowCount(), int(times.size()));
    for (const QTimeZone& zone : {QTimeZone::utc(), berlin}) {
        r.model.setTimeZone(zone);
        auto dayOf = [&](qint64 time) {
            // Rounds down to milliseconds before 1970 as well: -1'500'001 gives -1501, where plain
            // division would give -1500.
            return QDateTime::fromMSecsSinceEpoch(time >= 0 ? time / 1000 : -((-time + 999) / 1000), zone)
                .date();
        };
        for (int row = 0; row < int(times.size()); ++row) {
            // The date shows on the first row and where the day differs from the row above. The
            // day is taken in the zone shown, since midnight falls on different rows in UTC and in
            // Berlin.
            const bool withDate = row == 0 || dayOf(times[row]) != dayOf(times[row - 1]);
            QCOMPARE(r.cell(row, TimelineModel::Time), timeline::timeText(times[row], withDate, zone));
        }
    }
    // The second just read, in another zone.
    const int last = int(times.size()) - 1;
    r.model.setTimeZone(QTimeZone::utc());
    // No date is expected, because the row above is one second earlier on the same day.
    QCOMPARE(r.cell(last, TimelineModel::Time), timeline::timeText(times[last], false, QTimeZone::utc()));
}

// A read joins the row above only if it does not start a burst and that row is a received one;
// each of the two conditions is broken once here.
void TestTimeline::readsOfOneBurstAreOneRow() {
    Record r;
    r.received("ab");
    r.received("cd", false);
    r.received("e", false);
    r.received("fg", true); // a new burst
    r.log.appendPortClosed();
    r.received("h", false); // something came between: a row of its own
    r.model.refresh();
    QCOMPARE(r.column(TimelineModel::Dir), (QStringList{"RX", "RX", "CLOSE", "RX"}));
    QCOMPARE(r.column(TimelineModel::Length), (QStringList{"5", "2", "", "1"}));
    QCOMPARE(r.cell(0, TimelineModel::Data), QStringLiteral("61 62 63 64 65  |abcde|"));
    // The range is an offset into all received bytes and a length. Events take no place in it: the
    // first bursts cover 0 to 4 and 5 to 6, so the byte after the closing is at 7.
    QCOMPARE(r.model.burstOf(0), (TimelineModel::StreamRange{0, 5}));
    QCOMPARE(r.model.burstOf(1), (TimelineModel::StreamRange{5, 2}));
    QCOMPARE(r.model.burstOf(2), std::nullopt);
    QCOMPARE(r.model.burstOf(3), (TimelineModel::StreamRange{7, 1}));
}

void TestTimeline::aBurstGrowsAcrossRefreshes() {
    Record r;
    r.received("ab");
    r.model.refresh();
    // The spies are set up after the first refresh, so they count only what the later ones report.
    QSignalSpy changed(&r.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&r.model, &QAbstractItemModel::rowsInserted);
    r.received("cd", false);
    r.model.refresh();
    QCOMPARE(r.model.rowCount(), 1);
    QCOMPARE(r.cell(0, TimelineModel::Length), QStringLiteral("4"));
    // A burst that grows must be told as a change of its row. As an insertion it would give the
    // view a row that the model does not have.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QVERIFY(inserted.isEmpty());

    // The burst's last read and a new one in the same refresh.
    r.received("e", false);
    r.received("f", true);
    r.model.refresh();
    QCOMPARE(r.column(TimelineModel::Length), (QStringList{"5", "1"}));
    // One refresh now reports both: a second change for row 0, which took the "e", and one
    // insertion from row 1 to row 1 for the "f".
    QCOMPARE(changed.size(), 2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
}

void TestTimeline::aLongWriteIsOneRowAsInTheExport() {
    Record r;
    r.received("a");
    // Longer than one entry of the log can hold, so the log has to split it.
    const QByteArray write = QByteArray(MaxPayload + 1000, 'w');
    r.sent(write);
    r.sent("\x01"); // a write of its own
    r.received("b");
    r.model.refresh();
    // Four appends left more than four entries, which proves that the write was split; otherwise
    // the single row below would show nothing.
    QVERIFY(r.log.count() > 4);
    // The parts of the long write are joined, but the one byte write right after it is not, though
    // both were sent without anything between them.
    QCOMPARE(r.column(TimelineModel::Dir), (QStringList{"RX", "TX", "TX", "RX"}));
    QCOMPARE(r.column(TimelineModel::Length), (QStringList{"1", QString::number(write.size()), "1", "1"}));
    capture::TimelineRows exported;
    exported.update(r.log);
    QCOMPARE(exported.count(), qint64(r.model.rowCount()));
    // Shown rows name their row of the export, which Ctrl+C copies.
    r.model.setShown(true, false, false);
    QCOMPARE(r.model.recordRow(0), 0);
    // Rows 1 and 2 of the export are the two hidden writes, so the second shown row is the
    // export's row 3.
    QCOMPARE(r.model.recordRow(1), 3);
}

void TestTimeline::toggles_data() {
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("events");
    QTest::addColumn<QStringList>("dirs");
    QTest::newRow("all") << true << true << true << QStringList{"OPEN", "TX", "RX", "NOLINE", "TX", "RX"};
    QTest::newRow("received") << true << false << false << QStringList{"RX", "RX"};
    QTest::newRow("sent") << false << true << false << QStringList{"TX", "TX"};
    QTest::newRow("events") << false << false << true << QStringList{"OPEN", "NOLINE"};
    QTest::newRow("no events") << true << true << false << QStringList{"TX", "RX", "TX", "RX"};
    QTest::newRow("none") << false << false << false << QStringList{};
}

// The six appends alternate so that no two reads touch; otherwise they could fold and the counts
// would differ.
void TestTimeline::toggles() {
    QFETCH(bool, received);
    QFETCH(bool, sent);
    QFETCH(bool, events);
    QFETCH(QStringList, dirs);
    Record r;
    r.log.appendPortOpened("/dev/ttyUSB0", Settings8N1);
    r.sent("?");
    r.received("1");
    r.log.appendLineStateUnknown();
    r.sent("?");
    r.received("2");
    r.model.refresh();
    // The toggles act on rows already read, without another refresh, and turning them all on again
    // brings back all six.
    r.model.setShown(received, sent, events);
    QCOMPARE(r.column(TimelineModel::Dir), dirs);
    QCOMPARE(r.model.rowCount(), dirs.size());
    r.model.setShown(true, true, true);
    QCOMPARE(r.model.rowCount(), 6);
}

// Rows are hidden, not dropped: a hidden write still ends a burst. Were it ignored, "1", "2" and
// "3" would be joined into one row.
void TestTimeline::togglesKeepFollowingNewRows() {
    Record r;
    r.received("1");
    r.sent("?");
    r.model.refresh();
    r.model.setShown(true, false, false);
    r.received("2", false); // goes on in no row: a write came between
    r.received("3", false);
    r.sent("?");
    r.received("4");
    r.model.refresh();
    QCOMPARE(r.column(TimelineModel::Data), (QStringList{"31  |1|", "32 33  |23|", "34  |4|"}));
    // Sent bytes do not count in the received stream, so "23" starts at offset 1, right after the
    // "1".
    QCOMPARE(r.model.burstOf(1), (TimelineModel::StreamRange{1, 2}));
    // The last shown row can still grow while other rows are hidden: the read finds its burst even
    // though shown and recorded row numbers differ.
    r.received("5", false);
    r.model.refresh();
    QCOMPARE(r.cell(2, TimelineModel::Data), QStringLiteral("34 35  |45|"));
    // Four bytes a row of the record, four more a row shown while a toggle hides some.
    QVERIFY(r.model.indexBytes() > 0);
    // Five rows are in the record. With 1024 entries to spare in each of two lists of four byte
    // entries, the limit is 8192 + 40 = 8232 bytes.
    QVERIFY(r.model.indexBytes() <= 2 * 4 * 1024 + 2 * 4 * 5);
}

// Digits are grouped by three from the right, so 999 has no gap yet. Only one row is singular;
// none is plural.
void TestTimeline::countText_data() {
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0 rows";
    QTest::newRow("one") << qint64(1) << "1 row";
    QTest::newRow("three digits") << qint64(999) << "999 rows";
    QTest::newRow("thousands") << qint64(1234) << "1 234 rows";
    QTest::newRow("millions") << qint64(10'000'000) << "10 000 000 rows";
}

void TestTimeline::countText() {
    QFETCH(qint64, rows);
    QFETCH(QString, text);
    QCOMPARE(timeline::TimelinePanel::countText(rows), text);
}

void TestTimeline::charactersFollowTheTranslation() {
    Record r;
    HexDisplaySettings display;
    // 183 is the middle dot, U+00B7, which then stands for the unprintable 01 instead of the full
    // stop seen in the other tests.
    display.setMaskChar(183);
    r.model.setDisplay(&display);
    r.received("A\x01\x84");
    r.model.refresh();
    QCOMPARE(r.cell(0, TimelineModel::Data), QStringLiteral("41 01 84  |A\u00B7\u201E|"));
    QSignalSpy changed(&r.model, &QAbstractItemModel::dataChanged);
    display.setTranslation(tkDos8);
    // The settings are shared by pointer, so the model has to be told of the change. It answers
    // with one change signal, and the same byte 84 reads as another character while the hex stays.
    r.model.displayChanged();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(r.cell(0, TimelineModel::Data), QStringLiteral("41 01 84  |A\u00B7\u00E4|"));
}

void TestTimeline::panelFollowsTheEndWhileItIsInView() {
    CaptureLog log([] { return Noon; });
    // Each read starts a burst, so the count passed in is also the number of rows added.
    const auto rows = [&log](int count) {
        for (int i = 0; i < count; ++i)
            QVERIFY(log.appendReceived("x", 1, Noon, true));
    };
    rows(100);
    timeline::TimelinePanel panel;
    panel.resize(500, 300);
    panel.show();
    // The scroll range depends on the size of the view, so the panel must be on screen before the
    // bar is read.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setSource(&log);
    QScrollBar* bar = panel.view().verticalScrollBar();
    // Guards the next check: if all rows fitted, value and maximum would both be 0 and their being
    // equal would say nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    rows(10);
    panel.refresh();
    QCOMPARE(panel.model().rowCount(), 110);
    QCOMPARE(bar->value(), bar->maximum());

    // Looking further up stops following; coming back to the end follows again.
    bar->setValue(0);
    rows(10);
    panel.refresh();
    QCOMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());
    // Kept to prove that the range grew. Without it the last check would also pass if the refresh
    // had added no rows.
    const int before = bar->maximum();
    rows(10);
    panel.refresh();
    QVERIFY(bar->maximum() > before);
    QCOMPARE(bar->value(), bar->maximum());
}

// The panel is a widget and needs a full application object, so this test cannot use the variant
// without a GUI.
QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
