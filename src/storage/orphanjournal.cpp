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

QString OrphanJournal::damagedName(const QString& journalPath) {
    return journalPath + QStringLiteral(".damaged");
}

bool OrphanJournal::keepAside() {
    if (path.isEmpty()) return false;
    const QString kept = damagedName(path);
    QFile::remove(kept);
    const bool moved = QFile::rename(path, kept);
    lock.reset();
    path.clear();
    return moved;
}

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
        if (!ReceiveJournal::takeLock(*found.lock, found.path)) continue;
        found.content = journal::read(found.path);
        if (!found.content.ours) continue; // the lock goes, the file stays
        // Ours, with nothing received since its base and no record past a damage: nothing to
        // lose. One with records past a damage holds bytes too, so only the user's answer
        // removes it.
        if (found.content.byteCount == 0 && !found.content.recordsPastDamage) {
            found.discard();
            continue;
        }
        // Its writer is gone: the space it had reserved ahead goes back.
        ReceiveJournal::trimReserve(found.path);
        if (!newest || found.content.lastTime() > newest->content.lastTime()) newest = std::move(found);
    }
    return newest;
}
