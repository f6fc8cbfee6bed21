// The system's serial ports, for the port selector.

#include "comport/comport.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

QStringList TComPort::sortPortNames(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QStringList TComPort::enumeratePorts(const QString& deviceFolder) {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    // Virtual null-modem cables (socat, tty0tty-style links) are links into /dev/pts.
    const QDir folder(deviceFolder);
    // Names in /dev stay bare, as the port's own list gives them; elsewhere the path is the name.
    const bool inDev = folder.canonicalPath() == QLatin1String("/dev");
    const QFileInfoList entries = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() && entry.canonicalFilePath().startsWith(QLatin1String("/dev/pts/")))
            names << (inDev ? entry.fileName() : entry.absoluteFilePath());
    }
    return sortPortNames(names);
}
