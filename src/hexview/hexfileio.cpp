// Loading and saving the bytes of a HexByteModel in chunks, with progress, cancel and backups,
// and the capture file beside them.
// Both go through the file layer: a load reads only a regular file, a save replaces the file the
// name means (through links, or in place where a rename would break something) and never
// leaves less than the old bytes under the file's name.

#include "hexview/hexbytemodel.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexfileio.h"

#include "core/hugepages.h"
#include "hexview/hexerror.h"
#include "hexview/hextimesfile.h"

#include "capture/capturefile.h"

#include "core/crc32c.h"
#include "core/filedescriptor.h"
#include "core/filename.h"
#include "core/regularfile.h"
#include "core/safewrite.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

EHexEditor cancelled() {
    return EHexEditor(QStringLiteral("Operation Cancelled"));
}

QByteArray encoded(const QString& fileName) {
    return files::encodeName(fileName);
}

[[noreturn]] void cannotOpen(const QString& fileName, const QString& reason) {
    throw EHexEditor(QStringLiteral("Cannot open %1.\r\n(%2.)").arg(fileName, reason));
}

// Memory a load may take without pushing the machine into swapping or the OOM killer.
qint64 availableMemory() {
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kib = -1;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
        std::fclose(info);
        if (kib >= 0) return qint64(kib) * 1024;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : std::numeric_limits<qint64>::max();
}

using memory::HugePage;

// The kernel zeroes each page of a fresh block on its first touch, which costs more than
// the read itself; touching the pages from several threads at once shares that work out.
void touchPagesInParallel(uint8_t* block, qint64 size) {
    constexpr qint64 Page = 4096;
    constexpr qint64 WorthIt = qint64(64) << 20;
    const qint64 threads = std::min<qint64>(std::thread::hardware_concurrency(), 8);
    if (size < WorthIt || threads < 2) return;
    const qint64 slice = (size / threads + HugePage - 1) / HugePage * HugePage;
    std::vector<std::thread> workers;
    for (qint64 from = 0; from < size; from += slice) {
        const qint64 to = std::min(size, from + slice);
        workers.emplace_back([block, from, to] {
            for (qint64 p = from; p < to; p += Page)
                block[p] = 0;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

// Aligned to huge pages, a large block takes one page fault per 2 MiB.
qint64 blockAlignment(qint64 size) {
    return size >= 2 * HugePage ? HugePage : 16;
}

// The document's message for a failure of the file layer during a save.
[[noreturn]] void saveFailed(const files::FileError& error, const QString& fileName, bool backupWanted) {
    using Step = files::FileError::Step;
    switch (error.step()) {
    case Step::DeleteBackup:
        throw EHexEditor(
            QStringLiteral("Cannot delete previous backup %1. (%2)").arg(error.path(), error.reason()));
    case Step::Backup:
        if (backupWanted)
            throw EHexEditor(
                QStringLiteral("Cannot create backup %1. (%2)").arg(error.path(), error.reason()));
        break; // the private copy of an in-place write: the file could not be written
    case Step::Open:
    case Step::Create:
        throw EHexEditor(QStringLiteral("Cannot create file %1. (%2)").arg(fileName, error.reason()));
    case Step::Read:
    case Step::Write:
        break;
    }
    throw EHexEditor(QStringLiteral("Cannot write file %1. (%2)").arg(fileName, error.reason()));
}

uint32_t checksumOf(const HexByteStore& store) {
    const uint32_t front = crc32c(store.front(), std::size_t(store.frontLength()));
    return crc32c(store.back(), std::size_t(store.backLength()), front);
}

bool holdsArrivalTimes(const HexArrivalTimes::Slice& times) {
    return std::any_of(times.records.begin(), times.records.end(),
                       [](const HexArrivalTimes::Record& r) { return r.time != HexArrivalTimes::NoTime; });
}

// The capture file keeps the byte map as the document does.
static_assert(capturefile::NoTime == HexArrivalTimes::NoTime &&
              capturefile::EarliestRunTime == HexArrivalTimes::EarliestTime &&
              capturefile::LatestRunTime == HexArrivalTimes::LatestTime &&
              capturefile::MaxSpan == HexArrivalTimes::MaxBurstSpan &&
              capturefile::NoOrigin == HexArrivalTimes::NoOrigin &&
              capturefile::LatestOrigin == HexArrivalTimes::LatestOrigin);

std::vector<capturefile::Run> runsOf(const HexArrivalTimes::Slice& times) {
    std::vector<capturefile::Run> runs;
    runs.reserve(times.records.size());
    for (const HexArrivalTimes::Record& r : times.records)
        runs.push_back({r.offset, r.time, r.span, r.origin});
    return runs;
}

HexArrivalTimes::Slice sliceOf(const std::vector<capturefile::Run>& runs, qint64 length) {
    HexArrivalTimes::Slice times;
    times.length = length;
    times.records.reserve(runs.size());
    for (const capturefile::Run& r : runs)
        times.records.push_back({r.offset, r.time, r.span, r.origin});
    return times;
}

// The bytes of a regular file by that name, up to `limit`; none when there is no such file.
std::optional<QByteArray> besideBytes(const QString& name, qint64 limit) {
    try {
        return files::readRegularFile(name, limit);
    } catch (const files::FileError&) {
        return {}; // unreadable, too large or no regular file: opened without it
    }
}

// What was saved beside `fileName` for exactly the bytes of `store`: its capture file, or an
// older times file; nothing otherwise. Beside the name the file is opened by, as a save under
// that name put it.
HexFileIo::SavedRecord savedBeside(const QString& fileName, const HexByteStore& store) {
    const uint32_t checksum = checksumOf(store);
    HexFileIo::SavedRecord saved;
    // A record holds more than the data; what it may take is bounded by the memory there is.
    if (auto bytes = besideBytes(capturefile::nameFor(fileName), availableMemory() / 4)) {
        auto beside = capturefile::parseBeside(bytes->constData(), bytes->size());
        if (beside && beside->binding == capturefile::Binding{store.size(), checksum}) {
            saved.times = sliceOf(beside->runs, store.size());
            saved.record = std::move(beside->log);
            return saved;
        }
    }
    if (auto bytes = besideBytes(hextimesfile::nameFor(fileName), hextimesfile::sizeLimit(store.size()))) {
        auto content = hextimesfile::parse(bytes->constData(), bytes->size());
        if (content && content->dataSize == store.size() && content->dataChecksum == checksum)
            saved.times = std::move(content->times);
    }
    return saved;
}

// A file of ours by that name (not one the user made that happens to share it).
bool isOurs(const QByteArray& path, bool (*looksLikeOurs)(const char*, qint64)) {
    const files::FileDescriptor file(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char head[8];
    return ::read(file.get(), head, sizeof head) == ssize_t(sizeof head) && looksLikeOurs(head, sizeof head);
}
bool isCaptureFile(const QByteArray& path) {
    return isOurs(path, capturefile::looksLikeOurs);
}
bool isTimesFile(const QByteArray& path) {
    return isOurs(path, hextimesfile::looksLikeOurs);
}

// The capture file of a save, kept beside the name the data is saved under (a link's name,
// not its target's), where a load by that name looks for it. A path that cannot take it (a
// folder, a FIFO, a device) is refused before the data is written; the file is staged once
// the data's bytes are written and before the data file is replaced, so any failure up to
// there fails the whole save with both files as they were; it is committed after the data.
class CaptureBeside {
public:
    CaptureBeside(const QString& fileName, const QString& backupName)
        : m_fileName(fileName)
        , m_backupName(backupName)
        , m_captureName(capturefile::nameFor(fileName)) {}

    // Before the data is touched (an in-place write of it starts at once).
    void check() const {
        try {
            files::checkWriteTarget(m_captureName);
        } catch (const files::FileError& e) {
            throw refused(e);
        }
    }

    // The data's bytes are written, not yet in place: the capture file goes to its temporary.
    void stage(const HexArrivalTimes::Slice& times, const capture::CaptureSource* record, uint32_t checksum) {
        files::WriteOptions options;
        struct stat data {};
        if (::stat(encoded(m_fileName).constData(), &data) == 0) options.newFileMode = data.st_mode & 0777;
        // With a backup of the data the old capture file goes along, when it is ours and
        // nothing of the user's sits where it goes.
        if (!m_backupName.isEmpty()) {
            const QString backupCapture = capturefile::nameFor(m_backupName);
            const QByteArray backupPath = encoded(backupCapture);
            struct stat there {};
            const bool free = isCaptureFile(backupPath) ||
                              (::lstat(backupPath.constData(), &there) != 0 && errno == ENOENT);
            if (free && isCaptureFile(encoded(m_captureName)))
                options.backupPath = backupCapture;
            else if (isCaptureFile(backupPath))
                m_staleBackupCapture = backupPath; // it belonged to the bytes the backup no longer holds
        }
        // Written now or, in place, by the commit: it keeps what it writes.
        try {
            m_staged.emplace(
                m_captureName,
                [binding = capturefile::Binding{times.length, checksum}, runs = runsOf(times),
                 record](files::FileSink& sink) {
                    capturefile::encodeBeside(binding, runs, record, [&](const char* bytes, qint64 size) {
                        sink.write(bytes, size);
                    });
                },
                options);
        } catch (const files::FileError& e) {
            throw refused(e);
        }
    }

    // The data is in place. Returns a note when the record could not follow: the data's save
    // stands, and stale files of ours (whose checksum no longer fits) go.
    QString commit() {
        if (!m_staleBackupCapture.isEmpty()) ::unlink(m_staleBackupCapture.constData());
        const QString note = commitCapture();
        dropOldTimes();
        return note;
    }

private:
    QString commitCapture() {
        if (m_staged) {
            try {
                m_staged->commit();
                return {};
            } catch (const files::FileError& e) {
                const QByteArray capturePath = encoded(m_captureName);
                if (isCaptureFile(capturePath)) ::unlink(capturePath.constData());
                return QStringLiteral(
                           "%1 was saved, but its record of the line could not be saved in %2. (%3)")
                    .arg(m_fileName, m_captureName, e.reason());
            }
        }
        // Nothing to keep: a stale capture file of ours goes, to the backup's side when there is one.
        moveAside(encoded(m_captureName), capturefile::nameFor(m_backupName), isCaptureFile);
        return {};
    }

    // The times file an older save left beside the data now belongs to nothing there.
    void dropOldTimes() {
        moveAside(encoded(hextimesfile::nameFor(m_fileName)), hextimesfile::nameFor(m_backupName),
                  isTimesFile);
    }

    void moveAside(const QByteArray& path, const QString& backupSide, bool (*ours)(const QByteArray&)) {
        if (!ours(path)) return;
        if (!m_backupName.isEmpty()) {
            const QByteArray backup = encoded(backupSide);
            if (ours(backup)) ::unlink(backup.constData());
            if (::rename(path.constData(), backup.constData()) == 0) return;
        }
        ::unlink(path.constData());
    }

    EHexEditor refused(const files::FileError& e) const {
        return EHexEditor(QStringLiteral("Cannot write file %1. (%2)").arg(m_captureName, e.reason()));
    }

    QString m_fileName;
    QString m_backupName;
    QString m_captureName;
    QByteArray m_staleBackupCapture;
    std::optional<files::StagedWrite> m_staged;
};

} // namespace

void HexFileIo::reportProgress(THexProgressKind kind, const QString& fileName, qint64 done, qint64 total,
                               int& lastPercent) const {
    if (!m_progress) return;
    const bool lastChunk = total - done <= Chunk;
    const int percent = lastChunk ? 100 : int(std::nearbyint(double(done) * 100.0 / double(total)));
    if (percent == lastPercent && !lastChunk) return;
    lastPercent = percent;
    bool cancel = false;
    m_progress(kind, fileName, percent, cancel);
    if (cancel) throw cancelled();
}

HexFileIo::Load::Load(const QString& fileName)
    : m_fileName(fileName) {
    // Access test: only a regular file, checked on the opened descriptor, so a FIFO without
    // a writer cannot hang the open and nothing can be swapped in between.
    const QByteArray path = encoded(fileName);
    try {
        m_file = std::make_unique<files::ReadableFile>(fileName);
    } catch (const files::FileError& error) {
        cannotOpen(fileName, error.reason());
    }
    m_total = m_file->reportedSize();
    if (m_total > availableMemory())
        cannotOpen(fileName, QStringLiteral("Not enough memory for %1 bytes").arg(m_total));
    // A file that reports no size may still yield bytes (/proc): those are its content.
    if (m_total == 0) {
        try {
            m_unsized =
                m_file->readAll(std::min<qint64>(availableMemory(), std::numeric_limits<qsizetype>::max() / 2));
        } catch (const files::FileError& error) {
            cannotOpen(fileName, error.reason());
        }
        m_total = m_unsized.size();
    }
    // Read-write neither creates (the file exists) nor truncates.
    const files::FileDescriptor writable(
        ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    m_readOnly = writable.get() < 0;
}

HexFileIo::Load::~Load() = default;

void HexFileIo::Load::allocate() {
    // A store of its own, since the progress handler may process events and received bytes
    // may be appended to the document meanwhile.
    m_store = std::make_unique<HexByteStore>();
    try {
        m_block = m_store->replaceWithUninitialized(m_total, blockAlignment(m_total));
    } catch (const std::bad_alloc&) {
        cannotOpen(m_fileName, QStringLiteral("Not enough memory for %1 bytes").arg(m_total));
    }
    memory::preferHugePages(m_block, m_total);
    touchPagesInParallel(m_block, m_total);
}

void HexFileIo::Load::read(const HexFileIo& io) {
    int lastPercent = -1;
    qint64 done = 0;
    while (done < m_total) {
        io.reportProgress(pkLoad, m_fileName, done, m_total, lastPercent);
        const qint64 want = std::min<qint64>(Chunk, m_total - done);
        if (!m_unsized.isEmpty()) {
            std::memcpy(m_block + done, m_unsized.constData() + done, size_t(want));
            done += want;
            continue;
        }
        qint64 got = 0;
        try {
            got = m_file->read(reinterpret_cast<char*>(m_block + done), want);
        } catch (const files::FileError& error) {
            throw EHexEditor(QStringLiteral("Cannot read %1. (%2)").arg(m_fileName, error.reason()));
        }
        if (got == 0) break; // the file shrank while being read
        done += got;
    }
    if (done < m_total) m_store->resize(done);
}

HexFileIo::SavedRecord HexFileIo::Load::savedRecord() const {
    return savedBeside(m_fileName, *m_store);
}

std::unique_ptr<HexByteStore> HexFileIo::Load::takeStore() {
    m_block = nullptr;
    return std::move(m_store);
}

HexFileIo::Saved HexFileIo::save(const HexByteModel& model, const QString& fileName,
                                 const QString& backupPath, const capture::CaptureSource* record) const {
    const bool backupWanted = !backupPath.isEmpty();
    files::WriteOptions options;
    if (backupWanted) options.backupPath = backupPath;
    const qint64 total = model.length();
    // Arrival times and the line's record go beside the data, bound to it by the CRC of the
    // bytes as they are written.
    const HexArrivalTimes::Slice times = model.times().slice(0, total);
    const bool timed = holdsArrivalTimes(times) || (record && record->count() > 0);
    uint32_t checksum = 0;
    CaptureBeside captureBeside(fileName, backupPath);
    // Progress goes by chunks; the bytes go out in fewer, larger writes.
    const auto produce = [&](files::FileSink& sink) {
        checksum = 0;
        const auto flush = [&](qint64 from, qint64 to) {
            while (from < to) {
                qint64 available = 0;
                const uint8_t* run = model.store().contiguous(from, &available);
                const qint64 piece = std::min(available, to - from);
                sink.write(reinterpret_cast<const char*>(run), piece);
                if (timed) checksum = crc32c(run, size_t(piece), checksum);
                from += piece;
            }
        };
        constexpr qint64 WriteBatch = 16 * Chunk;
        int lastPercent = -1;
        qint64 done = 0;
        qint64 flushed = 0;
        while (done < total) {
            reportProgress(pkSave, fileName, done, total, lastPercent);
            // The progress handler may process events; an edit that shortened the data
            // meanwhile leaves nothing consistent to write.
            if (model.length() < total)
                throw EHexEditor(
                    QStringLiteral("Cannot write file %1. (The data changed during the save)").arg(fileName));
            done += std::min<qint64>(Chunk, total - done);
            if (done - flushed >= WriteBatch || done == total) {
                flush(flushed, done);
                flushed = done;
            }
        }
        if (timed) captureBeside.stage(times, record, checksum);
    };
    if (timed) captureBeside.check();
    try {
        files::writeFile(fileName, produce, options);
    } catch (const files::FileError& error) {
        saveFailed(error, fileName, backupWanted);
    }
    return {total, captureBeside.commit()};
}

HexFileIo::SavedRecord::SavedRecord() = default;
HexFileIo::SavedRecord::SavedRecord(SavedRecord&&) noexcept = default;
HexFileIo::SavedRecord& HexFileIo::SavedRecord::operator=(SavedRecord&&) noexcept = default;
HexFileIo::SavedRecord::~SavedRecord() = default;
