#pragma once
// The program's own folder for what must not outlive it: save temporaries are recorded
// here while they exist, clipboard dump files and the private copies of in-place writes
// live here. It sits in the user's cache folder, readable by the user only, one folder per
// running process, removed when the process ends normally; the next start removes what a
// crashed run left behind.

#include <QByteArray>
#include <QString>

namespace files {

// Where run folders are made: the user's cache folder unless set (tests set their own).
void setCacheRoot(const QString& folder);
QString cacheRoot();

// This process's folder (mode 0700), made on first use; empty when it cannot be made.
QString runFolder();

// Removes the run folders of processes that have ended, and the save temporaries they
// recorded beside their targets. Folders of running processes are left alone.
void cleanUpAfterEarlierRuns();

// Records a temporary file beside its target for the time it exists, so a crash leaves it
// to the next start's clean-up. Recording is best effort: without a run folder the save
// goes on unrecorded.
class PendingTemporary {
public:
    explicit PendingTemporary(const QByteArray& temporaryPath);
    ~PendingTemporary();
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    QByteArray m_record;
};

// Whether a file name is one of our save temporaries (".<name>.<random>.tmp").
bool isSaveTemporaryName(const QByteArray& fileName);

} // namespace files
