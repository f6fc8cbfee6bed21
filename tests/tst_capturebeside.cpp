// The capture file beside a saved data file: a save keeps the bytes' times and origins and
// every event of the line's record; Open gives them back only for exactly the bytes they were
// saved with, quietly without them otherwise; an older times file still opens, and a save
// leaves none behind.

#include "capture/capturefile.h"
#include "core/crc32c.h"
#include "core/littleendian.h"
#include "hexview/hexdocument.h"
#include "hexview/hextimesfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

using namespace capture;

namespace {

// No and NoOrigin fill the expected vectors wherever a byte has no arrival time or no place in the
// received stream, such as typed bytes.
constexpr qint64 No = HexArrivalTimes::NoTime;
constexpr qint64 NoOrigin = HexArrivalTimes::NoOrigin;
// The tests add small offsets to this value, so each read gets a time that can be told from the
// others in a comparison.
constexpr qint64 Base = 1'700'000'000'000'000;
// The two settings differ in speed, data bits, parity and stop bits, so a change event that
// swapped or dropped one of these would not compare equal.
const LineSettings Settings8N1{115200, 8, Parity::None, StopBits::One, Flow::None};
const LineSettings Settings7E2{1200, 7, Parity::Even, StopBits::Two, Flow::None};

// The i * 7 term alone repeats every 256 bytes; the i >> 9 term shifts the sequence by one every
// 512 bytes. Bytes 0 and 256 are both 0, but byte 512 is 1, so data moved by 512 bytes does not
// pass for the right data.
QByteArray pattern(qint64 size) {
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[qsizetype(i)] = char((i * 7 + (i >> 9)) & 0xFF);
    return out;
}

// A live capture: each read goes into the record and, with its stream position, the document.
struct Live {
    // The log gets a clock that stands still at Base + 8000, so nothing it takes from there
    // depends on when the test runs. It is declared before doc, and so destroyed after it, because
    // doc is given its address.
    CaptureLog log{[] { return Base + 8000; }};
    HexDocument doc;
    Live() { doc.setRecord(&log); }
    void read(const QByteArray& bytes, qint64 time) {
        // The position has to be taken before the log grows: after "hello " has been read, "world"
        // starts at 6. Taken after the append, it would point past the bytes it belongs to.
        const qint64 origin = log.receivedBytes();
        log.appendReceived(bytes.constData(), bytes.size(), time, true);
        // One record covers the whole read: offset 0 within the slice, the time, a span of 0 and
        // the stream position of the first byte.
        doc.appendReceived(bytes.constData(), bytes.size(),
                           HexArrivalTimes::Slice{{{0, time, 0, origin}}, bytes.size()});
    }
};

using Script = std::function<void(Live&)>;

// The times are spread out to one entry per byte, so two documents compare equal even if their
// bursts are cut at different places.
std::vector<qint64> timesOf(const HexDocument& doc) {
    std::vector<qint64> out;
    for (qint64 i = 0; i < doc.dataLength(); ++i) {
        const auto burst = doc.arrivalTimes().lookup(i);
        out.push_back(burst ? burst->time : No);
    }
    return out;
}

// As with the times, one entry per byte: a deletion shows as a jump in the positions, and a byte
// that was not received as NoOrigin.
std::vector<qint64> originsOf(const HexDocument& doc) {
    std::vector<qint64> out;
    for (qint64 i = 0; i < doc.dataLength(); ++i)
        out.push_back(doc.originOf(i).value_or(NoOrigin));
    return out;
}

// The counts come first because a failed QCOMPARE returns from here, which keeps the loop from
// asking b for an event it does not have. That return leaves only this function; the caller runs
// on with the failure recorded.
void compareLogs(const CaptureSource& a, const CaptureSource& b) {
    QCOMPARE(a.count(), b.count());
    for (qint64 i = 0; i < a.count(); ++i) {
        QCOMPARE(*a.event(i), *b.event(i));
        QCOMPARE(a.payload(i), b.payload(i));
    }
    QCOMPARE(a.receivedBytes(), b.receivedBytes());
}

// A times file of version 2 (records without origins).
QByteArray timesV2(const QByteArray& data, const std::vector<HexArrivalTimes::Record>& records) {
    // The layout is written out by hand: signature, version, a zero word, data size, checksum of
    // the data, another zero word and the record count, 40 bytes in all, then the records.
    QByteArray out("RXTIMES1", 8);
    littleendian::append(out, quint32(2));
    littleendian::append(out, quint32(0));
    littleendian::append(out, qint64(data.size()));
    littleendian::append(out, quint32(crc32c(data.constData(), size_t(data.size()))));
    littleendian::append(out, quint32(0));
    littleendian::append(out, qint64(records.size()));
    // The origin of a record is left out here, which is why a reader can only report NoOrigin for
    // such a file.
    for (const HexArrivalTimes::Record& r : records) {
        littleendian::append(out, r.offset);
        littleendian::append(out, r.time);
        littleendian::append(out, r.span);
    }
    // This checksum covers everything written so far, so it has to be appended last.
    littleendian::append(out, quint32(crc32c(out.constData(), size_t(out.size()))));
    return out;
}

// Bytes received, an edit that takes some out, typed ones between, and a bit of everything
// else that happens on a line.
void everyKind(Live& live) {
    // Events of the line go straight into the log, while received bytes go through live.read() so
    // that the document gets them too.
    live.log.appendPortOpened("/dev/ttyUSB3", Settings8N1);
    live.log.appendLineStateUnknown();
    live.read("hello ", Base + 100);
    live.log.appendLineState(0, line::Cts | line::Dsr);
    live.log.appendLineErrors({1, 2, 0, 3, 0});
    live.read("world", Base + 5000);
    // One send carries flags and no error text, the next an error text and no flags, so both
    // fields have to survive the save.
    live.log.appendSent("AT\r", Base + 6000, Base + 6100, flag::RtsDropped | flag::RtsRaised);
    live.log.appendSent("ATZ\r", Base + 7000, Base + 7010, 0, QStringLiteral("Write failed"));
    live.log.appendSettingChanged(Settings8N1, Settings7E2);
    live.log.appendPortLost(LostReason::HangUp, QStringLiteral("gone"));
    live.log.appendPortBack("/dev/ttyUSB3");
    live.read("again", Base + 9000);
    live.log.appendPortClosed();
    // The edits act on the document after 16 bytes were received, so its bytes no longer match the
    // received stream one to one and their origins have to show the gap.
    live.doc.setSelectionStart(2);
    live.doc.setSelectionEnd(4);
    live.doc.deleteSelection();
    live.doc.setCaret(live.doc.dataLength());
    live.doc.typeHexDigit(0xC);
    live.doc.typeHexDigit(0xD);
}

} // namespace

// QTest runs each test function once for every row of the _data function of the same name. The
// class is declared in a .cpp file, so the moc output has to be included at the end.
class TestCaptureBeside : public QObject {
    Q_OBJECT
private slots:
    void init();
    void saveAndReopenKeepRecord_data();
    void saveAndReopenKeepRecord();
    void foreignCaptureFileOpensWithoutRecord_data();
    void foreignCaptureFileOpensWithoutRecord();
    void olderTimesFileStillOpens_data();
    void olderTimesFileStillOpens();
    void saveRemovesStaleTimesFile_data();
    void saveRemovesStaleTimesFile();
    void refusedCapturePathFailsARecordOnlySave_data();
    void refusedCapturePathFailsARecordOnlySave();

private:
    // Usable only once init() has run, as m_dir is null before that.
    QString path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls this before every row, not just once per function. Replacing the pointer deletes the
// former folder with its files, so no row sees what another one saved.
void TestCaptureBeside::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCaptureBeside::saveAndReopenKeepRecord_data() {
    QTest::addColumn<Script>("script");
    // The cell needs the column's exact type: a bare function or lambda has a type of its own and
    // would not match a Script column.
    QTest::newRow("every kind of event, edited bytes") << Script(everyKind);
    QTest::newRow("a read longer than one event") << Script([](Live& live) {
        // The second read checks that positions go on correctly after the long one: "tail" has to
        // start at MaxPayload + 4321.
        live.read(pattern(MaxPayload + 4321), Base + 1);
        live.read("tail", Base + 2);
    });
    // Nothing in the document was received, but the line's record still goes with it.
    QTest::newRow("events and typed bytes only") << Script([](Live& live) {
        live.log.appendPortOpened("/dev/ttyS0", Settings7E2);
        live.log.appendSent("ping", Base + 10, Base + 20, 0);
        live.log.appendPortClosed();
        live.doc.appendBytes("typed", 5);
    });
    // The data file ends up empty here, yet the record still holds the four received bytes and has
    // to come back.
    QTest::newRow("all received bytes deleted") << Script([](Live& live) {
        live.read("gone", Base + 1);
        live.doc.selectAll();
        live.doc.deleteSelection();
    });
}

void TestCaptureBeside::saveAndReopenKeepRecord() {
    QFETCH(Script, script);
    Live live;
    script(live);
    const QString file = path("line.bin");
    // refusal() turns an exception into its message, so a failed save shows its reason in the
    // comparison.
    QCOMPARE(refusal([&] { live.doc.saveToFile(file, true); }), QString());
    QCOMPARE(fileBytes(file), live.doc.wholeData()); // the data file stays the raw bytes
    QVERIFY(QFileInfo::exists(capturefile::nameFor(file)));
    QVERIFY(!QFileInfo::exists(hextimesfile::nameFor(file)));

    HexDocument reopened;
    // The spy has to be connected before the load, or it would miss a signal sent during it.
    QSignalSpy loaded(&reopened, &HexDocument::savedRecordLoaded);
    reopened.loadFromFile(file);
    QCOMPARE(reopened.wholeData(), live.doc.wholeData());
    QVERIFY(timesOf(reopened) == timesOf(live.doc));
    QVERIFY(originsOf(reopened) == originsOf(live.doc));
    QCOMPARE(loaded.count(), 1);
    // The record is handed over to the caller, so a second call returns null.
    const std::unique_ptr<CaptureLog> record = reopened.takeSavedRecord();
    QVERIFY(record);
    compareLogs(*record, live.log);
    QVERIFY(!reopened.takeSavedRecord()); // once
    QVERIFY(!reopened.isChanged());
}

void TestCaptureBeside::foreignCaptureFileOpensWithoutRecord_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("of another data file") << "other";
    QTest::newRow("data changed, same size") << "data";
    QTest::newRow("a byte flipped") << "flip";
    QTest::newRow("truncated") << "cut";
    QTest::newRow("a whole log without binding") << "v1";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("garbage") << "garbage";
}

void TestCaptureBeside::foreignCaptureFileOpensWithoutRecord() {
    QFETCH(QString, damage);
    Live live;
    everyKind(live);
    const QString file = path("a.bin");
    const QString other = path("b.bin");
    live.doc.saveToFile(file, true);
    const QString beside = capturefile::nameFor(file);
    // Both copies are taken before any damage. In the "other" case the document grows afterwards,
    // but the file reopened below still holds these bytes.
    QByteArray data = live.doc.wholeData();
    QByteArray captured = fileBytes(beside);
    if (damage == "other") {
        // One more byte makes the second save differ in size and content, so its capture file
        // belongs to other data.
        live.read("!", Base + 10'000);
        live.doc.saveToFile(other, true);
        captured = fileBytes(capturefile::nameFor(other));
    } else if (damage == "data") {
        // Only one bit changes ('e' becomes 'E'), so the size still fits and just the content can
        // give the mismatch away. The copy is changed as well, since it is the content expected
        // after the load.
        data[1] = char(data[1] ^ 0x20);
        QVERIFY(writeFileBytes(file, data));
    } else if (damage == "flip") {
        captured[captured.size() / 2] = char(captured[captured.size() / 2] ^ 1);
    } else if (damage == "cut") {
        captured.chop(9);
    } else if (damage == "v1") {
        // encode() gets only the log, whereas encodeBeside() also takes the size and checksum of
        // the data, so nothing ties this file to the bytes.
        captured = capturefile::encode(live.log);
    } else if (damage == "garbage") {
        // The length stays that of the real file, so the size alone does not show the damage.
        captured = QByteArray(captured.size(), '\x5a');
    }
    if (damage == "folder") {
        // The saved capture file has to go first, as mkdir fails on a path that exists.
        QVERIFY(QFile::remove(beside));
        QVERIFY(QDir().mkdir(beside));
    } else {
        QVERIFY(writeFileBytes(beside, captured));
    }
    HexDocument reopened;
    QSignalSpy loaded(&reopened, &HexDocument::savedRecordLoaded);
    // A capture file that does not fit must not make the load fail: the bytes open as they are,
    // without times, signal or record.
    QCOMPARE(refusal([&] { reopened.loadFromFile(file); }), QString());
    QCOMPARE(reopened.wholeData(), data);
    QVERIFY(timesOf(reopened) == std::vector<qint64>(size_t(data.size()), No));
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!reopened.takeSavedRecord());
}

void TestCaptureBeside::olderTimesFileStillOpens_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("foreignCapture"); // a capture file of other bytes sits there too
    QTest::newRow("version 2") << 2 << false;
    QTest::newRow("version 3") << 3 << false;
    QTest::newRow("version 3 beside a capture file of other bytes") << 3 << true;
}

void TestCaptureBeside::olderTimesFileStillOpens() {
    QFETCH(int, version);
    QFETCH(bool, foreignCapture);
    const QByteArray data("0123456789");
    const uint32_t checksum = crc32c(data.constData(), size_t(data.size()));
    // A record holds until the offset of the next one: bytes 0 to 2 have Base and origins 40 to
    // 42, bytes 3 to 5 have neither, and bytes 6 to 9 have Base + 99 and origins 43 to 46.
    const std::vector<HexArrivalTimes::Record> records{{0, Base, 7, 40}, {3, No}, {6, Base + 99, 0, 43}};
    const QString file = path("old.bin");
    QVERIFY(writeFileBytes(file, data));
    QVERIFY(writeFileBytes(hextimesfile::nameFor(file),
                           version == 2 ? timesV2(data, records)
                                        : hextimesfile::encode({records, data.size()}, checksum)));
    if (foreignCapture) {
        const CaptureLog none;
        // The size matches and the checksum is off by one bit, so only the checksum tells that
        // this file is foreign. The load then has to fall back on the times file.
        QVERIFY(writeFileBytes(capturefile::nameFor(file),
                               capturefile::encodeBeside({data.size(), checksum ^ 1}, {{0, Base}}, &none)));
    }
    HexDocument doc;
    QSignalSpy loaded(&doc, &HexDocument::savedRecordLoaded);
    doc.loadFromFile(file);
    QCOMPARE(doc.wholeData(), data);
    const qint64 Late = Base + 99;
    QVERIFY((timesOf(doc) == std::vector<qint64>{Base, Base, Base, No, No, No, Late, Late, Late, Late}));
    // The span gives the end of a burst: Base plus 7.
    QCOMPARE(doc.arrivalTimes().lookup(0)->last, Base + 7);
    const std::vector<qint64> origins = version == 2 ? std::vector<qint64>(10, NoOrigin)
                                                     : std::vector<qint64>{40, 41, 42, NoOrigin, NoOrigin,
                                                                           NoOrigin, 43, 44, 45, 46};
    QVERIFY(originsOf(doc) == origins);
    QCOMPARE(loaded.count(), 0); // a times file holds no events
}

void TestCaptureBeside::saveRemovesStaleTimesFile_data() {
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("received"); // the new save has anything to keep beside the data
    QTest::newRow("save with a backup") << true << true;
    QTest::newRow("save without a backup") << false << true;
    QTest::newRow("typed bytes only") << false << false;
}

// A save from before this layout left "<name>.times"; a new save leaves the capture file
// only (the old times go along with a backup of the bytes they belong to).
void TestCaptureBeside::saveRemovesStaleTimesFile() {
    QFETCH(bool, backup);
    QFETCH(bool, received);
    const QByteArray data("old data");
    const QString file = path("s.bin");
    const HexArrivalTimes::Slice oldTimes{{{0, Base + 3, 0, 0}}, data.size()};
    QVERIFY(writeFileBytes(file, data));
    QVERIFY(writeFileBytes(hextimesfile::nameFor(file),
                           hextimesfile::encode(oldTimes, crc32c(data.constData(), size_t(data.size())))));
    Live live;
    // Has to be set before save(), which takes no arguments and so relies on what the document was
    // told earlier.
    live.doc.setCreateBackup(backup);
    live.doc.loadFromFile(file);
    // Makes sure that the old times file was really read; otherwise its later absence would say
    // little about the save.
    QVERIFY(timesOf(live.doc) == std::vector<qint64>(size_t(data.size()), Base + 3));
    if (received) {
        live.read("new", Base + 50);
    } else {
        // The loaded bytes carry times from the old file, so they all have to go before the
        // document is left with nothing but typed ones. The log is empty as well.
        live.doc.selectAll();
        live.doc.deleteSelection();
        live.doc.appendBytes("new", 3);
    }
    live.doc.save();
    QVERIFY(!QFileInfo::exists(hextimesfile::nameFor(file)));
    QCOMPARE(QFileInfo::exists(capturefile::nameFor(file)), received);
    if (backup) {
        HexDocument old;
        // The backup is opened like any other data file and has to bring its old times along.
        old.loadFromFile(file + ".bak");
        QCOMPARE(old.wholeData(), data);
        QVERIFY(timesOf(old) == std::vector<qint64>(size_t(data.size()), Base + 3));
    }
}

void TestCaptureBeside::refusedCapturePathFailsARecordOnlySave_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder" << "Is a directory";
    QTest::newRow("FIFO") << "fifo" << "Not a regular file";
}

// Bytes without times but a record with events: the capture path is checked before the data
// is touched as for times, and the old data file and the old times file beside it stay.
void TestCaptureBeside::refusedCapturePathFailsARecordOnlySave() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString file = path("r.bin");
    const QString beside = capturefile::nameFor(file);
    const QByteArray oldTimes = hextimesfile::encode({{{0, Base, 0, 0}}, 3}, crc32c("old", 3));
    QVERIFY(writeFileBytes(file, "old"));
    QVERIFY(writeFileBytes(hextimesfile::nameFor(file), oldTimes));
    if (kind == "folder") QVERIFY(QDir().mkdir(beside));
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so a save
    // that simply opened the path would hang.
    if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(beside).constData(), 0600), 0);
    Live live;
    // This event is the only reason to write a capture file, as the typed bytes have no times.
    live.log.appendPortOpened("/dev/ttyS0", Settings8N1);
    live.doc.appendBytes("typed", 5);
    const QString message = refusal([&] { live.doc.saveToFile(file, true); });
    // The message has to name the capture path rather than the data file, along with the system's
    // reason.
    QVERIFY2(message.contains(beside) && message.contains(reason), qPrintable(message));
    QCOMPARE(fileBytes(file), QByteArray("old"));
    QCOMPARE(fileBytes(hextimesfile::nameFor(file)), oldTimes);
    // The document still counts as changed, so the user's bytes are not taken for saved after the
    // refusal.
    QVERIFY(live.doc.isChanged());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCaptureBeside)
#include "tst_capturebeside.moc"
