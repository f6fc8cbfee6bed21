/*
 * Picks the journal to recover at start-up. Each candidate is locked before it is read, so its
 * content cannot change under a writer that honours the lock; the lock then travels with the
 * OrphanJournal to the caller.
 */
#include "storage/orphanjournal.h"

#include "storage/receivejournal.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

// Defined here because the unique_ptr needs the complete QLockFile, which the header only
// declares.
OrphanJournal::OrphanJournal() = default;
OrphanJournal::OrphanJournal(OrphanJournal&&) noexcept = default;
OrphanJournal& OrphanJournal::operator=(OrphanJournal&&) noexcept = default;
OrphanJournal::~OrphanJournal() = default;

void OrphanJournal::discard() {
    // The file goes while the lock is still held, so no other start can pick it up in between.
    if (!path.isEmpty()) QFile::remove(path);
    lock.reset();
    path.clear();
}

std::optional<OrphanJournal> takeOrphanJournal(const QString& folder) {
    const QStringList names = QDir(folder).entryList({ReceiveJournal::Prefix + QLatin1Char('*') + ReceiveJournal::Suffix},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    std::optional<OrphanJournal> newest;
    for (const QString& name : names) {
        OrphanJournal found;
        found.path = QDir(folder).filePath(name);
        found.lock = std::make_unique<QLockFile>(ReceiveJournal::lockName(found.path));
        ReceiveJournal::configureLock(*found.lock);
        // Held by a running program (this one's other instance): its journal, not ours.
        if (!found.lock->tryLock(0)) continue;
        found.content = journal::read(found.path);
        if (!found.content.ours) continue; // the lock goes, the file stays
        if (found.content.bytes.isEmpty()) {
            found.discard();
            continue;
        }
        // The move releases the lock of the journal it replaces; on equal times the first found
        // stays.
        if (!newest || found.content.lastTime() > newest->content.lastTime()) newest = std::move(found);
    }
    return newest;
}
