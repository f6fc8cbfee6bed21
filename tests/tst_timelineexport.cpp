// The timeline export: each kind of event gives its exact text line and CSV row; CSV reads
// back to the record; bursts and writes are grouped into rows, found incrementally; a range
// of rows is the same lines as in the whole export; local time follows the zone's offset;
// analyzer-timeline prints what the export writes and fails as it says.

#include "capture/capturefile.h"
#include "capture/capturelog.h"
#include "capture/timeline.h"
#include "core/crc32c.h"
#include "csvreader.h"
#include "capture/journalformat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

using namespace capture;

namespace {

// Baud rate, data bits, parity, stop bits and flow control. The rows show them as "9600 8N1", with
// flow control added only when there is some. S7E2Rts keeps the baud rate of S9600, so a change
// between the two must report frame and flow but no speed.
const LineSettings S9600{9600, 8, Parity::None, StopBits::One, Flow::None};
const LineSettings S115200{115200, 8, Parity::None, StopBits::One, Flow::None};
const LineSettings S7E2Rts{9600, 7, Parity::Even, StopBits::Two, Flow::Hardware};

// 2027-01-02 11:00:00.123456 UTC.
qint64 utc(int y, int mo, int d, int h, int mi, int s, qint64 micros = 0) {
    // QDateTime resolves only milliseconds, so the microseconds are added after the conversion.
    // The log counts in microseconds since the epoch.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch() * 1000 + micros;
}
// One hour east of UTC, the default zone of exportOf(), this instant reads 12:00:00.123456 in the
// text export, while the CSV keeps 11:00:00.123456Z.
const qint64 T0 = utc(2027, 1, 2, 11, 0, 0, 123456);

// A log whose own stamps (port events) come from `now`.
struct Rig {
    // Microseconds since the epoch. A test moves it forward between events, and the differences
    // become the deltas in the export.
    qint64 now = T0;
    // The clock captures `this`, so a Rig must stay where it was built: a copied or moved one
    // would still read the `now` of the old object. `now` is declared first and so has its value
    // before the log exists.
    CaptureLog log{[this] { return now; }};
    // With `burstStart` false the read goes on with the burst before it and joins its row,
    // provided the event just before is a received one too. A failed QVERIFY here leaves only this
    // helper, and the calling test runs on.
    void received(const QByteArray& bytes, bool burstStart = true) {
        QVERIFY(log.appendReceived(bytes.constData(), bytes.size(), now, burstStart));
    }
    // `failure` has three cases: no value for a write that succeeded, a text for one that failed
    // with a reason, and a null QString for one that failed without. The last still counts as
    // failed and gets the note "write failed".
    void sent(const QByteArray& bytes, const std::optional<QString>& failure = {}) {
        QVERIFY(log.appendSent(bytes, now, now + 500, flag::RtsDropped | flag::RtsRaised, failure));
    }
};

using Build = std::function<void(Rig&)>;

// Collects the pieces handed to the sink into one array. The fixed default zone makes the expected
// lines independent of the machine's own time zone. A stopped export gives only a warning here, so
// the caller's comparison has to catch the short result.
QByteArray exportOf(const CaptureSource& source, TimelineFormat format,
                    const QTimeZone& zone = QTimeZone(3600)) {
    QByteArray out;
    const bool done = writeTimeline(
        source, format, [&](const char* data, qint64 size) { out.append(data, qsizetype(size)); }, {}, zone);
    if (!done) qWarning("the export stopped");
    return out;
}

QByteArrayList textLines(const QByteArray& text) {
    // The export ends its last line with a newline, so split() yields an empty element after it.
    // Only that one is dropped, and an unwanted blank line elsewhere still shows in the count.
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString programPath() {
    return QStringLiteral(TIMELINE_PROGRAM);
}

struct Run {
    // Stays -1 for a program that crashed or had to be killed, which no expected exit code equals.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// TZ is set for the child alone, so its local time is known whatever the machine uses. The default
// has an offset of five and a half hours, which also shows a loss of the minutes.
Run runProgram(const QStringList& args, const QString& tz = QStringLiteral("Asia/Kolkata")) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), tz);
    p.setProcessEnvironment(env);
    p.start(programPath(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits again so that the killed process is gone before its exit status and output are
        // read. Its status is then a crash, which becomes exit code -1 below.
        p.waitForFinished();
    }
    return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
               p.readAllStandardError()};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // The file is flushed and closed when `f` goes out of scope, so a program started after this
    // call finds all the bytes.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Lets QtTest carry a std::function in a data column: each data row brings the code that fills its
// log.
Q_DECLARE_METATYPE(Build)

class TimelineExportTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs the private slots as tests and takes a slot ending in _data as the table for the
    // one named before the suffix, so the two names must stay in step.
    void eventRows_data();
    void eventRows();
    void csvReadsBackToTheRecord();
    void delta_data();
    void delta();
    void offsetLine_data();
    void offsetLine();
    void offsetChangesWithinTheCapture();
    void burstsAndWritesAreOneRow();
    void rowsFoundIncrementally();
    void rangeOfRows_data();
    void rangeOfRows();
    void progressAndStop();
    void parallelWritesTheSame_data();
    void parallelWritesTheSame();
    void parallelSinkThatThrows();
    void programArguments_data();
    void programArguments();
    void programUnreadable_data();
    void programUnreadable();
    void programPrintsTheExport_data();
    void programPrintsTheExport();
    void programOutputFails();
};

void TimelineExportTest::eventRows_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("csv");
    // The start shared by all text lines: local time, then the delta, with two spaces between
    // columns. The delta is zero because each log here has a single row. `u` is the CSV
    // counterpart, in UTC and without the plus sign.
    const QByteArray t = "2027-01-02 12:00:00.123456  +0.000000  ";
    const QByteArray u = "2027-01-02T11:00:00.123456Z,0.000000,";
    QTest::newRow("received") << Build([](Rig& r) { r.received(QByteArray::fromHex("01030000000AC5CD")); })
                              << t + "RX  8  01 03 00 00 00 0A C5 CD  |........|"
                              << u + "RX,8,01 03 00 00 00 0A C5 CD,........,";
    // The seven bytes become seven characters, with 7F and FF as dots. The text line leaves the
    // comma and the quote as they are. The CSV puts the field in quotes and doubles the quote
    // inside it.
    QTest::newRow("received comma and quote")
        << Build([](Rig& r) { r.received("a,\"b \x7F\xFF"); })
        << t + "RX  7  61 2C 22 62 20 7F FF  |a,\"b ..|" << u + "RX,7,61 2C 22 62 20 7F FF,\"a,\"\"b ..\",";
    QTest::newRow("sent") << Build([](Rig& r) { r.sent("AT\r"); }) << t + "TX  3  41 54 0D  |AT.|"
                          << u + "TX,3,41 54 0D,AT.,";
    // The note is compared as UTF-8 bytes. Its comma makes the CSV quote the field, while the AT
    // field before it stays bare.
    QTest::newRow("sent, failed") << Build([](Rig& r) {
        r.sent("AT", QStringLiteral("Übertragung fehlgeschlagen, Zeitüberschreitung"));
    }) << t + "TX  2  41 54  |AT|  Übertragung fehlgeschlagen, Zeitüberschreitung"
                                  << u + "TX,2,41 54,AT,\"Übertragung fehlgeschlagen, Zeitüberschreitung\"";
    // QString() makes an optional that holds a null string, which differs from passing no failure
    // at all, as the row "sent" does.
    QTest::newRow("sent, failed without a text")
        << Build([](Rig& r) { r.sent("AT", QString()); }) << t + "TX  2  41 54  |AT|  write failed"
        << u + "TX,2,41 54,AT,write failed";
    QTest::newRow("opened") << Build([](Rig& r) { r.log.appendPortOpened("/dev/ttyUSB0", S9600); })
                            << t + "OPEN  0  opened /dev/ttyUSB0 9600 8N1"
                            << u + "OPEN,0,,,opened /dev/ttyUSB0 9600 8N1";
    QTest::newRow("opened 7E2 RTS/CTS")
        << Build([](Rig& r) { r.log.appendPortOpened("/dev/ttyS0", S7E2Rts); })
        << t + "OPEN  0  opened /dev/ttyS0 9600 7E2 RTS/CTS"
        << u + "OPEN,0,,,opened /dev/ttyS0 9600 7E2 RTS/CTS";
    QTest::newRow("closed") << Build([](Rig& r) { r.log.appendPortClosed(); }) << t + "CLOSE  0  closed"
                            << u + "CLOSE,0,,,closed";
    QTest::newRow("lost with text") << Build([](Rig& r) {
        r.log.appendPortLost(LostReason::ReadError, "Input/output error");
    }) << t + "LOST  0  port lost: Input/output error"
                                    << u + "LOST,0,,,port lost: Input/output error";
    QTest::newRow("lost, hang-up") << Build([](Rig& r) { r.log.appendPortLost(LostReason::HangUp, {}); })
                                   << t + "LOST  0  port lost: hang-up" << u + "LOST,0,,,port lost: hang-up";
    // A text row must stay on one line, so CR and LF each become a space, hence the two spaces
    // after "gone". A quoted CSV field may span lines and keeps both characters.
    QTest::newRow("lost, text of two lines")
        << Build([](Rig& r) { r.log.appendPortLost(LostReason::ReadError, "gone\r\n\"really\""); })
        << t + "LOST  0  port lost: gone  \"really\"" << u + "LOST,0,,,\"port lost: gone\r\n\"\"really\"\"\"";
    // The device name passed in does not appear in the row.
    QTest::newRow("back") << Build([](Rig& r) { r.log.appendPortBack("/dev/ttyUSB0"); })
                          << t + "BACK  0  port back" << u + "BACK,0,,,port back";
    QTest::newRow("baud changed") << Build([](Rig& r) { r.log.appendSettingChanged(S9600, S115200); })
                                  << t + "SET  0  9600 → 115200" << u + "SET,0,,,9600 → 115200";
    QTest::newRow("frame and flow changed")
        << Build([](Rig& r) { r.log.appendSettingChanged(S9600, S7E2Rts); })
        << t + "SET  0  8N1 → 7E2, no flow control → RTS/CTS"
        << u + "SET,0,,,\"8N1 → 7E2, no flow control → RTS/CTS\"";
    // Takes the state before and the state after and names only the lines that differ: DCD is set
    // in both and is left out.
    QTest::newRow("CTS off") << Build([](Rig& r) { r.log.appendLineState(line::Cts | line::Dcd, line::Dcd); })
                             << t + "LINE  0  CTS off" << u + "LINE,0,,,CTS off";
    QTest::newRow("CTS off, DSR on, RI on")
        << Build([](Rig& r) { r.log.appendLineState(line::Cts, line::Dsr | line::Ri); })
        << t + "LINE  0  CTS off, DSR on, RI on" << u + "LINE,0,,,\"CTS off, DSR on, RI on\"";
    // The counters stand in the order breaks, framing errors, parity errors, overruns, buffer
    // overruns. A zero is left out, a one gives the bare singular and a larger count comes before
    // the plural, so {3, 1, 0, 1, 4} has four parts.
    QTest::newRow("framing error") << Build([](Rig& r) {
        r.log.appendLineErrors({0, 1, 0, 0, 0});
    }) << t + "ERROR  0  framing error"
                                   << u + "ERROR,0,,,framing error";
    QTest::newRow("parity errors") << Build([](Rig& r) {
        r.log.appendLineErrors({0, 0, 2, 0, 0});
    }) << t + "ERROR  0  2 parity errors"
                                   << u + "ERROR,0,,,2 parity errors";
    QTest::newRow("every counter") << Build([](Rig& r) {
        r.log.appendLineErrors({3, 1, 0, 1, 4});
    }) << t + "ERROR  0  3 breaks, framing error, overrun, 4 buffer overruns"
                                   << u + "ERROR,0,,,\"3 breaks, framing error, overrun, 4 buffer overruns\"";
    QTest::newRow("line state unknown")
        << Build([](Rig& r) { r.log.appendLineStateUnknown(); }) << t + "NOLINE  0  line state not reported"
        << u + "NOLINE,0,,,line state not reported";
}

void TimelineExportTest::eventRows() {
    QFETCH(Build, build);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, csv);
    Rig rig;
    build(rig);
    // The whole output is compared, so a second header, a missing line end or stray text fails
    // too. Text lines end in LF, CSV lines in CR LF.
    QCOMPARE(exportOf(rig.log, TimelineFormat::Text), "# times in local time, UTC+01:00\n" + line + '\n');
    QCOMPARE(exportOf(rig.log, TimelineFormat::Csv),
             "time_utc,delta_s,direction,length,hex,text,note\r\n" + csv + "\r\n");
}

void TimelineExportTest::csvReadsBackToTheRecord() {
    Rig rig;
    // Every byte value once, so the hex and text columns are checked for control characters,
    // quotes, commas and bytes above 7E alike.
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    rig.log.appendPortOpened(QStringLiteral("/dev/tty,\"odd\""), S9600);
    rig.received(all);
    rig.now += 700;
    // Goes on with the burst 700 microseconds later, so it joins the row of the 256 bytes. That
    // row keeps the time of its first read, and the write below therefore has a delta of 1.000701
    // seconds rather than 1.000001.
    rig.received("\r\n,\"", false);
    rig.now += 1'000'001;
    rig.sent("x,y\"z", QStringLiteral("failed,\nbadly"));
    rig.now += 5;
    rig.log.appendLineErrors({0, 2, 1, 0, 0});
    // The bytes are all quotation marks, so each one is doubled in the CSV text column and the
    // reader has to halve them again. `now` has not moved since the line errors, which makes this
    // row's delta zero.
    rig.received(QByteArray(MaxPayload + 10, '\x22')); // one read in two events
    rig.now += 42;
    rig.log.appendPortClosed();

    TimelineRows rows;
    rows.update(rig.log);
    const std::vector<QStringList> records = readCsv(exportOf(rig.log, TimelineFormat::Csv));
    // One record for each row and one for the column names. A line break or comma that escaped its
    // quotes would change this count or the seven fields checked below.
    QCOMPARE(qint64(records.size()), 1 + rows.count());
    QCOMPARE(records[0].join(','), QStringLiteral("time_utc,delta_s,direction,length,hex,text,note"));
    qint64 previous = 0;
    for (qint64 row = 0; row < rows.count(); ++row) {
        const QStringList& f = records[std::size_t(row + 1)];
        QCOMPARE(f.size(), 7);
        // The row takes its time and kind from its first event, its bytes from all its events and
        // its note from the last one.
        const EventInfo head = *rig.log.event(rows.firstEvent(row));
        QByteArray bytes;
        for (qint64 e = rows.firstEvent(row); e < rows.endEvent(row); ++e)
            bytes += head.kind == Kind::Sent ? rig.log.sentEvent(e)->bytes : rig.log.payload(e);
        // Port events and the like may carry a payload of their own, such as the device name, but
        // their rows have length 0 and empty hex and text columns.
        if (head.kind != Kind::Received && head.kind != Kind::Sent) bytes.clear();

        QVERIFY2(f[0].endsWith('Z') && f[0].size() == 27 && f[0][19] == '.', qPrintable(f[0]));
        // The fraction is cut off and read separately, since QDateTime would lose its last three
        // digits. Ten characters of date, the T, eight of time, the point, six digits and the Z
        // make the 27 checked above.
        const QDateTime seconds = QDateTime::fromString(f[0].left(19) + 'Z', Qt::ISODate);
        QVERIFY(seconds.isValid());
        QCOMPARE(seconds.toMSecsSinceEpoch() * 1000 + f[0].mid(20, 6).toLongLong(), head.time);
        // Rounded because a decimal such as 0.000700 has no exact double. Cutting it off instead
        // could lose a microsecond.
        const qint64 delta = qRound64(f[1].toDouble() * 1e6);
        QCOMPARE(delta, row == 0 ? 0 : head.time - previous);
        previous = head.time;
        QCOMPARE(f[2], QLatin1String(wordOf(head.kind)));
        QCOMPARE(f[3].toLongLong(), qint64(bytes.size()));
        QCOMPARE(QByteArray::fromHex(f[4].toLatin1()), bytes);
        QCOMPARE(f[5].size(), bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar b = uchar(bytes[i]);
            QCOMPARE(f[5][i], QChar(b >= 0x20 && b < 0x7F ? b : '.'));
        }
        // endEvent() is one past the row's last event, hence the minus one.
        QCOMPARE(f[6], noteOf(rig.log, rows.endEvent(row) - 1));
    }
    // Record 0 holds the column names, so row 0 is records[1] and the failed write, row 2, is
    // records[3].
    QCOMPARE(records[1][6], QStringLiteral("opened /dev/tty,\"odd\" 9600 8N1"));
    QCOMPARE(records[3][6], QStringLiteral("failed,\nbadly"));
}

void TimelineExportTest::delta_data() {
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<QByteArray>("delta");
    QTest::newRow("same time") << qint64(0) << QByteArray("+0.000000");
    QTest::newRow("a microsecond") << qint64(1) << QByteArray("+0.000001");
    QTest::newRow("10 ms") << qint64(10'012) << QByteArray("+0.010012");
    QTest::newRow("a second") << qint64(1'000'000) << QByteArray("+1.000000");
    // Seconds are not folded into minutes or days: three times 86,400 gives 259,200.
    QTest::newRow("three days") << qint64(3) * 86'400'000'000 + 5 << QByteArray("+259200.000005");
}

void TimelineExportTest::delta() {
    QFETCH(qint64, gap);
    QFETCH(QByteArray, delta);
    Rig rig;
    rig.received("a");
    // The row in between shows that a delta is taken from the row just above and not from the
    // start: the last line has `gap` alone, not 250 microseconds more.
    rig.now += 250;
    rig.log.appendPortClosed();
    rig.now += gap;
    rig.received("b");
    const QByteArrayList lines = textLines(exportOf(rig.log, TimelineFormat::Text));
    QCOMPARE(lines.size(), 4);
    // Two spaces follow the time, so splitting at single spaces gives date, time, an empty piece
    // and then the delta at index 3.
    QCOMPARE(lines[1].split(' ')[3], QByteArray("+0.000000"));
    QCOMPARE(lines[2].split(' ')[3], QByteArray("+0.000250"));
    QCOMPARE(lines[3].split(' ')[3], delta);
    const std::vector<QStringList> csv = readCsv(exportOf(rig.log, TimelineFormat::Csv));
    QCOMPARE(csv.size(), std::size_t(4));
    // The CSV has the same digits without the sign, which mid(1) cuts off.
    QCOMPARE(csv[3][1].toLatin1(), delta.mid(1));
}

void TimelineExportTest::offsetLine_data() {
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("UTC") << QTimeZone::utc() << QByteArray("UTC+00:00")
                         << QByteArray("2027-01-02 11:00:00.123456");
    QTest::newRow("+01:00") << QTimeZone(3600) << QByteArray("UTC+01:00")
                            << QByteArray("2027-01-02 12:00:00.123456");
    // Behind UTC with a half hour: -12,600 seconds must give "-03:30", with hours and minutes both
    // taken from the absolute value. 11:00 less 3:30 is 07:30.
    QTest::newRow("-03:30") << QTimeZone(-(3 * 3600 + 1800)) << QByteArray("UTC-03:30")
                            << QByteArray("2027-01-02 07:30:00.123456");
    QTest::newRow("+14:00 the next day")
        << QTimeZone(14 * 3600) << QByteArray("UTC+14:00") << QByteArray("2027-01-03 01:00:00.123456");
    QTest::newRow("-12:00 the year before")
        << QTimeZone(-12 * 3600) << QByteArray("UTC-12:00") << QByteArray("2027-01-01 23:00:00.123456");
}

void TimelineExportTest::offsetLine() {
    QFETCH(QTimeZone, zone);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, time);
    Rig rig;
    rig.log.appendPortClosed();
    const QByteArrayList lines = textLines(exportOf(rig.log, TimelineFormat::Text, zone));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], "# times in local time, " + header);
    QCOMPARE(lines[1], time + "  +0.000000  CLOSE  0  closed");
}

void TimelineExportTest::offsetChangesWithinTheCapture() {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) QSKIP("no time zone data for Europe/Berlin");
    Rig rig;
    // Summer time begins on 2027-03-28 at 01:00 UTC.
    rig.now = utc(2027, 3, 28, 0, 59, 59, 999999);
    rig.log.appendPortClosed();
    // One microsecond brings the clock to 01:00 UTC, where the local time jumps from 02:00 to
    // 03:00. The row shows the jump, but its delta stays +0.000001 because deltas come from the
    // recorded times.
    rig.now += 1;
    rig.log.appendPortClosed();
    rig.now = utc(2027, 3, 28, 2, 0, 0);
    rig.log.appendPortClosed();
    const QByteArrayList lines = textLines(exportOf(rig.log, TimelineFormat::Text, berlin));
    // The offset line comes once at the top and again just before the first row with another
    // offset. The third row has the offset of the second and gets none.
    const QByteArrayList expected = {
        "# times in local time, UTC+01:00", "2027-03-28 01:59:59.999999  +0.000000  CLOSE  0  closed",
        "# times in local time, UTC+02:00", "2027-03-28 03:00:00.000000  +0.000001  CLOSE  0  closed",
        "2027-03-28 04:00:00.000000  +3600.000000  CLOSE  0  closed"};
    QCOMPARE(lines, expected);
}

void TimelineExportTest::burstsAndWritesAreOneRow() {
    Rig rig;
    rig.received("ab"); // row 0: a burst of three reads
    rig.received("c", false);
    rig.received("d", false);
    rig.received("e");                         // row 1: a new burst
    rig.log.appendLineErrors({0, 1, 0, 0, 0}); // row 2
    rig.received("f", false);                  // row 3: after another event, a row of its own
    const QByteArray longWrite(MaxPayload + 3, 'w');
    rig.sent(longWrite);                           // row 4: one write in two events
    rig.sent("x");                                 // row 5: the next write
    rig.received(QByteArray(MaxPayload + 1, 'r')); // row 6: one read in two events

    TimelineRows rows;
    rows.update(rig.log);
    QCOMPARE(rig.log.count(), 11);
    // The first event of each row. The eleven events make seven rows: three reads form row 0, and
    // the two oversized blocks take two events each, 6 with 7 and 9 with 10.
    const std::vector<qint64> starts = {0, 3, 4, 5, 6, 8, 9};
    QCOMPARE(rows.count(), qint64(starts.size()));
    for (qint64 row = 0; row < rows.count(); ++row) {
        QCOMPARE(rows.firstEvent(row), starts[std::size_t(row)]);
        QCOMPARE(rows.endEvent(row), row + 1 < rows.count() ? starts[std::size_t(row + 1)] : rig.log.count());
    }
    // Events that do not begin a row must still lead back to it: 2 ends the burst, while 7 and 10
    // are the second halves of split blocks.
    QCOMPARE(rows.rowOfEvent(2), 0);
    QCOMPARE(rows.rowOfEvent(7), 4);
    QCOMPARE(rows.rowOfEvent(10), 6);

    const QByteArrayList lines = textLines(exportOf(rig.log, TimelineFormat::Text));
    QCOMPARE(lines.size(), 8);
    QVERIFY2(lines[1].endsWith("RX  4  61 62 63 64  |abcd|"), lines[1]);
    QVERIFY2(lines[2].endsWith("RX  1  65  |e|"), lines[2]);
    QVERIFY2(lines[4].endsWith("RX  1  66  |f|"), lines[4]);
    // MaxPayload is 524,288, so the length must be that plus 3, the sum over both events. Only 80
    // characters go into the failure message, as the line runs to megabytes.
    QVERIFY2(lines[5].contains("TX  524291  77 77 "), lines[5].left(80));
    QVERIFY(lines[5].endsWith("77  |" + longWrite + "|"));
    QVERIFY2(lines[6].endsWith("TX  1  78  |x|"), lines[6]);
    QVERIFY2(lines[7].contains("RX  524289  72 72 "), lines[7].left(80));
    // 72 is the hex of 'r'. Time, delta, length and text column do not contain those digits, so
    // the count is exactly the number of bytes in the hex column, across the seam of the two
    // events.
    QCOMPARE(lines[7].count("72"), MaxPayload + 1);
}

void TimelineExportTest::rowsFoundIncrementally() {
    Rig rig;
    TimelineRows rows;
    rows.update(rig.log);
    QCOMPARE(rows.count(), 0);
    rig.received("a");
    rows.update(rig.log);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.endEvent(0), 1);
    // update() may not treat the last row as finished: a later event can still extend it, so its
    // end moves from 1 to 2 while the count stays.
    rig.received("b", false); // the burst goes on: still one row, now longer
    rows.update(rig.log);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.endEvent(0), 2);
    rig.sent("c");
    // Marked as going on with a burst, but the write before it has ended that burst, so event 3
    // begins row 2.
    rig.received("d", false);
    rows.update(rig.log);
    QCOMPARE(rows.count(), 3);
    QCOMPARE(rows.events(), 4);
    QCOMPARE(rows.firstEvent(2), 3);

    // Rows found in several steps must equal those found in one pass over the finished log.
    TimelineRows once;
    once.update(rig.log);
    QCOMPARE(once.count(), rows.count());
    for (qint64 row = 0; row < rows.count(); ++row)
        QCOMPARE(once.firstEvent(row), rows.firstEvent(row));
}

void TimelineExportTest::rangeOfRows_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("expectedFirst");
    QTest::addColumn<qint64>("expectedLast");
    // `last` is one past the end, so 3 to 3 is an empty range, which still writes the header line.
    // A `last` beyond the eleven rows is cut to 11.
    QTest::newRow("none") << qint64(3) << qint64(3) << qint64(3) << qint64(3);
    QTest::newRow("all") << qint64(0) << qint64(11) << qint64(0) << qint64(11);
    QTest::newRow("middle") << qint64(2) << qint64(5) << qint64(2) << qint64(5);
    QTest::newRow("last") << qint64(10) << qint64(11) << qint64(10) << qint64(11);
    QTest::newRow("past the end") << qint64(5) << qint64(100) << qint64(5) << qint64(11);
}

void TimelineExportTest::rangeOfRows() {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, expectedFirst);
    QFETCH(qint64, expectedLast);
    Rig rig;
    for (int i = 0; i < 8; ++i) {
        rig.now += 1000 * (i + 1);
        if (i % 3 == 1)
            rig.log.appendLineState(0, line::Dsr);
        else
            rig.received(QByteArray(i + 1, char('A' + i)));
        // Joins the row of the received bytes, but after a line state event it is a row of its
        // own. The five received rounds thus give one row each and the three line state rounds (1,
        // 4 and 7) two each, 11 together.
        rig.received("+", false);
    }
    TimelineRows rows;
    rows.update(rig.log);
    QCOMPARE(rows.count(), 11);
    for (const TimelineFormat format : {TimelineFormat::Text, TimelineFormat::Csv}) {
        const QByteArray end = format == TimelineFormat::Csv ? "\r\n" : "\n";
        // Split at LF for both formats: a CSV line keeps its CR, so putting LF back restores it
        // exactly. None of the notes here contains a line break, which would throw the row numbers
        // off.
        QByteArrayList whole = exportOf(rig.log, format).split('\n');
        QByteArray part;
        QVERIFY(writeTimeline(
            rig.log, rows, {first, last}, format,
            [&](const char* data, qint64 size) { part.append(data, qsizetype(size)); }, {}, QTimeZone(3600)));
        // The header line, then the same lines as in the whole export (delta to the row above).
        QByteArray expected = whole[0] + '\n';
        // Row n stands at whole[n + 1], after the header. The first row of a range keeps its delta
        // to the row above even though that row is not written.
        for (qint64 row = expectedFirst; row < expectedLast; ++row)
            expected += whole[row + 1] + '\n';
        QCOMPARE(part, expected);
    }
}

void TimelineExportTest::progressAndStop() {
    Rig rig;
    // Enough rows for several progress reports. Each read starts a burst of its own, so rows and
    // events are equal in number.
    const qint64 n = 40'000;
    for (qint64 i = 0; i < n; ++i) {
        rig.now += 10;
        rig.received("z");
    }
    std::vector<std::pair<qint64, qint64>> calls;
    qint64 written = 0;
    const auto count = [&](const char*, qint64 size) { written += size; };
    QVERIFY(writeTimeline(rig.log, TimelineFormat::Csv, count, [&](qint64 done, qint64 total) {
        calls.emplace_back(done, total);
        return true;
    }));
    // At least one report must lie between the start and the end. The counts must rise strictly,
    // with the same total throughout, and finish at n of n.
    QVERIFY(calls.size() >= 3);
    QCOMPARE(calls.back(), std::make_pair(n, n));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        QVERIFY(calls[i].first > calls[i - 1].first);
        QCOMPARE(calls[i].second, n);
    }
    const qint64 whole = written;

    written = 0;
    int asked = 0;
    QVERIFY(!writeTimeline(rig.log, TimelineFormat::Csv, count, [&](qint64 done, qint64) {
        ++asked;
        // Agrees to the first call, made before any row is done, and refuses the second. The
        // export then returns false after two calls, having written something but less than half.
        return done == 0;
    }));
    QCOMPARE(asked, 2);
    QVERIFY(written > 0);
    QVERIFY(written < whole / 2);
}

void TimelineExportTest::parallelSinkThatThrows() {
    // A sink that fails (a full disk) ends the export with its exception, its threads ended.
    Rig rig;
    for (int i = 0; i < 200; ++i)
        rig.received(QByteArray::number(i));
    TimelineRows rows;
    rows.update(rig.log);
    // A type of its own, so the catch below can only meet the exception thrown by the sink.
    struct Full {};
    int calls = 0;
    bool thrown = false;
    try {
        // Blocks of one row for four threads, so many blocks are still to come when the third sink
        // call throws. The count must stay 3: nothing may reach the sink after that. `calls` is a
        // plain int, so the test relies on the sink not being entered by two threads at once.
        writeTimelineInParallel(
            rig.log, rows, {0, rows.count()}, TimelineFormat::Text,
            [&](const char*, qint64) {
                if (++calls == 3) throw Full{};
            },
            4, {}, QTimeZone::utc(), 1);
    } catch (const Full&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(calls, 3);
}

void TimelineExportTest::parallelWritesTheSame_data() {
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("blockRows");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    // The log has 20 rows, so 1000 means up to the end. As a block size, 1000 puts all rows into a
    // single block, leaving the other threads without work.
    QTest::newRow("text, 1 thread, blocks of 1") << false << 1 << qint64(1) << qint64(0) << qint64(1000);
    QTest::newRow("text, 3 threads, blocks of 2") << false << 3 << qint64(2) << qint64(0) << qint64(1000);
    QTest::newRow("text, 4 threads, one block") << false << 4 << qint64(1000) << qint64(0) << qint64(1000);
    QTest::newRow("text, a range, blocks of 3") << false << 2 << qint64(3) << qint64(5) << qint64(17);
    QTest::newRow("text, no rows") << false << 2 << qint64(3) << qint64(4) << qint64(4);
    QTest::newRow("CSV, 2 threads, blocks of 3") << true << 2 << qint64(3) << qint64(0) << qint64(1000);
    QTest::newRow("CSV, 5 threads, blocks of 1, a range")
        << true << 5 << qint64(1) << qint64(1) << qint64(19);
}

void TimelineExportTest::parallelWritesTheSame() {
    QFETCH(bool, csv);
    QFETCH(int, threads);
    QFETCH(qint64, blockRows);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QTimeZone zone("Europe/Berlin");
    if (!zone.isValid()) QSKIP("no time zone data for Europe/Berlin");
    Rig rig;
    // Rows on both sides of the start of summer time, so a block may begin with the change.
    rig.now = utc(2027, 3, 28, 0, 59, 59, 999990);
    for (int i = 0; i < 20; ++i) {
        // The clock starts at 59.999990 seconds, so rows 0 to 2 fall at .999993, .999996 and
        // .999999, and row 3 is the first in summer time. With blocks of 1 the change begins a
        // block, with blocks of 2 it falls inside the one holding rows 2 and 3.
        rig.now += 3;
        if (i % 4 == 2)
            rig.log.appendLineState(0, line::Ri);
        else if (i % 4 == 3)
            rig.sent("s,\"" + QByteArray::number(i));
        else
            rig.received(QByteArray::number(i) + ",\"");
        // Lengthens the row just begun, so the 20 rounds still make 20 rows while some rows span
        // two events.
        if (i % 4 == 0) rig.received("+", false);
    }
    TimelineRows rows;
    rows.update(rig.log);
    QCOMPARE(rows.count(), 20);
    const TimelineFormat format = csv ? TimelineFormat::Csv : TimelineFormat::Text;
    QByteArray expected, parallel;
    // The single-threaded export is the reference. The parallel one must give the same bytes in
    // the same order for any number of threads and any block size.
    QVERIFY(writeTimeline(
        rig.log, rows, {first, last}, format,
        [&](const char* data, qint64 size) { expected.append(data, qsizetype(size)); }, {}, zone));
    std::vector<qint64> done;
    QVERIFY(writeTimelineInParallel(
        rig.log, rows, {first, last}, format,
        [&](const char* data, qint64 size) { parallel.append(data, qsizetype(size)); }, threads,
        [&](qint64 rowsDone, qint64) {
            done.push_back(rowsDone);
            return true;
        },
        zone, blockRows));
    QCOMPARE(parallel, expected);
    // The number of rows really written: 5 to 17 gives 12, 0 to 1000 gives 20, and 4 to 4 gives 0,
    // where the first and last reports are both zero.
    const qint64 total = std::min<qint64>(last, 20) - first;
    QCOMPARE(done.front(), 0);
    QCOMPARE(done.back(), total);

    // Stopped after its first block: what came out is the start of the whole.
    QByteArray cut;
    const bool finished = writeTimelineInParallel(
        rig.log, rows, {first, last}, format,
        [&](const char* data, qint64 size) { cut.append(data, qsizetype(size)); }, threads,
        [&](qint64 rowsDone, qint64) { return rowsDone == 0; }, zone, blockRows);
    // With no rows there is nothing to refuse after the report of zero, so the export counts as
    // finished. Otherwise the first report above zero stops it, even when that block was the last
    // one.
    QCOMPARE(finished, total == 0);
    QVERIFY(expected.startsWith(cut));
    // If all rows fit in one block, stopping after it may leave the output complete, so it must be
    // shorter only when there are more blocks.
    if (total > blockRows) QVERIFY(cut.size() < expected.size());
}

void TimelineExportTest::programArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("--help") << QStringList{"--help"} << 0;
    // A request for help wins over a file name, so the file need not exist. Wrong usage exits with
    // 2, which keeps it apart from the 1 for a file that cannot be read or output that cannot be
    // written.
    QTest::newRow("-h after a file") << QStringList{"some", "-h"} << 0;
    QTest::newRow("no file") << QStringList{} << 2;
    QTest::newRow("only --csv") << QStringList{"--csv"} << 2;
    QTest::newRow("unknown option") << QStringList{"--json", "some"} << 2;
    QTest::newRow("two files") << QStringList{"one", "two"} << 2;
}

void TimelineExportTest::programArguments() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    const Run run = runProgram(args);
    QCOMPARE(run.exitCode, exitCode);
    // Help goes to standard output and a complaint to standard error, each leaving the other
    // empty, so a redirected export does not receive an error text.
    if (exitCode == 0) {
        QVERIFY2(run.out.startsWith("usage: analyzer-timeline FILE [--csv]"), run.out);
        QVERIFY(run.err.isEmpty());
    } else {
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("usage: analyzer-timeline"), run.err);
    }
}

void TimelineExportTest::programUnreadable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("message");
    Rig rig;
    rig.received("hello");
    const QByteArray capture = capturefile::encode(rig.log);
    QTest::newRow("missing") << "missing" << QByteArray() << QByteArray("no such file");
    QTest::newRow("a folder") << "folder" << QByteArray() << QByteArray("neither");
    QTest::newRow("neither capture nor journal")
        << "plain.bin" << QByteArray("just bytes") << QByteArray("neither");
    QTest::newRow("a cut capture file")
        << "cut.capture" << capture.left(capture.size() - 1) << QByteArray("not a whole capture file");
    // Same length, one letter changed, so the size does not give the damage away. The capture lies
    // beside data.bin, and the program, given only the data file, must find it and report it.
    QTest::newRow("a damaged capture file beside")
        << "data.bin" << QByteArray(capture).replace("hello", "hallo")
        << QByteArray("not a whole capture file");
}

void TimelineExportTest::programUnreadable() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "missing" has empty content and matches none of the branches below, so nothing is created at
    // this path.
    const QString path = dir.filePath(name);
    if (name == "folder")
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (name == "data.bin") {
        writeFile(path, "the data file");
        writeFile(path + ".capture", content);
    } else if (!content.isEmpty())
        writeFile(path, content);
    const Run run = runProgram({path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(message), run.err);
}

void TimelineExportTest::programPrintsTheExport_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("csv");
    // "saved": the capture file a Save writes beside its data, with the data's runs.
    for (const char* layout :
         {"capture", "beside", "beside a look-alike", "saved beside", "saved capture", "journal"})
        for (const bool csv : {false, true})
            QTest::newRow(qPrintable(QString("%1%2").arg(layout, csv ? " --csv" : "")))
                << QString(layout) << csv;
}

void TimelineExportTest::programPrintsTheExport() {
    QFETCH(QString, layout);
    QFETCH(bool, csv);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Rig rig;
    QString path = dir.filePath("line.bin");
    // `rig.log` is filled with the same events as the files, and the expected output is made from
    // it at the end. Each branch must therefore keep log and file in step.
    if (layout == "journal") {
        // A journal holds received bursts only: three reads, the second going on with the first.
        QByteArray file = journal::header();
        const struct {
            journal::RecordType type;
            qint64 at;
            QByteArray bytes;
        } records[] = {{journal::DataRecord, T0, "\x01\x02,"},
                       {journal::ContinuedDataRecord, T0 + 300, "\"q"},
                       {journal::DataRecord, T0 + 2'000'000, QByteArray(70'000, '\x7F')}};
        // The record type decides whether a read begins a burst, so the three reads make two rows:
        // five bytes from the first two, then the 70,000.
        for (const auto& r : records) {
            file += journal::record(r.type, r.at, r.bytes);
            QVERIFY(rig.log.appendReceived(r.bytes.constData(), r.bytes.size(), r.at,
                                           r.type == journal::DataRecord));
        }
        writeFile(path, file);
    } else {
        rig.log.appendPortOpened("/dev/ttyUSB0", S9600);
        rig.now += 1500;
        rig.received("\x01\x03,\"\r\n");
        rig.received(QByteArray(100'000, 'x'), false);
        rig.now += 20;
        rig.sent("AT", QStringLiteral("timed out"));
        // Some six months on, which gives a large delta. India keeps one offset through the year,
        // so the text output still has just one offset line.
        rig.now = utc(2027, 7, 1, 12, 0, 0);
        rig.log.appendSettingChanged(S9600, S115200);
        rig.log.appendPortClosed();
        if (layout.startsWith("saved")) {
            // Only three bytes are saved, far fewer than the log received. The export must still
            // show the whole log, since the rows come from the record and not from the data file.
            const QByteArray data = "\x01\x03,";
            writeFile(path, data);
            // Ties the capture to its data by length and CRC-32C, so both must be computed from
            // exactly the bytes written to `path`.
            const capturefile::Binding binding{data.size(),
                                               crc32c(data.constData(), std::size_t(data.size()))};
            writeFile(path + ".capture", capturefile::encodeBeside(binding, {{0, T0, 0, 0}}, &rig.log));
            // The same capture file is reached in two ways: through the data file it lies beside,
            // or named directly.
            if (layout == "saved capture") path += ".capture";
        } else if (layout.startsWith("beside")) {
            // Received bytes may begin like a capture file; the one beside still counts.
            writeFile(path, layout == "beside" ? "the data file itself" : "RXCAPTUR and then data");
            writeFile(path + ".capture", capturefile::encode(rig.log));
        } else {
            path = dir.filePath("line.capture");
            writeFile(path, capturefile::encode(rig.log));
        }
    }
    // Must be the zone that runProgram() puts into TZ by default, or the local times in the text
    // comparison differ.
    const QTimeZone kolkata("Asia/Kolkata");
    if (!kolkata.isValid()) QSKIP("no time zone data for Asia/Kolkata");
    const TimelineFormat format = csv ? TimelineFormat::Csv : TimelineFormat::Text;
    const Run run = runProgram(csv ? QStringList{path, "--csv"} : QStringList{path});
    QVERIFY2(run.err.isEmpty(), run.err);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith(csv ? "time_utc," : "# times in local time, UTC+05:30\n"));
    // Compared byte for byte with the export made in this process, so the program may add nothing
    // of its own to standard output.
    QCOMPARE(run.out, exportOf(rig.log, format, kolkata));
}

void TimelineExportTest::programOutputFails() {
    // On Linux every write to this device fails as if the disk were full, which brings about the
    // error without filling one.
    if (!QFileInfo::exists("/dev/full")) QSKIP("no /dev/full");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Rig rig;
    rig.received("x");
    const QString path = dir.filePath("line.capture");
    writeFile(path, capturefile::encode(rig.log));
    QProcess p;
    // Only standard output goes there, so the message on standard error can still be read. The
    // export is so short that buffered output may not fail until it is flushed, and the program
    // has to notice the failure even then.
    p.setStandardOutputFile("/dev/full");
    p.start(programPath(), {path});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("could not be written"));
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TimelineExportTest)
#include "tst_timelineexport.moc"
