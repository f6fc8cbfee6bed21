#include "hexview/widget/hexclipboard.h"

#include "hexview/translation.h"
#include "hexview/widget/hexeditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>
#include <cstring>

namespace hexclipboard {

namespace {

constexpr char Magic[4] = {'M', 'P', 'T', 'H'};
constexpr quint32 Version = 65537;
constexpr int HeaderSize = 12;

} // namespace

QByteArray encodeOwnFormat(const QByteArray& bytes) {
    QByteArray block(HeaderSize + bytes.size(), Qt::Uninitialized);
    char* out = block.data();
    std::memcpy(out, Magic, 4);
    qToLittleEndian<quint32>(Version, out + 4);
    qToLittleEndian<quint32>(quint32(bytes.size()), out + 8);
    if (!bytes.isEmpty()) std::memcpy(out + HeaderSize, bytes.constData(), size_t(bytes.size()));
    return block;
}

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

QMimeData* makeMimeData(const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(OwnFormatMime, encodeOwnFormat(bytes));
    data->setText(bytesAsText(bytes));
    return data;
}

std::optional<QByteArray> bytesFromMimeData(const QMimeData* data) {
    if (!data) return std::nullopt;
    if (data->hasFormat(OwnFormatMime)) {
        if (auto bytes = decodeOwnFormat(data->data(OwnFormatMime))) return bytes;
    }
    if (data->hasText()) return textAsBytes(data->text());
    return std::nullopt;
}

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
    QGuiApplication::clipboard()->setMimeData(hexclipboard::makeMimeData(m_document->selectedBytes()));
}

void THexEditor::cutToClipboard() {
    if (!m_document->cutAvailable()) return;
    copyToClipboard();
    m_document->cutSelection();
}

void THexEditor::pasteFromClipboard() {
    if (!canPasteFromClipboard()) return;
    const std::optional<QByteArray> bytes =
        hexclipboard::bytesFromMimeData(QGuiApplication::clipboard()->mimeData());
    if (bytes && !bytes->isEmpty()) m_document->pasteBytes(*bytes);
}
