// The file commands on a view: which path a save takes, the save question, the open dialog's
// read-only choice, failures and the bookmarks kept in the INI file.

#include "capture/capturefile.h"
#include "core/filename.h"
#include "core/privatefolder.h"
#include "document/bookmarkkey.h"
#include "document/filecommands.h"
#include "hexview/widget/hexeditor.h"
#include "scriptedui.h"
#include "storage/inifile.h"
#include "testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records what the open dialog is started with.
class RecordingUi : public ScriptedUi {
public:
    // Each open dialog adds an entry, whether it is then accepted or cancelled, so the size of the
    // list also counts the dialogs shown.
    QList<FileChoice> openInitials;
    // An empty list after a save means the save went straight to the document's own file without
    // asking for a name.
    QStringList saveInitials;
    // The start values are noted before the scripted answer is fetched, so a cancelled dialog
    // leaves its trace too.
    FileChoice openFile(const QString& title, const QString& filter, const FileChoice& initial) override {
        openInitials << initial;
        return ScriptedUi::openFile(title, filter, initial);
    }
    FileChoice saveFile(const QString& title, const QString& filter, const QString& initialName) override {
        saveInitials << initialName;
        return ScriptedUi::saveFile(title, filter, initialName);
    }
};

// An accepted dialog answer, to be queued in openChoices or saveChoices. Tests that want a
// cancelled dialog queue nothing, since an empty queue acts as Cancel.
UserInterface::FileChoice chosen(const QString& name, bool readOnly = false) {
    UserInterface::FileChoice choice;
    choice.accepted = true;
    choice.fileName = name;
    choice.readOnly = readOnly;
    return choice;
}

// One temporary folder, one view and the commands working on it. Members are destroyed in reverse
// order, so `files` goes first, while the document and the INI object it was given still exist.
// Keep it declared after both.
struct Fixture {
    RecordingUi ui;
    QTemporaryDir dir;
    THexEditorEx view;
    std::unique_ptr<IniFile> ini;
    // Counts the calls of the shell's reset callback. Tests expect exactly one per open or failed
    // save, also when the command ends in an error.
    int progressResets = 0;
    std::unique_ptr<FileCommands> files;

    Fixture() {
        ShellContext context;
        // The callback holds the address of this fixture, so a Fixture has to stay where it was
        // constructed.
        context.resetProgress = [this] { ++progressResets; };
        files = std::make_unique<FileCommands>(view.document(), context);
        // Only the name is set here. The file does not exist until a test or a bookmark store
        // writes it, which storeAndRestoreBookmarks relies on.
        useIni(dir.filePath(QStringLiteral("analyzer.ini")));
    }
    // The fixture owns the IniFile and the commands get a bare pointer, so the two must be
    // replaced together. Tests call this again to point the commands at an INI name that cannot be
    // used.
    void useIni(const QString& fileName) {
        ini = std::make_unique<IniFile>(fileName);
        files->setBookmarkIni(ini.get());
    }
    HexDocument& doc() { return view.document(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Returns the full path, because that string is later compared with the document name and
    // serves as the bookmark key in the INI file.
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString p = path(name);
        writeFileBytes(p, bytes);
        return p;
    }
    // Latin-1 maps every byte to one character, so the text can be searched and printed whatever
    // bytes the file holds.
    QString iniText() const { return QString::fromLatin1(fileBytes(ini->fileName())); }
};

} // namespace

// The test framework runs the private slots as tests and feeds each one from the slot of the same
// name ending in _data, once per row. Tests that need a document build their own Fixture, so no
// document, folder or INI file carries over between rows.
class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    void saveDocumentPath_data();
    void saveDocumentPath();
    void saveFailureMarksChanged();
    void captureFileFaults_data();
    void captureFileFaults();
    void querySaveChanges_data();
    void querySaveChanges();
    void newAndOpenAskFirst();
    void openReadOnlyChoice();
    void openDialogRemembers();
    void openFailureKeepsDocument();
    void bookmarkRestoreFailure();
    void storeAndRestoreBookmarks();
    void bookmarksOfNamesThatDifferInCase();
    void bookmarksWrittenBefore_data();
    void bookmarksWrittenBefore();
    void bookmarkKeys_data();
    void bookmarkKeys();
    void bookmarkKeyOfANameNotUtf8();
    void corruptIniNeverStops_data();
    void corruptIniNeverStops();
    void iniCannotBeWritten();
    void iniNotARegularFile_data();
    void iniNotARegularFile();
};

void TestFileCommands::saveDocumentPath_data() {
    // A set of words rather than one value: the test looks for "loaded", "readonly" and "edited"
    // separately and applies a step for each one found.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("new, edited") << "new edited" << false << true;
    // A plain Save asks for a name even though the document has a file, because nothing in it has
    // changed.
    QTest::newRow("loaded, unchanged") << "loaded" << false << true;
    // The only row saved in place: it needs a file, a change, no read-only mark and a plain Save.
    // Each of the other rows lacks one of these.
    QTest::newRow("loaded, edited") << "loaded edited" << false << false;
    QTest::newRow("loaded read-only, edited") << "loaded readonly edited" << false << true;
    QTest::newRow("save as, loaded, edited") << "loaded edited" << true << true;
}

void TestFileCommands::saveDocumentPath() {
    QFETCH(QString, state);
    QFETCH(bool, saveAs);
    QFETCH(bool, dialog);
    Fixture f;
    const QString name = f.file("doc.bin", "old");
    // Without "loaded" the document stays a new one, and its whole content is then the single "+"
    // appended below.
    if (state.contains("loaded")) f.doc().loadFromFile(name);
    if (state.contains("readonly")) f.doc().setFileReadOnly(true);
    if (state.contains("edited")) f.doc().appendBytes("+", 1);
    const QString other = f.path("other.bin");
    // Queued for every row, also the one that must not ask. If that row did open a dialog, it
    // would save to other.bin and the checks on the count and the name would fail.
    f.ui.saveChoices << chosen(other);

    QVERIFY(f.files->SaveDocument(saveAs));
    QCOMPARE(f.ui.saveInitials.size(), dialog ? 1 : 0);
    const QString written = dialog ? other : name;
    QCOMPARE(f.doc().documentName(), written);
    QCOMPARE(fileBytes(written), f.doc().wholeData());
    // After a save through the dialog the document belongs to the new file, so the read-only mark
    // of the file it was loaded from must be gone as well.
    QVERIFY(!f.doc().isChanged() && f.doc().hasFile() && !f.doc().fileReadOnly());
    // In place with the changed flag set keeps the old file as the backup.
    QCOMPARE(QFileInfo::exists(name + ".bak"), !dialog);
    QVERIFY(f.ui.errors.isEmpty());

    // A cancelled dialog writes nothing and says nothing.
    f.ui.saveChoices.clear();
    // The extra byte makes an unwanted write visible. In the in-place row the file holds "old+"
    // with 4 bytes while the document has 5, so the file must stay exactly one byte shorter.
    f.doc().appendBytes("x", 1);
    QVERIFY(!f.files->SaveDocument(true));
    QCOMPARE(fileBytes(written).size(), f.doc().dataLength() - 1);
    QVERIFY(f.ui.errors.isEmpty());
}

void TestFileCommands::saveFailureMarksChanged() {
    Fixture f;
    const QString name = f.file("doc.bin", "old");
    f.doc().loadFromFile(name);
    f.doc().setFileReadOnly(true);
    // Makes sure the flag starts out clear, so that finding it set further down can only come from
    // the failed save.
    QVERIFY(!f.doc().isChanged());
    // Save As to the document's own name while it is read-only.
    f.ui.saveChoices << chosen(name);
    QVERIFY(!f.files->SaveDocument(true));
    QCOMPARE(f.ui.errors, QStringList{QStringLiteral("Cannot save readonly file %1.").arg(name)});
    // A failed save leaves the document marked as changed even though its content was never
    // edited, so closing it will ask first.
    QVERIFY(f.doc().isChanged());
    QCOMPARE(f.progressResets, 1);
    QCOMPARE(fileBytes(name), QByteArray("old"));
}

void TestFileCommands::captureFileFaults_data() {
    QTest::addColumn<QString>("fault");
    // Tells whether the document itself reaches the disk. Both rows report exactly one message, so
    // the message count alone does not separate them.
    QTest::addColumn<bool>("saved");
    QTest::newRow("capture name is a folder") << "folder" << false;
    QTest::newRow("capture file cannot follow the data") << "late" << true;
}

// A capture file name refused before the data is written fails the save with its one message;
// a capture file that fails only after the data is in place leaves the save done, with a note
// saying so.
void TestFileCommands::captureFileFaults() {
    QFETCH(QString, fault);
    QFETCH(bool, saved);
    Fixture f;
    QTemporaryDir cache;
    files::setCacheRoot(cache.path());
    const QString name = f.file("doc.bin", "old");
    // The capture file's name is derived from the document's name, so the test can put an obstacle
    // there before the save.
    const QString times = capturefile::nameFor(name);
    f.doc().loadFromFile(name);
    // Arrival data for the three bytes of "new": the length has to match the bytes appended with
    // it. It gives the save something to put in a capture file.
    HexArrivalTimes::Slice arrival;
    arrival.records.push_back({0, 1'700'000'000'000'000});
    arrival.length = 3;
    f.doc().appendReceived("new", 3, arrival);
    if (fault == "folder") {
        // A folder under the capture file's name makes writing it impossible from the start, so
        // the save is refused while doc.bin still holds "old".
        QVERIFY(QDir().mkdir(times));
    } else {
        // An old capture file with a second name is written in place, which needs a private copy
        // where none can be made.
        QVERIFY(writeFileBytes(times, "not ours"));
        // A hard link gives the old capture file its second name.
        QCOMPARE(::link(QFile::encodeName(times).constData(), QFile::encodeName(f.path("other")).constData()),
                 0);
        // The cache root becomes a regular file, so nothing can be created below it. This comes
        // last, after the document has taken in its data, so that only the save meets the fault.
        files::setCacheRoot(f.file("not-a-folder", "x"));
    }
    QCOMPARE(f.files->SaveDocument(false), saved);
    // The cache root is set through a free function and is not part of the fixture, so it is
    // pointed back at a real folder by hand.
    files::setCacheRoot(cache.path());
    QCOMPARE(f.ui.errors.size(), 1);
    if (saved)
        QVERIFY2(f.ui.errors[0].startsWith(name + " was saved") && f.ui.errors[0].contains(times),
                 qPrintable(f.ui.errors[0]));
    else
        QCOMPARE(f.ui.errors[0], QStringLiteral("Cannot write file %1. (Is a directory)").arg(times));
    // In the late case the flag is cleared despite the message, because the document's own bytes
    // are in place.
    QCOMPARE(f.doc().isChanged(), !saved);
    QCOMPARE(fileBytes(name), saved ? QByteArray("oldnew") : QByteArray("old"));
}

void TestFileCommands::querySaveChanges_data() {
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveAccepted");
    // True means the caller may go on, not that something was saved: "no discards" returns true
    // with nothing written.
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("written");
    using A = UserInterface::Answer;
    // The queued Cancel is a trap: if the question were asked after all, the result would turn
    // false.
    QTest::newRow("unchanged asks nothing") << false << int(A::Cancel) << false << true << false;
    QTest::newRow("yes, saved") << true << int(A::Yes) << true << true << true;
    // Agreeing to save and then cancelling the file dialog must count as Cancel, or the caller
    // would go on and drop the changes.
    QTest::newRow("yes, dialog cancelled") << true << int(A::Yes) << false << false << false;
    QTest::newRow("no discards") << true << int(A::No) << false << true << false;
    QTest::newRow("cancel") << true << int(A::Cancel) << false << false << false;
}

void TestFileCommands::querySaveChanges() {
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, saveAccepted);
    QFETCH(bool, result);
    QFETCH(bool, written);
    Fixture f;
    if (changed) f.doc().appendBytes("data", 4);
    f.ui.answers << UserInterface::Answer(answer);
    const QString target = f.path("saved.bin");
    if (saveAccepted) f.ui.saveChoices << chosen(target);
    QCOMPARE(f.files->QuerySaveChanges(), result);
    // A document without a file appears in the question under its default name.
    QCOMPARE(f.ui.questions,
             changed ? QStringList{QStringLiteral("Save changes to Untitled?")} : QStringList{});
    QCOMPARE(QFileInfo::exists(target), written);
}

void TestFileCommands::newAndOpenAskFirst() {
    Fixture f;
    const QString name = f.file("a.bin", "abc");
    f.doc().loadFromFile(name);
    f.doc().appendBytes("!", 1);

    // Cancel: nothing happens, not even the dialog.
    f.ui.answers << UserInterface::Answer::Cancel;
    f.files->acFileOpenExecute();
    QVERIFY(f.ui.openInitials.isEmpty());
    // No second answer is queued for New. It still has to ask, which makes two questions in all,
    // and must leave the document whole.
    f.files->acFileNewExecute();
    QCOMPARE(f.doc().wholeData(), QByteArray("abc!"));
    QCOMPARE(f.ui.questions.size(), 2);

    // No: New discards and starts over.
    f.ui.answers << UserInterface::Answer::No;
    f.files->acFileNewExecute();
    QCOMPARE(f.doc().dataLength(), 0);
    QCOMPARE(f.doc().documentName(), QStringLiteral("Untitled"));
    // A new document reports itself as read-only although it has no file. Its first Save goes
    // through the dialog, as the "new, edited" row of saveDocumentPath shows.
    QVERIFY(!f.doc().hasFile() && f.doc().fileReadOnly() && !f.doc().isChanged());
    QCOMPARE(fileBytes(name), QByteArray("abc"));

    // Unchanged: no question.
    f.files->acFileNewExecute();
    // Still three: two from the cancelled commands and one answered with No.
    QCOMPARE(f.ui.questions.size(), 3);
}

void TestFileCommands::openReadOnlyChoice() {
    Fixture f;
    const QString name = f.file("r.bin", "abc");
    f.ui.openChoices << chosen(name, true);
    f.files->acFileOpenExecute();
    QCOMPARE(f.doc().wholeData(), QByteArray("abc"));
    QVERIFY(f.doc().fileReadOnly() && f.doc().hasFile() && !f.doc().isChanged());
    QCOMPARE(f.progressResets, 1);
    // The following Save goes through the dialog, never over the file.
    f.doc().appendBytes("d", 1);
    f.files->acFileSaveExecute();
    // No save choice is queued, so the dialog is shown once and cancelled, and the file keeps its
    // three bytes.
    QCOMPARE(f.ui.saveInitials.size(), 1);
    QCOMPARE(fileBytes(name), QByteArray("abc"));
}

void TestFileCommands::openDialogRemembers() {
    Fixture f;
    const QString first = f.file("one.bin", "1");
    f.ui.openChoices << chosen(first, true);
    f.files->acFileOpenExecute();
    f.files->acFileOpenExecute(); // cancelled: the box stays as the completed Open left it
    QCOMPARE(f.ui.openInitials.size(), 2);
    // The first dialog starts with no name and the box unticked. The second takes both from the
    // completed Open.
    QCOMPARE(f.ui.openInitials[0].fileName, QString());
    QCOMPARE(f.ui.openInitials[0].readOnly, false);
    QCOMPARE(f.ui.openInitials[1].fileName, first);
    QCOMPARE(f.ui.openInitials[1].readOnly, true);

    f.doc().appendBytes("2", 1);
    const QString saved = f.path("two.bin");
    f.ui.saveChoices << chosen(saved);
    f.files->acFileSaveAsExecute();
    f.files->acFileSaveAsExecute();
    // The first Save As starts without a name although one.bin is open, so the save dialog does
    // not take over the name used by Open. The second one starts with the name just saved.
    QCOMPARE(f.ui.saveInitials, (QStringList{QString(), saved}));
}

void TestFileCommands::openFailureKeepsDocument() {
    Fixture f;
    f.doc().appendBytes("keep", 4);
    // With the flag left set, Open would ask about saving first and the test would not get as far
    // as the missing file.
    f.doc().setChanged(false);
    const QString missing = f.path("missing.bin");
    f.ui.openChoices << chosen(missing, true);
    const QString message = refusal([&] { f.files->acFileOpenExecute(); });
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open %1.\r\n(").arg(missing)), qPrintable(message));
    QCOMPARE(f.doc().wholeData(), QByteArray("keep"));
    QCOMPARE(f.doc().documentName(), QStringLiteral("Untitled"));
    // The progress display is reset on the failure path as well.
    QCOMPARE(f.progressResets, 1);
}

void TestFileCommands::bookmarkRestoreFailure() {
    Fixture f;
    const QString name = f.file("b.bin", "abcdef");
    // storeAndRestoreBookmarks shows the accepted form of the same entry, which begins with
    // 000003CB.
    f.ini->writeString("Bookmarks", name, "000003CC01000000000000123400"); // checksum off by one
    f.ui.openChoices << chosen(name, true);
    QCOMPARE(refusal([&] { f.files->acFileOpenExecute(); }), QStringLiteral("Invalid Bookmark Format"));
    // The file is loaded before its bookmarks are read, so a bad entry stops Open with the new
    // content already in place.
    QCOMPARE(f.doc().wholeData(), QByteArray("abcdef"));
    // A rejected entry sets none of the ten slots, not even part of what it describes.
    for (int slot = 0; slot < 10; ++slot)
        QVERIFY(!f.doc().bookmark(slot).isSet());
    QVERIFY(!f.doc().fileReadOnly()); // the dialog's choice is not applied
    QCOMPARE(f.progressResets, 1);
}

void TestFileCommands::storeAndRestoreBookmarks() {
    Fixture f;
    // No file: nothing is written.
    f.doc().setBookmark(1, 0x1234, false);
    f.files->StoreBookmarks();
    QVERIFY(!QFileInfo::exists(f.ini->fileName()));

    const QString name = f.file("data.bin", QByteArray(16, 'x'));
    f.ui.openChoices << chosen(name);
    f.files->acFileOpenExecute();
    f.doc().setBookmark(1, 0x1234, false);
    f.files->StoreBookmarks();
    // The last argument is the default that comes back when the key is missing, so "?" can never
    // be mistaken for a stored entry.
    QCOMPARE(f.ini->readString("Bookmarks", name, "?"), QStringLiteral("000003CB01000000000000123400"));

    // Reopening restores them, beyond the end of the shorter file as stored.
    f.doc().clearBookmark(1);
    // Slot 7 is set but not stored. Restoring has to replace the whole set, not merge into it, so
    // this slot must be empty afterwards.
    f.doc().setBookmark(7, 0x20, true);
    f.files->RestoreBookmarks();
    QCOMPARE(f.doc().bookmark(1).position, 0x1234);
    QVERIFY(!f.doc().bookmark(7).isSet());

    // No bookmarks left: the key goes.
    f.doc().clearBookmark(1);
    f.files->StoreBookmarks();
    QCOMPARE(f.ini->readString("Bookmarks", name, "?"), QStringLiteral("?"));
}

void TestFileCommands::bookmarksOfNamesThatDifferInCase() {
    Fixture f;
    const QString upper = f.file("A.bin", "upper");
    const QString lower = f.file("a.bin", "lower");
    // On a folder that ignores case the two names would be one file and the rest of the test would
    // make no sense, so it stops here.
    QCOMPARE(bookmarkKeyCase(upper), Qt::CaseSensitive); // two files in the test's folder
    const auto open = [&](const QString& name) {
        f.ui.openChoices << chosen(name);
        f.files->acFileOpenExecute(); // stores the bookmarks of the document it leaves
    };
    open(upper);
    f.doc().setBookmark(1, 0x11, false);
    open(lower);
    // A.bin's entry is in the INI file by now. A lookup that ignored case would find it and show
    // slot 1 here.
    for (int slot = 0; slot < 10; ++slot)
        QVERIFY2(!f.doc().bookmark(slot).isSet(), qPrintable(f.iniText()));
    f.doc().setBookmark(2, 0x22, true);
    open(upper);
    QCOMPARE(f.doc().bookmark(1).position, 0x11);
    QVERIFY(!f.doc().bookmark(2).isSet());
    // Leaving A without bookmarks removes its key only.
    f.doc().clearBookmark(1);
    // Opening a.bin stores the now empty set of A.bin, which deletes that key, and then reads its
    // own entry, which must have survived the deletion.
    open(lower);
    QCOMPARE(f.doc().bookmark(2).position, 0x22);
    QVERIFY(!f.doc().bookmark(1).isSet());
    QVERIFY2(!f.iniText().contains(upper), qPrintable(f.iniText()));
    QVERIFY2(f.iniText().contains(lower), qPrintable(f.iniText()));
}

void TestFileCommands::bookmarksWrittenBefore_data() {
    QTest::addColumn<QString>("opened");
    // The opened name reaches the stored file too, as every spelling does on a file system
    // that ignores case.
    QTest::addColumn<bool>("sameFile");
    QTest::addColumn<bool>("restored");
    QTest::newRow("the name stored") << "A.bin" << false << true;
    QTest::newRow("another file, other case") << "a.bin" << false << false;
    QTest::newRow("the same file, other case") << "a.BIN" << true << true;
}

void TestFileCommands::bookmarksWrittenBefore() {
    QFETCH(QString, opened);
    QFETCH(bool, sameFile);
    QFETCH(bool, restored);
    Fixture f;
    const QString stored = f.file("A.bin", "data");
    const QString name = f.path(opened);
    if (name != stored) {
        // The symbolic link stands in for a file system that ignores case: a.BIN and A.bin differ
        // as strings but lead to the same file.
        if (sameFile)
            QVERIFY(QFile::link(stored, name));
        else
            f.file(opened, "other");
    }
    // As an earlier version wrote it: the document name as the key.
    writeFileBytes(f.ini->fileName(), "[Bookmarks]\r\n" + stored.toLocal8Bit() + "=000003CB01000000000000123400\r\n");
    f.ui.openChoices << chosen(name);
    f.files->acFileOpenExecute();
    QCOMPARE(f.ui.errors, QStringList());
    // Spelling alone does not decide. a.bin is refused because it is another file, while a.BIN is
    // accepted because it reaches the stored one.
    QCOMPARE(f.doc().bookmark(1).isSet(), restored);
    if (restored) QCOMPARE(f.doc().bookmark(1).position, 0x1234);
}

void TestFileCommands::bookmarkKeys_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("escaped");
    QTest::newRow("plain path") << "/data/log.bin" << false;
    QTest::newRow("spaces inside") << "/data/my log.bin" << false;
    QTest::newRow("line feed") << "/data/a\nb=c" << true;
    QTest::newRow("carriage return") << "/data/a\r[x]" << true;
    QTest::newRow("leading bracket") << "[Bookmarks]" << true;
    QTest::newRow("leading semicolon") << ";comment" << true;
    QTest::newRow("leading blank") << " /data/x" << true;
    QTest::newRow("trailing blank") << "/data/x " << true;
    QTest::newRow("equals sign") << "/data/a=b" << true;
    // Escaped keys begin with a percent sign, so a plain name that begins with one has to be
    // escaped too, or it could be taken for the key of another name.
    QTest::newRow("escape mark") << "%2Fdata" << true;
    QTest::newRow("outside the code page") << QString::fromUtf8("/data/\xe6\x97\xa5.bin") << true;
}

void TestFileCommands::bookmarkKeys() {
    QFETCH(QString, name);
    QFETCH(bool, escaped);
    const QString key = bookmarkKey(name);
    QCOMPARE(key != name, escaped);
    // One more character must change the key, also where the name ends in a blank that then no
    // longer stands at the end.
    QVERIFY(bookmarkKey(name + "x") != key);

    // Stored beside a plain neighbour, each reads back its own value and nothing else moves.
    QTemporaryDir dir;
    IniFile ini(dir.filePath("b.ini"));
    const QString neighbour = QStringLiteral("/data/a");
    ini.writeString("Bookmarks", bookmarkKey(neighbour), "N");
    ini.writeString("Bookmarks", key, "V");
    // For a name without outer blanks this is the same key and replaces V with T. For "/data/x "
    // it is the key of "/data/x", a different one, so V must still be there.
    ini.writeString("Bookmarks", bookmarkKey(name.trimmed()), "T");
    QCOMPARE(ini.readString("Bookmarks", key, "?"), name.trimmed() == name ? QStringLiteral("T") : "V");
    QCOMPARE(ini.readString("Bookmarks", bookmarkKey(neighbour), "?"), QStringLiteral("N"));
    // Collects the lines that begin with a bracket. The name "[Bookmarks]" written unescaped would
    // add a second one.
    const QStringList sections =
        QString::fromLatin1(fileBytes(ini.fileName())).split("\r\n").filter(QRegularExpression("^\\["));
    QCOMPARE(sections, QStringList{"[Bookmarks]"});
}

void TestFileCommands::bookmarkKeyOfANameNotUtf8() {
    // The name's own bytes, so two such names never share their bookmarks.
    QCOMPARE(bookmarkKey(files::decodeName("/data/x\xFF.bin")), QStringLiteral("%/data/x%FF.bin"));
    QCOMPARE(bookmarkKey(files::decodeName("/data/x\xFE.bin")), QStringLiteral("%/data/x%FE.bin"));
}

void TestFileCommands::corruptIniNeverStops_data() {
    QTest::addColumn<QByteArray>("before");
    QByteArray garbage;
    // 131 is odd, so every run of 256 steps passes through all 256 byte values, and 4096 steps
    // make 16 such runs. It starts with 7, 138, 13, so carriage returns, brackets, equals signs
    // and zero bytes all occur.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 131 + 7) & 0xff);
    QTest::newRow("binary garbage") << garbage;
    QTest::newRow("lines without =") << QByteArray("[Bookmarks]\r\nno equals here\r\n\r\n===\r\n");
    QTest::newRow("very long line") << QByteArray("[Bookmarks]\r\n") + QByteArray(4 << 20, 'k') + "\r\n";
    QTest::newRow("missing section") << QByteArray("[Other]\r\nkey=value\r\n");
    QTest::newRow("empty") << QByteArray();
}

void TestFileCommands::corruptIniNeverStops() {
    QFETCH(QByteArray, before);
    Fixture f;
    // The IniFile object already exists at this point. The test counts on the file being read when
    // a key is asked for, not when the object is constructed.
    writeFileBytes(f.ini->fileName(), before);
    const QString name = f.file("d.bin", "abc");
    f.ui.openChoices << chosen(name);
    f.files->acFileOpenExecute(); // nothing stored for it: no bookmarks, no error
    for (int slot = 0; slot < 10; ++slot)
        QVERIFY(!f.doc().bookmark(slot).isSet());
    f.doc().setBookmark(2, 1, true);
    f.files->StoreBookmarks();
    // The slot is emptied between storing and restoring, so the values checked below can only have
    // come through the damaged INI file.
    f.doc().clearBookmark(2);
    f.files->RestoreBookmarks();
    QCOMPARE(f.doc().bookmark(2).position, 1);
    QVERIFY(f.doc().bookmark(2).inCharPane);
}

void TestFileCommands::iniCannotBeWritten() {
    Fixture f;
    // None of these folders exists, so reading finds no entry, which is no error, while writing
    // has to fail.
    f.useIni(f.path("no/such/folder/analyzer.ini"));
    const QString name = f.file("d.bin", "abc");
    f.ui.openChoices << chosen(name);
    f.files->acFileOpenExecute();
    f.files->StoreBookmarks(); // no bookmarks: the key is deleted, failures ignored
    // Position 0 is a real bookmark, not an empty slot, so leaving the document now has something
    // to write and the failure is reported.
    f.doc().setBookmark(0, 0, false);
    QCOMPARE(refusal([&] { f.files->acFileNewExecute(); }),
             QStringLiteral("In %1 kann nicht geschrieben werden").arg(f.ini->fileName()));
    QCOMPARE(f.doc().wholeData(), QByteArray("abc")); // New did not go on
}

void TestFileCommands::iniNotARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("symlink to a FIFO") << "fifo link";
    QTest::newRow("symlink to /dev/zero") << "zero link";
}

void TestFileCommands::iniNotARegularFile() {
    // Open reads the bookmarks: a FIFO must not hang it, /dev/zero must not fill memory, and
    // leaving the document must not put a regular file in the place of either.
    QFETCH(QString, kind);
    Fixture f;
    const QString fifo = f.path("pipe");
    // Created for every row, but only the "fifo link" row uses it, as the link's target.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString iniName = f.path("bookmarks.ini");
    // The link target "pipe" is relative and is resolved in the link's own folder, where the FIFO
    // was just made.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(iniName).constData(), 0600), 0);
    else
        QCOMPARE(::symlink(kind == QLatin1String("fifo link") ? "pipe" : "/dev/zero",
                           QFile::encodeName(iniName).constData()),
                 0);
    f.useIni(iniName);
    const QString name = f.file("d.bin", "abc");
    f.ui.openChoices << chosen(name);
    // As with a bad entry, the error comes after the load: the INI file is refused, yet the
    // document holds the new content.
    QCOMPARE(refusal([&] { f.files->acFileOpenExecute(); }),
             QStringLiteral("%1 kann nicht gelesen werden").arg(iniName));
    QCOMPARE(f.doc().wholeData(), QByteArray("abc")); // the file itself is loaded
    // Writes are tried only where a fault cannot reach the machine's devices.
    if (kind == QLatin1String("zero link")) return;
    f.doc().setBookmark(1, 2, false);
    QCOMPARE(refusal([&] { f.files->StoreBookmarks(); }),
             QStringLiteral("In %1 kann nicht geschrieben werden").arg(iniName));
    // Replacing the INI file by renaming a new one over it would turn the link into a regular
    // file, so the link itself must still be there.
    QCOMPARE(QFileInfo(iniName).isSymLink(), kind != QLatin1String("fifo"));
    QVERIFY(!QFileInfo(iniName).isFile());
    // A write that followed the link could have replaced its target, so the FIFO behind it is
    // checked as well.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
