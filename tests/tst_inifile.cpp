// The INI file: Windows lookup rules, integer reading, write-through that keeps the rest of
// the file, and the write error.
#include "core/exception.h"
#include "storage/inifile.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs IniFile against real files in a temporary directory and compares both what it reads back
// and the exact bytes it leaves on disk. The directory is replaced before every test function and
// every data row, so no test meets a file left by another. A test usually seeds test.ini, acts
// through an IniFile on that path and reads the bytes while the object is still alive, which also
// proves that writes go through at once. Several tests share one sample text and depend on its
// exact lines. The last test repeats a series of edits on an in-memory instance and demands the
// same text.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void writeCreatesFileWithCrLf();
    void writeReplacesFirstKeyAndKeepsTheRest();
    void writeAddsKeyAtEndOfSection();
    void writeAnsiCharacters();
    void keyContainingEqualsSignIsFoundAgain();
    void valueWithLineBreakStaysOneLine();
    void keysMatchExactlyWhenAsked();
    void writeInteger();
    void deleteKey();
    void eraseSection();
    void readSectionAndExists();
    void missingFileReadsDefaults();
    void writeFailure();
    void inMemoryBehavesLikeTheFile();

private:
    // Builds the absolute name without creating anything, so a test can also ask for a file that
    // does not exist.
    QString path(const QString& name = QStringLiteral("test.ini")) const { return m_dir->filePath(name); }
    // QVERIFY returns from this helper alone: a failed write marks the test as failed, but the
    // caller's next lines still run.
    void writeFile(const QByteArray& bytes) const { QVERIFY(writeFileBytes(path(), bytes)); }
    // The leading :: is needed because this member hides the free function of the same name.
    QByteArray fileBytes() const { return ::fileBytes(path()); }

    // Held by pointer so that init() can swap in a new directory; destroying the old one removes
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Mixes CRLF and LF endings, blanks around names and values, a key repeated in another case
// (Alpha, alpha) and a section repeated in another case ([First], [first]). The lookup rows, the
// key listing, the replace test and the in-memory test all rely on these lines, so a change here
// must be carried into each of them.
static const QByteArray sampleIni = "; comment line\r\n"
                                    "[First]\r\n"
                                    "Alpha=1\r\n"
                                    "  Spaced Key  =   spaced value  \r\n"
                                    "alpha=second\r\n"
                                    "Empty=\r\n"
                                    "NoEquals\r\n"
                                    ";Commented=x\r\n"
                                    "\r\n"
                                    "[ Second ]\n"
                                    "Alpha=two\n"
                                    "Eq=a=b\n"
                                    "[first]\r\n"
                                    "Beta=late\r\n";

// The rows ask sampleIni with the default "<default>", a text the sample does not contain, so a
// key that is missing cannot be mistaken for one that was found.
void TestIniFile::readString_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "First"
                           << "Alpha"
                           << "1";
    // Both Alpha=1 and alpha=second match without regard to case; the first one wins, hence 1.
    QTest::newRow("names ignore case") << "FIRST"
                                       << "ALPHA"
                                       << "1";
    QTest::newRow("blanks trimmed") << "First"
                                    << "Spaced Key"
                                    << "spaced value";
    // Blanks are trimmed from the names asked for as well as from those in the file.
    QTest::newRow("blanks around asked names") << " First "
                                               << " Spaced Key "
                                               << "spaced value";
    // A key that exists with nothing behind the equals sign returns the empty text, not the
    // default.
    QTest::newRow("empty value is not the default") << "First"
                                                    << "Empty"
                                                    << "";
    QTest::newRow("line without equals is no key") << "First"
                                                   << "NoEquals"
                                                   << "<default>";
    QTest::newRow("comment is no key") << "First"
                                       << ";Commented"
                                       << "<default>";
    QTest::newRow("section name trimmed, LF lines") << "Second"
                                                    << "Alpha"
                                                    << "two";
    // The line Eq=a=b is split at its first equals sign, leaving a=b as the value.
    QTest::newRow("value keeps later equals signs") << "Second"
                                                    << "Eq"
                                                    << "a=b";
    // Beta stands under the second [first]. Reading stops at the first section of that name and
    // does not merge the two.
    QTest::newRow("later duplicate section ignored") << "First"
                                                     << "Beta"
                                                     << "<default>";
    QTest::newRow("missing key") << "First"
                                 << "Gamma"
                                 << "<default>";
    QTest::newRow("missing section") << "Third"
                                     << "Alpha"
                                     << "<default>";
}

void TestIniFile::readString() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    writeFile(sampleIni);
    QTEST(IniFile(path()).readString(section, key, QStringLiteral("<default>")), "expected");
}

// No valid row yields 77, so a result of 77 always means that the text was rejected as a number.
void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected"); // default is 77

    QTest::newRow("decimal") << QByteArray("255") << 255;
    QTest::newRow("0x") << QByteArray("0x100") << 256;
    QTest::newRow("0X") << QByteArray("0X1f") << 31;
    QTest::newRow("dollar") << QByteArray("$FF") << 255;
    QTest::newRow("x") << QByteArray("x10") << 16;
    QTest::newRow("X") << QByteArray("X10") << 16;
    QTest::newRow("blanks before hex") << QByteArray(" 0x1FF") << 511;
    QTest::newRow("minus one") << QByteArray("-1") << -1;
    QTest::newRow("plus sign") << QByteArray("+12") << 12;
    // The sign comes before the prefix: minus hex 10 is -16.
    QTest::newRow("negative hex") << QByteArray("-$10") << -16;
    // Hex fills the 32 bits of an int, so all bits set reads as -1, and 80000000 in the next row
    // as the smallest int.
    QTest::newRow("hex uses all 32 bits") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("hex 80000000") << QByteArray("$80000000") << std::numeric_limits<int>::min();
    // Twelve digits but the value 1: the limit applies to the value, not to the number of digits.
    QTest::newRow("hex leading zeros") << QByteArray("0x000000000001") << 1;
    QTest::newRow("decimal max") << QByteArray("2147483647") << std::numeric_limits<int>::max();
    QTest::newRow("decimal min") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
    // One above the largest int. Decimal does not wrap into the negative range as hex does; it
    // falls back to the default.
    QTest::newRow("decimal overflow") << QByteArray("2147483648") << 77;
    QTest::newRow("decimal underflow") << QByteArray("-2147483649") << 77;
    // Needs 33 bits, one more than hex may use.
    QTest::newRow("hex overflow") << QByteArray("0x100000000") << 77;
    QTest::newRow("letters") << QByteArray("abc") << 77;
    // readString would return the empty text here, but an empty text is no number, so the default
    // applies.
    QTest::newRow("empty") << QByteArray("") << 77;
    QTest::newRow("prefix without digits") << QByteArray("0x") << 77;
    QTest::newRow("sign only") << QByteArray("-") << 77;
    QTest::newRow("trailing text") << QByteArray("12ab") << 77;
    QTest::newRow("inner blank") << QByteArray("1 2") << 77;
    QTest::newRow("two signs") << QByteArray("--1") << 77;
    QTest::newRow("hex digits in decimal") << QByteArray("1F") << 77;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, value);
    // The key itself looks like a hex number but is matched as text: it is written as 0x41 and
    // asked for as 0X41, with the section name in another case too.
    writeFile("[To_Ansi]\r\n0x41=" + value + "\r\n");
    QTEST(IniFile(path()).readInteger(QStringLiteral("to_ansi"), QStringLiteral("0X41"), 77), "expected");
}

void TestIniFile::writeCreatesFileWithCrLf() {
    IniFile ini(path());
    ini.writeString(QStringLiteral("Bookmarks"), QStringLiteral("/data/a.bin"), QStringLiteral("0000"));
    ini.writeString(QStringLiteral("Bookmarks"), QStringLiteral("/data/b.bin"), QStringLiteral("1111"));
    // The first write creates the file and the section with no blank line in front; the second
    // adds its key below the first.
    QCOMPARE(fileBytes(), QByteArray("[Bookmarks]\r\n/data/a.bin=0000\r\n/data/b.bin=1111\r\n"));
}

void TestIniFile::writeReplacesFirstKeyAndKeepsTheRest() {
    writeFile(sampleIni);
    IniFile(path()).writeString(QStringLiteral("first"), QStringLiteral("ALPHA"), QStringLiteral("new"));
    QByteArray expected = sampleIni;
    // The section header keeps its spelling, while the replaced line takes the key as the caller
    // spelled it. The later alpha=second stays.
    expected.replace("Alpha=1\r\n", "ALPHA=new\r\n");
    // Writing turns the LF lines of the sample into CRLF. The first replace also turns an existing
    // CRLF into CR CR LF, which the second one reduces to CRLF again.
    expected.replace('\n', "\r\n").replace("\r\r\n", "\r\n");
    QCOMPARE(fileBytes(), expected);
}

void TestIniFile::writeAddsKeyAtEndOfSection() {
    writeFile("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    IniFile ini(path());
    // The new key goes directly below x=1, before the blank line that separates [A] from [B].
    ini.writeString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"));
    // A section that does not exist yet is added at the end of the file, with a blank line before
    // its header.
    ini.writeString(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("4"));
    QCOMPARE(fileBytes(), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n"));
}

void TestIniFile::writeAnsiCharacters() {
    IniFile ini(path());
    // The file stores one byte per character as in Windows-1252: U+00C4 becomes C4, U+20AC becomes
    // 80, and U+4E2D, which has no code there, becomes a question mark.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral(u"\u00C4\u20AC\u4E2D"));
    QCOMPARE(fileBytes(), QByteArray("[S]\r\nk=\xC4\x80?\r\n"));
    // The replaced character is lost for good, so reading returns the question mark.
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), {}), QStringLiteral(u"\u00C4\u20AC?"));
}

void TestIniFile::keyContainingEqualsSignIsFoundAgain() {
    IniFile ini(path());
    // Splitting the line at its first equals sign would give the key /home/a. The lookup has to
    // recognise the whole key, or the second write would add a line instead of replacing one.
    const QString key = QStringLiteral("/home/a=b/data.bin");
    ini.writeString(QStringLiteral("Bookmarks"), key, QStringLiteral("one"));
    ini.writeString(QStringLiteral("Bookmarks"), key, QStringLiteral("two"));
    QCOMPARE(ini.readString(QStringLiteral("Bookmarks"), key, {}), QStringLiteral("two"));
    // Two line ends: the header and a single key line.
    QCOMPARE(fileBytes().count('\n'), 2);
}

void TestIniFile::valueWithLineBreakStaysOneLine() {
    IniFile ini(path());
    // Written as it is, this value would break out of its line and start a section [T]. The test
    // fixes that this does not happen, not what replaces the line breaks.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\n[T]\nb"));
    QVERIFY(!ini.sectionExists(QStringLiteral("T")));
    QCOMPARE(ini.readSection(QStringLiteral("S")), QStringList{QStringLiteral("k")});
}

void TestIniFile::keysMatchExactlyWhenAsked() {
    writeFile("[Bookmarks]\r\n/d/A.bin=upper\r\n");
    IniFile ini(path());
    const QString section = QStringLiteral("bookmarks"); // sections still without regard to case
    const QString upper = QStringLiteral("/d/A.bin");
    const QString lower = QStringLiteral("/d/a.bin");
    QCOMPARE(ini.readString(section, lower, "?"), QStringLiteral("upper"));
    QCOMPARE(ini.readString(section, lower, "?", Qt::CaseSensitive), QStringLiteral("?"));
    // With exact matching A.bin is a different key, so this adds a line. The default matching
    // would have overwritten the line of A.bin.
    ini.writeString(section, lower, QStringLiteral("lower"), Qt::CaseSensitive);
    QCOMPARE(fileBytes(), QByteArray("[Bookmarks]\r\n/d/A.bin=upper\r\n/d/a.bin=lower\r\n"));
    QCOMPARE(ini.readString(section, upper, "?", Qt::CaseSensitive), QStringLiteral("upper"));
    QCOMPARE(ini.readString(section, lower, "?", Qt::CaseSensitive), QStringLiteral("lower"));
    ini.deleteKey(section, upper, Qt::CaseSensitive);
    QCOMPARE(fileBytes(), QByteArray("[Bookmarks]\r\n/d/a.bin=lower\r\n"));
    ini.deleteKey(section, upper, Qt::CaseSensitive); // nothing of that spelling is left
    QCOMPARE(fileBytes(), QByteArray("[Bookmarks]\r\n/d/a.bin=lower\r\n"));
}

void TestIniFile::writeInteger() {
    IniFile ini(path());
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("n"), -42);
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("n"), {}), QStringLiteral("-42"));
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("n"), 0), -42);
}

void TestIniFile::deleteKey() {
    writeFile("[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\n");
    IniFile ini(path());
    // Names match without regard to case, but the deletion stays within [A]; the x under [B]
    // remains.
    ini.deleteKey(QStringLiteral("a"), QStringLiteral("X"));
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("missing"));
    QCOMPARE(fileBytes(), QByteArray("[A]\r\ny=2\r\n[B]\r\nx=3\r\n"));
}

void TestIniFile::eraseSection() {
    writeFile("; keep\r\n[From_Ansi]\r\n0x00=0x00\r\n[Other]\r\nk=v\r\n[from_ansi]\r\n0x01=0x01\r\n");
    IniFile ini(path());
    // Erasing removes both sections of this name, unlike reading, which uses the first one alone.
    // The comment line above and [Other] between them stay.
    ini.eraseSection(QStringLiteral("From_Ansi"));
    QCOMPARE(fileBytes(), QByteArray("; keep\r\n[Other]\r\nk=v\r\n"));
    ini.eraseSection(QStringLiteral("Missing"));
    QCOMPARE(fileBytes(), QByteArray("; keep\r\n[Other]\r\nk=v\r\n"));
}

void TestIniFile::readSectionAndExists() {
    writeFile(sampleIni);
    IniFile ini(path());
    // alpha is left out as a repeat of Alpha, NoEquals and ;Commented are no keys, and Beta
    // belongs to the later duplicate section.
    QCOMPARE(ini.readSection(QStringLiteral("first")),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Spaced Key"), QStringLiteral("Empty")}));
    QVERIFY(ini.sectionExists(QStringLiteral("SECOND")));
    QVERIFY(!ini.sectionExists(QStringLiteral("Third")));
    QVERIFY(ini.readSection(QStringLiteral("Third")).isEmpty());
}

void TestIniFile::missingFileReadsDefaults() {
    IniFile ini(path(QStringLiteral("missing.ini")));
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 5), 5);
    QVERIFY(!ini.sectionExists(QStringLiteral("S")));
    // Erasing from a file that does not exist must not create it.
    ini.eraseSection(QStringLiteral("S"));
    QVERIFY(!QFile::exists(path(QStringLiteral("missing.ini"))));
}

void TestIniFile::writeFailure() {
    // A path below a regular file cannot be created, whatever the user's rights.
    writeFile("[S]\r\nk=v\r\n");
    const QString unwritable = path() + QStringLiteral("/x.ini");
    IniFile ini(unwritable);
    try {
        ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        // Without this line the test would pass if the write failed silently.
        QFAIL("no error raised");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("In %1 kann nicht geschrieben werden").arg(unwritable));
    }
    ini.deleteKey(QStringLiteral("S"), QStringLiteral("k")); // must not raise
    // The regular file that stands in the way must come through both calls unchanged.
    QCOMPARE(fileBytes(), QByteArray("[S]\r\nk=v\r\n"));
}

void TestIniFile::inMemoryBehavesLikeTheFile() {
    // The fuzzer works on the in-memory text; it only speaks for the file if both agree.
    writeFile(sampleIni);
    IniFile file(path());
    IniFile memory = IniFile::inMemory(sampleIni);
    // Compares the whole text first, then two reads, so both the stored form and the lookup on it
    // must agree.
    const auto sameState = [&] {
        QCOMPARE(memory.content(), fileBytes());
        QCOMPARE(memory.readSection(QStringLiteral("first")), file.readSection(QStringLiteral("first")));
        QCOMPARE(memory.readString(QStringLiteral("Second"), QStringLiteral("eq"), {}),
                 file.readString(QStringLiteral("Second"), QStringLiteral("eq"), {}));
    };
    // Pointers, so that the edits reach the two objects themselves. They cover a new key, a new
    // section, a deletion and an erased section, with names in changed case.
    for (IniFile* ini : {&file, &memory}) {
        ini->writeString(QStringLiteral("First"), QStringLiteral("Gamma"), QStringLiteral("\xe4\x80"));
        ini->writeInteger(QStringLiteral("New"), QStringLiteral("n"), 7);
        ini->deleteKey(QStringLiteral("first"), QStringLiteral("alpha"));
        ini->eraseSection(QStringLiteral("second"));
    }
    sameState();
    // Copies share the text, as two objects on one file do.
    IniFile copy = memory;
    copy.writeString(QStringLiteral("New"), QStringLiteral("n"), QStringLiteral("8"));
    // The loop wrote 7 through memory; 8 can only have come through the copy.
    QCOMPARE(memory.readInteger(QStringLiteral("New"), QStringLiteral("n"), 0), 8);
    QVERIFY(IniFile::inMemory().content().isEmpty());
}

// Starts a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
