// Start-up and shutdown: the creation handler's state, the command line, the first show's
// settings restore, the close query and the save during destruction.

#include "tst_mainwindow_fixture.h"

#include "app/formstorage.h"
#include "comport/comport.h"
#include "comport/widget/comcombobox.h"
#include "core/exception.h"
#include "core/filename.h"
#include "document/editcommands.h"
#include "ptypair.h"
#include "storage/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records what the main window asks of its surroundings: seams() builds callbacks that count each
// call and keep its arguments, while the bool fields steer what those callbacks answer or throw.
// Tests set the steering fields first, pass seams() to create(), then read the counters. The
// callbacks read the fields when they run, not when seams() is called.
struct SeamLog {
    int restoreBookmarks = 0;
    int storeBookmarks = 0;
    int querySaveChanges = 0;
    int showPrintWindow = 0;
    int terminations = 0;
    QList<int> exitCodes;
    bool printSucceeds = true;
    bool autoPrint = false;
    QAction* setupCommand = nullptr;
    // -1 has every bit set, so a value never filled in by the print callback cannot pass the check
    // that the selection-only and current-view bits are clear.
    int printFlags = -1;
    bool mayClose = true;
    bool storeThrows = false;
    bool restoreThrows = false;

    // The lambdas capture this, so they keep writing to the object seams() was called on; a copy
    // of the log would see none of the calls.
    TfmMainSeams seams() {
        TfmMainSeams s;
        s.RestoreBookmarks = [this] {
            ++restoreBookmarks;
            if (restoreThrows) throw Exception(QStringLiteral("Invalid Bookmark Format"));
        };
        s.StoreBookmarks = [this] {
            // Counted before the possible throw, so a failed store still shows as one call;
            // closeQueryDecides expects 1 in its throwing row too.
            ++storeBookmarks;
            if (storeThrows) throw Exception(QStringLiteral("In x.ini kann nicht geschrieben werden"));
        };
        s.QuerySaveChanges = [this] {
            ++querySaveChanges;
            return mayClose;
        };
        s.ShowPrintWindow = [this](THexEditorEx& view, QAction* setup, bool autoPrintFlag) {
            ++showPrintWindow;
            autoPrint = autoPrintFlag;
            setupCommand = setup;
            // The flags are copied during the call, so the test sees the options as they stood
            // when printing was requested.
            printFlags = view.printOptions().Flags;
            return printSucceeds;
        };
        s.RequestTermination = [this](int exitCode) {
            ++terminations;
            exitCodes << exitCode;
        };
        return s;
    }
};

} // namespace

// Qt Test runs the private slots as tests, and takes a slot named like a test plus "_data" as that
// test's row source, so such pairs must be renamed together. Each test builds its own
// MainWindowFixture, so no window or settings file carries over from one test to the next.
class TestMainWindowLifecycle : public QObject {
    Q_OBJECT
private slots:
    void creationState();
    void commandLine_data();
    void commandLine();
    void commandLineErrorSkipsTheRest();
    void commandLineNameNotUtf8();
    void closeQueryClosesOpenPort();
    void closeQueryDecides_data();
    void closeQueryDecides();
    void exitCommandCloses();
    void savesDuringDestructionWhenNotClosed();
    void malformedSettingsReportedOnFirstShow();
    void unwritableSettingsReportedOnceAtExit_data();
    void unwritableSettingsReportedOnceAtExit();
    void settingsRestoredOnFirstShow();
};

void TestMainWindowLifecycle::creationState() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QVERIFY(w.searchCommands().FindRec.FindData.isEmpty());
    QCOMPARE(w.editCommands().GotoText, QStringLiteral("+0x100"));
    QVERIFY(w.BookmarkIni());
    QCOMPARE(w.BookmarkIni()->fileName(), f.bookmarkFile());
    QVERIFY(!part<TComPort>(w, "cp")->connected());
    QVERIFY(w.idleHandler());
}

// Rows cover three outcomes: the file loads, the name is ignored silently, or it is refused with a
// message. Only a loaded file can lead to printing, and only through an exact lower-case "/p" as
// the second of two arguments: "/P" and "/x" load without printing, and a third argument stops
// even the load.
void TestMainWindowLifecycle::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("prints");
    QTest::addColumn<bool>("printSucceeds");
    QTest::addColumn<QString>("reason"); // of the "Cannot open" message; empty: no message
    // "FILE" stands for an existing data file, "MISSING" for a name that does not exist.
    QTest::newRow("no arguments") << QStringList{} << false << false << true << "";
    QTest::newRow("existing file") << QStringList{"FILE"} << true << false << true << "";
    QTest::newRow("existing file /p") << QStringList{"FILE", "/p"} << true << true << true << "";
    QTest::newRow("existing file /p, print fails")
        << QStringList{"FILE", "/p"} << true << true << false << "";
    QTest::newRow("existing file /P") << QStringList{"FILE", "/P"} << true << false << true << "";
    QTest::newRow("existing file other switch") << QStringList{"FILE", "/x"} << true << false << true << "";
    QTest::newRow("three arguments") << QStringList{"FILE", "/p", "more"} << false << false << true << "";
    QTest::newRow("missing file") << QStringList{"MISSING"} << false << false << true << "";
    QTest::newRow("missing file /p") << QStringList{"MISSING", "/p"} << false << false << true << "";
    // The link itself exists but its target does not, so it must count as missing and stay silent,
    // unlike the folder, FIFO and device rows.
    QTest::newRow("dangling symlink") << QStringList{"DANGLING"} << false << false << true << "";
    // The path runs through a regular file as if it were a folder, so the lookup fails and the
    // name is treated as missing.
    QTest::newRow("below a file") << QStringList{"BELOW"} << false << false << true << "";
    // Existing names that are no regular file get the Open dialog's message.
    QTest::newRow("folder") << QStringList{"FOLDER", "/p"} << false << false << true << "Is a directory";
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never
    // reaches an end, so both have to be refused before any read or start-up would hang.
    QTest::newRow("FIFO") << QStringList{"FIFO"} << false << false << true << "Not a regular file";
    QTest::newRow("symlink to /dev/zero")
        << QStringList{"ZERO", "/p"} << false << false << true << "Not a regular file";
}

void TestMainWindowLifecycle::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, loads);
    QFETCH(bool, prints);
    QFETCH(bool, printSucceeds);
    QFETCH(QString, reason);
    MainWindowFixture f;
    const QString file = f.dir.filePath(QStringLiteral("data.bin"));
    {
        // The inner scope closes the file, which flushes it, before the window under test reads
        // it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(70000, 'z')); // more than one progress block
    }
    // Placeholders are replaced in place, so arguments.at(0) further down is the real path that
    // the error message has to quote. "/p" and the other plain arguments match no branch and stay
    // as they are.
    for (QString& a : arguments) {
        if (a == QLatin1String("FILE"))
            a = file;
        else if (a == QLatin1String("MISSING"))
            a = f.dir.filePath(QStringLiteral("missing.bin"));
        else if (a == QLatin1String("FOLDER"))
            a = f.dir.path();
        else if (a == QLatin1String("BELOW"))
            a = file + QStringLiteral("/inner.bin");
        else if (a == QLatin1String("DANGLING") || a == QLatin1String("ZERO") || a == QLatin1String("FIFO")) {
            // The placeholder in lower case becomes the entry's name in the fixture's folder, for
            // example "ZERO" becomes "zero".
            const QString name = f.dir.filePath(a.toLower());
            const QByteArray path = QFile::encodeName(name);
            if (a == QLatin1String("FIFO"))
                QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            else
                QCOMPARE(
                    ::symlink(a == QLatin1String("ZERO") ? "/dev/zero" : "nowhere.bin", path.constData()), 0);
            a = name;
        }
    }
    SeamLog log;
    log.printSucceeds = printSucceeds;
    TfmMain& w = f.create(arguments, log.seams());

    QCOMPARE(f.incoming().dataLength(), loads ? 70000 : 0);
    QCOMPARE(log.restoreBookmarks, loads ? 1 : 0);
    // The panel keeps "Progress" as long as no load was tried and shows "-" afterwards, also when
    // the file was refused. A missing file therefore leaves "Progress", while a folder gives "-".
    QCOMPARE(f.panel(TfmMain::ProgressPanel),
             loads || !reason.isEmpty() ? QStringLiteral("-") : QStringLiteral("Progress"));
    QCOMPARE(log.showPrintWindow, prints ? 1 : 0);
    // Termination is requested once per print run whether or not the print succeeded; only the
    // exit code differs.
    QCOMPARE(log.terminations, prints ? 1 : 0);
    // A print that did not print ends the unattended run with a failure status.
    QCOMPARE(log.exitCodes, prints ? QList<int>{printSucceeds ? 0 : 1} : QList<int>{});
    if (prints) {
        QVERIFY(log.autoPrint);
        QCOMPARE(log.setupCommand, w.command("acFilePrintSetup"));
        // An unattended print covers the whole data: neither restricting flag may be set, while
        // the selection is still marked in bold.
        QCOMPARE(log.printFlags & (pfSelectionOnly | pfCurrentViewOnly), 0);
        QVERIFY(log.printFlags & pfSelectionBold);
    }
    // Neither loading nor the termination request may raise the save question, which nobody would
    // be there to answer in an unattended run.
    QCOMPARE(log.querySaveChanges, 0);
    if (reason.isEmpty())
        QCOMPARE(f.ui.errors, QStringList());
    else
        QCOMPARE(f.ui.errors,
                 QStringList{QStringLiteral("Cannot open %1.\r\n(%2.)").arg(arguments.at(0), reason)});
}

// An exception from the bookmark restore ends the command line handling: its text is reported
// once, and the print and the termination that "/p" would otherwise bring do not happen. Creation
// itself still completes, so the window remains usable.
void TestMainWindowLifecycle::commandLineErrorSkipsTheRest() {
    MainWindowFixture f;
    const QString file = f.dir.filePath(QStringLiteral("data.bin"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("abc");
    }
    SeamLog log;
    log.restoreThrows = true;
    TfmMain& w = f.create({file, QStringLiteral("/p")}, log.seams());
    QCOMPARE(f.ui.errors, QStringList{QStringLiteral("Invalid Bookmark Format")});
    QCOMPARE(log.showPrintWindow, 0);
    QCOMPARE(log.terminations, 0);
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("-"));
    // The window is still fully built.
    QVERIFY(w.idleHandler());
    f.idle();
    QCOMPARE(w.windowTitle(), QStringLiteral("Zarvix RS Analyzer"));
}

// A file name on Linux is a plain byte string. The bytes FF and FE never occur in UTF-8, so
// decoding this name to a QString in the usual way loses them; loading, saving and the backup must
// still reach the original name.
void TestMainWindowLifecycle::commandLineNameNotUtf8() {
    MainWindowFixture f;
    // The hex escape ends at the dot only because a dot is no hex digit; a letter from a to f or a
    // digit placed there would be read as part of the escape.
    const QByteArray raw = QFile::encodeName(f.dir.path()) + "/x\xFF\xFE.bin";
    // Uses the system calls directly, since a QString path could not carry these bytes. If open
    // fails, fd is -1, close(-1) fails as well and the result is false.
    auto write = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && written;
    };
    // Reads at most 64 bytes, enough for the few written here. A failure returns "unreadable", so
    // it cannot be mistaken for an empty file.
    auto read = [](const QByteArray& path) {
        QByteArray bytes(64, '\0');
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd >= 0 ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
        if (fd >= 0) ::close(fd);
        return got < 0 ? QByteArray("unreadable") : bytes.left(got);
    };
    QVERIFY(write(raw, "v1"));
    const char* argv[] = {"analyzer", raw.constData()};
    // The raw argv goes through files::commandLine, so the test covers the conversion of the name
    // as well as its later use.
    TfmMain& w = f.create(files::commandLine(2, argv));
    QCOMPARE(f.ui.errors, QStringList());
    QCOMPARE(f.incoming().wholeData(), QByteArray("v1"));

    // Appending one byte turns "v1" into "v12", which lets the checks below tell the saved file
    // from the backup holding the earlier content.
    f.incoming().appendBytes("2", 1);
    f.idle();
    w.command("acFileSave")->trigger();
    QCOMPARE(f.ui.errors, QStringList());
    QCOMPARE(read(raw), QByteArray("v12"));
    QCOMPARE(read(raw + ".bak"), QByteArray("v1"));
    // Nothing went to the name with the bytes replaced.
    QVERIFY(!QFileInfo::exists(QFile::decodeName(raw)));
}

void TestMainWindowLifecycle::closeQueryClosesOpenPort() {
    // Declared before the fixture and so destroyed after it: the pty still exists while the window
    // goes away, even when a check fails with the port open.
    PtyPair pty;
    QVERIFY2(pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
    MainWindowFixture f;
    SeamLog log;
    // Refusing the close keeps the window alive, so the test can see that the port is closed and
    // the bookmarks are stored even though the window stays.
    log.mayClose = false;
    TfmMain& w = f.create({}, log.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    part<TComPort>(w, "cp")->setPort(pty.a());
    part<QToolButton>(w, "Open_btn")->click();
    QVERIFY2(part<TComPort>(w, "cp")->connected(), qPrintable(f.ui.errors.join('|')));
    QCOMPARE(part<QToolButton>(w, "Open_btn")->text(), QStringLiteral("Close"));

    QVERIFY(!w.close()); // the save question says no
    QVERIFY(w.isVisible());
    QVERIFY(!part<TComPort>(w, "cp")->connected());
    QCOMPARE(part<QToolButton>(w, "Open_btn")->text(), QStringLiteral("Open"));
    QCOMPARE(log.querySaveChanges, 1);
    QCOMPARE(log.storeBookmarks, 1);
    QVERIFY(!w.formStorage().saved());
    QVERIFY(f.ui.errors.isEmpty());
}

// The window closes only if the answer is yes and the bookmarks could be stored; in the last row a
// yes does not outweigh the failed store.
void TestMainWindowLifecycle::closeQueryDecides_data() {
    QTest::addColumn<bool>("mayClose");
    QTest::addColumn<bool>("storeThrows");
    QTest::addColumn<bool>("closes");
    QTest::newRow("allowed") << true << false << true;
    QTest::newRow("refused") << false << false << false;
    QTest::newRow("bookmarks cannot be stored") << true << true << false;
}

void TestMainWindowLifecycle::closeQueryDecides() {
    QFETCH(bool, mayClose);
    QFETCH(bool, storeThrows);
    QFETCH(bool, closes);
    MainWindowFixture f;
    SeamLog log;
    log.mayClose = mayClose;
    log.storeThrows = storeThrows;
    TfmMain& w = f.create({}, log.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QCOMPARE(w.close(), closes);
    QCOMPARE(w.isVisible(), !closes);
    QCOMPARE(log.storeBookmarks, 1); // whatever the answer
    // A refused close must leave the form storage unsaved and the settings file unwritten, as the
    // window lives on and its settings may still change.
    QCOMPARE(w.formStorage().saved(), closes);
    QCOMPARE(QFileInfo::exists(f.settingsFile()), closes);
    QCOMPARE(f.ui.errors.size(), storeThrows ? 1 : 0);
}

// The exit command takes the same route as closing the window, which shows in the save question
// being asked exactly once.
void TestMainWindowLifecycle::exitCommandCloses() {
    MainWindowFixture f;
    SeamLog log;
    TfmMain& w = f.create({}, log.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.command("acFileExit")->trigger();
    QVERIFY(!w.isVisible());
    QCOMPARE(log.querySaveChanges, 1);
}

void TestMainWindowLifecycle::savesDuringDestructionWhenNotClosed() {
    MainWindowFixture f;
    f.create();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(!QFileInfo::exists(f.settingsFile()));
    // Destroying the window without a close must write the settings. The test goes through
    // f.window throughout, because a reference from create() would dangle after this line.
    f.window.reset();
    QVERIFY(QFileInfo::exists(f.settingsFile()));
}

void TestMainWindowLifecycle::malformedSettingsReportedOnFirstShow() {
    MainWindowFixture f;
    {
        QFile out(f.settingsFile());
        QVERIFY(out.open(QIODevice::WriteOnly));
        // cp_Port is still open when fmMain ends, and Configuration is never closed, so the XML is
        // not well formed.
        out.write("<Configuration><fmMain><cp_Port>x</fmMain>");
    }
    TfmMain& w = f.create();
    QVERIFY(f.ui.errors.isEmpty()); // read on show, not on creation
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(f.ui.errors.size(), 1);
    QVERIFY2(f.ui.errors.first().startsWith(QStringLiteral("Invalid XML Element: ")),
             qPrintable(f.ui.errors.first()));
    QCOMPARE(part<TComComboBox>(w, "ccb2")->currentText(), QStringLiteral("9600")); // design settings kept
    w.hide();
    w.show();
    QCOMPARE(f.ui.errors.size(), 1); // once per run
}

void TestMainWindowLifecycle::unwritableSettingsReportedOnceAtExit_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("closed"); // false: destroyed without a close, as after "/p"
    for (const char* kind : {"FIFO", "folder", "symlink to /dev/null"}) {
        // Qt Test turns a const char* streamed into a row into a QString, which matches the type
        // of the "kind" column.
        QTest::addRow("%s, closed", kind) << kind << true;
        QTest::addRow("%s, destroyed", kind) << kind << false;
    }
}

void TestMainWindowLifecycle::unwritableSettingsReportedOnceAtExit() {
    QFETCH(QString, kind);
    QFETCH(bool, closed);
    MainWindowFixture f;
    const QByteArray path = QFile::encodeName(f.settingsFile());
    // The settings path exists but is no regular file, so reading on show and writing at exit both
    // fail. A kind other than the first two ends up in the symlink branch, so a new row needs its
    // own branch here.
    if (kind == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
    else
        QCOMPARE(::symlink("/dev/null", path.constData()), 0);
    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(f.ui.errors.size(), 1); // cannot be read
    if (closed) {
        QVERIFY(w.close());
        QCOMPARE(f.ui.errors.size(), 2);
    }
    // Both ways must end at two errors, one for reading and one for writing. After a close the
    // second is already there and destruction must not add a third; without a close the count goes
    // from 1 to 2 here.
    f.window.reset();
    QCOMPARE(f.ui.errors.size(), 2);
    QCOMPARE(f.ui.errors.last(), QStringLiteral("In %1 kann nicht geschrieben werden").arg(f.settingsFile()));
}

void TestMainWindowLifecycle::settingsRestoredOnFirstShow() {
    MainWindowFixture f;
    {
        f.create();
        // Combo box and port are set separately, both away from the 9600 a new window starts with,
        // so each restored value can be told from its default.
        part<TComComboBox>(*f.window, "ccb2")->setItemIndexQuietly(10); // "38400"
        part<TComPort>(*f.window, "cp")->setBaudRate(br38400);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(f.window->close());
        // The first window is gone before the second is created in the same fixture, so the
        // settings can reach the new one only through the file.
        f.window.reset();
    }
    TfmMain& w = f.create();
    // Still the default before the show, which proves that the restore happens on the first show
    // and not during creation.
    QCOMPARE(part<TComPort>(w, "cp")->baudRate(), br9600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(part<TComPort>(w, "cp")->baudRate(), br38400);
    QCOMPARE(part<TComComboBox>(w, "ccb2")->currentText(), QStringLiteral("38400"));
    QVERIFY(f.ui.errors.isEmpty());
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowLifecycle)
#include "tst_mainwindow_lifecycle.moc"
