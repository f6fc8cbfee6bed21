// The hex view's clipboard: its own binary form, plain text, and copy/cut/paste.

#include "core/privatefolder.h"
#include "hexview/widget/hexclipboard.h"
#include "hexview/widget/hexeditor.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

namespace {

// A view holding `data` with bytes [first, last] selected (no selection when first < 0).
void load(THexEditor& editor, const QByteArray& data, qint64 first = -1, qint64 last = -1) {
    // The length is set first so that the raw write from offset 0 has bytes to fill. Empty input
    // leaves a document of length 0 and skips the write.
    HexDocument& document = editor.document();
    document.setDataLength(data.size());
    if (!data.isEmpty()) document.writeRaw(0, data.constData(), data.size());
    // The caret goes on the last byte and the other end of the selection on the first, both
    // inclusive: load(editor, data, 1, 5) selects five bytes.
    if (first >= 0)
        document.setCaretAndSelection(last, first);
    else
        document.setCaret(0);
}

// The clipboard takes ownership of the object, so callers allocate it with new and do not delete
// it.
void offer(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

// Each slot whose name ends in _data fills the table for the slot of the same name, which then
// runs once per row and reads its columns with QFETCH.
class TestHexEditorClipboard : public QObject {
    Q_OBJECT
private slots:
    // The clipboard is shared by the whole application, so it is emptied before each test and each
    // row. The checks for an empty clipboard in cutRemovesSelection and
    // canPasteNeedsEditableViewAndData depend on this.
    void init() { QGuiApplication::clipboard()->clear(); }

    void ownFormatRoundTrip_data();
    void ownFormatRoundTrip();
    void malformedOwnFormat_data();
    void malformedOwnFormat();
    void textForms_data();
    void textForms();
    void copyOffersBothForms();
    void copyWithoutSelectionLeavesClipboard();
    void pastePrefersOwnForm();
    void pasteFallsBackToText();
    void roundTripBetweenViews();
    void cutRemovesSelection();
    void canPasteNeedsEditableViewAndData();
    void dumpFileName_data();
    void dumpFileName();
    void dumpFileWrittenWhenAsked();
    void largeCopyBuildsNothingUntilAsked();
};

void TestHexEditorClipboard::ownFormatRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // The explicit length is needed because the constructor without one stops at the first zero
    // byte.
    QTest::newRow("zero bytes inside") << QByteArray("a\0b\0", 4);
    QByteArray all;
    // 300 bytes cover all 256 values and wrap round to repeat the first 44. The count also no
    // longer fits in one byte, so the byte order of the header is tested.
    for (int i = 0; i < 300; ++i)
        all += char(i);
    QTest::newRow("every byte value") << all;
}

void TestHexEditorClipboard::ownFormatRoundTrip() {
    QFETCH(QByteArray, bytes);
    const QByteArray block = hexclipboard::encodeOwnFormat(bytes);
    // A block is a 12-byte header followed by the raw bytes, with no padding or terminator.
    QCOMPARE(block.size(), 12 + bytes.size());
    QByteArray header("MPTH\x01\x00\x01\x00", 8);
    // The last four header bytes are the byte count, lowest byte first: 300 is 0x12c and gives 2c
    // 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        header += char((bytes.size() >> shift) & 0xff);
    QCOMPARE(block.left(12), header);
    // Decoding returns an optional, so a valid block with no bytes (the "empty" row) differs from
    // a malformed one, which has no value.
    const auto decoded = hexclipboard::decodeOwnFormat(block);
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, bytes);
}

void TestHexEditorClipboard::malformedOwnFormat_data() {
    QTest::addColumn<QByteArray>("block");
    // A valid block of 15 bytes, 12 of header and 3 of data. Each row below damages one aspect of
    // it, so a failing row points at one check in the decoder.
    const QByteArray good = hexclipboard::encodeOwnFormat("xyz");
    QTest::newRow("short header") << good.left(11);
    QTest::newRow("wrong magic") << QByteArray("MPTX") + good.mid(4);
    // Only bytes 4 to 7 are replaced; the magic, the count and the data stay valid.
    QTest::newRow("wrong version") << good.left(4) + QByteArray("\x02\x00\x01\x00", 4) + good.mid(8);
    // The count still says 3, but only two data bytes remain.
    QTest::newRow("count beyond the block") << good.left(good.size() - 1);
}

void TestHexEditorClipboard::malformedOwnFormat() {
    QFETCH(QByteArray, block);
    QVERIFY(!hexclipboard::decodeOwnFormat(block).has_value());
}

void TestHexEditorClipboard::textForms_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Hello") << QStringLiteral("Hello");
    QTest::newRow("stops at the first zero byte") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    // Byte 0x80 becomes the euro sign as in Windows-1252; Latin-1 would give the control character
    // U+0080 instead.
    QTest::newRow("windows characters") << QByteArray("\xe9\x80") << QStringLiteral("\u00e9\u20ac");
}

void TestHexEditorClipboard::textForms() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(hexclipboard::bytesAsText(bytes), text);
    // The way back can only restore what the text kept. For "ab\0cd" the zero is at index 2, so
    // two bytes are expected; without a zero indexOf gives -1 and the whole array is expected.
    QCOMPARE(hexclipboard::textAsBytes(text),
             bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
}

void TestHexEditorClipboard::copyOffersBothForms() {
    THexEditor editor;
    load(editor, QByteArray("xAB\0CDy", 7), 1, 5);
    editor.copyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(data->hasFormat(hexclipboard::OwnFormatMime));
    // The own form carries all five selected bytes, including the zero, while the text below ends
    // before it.
    QCOMPARE(hexclipboard::decodeOwnFormat(data->data(hexclipboard::OwnFormatMime)).value(),
             QByteArray("AB\0CD", 5));
    QCOMPARE(data->text(), QStringLiteral("AB"));
    QCOMPARE(editor.document().wholeData(), QByteArray("xAB\0CDy", 7));
}

void TestHexEditorClipboard::copyWithoutSelectionLeavesClipboard() {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    THexEditor editor;
    load(editor, QByteArray("abc"));
    // With nothing selected, copying must not replace what is already on the clipboard.
    editor.copyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestHexEditorClipboard::pastePrefersOwnForm() {
    auto* data = new QMimeData;
    // The two forms hold different data, so the pasted bytes show which one was used.
    data->setData(hexclipboard::OwnFormatMime, hexclipboard::encodeOwnFormat(QByteArray("\x01\0\x02", 3)));
    data->setText(QStringLiteral("text"));
    offer(data);

    THexEditor editor;
    load(editor, QByteArray("ab"));
    editor.document().setCaret(1);
    editor.pasteFromClipboard();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x02b"
    // would be read as one character.
    QCOMPARE(editor.document().wholeData(), QByteArray("a\x01\0\x02"
                                                       "b",
                                                       5));
    // The pasted bytes end up selected: three bytes from offset 1, where the caret stood.
    QCOMPARE(editor.document().caret().selectionLow(), qint64(1));
    QCOMPARE(editor.document().caret().selectionLength(), qint64(3));
}

void TestHexEditorClipboard::pasteFallsBackToText() {
    auto* data = new QMimeData;
    // Seven bytes are shorter than the 12-byte header, so decoding fails although the format is
    // present, and the paste must go on to the text.
    data->setData(hexclipboard::OwnFormatMime, QByteArray("garbage"));
    data->setText(QStringLiteral("H\u00e9"));
    offer(data);

    THexEditor editor;
    load(editor, QByteArray("123456"), 2, 3);
    editor.pasteFromClipboard();
    // Bytes 2 and 3 were selected, so the paste replaces "34" with H and 0xe9, the single byte for
    // the accented e.
    QCOMPARE(editor.document().wholeData(), QByteArray("12H\xe9"
                                                       "56"));
}

void TestHexEditorClipboard::roundTripBetweenViews() {
    THexEditor source;
    THexEditor target;
    // The first byte is zero, so the text form would be empty; only the own form can carry these
    // bytes across.
    const QByteArray bytes("\0\xff\0\x10", 4);
    load(source, bytes, 0, 3);
    load(target, QByteArray());
    source.copyToClipboard();
    target.pasteFromClipboard();
    QCOMPARE(target.document().wholeData(), bytes);
}

void TestHexEditorClipboard::cutRemovesSelection() {
    THexEditor editor;
    load(editor, QByteArray("abcdef"), 1, 2);
    // In a read-only view a cut does nothing at all: it neither removes bytes nor copies them.
    editor.document().setReadOnlyView(true);
    editor.cutToClipboard();
    QCOMPARE(editor.document().wholeData(), QByteArray("abcdef"));
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

    editor.document().setReadOnlyView(false);
    // The selection has survived the refused cut, so the same call now removes bytes 1 and 2.
    editor.cutToClipboard();
    QCOMPARE(editor.document().wholeData(), QByteArray("adef"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
    QCOMPARE(editor.document().undoDescription(), QStringLiteral("Cut to Clipboard"));
}

void TestHexEditorClipboard::canPasteNeedsEditableViewAndData() {
    THexEditor editor;
    load(editor, QByteArray("ab"));
    // The clipboard is empty here, then holds a type the view cannot use, then text. Only the text
    // makes pasting possible, and only while the view is editable.
    QVERIFY(!editor.canPasteFromClipboard());

    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("png"));
    offer(image);
    QVERIFY(!editor.canPasteFromClipboard());

    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    QVERIFY(editor.canPasteFromClipboard());
    editor.document().setReadOnlyView(true);
    QVERIFY(!editor.canPasteFromClipboard());
    // The paste checks for itself as well, so calling it without asking canPasteFromClipboard
    // first changes nothing.
    editor.pasteFromClipboard();
    QCOMPARE(editor.document().wholeData(), QByteArray("ab"));
}

void TestHexEditorClipboard::dumpFileName_data() {
    QTest::addColumn<QString>("documentName");
    QTest::addColumn<QString>("dumpName");
    QTest::newRow("new document") << "Untitled"
                                  << "Dump of Untitled.bin";
    QTest::newRow("folder and extension") << "/data/log.bin"
                                          << "Dump of log.bin";
    QTest::newRow("last extension only") << "/data/a.tar.gz"
                                         << "Dump of a.tar.bin";
    QTest::newRow("no extension") << "/data/capture"
                                  << "Dump of capture.bin";
}

void TestHexEditorClipboard::dumpFileName() {
    QFETCH(QString, documentName);
    QFETCH(QString, dumpName);
    QCOMPARE(hexclipboard::dumpFileName(documentName), dumpName);
}

void TestHexEditorClipboard::dumpFileWrittenWhenAsked() {
    THexEditor editor;
    const QByteArray bytes("\0dump\xff", 6);
    // The six bytes sit at indexes 1 to 6, between the brackets, so the dump must hold the
    // selection and not the whole document.
    load(editor, QByteArray("<") + bytes + ">", 1, 6);
    editor.copyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // This works because the clipboard hands back the very object the copy placed there, as long
    // as this process owns the entry.
    const auto* copied = qobject_cast<const hexclipboard::CopiedBytes*>(data);
    QVERIFY(copied);
    for (const QString& format : {hexclipboard::OwnFormatMime, QStringLiteral("text/plain"),
                                  hexclipboard::UriListMime, hexclipboard::GnomeCopiedFilesMime})
        QVERIFY2(data->hasFormat(format), qPrintable(format));
    // Asking which formats exist must not write the file; that waits until the data is requested.
    QVERIFY(copied->dumpFilePath().isEmpty());

    // Requesting the URLs is what writes the dump file.
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 1);
    const QString path = urls.first().toLocalFile();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Dump of Untitled.bin"));
    // In this run's private folder, readable by nobody else, so a crash leaves nothing that
    // others can read and the next start removes it.
    QVERIFY2(path.startsWith(files::runFolder() + u'/'), qPrintable(path));
    // Every right except the owner's; masking with it must leave nothing, for the file and for its
    // folder.
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                        QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(files::runFolder()).permissions() & others, QFileDevice::Permissions());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // This format is the word "copy", a newline and the URL with no line end after it, whereas the
    // URI list ends its line with CR LF.
    QCOMPARE(data->data(hexclipboard::GnomeCopiedFilesMime),
             QByteArray("copy\n") + QUrl::fromLocalFile(path).toEncoded());
    QCOMPARE(data->data(hexclipboard::UriListMime), QUrl::fromLocalFile(path).toEncoded() + "\r\n");

    // The file goes with the clipboard entry.
    QGuiApplication::clipboard()->clear();
    // Clearing destroys the copied object, so data and copied must not be used from here on; path
    // is a string of its own.
    QVERIFY(!QFileInfo::exists(path));
}

void TestHexEditorClipboard::largeCopyBuildsNothingUntilAsked() {
    THexEditor editor;
    // 100 << 20 is 104857600 bytes, large enough that building a text or a file on every copy
    // would be noticeable.
    const qint64 size = qint64(100) << 20;
    editor.document().setDataLength(size);
    editor.document().setCaretAndSelection(size - 1, 0);
    editor.copyToClipboard();
    const auto* copied =
        qobject_cast<const hexclipboard::CopiedBytes*>(QGuiApplication::clipboard()->mimeData());
    QVERIFY(copied);
    QCOMPARE(copied->bytes().size(), size);
    QVERIFY(!copied->textBuilt());
    QVERIFY(copied->dumpFilePath().isEmpty());
    // Pasting into a view takes the bytes as they are.
    THexEditor target;
    target.pasteFromClipboard();
    QCOMPARE(target.document().dataLength(), size);
    // Both stay unbuilt after the paste, so the view read the bytes directly and did not ask for
    // the text or the URLs.
    QVERIFY(!copied->textBuilt() && copied->dumpFilePath().isEmpty());
}

// The macro supplies main(). The .moc file has to be included below because a class with Q_OBJECT
// is defined in this source file.
QTEST_MAIN(TestHexEditorClipboard)
#include "tst_hexeditor_clipboard.moc"
