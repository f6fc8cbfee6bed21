#pragma once
// The hex view's clipboard forms: its own binary form, plain text, and a dump file for file
// managers. Every form but the bytes themselves is made only when a receiver asks for it.

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <memory>
#include <optional>

class QTemporaryDir;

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

inline const QString UriListMime = QStringLiteral("text/uri-list");
inline const QString GnomeCopiedFilesMime = QStringLiteral("x-special/gnome-copied-files");

// "Dump of %s.bin": the document name without folder and extension.
QString dumpFileName(const QString& documentName);

// The data object a copy places on the clipboard. It holds only the bytes; the own form, the
// text and the dump file (in a private temporary folder that goes with the object) are
// built when first asked for.
class CopiedBytes : public QMimeData {
    Q_OBJECT
public:
    CopiedBytes(QByteArray bytes, const QString& documentName);
    ~CopiedBytes() override;

    const QByteArray& bytes() const { return m_bytes; }
    bool textBuilt() const { return m_textBuilt; }
    // The dump file's path once a receiver has asked for it, else empty.
    QString dumpFilePath() const { return m_dumpFile; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QString writeDumpFile() const; // empty when it cannot be written

    QByteArray m_bytes;
    QString m_documentName;
    mutable std::unique_ptr<QTemporaryDir> m_dumpFolder;
    mutable QString m_dumpFile;
    mutable bool m_textBuilt = false;
};

// The data object placed on the clipboard for a copy.
QMimeData* makeMimeData(const QByteArray& bytes, const QString& documentName = QStringLiteral("Untitled"));
// What a paste takes from a data object: the own form if offered, else the text.
std::optional<QByteArray> bytesFromMimeData(const QMimeData* data);
bool offersAcceptableData(const QMimeData* data);

} // namespace hexclipboard
