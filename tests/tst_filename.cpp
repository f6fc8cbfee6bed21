// File names are bytes: every name decodes to text that encodes back to the same bytes, and a
// name in valid UTF-8 reads as that text.

#include "core/filename.h"

#include <QTest>

// Checks the mapping between the bytes of a file name and its text in both directions. A table of
// raw names, in valid and broken UTF-8, feeds one test that decodes a name, encodes the text back
// and expects the starting bytes, then compares the text with Qt's own UTF-8 decoding. A second
// test sends a broken name through the command line.
class TestFileName : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void commandLineSkipsProgramName();
};

void TestFileName::roundTrip_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("utf8"); // whether the name decodes as QString::fromUtf8 does
    QTest::newRow("ASCII") << QByteArray("/tmp/data.bin") << true;
    QTest::newRow("two- to four-byte UTF-8") << QByteArray("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80") << true;
    QTest::newRow("bytes FF FE") << QByteArray("x\xFF\xFE.bin") << false;
    QTest::newRow("Latin-1 umlaut") << QByteArray("gr\xFC\xDF.bin") << false;
    QTest::newRow("sequence cut by the end") << QByteArray("a\xE2\x82") << false;
    QTest::newRow("sequence cut by ASCII") << QByteArray("\xE2\x82z") << false;
    QTest::newRow("stray continuation after a pair") << QByteArray("\xF0\x9F\x98\x80\x80") << false;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    // The three bytes spell U+DC80, a lone surrogate, which UTF-8 does not allow, so the name has
    // to count as broken.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
}

void TestFileName::roundTrip() {
    QFETCH(QByteArray, raw);
    QFETCH(bool, utf8);
    const QString name = files::decodeName(raw);
    QCOMPARE(files::encodeName(name), raw);
    // fromUtf8 puts a replacement character where bytes are broken and so loses them, which is why
    // the two texts must differ in the rows marked false.
    QCOMPARE(name == QString::fromUtf8(raw), utf8);
}

void TestFileName::commandLineSkipsProgramName() {
    const char* argv[] = {"analyzer", "x\xFF.bin", "/p"};
    const QStringList arguments = files::commandLine(3, argv);
    QCOMPARE(arguments.size(), 2);
    QCOMPARE(files::encodeName(arguments.at(0)), QByteArray("x\xFF.bin"));
    QCOMPARE(arguments.at(1), QStringLiteral("/p"));
}

QTEST_GUILESS_MAIN(TestFileName)
#include "tst_filename.moc"
