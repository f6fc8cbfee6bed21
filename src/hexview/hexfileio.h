#pragma once
// Loading and saving the bytes of a HexByteModel in chunks, with progress, cancel and backups,
// and their arrival times and the line's record in a capture file beside them.

#include "hexview/hexarrivaltimes.h"
#include "hexview/hexprogress.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class HexByteModel;
namespace capture {
class CaptureLog;
class CaptureSource;
} // namespace capture
class HexByteStore;
namespace files {
class ReadableFile;
}

class HexFileIo {
public:
    static constexpr int Chunk = 61440; // one progress step

    explicit HexFileIo(HexProgressHandler progress = {})
        : m_progress(std::move(progress)) {}

    // What a capture file (or an older times file) beside a data file kept for its bytes.
    struct SavedRecord {
        std::optional<HexArrivalTimes::Slice> times;
        std::unique_ptr<capture::CaptureLog> record; // none from a times file
        SavedRecord();
        SavedRecord(SavedRecord&&) noexcept;
        SavedRecord& operator=(SavedRecord&&) noexcept;
        ~SavedRecord();
    };

    // A load in steps, so the caller can change its document between them: opening checks
    // the file, the block comes next (when it cannot be had, nothing else has changed), then
    // the bytes are read into a store of their own.
    class Load {
    public:
        explicit Load(const QString& fileName); // "Cannot open ..."
        ~Load();
        Load(const Load&) = delete;
        Load& operator=(const Load&) = delete;

        bool readOnly() const { return m_readOnly; }
        void allocate(); // "Not enough memory ..."
        void read(const HexFileIo& io); // "Cannot read ...", "Operation Cancelled"
        // What was saved beside the file for exactly the bytes read; nothing otherwise.
        SavedRecord savedRecord() const;
        std::unique_ptr<HexByteStore> takeStore();

    private:
        QString m_fileName;
        std::unique_ptr<files::ReadableFile> m_file;
        QByteArray m_unsized; // the content of a file that reports no size
        qint64 m_total = 0;
        bool m_readOnly = true;
        std::unique_ptr<HexByteStore> m_store;
        uint8_t* m_block = nullptr;
    };

    struct Saved {
        qint64 length = 0; // bytes written
        QString recordNote; // why the record could not follow the saved bytes; empty when it did
    };
    // Writes the bytes of `model` (with a backup of the old file at `backupPath` unless it is
    // empty) and, beside them, their times and the events of `record`. A failure before the
    // data is in place (the capture path's too) throws with the old files as they were.
    Saved save(const HexByteModel& model, const QString& fileName, const QString& backupPath,
               const capture::CaptureSource* record = nullptr) const;

    // Tells the handler of `done` of `total` bytes when the percentage moved; throws
    // "Operation Cancelled" when it asks to cancel.
    void reportProgress(THexProgressKind kind, const QString& fileName, qint64 done, qint64 total,
                        int& lastPercent) const;

private:
    HexProgressHandler m_progress;
};
