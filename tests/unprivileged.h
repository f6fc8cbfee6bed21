#pragma once
// Drops root's power over file permissions for a scope (effective ids of "nobody"), so a
// read-only folder means the same to a test run as root as to a user. Without root it does
// nothing: the permissions apply anyway.

#include <QFile>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

class Unprivileged {
public:
    Unprivileged() {
        if (geteuid() != 0) return;
        m_dropped = setegid(Nobody) == 0 && seteuid(Nobody) == 0;
    }
    ~Unprivileged() {
        if (m_dropped && seteuid(0) == 0) m_dropped = setegid(0) != 0;
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when running as root but the ids could not be changed.
    bool active() const { return m_dropped || getuid() != 0; }

    // Lets "nobody" reach and change `path` (a folder of a temporary tree, or a file).
    static bool openUp(const QString& path) {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }
    // Leaves `path` readable and searchable, but not writable, for everyone.
    static bool closeForWriting(const QString& path) {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

private:
    static constexpr uid_t Nobody = 65534;
    bool m_dropped = false;
};
