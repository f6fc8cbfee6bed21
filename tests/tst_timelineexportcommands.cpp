// File > "Export Timeline...": the save dialog's filter picks text or CSV, the file holds every
// row (or the panel's selection) as the timeline export writes it, the command is off while
// the record is empty, progress goes to the shell's panel and can stop the export, and every
// kind of bad target (a folder, a FIFO, a read-only folder, a full disk) gets one message
// and leaves the old file as it was.

#include "capture/capturelog.h"
#include "capture/timeline.h"
#include "core/privatefolder.h"
#include "csvreader.h"
#include "namespacechild.h"
#include "scriptedui.h"
#include "targetkinds.h"
#include "testsupport.h"
#include "timeline/exportcommands.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace capture;

namespace {

const qint64 T0 = QDateTime(QDate(2027, 1, 2), QTime(11, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
const QByteArray Old = "the old file\n";
// Rows the timeline panel has selected.
using Selection = std::vector<std::pair<qint64, qint64>>;

// A record of every kind of row, its own stamps from `now`.
struct Record {
    qint64 now = T0;
    CaptureLog log{[this] { return now; }};

    void received(const QByteArray& bytes, bool burstStart = true) {
        QVERIFY(log.appendReceived(bytes.constData(), bytes.size(), now, burstStart));
        now += 1000;
    }
    // OPEN, RX (two reads), TX, LINE, RX with a comma and a quote, CLOSE.
    void mixed() {
        QVERIFY(log.appendPortOpened("/dev/ttyUSB0",
                                     LineSettings{9600, 8, Parity::None, StopBits::One, Flow::None}));
        now += 1000;
        received("\x01\x03");
        received(QByteArray("\x00", 1), false);
        QVERIFY(log.appendSent("AT\r", now, now + 500, flag::RtsDropped | flag::RtsRaised));
        now += 1000;
        QVERIFY(log.appendLineState(line::Cts, line::Dsr));
        now += 1000;
        received("x,\"y");
        QVERIFY(log.appendPortClosed());
    }
    // Many one-read bursts: enough rows for progress between the first and the last.
    void bursts(int count) {
        for (int i = 0; i < count; ++i)
            received(QByteArray::number(i));
    }
};

// What the timeline export writes of rows `range`, in the zone the command uses.
QByteArray expected(const CaptureSource& source, RowRange range, bool csv) {
    TimelineRows rows;
    rows.update(source);
    QByteArray out;
    writeTimeline(source, rows, range, csv ? TimelineFormat::Csv : TimelineFormat::Text,
                  [&](const char* data, qint64 size) { out.append(data, qsizetype(size)); });
    return out;
}

UserInterface::FileChoice chosen(const QString& name, int filterIndex) {
    UserInterface::FileChoice choice;
    choice.accepted = true;
    choice.fileName = name;
    choice.filterIndex = filterIndex;
    return choice;
}

// The command over a record, with the progress panel's calls counted.
struct Rig {
    Record record;
    ScriptedUi ui;
    QList<int> percents;
    int resets = 0;
    int cancelAt = -1; // the percent report that asks to stop
    timeline::TimelineExportCommands commands{[this] { return &record.log; }, context()};

    ShellContext context() {
        ShellContext context;
        context.resetProgress = [this] { ++resets; };
        context.showProgress = [this](int percent, bool& cancel) {
            percents << percent;
            cancel = percents.size() - 1 == cancelAt;
        };
        return context;
    }
    // Runs the command with the dialog's answer; the message shown, empty when none.
    QString run(const QString& name, int filterIndex = 0) {
        ui.saveChoices << chosen(name, filterIndex);
        commands.acFileExportTimelineExecute();
        return ui.errors.join(u'\n');
    }
};

} // namespace

Q_DECLARE_METATYPE(Selection)

class TestTimelineExportCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void filterPicksFormat_data();
    void filterPicksFormat();
    void selectedRows_data();
    void selectedRows();
    void offWithoutRows();
    void progressAndCancel_data();
    void progressAndCancel();
    void targetKinds_data();
    void targetKinds();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void fullDisk();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestTimelineExportCommands::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_cache->isValid());
    files::setCacheRoot(m_cache->path());
}

void TestTimelineExportCommands::filterPicksFormat_data() {
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("name");
    QTest::newRow("Text") << 0 << "log.txt";
    QTest::newRow("CSV") << 1 << "log.csv";
    // The filter decides, not the name the user typed.
    QTest::newRow("CSV filter, .txt name") << 1 << "log.txt";
    QTest::newRow("Text filter, no suffix") << 0 << "log";
}

void TestTimelineExportCommands::filterPicksFormat() {
    QFETCH(int, filterIndex);
    QFETCH(QString, name);
    Rig rig;
    rig.record.mixed();
    const QString path = m_dir->filePath(name);
    QVERIFY(writeFileBytes(path, Old));
    QCOMPARE(rig.run(path, filterIndex), QString());
    const bool csv = filterIndex == 1;
    const QByteArray written = fileBytes(path);
    QCOMPARE(written, expected(rig.record.log, {0, 6}, csv));

    // Read back: one record or line per row, the kinds in order, the bytes of each row.
    const QStringList words{"OPEN", "RX", "TX", "LINE", "RX", "CLOSE"};
    const QList<QByteArray> bytes{{}, QByteArray("\x01\x03\x00", 3), "AT\r", {}, "x,\"y", {}};
    if (csv) {
        const std::vector<QStringList> records = readCsv(written);
        QCOMPARE(records.size(), std::size_t(1 + words.size()));
        QCOMPARE(records[0].join(u','), QStringLiteral("time_utc,delta_s,direction,length,hex,text,note"));
        for (qsizetype row = 0; row < words.size(); ++row) {
            const QStringList& fields = records[std::size_t(row + 1)];
            QCOMPARE(fields.size(), 7);
            QCOMPARE(fields[2], words[row]);
            QCOMPARE(fields[3].toLongLong(), qint64(bytes[row].size()));
            QCOMPARE(QByteArray::fromHex(fields[4].toLatin1()), bytes[row]);
        }
    } else {
        QByteArrayList lines = written.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), 1 + words.size());
        QVERIFY2(lines[0].startsWith("# times in local time, UTC"), lines[0].constData());
        for (qsizetype row = 0; row < words.size(); ++row)
            QCOMPARE(lines[row + 1].split(' ').value(5), words[row].toLatin1());
    }
    QCOMPARE(rig.resets, 1);
    QCOMPARE(rig.commands.FileName, path);
}

void TestTimelineExportCommands::selectedRows_data() {
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<Selection>("later"); // further runs, each as it goes on in a whole export
    QTest::newRow("none") << Selection() << qint64(0) << qint64(6) << Selection();
    QTest::newRow("empty") << Selection{{3, 3}} << qint64(0) << qint64(6) << Selection();
    QTest::newRow("two in the middle") << Selection{{1, 3}} << qint64(1) << qint64(3) << Selection();
    QTest::newRow("the last") << Selection{{5, 6}} << qint64(5) << qint64(6) << Selection();
    QTest::newRow("past the end") << Selection{{4, 100}} << qint64(4) << qint64(6) << Selection();
    QTest::newRow("rows apart") << Selection{{0, 1}, {3, 5}} << qint64(0) << qint64(1) << Selection{{3, 5}};
}

void TestTimelineExportCommands::selectedRows() {
    QFETCH(Selection, selection);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(Selection, later);
    for (const bool csv : {false, true}) {
        Rig rig;
        rig.record.mixed();
        rig.commands.setSelectedRows([selection] { return selection; });
        const QString path = m_dir->filePath(csv ? "rows.csv" : "rows.txt");
        QCOMPARE(rig.run(path, csv ? 1 : 0), QString());
        const QByteArray written = fileBytes(path);
        QByteArray wanted = expected(rig.record.log, {first, last}, csv);
        qint64 rowCount = last - first;
        TimelineRows rows;
        rows.update(rig.record.log);
        for (const auto& [from, to] : later) {
            writeTimelineRows(rig.record.log, rows, {from, to},
                              csv ? TimelineFormat::Csv : TimelineFormat::Text,
                              [&](const char* data, qint64 size) { wanted.append(data, qsizetype(size)); });
            rowCount += to - from;
        }
        QCOMPARE(written, wanted);
        // The header once, then the selected rows only.
        const qsizetype lines = written.count('\n');
        QCOMPARE(lines, 1 + rowCount);
    }
}

void TestTimelineExportCommands::offWithoutRows() {
    Rig rig;
    const Command command = rig.commands.commands().at(0);
    QCOMPARE(QByteArray(command.name), QByteArray("acFileExportTimeline"));
    QCOMPARE(command.state().enabled, std::optional<bool>(false));
    // Run anyway (a key press before the idle pass): no dialog, no file.
    rig.ui.saveChoices << chosen(m_dir->filePath("empty.txt"), 0);
    command.run();
    QCOMPARE(rig.ui.saveChoices.size(), 1);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("empty.txt")));

    rig.record.log.appendLineStateUnknown();
    QCOMPARE(command.state().enabled, std::optional<bool>(true));

    timeline::TimelineExportCommands none([] { return nullptr; }, {});
    QCOMPARE(none.commands().at(0).state().enabled, std::optional<bool>(false));
}

void TestTimelineExportCommands::progressAndCancel_data() {
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("to the end") << -1;
    QTest::newRow("stopped at the start") << 0;
    QTest::newRow("stopped halfway") << 1;
}

void TestTimelineExportCommands::progressAndCancel() {
    QFETCH(int, cancelAt);
    Rig rig;
    rig.record.bursts(50000);
    rig.cancelAt = cancelAt;
    const QString path = m_dir->filePath("long.txt");
    QVERIFY(writeFileBytes(path, Old));
    const QString message = rig.run(path);
    QCOMPARE(rig.resets, 1);
    // Rising percents, each once.
    QVERIFY(rig.percents.size() >= (cancelAt < 0 ? 3 : cancelAt + 1));
    for (qsizetype i = 1; i < rig.percents.size(); ++i)
        QVERIFY(rig.percents[i - 1] < rig.percents[i]);
    if (cancelAt < 0) {
        QCOMPARE(message, QString());
        QCOMPARE(rig.percents.first(), 0);
        QCOMPARE(rig.percents.last(), 100);
        QCOMPARE(fileBytes(path), expected(rig.record.log, {0, 50000}, false));
    } else {
        QCOMPARE(message, QStringLiteral("Operation Cancelled"));
        QCOMPARE(rig.percents.size(), cancelAt + 1);
        QCOMPARE(fileBytes(path), Old);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"long.txt"});
    }
}

void TestTimelineExportCommands::targetKinds_data() {
    targetkinds::addRows();
}

void TestTimelineExportCommands::targetKinds() {
    QFETCH(QString, name);
    QFETCH(QStringList, meant);
    QFETCH(QString, reason);
    targetkinds::make(m_dir->path(), Old);
    if (QTest::currentTestFailed()) return;
    const targetkinds::Snapshot before = targetkinds::snapshot(m_dir->path());
    Rig rig;
    rig.record.mixed();
    const QString path = m_dir->filePath(name);
    const QString message = rig.run(path);
    if (meant.isEmpty()) {
        QCOMPARE(message, QStringLiteral("Cannot create file %1. (%2)").arg(path, reason));
        QCOMPARE(rig.ui.errors.size(), 1);
    } else {
        QCOMPARE(message, QString());
        for (const QString& file : meant)
            QCOMPARE(fileBytes(m_dir->filePath(file)), expected(rig.record.log, {0, 6}, false));
    }
    // Nothing else changed: links are links to what they were, no temporary is left.
    QCOMPARE(targetkinds::describe(targetkinds::snapshot(m_dir->path()), meant),
             targetkinds::describe(before, meant));
}

void TestTimelineExportCommands::readOnlyFolder_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("written");
    QTest::newRow("new file") << false << 0 << false;
    // Written in place: the folder takes no temporary.
    QTest::newRow("writable file") << true << 0644 << true;
    QTest::newRow("read-only file") << true << 0444 << false;
}

void TestTimelineExportCommands::readOnlyFolder() {
    QFETCH(bool, exists);
    QFETCH(int, fileMode);
    QFETCH(bool, written);
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});
    files::setCacheRoot(namespacechild::scratch());
    const QString folder = QDir(namespacechild::disk()).filePath("folder");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/timeline.txt");
    if (exists) {
        QVERIFY(writeFileBytes(path, Old));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    Rig rig;
    rig.record.mixed();
    const QString message = rig.run(path);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    if (written) {
        QCOMPARE(message, QString());
        QCOMPARE(fileBytes(path), expected(rig.record.log, {0, 6}, false));
    } else {
        QCOMPARE(message, QStringLiteral("Cannot create file %1. (Permission denied)").arg(path));
        if (exists) QCOMPARE(fileBytes(path), Old);
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(left, exists ? QStringList{"timeline.txt"} : QStringList{});
}

void TestTimelineExportCommands::fullDisk() {
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 256 * 1024});
    files::setCacheRoot(namespacechild::scratch());
    const QString path = QDir(namespacechild::disk()).filePath("timeline.csv");
    QVERIFY(writeFileBytes(path, Old));
    // Far more than the disk holds, written by the export's threads.
    Rig rig;
    rig.record.bursts(40000);
    QCOMPARE(rig.run(path, 1), QStringLiteral("Cannot write file %1. (No space left on device)").arg(path));
    QCOMPARE(rig.ui.errors.size(), 1);
    QCOMPARE(rig.resets, 1);
    QCOMPARE(fileBytes(path), Old);
    QCOMPARE(QDir(namespacechild::disk()).entryList(QDir::Files | QDir::Hidden), QStringList{"timeline.csv"});
}

QTEST_GUILESS_MAIN(TestTimelineExportCommands)
#include "tst_timelineexportcommands.moc"
