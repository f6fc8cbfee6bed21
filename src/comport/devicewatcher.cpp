#include "comport/devicewatcher.h"

#include "core/filedescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Opening is the real test: a node can exist before its driver takes opens, or be busy.
bool opens(const QString& path) {
    const files::FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return bool(fd);
}

} // namespace

DeviceWatcher::DeviceWatcher(QObject* parent)
    : QObject(parent) {
    m_poll.setInterval(PollInterval);
    connect(&m_poll, &QTimer::timeout, this, &DeviceWatcher::poll);
    connect(&m_folder, &QFileSystemWatcher::directoryChanged, this, &DeviceWatcher::poll);
}

void DeviceWatcher::start(const QString& path) {
    stop();
    m_path = path;
    m_poll.start();
    watchFolder();
}

void DeviceWatcher::stop() {
    m_poll.stop();
    const QStringList watched = m_folder.directories();
    if (!watched.isEmpty()) m_folder.removePaths(watched);
}

void DeviceWatcher::watchFolder() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (m_folder.directories().isEmpty() && QFileInfo(folder).isDir()) m_folder.addPath(folder);
}

void DeviceWatcher::poll() {
    if (!isWatching() || m_path.isEmpty()) return;
    if (!QFileInfo::exists(m_path) || !opens(m_path)) {
        // The folder itself may have gone with the device and come back since.
        watchFolder();
        return;
    }
    stop();
    emit reappeared();
}
