#pragma once
// The error of the file layer: which step failed, on which path, and the system's reason.
// Callers turn it into their own message; message() is a plain default.

#include "core/exception.h"

#include <QString>

namespace files {

class FileError : public Exception {
public:
    enum class Step {
        Open,         // opening an existing file for reading
        Read,         // reading it, or it is too large for its kind
        Create,       // creating or opening the file to be written
        Write,        // writing, syncing or putting the new file in place
        DeleteBackup, // removing an older backup
        Backup,       // keeping the old bytes (backup, or the private copy of an in-place write)
    };

    FileError(Step step, QString path, int code, QString reason);
    // The system's text for `code`, the reason a refusal of our own gives otherwise.
    FileError(Step step, QString path, int code);

    Step step() const { return m_step; }
    const QString& path() const { return m_path; }
    int code() const { return m_code; } // errno, or one of the codes below
    const QString& reason() const { return m_reason; }

    // Codes of refusals the system does not make itself.
    static constexpr int NotRegular = -1; // "Not a regular file"
    static constexpr int TooLarge = -2;   // larger than the bound of its kind

private:
    Step m_step;
    QString m_path;
    int m_code;
    QString m_reason;
};

// The system's text for an errno value, or for NotRegular / TooLarge.
QString reasonText(int code);

} // namespace files
