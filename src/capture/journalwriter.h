#pragma once
// JournalWriter: the file every received byte is appended to, with its arrival time, from
// the port's reader thread as the read returns, and every other event of the line with its
// stream position (layout in journalformat.h). A write hands the
// bytes to the kernel at once, so a crash of the program loses none; a thread of its own
// syncs them to the disk at most once a second while data flows and once more when it stops.
// Reads that go on with a burst grow the burst's record in place until the next sync, so the
// file stays about the size of what it holds. Disk space is reserved ahead in proportion to
// the file and given back when the journal is closed.
// The file is readable by its user alone and locked while written, so a start-up can tell a
// journal whose writer died from one that is being written. When a write fails (disk full),
// the journal stops writing and says so once; the caller goes on without it.

#include "core/filedescriptor.h"
#include "capture/journalformat.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QLockFile;

class JournalWriter {
public:
    JournalWriter();
    ~JournalWriter(); // syncs and closes; the file stays
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Locks a new journal in `folder` (created when missing) and starts it on `base`.
    // False with the reason in `error` when that fails.
    bool create(const QString& folder, const journal::Base& base, QString* error);
    // Goes on writing a journal a start-up found (its lock held by `lock`): what follows the
    // last whole record is cut off, and new bytes follow the recovered ones.
    bool adopt(const QString& path, std::unique_ptr<QLockFile> lock, const journal::Content& content,
               QString* error);
    bool isOpen() const;
    bool failed() const;
    QString path() const { return m_path; }

    // Stream position behind the last byte given to append() (any thread).
    qint64 position() const;
    // A port opened: its location is recorded for the recovery message.
    void notePort(const QString& location, qint64 time);
    // Any one thread at a time: `count` bytes received at `time`, beginning a burst or not.
    void append(const char* data, qint64 count, qint64 time, bool startsBurst = true) {
        appendRun(data, count, time, time, startsBurst);
    }
    // The same for bytes of a burst whose first read returned at `first` and whose last one
    // at `last` (`first` counts only where they begin a record).
    void appendRun(const char* data, qint64 count, qint64 first, qint64 last, bool startsBurst);
    // An event of any kind but Received, `payload` as captureevent.h builds it, at the stream
    // position the bytes given so far reached. Any thread: each call is whole under the
    // journal's lock, but a caller that appends bytes on one thread and events on another
    // keeps one read's bytes (which may take several records) and an event apart with a lock
    // of its own. It ends the open data record. False, with nothing written, for an event
    // that does not fit its kind.
    // The open port's events (opened, closed, lost, back, settings) also tell the journal
    // the line's state. A restart that starts the file over writes it again as a PortOpened
    // event before the next byte or event, at that one's time, so what a rebuilt record holds
    // starts with the line settings, as a new record does; the PortOpened of that state the
    // new record starts with is not written twice.
    bool appendEvent(capture::Kind kind, quint8 flags, qint64 time, const QByteArray& payload);
    // The events given so far told of a port that is gone (copied from another journal):
    // a restart writes none of their state again.
    void forgetLineState();
    // What the sync thread does once a second, now: the open record is closed and the file
    // goes to the disk.
    void sync();
    // The document was made safe and now matches `base`; bytes and events from stream position
    // `keepFrom` on are not part of it yet and stay in the journal. With `eventsBeforeAreSafe`,
    // events written so far all happened before this moment (the caller writes them on this
    // thread), so those behind the last byte go with the safe part when no byte is pending.
    void restart(const journal::Base& base, qint64 keepFrom, bool eventsBeforeAreSafe = false);
    // Closes and deletes the journal and its lock (a normal end).
    void remove();

    // Told once, on the thread whose write failed, why the journal stopped.
    std::function<void(const QString& reason)> onFailure;

    // Journal files of `folder` start with this and end with Suffix.
    static const QString Prefix;
    static const QString Suffix;
    static QString lockName(const QString& journalPath) { return journalPath + QStringLiteral(".lock"); }
    // A lock held by a running program never counts as stale, however old it is.
    static void configureLock(QLockFile& lock);
    // Takes `lock` at once and makes its file readable by its user alone, like the journal.
    static bool takeLock(QLockFile& lock, const QString& journalPath);
    // Gives back the disk space reserved past the end of the file at `path` (an orphan).
    static void trimReserve(const QString& path);

private:
    bool writeLocked(const char* data, qint64 size); // with m_mutex held
    void fail(int error);                            // with m_mutex held
    void reserveFor(qint64 bytes);                   // with m_mutex held
    void giveBackReserve();                          // with m_mutex held
    void startSyncThread();
    void stopSyncThread();
    void syncLoop();
    void closeFile();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_syncer;
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_port;
    qint64 m_portTime = 0;
    files::FileDescriptor m_fd;
    qint64 m_stream = 0;
    qint64 m_size = 0;      // bytes of whole records in the file
    qint64 m_allocated = 0; // disk space reserved ahead of m_size (0: none)
    // The data record that grows while its burst goes on (m_recordOpen false: none).
    bool m_recordOpen = false;
    char m_recordType = 0;
    qint64 m_recordStart = 0;
    qint64 m_recordLength = 0;
    qint64 m_recordFirst = 0;
    quint32 m_recordChecksum = 0;
    // An event sits at the end of the stream: a restart there keeps it, so cannot start over.
    bool m_eventAtEnd = false;
    void noteLineState(capture::Kind kind, const QByteArray& payload); // m_mutex held
    QByteArray stateRecordLocked(qint64 time) const;                   // m_mutex held
    // The open port's device and settings as a PortOpened payload (empty: never opened);
    // m_lineOpen while the port is open.
    QByteArray m_opened;
    bool m_lineOpen = false;
    // A restart cut the state away: it goes in before whatever is written next.
    bool m_statePending = false;
    // Bytes after a restart brought the state in again and no event came since: the
    // PortOpened a new record starts with (told after those bytes) says the same.
    bool m_openRewritten = false;
    bool m_preallocate = true;
    bool m_dirty = false;
    bool m_stopping = false;
    bool m_failed = false;
};
