/*
 * Turns a failed step, a path and a code into an exception with a ready message. The shorter
 * constructor looks up the reason with reasonText and delegates to the longer one, which composes
 * the text and keeps the parts for callers that word their own.
 */
#include "core/fileerror.h"

#include <cstring>

namespace files {

namespace {

QString defaultMessage(FileError::Step step, const QString& path, const QString& reason) {
    switch (step) {
    case FileError::Step::Open:
        // Both places are filled in one pass, so a "%2" inside the path stays literal.
        return QStringLiteral("Cannot open %1. (%2)").arg(path, reason);
    case FileError::Step::Read:
        return QStringLiteral("Cannot read %1. (%2)").arg(path, reason);
    case FileError::Step::Create:
        return QStringLiteral("Cannot create file %1. (%2)").arg(path, reason);
    case FileError::Step::Write:
        return QStringLiteral("Cannot write file %1. (%2)").arg(path, reason);
    case FileError::Step::DeleteBackup:
        return QStringLiteral("Cannot delete previous backup %1. (%2)").arg(path, reason);
    case FileError::Step::Backup:
        return QStringLiteral("Cannot create backup %1. (%2)").arg(path, reason);
    }
    return reason;
}

} // namespace

QString reasonText(int code) {
    // The program's own codes are negative and cannot collide with errno values, which are
    // positive.
    if (code == FileError::NotRegular) return QStringLiteral("Not a regular file");
    if (code == FileError::TooLarge) return QStringLiteral("File too large");
    return QString::fromLocal8Bit(std::strerror(code));
}

// The base is built first, so the message is composed before path and reason are moved from.
FileError::FileError(Step step, QString path, int code, QString reason)
    : Exception(defaultMessage(step, path, reason))
    , m_step(step)
    , m_path(std::move(path))
    , m_code(code)
    , m_reason(std::move(reason)) {}

FileError::FileError(Step step, QString path, int code)
    : FileError(step, path, code, reasonText(code)) {}

} // namespace files
