#include "capture/journalorphan.h"

#include "capture/journalwriter.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <algorithm>

JournalOrphan::JournalOrphan() = default;
JournalOrphan::JournalOrphan(JournalOrphan&&) noexcept = default;
JournalOrphan& JournalOrphan::operator=(JournalOrphan&&) noexcept = default;
JournalOrphan::~JournalOrphan() = default;

QString JournalOrphan::damagedName(const QString& journalPath) {
    return journalPath + QStringLiteral(".damaged");
}

bool JournalOrphan::keepAside() {
    if (path.isEmpty()) return false;
    const QString kept = damagedName(path);
    QFile::remove(kept);
    const bool moved = QFile::rename(path, kept);
    lock.reset();
    path.clear();
    return moved;
}

void JournalOrphan::discard() {
    if (!path.isEmpty()) QFile::remove(path);
    lock.reset();
    path.clear();
}

std::optional<JournalOrphan> takeJournalOrphan(const QString& folder) {
    const QStringList names =
        QDir(folder).entryList({JournalWriter::Prefix + QLatin1Char('*') + JournalWriter::Suffix},
                               QDir::Files | QDir::Hidden | QDir::System);
    std::optional<JournalOrphan> newest;
    for (const QString& name : names) {
        JournalOrphan found;
        found.path = QDir(folder).filePath(name);
        found.lock = std::make_unique<QLockFile>(JournalWriter::lockName(found.path));
        JournalWriter::configureLock(*found.lock);
        // Held by a running program (this one's other instance): its journal, not ours.
        if (!JournalWriter::takeLock(*found.lock, found.path)) continue;
        found.content = journal::read(found.path);
        if (!found.content.ours) continue; // the lock goes, the file stays
        // Ours, with nothing received or recorded since its base and no record past a damage:
        // nothing to lose. One with records past a damage holds bytes too, so only the user's
        // answer removes it.
        // Events that only say how the line was set, as a restart writes them, lose nothing.
        const bool stateOnly =
            std::all_of(found.content.events.begin(), found.content.events.end(),
                        [](const journal::Event& e) { return e.kind == capture::Kind::PortOpened; });
        if (found.content.byteCount == 0 && stateOnly && !found.content.recordsPastDamage) {
            found.discard();
            continue;
        }
        // Its writer is gone: the space it had reserved ahead goes back.
        JournalWriter::trimReserve(found.path);
        if (!newest || found.content.lastTime() > newest->content.lastTime()) newest = std::move(found);
    }
    return newest;
}
