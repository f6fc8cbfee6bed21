// The capture journal's file: what a writer leaves is what a reader recovers, up to the first
// damage, the line's other events in their places among the bytes and in the capture log
// rebuilt from them; restarts keep exactly the bytes not yet safe and the events with them; a
// full disk stops it once, cleanly.
// The full-disk case runs this binary again inside a user and mount namespace with a tiny tmpfs.

#include "capture/captureevent.h"
#include "core/crc32c.h"
#include "core/filename.h"
#include "core/littleendian.h"
#include "capture/journalcapture.h"
#include "capture/journalformat.h"
#include "capture/journalorphan.h"
#include "capture/journalwriter.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the reader is expected to give back for a series of writes: the bytes in order and the runs
// with their lengths and times, ready to compare with a journal::Content.
struct Written {
    QByteArray bytes;
    std::vector<journal::Run> runs; // one for each burst
};

// Writes reads of 1, 2, ... `count` bytes with rising times through a journal in `folder`,
// every third one beginning a burst.
Written writeReads(JournalWriter& j, int count, qint64 firstTime = 1'700'000'000'000'000,
                   bool syncEach = false) {
    Written w;
    for (int i = 1; i <= count; ++i) {
        // Read i is i bytes of value i, so a read can be found in the file by its content: the
        // fourth is 04 04 04 04. n reads make n * (n + 1) / 2 bytes, 820 for 40.
        QByteArray read(i, char(i));
        // Reads 1, 4, 7 and so on begin a burst. The first read must be one of them, as the other
        // branch extends runs.back(). Five reads give two runs: 1 + 2 + 3 = 6 bytes at times +1000
        // to +3000, and 4 + 5 = 9 bytes at +4000 to +5000.
        const bool startsBurst = i % 3 == 1;
        const qint64 time = firstTime + i * 1000;
        j.append(read.constData(), read.size(), time, startsBurst);
        if (syncEach) j.sync(); // every read a record of its own
        w.bytes += read;
        if (startsBurst)
            w.runs.push_back({read.size(), time, time, true});
        else {
            w.runs.back().length += read.size();
            w.runs.back().last = time;
        }
    }
    return w;
}

// The bytes the journal at `path` keeps for recovery.
QByteArray keptBytes(const QString& path, const journal::Content& c) {
    QByteArray out;
    // The bytes may come in several pieces, which are joined in order. A failed read gives a text
    // that no test expects, so it cannot pass for a journal that keeps nothing.
    if (!journal::streamBytes(path, c, [&](const char* data, qint64 n) { out.append(data, n); }))
        return "(unreadable)";
    return out;
}

// Bytes this process has read through system calls so far.
qint64 bytesReadSoFar() {
    // The rchar line counts what read calls returned, page cache included, so a file scanned from
    // memory is counted too.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    // Files in /proc report size 0, so the whole text is read and then split. The 6 characters
    // skipped are the label itself.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Disk space the file at `path` takes.
qint64 diskUse(const QString& path) {
    struct stat info {};
    // st_blocks counts units of 512 bytes whatever the file system's block size. Unlike the file's
    // size it leaves out holes and takes in space allocated ahead, which is what the reserve tests
    // measure.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

// The record type alone says whether the bytes begin a burst or go on with the one before.
QByteArray dataRecord(const QByteArray& bytes, qint64 time, bool startsBurst = true) {
    return journal::record(startsBurst ? journal::DataRecord : journal::ContinuedDataRecord, time, bytes);
}

// A version 1 record: u32 tag, i64 time, payload, u32 CRC-32C of the three.
QByteArray perReadRecord(journal::RecordType type, qint64 time, const QByteArray& payload) {
    // Room for the tag (4 bytes) and the time (8); payload and checksum are appended.
    QByteArray out(12, '\0');
    // The type sits in the top byte and the payload's length in the low 24 bits, so a payload must
    // stay below 16 MiB. For "ab" the low bits are 2 and the whole record is 12 + 2 + 4 = 18
    // bytes.
    littleendian::put(out.data(), (quint32(quint8(type)) << 24) | quint32(payload.size()));
    littleendian::put(out.data() + 4, time);
    out += payload;
    QByteArray sum(4, '\0');
    // At this point the buffer already ends with the payload, so the sum covers tag, time and
    // payload but not itself.
    littleendian::put(sum.data(), crc32c(out.constData(), std::size_t(out.size())));
    return out + sum;
}

// A version 2 file starts so: the same records, none of them events.
QByteArray burstVersionHeader() {
    QByteArray h = journal::header();
    // The version field starts at byte 8. The checksum at byte 12 covers the 12 bytes before it
    // and must be made again after the change, or the reader takes the file for a foreign one.
    h[8] = char(journal::BurstVersion);
    littleendian::put(h.data() + 12, crc32c(h.constData(), 12));
    return h;
}

// The five counts are zero but for the second, `framing`. Zero there makes an event that reports
// no error at all, which the reader takes for damage; a `position` past the bytes written has the
// same effect. The damage rows use both.
QByteArray lineErrorsEvent(qint64 time, qint64 position, quint32 framing = 1) {
    return journal::eventRecord(capture::Kind::LineErrors, 0, time, position,
                                capture::lineErrorsPayload({0, framing, 0, 0, 0}));
}

// The events of a log as their kind, flags, time, position and length.
std::vector<capture::EventInfo> eventsOf(const capture::CaptureLog& log) {
    std::vector<capture::EventInfo> out;
    for (qint64 i = 0; i < log.count(); ++i)
        out.push_back(*log.event(i));
    return out;
}

// The buffer takes its size from the log, so the copy from position 0 fills it exactly.
QByteArray receivedOf(const capture::CaptureLog& log) {
    QByteArray out(log.receivedBytes(), '\0');
    log.copyReceived(0, out.data(), out.size());
    return out;
}

// Helper mode: fills a journal in `folder` until the disk is full, then prints what it saw.
int runDiskFullHelper(const QString& folder) {
    JournalWriter j;
    int failures = 0;
    QString reason;
    // Counted rather than flagged: the test asks for exactly one call, however many appends follow
    // the failure.
    j.onFailure = [&](const QString& why) {
        ++failures;
        reason = why;
    };
    QString error;
    if (!j.create(folder, {}, &error)) {
        std::printf("create failed %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray block(1000, 'x');
    // Appending goes on long after the disk is full, to show that later calls neither report again
    // nor stop the position from counting.
    for (int i = 0; i < 400; ++i) // 400 kB into 128 kB
        j.append(block.constData(), block.size(), 1000 + i);
    // Read while the writer is still open, so the numbers describe what it left on the full disk
    // before any closing work.
    const journal::Content c = journal::read(j.path());
    const QByteArray kept = keptBytes(j.path(), c);
    // The parent test splits this line at spaces and takes the words by index: 1 failures, 3 bytes
    // kept, 5 whole, 7 position. The reason comes last because it holds spaces itself. `whole` is
    // 1 when the bytes kept are a multiple of 1000 and all of them x; the text keptBytes gives for
    // an unreadable journal fails both conditions.
    std::printf("failures %d bytes %lld whole %d position %lld reason %s\n", failures,
                static_cast<long long>(kept.size()),
                int(kept.size() % block.size() == 0 && kept.count('x') == kept.size()),
                static_cast<long long>(j.position()), qPrintable(reason));
    return 0;
}

} // namespace

// Three kinds of journal are used here: those of a JournalWriter, such files cut or altered once
// the writer is gone, and files put together by hand from journal::record and its kin. Results are
// checked through journal::read for runs and events, keptBytes for the bytes, toCaptureLog for the
// rebuilt log and takeJournalOrphan for what a start-up would offer. Stream positions count
// received bytes from the journal's creation, and a restart does not reset them.
class TestJournalFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void recoversWhatWasWritten();
    void baseNamedNotInUtf8();
    void cutTail_data();
    void cutTail();
    void damagedRecordEndsRecovery();
    void notOurs_data();
    void notOurs();
    void largeForeignFileLeftUnread_data();
    void largeForeignFileLeftUnread();
    void damagedJournalIsOffered_data();
    void damagedJournalIsOffered();
    void emptyCutJournalIsRemoved();
    void openedPortAloneIsNotOffered_data();
    void openedPortAloneIsNotOffered();
    void olderVersionStillRecovers_data();
    void olderVersionStillRecovers();
    void eventsRoundTrip_data();
    void eventsRoundTrip();
    void unfitEventsAreRefused_data();
    void unfitEventsAreRefused();
    void eventsKeepTheirStreamPositions();
    void cutInsideSentRecord_data();
    void cutInsideSentRecord();
    void restartKeepsEventsOfKeptBytes_data();
    void restartKeepsEventsOfKeptBytes();
    void burstsShareRecords_data();
    void burstsShareRecords();
    void reserveFollowsTheFile();
    void orphanGivesBackItsReserve();
    void filesAreTheUsersAlone_data();
    void filesAreTheUsersAlone();
    void restartWithNothingPendingStartsOver();
    void restartAfterTheEventsBefore_data();
    void restartAfterTheEventsBefore();
    void timesSpanBytesAndEvents_data();
    void timesSpanBytesAndEvents();
    void cutWritesTheLineStateAgain_data();
    void cutWritesTheLineStateAgain();
    void restartKeepsBytesNotYetSafe_data();
    void restartKeepsBytesNotYetSafe();
    void adoptedJournalGoesOn();
    void adoptedJournalKeepsItsEvents();
    void removeLeavesNothing();
    void diskFullStopsOnceAndKeepsWholeRecords();

private:
    // Replaced by init() for every row, so the files of one row are not found by the orphan search
    // of the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before each row of each test; assigning the new folder deletes the one before
// with all that is in it.
void TestJournalFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The whole path once: a base file, a port, 40 reads, and the reading back while the writer still
// holds the file.
void TestJournalFile::recoversWhatWasWritten() {
    const QString data = m_dir->filePath(QStringLiteral("base.bin"));
    QVERIFY(writeFileBytes(data, "0123456789"));
    const journal::Base base = journal::Base::ofFile(data);
    QCOMPARE(base.size, 10);
    JournalWriter j;
    QString error;
    // The folder does not exist yet; create() makes it.
    QVERIFY2(j.create(m_dir->filePath(QStringLiteral("journal")), base, &error), qPrintable(error));
    j.notePort(QStringLiteral("/dev/ttyS7"), 5);
    const Written w = writeReads(j, 40);
    // The position counts received bytes, 820 here, not bytes of the file.
    QCOMPARE(j.position(), w.bytes.size());

    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(j.path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);

    const journal::Content c = journal::read(j.path());
    QVERIFY(c.ours);
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(j.path(), c), w.bytes);
    QVERIFY(c.runs == w.runs);
    QCOMPARE(c.port, QStringLiteral("/dev/ttyS7"));
    QVERIFY(c.base == base);
    QCOMPARE(c.streamEnd, w.bytes.size());
    // At most one record for each read (the syncs decide how many reads share one).
    QCOMPARE(QFileInfo(j.path()).size(), c.validLength);
    // The bound adds up 40 record overheads and the 820 bytes, then the base record, whose payload
    // is 32 fixed bytes and the file's name, then the port record with the bare device name. The
    // equal sizes checked before it mean that nothing lies behind the last record.
    QVERIFY(c.validLength - journal::HeaderSize <=
            40 * journal::RecordOverhead + w.bytes.size() +
                (journal::RecordOverhead + 32 + base.fileName.toUtf8().size()) +
                (journal::RecordOverhead + QByteArray("/dev/ttyS7").size()));
}

void TestJournalFile::baseNamedNotInUtf8() {
    // The bytes FF and FE occur nowhere in valid UTF-8, so an ordinary conversion to text and back
    // would not keep this name.
    const QByteArray raw = QFile::encodeName(m_dir->path()) + "/x\xFF\xFE.bin";
    // The C library takes the name as bytes, with no QString in between.
    FILE* out = std::fopen(raw.constData(), "wb");
    QVERIFY(out);
    QCOMPARE(std::fwrite("abc", 1, 3, out), size_t(3));
    QCOMPARE(std::fclose(out), 0);
    const journal::Base base = journal::Base::ofFile(files::decodeName(raw));
    QCOMPARE(base.size, 3);
    JournalWriter j;
    QVERIFY(j.create(m_dir->filePath(QStringLiteral("journal")), base, nullptr));
    writeReads(j, 2);

    // A recovery finds the very file the journal was started on.
    const journal::Content c = journal::read(j.path());
    // decodeName and encodeName must undo each other, as the base record stores the name and the
    // file is looked up by it again.
    QCOMPARE(files::encodeName(c.base.fileName), raw);
    QVERIFY(c.base == journal::Base::ofFile(c.base.fileName));
    // The temporary folder cannot remove a name it cannot decode.
    QCOMPARE(::unlink(raw.constData()), 0);
}

void TestJournalFile::cutTail_data() {
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("readsLeft");
    // The last read has 5 bytes: its record is two heads of 28 bytes and the payload.
    QTest::newRow("payload cut") << 1 << 4;
    // All 5 payload bytes are cut and both heads stand whole: heads that promise bytes which are
    // not there do not make a record.
    QTest::newRow("payload gone") << 5 << 4;
    QTest::newRow("second head cut") << 6 << 4;
    // 21 of the record's 61 bytes remain, less than one head.
    QTest::newRow("first head cut") << 40 << 4;
    // 5 + 56 bytes: the cut falls on the border between two records, so the file reads as one that
    // simply ends there, undamaged.
    QTest::newRow("whole record gone") << 61 << 4;
    // One byte more takes the end of the fourth read's payload, and with it the whole fourth read.
    QTest::newRow("into the record before") << 62 << 3;
}

void TestJournalFile::cutTail() {
    QFETCH(int, cut);
    QFETCH(int, readsLeft);
    QString path;
    Written w;
    {
        // The writer has to be gone before the file is cut, as it gives back the space reserved
        // behind the data when it ends.
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        // With a sync after every read, each has a record of its own and a cut costs whole reads
        // that can be counted.
        w = writeReads(j, 5, 1000, true);
        path = j.path();
    }
    QFile file(path);
    QVERIFY(file.resize(file.size() - cut));
    const journal::Content c = journal::read(path);
    QVERIFY(c.ours);
    // 61 is the exact length of the last record; after that cut nothing shows that a read is
    // missing.
    QCOMPARE(c.damaged, cut != 61);
    QVERIFY(!c.recordsPastDamage);
    // Reads 1 to n hold n * (n + 1) / 2 bytes: 10 for four reads, 6 for three.
    QCOMPARE(keptBytes(path, c), w.bytes.left(readsLeft * (readsLeft + 1) / 2));
    JournalWriter other;
    QVERIFY(other.create(m_dir->filePath(QStringLiteral("other")), {}, nullptr));
    // The runs expected are made by writing just the reads left, with the same times, to a second
    // journal in a folder of its own.
    QVERIFY(c.runs == writeReads(other, readsLeft, 1000).runs);
}

// The damage is made in a copy in memory, which parse() reads; the file on disk stays whole.
void TestJournalFile::damagedRecordEndsRecovery() {
    QString path;
    Written w;
    {
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        w = writeReads(j, 6);
        path = j.path();
    }
    QByteArray bytes = fileBytes(path);
    // One payload byte of the fourth read (4 bytes) flipped: its checksum no longer holds.
    const qsizetype fourth = bytes.indexOf(QByteArray(4, char(4)));
    QVERIFY(fourth > 0);
    // Turns a 04 into 44. The heads are left alone, so the checksum over the payload is what gives
    // the damage away.
    bytes[fourth + 2] = char(bytes[fourth + 2] ^ 0x40);
    const journal::Content c = journal::parse(bytes.constData(), bytes.size());
    QVERIFY(c.ours);
    QVERIFY(c.damaged);
    // keptBytes reads the undamaged file by the offsets found in the damaged copy. The part kept
    // lies before the changed byte, where the two are equal.
    QCOMPARE(keptBytes(path, c), w.bytes.left(1 + 2 + 3));
    // The fourth read begins a burst, so a record of its own.
    QCOMPARE(c.validLength, fourth - journal::RecordOverhead);
}

void TestJournalFile::notOurs_data() {
    QTest::addColumn<QByteArray>("content");
    QByteArray header = journal::header();
    QByteArray otherVersion = header;
    otherVersion[8] = char(journal::Version + 1);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("receive log of the line\n");
    // These 8 bytes end where the version field would begin, so there is neither a version nor a
    // checksum to read.
    QTest::newRow("magic only") << QByteArray("RXJOURNL");
    QTest::newRow("other version") << otherVersion;
    // Byte 15 is the last of the checksum; one bit of it is flipped.
    QTest::newRow("header checksum wrong") << header.left(15) + char(header[15] ^ 1);
}

void TestJournalFile::notOurs() {
    QFETCH(QByteArray, content);
    // The name has the journal's prefix and suffix, so the orphan search does look at this file
    // and has to refuse it by its content.
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("foreign") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(path, content));
    QVERIFY(!journal::read(path).ours);
    QVERIFY(!takeJournalOrphan(m_dir->path()));
    // Left alone, lock and all.
    QCOMPARE(fileBytes(path), content);
    QVERIFY(!QFileInfo::exists(JournalWriter::lockName(path)));
}

void TestJournalFile::largeForeignFileLeftUnread_data() {
    QTest::addColumn<QByteArray>("start");
    // Nothing is written before the resize, so the header reads as zeros.
    QTest::newRow("holes only") << QByteArray();
    QTest::newRow("text") << QByteArray("a capture log, not a journal\n");
    QTest::newRow("magic, header checksum wrong")
        << journal::header().left(15) + char(journal::header()[15] ^ 1);
}

void TestJournalFile::largeForeignFileLeftUnread() {
    QFETCH(QByteArray, start);
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("large") + JournalWriter::Suffix);
    // 3 GiB lies past the range of a 32-bit int, hence the cast before the shift.
    const qint64 size = qint64(3) << 30; // sparse: holes cost no disk
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(start), start.size());
        QVERIFY(file.resize(size));
    }
    // Measured around the search alone. The 1024 bytes allowed below leave room for a header and
    // for reading the counter itself, but not for a scan of the content.
    const qint64 before = bytesReadSoFar();
    QVERIFY(before >= 0);
    QVERIFY(!takeJournalOrphan(m_dir->path()));
    // Its header told: nothing past it was read.
    QVERIFY2(bytesReadSoFar() - before < 1024, qPrintable(QString::number(bytesReadSoFar() - before)));
    // The search neither removed nor shortened the file.
    QCOMPARE(QFileInfo(path).size(), size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(start.size()), start);
}

void TestJournalFile::damagedJournalIsOffered_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("recovered");
    QTest::addColumn<int>("events"); // recovered
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("pastDamage"); // whole records lie past the damage
    // A base record with zeros and an empty name: no file behind the journal.
    const QByteArray base = journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    const QByteArray first = dataRecord("first", 10);
    // Two whole records that lie behind the damage in several rows. Recovery stops at the first
    // damage and does not pick them up, while recordsPastDamage tells that they exist.
    const QByteArray later = dataRecord("later", 20) + dataRecord("bytes", 30, false);
    QByteArray badFirst = first;
    // The record ends with its payload, so this changes the last letter of "first" and leaves the
    // heads alone.
    badFirst[badFirst.size() - 1] = char(badFirst[badFirst.size() - 1] ^ 1);
    QByteArray badBase = base;
    badBase[10] = char(badBase[10] ^ 1);
    // The same byte of the second head, so neither of the two heads holds.
    badBase[10 + journal::HeadSize] = char(badBase[10 + journal::HeadSize] ^ 1);
    // Position 5 is right behind the 5 bytes of "first".
    const QByteArray event = lineErrorsEvent(15, 5);
    QByteArray badEvent = lineErrorsEvent(16, 5, 2);
    // A bit inside the payload, changed after the record's checksum was made.
    badEvent[badEvent.size() - 8] = char(badEvent[badEvent.size() - 8] ^ 4);
    const QByteArray h = journal::header();
    QTest::newRow("first data record's checksum wrong")
        << h + base + badFirst + later << QByteArray() << 0 << true << true;
    QTest::newRow("base record's heads both wrong")
        << h + badBase + first + later << QByteArray() << 0 << true << true;
    // A missing base record is no damage: all 15 bytes come back.
    QTest::newRow("data before any base")
        << h + first + later << QByteArray("firstlaterbytes") << 0 << false << false;
    QTest::newRow("damage after data")
        << h + base + first + badFirst + later << QByteArray("first") << 0 << true << true;
    // 4096 zeros stand where the first record should begin. They end recovery at the header,
    // although the base and data records behind them are whole.
    QTest::newRow("a hole after the header")
        << h + QByteArray(4096, '\0') + base + first << QByteArray() << 0 << true << true;
    // What a crash leaves: the record being written cut short, nothing past it.
    QTest::newRow("last record cut") << h + base + first + later.chopped(3) << QByteArray("firstlater") << 0
                                     << true << false;
    // A record grows by getting its new bytes first and its heads after. Bytes the heads do not
    // count yet are left out, here the 4 of "more".
    QTest::newRow("bytes behind a record, its heads not yet grown")
        << h + base + first + "more" << QByteArray("first") << 0 << true << false;
    QTest::newRow("event record's checksum wrong")
        << h + base + first + event + badEvent + later << QByteArray("first") << 1 << true << true;
    // After 5 bytes no event can be at 6: a position may not lie beyond the bytes recovered so
    // far.
    QTest::newRow("event at a stream position not reached")
        << h + base + first + lineErrorsEvent(15, 6) + later << QByteArray("first") << 0 << true << true;
    // All five counts are zero. Heads and checksums are right, and the event is refused for its
    // meaning alone.
    QTest::newRow("event that does not fit its kind")
        << h + base + first + lineErrorsEvent(15, 5, 0) + later << QByteArray("first") << 0 << true << true;
    // The line's record holds more than its bytes: a port lost before anything came.
    QTest::newRow("events, no bytes")
        << h + base +
               journal::eventRecord(capture::Kind::PortLost, quint8(capture::LostReason::HangUp), 5, 0, {})
        << QByteArray() << 1 << false << false;
    // The record is well formed, but a version 2 file has no event records, so one found there
    // counts as damage and ends recovery.
    QTest::newRow("event record in a version 2 file")
        << burstVersionHeader() + base + first + event + later << QByteArray("first") << 0 << true << true;
}

void TestJournalFile::openedPortAloneIsNotOffered_data() {
    QTest::addColumn<QList<int>>("kinds"); // events after the base, in order
    QTest::addColumn<bool>("offered");
    // Kinds travel as int, which spares the table a registered enum type.
    const int opened = int(capture::Kind::PortOpened);
    QTest::newRow("a port opened") << QList<int>{opened} << false;
    QTest::newRow("opened twice") << QList<int>{opened, opened} << false;
    // The close tells something a plain opening does not, so the journal is kept for the question.
    QTest::newRow("opened and closed") << QList<int>{opened, int(capture::Kind::PortClosed)} << true;
    QTest::newRow("closed") << QList<int>{int(capture::Kind::PortClosed)} << true;
}

// A journal whose only events say a port was opened loses nothing: it goes without a question.
void TestJournalFile::openedPortAloneIsNotOffered() {
    QFETCH(QList<int>, kinds);
    QFETCH(bool, offered);
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("open") + JournalWriter::Suffix);
    QByteArray file =
        journal::header() + journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    // In this loop just PortOpened gets a payload; a PortClosed with one would not be a valid
    // event.
    for (int kind : kinds)
        file += journal::eventRecord(capture::Kind(kind), 0, 10, 0,
                                     capture::Kind(kind) == capture::Kind::PortOpened
                                         ? capture::openedPayload(QStringLiteral("/dev/ttyS0"), {})
                                         : QByteArray());
    QVERIFY(writeFileBytes(path, file));
    // Shows that the reader accepted all the events, so the answer below rests on their kinds and
    // not on damage.
    QCOMPARE(journal::read(path).events.size(), std::size_t(kinds.size()));
    const std::optional<JournalOrphan> orphan = takeJournalOrphan(m_dir->path());
    QCOMPARE(orphan.has_value(), offered);
    // Offered means the file waits for an answer; not offered means the search itself has deleted
    // it.
    QCOMPARE(QFileInfo::exists(path), offered);
}

void TestJournalFile::emptyCutJournalIsRemoved() {
    // A writer that died while writing its first record: nothing to recover, nothing to ask.
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("cut") + JournalWriter::Suffix);
    const QByteArray base = journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    // 40 of the base record's 88 bytes: the first head and 12 bytes of the second. The header is
    // whole, so the file is known as a journal and is deleted, while a foreign file is left alone.
    QVERIFY(writeFileBytes(path, journal::header() + base.left(40)));
    QVERIFY(!takeJournalOrphan(m_dir->path()));
    QVERIFY(!QFileInfo::exists(path));
}

// Ours, with data: whatever can be read is offered, and the file stays for the user's answer.
void TestJournalFile::damagedJournalIsOffered() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, recovered);
    QFETCH(int, events);
    QFETCH(bool, damaged);
    QFETCH(bool, pastDamage);
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("damaged") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(path, content));
    std::optional<JournalOrphan> orphan = takeJournalOrphan(m_dir->path());
    QVERIFY(orphan);
    QCOMPARE(orphan->path, path);
    QVERIFY(orphan->content.ours);
    QCOMPARE(orphan->content.damaged, damaged);
    QCOMPARE(orphan->content.recordsPastDamage, pastDamage);
    QCOMPARE(keptBytes(path, orphan->content), recovered);
    QCOMPARE(orphan->content.events.size(), std::size_t(events));
    // The unread part runs from the end of the last good record to the end of the file, whole
    // records past the damage included.
    QCOMPARE(orphan->content.unreadBytes(), content.size() - orphan->content.validLength);
    // Dropping the orphan without an answer must leave the file as it was, damaged tail and all.
    orphan.reset();
    QCOMPARE(fileBytes(path), content);
}

void TestJournalFile::olderVersionStillRecovers_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint32>("version");
    QByteArray v1 = journal::header();
    // The version byte is changed and the checksum over the first 12 bytes made again, as
    // burstVersionHeader does for version 2.
    v1[8] = char(journal::PerReadVersion);
    littleendian::put(v1.data() + 12, crc32c(v1.constData(), 12));
    v1 += perReadRecord(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    v1 += perReadRecord(journal::PortRecord, 1, "/dev/ttyS3");
    v1 += perReadRecord(journal::DataRecord, 100, "ab");
    // A continued record joins the burst before it: "ab" and "cd" become one run of 4 bytes from
    // 100 to 110, and "e" a run of its own.
    v1 += perReadRecord(journal::ContinuedDataRecord, 110, "cd");
    v1 += perReadRecord(journal::DataRecord, 200, "e");
    QByteArray v2 = burstVersionHeader();
    // The same port, bytes and times in records with two heads, so both rows share one set of
    // expected values.
    v2 += journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    v2 += journal::record(journal::PortRecord, 1, "/dev/ttyS3");
    v2 += dataRecord("ab", 100) + dataRecord("cd", 110, false) + dataRecord("e", 200);
    QTest::newRow("a record for each read") << v1 << journal::PerReadVersion;
    QTest::newRow("burst records, no events") << v2 << journal::BurstVersion;
}

void TestJournalFile::olderVersionStillRecovers() {
    QFETCH(QByteArray, content);
    QFETCH(quint32, version);
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("old") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(path, content));
    const journal::Content c = journal::read(path);
    QVERIFY(c.ours);
    QVERIFY(!c.damaged);
    QCOMPARE(c.version, version);
    QCOMPARE(c.port, QStringLiteral("/dev/ttyS3"));
    QCOMPARE(keptBytes(path, c), QByteArray("abcde"));
    const std::vector<journal::Run> runs{{4, 100, 110, true}, {1, 200, 200, true}};
    QVERIFY(c.runs == runs);
    QVERIFY(c.events.empty());
    const auto log = journal::toCaptureLog(path, c);
    QVERIFY(log);
    QCOMPARE(receivedOf(*log), QByteArray("abcde"));
    // An older journal is not written on: a new one takes its bytes.
    JournalWriter j;
    QVERIFY(!j.adopt(path, nullptr, c, nullptr));
    QCOMPARE(fileBytes(path), content);
}

void TestJournalFile::eventsRoundTrip_data() {
    using namespace capture;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("payload");
    const LineSettings fast{115200, 8, Parity::Even, StopBits::Two, Flow::Hardware};
    const LineSettings slow{1200, 7, Parity::Odd, StopBits::One, Flow::Software};
    // The payload carries the time the bytes had drained, 170, later than the event's own time of
    // 150, and the count sent.
    QTest::newRow("sent") << int(Kind::Sent) << int(flag::RtsDropped | flag::RtsRaised)
                          << sentPayload(170, "hello", 5, {});
    // A zero byte and one that is not UTF-8 have to survive, so the length is given apart. An
    // error text goes together with the Failed flag; without the flag the event would be refused.
    QTest::newRow("sent, failed") << int(Kind::Sent) << int(flag::Failed | flag::More)
                                  << sentPayload(171, "\0\xFF", 2, QStringLiteral("Eingabe-/Ausgabefehler"));
    QTest::newRow("port opened") << int(Kind::PortOpened) << 0
                                 << openedPayload(QStringLiteral("/dev/ttyUSB0"), fast);
    QTest::newRow("port closed") << int(Kind::PortClosed) << 0 << QByteArray();
    // For PortLost the flags field holds the reason, not flag bits.
    QTest::newRow("port lost") << int(Kind::PortLost) << int(LostReason::Unplugged)
                               << textPayload(QStringLiteral("No such device"));
    QTest::newRow("port back") << int(Kind::PortBack) << 0 << textPayload(QStringLiteral("/dev/ttyUSB0"));
    QTest::newRow("setting changed") << int(Kind::SettingChanged) << 0 << settingChangePayload(fast, slow);
    // Old state first, new state second; the two must differ for the event to be accepted.
    QTest::newRow("line state") << int(Kind::LineState) << 0
                                << lineChangePayload(line::Cts, line::Cts | line::Dcd);
    QTest::newRow("line errors") << int(Kind::LineErrors) << 0 << lineErrorsPayload({0, 2, 0, 1, 7});
    QTest::newRow("line state unknown") << int(Kind::LineStateUnknown) << 0 << QByteArray();
}

// Every kind comes back as written, between the bytes it was written between.
void TestJournalFile::eventsRoundTrip() {
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QByteArray, payload);
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    // The event falls between two reads of one burst, so the record of "ab" cannot simply grow by
    // "cd"; the reader has to join the two parts again.
    j.append("ab", 2, 100, true);
    QVERIFY(j.appendEvent(capture::Kind(kind), quint8(flags), 150, payload));
    j.append("cd", 2, 200, false);

    const journal::Content c = journal::read(j.path());
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(j.path(), c), QByteArray("abcd"));
    // The burst goes on across the event.
    const std::vector<journal::Run> runs{{4, 100, 200, true}};
    QVERIFY(c.runs == runs);
    QCOMPARE(c.events.size(), std::size_t(1));
    const journal::Event& e = c.events.front();
    QCOMPARE(int(e.kind), kind);
    QCOMPARE(int(e.flags), flags);
    QCOMPARE(e.time, 150);
    QCOMPARE(e.position, 2);
    const auto source = journal::FileSource::open(j.path());
    QVERIFY(source);
    // The parsed event does not bring its payload along; it is fetched from the file through a
    // source.
    QCOMPARE(journal::eventPayload(*source, e), payload);

    const auto log = journal::toCaptureLog(j.path(), c);
    QVERIFY(log);
    // The log cuts the burst in two around the event. The first part has the BurstStart flag and
    // the second does not, so the two still read as one burst. Positions count received bytes,
    // which is why the event and the part behind it share position 2.
    const std::vector<capture::EventInfo> events{
        {capture::Kind::Received, capture::flag::BurstStart, 100, 0, 2},
        {capture::Kind(kind), quint8(flags), 150, 2, payload.size()},
        {capture::Kind::Received, 0, 200, 2, 2}};
    QVERIFY(eventsOf(*log) == events);
    QCOMPARE(log->payload(1), payload);
    QCOMPARE(receivedOf(*log), QByteArray("abcd"));
}

void TestJournalFile::unfitEventsAreRefused_data() {
    using namespace capture;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("payload");
    // Received bytes go in through append(), which counts them in the stream position; as an event
    // they are refused.
    QTest::newRow("received bytes") << int(Kind::Received) << int(flag::BurstStart) << QByteArray("x");
    QTest::newRow("line state that did not change") << int(Kind::LineState) << 0 << lineChangePayload(1, 1);
    QTest::newRow("port closed with a payload") << int(Kind::PortClosed) << 0 << QByteArray("x");
    // eventsRoundTrip writes such a text with the Failed flag and is accepted; here the flag is
    // not set.
    QTest::newRow("error text of a write that did not fail")
        << int(Kind::Sent) << 0 << sentPayload(1, "x", 1, QStringLiteral("failed"));
    // Flags of 0 name no LostReason.
    QTest::newRow("port lost without a reason") << int(Kind::PortLost) << 0 << QByteArray();
}

// What the reader would take for damage is never written: everything after it would be lost.
void TestJournalFile::unfitEventsAreRefused() {
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QByteArray, payload);
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    j.append("ab", 2, 100);
    // Taken after the first append, so that any growth seen below comes from the refused event.
    const qint64 size = QFileInfo(j.path()).size();
    QVERIFY(!j.appendEvent(capture::Kind(kind), quint8(flags), 150, payload));
    QCOMPARE(QFileInfo(j.path()).size(), size);
    // The burst has to go on as if the event had not been tried; a half-written record here would
    // hide "cd" from the reader.
    j.append("cd", 2, 200, false);
    const journal::Content c = journal::read(j.path());
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(j.path(), c), QByteArray("abcd"));
    QVERIFY(c.events.empty());
}

// Events before the first byte, inside a burst, between bursts and after the last byte, with
// syncs closing records on the way.
void TestJournalFile::eventsKeepTheirStreamPositions() {
    using namespace capture;
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    // No byte has come yet, so this one is at position 0.
    QVERIFY(j.appendEvent(Kind::LineState, 0, 5, lineChangePayload(0, line::Dsr)));
    j.append("abc", 3, 10, true);
    QVERIFY(j.appendEvent(Kind::LineErrors, 0, 12, lineErrorsPayload({1, 0, 0, 0, 0})));
    j.append("de", 2, 20, false);
    // Ends the data record, yet the stream position stays as it is: both events that follow are at
    // 5, in the order they were written.
    j.sync();
    QVERIFY(j.appendEvent(Kind::PortClosed, 0, 30, {}));
    QVERIFY(j.appendEvent(Kind::PortBack, 0, 35, textPayload(QStringLiteral("/dev/ttyACM0"))));
    j.append("f", 1, 40, true);
    // Goes on with the burst of "f", so the two share one entry in the log, at time 40.
    j.append("g", 1, 41, false);
    QVERIFY(j.appendEvent(Kind::Sent, flag::RtsDropped, 50, sentPayload(52, "out", 3, {})));

    const journal::Content c = journal::read(j.path());
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(j.path(), c), QByteArray("abcdefg"));
    // The first burst spans the event at 3: 3 + 2 bytes, times 10 to 20.
    const std::vector<journal::Run> runs{{5, 10, 20, true}, {2, 40, 41, true}};
    QVERIFY(c.runs == runs);
    QList<qint64> positions;
    for (const journal::Event& e : c.events)
        positions << e.position;
    QCOMPARE(positions, (QList<qint64>{0, 3, 5, 5, 7}));

    const auto log = journal::toCaptureLog(j.path(), c);
    QVERIFY(log);
    // The last number is a length: 2 for the line state's payload, 12 for "/dev/ttyACM0", and the
    // count of bytes for Received.
    const std::vector<EventInfo> events{{Kind::LineState, 0, 5, 0, 2},
                                        {Kind::Received, flag::BurstStart, 10, 0, 3},
                                        {Kind::LineErrors, 0, 12, 3, LineErrorsSize},
                                        {Kind::Received, 0, 20, 3, 2},
                                        {Kind::PortClosed, 0, 30, 5, 0},
                                        {Kind::PortBack, 0, 35, 5, 12},
                                        {Kind::Received, flag::BurstStart, 40, 5, 2},
                                        {Kind::Sent, flag::RtsDropped, 50, 7, SentHeaderSize + 3}};
    QVERIFY(eventsOf(*log) == events);
    // Entry 7 is the Sent event: the log counts received parts and events together, eight entries
    // in all.
    QCOMPARE(log->sentEvent(7)->bytes, QByteArray("out"));
    QCOMPARE(receivedOf(*log), QByteArray("abcdefg"));
}

void TestJournalFile::cutInsideSentRecord_data() {
    QTest::addColumn<int>("cut"); // bytes cut off the end
    // The Sent record: two heads of 28 bytes, position and flags (9), drained time and count
    // (12) and the 5 bytes sent.
    QTest::newRow("bytes sent cut") << 1;
    QTest::newRow("payload gone") << 26;
    // The payload is 9 + 12 + 5 = 26 bytes; this takes one byte more.
    QTest::newRow("second head cut") << 27;
    // The payload, the second head and one byte of the first.
    QTest::newRow("first head cut") << 26 + 28 + 1;
    // The record has 26 + 56 = 82 bytes, so cutting 81 leaves a single one, still enough to mark
    // the file as damaged.
    QTest::newRow("only a byte left") << 26 + 56 - 1;
}

// A kill in the middle of writing a Sent event: everything before it is recovered.
void TestJournalFile::cutInsideSentRecord() {
    QFETCH(int, cut);
    QString path;
    {
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        j.append("abc", 3, 10, true);
        QVERIFY(j.appendEvent(capture::Kind::LineErrors, 0, 12, capture::lineErrorsPayload({0, 0, 3, 0, 0})));
        j.append("de", 2, 20, false);
        QVERIFY(j.appendEvent(capture::Kind::Sent, capture::flag::RtsRaised, 30,
                              capture::sentPayload(31, "hello", 5, {})));
        path = j.path();
    }
    QFile file(path);
    QVERIFY(file.resize(file.size() - cut));
    const journal::Content c = journal::read(path);
    QVERIFY(c.ours);
    QVERIFY(c.damaged);
    QVERIFY(!c.recordsPastDamage);
    QCOMPARE(keptBytes(path, c), QByteArray("abcde"));
    QCOMPARE(c.events.size(), std::size_t(1));
    QCOMPARE(c.events.front().kind, capture::Kind::LineErrors);
    // 82 - cut bytes of the torn record are left at the end, and the valid part stops right before
    // them. For a cut of 27 that is 55 bytes short of the file's end.
    QCOMPARE(c.validLength, file.size() - (26 + 56 - cut));
    const auto log = journal::toCaptureLog(path, c);
    QVERIFY(log);
    // "abc", the line errors and "de"; the torn Sent event leaves no entry.
    QCOMPARE(log->count(), 3);
    QCOMPARE(log->event(1)->kind, capture::Kind::LineErrors);
    QCOMPARE(receivedOf(*log), QByteArray("abcde"));
}

void TestJournalFile::restartKeepsEventsOfKeptBytes_data() {
    QTest::addColumn<int>("keepFrom");
    QTest::addColumn<bool>("lastByteAfterEvents");
    QTest::addColumn<QList<qint64>>("keptEventTimes");
    QTest::addColumn<QByteArray>("keptBytes");
    // "abc", event at 3 (time 1), "def", event at 6 (time 2), and maybe "g" after it.
    QTest::newRow("an event at the first byte kept")
        << 3 << false << QList<qint64>{1, 2} << QByteArray("def");
    // Position 3 is below 4, so the first event goes with the bytes cut off; the one at 6 stays.
    QTest::newRow("inside the bytes between") << 4 << false << QList<qint64>{2} << QByteArray("ef");
    // The event at 6 is at the restart's position, not before it, so it is still pending and keeps
    // the file from starting over.
    QTest::newRow("no byte pending, an event at the end") << 6 << false << QList<qint64>{2} << QByteArray();
    // With "g" the stream ends at 7 and both events lie before that, so neither a byte nor an
    // event is pending.
    QTest::newRow("no byte pending, the events before") << 7 << true << QList<qint64>{} << QByteArray();
}

// A restart keeps the events at or past its first position to recover, as it keeps the bytes;
// the file starts over only when nothing at all is pending.
void TestJournalFile::restartKeepsEventsOfKeptBytes() {
    QFETCH(int, keepFrom);
    QFETCH(bool, lastByteAfterEvents);
    QFETCH(QList<qint64>, keptEventTimes);
    // Hides the helper of the same name, which is why the calls below write ::keptBytes.
    QFETCH(QByteArray, keptBytes);
    const QByteArray lineErrors = capture::lineErrorsPayload({0, 1, 0, 0, 0});
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    j.append("abc", 3, 10);
    // The two events are told apart by their times, 1 and 2, which need not fit the times of the
    // bytes around them.
    QVERIFY(j.appendEvent(capture::Kind::LineErrors, 0, 1, lineErrors));
    j.append("def", 3, 11, false);
    QVERIFY(j.appendEvent(capture::Kind::LineErrors, 0, 2, lineErrors));
    if (lastByteAfterEvents) j.append("g", 1, 12, false);
    j.restart({}, keepFrom);
    j.append("xy", 2, 20);

    const journal::Content c = journal::read(j.path());
    QVERIFY(!c.damaged);
    QCOMPARE(::keptBytes(j.path(), c), keptBytes + "xy");
    QList<qint64> times;
    for (const journal::Event& e : c.events)
        times << e.time;
    QCOMPARE(times, keptEventTimes);
    // A file that started over holds the header, a base record without a name and one record of
    // two bytes, so its size is known exactly.
    if (keptEventTimes.isEmpty())
        QCOMPARE(QFileInfo(j.path()).size(),
                 journal::HeaderSize + (journal::RecordOverhead + 32) + (journal::RecordOverhead + 2));
    // In the rebuilt log the first byte kept is at 0.
    const auto log = journal::toCaptureLog(j.path(), c);
    QVERIFY(log);
    QCOMPARE(receivedOf(*log), keptBytes + "xy");
    qint64 events = 0;
    for (const capture::EventInfo& e : eventsOf(*log)) {
        if (e.kind == capture::Kind::Received) continue;
        // Positions in the file go on from before the restart, those in the log start at the first
        // byte kept. With keepFrom 3 the events at 3 and 6 come out at 0 and 3.
        QCOMPARE(e.position, c.events[std::size_t(events)].position - keepFrom);
        ++events;
    }
    QCOMPARE(events, keptEventTimes.size());
}

void TestJournalFile::burstsShareRecords_data() {
    QTest::addColumn<int>("readSize");
    QTest::addColumn<double>("mostPerByte");
    // With a record for each read this would be 1 + 56 = 57 bytes of file per byte; 1.1 leaves
    // room for about 350 records over 200000 bytes.
    QTest::newRow("one-byte reads") << 1 << 1.1;
    QTest::newRow("115-byte reads") << 115 << 1.05;
}

// Reads that go on with a burst grow its record: the file stays near the size of its bytes.
void TestJournalFile::burstsShareRecords() {
    QFETCH(int, readSize);
    QFETCH(double, mostPerByte);
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    QByteArray all;
    for (int i = 0; all.size() < 200000; ++i) {
        const QByteArray read(readSize, char('a' + i % 26));
        // A new burst every 2000 reads: 100 bursts for 200000 one-byte reads, a single one for the
        // 1740 reads of 115 bytes.
        j.append(read.constData(), read.size(), 1000 + i, i % 2000 == 0);
        all += read;
    }
    const journal::Content c = journal::read(j.path());
    QCOMPARE(keptBytes(j.path(), c), all);
    // The number of reads divided by 2000, rounded up, as a burst begun counts whole.
    QCOMPARE(c.runs.size(), std::size_t((all.size() / readSize + 1999) / 2000));
    const qint64 start = journal::HeaderSize + journal::RecordOverhead + 32;
    // Header and base record are taken off first, since their size does not depend on the bytes
    // received.
    const double perByte = double(QFileInfo(j.path()).size() - start) / double(all.size());
    QVERIFY2(perByte <= mostPerByte, qPrintable(QString::number(perByte)));
}

// The writer allocates disk space ahead of its data. The file's size does not show it, so the
// space taken on disk is compared with the size.
void TestJournalFile::reserveFollowsTheFile() {
    QString path;
    {
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        path = j.path();
        j.append("x", 1, 1);
        // A journal of a few bytes reserves a little, not megabytes.
        QVERIFY2(diskUse(path) <= 256 * 1024, qPrintable(QString::number(diskUse(path))));
        const QByteArray block(1 << 20, 'b');
        for (int i = 0; i < 8; ++i)
            j.append(block.constData(), block.size(), 2 + i);
        const qint64 size = QFileInfo(path).size();
        // All of the 8 MiB has its disk space, and what is held ahead stays within a quarter of
        // the size and 256 KiB, about 10.25 MiB altogether.
        QVERIFY(diskUse(path) >= size);
        QVERIFY2(diskUse(path) <= size + size / 4 + 256 * 1024, qPrintable(QString::number(diskUse(path))));
    }
    // Ended: what it holds, no more.
    QVERIFY2(diskUse(path) <= QFileInfo(path).size() + 8192, qPrintable(QString::number(diskUse(path))));
}

void TestJournalFile::orphanGivesBackItsReserve() {
    // A writer that dies at once, reserve and all.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves by _exit, which runs no destructors: the writer does not give back its
    // reserve, and the temporary folder shared with the parent is not deleted.
    if (child == 0) {
        JournalWriter j;
        if (!j.create(m_dir->path(), {}, nullptr)) ::_exit(1);
        const QByteArray block(300000, 'o');
        j.append(block.constData(), block.size(), 5);
        ::_exit(0);
    }
    int status = 0;
    // Waiting also reaps the child, so that its process is gone when the search looks at the lock
    // it left.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList names = QDir(m_dir->path()).entryList({QStringLiteral("*.journal")}, QDir::Files);
    QCOMPARE(names.size(), 1);
    const QString path = m_dir->filePath(names.first());
    // The starting condition: without a reserve on disk the last check would prove nothing.
    QVERIFY2(diskUse(path) > QFileInfo(path).size() + 8192, "the writer reserved nothing ahead");
    std::optional<JournalOrphan> orphan = takeJournalOrphan(m_dir->path());
    QVERIFY(orphan);
    QCOMPARE(orphan->content.byteCount, 300000);
    // The space is given back as soon as the search has taken the file, while the orphan is still
    // held; 8192 bytes allow for rounding up to whole blocks.
    QVERIFY2(diskUse(path) <= QFileInfo(path).size() + 8192, qPrintable(QString::number(diskUse(path))));
}

void TestJournalFile::filesAreTheUsersAlone_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("folder made for the journal") << false;
    QTest::newRow("folder there before") << true;
}

void TestJournalFile::filesAreTheUsersAlone() {
    QFETCH(bool, folderExists);
    const QString folder = m_dir->filePath(QStringLiteral("data/journal"));
    if (folderExists) {
        QVERIFY(QDir().mkpath(folder));
        // Set by chmod, as the mode mkpath gives depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("data"))).constData(), 0755) == 0);
    }
    const auto mode = [](const QString& path) {
        struct stat info {};
        // 07777 is a mode that no check here expects, so a path that is missing fails them.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    JournalWriter j;
    QVERIFY(j.create(folder, {}, nullptr));
    QCOMPARE(mode(j.path()), 0600u);
    QCOMPARE(mode(JournalWriter::lockName(j.path())), 0600u);
    // A folder the user had keeps the mode they gave it.
    QCOMPARE(mode(folder), folderExists ? 0755u : 0700u);
    // The folder above the journal's, when made on the way, is closed to others as well.
    QCOMPARE(mode(m_dir->filePath(QStringLiteral("data"))), folderExists ? 0755u : 0700u);
    // Takes the first journal and its lock away, so that the search below finds the orphan alone.
    j.remove();
    // A lock taken on an orphan is the user's alone as well.
    const QString orphanPath =
        QDir(folder).filePath(JournalWriter::Prefix + QStringLiteral("o") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(orphanPath, journal::header() + dataRecord("x", 1)));
    // The orphan stays in scope until its lock file's mode has been read, since the lock belongs
    // to it.
    std::optional<JournalOrphan> orphan = takeJournalOrphan(folder);
    QVERIFY(orphan);
    QCOMPARE(mode(JournalWriter::lockName(orphanPath)), 0600u);
}

void TestJournalFile::restartWithNothingPendingStartsOver() {
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    j.notePort(QStringLiteral("/dev/ttyUSB0"), 1);
    writeReads(j, 30);
    const QString saved = m_dir->filePath(QStringLiteral("saved.bin"));
    QVERIFY(writeFileBytes(saved, "abc"));
    // The first position to keep is the end of the stream, so none of the 465 bytes is pending,
    // and the saved file becomes the new base.
    j.restart(journal::Base::ofFile(saved), j.position());
    const QByteArray after("after");
    j.append(after.constData(), after.size(), 77);

    const journal::Content c = journal::read(j.path());
    QCOMPARE(keptBytes(j.path(), c), after);
    QCOMPARE(c.base.fileName, saved);
    // The port was noted before the restart, and the writer has put it into the new start of the
    // file by itself. Its 12-character name is part of the size checked below.
    QCOMPARE(c.port, QStringLiteral("/dev/ttyUSB0"));
    // The file was cut back, not marked: nothing of the 465 bytes before remains.
    QCOMPARE(QFileInfo(j.path()).size(),
             journal::HeaderSize + (journal::RecordOverhead + 32 + saved.toUtf8().size()) +
                 (journal::RecordOverhead + 12) + (journal::RecordOverhead + after.size()));
}

void TestJournalFile::restartAfterTheEventsBefore_data() {
    QTest::addColumn<int>("keepFrom");
    QTest::addColumn<QList<qint64>>("keptEventTimes");
    // "abc", event at 3 (time 1), "def", event at 6 (time 2).
    QTest::newRow("no byte pending") << 6 << QList<qint64>{};
    // The flag changes nothing while bytes are pending: restartKeepsEventsOfKeptBytes gets the
    // same events at 4 without it.
    QTest::newRow("bytes pending") << 4 << QList<qint64>{2};
    QTest::newRow("from the event between") << 3 << QList<qint64>{1, 2};
}

// A caller whose events are all older than the restart: with nothing pending the events behind
// the last byte go with the safe part and the file starts over; pending bytes keep theirs.
void TestJournalFile::restartAfterTheEventsBefore() {
    QFETCH(int, keepFrom);
    QFETCH(QList<qint64>, keptEventTimes);
    const QByteArray lineErrors = capture::lineErrorsPayload({0, 1, 0, 0, 0});
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    j.append("abc", 3, 10);
    QVERIFY(j.appendEvent(capture::Kind::LineErrors, 0, 1, lineErrors));
    j.append("def", 3, 11, false);
    QVERIFY(j.appendEvent(capture::Kind::LineErrors, 0, 2, lineErrors));
    // The third argument says that all events so far are older than the restart. Without it, in
    // restartKeepsEventsOfKeptBytes, the event at 6 survives a restart at 6; with it, that event
    // goes.
    j.restart({}, keepFrom, true);
    j.append("xy", 2, 20);

    const journal::Content c = journal::read(j.path());
    QVERIFY(!c.damaged);
    QCOMPARE(::keptBytes(j.path(), c), QByteArray("abcdef").mid(keepFrom) + "xy");
    QList<qint64> times;
    for (const journal::Event& e : c.events)
        times << e.time;
    QCOMPARE(times, keptEventTimes);
    if (keepFrom == 6)
        QCOMPARE(QFileInfo(j.path()).size(),
                 journal::HeaderSize + (journal::RecordOverhead + 32) + (journal::RecordOverhead + 2));
}

void TestJournalFile::timesSpanBytesAndEvents_data() {
    QTest::addColumn<QList<qint64>>("eventTimes"); // each a PortClosed event
    QTest::addColumn<QList<qint64>>("byteTimes");  // each a burst of one byte
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::newRow("bytes only") << QList<qint64>{} << QList<qint64>{20, 30} << qint64(20) << qint64(30);
    QTest::newRow("events only") << QList<qint64>{5, 9} << QList<qint64>{} << qint64(5) << qint64(9);
    QTest::newRow("an event before the bytes")
        << QList<qint64>{5} << QList<qint64>{20, 30} << qint64(5) << qint64(30);
    QTest::newRow("an event after them")
        << QList<qint64>{40} << QList<qint64>{20, 30} << qint64(20) << qint64(40);
    // An empty journal has no times, and both ends read 0.
    QTest::newRow("nothing") << QList<qint64>{} << QList<qint64>{} << qint64(0) << qint64(0);
}

// What the start-up question says the journal spans.
void TestJournalFile::timesSpanBytesAndEvents() {
    QFETCH(QList<qint64>, eventTimes);
    QFETCH(QList<qint64>, byteTimes);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QByteArray file =
        journal::header() + journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    qint64 position = 0;
    // Events before the second byte's time go in front of it, the others after the bytes.
    for (qint64 t : eventTimes)
        if (byteTimes.isEmpty() || t < byteTimes.last())
            file += journal::eventRecord(capture::Kind::PortClosed, 0, t, position, {});
    // Without bytes, the loop before has put in all the events and the loop after skips them, so
    // each event is written once. With bytes at 20 and 30, an event at 5 has gone in at position 0
    // and one at 40 goes in at position 2.
    for (qint64 t : byteTimes) {
        file += journal::record(journal::DataRecord, t, "b");
        ++position;
    }
    for (qint64 t : eventTimes)
        if (!byteTimes.isEmpty() && t >= byteTimes.last())
            file += journal::eventRecord(capture::Kind::PortClosed, 0, t, position, {});
    const journal::Content c = journal::parse(file.constData(), file.size());
    QVERIFY(!c.damaged);
    QCOMPARE(c.events.size(), std::size_t(eventTimes.size()));
    QCOMPARE(c.firstTime(), first);
    QCOMPARE(c.lastTime(), last);
}

void TestJournalFile::cutWritesTheLineStateAgain_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("first");        // what comes first after the restart
    QTest::addColumn<QList<qint64>>("opened"); // the kept PortOpened: its baud rate and time
    // Events at times 1, 2, 3... before a restart that cuts the file back; after it a read at
    // 45, or the new record's PortOpened at 50, or a line state change at 48 (a Save: the
    // record goes on), then a read at 60.
    QTest::newRow("open") << QStringList{"open"} << "bytes" << QList<qint64>{9600, 45};
    // The state written again has the settings as changed, not those the port was opened with.
    QTest::newRow("setting changed") << QStringList{"open", "19200"} << "bytes" << QList<qint64>{19200, 45};
    // A closed port has no state to write again.
    QTest::newRow("closed") << QStringList{"open", "close"} << "bytes" << QList<qint64>{};
    QTest::newRow("lost") << QStringList{"open", "lost"} << "bytes" << QList<qint64>{};
    // PortBack tells the device alone, so the writer has to remember the settings across the loss.
    QTest::newRow("lost and back") << QStringList{"open", "lost", "back"} << "bytes"
                                   << QList<qint64>{9600, 45};
    QTest::newRow("closed and opened again")
        << QStringList{"open", "close", "open"} << "bytes" << QList<qint64>{9600, 45};
    QTest::newRow("never opened") << QStringList{} << "bytes" << QList<qint64>{};
    // The PortOpened appended at 50 is the one expected: the writer puts none of its own in front
    // of it.
    QTest::newRow("the new record first")
        << QStringList{"open", "19200"} << "record" << QList<qint64>{19200, 50};
    // The state takes the time of the event it goes before, 48.
    QTest::newRow("another event first") << QStringList{"open"} << "event" << QList<qint64>{9600, 48};
}

// The file starts over without the events that said how the line is set: the open port's
// state goes in again before what comes next, so a rebuilt record starts with its settings
// as a new record does; the PortOpened the new record starts with is not written twice.
void TestJournalFile::cutWritesTheLineStateAgain() {
    using namespace capture;
    QFETCH(QStringList, before);
    QFETCH(QString, first);
    QFETCH(QList<qint64>, opened);
    const QString device = QStringLiteral("/dev/ttyS3");
    LineSettings slow;
    LineSettings fast = slow;
    fast.baud = 19200;
    // What the port is set to as the steps go by; the PortOpened after the restart uses it too.
    LineSettings now = slow;
    // On the heap so that it can end before the function does: the orphan search at the end needs
    // a journal without a living writer.
    auto writer = std::make_unique<JournalWriter>();
    JournalWriter& j = *writer;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    qint64 time = 0;
    for (const QString& step : before) {
        ++time;
        if (step == QLatin1String("open")) {
            QVERIFY(j.appendEvent(Kind::PortOpened, 0, time, openedPayload(device, now)));
        } else if (step == QLatin1String("19200")) {
            QVERIFY(j.appendEvent(Kind::SettingChanged, 0, time, settingChangePayload(now, fast)));
            now = fast;
        } else if (step == QLatin1String("close")) {
            QVERIFY(j.appendEvent(Kind::PortClosed, 0, time, {}));
        } else if (step == QLatin1String("lost")) {
            QVERIFY(j.appendEvent(Kind::PortLost, quint8(LostReason::HangUp), time,
                                  textPayload(QStringLiteral("gone"))));
        } else {
            QVERIFY(j.appendEvent(Kind::PortBack, 0, time, textPayload(device)));
        }
        // Two bytes follow each event, so every event is at a position below the cut and none is
        // pending.
        j.append("ab", 2, time);
    }
    const qint64 cut = j.position();
    // Nothing is pending, so the file starts over, and an open port's state is owed to whatever is
    // appended next.
    j.restart({}, cut);
    const bool open = !opened.isEmpty();
    if (first == QLatin1String("event")) {
        QVERIFY(j.appendEvent(Kind::LineState, 0, 48, lineChangePayload(0, line::Cts)));
        j.append("x", 1, 55);
    } else {
        // The reader thread may write bytes before the new record tells its first event.
        if (first == QLatin1String("bytes")) j.append("x", 1, 45);
        // In the rows with bytes first, the writer has already put the state in front of the read
        // at 45. This call then has to return true without adding a second PortOpened.
        if (open) QVERIFY(j.appendEvent(Kind::PortOpened, 0, 50, openedPayload(device, now)));
        if (first != QLatin1String("bytes")) j.append("x", 1, 55);
    }
    j.append("y", 1, 60, false);

    const journal::Content c = journal::read(j.path());
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(j.path(), c), QByteArray("xy"));
    QList<qint64> kept;
    for (const journal::Event& e : c.events) {
        // The LineState was appended by the test itself and is not part of the state written
        // again.
        if (e.kind == Kind::LineState) continue;
        QCOMPARE(e.kind, Kind::PortOpened);
        // The stream goes on counting after the restart, so the state is at the old end, which is
        // 2 bytes for each step.
        QCOMPARE(e.position, cut);
        const auto payload = journal::eventPayload(*journal::FileSource::open(j.path()), e);
        QVERIFY(payload);
        const std::optional<OpenedEvent> o = openedOf(*payload);
        QVERIFY(o);
        QCOMPARE(o->device, device);
        // Baud rate and time go in as a pair, so a PortOpened written twice would make the list
        // four long.
        kept << o->settings.baud << e.time;
    }
    QCOMPARE(kept, opened);
    // The state comes first of all.
    if (open) QCOMPARE(c.events.front().kind, Kind::PortOpened);
    // Nothing but that state left when the run dies: a start-up finds nothing to offer.
    j.restart({}, j.position());
    // The state goes in with what follows it, not at the restart, so right after one there is no
    // event in the file.
    QCOMPARE(journal::read(j.path()).events.size(), std::size_t(0));
    const QString path = j.path();
    // Ends the writer and lets go of its lock. The file is then an orphan like any other, and the
    // search deletes it because it holds nothing to recover.
    writer.reset();
    QVERIFY(!takeJournalOrphan(m_dir->path()));
    QVERIFY(!QFileInfo::exists(path));
}

void TestJournalFile::restartKeepsBytesNotYetSafe_data() {
    QTest::addColumn<int>("keepFrom");
    // Reads of 1..8 bytes: positions 0, 1, 3, 6, 10, 15, 21, 28, end 36.
    QTest::newRow("at a read's start") << 10;
    // Position 12 is the third byte of the read that covers 10 to 14.
    QTest::newRow("inside a read") << 12;
    QTest::newRow("first byte") << 0;
    QTest::newRow("last byte") << 35;
}

void TestJournalFile::restartKeepsBytesNotYetSafe() {
    QFETCH(int, keepFrom);
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    const Written w = writeReads(j, 8);
    j.restart({}, keepFrom);
    const QByteArray later("later");
    j.append(later.constData(), later.size(), 99);
    const journal::Content c = journal::read(j.path());
    QCOMPARE(keptBytes(j.path(), c), w.bytes.mid(keepFrom) + later);
    qint64 sum = 0;
    for (const journal::Run& r : c.runs)
        sum += r.length;
    QCOMPARE(sum, c.byteCount);
    // For keepFrom 12 this is 36 - 12 + 5 = 29 bytes.
    QCOMPARE(c.byteCount, w.bytes.size() - keepFrom + later.size());
    // The first kept burst keeps its own times, however much of it is kept.
    qint64 at = 0;
    for (const journal::Run& r : w.runs) {
        // Finds the first burst that ends past keepFrom. The bursts hold 6, 15 and 15 bytes; for
        // 12 it is the second, of which 6 + 15 - 12 = 9 bytes are left. One that ends exactly at
        // keepFrom has nothing left and is passed over.
        if (at + r.length > keepFrom) {
            QCOMPARE(c.runs.front().first, r.first);
            QCOMPARE(c.runs.front().last, r.last);
            QCOMPARE(c.runs.front().length, at + r.length - keepFrom);
            break;
        }
        at += r.length;
    }
    QCOMPARE(c.runs.back().last, 99);
}

void TestJournalFile::adoptedJournalGoesOn() {
    QString path;
    Written w;
    {
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        j.notePort(QStringLiteral("/dev/ttyS1"), 3);
        // Synced after each read, so the cut below tears the fourth read's record alone and leaves
        // 1 + 2 + 3 bytes.
        w = writeReads(j, 4, 1000, true);
        path = j.path();
    }
    QFile file(path);
    QVERIFY(file.resize(file.size() - 2)); // the last read cut by a crash
    std::optional<JournalOrphan> orphan = takeJournalOrphan(m_dir->path());
    QVERIFY(orphan);
    QCOMPARE(orphan->path, path);
    QCOMPARE(keptBytes(path, orphan->content), w.bytes.left(6));
    {
        JournalWriter j;
        // The lock is moved from the orphan to the writer, so it is not let go in between.
        QVERIFY(j.adopt(orphan->path, std::move(orphan->lock), orphan->content, nullptr));
        const QByteArray more("more");
        j.append(more.constData(), more.size(), 5);
    }
    const journal::Content c = journal::read(path);
    // The torn record must be gone: bytes appended behind it would lie past damage, where recovery
    // does not reach.
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(path, c), w.bytes.left(6) + "more");
    QCOMPARE(c.port, QStringLiteral("/dev/ttyS1"));
}

// An event at the end of an adopted journal is still pending for the restart that follows.
void TestJournalFile::adoptedJournalKeepsItsEvents() {
    QString path;
    {
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        j.append("ab", 2, 10);
        QVERIFY(j.appendEvent(capture::Kind::PortLost, quint8(capture::LostReason::HangUp), 20,
                              capture::textPayload(QStringLiteral("hang-up"))));
        path = j.path();
    }
    std::optional<JournalOrphan> orphan = takeJournalOrphan(m_dir->path());
    QVERIFY(orphan);
    QCOMPARE(orphan->content.events.size(), std::size_t(1));
    {
        JournalWriter j;
        QVERIFY(j.adopt(orphan->path, std::move(orphan->lock), orphan->content, nullptr));
        // No byte is pending, but the event at 2 is at the restart's position and stays, just as
        // if this writer had written it itself.
        j.restart({}, j.position());
        QVERIFY(j.appendEvent(capture::Kind::PortBack, 0, 30,
                              capture::textPayload(QStringLiteral("/dev/ttyS0"))));
        j.append("c", 1, 40);
    }
    const journal::Content c = journal::read(path);
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(path, c), QByteArray("c"));
    QCOMPARE(c.events.size(), std::size_t(2));
    QCOMPARE(c.events[0].kind, capture::Kind::PortLost);
    // The adopting writer takes over the stream position, so "ab" still counts although its bytes
    // are gone from the file.
    QCOMPARE(c.events[0].position, 2);
    QCOMPARE(c.events[1].kind, capture::Kind::PortBack);
    QCOMPARE(c.events[1].position, 2);
}

void TestJournalFile::removeLeavesNothing() {
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    writeReads(j, 3);
    j.remove();
    // Hidden files are listed as well, so a lock file left behind would show whatever its name.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Appending after the end writes nothing anywhere.
    j.append("x", 1, 1);
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestJournalFile::diskFullStopsOnceAndKeepsWholeRecords() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // Fails rather than skips, so a machine without the tool does not pass the test unseen.
    if (unshare.isEmpty()) QFAIL("unshare is missing");
    const QString mount = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    QProcess child;
    // -U and -r make the user root in a new user namespace and -m gives a mount namespace of its
    // own, so the tmpfs needs no privileges outside and vanishes with the process. The "sh" after
    // the script is its $0; the mount point follows as $1 and this binary as $2. Through exec the
    // helper's exit code becomes the child's.
    child.start(unshare,
                {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=128k none \"$1\" && exec \"$2\" --disk-full \"$1\""),
                 QStringLiteral("sh"), mount, QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    QVERIFY2(child.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError())));
    const QStringList f = out.split(QLatin1Char(' '));
    // Checked before the words are taken by index; a helper that could not create its journal
    // prints another line.
    QVERIFY2(f.size() >= 8 && f[0] == QLatin1String("failures"), qPrintable(out));
    QCOMPARE(f[1], QStringLiteral("1"));
    const qint64 kept = f[3].toLongLong();
    // The upper limit is the tmpfs itself, 128 * 1024 bytes.
    QVERIFY2(kept > 60000 && kept < 131072, qPrintable(out)); // what fit, in whole reads
    QCOMPARE(f[5], QStringLiteral("1"));
    // 400 reads of 1000 bytes, though at most 131 of them can be on the disk.
    QCOMPARE(f[7].toLongLong(), 400000); // positions go on: the caller's accounts stay right
    // The reason handed to onFailure has to hold the system's own text for a full disk.
    QVERIFY2(out.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(out));
}

// Written out in place of a QtTest main macro because this binary is its own helper: the helper's
// arguments have to be caught before qExec, which would reject --disk-full as an unknown option.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--disk-full") == 0) {
        QCoreApplication app(argc, argv);
        return runDiskFullHelper(QString::fromLocal8Bit(argv[2]));
    }
    // The disk-full test asks the application object for the path of this binary.
    QCoreApplication app(argc, argv);
    TestJournalFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journalfile.moc"
