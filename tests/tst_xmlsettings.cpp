// The XML settings file: nested paths, order of writing, round trip through the file,
// batching, malformed and missing files, element names.
#include "core/privatefolder.h"
#include "namespacechild.h"
#include "storage/xmlsettings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data supplies the rows for the slot of the same name without that ending, and init runs
// before each row as well as each plain test, so no test sees another's file.
class TestXmlSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void elementName_data();
    void elementName();
    void nestedPathsRoundTrip();
    void fileLayout();
    void orderIsOrderOfFirstWriting();
    void clearEmptiesOneElementInPlace();
    void valueAndChildrenOnOneElement();
    void textSurvivesEscaping_data();
    void textSurvivesEscaping();
    void missingFileIsEmpty();
    void emptyFileIsEmpty();
    void reloadSeesOtherWriters();
    void malformedFile_data();
    void malformedFile();
    void batchedUpdateWritesOnce();
    void writeFailureReturnsFalse();
    void beyondBoundsIsMalformed_data();
    void beyondBoundsIsMalformed();
    void unreadableFileIsKeptBeforeTheFirstWrite();
    void noBackupNoOverwrite();
    void writesInPlaceWhenTheFolderTakesNoTemporaryFile();

private:
    // Nothing exists under this name until a test writes it, either through writeFile or through
    // the class under test. The missing file test relies on that.
    QString path() const { return m_dir->filePath(QStringLiteral("analyzer.xml")); }
    // A failed QVERIFY leaves the function it stands in, here the helper. The running test is then
    // marked as failed.
    void writeFile(const QByteArray& bytes) const { QVERIFY(writeFileBytes(path(), bytes)); }
    // The leading :: is needed because this member hides the free function of the same name, which
    // takes the path.
    QByteArray fileBytes() const { return ::fileBytes(path()); }
    // Reads through a second object, so what a test compares has come from disk and not from the
    // memory of the object that wrote it. An exception from reload passes on to the caller.
    XmlSettingsFile reread() const {
        XmlSettingsFile file(path(), QStringLiteral("Configuration"));
        file.reload();
        return file;
    }

    // Owns the folder of the current test. Replacing or destroying it deletes the folder with all
    // that was written there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXmlSettings::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestXmlSettings::elementName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "cp_BaudRate"
                           << "cp_BaudRate";
    // Each bracket becomes one underscore of its own, so the length of the name does not change.
    QTest::newRow("screen size") << "NormPos(1280x800)"
                                 << "NormPos_1280x800_";
    QTest::newRow("brackets only") << "(1280x800)"
                                   << "_1280x800_";
    // A digit may not start an XML name. It is replaced, not prefixed: "1abc" gives "_abc", not
    // "_1abc".
    QTest::newRow("leading digit") << "1abc"
                                   << "_abc";
    // The stricter rule holds for the first character only: the dot becomes "_", while the dash,
    // now in second place, stays.
    QTest::newRow("leading dot and dash") << ".-a"
                                          << "_-a";
    QTest::newRow("inner digits, dot, dash kept") << "a1.b-c"
                                                  << "a1.b-c";
    QTest::newRow("blank and colon") << "a b:c"
                                     << "a_b_c";
    // XML itself would allow this letter in a name, but the mapping replaces it too.
    QTest::newRow("non-ASCII") << u"\u00C4x"_qs << "_x";
    QTest::newRow("empty") << ""
                           << "_";
}

void TestXmlSettings::elementName() {
    QFETCH(QString, name);
    QTEST(XmlSettingsFile::elementName(name), "expected");
}

void TestXmlSettings::nestedPathsRoundTrip() {
    {
        XmlSettingsFile file(path(), QStringLiteral("Configuration"));
        file.reload();
        QVERIFY(file.setValue(QStringLiteral("fmMain\\FormVersion"), QStringLiteral("0")));
        QVERIFY(file.setValue(QStringLiteral("fmMain\\cp_Parity\\Bits"), QStringLiteral("prNone")));
        QVERIFY(file.setValue(QStringLiteral("fmMain\\cp_Parity\\Check"), QStringLiteral("False")));
        QVERIFY(file.setValue(QStringLiteral("fmMain\\NormPos(1280x800)"), QStringLiteral("1,2,3,4")));
        // Writes a path for the second time. The later value has to replace "prNone", not add a
        // second Bits element beside it.
        QVERIFY(file.setValue(QStringLiteral("fmMain\\cp_Parity\\Bits"), QStringLiteral("prEven")));
    }
    const XmlSettingsFile file = reread();
    QCOMPARE(file.value(QStringLiteral("fmMain\\FormVersion")), QStringLiteral("0"));
    QCOMPARE(file.value(QStringLiteral("fmMain\\cp_Parity\\Bits")), QStringLiteral("prEven"));
    QCOMPARE(file.value(QStringLiteral("fmMain\\cp_Parity\\Check")), QStringLiteral("False"));
    QCOMPARE(file.value(QStringLiteral("fmMain\\NormPos(1280x800)")), QStringLiteral("1,2,3,4"));
    // Paths go through the same name mapping when read as when written, so the raw and the mapped
    // spelling reach one element.
    QCOMPARE(file.value(QStringLiteral("fmMain\\NormPos_1280x800_")), QStringLiteral("1,2,3,4"));
    // An element that holds only children and no value of its own counts as present.
    QVERIFY(file.contains(QStringLiteral("fmMain\\cp_Parity")));
    QVERIFY(!file.contains(QStringLiteral("fmMain\\cp_Port")));
    QCOMPARE(file.value(QStringLiteral("fmMain\\cp_Port"), QStringLiteral("COM1")), QStringLiteral("COM1"));
    QCOMPARE(file.value(QStringLiteral("fmMain\\\\FormVersion\\")), QStringLiteral("0")); // empty parts
}

void TestXmlSettings::fileLayout() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    // Outside a batch setValue writes the file before it returns, so the bytes can be read right
    // after it.
    file.setValue(QStringLiteral("fmMain\\cp_Parity\\Bits"), QStringLiteral("prNone"));
    const QByteArray bytes = fileBytes();
    QVERIFY2(bytes.startsWith("<?xml version=\"1.0\""), bytes.constData());
    // Three path parts give three elements below the root, each indented four blanks more than its
    // parent. The value stands directly between its tags, since blanks added there would become
    // part of it.
    QVERIFY2(bytes.contains("<Configuration>\n    <fmMain>\n        <cp_Parity>\n            "
                            "<Bits>prNone</Bits>\n        </cp_Parity>\n    </fmMain>\n</Configuration>"),
             bytes.constData());
}

void TestXmlSettings::orderIsOrderOfFirstWriting() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("1"));
    file.setValue(QStringLiteral("fmMain\\Flags"), QStringLiteral("0"));
    file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("3"));
    file.setValue(QStringLiteral("fmMain\\Alpha"), QStringLiteral("a"));
    const QByteArray bytes = fileBytes();
    const auto show = bytes.indexOf("<ShowCmd>3</ShowCmd>");
    const auto flags = bytes.indexOf("<Flags>");
    const auto alpha = bytes.indexOf("<Alpha>");
    // indexOf gives -1 for text it does not find. As show must be at least 0 and the others must
    // be larger still, this one line also proves that all three elements are there.
    QVERIFY(show >= 0 && show < flags && flags < alpha);

    // The order read from a file is kept when writing again.
    XmlSettingsFile again = reread();
    again.setValue(QStringLiteral("fmMain\\Flags"), QStringLiteral("2"));
    const QByteArray rewritten = fileBytes();
    QVERIFY(rewritten.indexOf("<ShowCmd>") < rewritten.indexOf("<Flags>2</Flags>"));
    QVERIFY(rewritten.indexOf("<Flags>") < rewritten.indexOf("<Alpha>"));
}

void TestXmlSettings::clearEmptiesOneElementInPlace() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("Before"), QStringLiteral("b"));
    file.setValue(QStringLiteral("fmMain\\Old"), QStringLiteral("1"));
    file.setValue(QStringLiteral("fmMain\\Nested\\Deep"), QStringLiteral("2"));
    file.setValue(QStringLiteral("After"), QStringLiteral("a"));
    // The backslash at the end leaves an empty last part, which is ignored, so the path means
    // fmMain itself.
    QVERIFY(file.clear(QStringLiteral("fmMain\\")));
    QVERIFY(file.clear(QStringLiteral("NoSuchElement"))); // nothing to do

    XmlSettingsFile again = reread();
    // Clearing removes the value and the children but leaves the element, which is what holds its
    // place between Before and After.
    QVERIFY(again.contains(QStringLiteral("fmMain")));
    QVERIFY(!again.contains(QStringLiteral("fmMain\\Old")));
    QVERIFY(!again.contains(QStringLiteral("fmMain\\Nested")));
    QCOMPARE(again.value(QStringLiteral("Before")), QStringLiteral("b"));
    QCOMPARE(again.value(QStringLiteral("After")), QStringLiteral("a"));
    // Written again, the element keeps its place among its siblings.
    again.setValue(QStringLiteral("fmMain\\New"), QStringLiteral("3"));
    const QByteArray bytes = fileBytes();
    QVERIFY(bytes.indexOf("<Before>") < bytes.indexOf("<New>3</New>"));
    QVERIFY(bytes.indexOf("<New>") < bytes.indexOf("<After>"));
}

void TestXmlSettings::valueAndChildrenOnOneElement() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("a"), QStringLiteral("outer"));
    // Adding a child must leave the parent's own text alone, and reading "a" must give "outer"
    // without the text of the child mixed in.
    file.setValue(QStringLiteral("a\\b"), QStringLiteral("inner"));
    const XmlSettingsFile read = reread();
    QCOMPARE(read.value(QStringLiteral("a")), QStringLiteral("outer"));
    QCOMPARE(read.value(QStringLiteral("a\\b")), QStringLiteral("inner"));
}

void TestXmlSettings::textSurvivesEscaping_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup") << "<a & \"b\" 'c'>"
                            << "<a & \"b\" 'c'>";
    QTest::newRow("blanks kept") << "  padded  "
                                 << "  padded  ";
    QTest::newRow("empty") << ""
                           << "";
    // An XML reader turns a plain CR, or CR LF, into a single LF. The carriage returns come back
    // only if the file holds them in another form, such as a character reference.
    QTest::newRow("line ends kept") << "a\r\nb\rc\n"
                                    << "a\r\nb\rc\n";
    // The last character lies beyond 16 bits and is a surrogate pair in a QString, so the filter
    // that drops lone surrogates must let pairs through.
    QTest::newRow("non-ASCII") << u"\u00C4\u20AC\U0001F600"_qs << u"\u00C4\u20AC\U0001F600"_qs;
    // XML 1.0 has no way to hold these characters, not even as references. The literal is split
    // because "b" is a hex digit and would otherwise be read as part of the \x1F escape.
    QTest::newRow("control characters dropped") << QString::fromLatin1("a\x01\x1F"
                                                                       "b")
                                                << "ab";
    QTest::newRow("lone surrogate dropped") << QString(QChar(0xD800)) + u'x' << "x";
}

void TestXmlSettings::textSurvivesEscaping() {
    QFETCH(QString, value);
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    QVERIFY(file.setValue(QStringLiteral("fmMain\\cp_Port"), value));
    // The default differs from every expected value, so a lost element cannot pass for an empty
    // one.
    QTEST(reread().value(QStringLiteral("fmMain\\cp_Port"), QStringLiteral("<none>")), "expected");
}

void TestXmlSettings::missingFileIsEmpty() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    file.reload();
    QVERIFY(!file.contains(QStringLiteral("fmMain")));
    QCOMPARE(file.value(QStringLiteral("fmMain\\FormVersion"), QStringLiteral("d")), QStringLiteral("d"));
    // Neither loading nor reading may create the file; only a write does.
    QVERIFY(!QFile::exists(path()));
}

void TestXmlSettings::emptyFileIsEmpty() {
    // Zero bytes are not well-formed XML, yet they count as no settings at all. If reload raised
    // an error here, reread would pass it on and the test would fail.
    writeFile(QByteArray());
    QVERIFY(!reread().contains(QStringLiteral("fmMain")));
}

void TestXmlSettings::reloadSeesOtherWriters() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("1"));
    // Changes the file behind the object's back. ShowCmd is left out on purpose: reload must
    // replace the tree in memory, not merge the file into it.
    writeFile("<?xml version=\"1.0\"?><Configuration><fmMain><Flags>7</Flags></fmMain></Configuration>");
    file.reload();
    QVERIFY(!file.contains(QStringLiteral("fmMain\\ShowCmd")));
    QCOMPARE(file.value(QStringLiteral("fmMain\\Flags")), QStringLiteral("7"));
}

void TestXmlSettings::malformedFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("unclosed") << QByteArray("<Configuration><fmMain></Configuration>");
    QTest::newRow("not XML") << QByteArray("hello");
    QTest::newRow("two roots") << QByteArray("<a/><b/>");
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?>\n<Configuration>\n  <fmMain>");
}

void TestXmlSettings::malformedFile() {
    QFETCH(QByteArray, content);
    writeFile(content);
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    // Gives the object a value in memory, so that the check after the failed reload can tell a
    // kept tree from an emptied one.
    file.setValue(QStringLiteral("kept"), QStringLiteral("yes"));
    writeFile(content); // the write above replaced it
    try {
        file.reload();
        QFAIL("no error raised");
    } catch (const Exception& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Invalid XML Element: ")), qPrintable(e.message()));
        // The prefix "Invalid XML Element: " is 21 characters long, so anything longer carries a
        // reason after it.
        QVERIFY2(e.message().size() > 21, "the reader's reason is missing");
    }
    QCOMPARE(file.value(QStringLiteral("kept")), QStringLiteral("yes"));
    // A failed reload must not touch the file either.
    QCOMPARE(fileBytes(), content);
}

void TestXmlSettings::batchedUpdateWritesOnce() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    file.beginUpdate();
    // Batches nest. The first endUpdate only closes this inner one and returns true without
    // writing; the file appears with the second.
    file.beginUpdate();
    QVERIFY(file.setValue(QStringLiteral("a"), QStringLiteral("1")));
    QVERIFY(!QFile::exists(path()));
    QVERIFY(file.endUpdate());
    QVERIFY(!QFile::exists(path()));
    QVERIFY(file.endUpdate());
    QCOMPARE(reread().value(QStringLiteral("a")), QStringLiteral("1"));
}

void TestXmlSettings::writeFailureReturnsFalse() {
    writeFile("<Configuration/>");
    // Below a regular file nothing can be created, whatever the user's rights.
    XmlSettingsFile file(path() + QStringLiteral("/analyzer.xml"), QStringLiteral("Configuration"));
    QVERIFY(!file.setValue(QStringLiteral("a"), QStringLiteral("1")));
    // A failed write does not undo the change: the new value stays in memory.
    QCOMPARE(file.value(QStringLiteral("a")), QStringLiteral("1"));
    file.beginUpdate();
    file.setValue(QStringLiteral("b"), QStringLiteral("2"));
    // Inside a batch nothing is written yet, so the failure can only be reported by the endUpdate
    // that closes it.
    QVERIFY(!file.endUpdate());
}

void TestXmlSettings::beyondBoundsIsMalformed_data() {
    QTest::addColumn<QByteArray>("content");
    // The depth counts the root: nested(2) gives "<a><a>deep</a></a>".
    auto nested = [](int depth) {
        return QByteArray("<a>").repeated(depth) + "deep" + QByteArray("</a>").repeated(depth);
    };
    // Depth 16 is the deepest the reader takes: the root and fifteen levels below it.
    QTest::newRow("100000 levels") << nested(100000);
    // One level more than allowed, which tests the bound right at its edge.
    QTest::newRow("17 levels") << nested(XmlSettingsFile::MaxDepth + 1);
    // "<b>x</b>" is 8 bytes long, so 50 MB divided by 8 makes 6,553,600 siblings, all at a
    // harmless depth.
    QTest::newRow("50 MB of siblings")
        << "<Configuration>" + QByteArray("<b>x</b>").repeated(50 * 1024 * 1024 / 8) + "</Configuration>";
    // Builds l0 as "lol" and each of l1 to l9 as ten references to the one before. The single &l9;
    // thus stands for 10^9 copies, or three billion characters, from a file of well under 1 KB.
    QByteArray entities;
    for (int i = 0; i < 10; ++i)
        entities += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                    (i ? ("&l" + QByteArray::number(i - 1) + ";").repeated(10) : QByteArray("lol")) + "\">";
    QTest::newRow("entity expansion")
        << "<!DOCTYPE Configuration [" + entities + "]><Configuration><a>&l9;</a></Configuration>";
    // 300 KB as read, four times that once its "<" are written as "&lt;".
    QTest::newRow("too large as written")
        << "<Configuration><a><![CDATA[" + QByteArray(300 * 1024, '<') + "]]></a></Configuration>";
    // With the root this makes one element more than MaxElements, though the tree is flat and
    // holds no text.
    QTest::newRow("too many small elements")
        << "<Configuration>" + QByteArray("<b/>").repeated(XmlSettingsFile::MaxElements) + "</Configuration>";
}

void TestXmlSettings::beyondBoundsIsMalformed() {
    QFETCH(QByteArray, content);
    writeFile(content);
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    const QString message = refusal([&] { file.reload(); });
    QVERIFY2(message.startsWith(QStringLiteral("Invalid XML Element: ")), qPrintable(message));

    // What is written afterwards holds only what was set, not the rejected tree.
    QVERIFY(file.setValue(QStringLiteral("fmMain\\FormVersion"), QStringLiteral("0")));
    // The declaration, the root and one short path fit well within 200 bytes, so remains of the
    // large rows would show here.
    QVERIFY(fileBytes().size() < 200);
    QCOMPARE(reread().value(QStringLiteral("fmMain\\FormVersion")), QStringLiteral("0"));
}

void TestXmlSettings::unreadableFileIsKeptBeforeTheFirstWrite() {
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    writeFileBytes(file.backupFileName(), "an older backup");
    // Cut off inside the last end tag, so it cannot be parsed although it holds a setting someone
    // may want back.
    const QByteArray handEdit = "<Configuration><fmMain><cp_Port>/dev/ttyUSB0</cp_Port></fmMain";
    writeFile(handEdit);
    QVERIFY(!refusal([&] { file.reload(); }).isEmpty());
    QCOMPARE(::fileBytes(file.backupFileName()), QByteArray("an older backup")); // reading alone keeps all

    QVERIFY(file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("1")));
    // The first write after the failed load puts the unreadable bytes, unchanged, in place of the
    // older backup before the new file takes their name.
    QCOMPARE(::fileBytes(file.backupFileName()), handEdit);
    QCOMPARE(reread().value(QStringLiteral("fmMain\\ShowCmd")), QStringLiteral("1"));

    // Only the first write keeps a copy: later ones must not back up our own file over it.
    QVERIFY(file.setValue(QStringLiteral("fmMain\\Flags"), QStringLiteral("0")));
    QCOMPARE(::fileBytes(file.backupFileName()), handEdit);

    // A good file read later makes no backup either.
    file.reload();
    QVERIFY(file.setValue(QStringLiteral("fmMain\\Flags"), QStringLiteral("2")));
    QCOMPARE(::fileBytes(file.backupFileName()), handEdit);
}

void TestXmlSettings::noBackupNoOverwrite() {
    // Where the unreadable file cannot be kept, it is not written over either.
    XmlSettingsFile file(path(), QStringLiteral("Configuration"));
    // A folder under the backup's name keeps a file from being stored there.
    QVERIFY(QDir().mkdir(file.backupFileName()));
    writeFile("<Configuration><broken>");
    QVERIFY(!refusal([&] { file.reload(); }).isEmpty());
    // The write is refused as a whole, because going on would destroy the only copy of the
    // unreadable file.
    QVERIFY(!file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("1")));
    QCOMPARE(fileBytes(), QByteArray("<Configuration><broken>"));
}

void TestXmlSettings::writesInPlaceWhenTheFolderTakesNoTemporaryFile() {
    // Root may write to a folder whatever its mode, so the 0555 set below only has an effect
    // without root's rights.
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});
    files::setCacheRoot(namespacechild::scratch());
    const QString folder = QDir(namespacechild::disk()).filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + QStringLiteral("/analyzer.xml");
    // The file has to exist before the folder is locked, as nothing new can be created there
    // afterwards.
    QVERIFY(writeFileBytes(name, "<Configuration/>"));
    // Without write permission on the folder, no entry can be added, renamed or removed. The
    // file's own mode still lets its content be changed, and that is the only way left to save.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    {
        XmlSettingsFile file(name, QStringLiteral("Configuration"));
        file.reload();
        QVERIFY(file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("3")));
    }
    XmlSettingsFile again(name, QStringLiteral("Configuration"));
    again.reload();
    QCOMPARE(again.value(QStringLiteral("fmMain\\ShowCmd")), QStringLiteral("3"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("analyzer.xml")});
    // Gives back write permission, without which the file could not be deleted from the folder.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
}

// Makes a main with a QCoreApplication, so the tests need no display. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXmlSettings)
#include "tst_xmlsettings.moc"
