// The file commands through the real main window: open, edit, save with backup, reopen with
// the bookmarks back, closing with the save question answered each way, and which of them
// begin a new record of the line.

#include "tst_mainwindow_fixture.h"

#include "capture/capturesource.h"
#include "capture/timeline.h"
#include "serial/serialcommands.h"

#include "storage/inifile.h"
#include "testsupport.h"
#include "timeline/timelinecommands.h"
#include "timeline/timelinepanel.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

// Builds an accepted answer for the scripted file dialogs. A test queues it in openChoices or
// saveChoices before triggering the command, because the command takes its choice while trigger()
// runs. filterIndex keeps its default unless the caller sets it, as the CSV export does.
UserInterface::FileChoice chosen(const QString& name) {
    UserInterface::FileChoice choice;
    choice.accepted = true;
    choice.fileName = name;
    return choice;
}

} // namespace

// The tests script the dialogs through the queues in f.ui, trigger the real commands, then compare
// the document, the bytes on disk and the record. Each test builds its own MainWindowFixture, so a
// row starts with a new window and empty queues. Command states are read after f.idle(), since the
// idle pass is what refreshes them.
class TestMainWindowFiles : public QObject {
    Q_OBJECT
private slots:
    void openEditSaveReopenClose_data();
    void openEditSaveReopenClose();
    void commandLineRestoresBookmarks_data();
    void commandLineRestoresBookmarks();
    void commandsThatBeginANewRecord_data();
    void commandsThatBeginANewRecord();
    void savedRecordComesBackWithItsFile();
    void exportTimelineOfTheRecord_data();
    void exportTimelineOfTheRecord();
    void exportTimelineOfTheSelectedRows();
};

// When the question comes, the disk holds v12 and the document v123. Yes writes the third byte, No
// closes without it, and Cancel writes nothing and keeps the window open. The answer travels as an
// int and is cast back where it is queued.
void TestMainWindowFiles::openEditSaveReopenClose_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("yes") << int(UserInterface::Answer::Yes) << true << QByteArray("v123");
    QTest::newRow("no") << int(UserInterface::Answer::No) << true << QByteArray("v12");
    QTest::newRow("cancel") << int(UserInterface::Answer::Cancel) << false << QByteArray("v12");
}

void TestMainWindowFiles::openEditSaveReopenClose() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, onDisk);
    MainWindowFixture f;
    TfmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString name = f.dir.filePath("data.bin");
    QVERIFY(writeFileBytes(name, "v1"));

    f.ui.openChoices << chosen(name);
    w.command("acFileOpen")->trigger();
    QCOMPARE(f.incoming().wholeData(), QByteArray("v1"));
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("-"));
    f.idle();
    QVERIFY(!w.command("acFileSave")->isEnabled());

    // Edit and save in place: the old file becomes the backup.
    f.incoming().appendBytes("2", 1);
    // The append alone does not enable Save; the command state changes in the idle pass, so the
    // check below needs it.
    f.idle();
    QVERIFY(w.command("acFileSave")->isEnabled());
    w.command("acFileSave")->trigger();
    QCOMPARE(fileBytes(name), QByteArray("v12"));
    QCOMPARE(fileBytes(name + ".bak"), QByteArray("v1"));
    QVERIFY(!f.incoming().isChanged());

    // Reopen: leaving the document stores its bookmarks, loading brings them back.
    f.incoming().setBookmark(1, 0x1234, false);
    f.ui.openChoices << chosen(name);
    w.command("acFileOpen")->trigger();
    // The save cleared the changed flag and setting a bookmark does not raise it, so opening the
    // file again asks nothing.
    QVERIFY(f.ui.questions.isEmpty());
    QCOMPARE(f.incoming().bookmark(1).position, 0x1234);
    QCOMPARE(IniFile(f.bookmarkFile()).readString("Bookmarks", name, QString()),
             QStringLiteral("000003CB01000000000000123400"));

    f.incoming().appendBytes("3", 1);
    // The reopen stored a bookmark under this file's key. Clearing it now lets the check after
    // closing tell a removed key from the older entry left in place.
    f.incoming().clearBookmark(1);
    f.ui.answers << UserInterface::Answer(answer);
    QCOMPARE(w.close(), closes);
    QCOMPARE(f.ui.questions, QStringList{QStringLiteral("Save changes to %1?").arg(name)});
    QCOMPARE(w.isVisible(), !closes);
    QCOMPARE(fileBytes(name), onDisk);
    // The backup is one save behind the file. Yes saves a second time, so v123 sits beside v12; No
    // and Cancel write nothing, and the backup from the first save still holds v1.
    QCOMPARE(fileBytes(name + ".bak"), onDisk == "v123" ? QByteArray("v12") : QByteArray("v1"));
    // The bookmarks are stored whatever the answer: none left, so the key is gone.
    QCOMPARE(IniFile(f.bookmarkFile()).readString("Bookmarks", name, "?"), QStringLiteral("?"));
    // Answering No closes the window but does not reset the document, which still counts as
    // changed. Yes is the one answer that leaves it unchanged.
    QCOMPARE(f.incoming().isChanged(), !closes || onDisk != "v123");
    QVERIFY2(f.ui.errors.isEmpty(), qPrintable(f.ui.errors.join('|')));
}

// The stored strings differ in one character, 3CB against 3CC, which is enough to reject the whole
// entry. Position -1 is what an unset bookmark reports.
void TestMainWindowFiles::commandLineRestoresBookmarks_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("stored bookmarks") << "000003CB01000000000000123400" << qint64(0x1234) << QStringList{};
    QTest::newRow("bad checksum") << "000003CC01000000000000123400" << qint64(-1)
                                  << QStringList{"Invalid Bookmark Format"};
}

void TestMainWindowFiles::commandLineRestoresBookmarks() {
    QFETCH(QString, stored);
    QFETCH(qint64, position);
    QFETCH(QStringList, errors);
    MainWindowFixture f;
    const QString name = f.dir.filePath("cmd.bin");
    QVERIFY(writeFileBytes(name, "abc"));
    // The entry must be in place before create(), because the file named on the command line is
    // loaded, and its bookmarks restored, while the window is being set up.
    IniFile(f.bookmarkFile()).writeString("Bookmarks", name, stored);
    f.create({name});
    QCOMPARE(f.incoming().wholeData(), QByteArray("abc"));
    // A rejected entry costs the bookmarks and reports one error, but the file itself is loaded
    // all the same.
    QCOMPARE(f.incoming().bookmark(1).position, position);
    QCOMPARE(f.ui.errors, errors);
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("-"));
}

// Save As keeps the current record beside the bytes (the one a Clear All began, too), and
// Open makes it the window's record again.
void TestMainWindowFiles::savedRecordComesBackWithItsFile() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    const QString first = f.dir.filePath("first.bin");
    const QString second = f.dir.filePath("second.bin");
    f.incoming().appendBytes("ab", 2);
    // One event of this kind marks the first record. The second gets two events of another kind,
    // so count and kind together show which record an Open brought back.
    w.serialCommands().recordLineStateUnknown();
    f.ui.saveChoices << chosen(first);
    w.command("acFileSaveAs")->trigger();
    // Clear All begins a new record, so the unknown state noted above must not turn up in what is
    // saved with the second file.
    part<QAbstractButton>(w, "SpeedButton1")->click();
    w.serialCommands().recordLineState(0, capture::line::Cts);
    w.serialCommands().recordLineState(capture::line::Cts, 0);
    f.incoming().appendBytes("cd", 2);
    f.ui.saveChoices << chosen(second);
    w.command("acFileSaveAs")->trigger();
    QVERIFY2(f.ui.errors.isEmpty(), qPrintable(f.ui.errors.join('|')));

    const struct {
        QString name;
        qint64 events;
        capture::Kind kind;
    } files[] = {{first, 1, capture::Kind::LineStateUnknown}, {second, 2, capture::Kind::LineState}};
    // The window still holds the second record, with two events, when the loop starts. Opening the
    // first file must bring the count to 1, and opening the second must bring it back to 2, so
    // neither pass succeeds by leaving the record alone.
    for (const auto& file : files) {
        f.ui.openChoices << chosen(file.name);
        w.command("acFileOpen")->trigger();
        QVERIFY2(f.ui.errors.isEmpty(), qPrintable(f.ui.errors.join('|')));
        QCOMPARE(f.incoming().documentName(), file.name);
        // The window and the serial commands must point at the same record after an Open;
        // otherwise new line events would go into a record the window does not use.
        QCOMPARE(w.record(), w.serialCommands().record());
        QCOMPARE(w.record()->count(), file.events);
        QCOMPARE(w.record()->event(0)->kind, file.kind);
    }
}

void TestMainWindowFiles::exportTimelineOfTheRecord_data() {
    QTest::addColumn<bool>("altHeld");
    QTest::newRow("written") << false;
    // Alt held stops a long operation, as it stops a save.
    QTest::newRow("stopped") << true;
}

void TestMainWindowFiles::exportTimelineOfTheRecord() {
    QFETCH(bool, altHeld);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // Replaces the keyboard query, so the row decides whether Alt is held. It has to be set before
    // the export starts, as the export asks during its run.
    w.queryKeyboardModifiers = [altHeld] { return altHeld ? Qt::AltModifier : Qt::NoModifier; };
    QAction* exportTimeline = w.command("acFileExportTimeline");
    f.idle();
    QVERIFY(!exportTimeline->isEnabled());

    w.serialCommands().recordLineStateUnknown();
    f.idle();
    QVERIFY(exportTimeline->isEnabled());
    const QString name = f.dir.filePath("timeline.csv");
    UserInterface::FileChoice csv = chosen(name);
    // Selects CSV. The selected rows test leaves the index at its default with a .txt name and
    // gets the text format.
    csv.filterIndex = 1;
    f.ui.saveChoices << csv;
    exportTimeline->trigger();
    // The progress panel returns to the dash whether the export finished or was stopped.
    QCOMPARE(f.panel(TfmMain::ProgressPanel), QStringLiteral("-"));
    if (altHeld) {
        QCOMPARE(f.ui.errors, QStringList{"Operation Cancelled"});
        // A stopped export must leave no partial file behind.
        QVERIFY(!QFileInfo::exists(name));
    } else {
        QVERIFY2(f.ui.errors.isEmpty(), qPrintable(f.ui.errors.join('|')));
        // The expected bytes come from the same writer, so this checks that the command picks the
        // right record and format and that the bytes reach the disk whole, not the format itself.
        QByteArray expected;
        capture::writeTimeline(*w.record(), capture::TimelineFormat::Csv, [&](const char* data, qint64 size) {
            expected.append(data, qsizetype(size));
        });
        QCOMPARE(fileBytes(name), expected);
    }

    // New begins an empty record: nothing to export again.
    w.command("acFileNew")->trigger();
    f.idle();
    QVERIFY(!exportTimeline->isEnabled());
}

void TestMainWindowFiles::exportTimelineOfTheSelectedRows() {
    // Rows picked in the panel, apart from each other: the export writes those alone, each as
    // it reads in a whole export.
    MainWindowFixture f;
    TfmMain& w = f.create();
    for (int i = 0; i < 4; ++i)
        w.serialCommands().recordLineStateUnknown();
    timeline::TimelinePanel& panel = w.timelineCommands().panel();
    // The panel's model catches up with the record through the event loop, so the rows must be
    // waited for before they are selected.
    QTRY_COMPARE(panel.model().rowCount(), 4);
    QItemSelectionModel& selection = *panel.view().selectionModel();
    // The rows are picked in reverse, 3 before 1, while the expected file has row 1 first: the
    // order of selecting must not matter.
    for (const int row : {3, 1})
        selection.select(panel.model().index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString name = f.dir.filePath("picked.txt");
    f.ui.saveChoices << chosen(name);
    f.idle();
    w.command("acFileExportTimeline")->trigger();
    QVERIFY2(f.ui.errors.isEmpty(), qPrintable(f.ui.errors.join('|')));
    capture::TimelineRows rows;
    rows.update(*w.record());
    QByteArray expected;
    const auto into = [&](const char* data, qint64 size) { expected.append(data, qsizetype(size)); };
    // The ranges exclude their end, so {1, 2} is row 1 and {3, 4} is row 3. The first call also
    // writes the offset line; the second adds its row without repeating it.
    capture::writeTimeline(*w.record(), rows, {1, 2}, capture::TimelineFormat::Text, into);
    capture::writeTimelineRows(*w.record(), rows, {3, 4}, capture::TimelineFormat::Text, into);
    QCOMPARE(fileBytes(name), expected);
    QCOMPARE(fileBytes(name).count('\n'), 3); // the offset line and two rows
}

QTEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindow_files.moc"

void TestMainWindowFiles::commandsThatBeginANewRecord_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("begins");
    QTest::newRow("New") << "acFileNew" << true;
    QTest::newRow("Open") << "acFileOpen" << true;
    QTest::newRow("Clear All") << "SpeedButton1" << true;
    // Save As is the counterexample: it writes the record out and goes on with the same one.
    QTest::newRow("Save As") << "acFileSaveAs" << false;
}

void TestMainWindowFiles::commandsThatBeginANewRecord() {
    QFETCH(QString, command);
    QFETCH(bool, begins);
    MainWindowFixture f;
    TfmMain& w = f.create();
    const QString name = f.dir.filePath("data.bin");
    QVERIFY(writeFileBytes(name, "v1"));
    f.incoming().appendBytes("ab", 2);
    w.serialCommands().recordLineStateUnknown();
    // Taken before the command runs and compared afterwards just as an address, since the command
    // may have replaced the record it points to.
    const capture::CaptureSource* before = w.record();
    QCOMPARE(before, w.serialCommands().record());
    QCOMPARE(before->count(), qint64(1));

    // The same answers are queued for each row; a command takes those it asks for and the rest
    // stay unused.
    f.ui.openChoices << chosen(name);
    f.ui.saveChoices << chosen(f.dir.filePath("saved.bin"));
    f.ui.answers << UserInterface::Answer::No; // New and Open ask first: the data is changed
    // Clear All is a button on the window, not an action, so it is clicked instead of looked up by
    // command().
    if (command == QLatin1String("SpeedButton1"))
        part<QAbstractButton>(w, "SpeedButton1")->click();
    else
        w.command(command)->trigger();
    QVERIFY2(f.ui.errors.isEmpty(), qPrintable(f.ui.errors.join('|')));
    QCOMPARE(w.record() != before, begins);
    // Open also starts from zero events here: data.bin was written by the test itself, with no
    // record saved beside it.
    QCOMPARE(w.record()->count(), begins ? qint64(0) : qint64(1));
}
