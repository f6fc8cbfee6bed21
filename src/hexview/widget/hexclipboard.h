#pragma once
// The hex view's clipboard forms: its own binary form and plain text.

#include <QByteArray>
#include <QString>
#include <optional>

class QMimeData;

namespace hexclipboard {

// The own form under the name other programs of this kind register; on Windows Qt maps the
// MIME type to a registered clipboard format of that name.
inline const QString OwnFormatMime =
    QStringLiteral("application/x-qt-windows-mime;value=\"THexeditorEx Clipboard Format\"");

// "MPTH", 32-bit LE 65537, 32-bit LE byte count, the bytes.
QByteArray encodeOwnFormat(const QByteArray& bytes);
// The bytes of an own-form block; nothing when the block is malformed.
std::optional<QByteArray> decodeOwnFormat(const QByteArray& block);

// Plain text: the bytes as Windows characters up to the first zero byte.
QString bytesAsText(const QByteArray& bytes);
// Text back to bytes; characters without a Windows byte become "?".
QByteArray textAsBytes(const QString& text);

// The data object placed on the clipboard for a copy.
QMimeData* makeMimeData(const QByteArray& bytes);
// What a paste takes from a data object: the own form if offered, else the text.
std::optional<QByteArray> bytesFromMimeData(const QMimeData* data);
bool offersAcceptableData(const QMimeData* data);

} // namespace hexclipboard
