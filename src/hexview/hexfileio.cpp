// Loading and saving a HexDocument in chunks, with progress, cancel and backups.

#include "hexview/hexbusy.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexchangemarks.h"
#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"
#include "hexview/hexundo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <vector>

namespace {

EHexEditor cancelled() {
    return EHexEditor(QStringLiteral("Operation Cancelled"));
}

} // namespace

void HexDocument::reportProgress(THexProgressKind kind, const QString& fileName, qint64 done, qint64 total,
                                 int& lastPercent) {
    if (!onProgress) return;
    const bool lastChunk = total - done <= FileChunk;
    const int percent = lastChunk ? 100 : int(std::nearbyint(double(done) * 100.0 / double(total)));
    if (percent == lastPercent && !lastChunk) return;
    lastPercent = percent;
    bool cancel = false;
    onProgress(kind, fileName, percent, cancel);
    if (cancel) throw cancelled();
}

void HexDocument::loadFromFile(const QString& fileName) {
    QFile file(fileName);
    QString failure;
    if (QFileInfo(fileName).isDir())
        failure = QStringLiteral("Is a directory");
    else if (!file.open(QIODevice::ReadOnly))
        failure = file.errorString();
    if (!failure.isEmpty())
        throw EHexEditor(QStringLiteral("Cannot open %1.\r\n(%2.)").arg(fileName, failure));
    {
        // ReadWrite neither creates (the file exists) nor truncates.
        QFile writable(fileName);
        m_fileReadOnly = !writable.open(QIODevice::ReadWrite);
    }

    const HexBusyScope busy(*this);
    resetDocument();
    try {
        const qint64 total = file.size();
        std::vector<char> chunk(FileChunk);
        int lastPercent = -1;
        qint64 done = 0;
        while (done < total) {
            reportProgress(pkLoad, fileName, done, total, lastPercent);
            const qint64 got = file.read(chunk.data(), std::min<qint64>(FileChunk, total - done));
            if (got < 0)
                throw EHexEditor(QStringLiteral("Cannot read %1. (%2)").arg(fileName, file.errorString()));
            if (got == 0) break; // the file shrank while being read
            m_store->append(chunk.data(), got);
            done += got;
        }
    } catch (...) {
        resetDocument();
        m_hasFile = false;
        emit dataChanged(0);
        noteLayout();
        emit caretChanged(true);
        emit stateChanged();
        throw;
    }
    m_marks->clear();
    m_undo->clear();
    m_modified = false;
    m_caretCell = 0;
    m_documentName = fileName;
    m_hasFile = true;
    emit dataChanged(0);
    noteLayout();
    emit caretChanged(true);
    emit stateChanged();
}

void HexDocument::saveToFile(const QString& fileName, bool adopt) {
    if (fileName == m_documentName) {
        if (m_fileReadOnly)
            throw EHexEditor(QStringLiteral("Cannot save readonly file %1.").arg(m_documentName));
        if (m_createBackup && isChanged() && QFile::exists(fileName)) {
            const QString backup = m_documentName + m_backupExtension;
            QFile previous(backup);
            if (previous.exists() && !previous.remove())
                throw EHexEditor(QStringLiteral("Cannot delete previous backup %1. (%2)")
                                     .arg(backup, previous.errorString()));
            QFile current(fileName);
            if (!current.rename(backup))
                throw EHexEditor(
                    QStringLiteral("Cannot create backup %1. (%2)").arg(backup, current.errorString()));
        }
    }

    const HexBusyScope busy(*this);
    // Written beside the target and renamed over it at the end, so a failed or cancelled
    // save leaves the previous file as it was.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw EHexEditor(QStringLiteral("Cannot create file %1. (%2)").arg(fileName, file.errorString()));
    const qint64 total = dataLength();
    int lastPercent = -1;
    qint64 done = 0;
    while (done < total) {
        reportProgress(pkSave, fileName, done, total, lastPercent);
        const qint64 count = std::min<qint64>(FileChunk, total - done);
        for (qint64 written = 0; written < count;) {
            qint64 available = 0;
            const uint8_t* run = m_store->contiguous(done + written, &available);
            const qint64 piece = std::min(available, count - written);
            if (file.write(reinterpret_cast<const char*>(run), piece) != piece) {
                const QString reason = file.errorString();
                file.cancelWriting();
                throw EHexEditor(QStringLiteral("Cannot write file %1. (%2)").arg(fileName, reason));
            }
            written += piece;
        }
        done += count;
    }
    if (!file.commit())
        throw EHexEditor(QStringLiteral("Cannot write file %1. (%2)").arg(fileName, file.errorString()));

    m_hasFile = true;
    if (adopt) {
        m_marks->clear();
        m_modified = false;
        m_fileReadOnly = false;
        m_documentName = fileName;
        m_undo->clear();
        emit dataChanged(0);
    }
    emit stateChanged();
}

void HexDocument::save() {
    if (!m_hasFile) throw EHexEditor(QStringLiteral("No Filename specified"));
    saveToFile(m_documentName, true);
}
