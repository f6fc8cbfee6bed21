// The document's load and save: HexFileIo moves the bytes; the document keeps its name, state,
// caret and signals, and shows the wait cursor meanwhile.

#include "hexview/hexbusy.h"
#include "hexview/hexbytemodel.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"
#include "hexview/hexfileio.h"
#include "hexview/hexundo.h"

#include "capture/capturelog.h"
#include "core/filename.h"

#include <optional>

void HexDocument::loadFromFile(const QString& fileName) {
    const HexFileIo io(onProgress);
    HexFileIo::Load load(fileName);
    const HexBusyScope busy(*this);
    // The whole block first: when it cannot be had, the current document stays as it was.
    load.allocate();
    m_fileReadOnly = load.readOnly();
    const qint64 before = dataLength();
    const bool flipped = resetDocument();
    emit dataChanged({0, before, 0});
    emit replaced();
    noteLayout();
    emit caretChanged(true);
    // The read may take long, and may fail.
    if (flipped) emit stateChanged(HexState::Modified);
    try {
        load.read(io);
    } catch (...) {
        // Whatever arrived during the load stays; the file's bytes go.
        m_model->clearUndo();
        m_hasFile = false;
        emit stateChanged(HexState::FileState);
        emit becameSafe(0);
        throw;
    }
    HexFileIo::SavedRecord saved = load.savedRecord();
    std::unique_ptr<HexByteStore> loaded = load.takeStore();
    // Bytes that arrived during the load follow the file's, marked as changes.
    const qint64 fileLength = loaded->size();
    const qint64 arrived = dataLength();
    m_model->adoptLoaded(std::move(loaded), saved.times);
    m_savedRecord = std::move(saved.record);
    dropSelection();
    m_caret.moveTo(0);
    (void)writeModified(arrived > 0); // told below either way
    m_documentName = fileName;
    forgetFileExists();
    m_hasFile = true;
    emit dataChanged({0, arrived, dataLength()});
    noteLayout();
    emit caretChanged(true);
    emit stateChanged(HexState::Modified | HexState::FileState);
    emit becameSafe(fileLength);
    if (m_savedRecord) emit savedRecordLoaded();
}

std::unique_ptr<capture::CaptureLog> HexDocument::takeSavedRecord() {
    return std::move(m_savedRecord);
}

QString HexDocument::saveToFile(const QString& fileName, bool adopt) {
    bool backupWanted = false;
    if (fileName == m_documentName) {
        if (m_fileReadOnly)
            throw EHexEditor(QStringLiteral("Cannot save readonly file %1.").arg(m_documentName));
        backupWanted = m_createBackup && isChanged() && files::exists(fileName);
    }
    const HexBusyScope busy(*this);
    const HexFileIo::Saved saved =
        HexFileIo(onProgress)
            .save(*m_model, fileName, backupWanted ? fileName + m_backupExtension : QString(), m_record);

    m_hasFile = true;
    forgetFileExists(); // the file may be new
    if (adopt) {
        m_model->clearMarks();
        (void)writeModified(false); // told below either way
        m_fileReadOnly = false;
        m_documentName = fileName;
        m_model->clearUndo();
        emit stateChanged(HexState::Modified | HexState::FileState | HexState::Marks);
        emit becameSafe(saved.length);
        return saved.recordNote;
    }
    emit stateChanged(HexState::FileState);
    return saved.recordNote;
}

QString HexDocument::save() {
    if (!m_hasFile) throw EHexEditor(QStringLiteral("No Filename specified"));
    return saveToFile(m_documentName, true);
}
