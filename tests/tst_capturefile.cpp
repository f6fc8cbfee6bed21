// The capture file: a log saved and read back gives the same events, byte for byte the same
// file again; a file that is cut, damaged or inconsistent is refused as a whole.

#include "capture/capturefile.h"
#include "core/crc32c.h"
#include "core/littleendian.h"
#include "core/regularfile.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace capture;

namespace {

// The two settings differ in all five fields, so the setting change in everyKind() moves each of
// them, and a field lost on the way through a file shows in compareLogs().
const LineSettings Settings8N1{115200, 8, Parity::None, StopBits::One, Flow::None};
const LineSettings Settings5O15{300, 5, Parity::Odd, StopBits::OneAndHalf, Flow::Software};

// Byte i is i * 31 plus the number of its 256-byte block, cut to eight bits: byte 1 is 31, byte
// 256 is 1 where byte 0 is 0. Each block is the one before it raised by one, and the pattern
// repeats only after 65536 bytes, so a block dropped or repeated inside a long payload changes the
// bytes that follow.
QByteArray pattern(qint64 size) {
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[qsizetype(i)] = char((i * 31 + (i >> 8)) & 0xFF);
    return out;
}

// A log with every kind of event, reads and a write longer than one event, over the
// arena's block boundaries.
void everyKind(CaptureLog& log) {
    log.appendPortOpened("/dev/ttyACM0", Settings8N1);
    log.appendLineStateUnknown();
    // The length is passed because the data begins with a zero byte; read as a C string it would
    // be empty.
    log.appendReceived("\x00\x01\x02", 3, 1'700'000'000'000'000, true);
    log.appendLineState(0, line::Cts);
    log.appendLineErrors({0, 4, 0, 0, 1});
    const QByteArray read = pattern(MaxPayload + 70000);
    log.appendReceived(read.constData(), read.size(), 1'700'000'000'000'100, false);
    // A sent event spends 12 payload bytes on the drain time and the count, as sentBytes() lays
    // them out, so MaxPayload bytes of data need more than one event.
    log.appendSent(pattern(MaxPayload), 1'700'000'000'000'200, 1'700'000'000'900'000,
                   flag::RtsDropped | flag::RtsRaised);
    // The text has 26 characters but 27 bytes in UTF-8, since the first letter takes two; a reader
    // or writer that mixed up the two lengths would fail here.
    log.appendSent("AT\r", 1'700'000'001'000'000, 1'700'000'001'000'010, 0, QStringLiteral("Übertragung fehlgeschlagen"));
    // The events from here on are passed no time. As parse() must refuse a time that falls, the
    // log has to place them no earlier than the sends above, or the round trip would break.
    log.appendSettingChanged(Settings8N1, Settings5O15);
    log.appendPortLost(LostReason::HangUp, {});
    log.appendPortBack("/dev/ttyACM0");
    log.appendPortClosed();
}

using Builder = std::function<void(CaptureLog&)>;

// A failing QCOMPARE returns from this helper only; the caller runs on, with the test already
// marked as failed. The counts are compared first, so event(i) has a value in both logs inside the
// loop.
void compareLogs(const CaptureLog& a, const CaptureLog& b) {
    QCOMPARE(a.count(), b.count());
    for (qint64 i = 0; i < a.count(); ++i) {
        QCOMPARE(*a.event(i), *b.event(i));
        QCOMPARE(a.payload(i), b.payload(i));
    }
    QCOMPARE(a.receivedBytes(), b.receivedBytes());
}

// A file of raw records, checksum right, for damages the checksum does not catch.
struct Record {
    // In the file, kind and flags get four bits each, so neither may exceed 15 here: larger flags
    // would run into the kind, and a larger kind would lose its top bits.
    quint8 kind;
    quint8 flags;
    qint64 time;
    QByteArray payload;
};
// The header takes 24 bytes: magic at 0, version at 8, the reserved word at 12 and the event count
// at 16. By default the count is the true one; a row passes another to make header and records
// disagree.
QByteArray fileOf(const std::vector<Record>& records, std::optional<qint64> count = {}, quint32 version = 1) {
    QByteArray out("RXCAPTUR");
    littleendian::append(out, version);
    littleendian::append(out, quint32(0));
    littleendian::append(out, count.value_or(qint64(records.size())));
    for (const Record& r : records) {
        // One word holds kind, flags and a 24-bit length: kind 2 with no flags and 18 payload
        // bytes gives 0x20000012. The casts come before the shifts because a quint8 is promoted to
        // int, where 10 << 28 would not fit.
        littleendian::append(out, quint32(r.kind) << 28 | quint32(r.flags) << 24 | quint32(r.payload.size()));
        littleendian::append(out, r.time);
        out += r.payload;
    }
    littleendian::append(out, crc32c(out.constData(), std::size_t(out.size())));
    return out;
}

// Always eight bytes, the baud rate in the first four: 9600 is 0x2580 and is stored as 80 25 00
// 00. Nothing is checked, so rows can pass values out of range.
QByteArray settingsBytes(quint32 baud, quint8 dataBits, quint8 parity, quint8 stop, quint8 flow) {
    QByteArray out;
    littleendian::append(out, baud);
    return out + char(dataBits) + char(parity) + char(stop) + char(flow);
}

// `count` tells how many bytes of `rest` are sent data; what follows them is the error text. With
// a count of 1 and "ab", the data is "a" and the text "b".
QByteArray sentBytes(qint64 drained, quint32 count, const QByteArray& rest) {
    QByteArray out;
    littleendian::append(out, drained);
    littleendian::append(out, count);
    return out + rest;
}

const QByteArray Path = "/dev/ttyS1";

// The smallest plausible session: opened at 100, two bytes received at 200, closed at 300. It must
// parse, which shows that the layout fileOf() writes is right and that its other rows fail for
// their own damage.
QByteArray validByHand() {
    return fileOf({{2, 0, 100, settingsBytes(9600, 8, 0, 0, 0) + Path}, {0, 1, 200, "ab"}, {3, 0, 300, {}}});
}

// Replaces the last four bytes, whatever they are. A caller that has cut the old checksum off must
// therefore append four filler bytes first, or four bytes of content are lost.
QByteArray withChecksum(QByteArray file) {
    const qsizetype body = file.size() - 4;
    QByteArray out = file.left(body);
    littleendian::append(out, crc32c(out.constData(), std::size_t(body)));
    return out;
}

using capturefile::NoOrigin;
using capturefile::NoTime;
using capturefile::Run;
using Runs = std::vector<Run>;

// A file beside data of `dataSize` bytes, raw runs, events of `log`, checksum right.
QByteArray besideOf(qint64 dataSize, const Runs& runs, const CaptureLog& log, quint32 reserved = 0) {
    // The encoder is given no runs, so the header ends in an eight-byte run count of 0. That count
    // is taken out and the true count with the runs is put in its place, which lets a test write
    // runs that break the rules without passing them through the encoder.
    QByteArray out = capturefile::encodeBeside({dataSize, 0xC0FFEE}, {}, &log);
    out.remove(capturefile::HeaderSizeV2 - 8, 8);
    QByteArray middle;
    littleendian::append(middle, qint64(runs.size()));
    for (const Run& r : runs) {
        littleendian::append(middle, r.offset);
        littleendian::append(middle, r.time);
        littleendian::append(middle, r.span);
        littleendian::append(middle, r.origin);
    }
    out.insert(capturefile::HeaderSizeV2 - 8, middle);
    // Offset 28 lies in front of the run count, so the insertion has not moved it. The checksum
    // has to come last, after every change to the bytes.
    littleendian::put(out.data() + 28, reserved);
    return withChecksum(out);
}

// A record that is no CaptureLog: what a view sees of one through the narrow interface.
class Forwarding final : public CaptureSource {
public:
    // Keeps a reference only, so the log must outlive this object.
    explicit Forwarding(const CaptureLog& log)
        : m_log(log) {}
    qint64 count() const override { return m_log.count(); }
    std::optional<EventInfo> event(qint64 index) const override { return m_log.event(index); }
    EventRange eventsInTime(qint64 from, qint64 to) const override { return m_log.eventsInTime(from, to); }
    EventRange eventsAtStream(qint64 from, qint64 to) const override {
        return m_log.eventsAtStream(from, to);
    }
    std::optional<qint64> eventOfByte(qint64 position) const override { return m_log.eventOfByte(position); }
    qint64 receivedBytes() const override { return m_log.receivedBytes(); }
    void copyReceived(qint64 position, char* out, qint64 size) const override {
        m_log.copyReceived(position, out, size);
    }
    std::optional<SentEvent> sentEvent(qint64 index) const override { return m_log.sentEvent(index); }
    QByteArray payload(qint64 index) const override { return m_log.payload(index); }

private:
    const CaptureLog& m_log;
};

} // namespace

// QFETCH and addColumn() carry these types as metatypes, and the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Builder)
Q_DECLARE_METATYPE(Runs)

class TestCaptureFile : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void saveWritesTheFile();
    void refuses_data();
    void refuses();
    void besideRoundTrip_data();
    void besideRoundTrip();
    void besideRefuses_data();
    void besideRefuses();
};

void TestCaptureFile::roundTrip_data() {
    QTest::addColumn<Builder>("build");
    QTest::newRow("empty") << Builder([](CaptureLog&) {});
    QTest::newRow("every kind") << Builder(everyKind);
    QTest::newRow("over a page of the index") << Builder([](CaptureLog& log) {
        for (int i = 0; i < 5000; ++i) {
            const char byte = char(i);
            log.appendReceived(&byte, 1, 1000 + i / 3, i % 3 == 0);
            // Runs 50 times, for i = 0, 100 and so on up to 4900. The state goes from k to k + 1
            // with k at most 14, so it always changes and stays within four bits: i = 1400 gives
            // 14 to 15, i = 1500 starts over with 0 to 1.
            if (i % 100 == 0) log.appendLineState(quint8(i / 100 % 15), quint8(i / 100 % 15 + 1));
        }
    });
}

void TestCaptureFile::roundTrip() {
    QFETCH(Builder, build);
    qint64 now = 1'700'000'000'000'000;
    // Each reading of this clock is one higher than the last, so the times are the same in every
    // run of the test.
    CaptureLog log([&] { return now++; });
    build(log);
    const QByteArray file = capturefile::encode(log);
    QVERIFY(capturefile::looksLikeOurs(file.constData(), file.size()));
    const auto back = capturefile::parse(file.constData(), file.size());
    QVERIFY(back);
    compareLogs(log, *back);
    // Encoding the parsed log again also catches a difference that compareLogs() does not look at.
    QCOMPARE(capturefile::encode(*back), file);
}

void TestCaptureFile::saveWritesTheFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qint64 now = 1'700'000'000'000'000;
    CaptureLog log([&] { return now++; });
    everyKind(log);
    const QString path = dir.filePath("line.capture");
    capturefile::save(log, path);
    const auto bytes = files::readRegularFile(path, qint64(64) << 20);
    QVERIFY(bytes);
    QCOMPARE(*bytes, capturefile::encode(log));
    QVERIFY(capturefile::parse(bytes->constData(), bytes->size()));
}

void TestCaptureFile::refuses_data() {
    QTest::addColumn<QByteArray>("file");
    qint64 now = 1'700'000'000'000'000;
    CaptureLog log([&] { return now++; });
    everyKind(log);
    const QByteArray good = capturefile::encode(log);
    // Both sources of the rows below must parse undamaged; otherwise a refusal would prove nothing
    // about the damage.
    QVERIFY(capturefile::parse(good.constData(), good.size()));
    QVERIFY(capturefile::parse(validByHand().constData(), validByHand().size()));

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut in the header") << good.left(20);
    QTest::newRow("cut in a record") << good.left(capturefile::HeaderSize + 30);
    QTest::newRow("cut in the last payload") << good.left(good.size() - 6);
    QTest::newRow("checksum missing") << good.left(good.size() - 4);
    // Takes the checksum and one byte of the last record, then makes the checksum right again, so
    // only the record running out can give the cut away.
    QTest::newRow("cut, checksum right") << withChecksum(good.left(good.size() - 5) + "0000");
    // This row and the next keep the old checksum, which must expose them. The byte put in has to
    // differ from the one it replaces, so look at both rows again when everyKind() changes.
    QTest::newRow("byte flipped in a payload") << QByteArray(good).replace(100, 1, "\xAA");
    QTest::newRow("checksum flipped") << QByteArray(good).replace(good.size() - 1, 1, "\x01");
    QTest::newRow("another magic") << withChecksum(QByteArray(good).replace(0, 1, "X"));
    QTest::newRow("a later version") << fileOf({{3, 0, 1, {}}}, {}, 3);
    QTest::newRow("version 2 laid out as 1") << fileOf({{3, 0, 1, {}}}, {}, 2);
    QTest::newRow("reserved word set") << withChecksum(QByteArray(good).replace(12, 1, "\x01"));
    QTest::newRow("more events than records") << fileOf({{3, 0, 1, {}}}, 2);
    QTest::newRow("fewer events than records") << fileOf({{3, 0, 1, {}}, {3, 0, 1, {}}}, 1);
    QTest::newRow("negative count") << fileOf({}, -2);
    // No records follow, so a count of 1 << 40 has to be refused by what the file can hold, not
    // believed.
    QTest::newRow("count beyond the file") << fileOf({}, qint64(1) << 40);
    QTest::newRow("unknown kind") << fileOf({{10, 0, 1, {}}});
    QTest::newRow("time falls") << fileOf({{0, 1, 200, "a"}, {0, 1, 199, "b"}});
    QTest::newRow("time beyond a log") << fileOf({{3, 0, CaptureLog::LatestTime + 1, {}}});
    QTest::newRow("time before a log") << fileOf({{3, 0, CaptureLog::EarliestTime - 1, {}}});
    QTest::newRow("received nothing") << fileOf({{0, 1, 1, {}}});
    QTest::newRow("received with a flag it has not") << fileOf({{0, 2, 1, "a"}});
    QTest::newRow("received longer than an event") << fileOf({{0, 0, 1, QByteArray(MaxPayload + 1, 'x')}});
    QTest::newRow("length past the end") << [] {
        QByteArray f = fileOf({{0, 1, 1, "abc"}});
        // The first byte of a record is the low byte of its length, so 3 becomes 9 while kind and
        // flags stay. Only seven bytes follow the record's head, three of payload and four of
        // checksum.
        f[capturefile::HeaderSize] = 9;
        return withChecksum(f);
    }();
    QTest::newRow("closed with a payload") << fileOf({{3, 0, 1, "x"}});
    QTest::newRow("no line state with a flag") << fileOf({{9, 1, 1, {}}});
    QTest::newRow("opened without a path") << fileOf({{2, 0, 1, settingsBytes(9600, 8, 0, 0, 0)}});
    QTest::newRow("opened, cut settings") << fileOf({{2, 0, 1, QByteArray(5, '\0')}});
    // This row and the next four put one field out of range each and keep the others as in
    // validByHand(), so each shows the check of that field alone.
    QTest::newRow("opened at 0 baud") << fileOf({{2, 0, 1, settingsBytes(0, 8, 0, 0, 0) + Path}});
    QTest::newRow("opened with 9 data bits") << fileOf({{2, 0, 1, settingsBytes(9600, 9, 0, 0, 0) + Path}});
    QTest::newRow("opened with parity 5") << fileOf({{2, 0, 1, settingsBytes(9600, 8, 5, 0, 0) + Path}});
    QTest::newRow("opened with stop bits 3") << fileOf({{2, 0, 1, settingsBytes(9600, 8, 0, 3, 0) + Path}});
    QTest::newRow("opened with flow 3") << fileOf({{2, 0, 1, settingsBytes(9600, 8, 0, 0, 3) + Path}});
    QTest::newRow("path not UTF-8") << fileOf({{2, 0, 1, settingsBytes(9600, 8, 0, 0, 0) + "/dev/\xff"}});
    QTest::newRow("back without a path") << fileOf({{5, 0, 1, {}}});
    // The reason of a loss travels in the flags; the payload is only its text. Here the flags are
    // 0, in the next row 4.
    QTest::newRow("lost without a reason") << fileOf({{4, 0, 1, "gone"}});
    QTest::newRow("lost for reason 4") << fileOf({{4, 4, 1, "gone"}});
    QTest::newRow("setting changed to itself")
        << fileOf({{6, 0, 1, settingsBytes(9600, 8, 0, 0, 0) + settingsBytes(9600, 8, 0, 0, 0)}});
    QTest::newRow("setting change cut") << fileOf({{6, 0, 1, settingsBytes(9600, 8, 0, 0, 0)}});
    QTest::newRow("line state unchanged") << fileOf({{7, 0, 1, "\x03\x03"}});
    // The four lines use the bits up to 0x08, so 0x10 would be a fifth. The length is explicit
    // because the first byte is zero.
    QTest::newRow("line state of a fifth line") << fileOf({{7, 0, 1, QByteArray("\x00\x10", 2)}});
    QTest::newRow("line errors that did not move") << fileOf({{8, 0, 1, QByteArray(20, '\0')}});
    QTest::newRow("line errors cut") << fileOf({{8, 0, 1, QByteArray(16, '\1')}});
    QTest::newRow("sent, cut header") << fileOf({{1, 0, 1, QByteArray(11, '\0')}});
    QTest::newRow("sent, count past its payload") << fileOf({{1, 0, 1, sentBytes(2, 4, "abc")}});
    QTest::newRow("sent with a text but not failed") << fileOf({{1, 0, 1, sentBytes(2, 1, "ab")}});
    QTest::newRow("sent, text not UTF-8") << fileOf({{1, flag::Failed, 1, sentBytes(2, 1, "a\xc3")}});
    QTest::newRow("sent, more with RTS dropped")
        << fileOf({{1, flag::More | flag::RtsDropped, 1, sentBytes(2, 1, "a")}});
}

void TestCaptureFile::refuses() {
    QFETCH(QByteArray, file);
    QVERIFY(!capturefile::parse(file.constData(), file.size()));
}

void TestCaptureFile::besideRoundTrip_data() {
    QTest::addColumn<qint64>("dataSize");
    QTest::addColumn<Runs>("runs");
    QTest::addColumn<Builder>("build");
    const Builder none = [](CaptureLog&) {};
    QTest::newRow("empty data, no events") << qint64(0) << Runs{} << none;
    QTest::newRow("empty data, every kind") << qint64(0) << Runs{} << Builder(everyKind);
    // A run written with offset and time alone relies on the defaults of the other two fields:
    // untimed data must have span 0 and no origin, as besideRefuses_data() shows.
    QTest::newRow("untimed data, no events") << qint64(5) << Runs{{0, NoTime}} << none;
    QTest::newRow("runs of every sort, every kind")
        << qint64(1000)
        << Runs{{0, NoTime},
                {3, 1'700'000'000'000'000, 250, 0},
                {10, 1'700'000'000'000'000, 250, 9},
                {11, capturefile::EarliestRunTime, capturefile::MaxSpan, capturefile::LatestOrigin},
                {999, capturefile::LatestRunTime, 0, NoOrigin}}
        << Builder(everyKind);
}

// A file beside a data file: its binding, runs and events come back, and written again it is
// the same file; the whole-log reader takes its events too.
void TestCaptureFile::besideRoundTrip() {
    QFETCH(qint64, dataSize);
    QFETCH(Runs, runs);
    QFETCH(Builder, build);
    qint64 now = 1'700'000'000'000'000;
    CaptureLog log([&] { return now++; });
    build(log);
    const capturefile::Binding binding{dataSize, 0x89ABCDEF};
    const QByteArray file = capturefile::encodeBeside(binding, runs, &log);
    QVERIFY(capturefile::looksLikeOurs(file.constData(), file.size()));
    const auto back = capturefile::parseBeside(file.constData(), file.size());
    QVERIFY(back);
    QCOMPARE(back->binding, binding);
    QVERIFY(back->runs == runs);
    compareLogs(log, *back->log);
    // Taken from what was read back, not from the inputs, so the parsed binding, runs and log must
    // hold all that the file needs.
    QCOMPARE(capturefile::encodeBeside(back->binding, back->runs, back->log.get()), file);
    // The same bytes must come out when the events are reachable only through CaptureSource, so
    // the encoder may not depend on being handed a CaptureLog.
    const Forwarding other(log);
    QCOMPARE(capturefile::encodeBeside(binding, runs, &other), file);
    const auto whole = capturefile::parse(file.constData(), file.size());
    QVERIFY(whole);
    compareLogs(log, *whole);
    // A whole log is no file beside data.
    const QByteArray v1 = capturefile::encode(log);
    QVERIFY(!capturefile::parseBeside(v1.constData(), v1.size()));
}

void TestCaptureFile::besideRefuses_data() {
    QTest::addColumn<QByteArray>("file");
    qint64 now = 1'700'000'000'000'000;
    CaptureLog log([&] { return now++; });
    everyKind(log);
    const CaptureLog none;
    // Nine bytes in three runs: bytes 0 to 3 have origins 100 to 103, bytes 4 and 5 have neither
    // time nor origin, and byte 6 goes on at 104.
    const Runs good{{0, 10, 5, 100}, {4, NoTime}, {6, 30, 0, 104}};
    const QByteArray valid = besideOf(9, good, log);
    QVERIFY(capturefile::parseBeside(valid.constData(), valid.size()));

    QTest::newRow("cut in the header") << valid.left(30);
    QTest::newRow("cut in the runs") << valid.left(capturefile::HeaderSizeV2 + 40);
    QTest::newRow("cut, checksum right") << withChecksum(valid.left(valid.size() - 9) + "0000");
    QTest::newRow("byte flipped in a run")
        << QByteArray(valid).replace(capturefile::HeaderSizeV2 + 9, 1, "\x55");
    QTest::newRow("reserved word set") << besideOf(9, good, log, 1);
    QTest::newRow("negative data size") << besideOf(-1, {}, none);
    QTest::newRow("data without runs") << besideOf(9, {}, none);
    QTest::newRow("more runs than bytes") << besideOf(1, {{0, 1}, {1, 2}}, none);
    QTest::newRow("first run not at 0") << besideOf(9, {{1, 10}}, none);
    QTest::newRow("offsets not rising") << besideOf(9, {{0, 10}, {4, 20}, {4, 30}}, none);
    QTest::newRow("run past the data") << besideOf(9, {{0, 10}, {9, 20}}, none);
    QTest::newRow("untimed with a span") << besideOf(9, {{0, NoTime, 1, NoOrigin}}, none);
    QTest::newRow("untimed with an origin") << besideOf(9, {{0, NoTime, 0, 0}}, none);
    QTest::newRow("negative span") << besideOf(9, {{0, 10, -1, 0}}, none);
    QTest::newRow("span too long") << besideOf(9, {{0, 10, capturefile::MaxSpan + 1, 0}}, none);
    QTest::newRow("time too late") << besideOf(9, {{0, capturefile::LatestRunTime + 1}}, none);
    QTest::newRow("time too early") << besideOf(9, {{0, capturefile::EarliestRunTime - 1}}, none);
    QTest::newRow("origin below none") << besideOf(9, {{0, 10, 0, -2}}, none);
    QTest::newRow("origin too far") << besideOf(9, {{0, 10, 0, capturefile::LatestOrigin + 1}}, none);
    QTest::newRow("run count beyond the file") << [&] {
        QByteArray f = besideOf(9, good, none);
        // Offset 32 is the run count. It now claims eight runs where three are stored.
        littleendian::put(f.data() + 32, qint64(8));
        return withChecksum(f);
    }();
    QTest::newRow("event count beyond the file") << [&] {
        QByteArray f = besideOf(9, good, none);
        // With three runs, the event count comes right after them; it claims one event where none
        // follows.
        littleendian::put(f.data() + capturefile::HeaderSizeV2 + 3 * capturefile::RunSize, qint64(1));
        return withChecksum(f);
    }();
    QTest::newRow("bytes after the events") << withChecksum(valid.left(valid.size() - 4) + "xxxx" + "0000");
}

void TestCaptureFile::besideRefuses() {
    QFETCH(QByteArray, file);
    QVERIFY(!capturefile::parseBeside(file.constData(), file.size()));
    // parse() takes the events of a file beside data too, so it must refuse the same damage, even
    // where only the runs are wrong.
    QVERIFY(!capturefile::parse(file.constData(), file.size()));
}

QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capturefile.moc"
