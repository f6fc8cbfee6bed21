// Translation table files: value forms, INI lookup rules, bad input, round trips, failures.
#include "storage/inifile.h"
#include "testsupport.h"
#include "view/translationtablefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file with one From entry at 41h and one To entry at 41h.
QByteArray entryFile(const QByteArray& fromValue, const QByteArray& toValue) {
    // The values are inserted exactly as given, so a row can test surrounding blanks or an empty
    // value.
    return "[From_Ansi]\r\n0x41=" + fromValue + "\r\n\r\n[To_Ansi]\r\n0x41=" + toValue + "\r\n";
}

// Entry 41h is left to the caller. All others must still equal their index, which catches a value
// stored in the wrong place.
bool onlyDiffersAt41(const std::array<uint8_t, 256>& table) {
    for (int i = 0; i < 256; ++i)
        if (i != 0x41 && table[size_t(i)] != i) return false;
    return true;
}

} // namespace

class TestTranslationTableFile : public QObject {
    Q_OBJECT
private slots:
    void valueForms_data();
    void valueForms();
    void lookupRules_data();
    void lookupRules();
    void missingFileGivesIdentity();
    void unreadableFileThrowsAndYieldsNothing();
    void savedLayout();
    void roundTrip();
    void saveReplacesExistingFile();
    void unwritableFile_data();
    void unwritableFile();
    void keysFoundBehindManyLines();
    void batchWriteMatchesSingleWrites();

private:
    QString writeTemp(const QByteArray& contents);
    // One folder serves all tests of the object and is removed with it, so file names must not
    // clash between tests.
    QTemporaryDir m_dir;
    // Numbers the fixtures t1.tbl, t2.tbl and so on, so no row reads a file left by an earlier
    // one.
    int m_count = 0;
};

// A failed write ends the run with qFatal. QVERIFY is no choice here, because it leaves the
// function with a plain return and this one must return a path.
QString TestTranslationTableFile::writeTemp(const QByteArray& contents) {
    const QString path = m_dir.filePath(QStringLiteral("t%1.tbl").arg(++m_count));
    if (!writeFileBytes(path, contents)) qFatal("cannot write the fixture");
    return path;
}

// The entry under test is 41h, whose default is also 41h. An expected 0x41 therefore means that
// the value was rejected and the default stayed.
void TestTranslationTableFile::valueForms_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("entry");
    QTest::newRow("hex 0x") << QByteArray("0x61") << 0x61;
    QTest::newRow("hex 0X") << QByteArray("0X61") << 0x61;
    QTest::newRow("hex $") << QByteArray("$61") << 0x61;
    QTest::newRow("hex x") << QByteArray("x61") << 0x61;
    QTest::newRow("hex X lower digits") << QByteArray("Xfe") << 0xFE;
    QTest::newRow("decimal") << QByteArray("255") << 0xFF;
    // Leading zeros do not switch to octal, in which 0097 would not even be a number.
    QTest::newRow("decimal leading zeros") << QByteArray("0097") << 97;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("minus one") << QByteArray("-1") << 0xFF;
    // The sign comes before the prefix. Minus 2 is FFFFFFFEh in 32 bits, and the low byte FEh is
    // kept.
    QTest::newRow("negative hex") << QByteArray("-0x2") << 0xFE;
    QTest::newRow("blanks around") << QByteArray("   0x61   ") << 0x61;
    // Numbers too large for a byte are not rejected but cut to their low 8 bits, so 0x100 gives 0
    // and not the default.
    QTest::newRow("low 8 bits of 0x100") << QByteArray("0x100") << 0x00;
    QTest::newRow("low 8 bits of 0x1FF") << QByteArray("0x1FF") << 0xFF;
    QTest::newRow("all 32 hex bits") << QByteArray("0xFFFFFF42") << 0x42;
    // One hex digit too many. Cutting it to the low byte would give 42h, so the 41h shows that the
    // whole value was refused.
    QTest::newRow("33 hex bits") << QByteArray("0x100000042") << 0x41;
    QTest::newRow("decimal int max") << QByteArray("2147483647") << 0xFF;
    QTest::newRow("decimal int min") << QByteArray("-2147483648") << 0x00;
    // The limits of a 32-bit int are exact. 2147483647 is 7FFFFFFFh and gives FFh; one more would
    // give 00h if it were cut, but it is refused and leaves 41h.
    QTest::newRow("decimal above int max") << QByteArray("2147483648") << 0x41;
    QTest::newRow("decimal below int min") << QByteArray("-2147483649") << 0x41;
    QTest::newRow("huge decimal") << QByteArray(400, '9') << 0x41;
    QTest::newRow("not a number") << QByteArray("abc") << 0x41;
    QTest::newRow("trailing text") << QByteArray("12abc") << 0x41;
    QTest::newRow("blank inside") << QByteArray("1 2") << 0x41;
    QTest::newRow("prefix alone") << QByteArray("0x") << 0x41;
    QTest::newRow("sign alone") << QByteArray("-") << 0x41;
    QTest::newRow("two signs") << QByteArray("--1") << 0x41;
    QTest::newRow("empty") << QByteArray() << 0x41;
}

void TestTranslationTableFile::valueForms() {
    QFETCH(QByteArray, value);
    QFETCH(int, entry);
    // The same value goes into both sections, so both tables have to follow the same number rules.
    const CustomTranslationTables tables = translationtablefile::read(writeTemp(entryFile(value, value)));
    QCOMPARE(int(tables.CustomFromAnsi[0x41]), entry);
    QCOMPARE(int(tables.CustomToAnsi[0x41]), entry);
    QVERIFY(onlyDiffersAt41(tables.CustomFromAnsi));
    QVERIFY(onlyDiffersAt41(tables.CustomToAnsi));
}

void TestTranslationTableFile::lookupRules_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("from41");
    QTest::addColumn<int>("to41");
    QTest::newRow("names ignore case") << QByteArray("[from_ANSI]\n0X41=1\n[TO_ansi]\n0x41=2\n") << 1 << 2;
    QTest::newRow("blanks around names")
        << QByteArray("  [ From_Ansi ]  \n  0x41  =  1\n[To_Ansi]\n\t0x41\t=\t2\t\n") << 1 << 2;
    QTest::newRow("sections in any order")
        << QByteArray("[To_Ansi]\n0x41=2\n[From_Ansi]\n0x41=1\n") << 1 << 2;
    QTest::newRow("LF or CR LF") << QByteArray("[From_Ansi]\r\n0x41=1\n[To_Ansi]\n0x41=2\r\n") << 1 << 2;
    QTest::newRow("To section missing") << QByteArray("[From_Ansi]\r\n0x41=1\r\n") << 1 << 0x41;
    QTest::newRow("both sections missing") << QByteArray("[Other]\r\n0x41=1\r\n") << 0x41 << 0x41;
    // A key before the first section header belongs to no section and must not be picked up by
    // either table.
    QTest::newRow("key outside any section") << QByteArray("0x41=1\n[To_Ansi]\n") << 0x41 << 0x41;
    QTest::newRow("duplicate key: first wins") << QByteArray("[From_Ansi]\n0x41=1\n0x41=9\n") << 1 << 0x41;
    // The search stops at the first matching key even if its value is empty. An empty value is no
    // number, so the default stays and the 9 is not used.
    QTest::newRow("empty first value still wins")
        << QByteArray("[From_Ansi]\n0x41=\n0x41=9\n") << 0x41 << 0x41;
    // Only the first section of a given name is read. The later value 9 is neither merged in nor
    // preferred.
    QTest::newRow("duplicate section: first wins")
        << QByteArray("[From_Ansi]\n0x41=1\n[To_Ansi]\n0x41=2\n[From_Ansi]\n0x41=9\n") << 1 << 2;
    QTest::newRow("other sections and keys ignored")
        << QByteArray("[Bookmarks]\n0x41=7\n[From_Ansi]\nfoo=bar\n0x41=1\n[x]\n0x41=8\n") << 1 << 0x41;
    QTest::newRow("comment line") << QByteArray("[From_Ansi]\n;0x41=9\n0x41=1\n") << 1 << 0x41;
    // Keys are compared as text, not as numbers: 65 equals 41h, but the key is not spelled 0x41.
    QTest::newRow("decimal key is another key") << QByteArray("[From_Ansi]\n65=1\n") << 0x41 << 0x41;
    // The whole key must match, neither a shorter one that 0x41 begins with nor a longer one that
    // begins with it.
    QTest::newRow("key with a prefix of another")
        << QByteArray("[From_Ansi]\n0x4=1\n0x411=2\n") << 0x41 << 0x41;
    // The explicit length keeps the zero bytes in the data. Input of this kind must yield the
    // default tables and no exception.
    QTest::newRow("binary garbage") << QByteArray("\x00\xFF\xFE[\x01=\x80\r\r\n\x00\x00=", 14) << 0x41
                                    << 0x41;
    QTest::newRow("garbage then section")
        << (QByteArray("\x00\x9D\xFF\r\n", 5) + "[From_Ansi]\n0x41=0x62\n") << 0x62 << 0x41;
    QTest::newRow("empty file") << QByteArray() << 0x41 << 0x41;
}

void TestTranslationTableFile::lookupRules() {
    QFETCH(QByteArray, contents);
    const CustomTranslationTables tables = translationtablefile::read(writeTemp(contents));
    QTEST(int(tables.CustomFromAnsi[0x41]), "from41");
    QTEST(int(tables.CustomToAnsi[0x41]), "to41");
    QVERIFY(onlyDiffersAt41(tables.CustomFromAnsi));
    QVERIFY(onlyDiffersAt41(tables.CustomToAnsi));
}

// A missing file is not an error and gives the identity tables. Only a path that exists but cannot
// be read throws, as the next test shows.
void TestTranslationTableFile::missingFileGivesIdentity() {
    QVERIFY(translationtablefile::read(m_dir.filePath(QStringLiteral("absent.tbl"))) ==
            CustomTranslationTables{});
}

void TestTranslationTableFile::unreadableFileThrowsAndYieldsNothing() {
    // A folder exists but cannot be read as a file (permissions do not stop root).
    const QString folder = m_dir.filePath(QStringLiteral("folder.tbl"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(refusal([&] { translationtablefile::read(folder); }),
             QStringLiteral("%1 kann nicht gelesen werden").arg(folder));
}

void TestTranslationTableFile::savedLayout() {
    const QString path = m_dir.filePath(QStringLiteral("identity.tbl"));
    translationtablefile::write(path, CustomTranslationTables{});
    const QByteArray bytes = fileBytes(path);
    QVERIFY2(bytes.startsWith("[From_Ansi]\r\n0x00=0x00\r\n0x01=0x01\r\n0x02=0x02\r\n"),
             bytes.left(60).constData());
    // Splitting at the line feed leaves one empty piece after a final line break. It is taken off
    // first so that the loop sees only whole lines.
    QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // ends with a line break
    QStringList seen;
    for (const QByteArray& line : std::as_const(lines)) {
        QVERIFY(line.endsWith('\r'));
        // Blank lines are skipped, so the test does not fix where they stand. The remaining lines
        // must be exactly two headers and 512 entries in this order.
        if (line != "\r") seen << QString::fromLatin1(line.chopped(1));
    }
    QStringList expected{QStringLiteral("[From_Ansi]")};
    for (int i = 0; i < 256; ++i)
        expected << translationtablefile::keyName(i) + u'=' + translationtablefile::keyName(i);
    expected << QStringLiteral("[To_Ansi]");
    for (int i = 0; i < 256; ++i)
        expected << translationtablefile::keyName(i) + u'=' + translationtablefile::keyName(i);
    QCOMPARE(seen, expected);
    // The prefix is a lower-case x and the hex digits are capitals. Reading ignores case, but the
    // written form is fixed.
    QCOMPARE(translationtablefile::keyName(0xAB), QStringLiteral("0xAB"));
}

void TestTranslationTableFile::roundTrip() {
    CustomTranslationTables tables;
    // A fixed seed gives the same tables on each run. They are not permutations, so the file
    // format must not depend on the two being inverse.
    QRandomGenerator random(12);
    for (int i = 0; i < 256; ++i) {
        tables.CustomFromAnsi[size_t(i)] = uint8_t(random.bounded(256));
        tables.CustomToAnsi[size_t(i)] = uint8_t(random.bounded(256));
    }
    tables.CustomFromAnsi[0] = 0xFF; // both ends of the byte range, and the tables kept apart
    tables.CustomToAnsi[0] = 0x00;
    const QString path = m_dir.filePath(QStringLiteral("random.tbl"));
    translationtablefile::write(path, tables);
    QVERIFY(translationtablefile::read(path) == tables);
}

void TestTranslationTableFile::saveReplacesExistingFile() {
    const QString path = writeTemp("; notes\r\n[Other]\r\nkey=1\r\n[To_Ansi]\r\n0x41=0x01\r\n0x999=3\r\n");
    // Qt reports owner and user rights separately, so both are set here to let the comparison at
    // the end match. Group read without read for others differs from the usual defaults.
    const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                 QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));
    CustomTranslationTables tables;
    tables.CustomToAnsi[0x42] = 0x07;
    translationtablefile::write(path, tables);
    const QByteArray bytes = fileBytes(path);
    QVERIFY(bytes.startsWith("[From_Ansi]\r\n"));
    QVERIFY(!bytes.contains("Other"));
    QVERIFY(!bytes.contains("0x999"));
    QVERIFY(translationtablefile::read(path) == tables);
    QCOMPARE(QFile::permissions(path), permissions);
}

void TestTranslationTableFile::unwritableFile_data() {
    QTest::addColumn<QString>("name");
    // Saving does not create missing folders; it fails.
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/t.tbl");
    QTest::newRow("a folder in the way") << QStringLiteral("occupied");
}

void TestTranslationTableFile::unwritableFile() {
    QFETCH(QString, name);
    // The test has a folder of its own, so the listing below can be compared in full, hidden
    // temporary files included.
    QTemporaryDir dir;
    // The folder in the way is not empty, so it cannot simply be replaced by the saved file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("occupied/inside")));
    const QString path = dir.filePath(name);
    QCOMPARE(refusal([&] { translationtablefile::write(path, CustomTranslationTables{}); }),
             QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
    // Nothing is left behind, and what was in the way is untouched.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("occupied")});
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("occupied/inside"))).isDir());
}

void TestTranslationTableFile::keysFoundBehindManyLines() {
    // Long runs of other sections and keys, and one very long line, before the tables.
    QByteArray contents;
    contents.reserve(8 << 20);
    // Only seven section names exist, so each repeats thousands of times. 0x41 appears as a value
    // here and must not be taken for the key.
    for (int i = 0; i < 100000; ++i)
        contents += "[S" + QByteArray::number(i % 7) + "]\r\nkey" + QByteArray::number(i) + "=0x41\r\n";
    // A line of two million characters without an equals sign is neither a key nor a section and
    // must be passed over.
    contents += QByteArray(2 << 20, 'z') + "\r\n";
    // The To section comes first, and the From key follows 20000 others. A reader that went
    // through the text again for each of its 512 entries would pass over some 100 million lines.
    contents += "[To_Ansi]\r\n0x41=0x42\r\n[From_Ansi]\r\n";
    for (int i = 0; i < 20000; ++i)
        contents += "junk" + QByteArray::number(i) + "=1\r\n";
    contents += "0x41=0x43\r\n";
    const CustomTranslationTables tables = translationtablefile::read(writeTemp(contents));
    QCOMPARE(int(tables.CustomFromAnsi[0x41]), 0x43);
    QCOMPARE(int(tables.CustomToAnsi[0x41]), 0x42);
}

void TestTranslationTableFile::batchWriteMatchesSingleWrites() {
    const QByteArray start = "; kept\r\n[To_Ansi]\r\nb=old\r\n\r\n[Other]\r\nx=1\r\n";
    // B has to find the existing b, and a occurs twice, so its second value replaces the first
    // within the same batch.
    const QStringList keys{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c"),
                           QStringLiteral("a")};
    const QStringList values{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(" 3 "),
                             QStringLiteral("4")};
    const QString single = writeTemp(start);
    const QString batch = writeTemp(start);
    // Each write uses a new IniFile and so builds on what the previous one left on disk. The batch
    // must give the same bytes in one go.
    for (qsizetype k = 0; k < keys.size(); ++k)
        IniFile(single).writeString(QStringLiteral("To_Ansi"), keys[k], values[k]);
    IniFile(batch).writeValues(QStringLiteral("To_Ansi"), keys, values);
    QCOMPARE(fileBytes(batch), fileBytes(single));
    // Equal files alone would also pass if neither way wrote anything. This pins the result: the
    // old entry is replaced and takes the spelling of the new key.
    QVERIFY(fileBytes(batch).contains("B=2\r\n"));
    QVERIFY(!fileBytes(batch).contains("old"));
}

// Files need no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTranslationTableFile)
#include "tst_translationtablefile.moc"
