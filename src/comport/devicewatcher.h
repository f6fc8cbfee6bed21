#pragma once
// DeviceWatcher: after a port's device went away, waits for the same path to come back
// (a USB adapter plugged in again, a board that re-enumerated) and says so once it opens.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class DeviceWatcher : public QObject {
    Q_OBJECT

public:
    // The poll that catches what the folder watch misses (no inotify, a folder that went too).
    static constexpr int PollInterval = 250;

    explicit DeviceWatcher(QObject* parent = nullptr);

    // Starts (or restarts) watching `path`; the first look is one poll interval away, so a
    // device node that is still on its way out is not taken for the returned device.
    void start(const QString& path);
    // Ends watching; no reappeared() follows.
    void stop();
    bool isWatching() const { return m_poll.isActive(); }
    QString path() const { return m_path; }
    // Looks for the device now, while watching; the poll timer and the folder watch call it.
    void poll();

signals:
    // The path exists and opens for reading and writing; watching has ended. A caller whose
    // own open then fails calls start() again to retry on the next poll.
    void reappeared();

private:
    void watchFolder();

    QString m_path;
    QTimer m_poll;
    QFileSystemWatcher m_folder;
};
