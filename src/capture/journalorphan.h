#pragma once
// A journal left behind by a run that is no longer alive, found at start-up. Journals whose
// writer still runs (their lock is held) are never touched; files that are not journals of
// ours are left alone.

#include "capture/journalformat.h"

#include <QString>
#include <memory>
#include <optional>

class QLockFile;

struct JournalOrphan {
    QString path;
    std::unique_ptr<QLockFile> lock; // held from finding it until adopted or deleted
    journal::Content content;

    JournalOrphan();
    JournalOrphan(JournalOrphan&&) noexcept;
    JournalOrphan& operator=(JournalOrphan&&) noexcept;
    ~JournalOrphan(); // releases the lock; the file stays

    // Deletes the file and its lock.
    void discard();
    // Moves the file out of the way of later starts, to damagedName(), and drops its lock.
    bool keepAside();
    static QString damagedName(const QString& journalPath);
};

// The newest journal of `folder` with received bytes or other events (or damage that may hide
// some) whose writer is gone, locked. Whole orphans without a byte or an event to recover (a
// port opened and nothing after it is none) are deleted on the way; the others wait for a
// later start.
std::optional<JournalOrphan> takeJournalOrphan(const QString& folder);
