// Arrival times kept beside a saved data file (in its capture file; older saves left a times
// file): the times file layout refuses anything that is not whole and consistent, and the
// document takes the times back only for exactly the bytes they were saved with. Saved,
// reopened and edited, a capture behaves as it did live, and its bytes keep their origins in
// the received stream; files of older versions open without origins.

#include "capture/capturefile.h"
#include "core/crc32c.h"
#include "core/privatefolder.h"
#include "hexview/hexdocument.h"
#include "hexview/hextimesfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 No = HexArrivalTimes::NoTime;
constexpr qint64 NoOrigin = HexArrivalTimes::NoOrigin;

std::vector<qint64> timesOf(const HexDocument& doc) {
    std::vector<qint64> out;
    for (qint64 i = 0; i < doc.dataLength(); ++i) {
        const auto burst = doc.arrivalTimes().lookup(i);
        out.push_back(burst ? burst->time : No);
    }
    return out;
}

std::vector<qint64> originsOf(const HexDocument& doc) {
    std::vector<qint64> out;
    for (qint64 i = 0; i < doc.dataLength(); ++i)
        out.push_back(doc.originOf(i).value_or(NoOrigin));
    return out;
}

void receive(HexDocument& doc, const QByteArray& bytes, qint64 time, qint64 origin = NoOrigin) {
    doc.appendReceived(bytes.constData(), bytes.size(),
                       HexArrivalTimes::Slice{{{0, time, 0, origin}}, bytes.size()});
}

// Typed bytes between received ones, so the record has untimed runs too.
void receiveCapture(HexDocument& doc) {
    receive(doc, "first burst;", 1'700'000'000'000'100, 0);
    doc.setCaret(doc.dataLength());
    doc.typeHexDigit(0xA);
    doc.typeHexDigit(0xB);
    receive(doc, "second;", 1'700'000'000'250'000, 12);
    receive(doc, "third burst, longer;", 1'700'000'003'000'000, 19);
}

// Where a save keeps the times: the capture file beside the data.
QString besideName(const QString& dataFile) {
    return capturefile::nameFor(dataFile);
}

const HexArrivalTimes::Slice ValidTimes{{{0, 10, 5, 100}, {4, No}, {6, 30, 0, 104}}, 9};

QByteArray validFile() {
    return hextimesfile::encode(ValidTimes, 0x12345678);
}

// A times file of an older version: records of (offset, time), with a span from version 2 on.
QByteArray olderFile(quint32 version, qint64 dataSize, quint32 dataChecksum,
                     const std::vector<HexArrivalTimes::Record>& records) {
    QByteArray bytes("RXTIMES1", 8);
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto i64 = [&](qint64 v) {
        for (int i = 0; i < 8; ++i)
            bytes.append(char((quint64(v) >> (8 * i)) & 0xFF));
    };
    u32(version), u32(0), i64(dataSize), u32(dataChecksum), u32(0), i64(qint64(records.size()));
    for (const HexArrivalTimes::Record& r : records) {
        i64(r.offset), i64(r.time);
        if (version >= 2) i64(r.span);
    }
    u32(crc32c(bytes.constData(), size_t(bytes.size())));
    return bytes;
}

} // namespace

class TestTimesFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void checksumAgreesOnEveryPath();
    void encodesAndParses();
    void readsOlderVersions_data();
    void readsOlderVersions();
    void refuses_data();
    void refuses();
    void saveAndReopenKeepTimes();
    void reopenedCaptureEditsAsLive();
    void dataChangedElsewhereOpensWithoutTimes_data();
    void dataChangedElsewhereOpensWithoutTimes();
    void documentWithoutTimesWritesNone();
    void foreignFileOfThatNameStays();
    void saveAsWritesUnderNewName();
    void backupKeepsOldTimes();
    void timesFileFollowsDataMode();
    void refusedCapturePathLeavesBothFiles_data();
    void refusedCapturePathLeavesBothFiles();
    void captureBesideTheNameSavedUnder_data();
    void captureBesideTheNameSavedUnder();
    void captureThatCannotFollowLeavesTheSaveDone();

private:
    QString path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestTimesFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_cache->isValid());
    files::setCacheRoot(m_cache->path());
}

void TestTimesFile::checksumAgreesOnEveryPath() {
    QCOMPARE(crc32c("123456789", 9), 0xE3069283u); // the check value of CRC-32C
    QCOMPARE(crc32cPortable("123456789", 9), 0xE3069283u);
    QByteArray bytes(40000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 + i / 7);
    // Every start (alignment) and length around the 8-byte steps and the 12 KiB steps of
    // three lanes side by side, and chained in two pieces.
    for (int start = 0; start < 9; ++start)
        for (int length :
             {0, 1, 7, 8, 9, 15, 16, 17, 63, 500, 991 - start, 12287, 12288, 12297, 39991 - start}) {
            const char* p = bytes.constData() + start;
            const uint32_t whole = crc32c(p, size_t(length));
            QCOMPARE(crc32cPortable(p, size_t(length)), whole);
            const int half = length / 3;
            QCOMPARE(crc32c(p + half, size_t(length - half), crc32c(p, size_t(half))), whole);
        }
}

void TestTimesFile::encodesAndParses() {
    const QByteArray bytes = validFile();
    QCOMPARE(bytes.size(), hextimesfile::HeaderSize + 3 * hextimesfile::RecordSize + 4);
    const auto content = hextimesfile::parse(bytes.constData(), bytes.size());
    QVERIFY(content);
    QCOMPARE(content->dataSize, 9);
    QCOMPARE(content->dataChecksum, 0x12345678u);
    QVERIFY(content->times == ValidTimes);
}

void TestTimesFile::readsOlderVersions_data() {
    QTest::addColumn<quint32>("version");
    QTest::addColumn<qint64>("span"); // what the file keeps of the first run's span of 5
    // The first version knew no spans: its bursts read as of one instant.
    QTest::newRow("version 1") << 1u << qint64(0);
    QTest::newRow("version 2") << 2u << qint64(5);
}

// Older files read, and open beside their data, with their times and without origins: they
// do not tell where in a stream their bytes were.
void TestTimesFile::readsOlderVersions() {
    QFETCH(quint32, version);
    QFETCH(qint64, span);
    const QByteArray data("012345678");
    const quint32 checksum = crc32c(data.constData(), size_t(data.size()));
    const QByteArray bytes = olderFile(version, 9, checksum, {{0, 10, 5}, {4, No}, {6, 30}});
    const auto content = hextimesfile::parse(bytes.constData(), bytes.size());
    QVERIFY(content);
    QVERIFY((content->times == HexArrivalTimes::Slice{{{0, 10, span}, {4, No}, {6, 30}}, 9}));

    const QString file = path("old.bin");
    QVERIFY(writeFileBytes(file, data));
    QVERIFY(writeFileBytes(hextimesfile::nameFor(file), bytes));
    HexDocument doc;
    doc.loadFromFile(file);
    QCOMPARE(doc.wholeData(), data);
    QVERIFY((timesOf(doc) == std::vector<qint64>{10, 10, 10, 10, No, No, 30, 30, 30}));
    QCOMPARE(doc.arrivalTimes().lookup(0)->last, 10 + span);
    QVERIFY(originsOf(doc) == std::vector<qint64>(9, NoOrigin));
}

void TestTimesFile::refuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = validFile();
    // Rewrites a field and makes the trailing checksum fit again, so only the field is wrong.
    const auto edited = [&](int at, QByteArray field) {
        QByteArray b = good.left(good.size() - 4);
        b.replace(at, field.size(), field);
        const uint32_t sum = crc32c(b.constData(), size_t(b.size()));
        for (int i = 0; i < 4; ++i)
            b.append(char((sum >> (8 * i)) & 0xFF));
        return b;
    };
    const auto le = [](qint64 v) {
        QByteArray b;
        for (int i = 0; i < 8; ++i)
            b.append(char((quint64(v) >> (8 * i)) & 0xFF));
        return b;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << good.left(good.size() - 1);
    QTest::newRow("one bit flipped") << [&] {
        QByteArray b = good;
        b[45] = char(b[45] ^ 1);
        return b;
    }();
    QTest::newRow("other magic") << edited(0, "RXTIMES2");
    QTest::newRow("other version") << edited(8, QByteArray("\x04", 1));
    QTest::newRow("more records than bytes") << edited(16, le(2));
    QTest::newRow("negative size") << edited(16, le(-9));
    QTest::newRow("count beyond the file") << edited(32, le(4));
    QTest::newRow("first run not at 0") << edited(40, le(1));
    QTest::newRow("offsets not rising") << edited(40 + 32, le(6));
    QTest::newRow("offset past the data") << edited(40 + 64, le(9));
    QTest::newRow("negative span") << edited(40 + 16, le(-1));
    QTest::newRow("span beyond a record's") << edited(40 + 16, le(qint64(1) << 32));
    QTest::newRow("untimed run with a span") << edited(40 + 32 + 16, le(5));
    QTest::newRow("origin below none") << edited(40 + 24, le(-2));
    QTest::newRow("origin beyond what a record keeps") << edited(40 + 24, le(qint64(1) << 55));
    QTest::newRow("untimed run with an origin") << edited(40 + 32 + 24, le(3));
    QTest::newRow("time beyond what a record keeps") << edited(40 + 8, le(qint64(1) << 56));
    QTest::newRow("no records for data") << [&] {
        return hextimesfile::encode(HexArrivalTimes::Slice{{}, 5}, 0);
    }();
}

void TestTimesFile::refuses() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!hextimesfile::parse(bytes.constData(), bytes.size()));
}

void TestTimesFile::saveAndReopenKeepTimes() {
    HexDocument live;
    receiveCapture(live);
    const QString file = path("capture.bin");
    live.saveToFile(file, true);
    // The data file holds the raw bytes and nothing else.
    QCOMPARE(fileBytes(file), live.wholeData());
    QVERIFY(QFileInfo::exists(besideName(file)));

    HexDocument reopened;
    reopened.loadFromFile(file);
    QCOMPARE(reopened.wholeData(), live.wholeData());
    QVERIFY(timesOf(reopened) == timesOf(live));
    QVERIFY(originsOf(reopened) == originsOf(live));
    QCOMPARE(reopened.originOf(0), 0);
    QCOMPARE(reopened.originOf(12), std::nullopt); // typed
    QCOMPARE(reopened.originOf(13), 12);
    QCOMPARE(reopened.originOf(39), 38);
    QVERIFY(reopened.arrivalTimes().lookup(14)->sincePrevious ==
            live.arrivalTimes().lookup(14)->sincePrevious);
    QVERIFY(!reopened.isChanged());
}

void TestTimesFile::reopenedCaptureEditsAsLive() {
    HexDocument live;
    receiveCapture(live);
    const QString file = path("edit.bin");
    live.saveToFile(file, true);
    HexDocument reopened;
    reopened.loadFromFile(file);
    const auto edit = [](HexDocument& d) {
        const HexPreparedSearch search = d.prepareSearch("burst", false, true);
        d.replaceMatches(search, "CH", 0, true);
        d.setSelectionStart(3);
        d.setSelectionEnd(8);
        d.deleteSelection();
        d.undo();
        d.setBookmark(2, 9, false);
        receive(d, "fourth", 1'700'000'009'000'000, 39);
    };
    edit(live);
    edit(reopened);
    QCOMPARE(reopened.wholeData(), live.wholeData());
    QVERIFY(timesOf(reopened) == timesOf(live));
    QVERIFY(originsOf(reopened) == originsOf(live));
    while (live.canUndo()) {
        live.undo();
        reopened.undo();
        QVERIFY(timesOf(reopened) == timesOf(live));
        QVERIFY(originsOf(reopened) == originsOf(live));
    }
}

void TestTimesFile::dataChangedElsewhereOpensWithoutTimes_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("one byte changed, same size") << 0;
    QTest::newRow("a byte appended") << 1;
    QTest::newRow("times file truncated") << 2;
    QTest::newRow("times file garbage") << 3;
    QTest::newRow("times file a folder") << 4;
}

void TestTimesFile::dataChangedElsewhereOpensWithoutTimes() {
    QFETCH(int, change);
    HexDocument live;
    receiveCapture(live);
    const QString file = path("changed.bin");
    live.saveToFile(file, true);
    QByteArray data = live.wholeData();
    const QString times = besideName(file);
    switch (change) {
    case 0:
        data[3] = 'X';
        QVERIFY(writeFileBytes(file, data));
        break;
    case 1:
        data += 'Z';
        QVERIFY(writeFileBytes(file, data));
        break;
    case 2:
        QVERIFY(QFile::resize(times, 30));
        break;
    case 3:
        QVERIFY(writeFileBytes(times, QByteArray(300, '\x7f')));
        break;
    case 4:
        QVERIFY(QFile::remove(times));
        QVERIFY(QDir().mkdir(times));
        break;
    }
    HexDocument reopened;
    QCOMPARE(refusal([&] { reopened.loadFromFile(file); }), QString());
    QCOMPARE(reopened.wholeData(), data);
    QVERIFY(timesOf(reopened) == std::vector<qint64>(size_t(data.size()), No));
}

void TestTimesFile::documentWithoutTimesWritesNone() {
    HexDocument live;
    receiveCapture(live);
    const QString file = path("plain.bin");
    live.saveToFile(file, true);
    QVERIFY(QFileInfo::exists(besideName(file)));
    // The same name saved again with typed bytes only: the stale times go.
    HexDocument typed;
    typed.appendBytes("typed", 5);
    typed.saveToFile(file, true);
    QVERIFY(!QFileInfo::exists(besideName(file)));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("plain.bin")});
}

void TestTimesFile::foreignFileOfThatNameStays() {
    const QString file = path("notes.bin");
    QVERIFY(writeFileBytes(besideName(file), "my own notes"));
    HexDocument typed;
    typed.appendBytes("typed", 5);
    typed.saveToFile(file, true);
    QCOMPARE(fileBytes(besideName(file)), QByteArray("my own notes"));
}

void TestTimesFile::saveAsWritesUnderNewName() {
    HexDocument live;
    receiveCapture(live);
    live.saveToFile(path("one.bin"), true);
    receive(live, "more", 1'700'000'010'000'000);
    live.saveToFile(path("two.bin"), true);
    HexDocument one, two;
    one.loadFromFile(path("one.bin"));
    two.loadFromFile(path("two.bin"));
    QVERIFY(timesOf(two) == timesOf(live));
    QCOMPARE(one.dataLength() + 4, two.dataLength());
    QCOMPARE(one.arrivalTimes().lookup(0)->time, 1'700'000'000'000'100);
}

void TestTimesFile::backupKeepsOldTimes() {
    HexDocument live;
    receiveCapture(live);
    const QString file = path("log.bin");
    live.saveToFile(file, true);
    const std::vector<qint64> before = timesOf(live);
    receive(live, "news", 1'700'000'020'000'000);
    live.save(); // changed and saved in place: log.bin.bak holds the old bytes
    HexDocument backup;
    backup.loadFromFile(path("log.bin.bak"));
    QVERIFY(timesOf(backup) == before);
    HexDocument current;
    current.loadFromFile(file);
    QVERIFY(timesOf(current) == timesOf(live));
}

void TestTimesFile::timesFileFollowsDataMode() {
    const QString file = path("private.bin");
    QVERIFY(writeFileBytes(file, "old"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    HexDocument live;
    receiveCapture(live);
    live.saveToFile(file, true);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(besideName(file)).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
}

void TestTimesFile::refusedCapturePathLeavesBothFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inPlace");    // a save over the document's file, else Save As to a new name
    QTest::addColumn<bool>("hardLinked"); // the data file has a second name, so it is written in place
    QTest::addColumn<QString>("reason");
    const struct {
        const char* name;
        bool inPlace, hardLinked;
    } ways[] = {{"save", true, false}, {"save as", false, false}, {"save of a hard-linked file", true, true}};
    for (const auto& way : ways) {
        QTest::addRow("folder, %s", way.name)
            << "folder" << way.inPlace << way.hardLinked << "Is a directory";
        QTest::addRow("FIFO, %s", way.name)
            << "fifo" << way.inPlace << way.hardLinked << "Not a regular file";
        QTest::addRow("link to /dev/null, %s", way.name)
            << "device link" << way.inPlace << way.hardLinked << "Not a regular file";
    }
}

// A capture file path that cannot take the file fails the save before the data file is touched:
// the old data, its backup and the document stay as they were, and the next save fails alike.
void TestTimesFile::refusedCapturePathLeavesBothFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, inPlace);
    QFETCH(bool, hardLinked);
    QFETCH(QString, reason);
    const QString file = path("x.bin");
    const QString times = besideName(file);
    const QByteArray oldData = "old bytes of x.bin";
    QVERIFY(writeFileBytes(file, oldData));
    QVERIFY(writeFileBytes(file + ".bak", "older backup"));
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("second")).constData()),
                 0);
    HexDocument doc;
    if (inPlace) doc.loadFromFile(file);
    receive(doc, "received", 1'700'000'000'000'000);
    const QString target = inPlace ? file : path("new.bin");
    const QString targetTimes = besideName(target);
    const QByteArray encodedTimes = QFile::encodeName(targetTimes);
    if (kind == "folder") QVERIFY(QDir().mkdir(targetTimes));
    if (kind == "fifo") QCOMPARE(::mkfifo(encodedTimes.constData(), 0600), 0);
    if (kind == "device link") QCOMPARE(::symlink("/dev/null", encodedTimes.constData()), 0);
    QSignalSpy safe(&doc, &HexDocument::becameSafe);

    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString message = refusal([&] { doc.saveToFile(target, true); });
        QVERIFY2(message.contains(targetTimes) && message.contains(reason), qPrintable(message));
        QCOMPARE(fileBytes(file), oldData);
        QCOMPARE(fileBytes(file + ".bak"), QByteArray("older backup"));
        QVERIFY(inPlace || !QFileInfo::exists(target));
        QVERIFY(doc.isChanged());
        QCOMPARE(doc.documentName(), inPlace ? file : QStringLiteral("Untitled"));
        QCOMPARE(safe.count(), 0);
    }
    struct stat info {};
    QCOMPARE(::lstat(encodedTimes.constData(), &info), 0);
    QVERIFY(kind == "folder" ? S_ISDIR(info.st_mode)
            : kind == "fifo" ? S_ISFIFO(info.st_mode)
                             : S_ISLNK(info.st_mode));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(".tmp"),
             QStringList());
}

void TestTimesFile::captureBesideTheNameSavedUnder_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("linkTo");
    QTest::addColumn<QString>("target"); // what the link resolves to
    QTest::newRow("dangling link") << "dang.bin"
                                   << "missing.bin"
                                   << "missing.bin";
    QTest::newRow("link to a file") << "link.bin"
                                    << "real.bin"
                                    << "real.bin";
    QTest::newRow("link into a folder") << "deep.bin"
                                        << "sub/inner.bin"
                                        << "sub/inner.bin";
}

// Saved through a link, the bytes go to its target but the capture file sits beside the name
// the user gave, and a load by that name finds the times; by the target's name it finds none.
void TestTimesFile::captureBesideTheNameSavedUnder() {
    QFETCH(QString, link);
    QFETCH(QString, linkTo);
    QFETCH(QString, target);
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    if (target != "missing.bin") QVERIFY(writeFileBytes(m_dir->filePath(target), "old"));
    const QString linkPath = m_dir->filePath(link);
    const QString targetPath = m_dir->filePath(target);
    QCOMPARE(::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(linkPath).constData()), 0);
    HexDocument live;
    receiveCapture(live);
    live.saveToFile(linkPath, true);
    QVERIFY(QFileInfo(linkPath).isSymLink());
    QCOMPARE(fileBytes(targetPath), live.wholeData());
    QVERIFY(QFileInfo::exists(besideName(linkPath)));
    QVERIFY(!QFileInfo::exists(besideName(targetPath)));
    HexDocument byLink, byTarget;
    byLink.loadFromFile(linkPath);
    QVERIFY(timesOf(byLink) == timesOf(live));
    byTarget.loadFromFile(targetPath);
    QVERIFY(timesOf(byTarget) == std::vector<qint64>(size_t(live.dataLength()), No));

    // Saved again through the link: the backup and its times sit beside the link too.
    const std::vector<qint64> first = timesOf(live);
    receive(live, "more", 1'700'000'040'000'000);
    live.save();
    HexDocument backup, current;
    backup.loadFromFile(linkPath + ".bak");
    current.loadFromFile(linkPath);
    QVERIFY(timesOf(backup) == first);
    QVERIFY(timesOf(current) == timesOf(live));
    QVERIFY(!QFileInfo::exists(besideName(targetPath)));
}

// Staged, the capture file can still fail to go in place after the data did (here: an old
// one with a second hard link is written in place, which needs a private copy of it where
// none can be made). The data's save stands, with one note that only the record is missing.
void TestTimesFile::captureThatCannotFollowLeavesTheSaveDone() {
    const QString file = path("kept.bin");
    const QString times = besideName(file);
    QVERIFY(writeFileBytes(file, "old"));
    HexDocument earlier;
    receiveCapture(earlier);
    earlier.saveToFile(file, true);
    QCOMPARE(::link(QFile::encodeName(times).constData(), QFile::encodeName(path("other-name")).constData()),
             0);
    QVERIFY(writeFileBytes(path("not-a-folder"), "x"));
    files::setCacheRoot(path("not-a-folder"));

    HexDocument live;
    receive(live, "new capture", 1'700'000'050'000'000);
    QSignalSpy safe(&live, &HexDocument::becameSafe);
    QString note;
    QCOMPARE(refusal([&] { note = live.saveToFile(file, true); }), QString());
    QVERIFY2(note.contains(times) && note.contains(file), qPrintable(note));
    QCOMPARE(fileBytes(file), QByteArray("new capture"));
    QVERIFY(!live.isChanged());
    QCOMPARE(safe.count(), 1);
    // The old times no longer fit the bytes and go; reopened, the file has none.
    QVERIFY(!QFileInfo::exists(times));
    HexDocument reopened;
    reopened.loadFromFile(file);
    QVERIFY(timesOf(reopened) == std::vector<qint64>(11, No));
}

QTEST_GUILESS_MAIN(TestTimesFile)
#include "tst_timesfile.moc"
