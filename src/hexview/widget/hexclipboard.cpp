/*
 * Turns selected bytes into a clipboard object and turns whatever the clipboard offers back into
 * bytes. A copy wraps the bytes in a CopiedBytes, whose retrieveData builds each encoding when a
 * receiver asks for it. A paste goes through bytesFromMimeData, which tries the object itself,
 * then the own binary block, then text. The THexEditor methods at the end join both directions to
 * the system clipboard, after asking the document whether the operation is available.
 */
#include "hexview/widget/hexclipboard.h"

#include "hexview/translation.h"

#include "core/privatefolder.h"
#include "core/safewrite.h"
#include "hexview/widget/hexeditor.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <cstring>

namespace hexclipboard {

namespace {

constexpr char Magic[4] = {'M', 'P', 'T', 'H'};
constexpr quint32 Version = 65537;
constexpr int HeaderSize = 12;

} // namespace

// The block starts uninitialized, so header and payload together must write every byte of it.
// Three bytes give a 15-byte block with the count 3 stored at offset 8.
QByteArray encodeOwnFormat(const QByteArray& bytes) {
    QByteArray block(HeaderSize + bytes.size(), Qt::Uninitialized);
    char* out = block.data();
    std::memcpy(out, Magic, 4);
    qToLittleEndian<quint32>(Version, out + 4);
    qToLittleEndian<quint32>(quint32(bytes.size()), out + 8);
    if (!bytes.isEmpty()) std::memcpy(out + HeaderSize, bytes.constData(), size_t(bytes.size()));
    return block;
}

// The size check comes first because the reads at offsets 4 and 8 need a whole header. Bytes
// beyond the count are ignored: a 20-byte block with count 5 yields 5 bytes, while count 9 is
// refused because only 8 follow the header.
std::optional<QByteArray> decodeOwnFormat(const QByteArray& block) {
    if (block.size() < HeaderSize || std::memcmp(block.constData(), Magic, 4) != 0) return std::nullopt;
    if (qFromLittleEndian<quint32>(block.constData() + 4) != Version) return std::nullopt;
    const quint32 count = qFromLittleEndian<quint32>(block.constData() + 8);
    if (count > quint32(block.size() - HeaderSize)) return std::nullopt;
    return block.mid(HeaderSize, qsizetype(count));
}

QString bytesAsText(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == 0) break;
        text += QChar(translation::ansiToUnicode(uint8_t(c)));
    }
    return text;
}

QByteArray textAsBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const int ansi = translation::unicodeToAnsi(ch.unicode());
        bytes += char(ansi < 0 ? '?' : ansi);
    }
    return bytes;
}

// Only the last extension goes: "logs/a.b.txt" gives "Dump of a.b.bin".
QString dumpFileName(const QString& documentName) {
    return QStringLiteral("Dump of %1.bin").arg(QFileInfo(documentName).completeBaseName());
}

CopiedBytes::CopiedBytes(QByteArray bytes, const QString& documentName)
    : m_bytes(std::move(bytes))
    , m_documentName(documentName) {}

// Defined here because the header only forward-declares QTemporaryDir, and destroying m_dumpFolder
// needs the full type.
CopiedBytes::~CopiedBytes() = default;

QStringList CopiedBytes::formats() const {
    return {OwnFormatMime, QStringLiteral("text/plain"), UriListMime, GnomeCopiedFilesMime};
}

bool CopiedBytes::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QString CopiedBytes::writeDumpFile() const {
    if (!m_dumpFile.isEmpty()) return m_dumpFile;
    // In the run's private folder: nobody else can read it, and what a crash leaves there
    // goes at the next start.
    const QString run = files::runFolder();
    if (run.isEmpty()) return {};
    auto folder = std::make_unique<QTemporaryDir>(run + QStringLiteral("/dump-XXXXXX"));
    if (!folder->isValid()) return {};
    const QString path = folder->filePath(dumpFileName(m_documentName));
    try {
        files::WriteOptions options;
        options.newFileMode = 0600;
        files::writeFile(path, m_bytes, options);
    } catch (const files::FileError&) {
        return {};
    }
    // The members are set only after a successful write, so a failed attempt leaves them empty and
    // the next request tries again. Keeping the folder object matters: its destructor deletes the
    // folder with the dump in it.
    m_dumpFolder = std::move(folder);
    m_dumpFile = path;
    return m_dumpFile;
}

QVariant CopiedBytes::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == OwnFormatMime) return encodeOwnFormat(m_bytes);
    if (mimeType == QLatin1String("text/plain")) {
        m_textBuilt = true;
        return bytesAsText(m_bytes);
    }
    if (mimeType == UriListMime || mimeType == GnomeCopiedFilesMime) {
        const QString path = writeDumpFile();
        if (path.isEmpty()) return {};
        const QUrl url = QUrl::fromLocalFile(path);
        if (mimeType == GnomeCopiedFilesMime) return QByteArray("copy\n") + url.toEncoded();
        // QMimeData::urls() asks for a list; other receivers get the text/uri-list bytes, whose
        // lines end in CRLF.
        if (type.id() == QMetaType::QVariantList) return QVariantList{url};
        return url.toEncoded() + "\r\n";
    }
    return {};
}

QMimeData* makeMimeData(const QByteArray& bytes, const QString& documentName) {
    return new CopiedBytes(bytes, documentName);
}

std::optional<QByteArray> bytesFromMimeData(const QMimeData* data) {
    if (!data) return std::nullopt;
    // Our own copy: the bytes as they are, without encoding them first.
    if (const auto* own = qobject_cast<const CopiedBytes*>(data)) return own->bytes();
    if (data->hasFormat(OwnFormatMime)) {
        if (auto bytes = decodeOwnFormat(data->data(OwnFormatMime))) return bytes;
    }
    if (data->hasText()) return textAsBytes(data->text());
    return std::nullopt;
}

// Looks only at the offered formats, so a paste can still yield nothing, for instance from a
// malformed own block without text.
bool offersAcceptableData(const QMimeData* data) {
    return data && (data->hasFormat(OwnFormatMime) || data->hasText());
}

} // namespace hexclipboard

bool THexEditor::canPasteFromClipboard() const {
    if (!m_document->canPaste()) return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && hexclipboard::offersAcceptableData(clipboard->mimeData());
}

void THexEditor::copyToClipboard() {
    if (!m_document->copyAvailable()) return;
    QGuiApplication::clipboard()->setMimeData(
        hexclipboard::makeMimeData(m_document->selectedBytes(), m_document->documentName()));
}

void THexEditor::cutToClipboard() {
    if (!m_document->cutAvailable()) return;
    // Copy first: the bytes are read from the selection, which the next call removes.
    copyToClipboard();
    m_document->cutSelection();
}

void THexEditor::pasteFromClipboard() {
    if (!canPasteFromClipboard()) return;
    const std::optional<QByteArray> bytes =
        hexclipboard::bytesFromMimeData(QGuiApplication::clipboard()->mimeData());
    if (bytes && !bytes->isEmpty()) m_document->pasteBytes(*bytes);
}
