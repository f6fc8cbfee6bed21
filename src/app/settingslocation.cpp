#include "app/settingslocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

bool folderTakesFiles(const QString& folder) {
    // A real attempt: permission bits say nothing about read-only mounts, nor about root.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

QString settingsFolder(const QString& executableFolder) {
    if (folderTakesFiles(executableFolder)) return executableFolder;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Should this fail, the first write reports the folder as any unwritable one.
    QDir().mkpath(config);
    return config;
}

QString settingsFilePath(const QString& fileName) {
    return QDir(settingsFolder(QCoreApplication::applicationDirPath())).filePath(fileName);
}
