// The capture journal's file: what a writer leaves is what a reader recovers, up to the first
// damage; restarts keep exactly the bytes not yet safe; a full disk stops it once, cleanly.
// The full-disk case runs this binary again inside a user and mount namespace with a tiny tmpfs.

#include "core/crc32c.h"
#include "core/filename.h"
#include "core/littleendian.h"
#include "storage/journalformat.h"
#include "storage/journalorphan.h"
#include "storage/journalwriter.h"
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
        QByteArray read(i, char(i));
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
    if (!journal::streamBytes(path, c, [&](const char* data, qint64 n) { out.append(data, n); }))
        return "(unreadable)";
    return out;
}

// Bytes this process has read through system calls so far.
qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Disk space the file at `path` takes.
qint64 diskUse(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

QByteArray dataRecord(const QByteArray& bytes, qint64 time, bool startsBurst = true) {
    return journal::record(startsBurst ? journal::DataRecord : journal::ContinuedDataRecord, time, bytes);
}

// A version 1 record: u32 tag, i64 time, payload, u32 CRC-32C of the three.
QByteArray perReadRecord(journal::RecordType type, qint64 time, const QByteArray& payload) {
    QByteArray out(12, '\0');
    littleendian::put(out.data(), (quint32(quint8(type)) << 24) | quint32(payload.size()));
    littleendian::put(out.data() + 4, time);
    out += payload;
    QByteArray sum(4, '\0');
    littleendian::put(sum.data(), crc32c(out.constData(), std::size_t(out.size())));
    return out + sum;
}

// Helper mode: fills a journal in `folder` until the disk is full, then prints what it saw.
int runDiskFullHelper(const QString& folder) {
    JournalWriter j;
    int failures = 0;
    QString reason;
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
    for (int i = 0; i < 400; ++i) // 400 kB into 128 kB
        j.append(block.constData(), block.size(), 1000 + i);
    const journal::Content c = journal::read(j.path());
    const QByteArray kept = keptBytes(j.path(), c);
    std::printf("failures %d bytes %lld whole %d position %lld reason %s\n", failures,
                static_cast<long long>(kept.size()),
                int(kept.size() % block.size() == 0 && kept.count('x') == kept.size()),
                static_cast<long long>(j.position()), qPrintable(reason));
    return 0;
}

} // namespace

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
    void olderVersionStillRecovers();
    void burstsShareRecords_data();
    void burstsShareRecords();
    void reserveFollowsTheFile();
    void orphanGivesBackItsReserve();
    void filesAreTheUsersAlone_data();
    void filesAreTheUsersAlone();
    void restartWithNothingPendingStartsOver();
    void restartKeepsBytesNotYetSafe_data();
    void restartKeepsBytesNotYetSafe();
    void adoptedJournalGoesOn();
    void removeLeavesNothing();
    void diskFullStopsOnceAndKeepsWholeRecords();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestJournalFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestJournalFile::recoversWhatWasWritten() {
    const QString data = m_dir->filePath(QStringLiteral("base.bin"));
    QVERIFY(writeFileBytes(data, "0123456789"));
    const journal::Base base = journal::Base::ofFile(data);
    QCOMPARE(base.size, 10);
    JournalWriter j;
    QString error;
    QVERIFY2(j.create(m_dir->filePath(QStringLiteral("journal")), base, &error), qPrintable(error));
    j.notePort(QStringLiteral("/dev/ttyS7"), 5);
    const Written w = writeReads(j, 40);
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
    QVERIFY(c.validLength - journal::HeaderSize <=
            40 * journal::RecordOverhead + w.bytes.size() +
                (journal::RecordOverhead + 32 + base.fileName.toUtf8().size()) +
                (journal::RecordOverhead + QByteArray("/dev/ttyS7").size()));
}

void TestJournalFile::baseNamedNotInUtf8() {
    const QByteArray raw = QFile::encodeName(m_dir->path()) + "/x\xFF\xFE.bin";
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
    QCOMPARE(files::encodeName(c.base.fileName), raw);
    QVERIFY(c.base == journal::Base::ofFile(c.base.fileName));
}

void TestJournalFile::cutTail_data() {
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("readsLeft");
    // The last read has 5 bytes: its record is two heads of 28 bytes and the payload.
    QTest::newRow("payload cut") << 1 << 4;
    QTest::newRow("payload gone") << 5 << 4;
    QTest::newRow("second head cut") << 6 << 4;
    QTest::newRow("first head cut") << 40 << 4;
    QTest::newRow("whole record gone") << 61 << 4;
    QTest::newRow("into the record before") << 62 << 3;
}

void TestJournalFile::cutTail() {
    QFETCH(int, cut);
    QFETCH(int, readsLeft);
    QString path;
    Written w;
    {
        JournalWriter j;
        QVERIFY(j.create(m_dir->path(), {}, nullptr));
        w = writeReads(j, 5, 1000, true);
        path = j.path();
    }
    QFile file(path);
    QVERIFY(file.resize(file.size() - cut));
    const journal::Content c = journal::read(path);
    QVERIFY(c.ours);
    QCOMPARE(c.damaged, cut != 61);
    QVERIFY(!c.recordsPastDamage);
    QCOMPARE(keptBytes(path, c), w.bytes.left(readsLeft * (readsLeft + 1) / 2));
    JournalWriter other;
    QVERIFY(other.create(m_dir->filePath(QStringLiteral("other")), {}, nullptr));
    QVERIFY(c.runs == writeReads(other, readsLeft, 1000).runs);
}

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
    bytes[fourth + 2] = char(bytes[fourth + 2] ^ 0x40);
    const journal::Content c = journal::parse(bytes.constData(), bytes.size());
    QVERIFY(c.ours);
    QVERIFY(c.damaged);
    QCOMPARE(keptBytes(path, c), w.bytes.left(1 + 2 + 3));
    // The fourth read begins a burst, so a record of its own.
    QCOMPARE(c.validLength, fourth - journal::RecordOverhead);
}

void TestJournalFile::notOurs_data() {
    QTest::addColumn<QByteArray>("content");
    QByteArray header = journal::header();
    QByteArray otherVersion = header;
    otherVersion[8] = 3;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("receive log of the line\n");
    QTest::newRow("magic only") << QByteArray("RXJOURNL");
    QTest::newRow("other version") << otherVersion;
    QTest::newRow("header checksum wrong") << header.left(15) + char(header[15] ^ 1);
}

void TestJournalFile::notOurs() {
    QFETCH(QByteArray, content);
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
    QTest::newRow("holes only") << QByteArray();
    QTest::newRow("text") << QByteArray("a capture log, not a journal\n");
    QTest::newRow("magic, header checksum wrong")
        << journal::header().left(15) + char(journal::header()[15] ^ 1);
}

void TestJournalFile::largeForeignFileLeftUnread() {
    QFETCH(QByteArray, start);
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("large") + JournalWriter::Suffix);
    const qint64 size = qint64(3) << 30; // sparse: holes cost no disk
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(start), start.size());
        QVERIFY(file.resize(size));
    }
    const qint64 before = bytesReadSoFar();
    QVERIFY(before >= 0);
    QVERIFY(!takeJournalOrphan(m_dir->path()));
    // Its header told: nothing past it was read.
    QVERIFY2(bytesReadSoFar() - before < 1024, qPrintable(QString::number(bytesReadSoFar() - before)));
    QCOMPARE(QFileInfo(path).size(), size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(start.size()), start);
}

void TestJournalFile::damagedJournalIsOffered_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("recovered");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("pastDamage"); // whole records lie past the damage
    const QByteArray base = journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    const QByteArray first = dataRecord("first", 10);
    const QByteArray later = dataRecord("later", 20) + dataRecord("bytes", 30, false);
    QByteArray badFirst = first;
    badFirst[badFirst.size() - 1] = char(badFirst[badFirst.size() - 1] ^ 1);
    QByteArray badBase = base;
    badBase[10] = char(badBase[10] ^ 1);
    badBase[10 + journal::HeadSize] = char(badBase[10 + journal::HeadSize] ^ 1);
    const QByteArray h = journal::header();
    QTest::newRow("first data record's checksum wrong")
        << h + base + badFirst + later << QByteArray() << true << true;
    QTest::newRow("base record's heads both wrong")
        << h + badBase + first + later << QByteArray() << true << true;
    QTest::newRow("data before any base")
        << h + first + later << QByteArray("firstlaterbytes") << false << false;
    QTest::newRow("damage after data")
        << h + base + first + badFirst + later << QByteArray("first") << true << true;
    QTest::newRow("a hole after the header")
        << h + QByteArray(4096, '\0') + base + first << QByteArray() << true << true;
    // What a crash leaves: the record being written cut short, nothing past it.
    QTest::newRow("last record cut") << h + base + first + later.chopped(3) << QByteArray("firstlater")
                                     << true << false;
    QTest::newRow("bytes behind a record, its heads not yet grown")
        << h + base + first + "more" << QByteArray("first") << true << false;
}

void TestJournalFile::emptyCutJournalIsRemoved() {
    // A writer that died while writing its first record: nothing to recover, nothing to ask.
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("cut") + JournalWriter::Suffix);
    const QByteArray base = journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    QVERIFY(writeFileBytes(path, journal::header() + base.left(40)));
    QVERIFY(!takeJournalOrphan(m_dir->path()));
    QVERIFY(!QFileInfo::exists(path));
}

// Ours, with data: whatever can be read is offered, and the file stays for the user's answer.
void TestJournalFile::damagedJournalIsOffered() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, recovered);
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
    QCOMPARE(orphan->content.unreadBytes(), content.size() - orphan->content.validLength);
    orphan.reset();
    QCOMPARE(fileBytes(path), content);
}

void TestJournalFile::olderVersionStillRecovers() {
    QByteArray v1 = journal::header();
    v1[8] = char(journal::PerReadVersion);
    littleendian::put(v1.data() + 12, crc32c(v1.constData(), 12));
    v1 += perReadRecord(journal::BaseRecord, 0, journal::basePayload(0, 0, {}));
    v1 += perReadRecord(journal::PortRecord, 1, "/dev/ttyS3");
    v1 += perReadRecord(journal::DataRecord, 100, "ab");
    v1 += perReadRecord(journal::ContinuedDataRecord, 110, "cd");
    v1 += perReadRecord(journal::DataRecord, 200, "e");
    const QString path =
        m_dir->filePath(JournalWriter::Prefix + QStringLiteral("old") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(path, v1));
    const journal::Content c = journal::read(path);
    QVERIFY(c.ours);
    QVERIFY(!c.damaged);
    QCOMPARE(c.version, journal::PerReadVersion);
    QCOMPARE(c.port, QStringLiteral("/dev/ttyS3"));
    QCOMPARE(keptBytes(path, c), QByteArray("abcde"));
    const std::vector<journal::Run> runs{{4, 100, 110, true}, {1, 200, 200, true}};
    QVERIFY(c.runs == runs);
}

void TestJournalFile::burstsShareRecords_data() {
    QTest::addColumn<int>("readSize");
    QTest::addColumn<double>("mostPerByte");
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
        j.append(read.constData(), read.size(), 1000 + i, i % 2000 == 0);
        all += read;
    }
    const journal::Content c = journal::read(j.path());
    QCOMPARE(keptBytes(j.path(), c), all);
    QCOMPARE(c.runs.size(), std::size_t((all.size() / readSize + 1999) / 2000));
    const qint64 start = journal::HeaderSize + journal::RecordOverhead + 32;
    const double perByte = double(QFileInfo(j.path()).size() - start) / double(all.size());
    QVERIFY2(perByte <= mostPerByte, qPrintable(QString::number(perByte)));
}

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
    if (child == 0) {
        JournalWriter j;
        if (!j.create(m_dir->path(), {}, nullptr)) ::_exit(1);
        const QByteArray block(300000, 'o');
        j.append(block.constData(), block.size(), 5);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList names = QDir(m_dir->path()).entryList({QStringLiteral("*.journal")}, QDir::Files);
    QCOMPARE(names.size(), 1);
    const QString path = m_dir->filePath(names.first());
    QVERIFY2(diskUse(path) > QFileInfo(path).size() + 8192, "the writer reserved nothing ahead");
    std::optional<JournalOrphan> orphan = takeJournalOrphan(m_dir->path());
    QVERIFY(orphan);
    QCOMPARE(orphan->content.byteCount, 300000);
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
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("data"))).constData(), 0755) == 0);
    }
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    JournalWriter j;
    QVERIFY(j.create(folder, {}, nullptr));
    QCOMPARE(mode(j.path()), 0600u);
    QCOMPARE(mode(JournalWriter::lockName(j.path())), 0600u);
    // A folder the user had keeps the mode they gave it.
    QCOMPARE(mode(folder), folderExists ? 0755u : 0700u);
    QCOMPARE(mode(m_dir->filePath(QStringLiteral("data"))), folderExists ? 0755u : 0700u);
    j.remove();
    // A lock taken on an orphan is the user's alone as well.
    const QString orphanPath =
        QDir(folder).filePath(JournalWriter::Prefix + QStringLiteral("o") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(orphanPath, journal::header() + dataRecord("x", 1)));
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
    j.restart(journal::Base::ofFile(saved), j.position());
    const QByteArray after("after");
    j.append(after.constData(), after.size(), 77);

    const journal::Content c = journal::read(j.path());
    QCOMPARE(keptBytes(j.path(), c), after);
    QCOMPARE(c.base.fileName, saved);
    QCOMPARE(c.port, QStringLiteral("/dev/ttyUSB0"));
    // The file was cut back, not marked: nothing of the 465 bytes before remains.
    QCOMPARE(QFileInfo(j.path()).size(),
             journal::HeaderSize + (journal::RecordOverhead + 32 + saved.toUtf8().size()) +
                 (journal::RecordOverhead + 12) + (journal::RecordOverhead + after.size()));
}

void TestJournalFile::restartKeepsBytesNotYetSafe_data() {
    QTest::addColumn<int>("keepFrom");
    // Reads of 1..8 bytes: positions 0, 1, 3, 6, 10, 15, 21, 28, end 36.
    QTest::newRow("at a read's start") << 10;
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
    QCOMPARE(c.byteCount, w.bytes.size() - keepFrom + later.size());
    // The first kept burst keeps its own times, however much of it is kept.
    qint64 at = 0;
    for (const journal::Run& r : w.runs) {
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
        QVERIFY(j.adopt(orphan->path, std::move(orphan->lock), orphan->content, nullptr));
        const QByteArray more("more");
        j.append(more.constData(), more.size(), 5);
    }
    const journal::Content c = journal::read(path);
    QVERIFY(!c.damaged);
    QCOMPARE(keptBytes(path, c), w.bytes.left(6) + "more");
    QCOMPARE(c.port, QStringLiteral("/dev/ttyS1"));
}

void TestJournalFile::removeLeavesNothing() {
    JournalWriter j;
    QVERIFY(j.create(m_dir->path(), {}, nullptr));
    writeReads(j, 3);
    j.remove();
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Appending after the end writes nothing anywhere.
    j.append("x", 1, 1);
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestJournalFile::diskFullStopsOnceAndKeepsWholeRecords() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) QFAIL("unshare is missing");
    const QString mount = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    QProcess child;
    child.start(unshare, {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=128k none \"$1\" && exec \"$2\" --disk-full \"$1\""),
                          QStringLiteral("sh"), mount, QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    QVERIFY2(child.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError())));
    const QStringList f = out.split(QLatin1Char(' '));
    QVERIFY2(f.size() >= 8 && f[0] == QLatin1String("failures"), qPrintable(out));
    QCOMPARE(f[1], QStringLiteral("1"));
    const qint64 kept = f[3].toLongLong();
    QVERIFY2(kept > 60000 && kept < 131072, qPrintable(out)); // what fit, in whole reads
    QCOMPARE(f[5], QStringLiteral("1"));
    QCOMPARE(f[7].toLongLong(), 400000); // positions go on: the caller's accounts stay right
    QVERIFY2(out.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(out));
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--disk-full") == 0) {
        QCoreApplication app(argc, argv);
        return runDiskFullHelper(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestJournalFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journalfile.moc"
