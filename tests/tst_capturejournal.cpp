// The capture journal end to end: the real main window in a child process receives from a
// pty pair and is killed with SIGKILL; a new start with the same user folders offers what it
// had received. Also: a journal whose owner runs is never offered, a cut last record and a
// base file changed since, and a full disk (a tmpfs in a user and mount namespace).

#include "app/umain.h"
#include "capture/capturesource.h"
#include "comport/comport.h"
#include "core/crc32c.h"
#include "hexview/widget/hexeditor.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/capturejournal.h"
#include "serial/seriallink.h"
#include "capture/journalcapture.h"
#include "capture/journalformat.h"
#include "capture/journalorphan.h"
#include "capture/journalwriter.h"
#include "testsupport.h"
#include "windowparts.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// What the window holds: "state <length> <errors shown> <crc of the bytes> <runs>", the runs
// as offset:time+span of their bursts, printed whenever it changes.
QString stateLine(HexDocument& doc, int errors) {
    // The fields are separated by single spaces and the runs come last, so the tests can pick them
    // out by number: 1 is the length, 2 the errors, 3 the checksum, 4 the runs.
    const QByteArray data = doc.wholeData();
    QString line = QStringLiteral("state %1 %2 %3 ")
                       .arg(data.size())
                       .arg(errors)
                       .arg(crc32c(data.constData(), size_t(data.size())));
    const HexArrivalTimes::Slice times = doc.arrivalTimes().slice(0, doc.dataLength());
    // With more than 200 records the runs are left out and field 4 is empty, so a test that
    // compares runs has to stay below that.
    if (times.records.size() <= 200)
        for (const HexArrivalTimes::Record& r : times.records)
            line += QStringLiteral("%1:%2+%3,").arg(r.offset).arg(r.time).arg(r.span);
    return line;
}

// The line's record: "record <bytes received> <their crc> <events>", each event but the
// bytes as kind.flags.time.position.length.crc of its payload.
QString recordLine(const capture::CaptureSource& record) {
    // The buffer starts uninitialised; copyReceived() fills all of it, as it is exactly
    // receivedBytes() long.
    QByteArray bytes(record.receivedBytes(), Qt::Uninitialized);
    record.copyReceived(0, bytes.data(), bytes.size());
    QString line = QStringLiteral("record %1 %2 ")
                       .arg(bytes.size())
                       .arg(crc32c(bytes.constData(), size_t(bytes.size())));
    for (qint64 i = 0; i < record.count(); ++i) {
        const capture::EventInfo e = *record.event(i);
        // The received bytes are already covered by the length and checksum in front. Leaving
        // their events out means that two records compare equal even if the same bytes were split
        // into events differently, while the other events still carry their position in the
        // stream.
        if (e.kind == capture::Kind::Received) continue;
        const QByteArray payload = record.payload(i);
        // Each event ends in a comma, so the number of commas in this field is the number of
        // events; the tests count them that way.
        line += QStringLiteral("%1.%2.%3.%4.%5.%6,")
                    .arg(int(e.kind))
                    .arg(e.flags)
                    .arg(e.time)
                    .arg(e.position)
                    .arg(e.length)
                    .arg(crc32c(payload.constData(), size_t(payload.size())));
    }
    return line;
}

// Child mode: the main window with the port open on `port`, reporting its state on stdout.
// Commands on stdin, each answered by the record and "done <command>": "send <n>" sends n
// bytes with Senden ("sending" before it), "baud" goes to 19200 baud, "clear" is Clear All.
int runCapture(const QStringList& args) {
    // Has to exist before the window does, because the window may already ask or report something
    // while it starts.
    ScriptedUi ui;
    TfmMainOptions options;
    // The arguments are, in order: the port, the folder for settings, the journal folder and, if
    // given, a file to open.
    options.settingsFileName = QDir(args[1]).filePath(QStringLiteral("analyzer.xml"));
    options.bookmarkFileName = QDir(args[1]).filePath(QStringLiteral("analyzer.ini"));
    options.journalFolder = args[2];
    if (args.size() > 3) options.arguments = {args[3]};
    TfmMain window(options);
    window.show();
    part<TComPort>(window, "cp")->setPort(args[0]);
    window.link().Open_btnClick();
    // The parent waits for this line before it sends anything. The 1 or 0 tells whether the port
    // opened, and the rest of the line is the journal's path, empty if there is no journal.
    std::printf("open %d %s\n", int(part<TComPort>(window, "cp")->connected()),
                qPrintable(window.captureJournal() ? window.captureJournal()->journalPath() : QString()));
    // Standard output is a pipe here and thus fully buffered. Without a flush the parent would
    // wait for a line still held in this process, and SIGKILL would lose it.
    std::fflush(stdout);
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    QString last;
    QTimer poll;
    // Prints only when the line differs from the last one, so the output stays short though the
    // timer fires every 10 ms. The error count is part of the line, so a new error alone causes a
    // print; the texts of all errors so far are then repeated.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString line = stateLine(doc, int(ui.errors.size()));
        if (line == last) return;
        last = line;
        std::printf("%s\n", qPrintable(line));
        for (const QString& e : ui.errors)
            std::printf("error %s\n", qPrintable(e));
        std::fflush(stdout);
    });
    poll.start(10);
    QString lastRecord;
    // Shared by the timer and the command handler through `lastRecord`, so a record is printed
    // once whichever of them sees it first. The lambda refers to locals of this function, which
    // live as long as the event loop below runs.
    const auto printRecord = [&] {
        const QString line = recordLine(*window.record());
        if (line == lastRecord) return;
        lastRecord = line;
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    // Connected after the state printer, and slots run in the order of connection: in one tick the
    // state line comes out before the record line.
    QObject::connect(&poll, &QTimer::timeout, printRecord);
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of input the descriptor stays readable, so the notifier would fire without
        // pause if it were not switched off.
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        // One read may bring half a command or several, so the bytes are gathered here and taken
        // out a line at a time. The loop removes a line only after its body has run.
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QString command = QString::fromLatin1(pending.left(end));
            if (command.startsWith(QLatin1String("send "))) {
                HexDocument& out = part<THexEditorEx>(window, "outhex")->document();
                QByteArray bytes(command.section(QLatin1Char(' '), 1).toInt(), Qt::Uninitialized);
                for (qsizetype i = 0; i < bytes.size(); ++i)
                    bytes[i] = char(i * 13 + 5);
                out.appendBytes(bytes.constData(), bytes.size());
                // Printed before the click because the click returns only once the send is over. A
                // test that kills the program in the middle of a send waits for this line, as
                // "done" would never come.
                std::printf("sending\n");
                std::fflush(stdout);
                window.link().Button1Click();
            } else if (command == QLatin1String("clear")) {
                window.link().SpeedButton1Click();
            } else if (command == QLatin1String("baud")) {
                part<TComPort>(window, "cp")->setBaudRate(br19200);
            }
            // The record goes out before "done", so once Child::command() has returned,
            // lastRecord() already includes what the command did.
            printRecord();
            std::printf("done %s\n", qPrintable(command));
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}

// The program in a child process, its user folders in `home`.
class Child {
public:
    // `args` are those of runCapture(), the port first; the port is kept for the clean-up of its
    // lock. An empty `wrapper` starts the program directly.
    Child(const QString& home, const QStringList& args, const QString& wrapper = {})
        : m_port(args.value(0)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child needs no display with this platform plugin, and the XDG folders below keep its
        // data, settings and cache inside the test's temporary folder.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral("cache")));
        m_process.setProcessEnvironment(env);
        // Standard output carries the lines that waitFor() reads; warnings on standard error must
        // not get between them. log() joins the two.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList all{QStringLiteral("--capture")};
        all += args;
        if (wrapper.isEmpty()) {
            m_process.start(QCoreApplication::applicationFilePath(), all);
        } else {
            // sh -c WRAPPER sh APP ARGS...: the wrapper ends with exec "$@".
            QStringList shArgs{QStringLiteral("-c"), wrapper, QStringLiteral("sh"),
                               QCoreApplication::applicationFilePath()};
            m_process.start(QStringLiteral("sh"), shArgs + all);
        }
    }
    // A failing check returns from the test at once, and the child still has to go. After an
    // explicit kill() this does nothing.
    ~Child() { kill(); }

    // Waits for a line starting with `prefix`; returns it, or empty after the timeout.
    QString waitFor(const std::function<bool(const QString&)>& wanted, int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        // Each line is consumed as it is read, so a later call does not see the lines an earlier
        // one passed over; they remain in m_lines for lastRecord(), printed() and log(). Wait for
        // things in the order in which the child prints them.
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                m_lines << line;
                if (wanted(line)) return line;
            }
            // Checked after the buffered lines are used up: what a child printed just before it
            // ended is still found, and a dead child does not cost the whole timeout.
            if (m_process.state() == QProcess::NotRunning) break;
            m_process.waitForReadyRead(50);
        }
        return {};
    }
    QString waitForLength(qint64 length) {
        return waitFor([length](const QString& line) {
            return line.startsWith(QLatin1String("state ")) && line.section(QLatin1Char(' '), 1, 1).toLongLong() == length;
        });
    }
    // Hands the child a command and waits for its "done"; false when it never came.
    bool command(const QString& command) {
        m_process.write((command + QLatin1Char('\n')).toLatin1());
        const QString done = QStringLiteral("done ") + command;
        return !waitFor([&](const QString& line) { return line == done; }).isEmpty();
    }
    void write(const QString& command) { m_process.write((command + QLatin1Char('\n')).toLatin1()); }
    // The last record line the child printed.
    QString lastRecord() const {
        // Looks only at lines that waitFor() has already read; what still waits in the pipe is not
        // counted.
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
            if (m_lines[i].startsWith(QLatin1String("record "))) return m_lines[i];
        return {};
    }
    bool printed(const QString& line) const { return m_lines.contains(line); }
    QString log() const {
        // Reading standard error empties it, so a second call no longer has that part. Keep the
        // result if it is needed twice. The cast is there because the read is not a const
        // operation.
        return m_lines.join(QLatin1Char('\n')) + QString::fromLocal8Bit(const_cast<QProcess&>(m_process).readAllStandardError());
    }
    void kill() {
        if (m_process.state() == QProcess::NotRunning) return;
        // The process id has to be taken now, since QProcess gives 0 once the child has ended.
        const qint64 pid = m_process.processId();
        m_process.kill(); // SIGKILL: no close query, no clean-up of any kind
        // Until the child is really gone it still owns its journal, and a window started too early
        // would not offer it.
        m_process.waitForFinished(10000);
        removeStaleSerialLock(pid);
    }

private:
    // The killed child leaves the lock it took on the port in the system's lock folder; the
    // test cleans up after it there, where the lock names that child.
    void removeStaleSerialLock(qint64 pid) const {
        if (m_port.isEmpty()) return;
        // Every slash of the port's path becomes an underscore: /dev/pts/5 gives LCK.._dev_pts_5.
        const QString name =
            QStringLiteral("LCK..") + QString(m_port).replace(QLatin1Char('/'), QLatin1Char('_'));
        for (const char* folder : {"/run/lock", "/var/lock"}) {
            const QString lock = QDir(QString::fromLatin1(folder)).filePath(name);
            QFile file(lock);
            if (!file.open(QIODevice::ReadOnly)) continue;
            // The lock is removed only if its first line is the killed child's process id. Another
            // program may have taken the port since, and its lock must stay. On systems where one
            // folder is a link to the other, the second round finds nothing to open.
            const bool ours = file.readLine().trimmed().toLongLong() == pid;
            file.close();
            if (ours) QFile::remove(lock);
        }
    }

    QString m_port;
    QProcess m_process;
    QStringList m_lines;
};

// The runs of a state line: "offset:time+span" of each burst.
QString runsOf(const QString& state) {
    // Runs contain no spaces, so all from field 4 on belongs to them.
    return state.section(QLatin1Char(' '), 4);
}

// Must format the runs exactly as stateLine() does, because the tests compare the two as text.
// There is no limit of 200 here.
QString runsOf(const HexDocument& doc) {
    QString runs;
    for (const HexArrivalTimes::Record& r : doc.arrivalTimes().slice(0, doc.dataLength()).records)
        runs += QStringLiteral("%1:%2+%3,").arg(r.offset).arg(r.time).arg(r.span);
    return runs;
}

// The record a journal gives back, as recordLine() tells it.
QString rebuiltRecord(const QString& path) {
    // "none" can never equal a line from recordLine(), which starts with "record", so a journal
    // that gives no log fails the comparison.
    const std::unique_ptr<capture::CaptureLog> log = journal::toCaptureLog(path, journal::read(path));
    return log ? recordLine(*log) : QStringLiteral("none");
}

QStringList journalsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files);
}

} // namespace

class TestCaptureJournal : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function, and before each row of one that has data.
    void init();
    void recoveredAfterKill_data();
    void recoveredAfterKill();
    void liveJournalNeverOffered();
    void cutLastRecordRecoversTheRest();
    void damageKeepsTheRecordsPastIt_data();
    void damageKeepsTheRecordsPastIt();
    void baseFile_data();
    void baseFile();
    void normalEndRemovesTheJournal();
    void unattendedRunLeavesJournalsAlone();
    void recordRecoveredAfterKill_data();
    void recordRecoveredAfterKill();
    void safePointsStartAfresh_data();
    void safePointsStartAfresh();
    void unwritableFolderSaysSoOnce();
    void diskFullKeepsReceiving();

private:
    // Starts the program, sends `bursts` one after another (each shown before the next) and
    // kills it; returns its last state line.
    QString captureAndKill(const QList<QByteArray>& bursts, const QString& file = {});
    TfmMain& startAgain(ScriptedUi& ui);
    QString journalFolder() const { return m_home->filePath(QStringLiteral("journal")); }

    // The order matters at the end: members are destroyed in reverse, so the window closes before
    // the pty pair and the folder it uses disappear.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TfmMain> m_window;
};

void TestCaptureJournal::init() {
    // The window of the test before goes first. Assigning m_home below deletes the old folder,
    // which that window may still be using.
    m_window.reset();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_pty = std::make_unique<PtyPair>();
    QVERIFY2(m_pty->isValid(), "socat pty pair");
}

// An empty result means that the port did not open or that a burst never showed up; the child's
// output is then in the warnings. Callers have to check for it.
QString TestCaptureJournal::captureAndKill(const QList<QByteArray>& bursts, const QString& file) {
    QStringList args{m_pty->a(), m_home->path(), journalFolder()};
    if (!file.isEmpty()) args << file;
    Child child(m_home->path(), args);
    const QString open = child.waitFor([](const QString& l) { return l.startsWith(QLatin1String("open ")); });
    if (!open.startsWith(QLatin1String("open 1"))) {
        qWarning("%s", qPrintable(child.log()));
        return {};
    }
    const int far = PtyPair::openRaw(m_pty->b());
    qint64 base = 0;
    // The received bytes are added behind the file's own, so the lengths to wait for start at its
    // size: with the 10 bytes of baseFile() and one burst of 64, the child must reach 74.
    if (!file.isEmpty()) base = QFileInfo(file).size();
    qint64 expected = base;
    QString state;
    // Each burst must be on the child's screen before the next is written, so that two bursts
    // cannot run together into one read and the state returned covers them all.
    for (const QByteArray& burst : bursts) {
        PtyPair::writeAll(far, burst);
        expected += burst.size();
        // Shown on screen, so on disk in the journal too.
        state = child.waitForLength(expected);
        if (state.isEmpty()) break;
    }
    ::close(far);
    child.kill();
    if (state.isEmpty()) qWarning("%s", qPrintable(child.log()));
    return state;
}

TfmMain& TestCaptureJournal::startAgain(ScriptedUi& ui) {
    // The parameter only makes callers have a ScriptedUi in place. It must exist, with its answers
    // queued, before the window starts, because the recovery question can come as part of the
    // start.
    Q_UNUSED(ui);
    TfmMainOptions options;
    // The settings files differ from the child's; only the journal folder is the same, and through
    // it the new window finds what the child left.
    options.settingsFileName = m_home->filePath(QStringLiteral("analyzer2.xml"));
    options.bookmarkFileName = m_home->filePath(QStringLiteral("analyzer2.ini"));
    options.journalFolder = journalFolder();
    m_window = std::make_unique<TfmMain>(options);
    m_window->show();
    return *m_window;
}

void TestCaptureJournal::recoveredAfterKill_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("accepted") << int(UserInterface::Answer::Yes);
    QTest::newRow("refused") << int(UserInterface::Answer::No);
    QTest::newRow("put off") << int(UserInterface::Answer::Cancel);
}

void TestCaptureJournal::recoveredAfterKill() {
    QFETCH(int, answer);
    QByteArray all;
    QList<QByteArray> bursts;
    for (int i = 0; i < 4; ++i) {
        QByteArray burst;
        // The four bursts have 50, 350, 650 and 950 bytes, 2000 together, and that total must
        // appear in the question. Adding i shifts the values, so the bursts do not all begin with
        // the same bytes.
        for (int k = 0; k < 50 + i * 300; ++k)
            burst.append(char(k * 7 + i));
        bursts << burst;
        all += burst;
    }
    const QString state = captureAndKill(bursts);
    QVERIFY(!state.isEmpty());
    // The killed child had no chance to remove its journal; exactly this one must be there for the
    // new start to find.
    QCOMPARE(journalsIn(journalFolder()).size(), 1);

    ScriptedUi ui;
    ui.answers << UserInterface::Answer(answer);
    TfmMain& window = startAgain(ui);
    QTRY_COMPARE(ui.questions.size(), 1);
    const QString question = ui.questions.first();
    QVERIFY2(question.contains(QStringLiteral("%1 bytes received from %2").arg(all.size()).arg(m_pty->a())),
             qPrintable(question));
    QVERIFY(question.contains(QStringLiteral("Edits made to the data in that run are not part of the recovery")));
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    switch (UserInterface::Answer(answer)) {
    case UserInterface::Answer::Yes:
        // Accepted data is a new, unsaved document: it counts as changed and has no file, so
        // closing the window asks about it.
        QCOMPARE(doc.wholeData(), all);
        QCOMPARE(runsOf(doc), runsOf(state)); // every byte with the time the program gave it
        QVERIFY(doc.isChanged());
        QVERIFY(!doc.hasFile());
        QCOMPARE(doc.documentName(), QStringLiteral("Untitled"));
        // The recovered bytes stay protected: their journal goes on as this run's.
        QCOMPARE(journalsIn(journalFolder()).size(), 1);
        QVERIFY(!window.captureJournal()->journalPath().isEmpty());
        break;
    case UserInterface::Answer::No:
        // Refusing gives the data up for good: the journal is deleted. Putting it off, below,
        // leaves the journal in place for a later start.
        QCOMPARE(doc.dataLength(), 0);
        QVERIFY(journalsIn(journalFolder()).isEmpty());
        break;
    case UserInterface::Answer::Cancel:
        QCOMPARE(doc.dataLength(), 0);
        QCOMPARE(journalsIn(journalFolder()).size(), 1);
        break;
    }
    QCOMPARE(ui.errors, QStringList());
}

void TestCaptureJournal::liveJournalNeverOffered() {
    Child child(m_home->path(), {m_pty->a(), m_home->path(), journalFolder()});
    const QString open = child.waitFor([](const QString& l) { return l.startsWith(QLatin1String("open ")); });
    QVERIFY2(open.startsWith(QLatin1String("open 1")), qPrintable(child.log()));
    // Everything from field 2 on, so that a path with spaces in it stays whole.
    const QString journalPath = open.section(QLatin1Char(' '), 2);
    const int far = PtyPair::openRaw(m_pty->b());
    QVERIFY(PtyPair::writeAll(far, QByteArray(500, 'L')));
    QVERIFY(!child.waitForLength(500).isEmpty());
    // Compared twice: after the second window has looked for journals nothing may have changed,
    // and after the owner has gone on these bytes must still be the beginning of the file.
    const QByteArray before = fileBytes(journalPath);

    ScriptedUi ui;
    TfmMain& window = startAgain(ui);
    // Lets anything the start has put off to the event loop run first, so that a question asked
    // late would be noticed too.
    turnEventLoop();
    // Asked once more, in step: a live journal is still not offered.
    window.captureJournal()->offerRecovery();
    QCOMPARE(ui.questions, QStringList());
    QCOMPARE(fileBytes(journalPath), before);
    // Its owner goes on writing it undisturbed.
    QVERIFY(PtyPair::writeAll(far, QByteArray(300, 'M')));
    QVERIFY(!child.waitForLength(800).isEmpty());
    // Only the beginning can be compared, since the owner has added the 300 new bytes behind it.
    QCOMPARE(fileBytes(journalPath).left(before.size()), before);
    ::close(far);
    child.kill();
    // Its owner gone, the same journal is offered.
    ui.answers << UserInterface::Answer::Yes;
    window.captureJournal()->offerRecovery();
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(part<THexEditorEx>(window, "HexEditorEx1")->document().wholeData(), QByteArray(500, 'L') + QByteArray(300, 'M'));
}

void TestCaptureJournal::cutLastRecordRecoversTheRest() {
    const QString state = captureAndKill({QByteArray(20, 'a'), QByteArray(30, 'b'), QByteArray(7, 'c')});
    QVERIFY(!state.isEmpty());
    const QStringList journals = journalsIn(journalFolder());
    QCOMPARE(journals.size(), 1);
    QFile journal(QDir(journalFolder()).filePath(journals.first()));
    // Three bytes are gone from the record of the seven 'c', so it is incomplete and must be
    // dropped as a whole: 20 + 30 bytes come back, not a part of the last read.
    QVERIFY(journal.resize(journal.size() - 3)); // the crash cut the last record

    ScriptedUi ui;
    ui.answers << UserInterface::Answer::Yes;
    TfmMain& window = startAgain(ui);
    QTRY_COMPARE(ui.questions.size(), 1);
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    QCOMPARE(doc.wholeData(), QByteArray(20, 'a') + QByteArray(30, 'b'));
    // The first two reads keep their times exactly.
    const QStringList runs = runsOf(state).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QVERIFY(runs.size() >= 3);
    // The expected text is the child's own list of runs without its last one. Splitting took the
    // commas away, so the last comma has to be added again to match the form of runsOf().
    QCOMPARE(runsOf(doc), runs.mid(0, runs.size() - 1).join(QLatin1Char(',')) + QLatin1Char(','));
}

void TestCaptureJournal::damageKeepsTheRecordsPastIt_data() {
    recoveredAfterKill_data();
}

// Bytes before the damage are offered; the file, with the records past it, goes only when
// the user says so.
void TestCaptureJournal::damageKeepsTheRecordsPastIt() {
    QFETCH(int, answer);
    // One flipped bit in the last byte damages this record only. The record behind it is intact,
    // which makes this different from a journal that merely ends too early.
    QByteArray bad = journal::record(journal::DataRecord, 2'000'000, "lost");
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
    // The journal is put together by hand: no base file, the port opened at position 0, four bytes
    // received, a send at position 4, the damaged record and one more. Only "kept" and the two
    // events may be recovered; "lost" and "past" may not.
    const QByteArray content =
        journal::header() + journal::record(journal::BaseRecord, 0, journal::basePayload(0, 0, {})) +
        journal::eventRecord(capture::Kind::PortOpened, 0, 900'000, 0,
                             capture::openedPayload("/dev/ttyX", {})) +
        journal::record(journal::DataRecord, 1'000'000, "kept") +
        journal::eventRecord(capture::Kind::Sent, capture::flag::RtsDropped | capture::flag::RtsRaised,
                             1'500'000, 4, capture::sentPayload(1'600'000, "out", 3, {})) +
        bad + journal::record(journal::DataRecord, 3'000'000, "past");
    QVERIFY(QDir().mkpath(journalFolder()));
    // The name is built from the writer's own prefix and suffix, so that the search at the start
    // takes the file for a journal.
    const QString path =
        QDir(journalFolder())
            .filePath(JournalWriter::Prefix + QStringLiteral("old") + JournalWriter::Suffix);
    QVERIFY(writeFileBytes(path, content));

    ScriptedUi ui;
    ui.answers << UserInterface::Answer(answer);
    TfmMain& window = startAgain(ui);
    QTRY_COMPARE(ui.questions.size(), 1);
    QVERIFY2(ui.questions.first().contains(QStringLiteral("4 bytes received")),
             qPrintable(ui.questions.first()));
    QVERIFY2(ui.questions.first().contains(QStringLiteral("damaged")), qPrintable(ui.questions.first()));
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    const QString aside = JournalOrphan::damagedName(path);
    switch (UserInterface::Answer(answer)) {
    case UserInterface::Answer::Yes: {
        // The damaged file must be kept whole under its new name, since the records behind the
        // damage exist nowhere else.
        QCOMPARE(doc.wholeData(), QByteArray("kept"));
        QCOMPARE(fileBytes(aside), content);
        // The recovered bytes have a journal of their own, and later starts ask no more.
        const QStringList journals = journalsIn(journalFolder());
        // journalsIn() lists *.journal only. A count of one therefore also shows that the file put
        // aside no longer has a name that a later start would search for.
        QCOMPARE(journals.size(), 1);
        const QString now = QDir(journalFolder()).filePath(journals.first());
        QCOMPARE(now, window.captureJournal()->journalPath());
        const journal::Content c = journal::read(now);
        QByteArray held;
        QVERIFY(journal::streamBytes(now, c, [&](const char* d, qint64 n) { held.append(d, n); }));
        QCOMPARE(held, QByteArray("kept"));
        // With the events before the damage, in their places among the bytes.
        const QString kept = rebuiltRecord(aside);
        // Two commas are two events, the opened port and the send. The checks below want the same
        // record from the new journal and from the window.
        QCOMPARE(kept.count(QLatin1Char(',')), 2);
        QCOMPARE(rebuiltRecord(now), kept);
        QCOMPARE(recordLine(*window.record()), kept);
        break;
    }
    case UserInterface::Answer::No:
        QCOMPARE(doc.dataLength(), 0);
        // Refusing deletes the journal and puts nothing aside.
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(aside));
        break;
    case UserInterface::Answer::Cancel:
        QCOMPARE(doc.dataLength(), 0);
        QCOMPARE(fileBytes(path), content);
        break;
    }
    QCOMPARE(ui.errors, QStringList());
}

void TestCaptureJournal::baseFile_data() {
    QTest::addColumn<bool>("changedSince");
    QTest::newRow("unchanged") << false;
    QTest::newRow("changed since") << true;
}

void TestCaptureJournal::baseFile() {
    QFETCH(bool, changedSince);
    const QString file = m_home->filePath(QStringLiteral("base.bin"));
    QVERIFY(writeFileBytes(file, "BASE DATA|"));
    const QByteArray received(64, 'r');
    QVERIFY(!captureAndKill({received}, file).isEmpty());
    // The new content is longer than the old and begins the same, so the file now differs from
    // what the journal was based on both in size and in bytes.
    if (changedSince) QVERIFY(writeFileBytes(file, "BASE DATA, edited elsewhere|"));

    ScriptedUi ui;
    ui.answers << UserInterface::Answer::Yes;
    TfmMain& window = startAgain(ui);
    QTRY_COMPARE(ui.questions.size(), 1);
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    QVERIFY(doc.isChanged());
    if (changedSince) {
        QVERIFY2(ui.questions.first().contains(QStringLiteral("which has changed since")), qPrintable(ui.questions.first()));
        // The changed file is not used as the base: the 64 received bytes come back alone, in a
        // document without a file.
        QCOMPARE(doc.wholeData(), received);
        QVERIFY(!doc.hasFile());
    } else {
        QVERIFY(!ui.questions.first().contains(QStringLiteral("changed since")));
        QVERIFY(ui.questions.first().contains(file));
        QCOMPARE(doc.wholeData(), QByteArray("BASE DATA|") + received);
        QCOMPARE(doc.documentName(), file);
        // Offset 9 is the last byte of the base file, which has no arrival time; offset 10 is the
        // first received byte and has one.
        QVERIFY(!doc.arrivalTimes().lookup(9));
        QVERIFY(doc.arrivalTimes().lookup(10));
    }
}

void TestCaptureJournal::normalEndRemovesTheJournal() {
    ScriptedUi ui;
    TfmMain& window = startAgain(ui);
    part<TComPort>(window, "cp")->setPort(m_pty->a());
    window.link().Open_btnClick();
    QVERIFY(part<TComPort>(window, "cp")->connected());
    const int far = PtyPair::openRaw(m_pty->b());
    QVERIFY(PtyPair::writeAll(far, "bytes"));
    QTRY_COMPARE(part<THexEditorEx>(window, "HexEditorEx1")->document().dataLength(), 5);
    ::close(far);
    QCOMPARE(journalsIn(journalFolder()).size(), 1);
    // The received bytes are unsaved, so the close query asks about them; after this answer the
    // data is given up on purpose and needs no journal.
    ui.answers << UserInterface::Answer::No; // "Save changes to Untitled?"
    QVERIFY(window.FormCloseQuery());
    QVERIFY(journalsIn(journalFolder()).isEmpty());
    // Hidden files are listed too, so nothing else may be left in the folder beside the journal,
    // such as a lock.
    QVERIFY(QDir(journalFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestCaptureJournal::unattendedRunLeavesJournalsAlone() {
    QVERIFY(!captureAndKill({QByteArray(40, 'u')}).isEmpty());
    const QStringList before = journalsIn(journalFolder());
    QCOMPARE(before.size(), 1);
    const QString file = m_home->filePath(QStringLiteral("print.bin"));
    QVERIFY(writeFileBytes(file, "to print"));

    ScriptedUi ui;
    bool printed = false;
    bool ended = false;
    TfmMainOptions options;
    // With /p the program prints the file and ends, with nobody there to answer a question.
    options.arguments = {file, QStringLiteral("/p")};
    options.settingsFileName = m_home->filePath(QStringLiteral("analyzer4.xml"));
    options.bookmarkFileName = m_home->filePath(QStringLiteral("analyzer4.ini"));
    options.journalFolder = journalFolder();
    // Both seams go into the options before the window is made. The first takes the place of the
    // print window and reports success through the value of the assignment; the second only notes
    // the request, as really ending would end the test process.
    options.seams.ShowPrintWindow = [&](THexEditorEx&, QAction*, bool) { return printed = true; };
    options.seams.RequestTermination = [&](int) { ended = true; };
    m_window = std::make_unique<TfmMain>(options);
    m_window->show();
    turnEventLoop();
    QVERIFY(printed && ended);
    // No answers are queued, and none may be needed: the journal left by the killed child must
    // wait untouched for a start with a user.
    QVERIFY2(ui.questions.isEmpty(), qPrintable(ui.questions.join(QLatin1Char('\n'))));
    QCOMPARE(journalsIn(journalFolder()), before);
    QCOMPARE(part<THexEditorEx>(*m_window, "HexEditorEx1")->document().wholeData(), QByteArray("to print"));
}

void TestCaptureJournal::recordRecoveredAfterKill_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("question");
    // "recv X" puts X on the line, "hang N" starts a send of N bytes the line does not take
    // and kills the program in the middle of it; anything else goes to the child.
    QTest::newRow("open, receive, send, setting, receive")
        << QStringList{"recv hello", "send 16", "baud", "recv world"}
        << QStringLiteral("10 bytes received from %1");
    QTest::newRow("killed while sending")
        << QStringList{"recv before", "baud", "hang 1048576"} << QStringLiteral("6 bytes received from %1");
    // The journal starts over, and the record with it: both begin with the open port.
    QTest::newRow("cleared while open") << QStringList{"recv hello", "baud", "clear", "recv world"}
                                        << QStringLiteral("5 bytes received from %1");
    QTest::newRow("line events only")
        << QStringList{"send 16", "baud"}
        << QStringLiteral("it holds line events only, %2 of them, and no byte received on %1");
}

// What the line's record held when the program was killed comes back: the same events at the
// same times and stream positions, with the same bytes.
void TestCaptureJournal::recordRecoveredAfterKill() {
    QFETCH(QStringList, script);
    QFETCH(QString, question);
    Child child(m_home->path(), {m_pty->a(), m_home->path(), journalFolder()});
    const QString open = child.waitFor([](const QString& l) { return l.startsWith(QLatin1String("open ")); });
    QVERIFY2(open.startsWith(QLatin1String("open 1")), qPrintable(child.log()));
    const int far = PtyPair::openRaw(m_pty->b());
    QByteArray received;
    for (const QString& step : script) {
        const QString argument = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("recv "))) {
            QVERIFY(PtyPair::writeAll(far, argument.toLatin1()));
            received += argument.toLatin1();
            // Waiting for the record line, not for the state line, makes lastRecord() up to date.
            // The space behind the number keeps 5 from matching 50.
            QVERIFY2(!child
                          .waitFor([&](const QString& l) {
                              return l.startsWith(QStringLiteral("record %1 ").arg(received.size()));
                          })
                          .isEmpty(),
                     qPrintable(child.log()));
        } else if (step.startsWith(QLatin1String("hang "))) {
            // write() and not command(), because the "done" of this send is not going to come.
            child.write(QStringLiteral("send ") + argument);
            QVERIFY(!child.waitFor([](const QString& l) { return l == QLatin1String("sending"); }).isEmpty());
            QTest::qWait(300);
        } else {
            // Clearing starts the record over, so the bytes expected afterwards are only those
            // received from here on.
            if (step == QLatin1String("clear")) received.clear();
            QVERIFY2(child.command(step), qPrintable(child.log()));
            // What the far end got of a send leaves room for the next.
            char drain[4096];
            // The loop ends when a read gives nothing, so the descriptor from openRaw() must not
            // block.
            while (::read(far, drain, sizeof drain) > 0) {
            }
        }
    }
    // What the child had told before the kill is the measure for the recovery below. For "hang"
    // that is the record as it stood when the send began.
    const QString expected = child.lastRecord();
    const bool hung = script.last().startsWith(QLatin1String("hang "));
    QVERIFY2(!hung ||
                 !child.printed(QStringLiteral("done send ") + script.last().section(QLatin1Char(' '), 1)),
             "the send ended before the kill");
    child.kill();
    // What the killed send left in the cable goes, or the cable takes nothing the other way.
    for (QDeadlineTimer quiet(200), end(10000); !quiet.hasExpired() && !end.hasExpired();
         QThread::msleep(5)) {
        char drain[65536];
        // Each read that brings bytes allows another 200 ms, so the loop ends after that much
        // silence, or after ten seconds in all.
        if (::read(far, drain, sizeof drain) > 0) quiet.setRemainingTime(200);
    }
    ::close(far);

    ScriptedUi ui;
    ui.answers << UserInterface::Answer::Yes;
    TfmMain& window = startAgain(ui);
    QTRY_COMPARE(ui.questions.size(), 1);
    const qsizetype events = expected.section(QLatin1Char(' '), 3).count(QLatin1Char(','));
    // Plain replacement, not arg(), because most questions have no %2 and it simply finds nothing
    // there.
    question.replace(QLatin1String("%1"), m_pty->a()).replace(QLatin1String("%2"), QString::number(events));
    QVERIFY2(ui.questions.first().contains(question), qPrintable(ui.questions.first()));
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    QCOMPARE(doc.wholeData(), received);
    QCOMPARE(recordLine(*window.record()), expected);
    // The recovered bytes are the record's first, the port's new ones follow them there.
    if (!received.isEmpty()) QCOMPARE(doc.arrivalTimes().originOf(received.size() - 1), received.size() - 1);
    // New events follow the recovered ones, in the record and in the journal alike.
    part<TComPort>(window, "cp")->setPort(m_pty->a());
    window.link().Open_btnClick();
    QVERIFY(part<TComPort>(window, "cp")->connected());
    const int again = PtyPair::openRaw(m_pty->b());
    QVERIFY(PtyPair::writeAll(again, "more"));
    // Recovered bytes stay, and the four of "more" are added behind them.
    QTRY_COMPARE(doc.dataLength(), received.size() + 4);
    ::close(again);
    // The first new byte has the position right after the last recovered one, so the stream has no
    // gap and no position is used twice.
    QCOMPARE(doc.arrivalTimes().originOf(received.size()), received.size());
    const QString reopened = recordLine(*window.record());
    QVERIFY2(reopened.startsWith(QStringLiteral("record %1 ").arg(received.size() + 4)),
             qPrintable(reopened));
    // The old events must stand unchanged at the front, with times and positions, and something
    // must have been added behind them.
    QVERIFY2(reopened.section(QLatin1Char(' '), 3).startsWith(expected.section(QLatin1Char(' '), 3)) &&
                 reopened.size() > expected.size(),
             qPrintable(reopened));
    // Reading the journal back gives the same record as the window holds: another crash now would
    // lose neither the recovered part nor the new one.
    QCOMPARE(rebuiltRecord(window.captureJournal()->journalPath()), reopened);
    QCOMPARE(ui.errors, QStringList());
}

void TestCaptureJournal::safePointsStartAfresh_data() {
    // The text selects the branch in the test. Each action makes the bytes received before it no
    // longer need the journal, because they are saved or given up.
    QTest::addColumn<QString>("action");
    QTest::newRow("save") << QStringLiteral("save");
    QTest::newRow("bytes arriving during the save") << QStringLiteral("save while receiving");
    QTest::newRow("clear all") << QStringLiteral("clear all");
    QTest::newRow("new") << QStringLiteral("new");
    QTest::newRow("open") << QStringLiteral("open");
}

void TestCaptureJournal::safePointsStartAfresh() {
    QFETCH(QString, action);
    ScriptedUi ui;
    TfmMain& window = startAgain(ui);
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    part<TComPort>(window, "cp")->setPort(m_pty->a());
    window.link().Open_btnClick();
    QVERIFY(part<TComPort>(window, "cp")->connected());
    const int far = PtyPair::openRaw(m_pty->b());
    QVERIFY(PtyPair::writeAll(far, "before"));
    QTRY_COMPARE(doc.dataLength(), 6);
    // Taken before the action and read again after it, so the journal has to start over in the
    // same file.
    const QString journalPath = window.captureJournal()->journalPath();
    QVERIFY(!journalPath.isEmpty());

    const QString file = m_home->filePath(QStringLiteral("doc.bin"));
    QByteArray kept; // what the journal must still hold of the bytes before "after"
    journal::Base base;
    if (action == QLatin1String("save")) {
        doc.saveToFile(file, true);
        base = journal::Base::ofFile(file);
    } else if (action == QLatin1String("save while receiving")) {
        // The save's progress lets these in; they follow the saved bytes, not in the file.
        doc.onProgress = [&](THexProgressKind, const QString&, int, bool&) {
            // Progress is reported more than once, and waiting for the bytes turns the event loop
            // inside the callback. `kept` is set before the write, so only the first call writes.
            if (!kept.isEmpty()) return;
            kept = "during";
            PtyPair::writeAll(far, kept);
            QTRY_COMPARE(doc.dataLength(), 12);
        };
        doc.saveToFile(file, true);
        QCOMPARE(fileBytes(file), QByteArray("before"));
        base = journal::Base::ofFile(file);
    } else if (action == QLatin1String("clear all")) {
        // `base` stays at its default here and for "new": size 0 and no file.
        part<QToolButton>(window, "SpeedButton1")->click();
        QCOMPARE(doc.dataLength(), 0);
    } else if (action == QLatin1String("new")) {
        doc.newDocument();
    } else {
        QVERIFY(writeFileBytes(file, "file bytes"));
        doc.loadFromFile(file);
        base = journal::Base::ofFile(file);
    }
    QVERIFY(PtyPair::writeAll(far, "after"));
    // The length is the base, what came during the save, and the five bytes of "after": 6 + 0 + 5
    // = 11 for a plain save, 6 + 6 + 5 = 17 with bytes during it, 5 after clearing, 10 + 0 + 5 =
    // 15 after opening the file.
    QTRY_COMPARE(doc.dataLength(), base.size + kept.size() + 5);
    ::close(far);
    const journal::Content content = journal::read(journalPath);
    QByteArray recovered;
    QVERIFY(journal::streamBytes(journalPath, content,
                                 [&](const char* data, qint64 n) { recovered.append(data, n); }));
    // "before" must be gone, as the base now covers it or it was dropped; "during" must be there,
    // as it is not in the saved file.
    QCOMPARE(recovered, kept + "after");
    QVERIFY(content.base == base);
    // The port was opened before the journal started over, so its name has to be written again.
    QCOMPARE(content.port, m_pty->a());
    QCOMPARE(ui.errors, QStringList());
}

void TestCaptureJournal::unwritableFolderSaysSoOnce() {
    // A folder below a plain file can be made by no one, root included.
    const QString blocker = m_home->filePath(QStringLiteral("plain-file"));
    QVERIFY(writeFileBytes(blocker, "x"));
    ScriptedUi ui;
    TfmMainOptions options;
    options.settingsFileName = m_home->filePath(QStringLiteral("analyzer3.xml"));
    options.bookmarkFileName = m_home->filePath(QStringLiteral("analyzer3.ini"));
    options.journalFolder = blocker + QStringLiteral("/journal");
    m_window = std::make_unique<TfmMain>(options);
    TfmMain& window = *m_window;
    part<TComPort>(window, "cp")->setPort(m_pty->a());
    const int far = PtyPair::openRaw(m_pty->b());
    QByteArray sent;
    for (int round = 0; round < 2; ++round) { // a second open says nothing more
        // The same button opens and closes the port: this click opens it, the one at the end of
        // the round closes it.
        window.link().Open_btnClick();
        QVERIFY(part<TComPort>(window, "cp")->connected());
        const QByteArray burst(700, char('p' + round));
        QVERIFY(PtyPair::writeAll(far, burst));
        sent += burst;
        // Receiving must go on as usual without a journal; both bursts of 700 bytes arrive in
        // full.
        QTRY_COMPARE(part<THexEditorEx>(window, "HexEditorEx1")->document().dataLength(), sent.size());
        window.link().Open_btnClick();
    }
    ::close(far);
    QCOMPARE(part<THexEditorEx>(window, "HexEditorEx1")->document().wholeData(), sent);
    QCOMPARE(ui.errors.size(), 1);
    QVERIFY(ui.errors.first().contains(QStringLiteral("no longer protected")));
    QVERIFY(window.captureJournal()->journalPath().isEmpty());
}

void TestCaptureJournal::diskFullKeepsReceiving() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) QFAIL("unshare is missing");
    // The folder is needed as a mount point before the child starts.
    QVERIFY(QDir().mkpath(journalFolder()));
    // The journal folder is a 64 KiB tmpfs seen only by the child.
    const QString wrapper = QStringLiteral("exec %1 -Urm sh -c 'mount -t tmpfs -o size=64k none \"%2\" && exec \"$0\" \"$@\"' \"$@\"")
                                .arg(unshare, journalFolder());
    // Both shells and unshare replace themselves by exec, so the process that kill() ends is the
    // program itself. The outer "$@" begins with the program's path, which the inner shell gets as
    // $0. Mapping the user to root in the new namespace is what permits the mount.
    Child child(m_home->path(), {m_pty->a(), m_home->path(), journalFolder()}, wrapper);
    const QString open = child.waitFor([](const QString& l) { return l.startsWith(QLatin1String("open ")); });
    QVERIFY2(open.startsWith(QLatin1String("open 1")), qPrintable(child.log()));
    const int far = PtyPair::openRaw(m_pty->b());
    QByteArray sent;
    QString state;
    // Four bursts of 40000 bytes against 65536 bytes of space: the second no longer fits, and the
    // two after it arrive with the journal already failed.
    for (int i = 0; i < 4; ++i) {
        QByteArray burst(40000, char('A' + i));
        QVERIFY(PtyPair::writeAll(far, burst));
        sent += burst;
        state = child.waitForLength(sent.size());
        QVERIFY2(!state.isEmpty(), qPrintable(child.log()));
    }
    // The fourth burst came after the journal had failed: still one message.
    QCOMPARE(state.section(QLatin1Char(' '), 2, 2), QStringLiteral("1"));
    // The checksum covers all bytes sent so far, so none was lost or changed when the disk filled
    // up.
    QCOMPARE(state.section(QLatin1Char(' '), 3, 3).toUInt(), crc32c(sent.constData(), size_t(sent.size())));
    ::close(far);
    // Kept in a variable because log() empties standard error, and two checks need the text.
    const QString log = child.log();
    QVERIFY2(log.contains(QStringLiteral("no longer protected against a crash")), qPrintable(log));
    QVERIFY2(log.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(log));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetApplicationTitle();
    const QStringList args = QCoreApplication::arguments();
    // The test starts its own executable as the child. Five arguments are the least for that: the
    // program, --capture, the port, the home folder and the journal folder; mid(2) passes on what
    // follows --capture.
    if (args.size() >= 5 && args[1] == QLatin1String("--capture")) return runCapture(args.mid(2));
    TestCaptureJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capturejournal.moc"
